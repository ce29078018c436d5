// Tests of the batch report's pieces that a browser cannot see go wrong:
// escaping of names and texts, the PNG pictures, and the report written
// from a batch folder (pictures reused, stale files removed, bad indexes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <leptonica/allheaders.h>

#include "html.h"
#include "png_writer.h"
#include "report.h"
#include "tool_test_support.h"

using namespace tooltest;
namespace rp = zefseg_tool::report;
namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the file is complete when the
// next line reads it. Binary mode matters because PNG data is written through here too. Missing
// folders are not created.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// Both kinds of quotes are escaped along with the markup characters, so the same function serves
// text and quoted attributes. Letters beyond ASCII pass through unchanged.
TEST(ReportEscaping, HtmlTextAndAttributesKeepMarkupAsText) {
    EXPECT_EQ(rp::Html("<img onerror=alert(1)>"), "&lt;img onerror=alert(1)&gt;");
    EXPECT_EQ(rp::Html("a \"b\" 'c' & d"), "a &quot;b&quot; &#39;c&#39; &amp; d");
    EXPECT_EQ(rp::Html("Seite für Seite 縦書き"), "Seite für Seite 縦書き");
}

TEST(ReportEscaping, InvalidUtf8AndControlsBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // A malformed sequence gives one replacement for each of its bytes, so the three bytes of a
    // surrogate become three. The C1 control is well-formed UTF-8 and counts as one character,
    // hence a single replacement. Tab and newline are kept.
    const struct {
        std::string in, out;
    } cases[] = {
        {"scan\xE9.png", "scan" + fffd + ".png"},           // Latin-1 byte
        {"\xC0\xAF", fffd + fffd},                          // overlong "/"
        {"\xED\xA0\x80", fffd + fffd + fffd},               // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},    // past U+10FFFF
        {"a\x1b[31mb", "a" + fffd + "[31mb"},              // terminal escape
        {"a\xC2\x85z", "a" + fffd + "z"},                   // C1 control
        {"tab\tnew\nline", "tab\tnew\nline"},
        {"\xE2\x82", fffd + fffd},                          // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(rp::ValidUtf8(c.in), c.out) << c.in;
}

// A browser ends a script element at the first closing tag it meets, even inside a JSON string.
// The angle brackets must therefore vanish from the text and still be there after parsing.
TEST(ReportEscaping, ScriptJsonCannotCloseItsElement) {
    zefseg_tool::Json j = {{"name", "</script><script>alert(1)</script><!--"},
                           {"bad", std::string("x\xFFy")},
                           {"sep", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c"}};
    const std::string s = rp::ScriptJson(j);
    EXPECT_EQ(s.find('<'), std::string::npos) << s;
    EXPECT_EQ(s.find('>'), std::string::npos) << s;
    EXPECT_EQ(s.find("\xE2\x80\xA8"), std::string::npos) << s;
    // Parsing proves that the escapes are valid JSON and lose nothing. The invalid byte is the
    // exception: it comes back as the replacement character.
    zefseg_tool::Json back = zefseg_tool::Json::parse(s);
    EXPECT_EQ(back["name"], "</script><script>alert(1)</script><!--");
    EXPECT_EQ(back["sep"], "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c");
    EXPECT_EQ(back["bad"], "x\xEF\xBF\xBDy");
}

// The slash stays so that paths into subfolders work. The colon is encoded, which keeps a file
// name from being read as a URL scheme. Encoding goes byte by byte, so the two UTF-8 bytes of ü
// become %C3%BC.
TEST(ReportEscaping, LinksPercentEncodeEverythingButPlainPathCharacters) {
    EXPECT_EQ(rp::UrlPath("<img onerror=alert(1)>.json"), "%3Cimg%20onerror%3Dalert%281%29%3E.json");
    EXPECT_EQ(rp::UrlPath("sub/scan #3?.png"), "sub/scan%20%233%3F.png");
    EXPECT_EQ(rp::UrlPath("javascript:alert(1)"), "javascript%3Aalert%281%29");
    EXPECT_EQ(rp::UrlPath("100%.png"), "100%25.png");
    EXPECT_EQ(rp::UrlPath("für"), "f%C3%BCr");
    EXPECT_EQ(rp::UrlPath("\"quoted\"&'x'"), "%22quoted%22%26%27x%27");
}

// Every picture the report writes reads back pixel for pixel.
TEST(ReportPng, PicturesReadBackExactly) {
    TempDir dir;
    const int w = 37, h = 11;  // odd sizes: partial bytes and words
    PixHolder bits(pixCreate(w, h, 1)), grey(pixCreate(w, h, 8)), colour(pixCreate(w, h, 32));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The patterns vary along both axes, so a shifted, flipped or swapped row or column
            // changes the picture. At 37 pixels a 1-bit row fills four bytes and five bits of a
            // fifth.
            pixSetPixel(bits.pix, x, y, (x * 7 + y * 3) % 5 == 0);
            pixSetPixel(grey.pix, x, y, static_cast<l_uint32>((x * 13 + y * 29) & 255));
            l_uint32 rgb = 0;
            composeRGBPixel((x * 5) & 255, (y * 17) & 255, (x * y) & 255, &rgb);
            pixSetPixel(colour.pix, x, y, rgb);
        }
    }
    for (PIX* pix : {bits.pix, grey.pix, colour.pix}) {
        const std::string path = dir / ("p" + std::to_string(pixGetDepth(pix)) + ".png");
        WriteText(path, rp::EncodePng(pix));
        PixHolder back(pixRead(path.c_str()));
        ASSERT_NE(back.pix, nullptr) << path;
        int32_t rw = 0, rh = 0;
        ASSERT_TRUE(rp::ReadPngSize(path, &rw, &rh));
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        // The colour picture is brought to 32 bits in case it is read back in another form. For
        // the others pixClone adds a reference to the same image, which lets both holders release
        // it.
        PixHolder same(pixGetDepth(pix) == 32 ? pixConvertTo32(back.pix) : pixClone(back.pix));
        l_int32 equal = 0;
        pixEqual(pix, same.pix, &equal);
        EXPECT_TRUE(equal) << path;
    }
    // Four-bit grey keeps the upper four bits of each level.
    const std::string path = dir / "p4.png";
    WriteText(path, rp::EncodePng(grey.pix, 4));
    PixHolder back(pixRead(path.c_str()));
    ASSERT_NE(back.pix, nullptr);
    ASSERT_EQ(pixGetDepth(back.pix), 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            l_uint32 a = 0, b = 0;
            pixGetPixel(grey.pix, x, y, &a);
            pixGetPixel(back.pix, x, y, &b);
            // For example, grey level 183 is 0xB7, and its upper four bits give 0xB, or 11.
            ASSERT_EQ(a >> 4, b) << x << "," << y;
        }
    }
}

