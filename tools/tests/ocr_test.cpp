// ocr_test.cpp - `zefseg ocr`: Tesseract reading the sample page through the
// layout, the text in every output format, missing models, pages without
// text, lines the recogniser cannot take, and batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include <pugixml.hpp>

#include "formats.h"
#include "image_io.h"
#include "ocr.h"
#include "tool_test_support.h"

using tooltest::Json;
using tooltest::RunTool;
using tooltest::ExpectValidXml;
using tooltest::SaveText;
using tooltest::TempDir;
using namespace zefseg_tool;

namespace {

// Turns the ToolError that ResolveLanguages throws for a missing model into false. Exceptions of
// other types pass through, so they show up as test failures and not as skips.
bool HaveModels(const std::string& lang) {
    try {
        ResolveLanguages(lang);
        return true;
    } catch (const ToolError&) {
        return false;
    }
}

// The leading std::string makes each + a string concatenation, even when lang is a plain literal.
#define SKIP_UNLESS_MODELS(lang)                                                           \
    SKIP_UNLESS(HaveModels(lang), std::string("Tesseract models ") + (lang) +               \
                                      " not installed (Debian tesseract-ocr-eng, -jpn, -jpn-vert)")

// The sample page read once for all the tests that look at its text.
const Json& SamplePageRead() {
    // A function-local static is initialised on the first call only, so the slow recognition runs
    // once per process, and not at all when the tests that need it are skipped.
    static const Json model = [] {
        tooltest::RunResult r = RunTool({"ocr", tooltest::SamplePage(), "--lang", "eng+jpn",
                                         "--format", "json", "-q"});
        // A failed run is kept as a null value and not retried, so callers must check is_object()
        // before looking inside.
        return r.exitCode == 0 ? tooltest::ParseJson(r.out) : Json();
    }();
    return model;
}

// Four numbers after "bbox" in an hOCR title.
bool HasBbox(const std::string& title, int32_t (&box)[4]) {
    // The match holds iterators into title, so title has to outlive it. A temporary made from a
    // char pointer in the call lives until the calling expression ends, which is long enough.
    std::smatch m;
    static const std::regex re("bbox (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)");
    if (!std::regex_search(title, m, re)) return false;
    for (int k = 0; k < 4; ++k) box[k] = std::stoi(m[k + 1].str());
    // An empty or reversed box counts as no box, although the numbers have already been written to
    // the caller's array by then.
    return box[2] > box[0] && box[3] > box[1];
}

// Boxes are left, top, right, bottom. The slack widens the outer box on each side: with a slack of
// 4, a line starting at 100 still holds a word starting at 96.
bool Inside(const int32_t (&inner)[4], const int32_t (&outer)[4], int32_t slack) {
    return inner[0] >= outer[0] - slack && inner[1] >= outer[1] - slack &&
           inner[2] <= outer[2] + slack && inner[3] <= outer[3] + slack;
}

}  // namespace

TEST(OcrModels, DebianPackageOfEachModel) {
    // Language models keep their name with underscores turned into hyphens. Script models, with or
    // without the "script/" prefix, go by a short script code instead, and a "_vert" ending is
    // carried over after it.
    const std::pair<const char*, const char*> cases[] = {
        {"deu", "tesseract-ocr-deu"},           {"jpn_vert", "tesseract-ocr-jpn-vert"},
        {"chi_sim", "tesseract-ocr-chi-sim"},   {"Fraktur", "tesseract-ocr-script-frak"},
        {"script/Latin", "tesseract-ocr-script-latn"},
        {"Japanese_vert", "tesseract-ocr-script-jpan-vert"}};
    for (const auto& [model, package] : cases) EXPECT_EQ(ModelPackage(model), package) << model;
}

