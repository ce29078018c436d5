// folder_input_test.cpp - a folder batch takes every file that is a page by
// its content (PDF and names without an extension included) and, with -v,
// lists what it left out and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <leptonica/allheaders.h>
#include <pugixml.hpp>

#include "tool_test_support.h"

using namespace tooltest;

namespace {

// Looks for the text anywhere within a single captured error line, so a prefix or suffix on that
// line does not matter, but a message split over two lines would not match.
bool HasLine(const RunResult& r, const std::string& text) {
    std::vector<std::string> lines = r.ErrLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace

TEST(FolderInput, PagesAreTakenByTheirContentAndTheRestIsListed) {
    TempDir dir;
    const std::string in = dir / "in";
    std::filesystem::create_directories(in + "/sub");
    zstest::Page page(400, 300);
    page.TextBlock(20, 20, 4, 10, 14, 18, 6, 30);
    // One picture is written three times, so these files differ only in name, format and folder,
    // and a difference in how they are treated must come from those.
    PIX* pix = ToPix1(page);
    ASSERT_TRUE(WritePix(pix, in + "/page0001", IFF_TIFF_G4, 300));  // no extension
    ASSERT_TRUE(WritePix(pix, in + "/scan.PNG", IFF_PNG, 300));      // capital extension
    ASSERT_TRUE(WritePix(pix, in + "/sub/deeper.png", IFF_PNG, 300));
    pixDestroy(&pix);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // tool runs.
    std::ofstream(in + "/notes.png") << "not a picture\n";  // an image name, not an image
    std::ofstream(in + "/readme.txt") << "hello\n";
    // Opening the stream without writing leaves a file of zero bytes, which is reported with its
    // own reason below.
    std::ofstream(in + "/empty.tif");

    // There is no -r here, so sub must be reported instead of entered; the skip lines are expected
    // although -q is given too.
    RunResult r = RunTool({"layout", in, "--out-dir", dir / "out", "-v", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(FileExists(dir / "out/page0001.json")) << r.err;
    EXPECT_TRUE(FileExists(dir / "out/scan.json")) << r.err;
    EXPECT_FALSE(FileExists(dir / "out/notes.json"));
    EXPECT_TRUE(HasLine(r, "skipped " + in + "/notes.png: not an image or PDF file")) << r.err;
    EXPECT_TRUE(HasLine(r, "skipped " + in + "/readme.txt: not an image or PDF file")) << r.err;
    EXPECT_TRUE(HasLine(r, "skipped " + in + "/empty.tif: empty file")) << r.err;
    EXPECT_TRUE(HasLine(r, "skipped " + in + "/sub: a folder (-r looks inside)")) << r.err;

    // Without -v one line counts them; with -r the subfolder's page is taken.
    RunResult quiet = RunTool({"layout", in, "-r", "--out-dir", dir / "out2"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    // The three are notes.png, readme.txt and empty.tif; sub is not counted, as -r enters it.
    EXPECT_TRUE(HasLine(quiet, "3 files in the folders are not a page (-v lists them)")) << quiet.err;
    // The subfolder is repeated below the output folder. A fresh out2 keeps results of the first
    // run from satisfying this check.
    EXPECT_TRUE(FileExists(dir / "out2/sub/deeper.json")) << quiet.err;
}

TEST(FolderInput, XmlResultsNameTheirImageFromTheirOwnFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "scans");
    zstest::Page page(300, 200);
    page.TextBlock(20, 20, 3, 8, 14, 18, 6, 30);
    PIX* one = ToPix1(page);
    PIXA* both = pixaCreate(2);
    // L_COPY stores a separate copy, so `one` stays owned by the test, which still writes it as a
    // PNG and destroys it itself.
    pixaAddPix(both, one, L_COPY);
    pixaAddPix(both, one, L_COPY);
    ASSERT_EQ(pixaWriteMultipageTiff((dir / "scans/book.tif").c_str(), both), 0);
    ASSERT_TRUE(WritePix(one, dir / "scans/single.png", IFF_PNG, 300));
    pixaDestroy(&both);
    pixDestroy(&one);

    RunResult r = RunTool({"layout", dir / "scans", "--format", "page", "--out-dir",
                           dir / "out/page", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RunResult a = RunTool({"layout", dir / "scans/single.png", "--format", "alto", "-o",
                           dir / "out/alto/single.xml"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    // `name` is the exact text expected in the XML, `file` the same image seen from the temporary
    // folder. Both XML folders lie two levels down, hence the "../../".
    struct Expect {
        std::string xml, query, name, file;
    } expects[] = {
        {"out/page/book-p002.page.xml", "//*[local-name()='Page']/@imageFilename",
         "../../scans/book.tif#page=2", "scans/book.tif"},
        {"out/page/single.page.xml", "//*[local-name()='Page']/@imageFilename",
         "../../scans/single.png", "scans/single.png"},
        {"out/alto/single.xml", "//*[local-name()='fileName']", "../../scans/single.png",
         "scans/single.png"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.xml);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((dir / e.xml).c_str()));
        pugi::xpath_node n = doc.select_node(e.query.c_str());
        // The first two queries select an attribute and the last an element, whose text is read
        // instead.
        std::string name = n.attribute() ? n.attribute().value() : n.node().text().get();
        EXPECT_EQ(name, e.name);
        // The name without its page resolves from the XML's own folder.
        std::string file = name.substr(0, name.find('#'));
        // Compares the files on disk, not the path texts. A name without '#' stays whole, because
        // find then gives npos.
        std::filesystem::path xmlDir = std::filesystem::path(dir / e.xml).parent_path();
        EXPECT_TRUE(std::filesystem::equivalent(xmlDir / file, dir / e.file));
    }
}