// A missing index and one that is not JSON fail alike, and neither leaves a report page behind
// that could pass for a result.
TEST(ReportWriter, FolderWithoutABatchIndexFails) {
    TempDir dir;
    EXPECT_EQ(rp::WriteReport({dir.path(), 1, true}), 1);
    WriteText(dir / "index.json", "{not json");
    EXPECT_EQ(rp::WriteReport({dir.path(), 1, true}), 1);
    EXPECT_FALSE(FileExists(dir / "report/index.html"));
}

TEST(ReportWriter, ResultsOutsideTheFolderAreNotRead) {
    TempDir dir;
    const std::string secret = dir / "secret.json";
    WriteText(secret, R"({"regions": [{"id": "leak", "type": "table", "bbox": [0, 0, 5, 5]}]})");
    fs::create_directories(dir / "out");
    // One entry climbs out of the folder with a relative path, the other names the same file by
    // its absolute path. That file exists and holds a valid result, so a missing file cannot be
    // the reason it is refused.
    WriteText(dir / "out/index.json", R"({"command": "layout", "pages": [
        {"name": "a", "input": "missing.png", "status": "ok", "result": "../secret.json"},
        {"name": "b", "input": "missing.png", "status": "ok", "result": ")" + secret + R"("}]})");
    ASSERT_EQ(rp::WriteReport({dir / "out", 2, true}), 0);
    // The region's id would appear in the page if the file had been used. Both pages are still
    // written and say that the result cannot be read, and the report as a whole succeeds.
    for (const char* page : {"p0001.html", "p0002.html"}) {
        const std::string html = ReadFile(dir / ("out/report/pages/" + std::string(page)));
        EXPECT_EQ(html.find("leak"), std::string::npos) << page;
        EXPECT_NE(html.find("cannot be read"), std::string::npos) << page;
    }
}