TEST(OcrModels, VerticalTextReadWithTheVerticalModelsAlone) {
    // jpn_vert is needed although only eng+jpn is asked for below, because the resolver adds the
    // vertical model by itself.
    SKIP_UNLESS_MODELS("eng+jpn+jpn_vert");
    OcrLanguages l = ResolveLanguages("eng+jpn");
    EXPECT_EQ(l.horizontal, "eng+jpn");
    // For vertical text jpn gives way to jpn_vert and eng drops out, while the page list is the
    // request with the vertical model added at its end.
    EXPECT_EQ(l.vertical, "jpn_vert");
    EXPECT_EQ(l.page, "eng+jpn+jpn_vert");
    // With no vertical model to turn to, vertical text falls back on the requested language.
    EXPECT_EQ(ResolveLanguages("eng").vertical, "eng");
}

TEST(OcrModels, MissingModelNamesThePackageBeforeAnyPageIsRead) {
    // The input does not exist: the model is what the message must be about.
    tooltest::RunResult r =
        RunTool({"ocr", "/nonexistent/page.png", "--lang", "eng+qqq+Cyrillicx"});
    // A bad setup ends the whole command with 2, unlike the 1 that a batch returns when single
    // pages fail.
    EXPECT_EQ(r.exitCode, 2);
    // Both unknown models have to be reported together in one line, so the user can install
    // everything at once. An unknown script name such as Cyrillicx still yields a package name, in
    // lower case.
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("tesseract-ocr-qqq"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tesseract-ocr-cyrillicx"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("page.png"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST(OcrSamplePage, ReadsEnglishColumnsAndVerticalJapaneseInReadingOrder) {
    SKIP_UNLESS_MODELS("eng+jpn+jpn_vert");
    const Json& page = SamplePageRead();
    ASSERT_TRUE(page.is_object());
    // The default makes a missing "text" an empty string, so the checks below fail with a message
    // instead of the lookup throwing.
    const std::string text = page.value("text", "");
    // Heading first, the columns, the vertical block, the closing paragraph.
    size_t heading = text.find("On Reading the Printed Page");
    size_t column = text.find("A printed page is read long before");
    size_t japanese = text.find("名前はまだ無い");
    size_t closing = text.find("When every region has been found");
    ASSERT_NE(heading, std::string::npos) << text;
    ASSERT_NE(column, std::string::npos) << text;
    ASSERT_NE(japanese, std::string::npos) << text;
    ASSERT_NE(closing, std::string::npos) << text;
    EXPECT_LT(heading, column);
    EXPECT_LT(column, closing);
    // Every text region and line has its text and a confidence; words lie
    // inside their line.
    for (const Json& r : page["regions"]) {
        if (r["type"] != "text") continue;
        EXPECT_TRUE(r.contains("text") && r.contains("confidence")) << r.dump();
        // A region lists its lines as positions in the page's own "lines" array, not as ids, so
        // reordering that array would break each region that points into it.
        for (const Json& index : r["lines"]) {
            const Json& line = page["lines"][index.get<size_t>()];
            ASSERT_TRUE(line["text"].is_string());
            double c = line["confidence"].get<double>();
            EXPECT_TRUE(c >= 0.0 && c <= 1.0);
            // Inside takes references to arrays of exactly four numbers, so the JSON boxes are
            // copied out first.
            int32_t lb[4], wb[4];
            for (int k = 0; k < 4; ++k) lb[k] = line["bbox"][k].get<int32_t>();
            for (const Json& w : line["words"]) {
                for (int k = 0; k < 4; ++k) wb[k] = w["bbox"][k].get<int32_t>();
                // Words may stick out of their line by up to 4 pixels on each side.
                EXPECT_TRUE(Inside(wb, lb, 4)) << w.dump() << " in " << line["bbox"].dump();
            }
        }
        if (r["direction"] == "v") {
            EXPECT_EQ(page["ocr"]["vertical_lang"], "jpn_vert");
            // Japanese is written without spaces between words.
            EXPECT_EQ(r["text"].get<std::string>().find(' '), std::string::npos) << r["text"];
        }
    }
    // Notes record lines the recogniser could not take, so an empty list means that none was
    // skipped on this page.
    EXPECT_TRUE(page["ocr"]["notes"].empty());
}

TEST(OcrSamplePage, PageXmlAndAltoCarryTheTextAndValidate) {
    SKIP_UNLESS_MODELS("eng+jpn+jpn_vert");
    const Json& page = SamplePageRead();
    ASSERT_TRUE(page.is_object());
    TempDir dir;
    std::string pageXml = RenderPageXml(page);
    // ALTO is rendered from a list of pages and PAGE XML from a single one, hence the braces here.
    std::string alto = RenderAlto({page});
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(pageXml.c_str()));
        size_t lines = 0, equivs = 0;
        for (pugi::xml_node r : doc.child("PcGts").child("Page").children("TextRegion")) {
            // In pugixml a missing child is a null node that tests false, and asking it for a
            // child gives another null node, so the chain needs no checks between its steps.
            EXPECT_TRUE(r.child("TextEquiv").child("Unicode")) << r.attribute("id").value();
            for (pugi::xml_node l : r.children("TextLine")) {
                ++lines;
                pugi::xml_node e = l.child("TextEquiv");
                // Adds 1 only when the line has its text element, a confidence and the Unicode
                // child. Equal counts at the end then prove that each line is complete.
                equivs += e && e.attribute("conf") && e.child("Unicode");
            }
        }
        // Without this lower bound a document with no lines would pass the next check as 0 == 0.
        EXPECT_GT(lines, 40u);
        EXPECT_EQ(equivs, lines);
    }
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(alto.c_str()));
        std::string words;
        size_t spaces = 0;
        // The words are joined with single spaces in document order, across line ends too, so a
        // sentence can be found even if it wraps. ALTO keeps the spaces as separate SP elements,
        // which are counted on their own.
        for (pugi::xpath_node s : doc.select_nodes("//String[@WC]")) {
            words += std::string(s.node().attribute("CONTENT").value()) + " ";
            double wc = s.node().attribute("WC").as_double(-1);
            EXPECT_TRUE(wc >= 0.0 && wc <= 1.0);
        }
        spaces = doc.select_nodes("//SP").size();
        EXPECT_NE(words.find("Tables are recognised by their ruling lines."), std::string::npos);
        EXPECT_GT(spaces, 100u);
    }
    ExpectValidXml(SaveText(dir, "p.page.xml", pageXml), "pagecontent-2019-07-15.xsd");
    ExpectValidXml(SaveText(dir, "p.alto.xml", alto), "alto-4-4.xsd");
}

TEST(OcrSamplePage, HocrIsXhtmlWithNestedBoxesInReadingOrder) {
    SKIP_UNLESS_MODELS("eng+jpn+jpn_vert");
    const Json& page = SamplePageRead();
    ASSERT_TRUE(page.is_object());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(RenderHocr({page}).c_str()));
    pugi::xml_node html = doc.child("html");
    EXPECT_STREQ(html.attribute("xmlns").value(), "http://www.w3.org/1999/xhtml");
    pugi::xml_node pageDiv = html.child("body").find_child_by_attribute("div", "class", "ocr_page");
    ASSERT_TRUE(pageDiv);
    int32_t pb[4];
    ASSERT_TRUE(HasBbox(pageDiv.attribute("title").value(), pb));
    // The page box runs to the full image width, so hOCR coordinates are pixels of the page and
    // not of a crop.
    EXPECT_EQ(pb[2], page["width"].get<int32_t>());
    size_t areas = 0, words = 0;
    std::string text;
    for (pugi::xml_node area : pageDiv.children("div")) {
        EXPECT_STREQ(area.attribute("class").value(), "ocr_carea");
        int32_t ab[4];
        ASSERT_TRUE(HasBbox(area.attribute("title").value(), ab));
        ++areas;
        pugi::xml_node par = area.child("p");
        EXPECT_STREQ(par.attribute("class").value(), "ocr_par");
        for (pugi::xml_node line : par.children("span")) {
            EXPECT_STREQ(line.attribute("class").value(), "ocr_line");
            int32_t lb[4];
            ASSERT_TRUE(HasBbox(line.attribute("title").value(), lb));
            // No slack here: a line has to lie wholly inside its region's box, unlike the 4 pixels
            // that words are allowed in the JSON test.
            EXPECT_TRUE(Inside(lb, ab, 0)) << line.attribute("title").value() << " in "
                                           << area.attribute("title").value();
            for (pugi::xml_node w : line.children("span")) {
                EXPECT_STREQ(w.attribute("class").value(), "ocrx_word");
                std::string title = w.attribute("title").value();
                int32_t wb[4];
                EXPECT_TRUE(HasBbox(title, wb)) << title;
                // The confidence must close the title and be a whole number of one to three
                // digits, where the JSON holds a fraction from 0 to 1.
                EXPECT_TRUE(std::regex_search(title, std::regex("; x_wconf \\d{1,3}$"))) << title;
                text += std::string(w.text().get()) + " ";
                ++words;
            }
        }
    }
    // Only text regions become ocr_carea blocks; tables and images are left out of the expected
    // count.
    size_t textRegions = static_cast<size_t>(std::count_if(
        page["regions"].begin(), page["regions"].end(),
        [](const Json& r) { return r["type"] == "text"; }));
    EXPECT_EQ(areas, textRegions);
    EXPECT_GT(words, 300u);
    EXPECT_LT(text.find("On Reading"), text.find("When every region"));
}