TEST(ReportWriter, SecondRunReusesPicturesAndDropsStaleOnes) {
    TempDir dir;
    zstest::Page page(300, 200);
    page.TextBlock(20, 20, 3, 12, 12, 16, 5, 12);
    PixHolder pix(ToPix1(page));
    ASSERT_TRUE(WritePix(pix.pix, dir / "a.png", IFF_PNG));
    ASSERT_TRUE(WritePix(pix.pix, dir / "b.png", IFF_PNG));
    RunResult first = RunTool({"layout", dir / "a.png", dir / "b.png", "--out-dir", dir / "out",
                               "--report", "-q"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<std::string> pictures = ListDir(dir / "out/report/img");
    ASSERT_EQ(pictures.size(), 4u);  // thumbnail and view of each; PNG inputs serve as full size
    std::map<std::string, fs::file_time_type> times;
    // Reuse shows only in the modification times: a picture written again with the same content
    // would pass a comparison of names or pixels.
    for (const auto& p : pictures) times[p] = fs::last_write_time(dir / ("out/report/img/" + p));

    // The same batch again: the same pictures, untouched.
    RunResult again = RunTool({"report", dir / "out", "-q"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ListDir(dir / "out/report/img"), pictures);
    for (const auto& p : pictures) {
        EXPECT_EQ(fs::last_write_time(dir / ("out/report/img/" + p)), times[p]) << p;
    }
    // A batch of one page: the other page's pictures and view go.
    RunResult fewer = RunTool({"layout", dir / "a.png", "--out-dir", dir / "out", "--report", "-q"});
    ASSERT_EQ(fewer.exitCode, 0) << fewer.err;
    // The second run of `layout` writes into the same folder, so leftovers of b.png would still be
    // there if the report did not remove them.
    EXPECT_EQ(ListDir(dir / "out/report/img").size(), 2u);
    EXPECT_EQ(ListDir(dir / "out/report/pages"), std::vector<std::string>{"p0001.html"});
}

TEST(ReportWriter, MultiPageTiffGetsFullResolutionPicturesOfItsOwn) {
    TempDir dir;
    zstest::Page page(2400, 400);  // wider than the view: full size differs
    page.TextBlock(40, 40, 4, 60, 20, 28, 8, 60);
    const std::string tif = dir / "two.tif";
    ASSERT_TRUE(WriteTiffPages({page, page}, tif));
    RunResult r = RunTool({"layout", tif, "--out-dir", dir / "out", "--report", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string html = ReadFile(dir / "out/report/pages/p0002.html");
    const std::string attr = "data-full=\"";
    // Takes the attribute's value up to its closing quote. The second page is used, as its picture
    // must come from the second page of the TIFF.
    const size_t at = html.find(attr);
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + attr.size();
    const std::string full = html.substr(from, html.find('"', from) - from);  // "../img/..."
    ASSERT_EQ(full.rfind("../img/", 0), 0u) << full;
    int32_t w = 0, h = 0;
    // The link is relative to the pages folder. Dropping its first three characters turns
    // "../img/x.png" into "img/x.png", which is then looked up below the report folder.
    ASSERT_TRUE(rp::ReadPngSize(dir / ("out/report/" + full.substr(3)), &w, &h)) << full;
    EXPECT_EQ(w, 2400);
    EXPECT_EQ(h, 400);
}

// Exit code 2 stands for a wrong combination of options, 1 for a folder that cannot be reported
// on. The message is checked too, because x.png does not exist and the run could fail for that
// reason instead.
TEST(ReportCli, ReportNeedsAnOutputFolder) {
    TempDir dir;
    RunResult help = RunTool({"report", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("out-dir"), std::string::npos) << help.out;
    RunResult r = RunTool({"layout", "x.png", "--report"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--report needs --out-dir"), std::string::npos) << r.err;
    EXPECT_EQ(RunTool({"report", dir / "nothing-here"}).exitCode, 1);
}