TEST(Ocr, PageWithoutTextGivesEmptyText) {
    SKIP_UNLESS_MODELS("eng");
    TempDir dir;
    zstest::Page blank(600, 400);
    blank.FillRect({100, 100, 400, 300});  // a picture, no text
    PIX* pix = tooltest::ToPix1(blank);
    ASSERT_TRUE(tooltest::WritePix(pix, dir / "blank.png", IFF_PNG, 300));
    pixDestroy(&pix);
    for (const char* format : {"text", "json"}) {
        tooltest::RunResult r = RunTool({"ocr", dir / "blank.png", "--format", format});
        // A page without text is a success, not an error, and the text format then writes nothing
        // at all, not even a line end.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (std::string(format) == "text") {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(tooltest::ParseJson(r.out)["text"], "");
        }
    }
}

TEST(Ocr, PageTextReadsTheRestOfASplitRowAfterItsStart) {
    // The last row of a paragraph in two regions: "frei" in r2, the rest of
    // the row ("gesprochen") the first line of r4, after the signature r3.
    Json page;
    // The JSON library turns a braced list into an object when each element is a pair that starts
    // with a string, and into an array otherwise. So the regions become objects while {3, 4} stays
    // a list of line positions.
    page["regions"] = Json::array(
        {{{"id", "r1"}, {"type", "text"}, {"text", "the paragraph"}, {"lines", {0}}},
         {{"id", "r2"}, {"type", "text"}, {"text", "Natur frei"}, {"lines", {1}}},
         {{"id", "r3"}, {"type", "text"}, {"text", "B. Monatsschr."}, {"lines", {2}}},
         {{"id", "r4"}, {"type", "text"}, {"text", "block read"}, {"lines", {3, 4}}}});
    page["lines"] = Json::array({{{"id", "r1_l0"}, {"text", "the paragraph"}},
                                 {{"id", "r2_l0"}, {"text", "Natur frei"}},
                                 {{"id", "r3_l0"}, {"text", "B. Monatsschr."}},
                                 {{"id", "r4_l0"}, {"text", "gesprochen"}, {"continues", "r2_l0"}},
                                 {{"id", "r4_l1"}, {"text", "(na-"}}});
    // "gesprochen" names r2_l0 as the line it continues, so it moves to the end of r2 after a
    // space. What is left of r4 is rebuilt from its remaining line, which is why "(na-" appears
    // and the region's own "block read" does not.
    EXPECT_EQ(PageText(page),
              "the paragraph\n\nNatur frei gesprochen\n\nB. Monatsschr.\n\n(na-");
    // A piece that names no line of the page keeps its place.
    page["lines"][3]["continues"] = "r9_l0";
    // With an unknown line id nothing moves, and r4 is written from its own text again, "block
    // read".
    EXPECT_EQ(PageText(page), "the paragraph\n\nNatur frei\n\nB. Monatsschr.\n\nblock read");
}

TEST(Ocr, LineTheRecogniserCannotTakeIsSkippedWithANote) {
    SKIP_UNLESS_MODELS("eng");
    Json page = {{"width", 400}, {"height", 300}};
    page["regions"] = Json::array({{{"id", "r1"}, {"type", "text"}, {"direction", "h"},
                                    {"bbox", {10, 10, 390, 290}}, {"lines", {0, 1}}}});
    // The first line is only 2 pixels high, from 10 to 12, and is the one to be refused. The
    // second is 40 high and can be read, though nothing is printed there.
    page["lines"] = Json::array(
        {{{"id", "r1_l0"}, {"bbox", {10, 10, 390, 12}}, {"direction", "h"}},
         {{"id", "r1_l1"}, {"bbox", {10, 50, 390, 90}}, {"direction", "h"}}});
    // pixCreate clears the image, and 0 is white at one bit per pixel, so the page is blank.
    PixPtr white(pixCreate(400, 300, 1));
    // The results are written into the page passed in: a text and perhaps a note on each line, the
    // collected notes under "ocr", and the text of the whole page.
    RecognisePage(page, white.get(), 300, OcrOptions{});
    const Json& thin = page["lines"][0];
    EXPECT_EQ(thin["text"], "");
    EXPECT_NE(thin.value("note", "").find("too small"), std::string::npos) << thin.dump();
    // Finding no text in a line of usable size is a normal result and leaves no note; only the
    // line that was skipped gets one.
    EXPECT_FALSE(page["lines"][1].contains("note"));
    ASSERT_EQ(page["ocr"]["notes"].size(), 1u);
    // The note also appears in the page-wide list with the line's id, so a reader need not search
    // the lines for it.
    EXPECT_EQ(page["ocr"]["notes"][0]["id"], "r1_l0");
    EXPECT_EQ(page["text"], "");
}

TEST(Ocr, RegionLevelAndTesseractLayoutReadTheSameColumns) {
    SKIP_UNLESS_MODELS("eng+jpn+jpn_vert");
    for (const char* option : {"--level=region", "--layout=tesseract"}) {
        tooltest::RunResult r = RunTool({"ocr", tooltest::SamplePage(), "--lang", "eng+jpn",
                                         option, "--format", "json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Json page = tooltest::ParseJson(r.out);
        // The phrase has to come out unbroken, which it would not if lines of neighbouring columns
        // were mixed.
        EXPECT_NE(page["text"].get<std::string>().find("the columns from left to right"),
                  std::string::npos)
            << option;
        for (const Json& r2 : page["regions"]) {
            if (r2["type"] != "text") continue;
            for (const Json& index : r2["lines"]) {
                // Lines must carry a text string even when whole regions are read at once, so
                // users of the JSON need not care which option was used.
                EXPECT_TRUE(page["lines"][index.get<size_t>()]["text"].is_string()) << option;
            }
        }
    }
}

// On a page of mostly vertical columns Tesseract turns the whole page a
// quarter before its layout, so its block types name the turned page's
// directions; the direction written is the one it read each block in.
TEST(Ocr, TesseractLayoutGivesTheVerticalColumnsOfAVerticalPage) {
    SKIP_UNLESS_MODELS("jpn_vert");
    const std::string shared = tooltest::SharedDir();
    const std::string page = shared + "/pages/ndl2568591_17.png";
    // The emptiness test comes first because an empty folder name would turn the path into one
    // under the root directory.
    SKIP_UNLESS(!shared.empty() && tooltest::FileExists(page),
                "no ../shared/pages/ndl2568591_17.png (set ZEFSEG_SHARED_DIR)");
    tooltest::RunResult r = RunTool(
        {"ocr", page, "--lang", "jpn_vert", "--layout", "tesseract", "--format", "json", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = tooltest::ParseJson(r.out);
    int columns = 0;
    for (const Json& reg : j["regions"]) {
        if (reg["type"] != "text") continue;
        const int w = reg["bbox"][2].get<int>() - reg["bbox"][0].get<int>();
        const int h = reg["bbox"][3].get<int>() - reg["bbox"][1].get<int>();
        // Both limits must hold: a block 100 wide and 290 high is too short, and one 120 wide and
        // 350 high is too broad, since 3 * 120 is 360.
        if (h < 300 || h < 3 * w) continue;  // the page's tall columns of print
        ++columns;
        EXPECT_EQ(reg["direction"], "v") << reg.dump();
        for (const Json& index : reg["lines"]) {
            EXPECT_EQ(j["lines"][index.get<size_t>()]["direction"], "v");
        }
    }
    // Guards the loop above, which would check nothing if no block passed the height filter.
    EXPECT_GE(columns, 5);
}

TEST(Ocr, BatchWritesEachFormatPerPageAndReportsFailures) {
    SKIP_UNLESS_MODELS("eng");
    TempDir dir;
    zstest::Page blank(300, 200);
    PIX* pix = tooltest::ToPix1(blank);
    ASSERT_TRUE(tooltest::WritePix(pix, dir / "blank.png", IFF_PNG, 300));
    pixDestroy(&pix);
    for (const char* format : {"hocr", "text"}) {
        // Each format gets a folder of its own, so the index and the folder listing below describe
        // one run only.
        std::string out = dir / (std::string("out-") + format);
        tooltest::RunResult r = RunTool({"ocr", tooltest::SamplePage(), dir / "blank.png",
                                         dir / "missing.png", "--out-dir", out, "--format",
                                         format, "--jobs", "2", "-q"});
        // One bad page does not stop the batch: the other two are still written and counted, and
        // only the exit code and the message tell of the failure.
        EXPECT_EQ(r.exitCode, 1) << r.err;  // the missing page failed
        EXPECT_NE(r.err.find("missing.png"), std::string::npos) << r.err;
        Json index = tooltest::ReadJsonFile(out + "/index.json");
        EXPECT_EQ(index["command"], "ocr");
        EXPECT_EQ(index["totals"]["ok"], 2);
        EXPECT_EQ(index["totals"]["failed"], 1);
        std::string ext = std::string(format) == "hocr" ? ".hocr" : ".txt";
        std::string sample = tooltest::ReadFile(out + "/sample-page" + ext);
        EXPECT_NE(sample.find("Printed"), std::string::npos) << format;
        // The blank page gets its file too, so each page that was read has an output even without
        // text.
        EXPECT_TRUE(tooltest::FileExists(out + "/blank" + ext));
        for (const std::string& leaf : tooltest::ListDir(out)) {
            EXPECT_EQ(leaf.find(".tmp"), std::string::npos) << leaf;  // no half-written files
        }
    }
}

TEST(Ocr, ReportShowsTheTextOfThePageAndOfEachRegion) {
    SKIP_UNLESS_MODELS("eng+jpn+jpn_vert");
    TempDir dir;
    tooltest::RunResult r = RunTool({"ocr", tooltest::SamplePage(), "--lang", "eng+jpn",
                                     "--format", "json", "--out-dir", dir / "out", "--report",
                                     "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string html = tooltest::ReadFile(dir / "out/report/pages/p0001.html");
    size_t panel = html.find("<pre id=\"page-text\"");
    ASSERT_NE(panel, std::string::npos);
    // The search starts at the top of the file, so the first place the heading occurs has to be
    // after the panel opens.
    EXPECT_LT(panel, html.find("On Reading the Printed Page"));
    // The regions' text goes to the page's script for the pointer's panel.
    size_t data = html.find("<script id=\"page-data\"");
    ASSERT_NE(data, std::string::npos);
    // The search starts at the data script, so the copy in the visible panel cannot satisfy it.
    // The pattern has no space after the colon, so it relies on the JSON being written in compact
    // form.
    EXPECT_NE(html.find("\"text\":\"On Reading the Printed Page\"", data), std::string::npos);
}
