// End-to-end tests of the zefseg executable: arguments, input formats,
// batches, outputs and their agreement.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "tool_test_support.h"

using namespace tooltest;

namespace {

// A small page with horizontal text, a column of vertical text, a ruled
// table and a solid picture: every kind the layout reports.
zstest::Page MixedPage(int seed = 0) {
    zstest::Page page(1200, 900);
    // The seed moves the text block down four pixels a step and leaves the rest in place, so pages
    // of different seeds differ while holding the same kinds of region: seed 0 starts the text at
    // y 60, seed 4 at y 76.
    page.TextBlock(60, 60 + seed * 4, 8, 24, 18, 24, 8, 40);
    page.TextColumn(1080, 60, 16, 26, 22, 10);
    page.TextColumn(1030, 60, 16, 26, 22, 10);
    // Five rules across and four down make one closed grid of three by four cells, each 200 by 80
    // pixels.
    for (int i = 0; i <= 4; ++i) page.HRule(60, 660, 480 + i * 80, 3);
    for (int i = 0; i <= 3; ++i) page.VRule(60 + i * 200, 480, 800, 3);
    page.FillRect({760, 480, 1000, 780});
    return page;
}

// Reads a stream of results, one JSON value to a line. Blank lines are passed over, so the final
// newline adds no entry; a line that is not whole JSON throws out of the parser and fails the test
// that called.
std::vector<Json> JsonLines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) out.push_back(Json::parse(line));
    }
    return out;
}

// What a page's result says about the page itself, without where it came
// from: regions, lines and measurements.
Json Content(Json model) {
    // These fields depend on the file's name, its pixel depth or how the numbers were come by, so
    // they may differ between two files of the same picture. The size and "dpi" stay in, so
    // callers that compare results must give both runs the same resolution.
    for (const char* k : {"image", "bits_per_pixel", "colour", "binarization", "dpi_source",
                          "skew_depth", "skew_deg"}) {
        // Erasing a key the object lacks does nothing, so results without some of these fields
        // pass through as well. The model is a copy; the caller's stays whole.
        model.erase(k);
    }
    return model;
}

// Folds type and direction into one key, so that a vertical block cannot pass for a horizontal
// one. Text whose direction is missing, null or anything but "v" counts as "text-h"; a region
// without a type becomes "other".
std::string KeyOf(const Json& r) {
    std::string t = r.value("type", "other");
    if (t == "text") return r.value("direction", Json()) == "v" ? "text-v" : "text-h";
    return t;
}

// Intersection over union of two boxes given as left, top, right, bottom, with right and bottom
// exclusive. Two 10 by 10 boxes set 5 apart sideways share 50 of 150 pixels and give 1/3.
double Iou(const Json& a, const Json& b) {
    // Without the clamp at 0, two boxes apart in both directions would multiply two negative
    // extents into a positive overlap.
    double ix = std::max(0, std::min(a[2].get<int>(), b[2].get<int>()) -
                                std::max(a[0].get<int>(), b[0].get<int>()));
    double iy = std::max(0, std::min(a[3].get<int>(), b[3].get<int>()) -
                                std::max(a[1].get<int>(), b[1].get<int>()));
    double inter = ix * iy;
    auto area = [](const Json& x) {
        return double(x[2].get<int>() - x[0].get<int>()) * double(x[3].get<int>() - x[1].get<int>());
    };
    double u = area(a) + area(b) - inter;
    // Two empty boxes have a union of 0; they score 0 instead of dividing by it.
    return u > 0 ? inter / u : 0.0;
}

// Turns the "x,y x,y ..." list of a Coords element into a box that can be compared with a JSON
// "bbox". The order of the points does not matter, since just the extremes are kept.
Json PageBoxFromPoints(const std::string& points) {
    int minx = 1 << 30, miny = 1 << 30, maxx = -1, maxy = -1;
    std::istringstream in(points);
    std::string pt;
    while (in >> pt) {
        int x = std::stoi(pt.substr(0, pt.find(',')));
        int y = std::stoi(pt.substr(pt.find(',') + 1));
        minx = std::min(minx, x);
        miny = std::min(miny, y);
        maxx = std::max(maxx, x);
        maxy = std::max(maxy, y);
    }
    // The points name the outermost pixels themselves, while a bbox ends one past them, hence the
    // 1: "10,20 99,20 99,49 10,49" gives 10, 20, 100, 50. An empty list leaves the starting
    // values, a box with its right edge before its left, which matches no real region.
    return Json::array({minx, miny, maxx + 1, maxy + 1});
}

}  // namespace

// ---------------------------------------------------------------------------
// Arguments and messages
// ---------------------------------------------------------------------------

TEST(Arguments, VersionAndHelpOfEverySubcommandSucceed) {
    RunResult v = RunTool({"--version"});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_NE(v.out.find("zefseg "), std::string::npos);
    // The subcommand's name is streamed into each check, since a failure in the loop would not
    // otherwise tell which one it came from.
    for (const char* sub : {"layout", "lines", "skew", "deskew", "erase-lines", "check-text",
                            "binarize"}) {
        RunResult h = RunTool({sub, "--help"});
        EXPECT_EQ(h.exitCode, 0) << sub;
        EXPECT_NE(h.out.find("Usage"), std::string::npos) << sub;
    }
    EXPECT_EQ(RunTool({"--help"}).exitCode, 0);
}

TEST(Arguments, UsageErrorsGiveOneLineAndCodeTwo) {
    // In order: no subcommand, no input, an unknown direction, an area of three numbers, two
    // places for the output at once, deskew without an output, check-text without a box, an output
    // type that cannot be told from its name, and two ways of binarizing together. The test writes
    // no x.png: the fault to be reported lies in the arguments.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"layout"},
        {"layout", "x.png", "--direction", "diagonal"},
        {"layout", "x.png", "--area", "1,2,3"},
        {"layout", "x.png", "-o", "a.json", "--out-dir", "d"},
        {"deskew", "x.png"},
        {"check-text", "x.png"},
        {"erase-lines", "x.png", "-o", "out.unknown"},
        {"layout", "x.png", "--threshold", "100", "--binarize", "sauvola"},
    };
    for (const auto& args : bad) {
        RunResult r = RunTool(args);
        // The arguments joined again, to name the case in a failure message; empty for the first
        // case.
        std::string all;
        for (const auto& a : args) all += a + " ";
        EXPECT_EQ(r.exitCode, 2) << all << r.err;
        EXPECT_EQ(r.ErrLines().size(), 1u) << all << r.err;
    }
}

TEST(Arguments, MissingFileIsNamedInOneLine) {
    TempDir dir;
    RunResult r = RunTool({"layout", dir / "nope.png"});
    // Any code but 0 will do here; the test pins the message and the empty stdout. A lone input
    // that fails writes no result, unlike one among several, which keeps an error line in the
    // stream (see FailedPageKeepsItsLineInAStream).
    EXPECT_NE(r.exitCode, 0);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("nope.png"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
}

// ---------------------------------------------------------------------------
// Input formats
// ---------------------------------------------------------------------------

TEST(InputFormats, SamePixelsGiveTheSameBilevelPageAndResult) {
    TempDir dir;
    zstest::Page drawn = AsymmetricPage();
    // The same drawing in one bit and in eight bits of grey. The cases below borrow these two
    // pictures, so both have to live until the loop ends.
    PixHolder bit(ToPix1(drawn));
    PixHolder grey(ToPix8(drawn));
    struct Case {
        const char* name;
        PIX* pix;
        int format;
        bool exact;
    };
    // The first case must be a lossless one, as its layout becomes the reference for those after
    // it. JPEG alters grey values near edges, so it is held to a looser pixel count and has no
    // layout compared.
    const Case cases[] = {
        {"page.png", bit.pix, IFF_PNG, true},     {"page-g4.tif", bit.pix, IFF_TIFF_G4, true},
        {"page-raw.tif", bit.pix, IFF_TIFF, true}, {"page.pbm", bit.pix, IFF_PNM, true},
        {"page.bmp", bit.pix, IFF_BMP, true},      {"grey.png", grey.pix, IFF_PNG, true},
        {"grey.pgm", grey.pix, IFF_PNM, true},     {"grey.jpg", grey.pix, IFF_JFIF_JPEG, false},
    };
    Json reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = dir / c.name;
        ASSERT_TRUE(WritePix(c.pix, in, c.format));
        std::string out = dir / (std::string(c.name) + ".out.png");
        RunResult r = RunTool({"binarize", in, "-o", out});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        zstest::Page seen = ReadPage(out);
        // The sizes are asserted before the pixels are compared, because the loops below run over
        // the drawing's size and read both pages at the same places.
        ASSERT_EQ(seen.width(), drawn.width());
        ASSERT_EQ(seen.height(), drawn.height());
        int64_t differ = 0;
        for (int32_t y = 0; y < drawn.height(); ++y) {
            // Each comparison adds 0 or 1, so the sum is the number of pixels that differ.
            for (int32_t x = 0; x < drawn.width(); ++x) differ += seen.Get(x, y) != drawn.Get(x, y);
        }
        if (c.exact) {
            EXPECT_EQ(differ, 0);
        } else {
            // One pixel may differ for every twenty of ink: a drawing with 10000 black pixels
            // allows 500.
            EXPECT_LE(differ, drawn.CountInk() / 20) << "lossy JPEG edges only";
        }
        if (!c.exact) continue;
        // The resolution is fixed because the formats do not all carry one, and "dpi" is among the
        // fields compared.
        RunResult lay = RunTool({"layout", in, "--dpi", "300"});
        ASSERT_EQ(lay.exitCode, 0) << lay.err;
        Json content = Content(ParseJson(lay.out));
        // Null until the first lossless case has run, which then sets what the others must equal.
        if (reference.is_null()) {
            reference = content;
        } else {
            EXPECT_EQ(content, reference);
        }
    }
}

TEST(InputFormats, ResolutionFromFileOptionOrDefault) {
    TempDir dir;
    zstest::Page drawn = AsymmetricPage();
    PixHolder bit(ToPix1(drawn));
    // The TIFF stores 200 dpi. The PBM written next has no place for a resolution, which makes it
    // the case for the default.
    ASSERT_TRUE(WritePix(bit.pix, dir / "a.tif", IFF_TIFF_G4, 200));
    ASSERT_TRUE(WritePix(bit.pix, dir / "a.pbm", IFF_PNM));
    Json j = ParseJson(RunTool({"skew", dir / "a.tif"}).out);
    EXPECT_EQ(j["dpi"], 200);
    EXPECT_EQ(j["dpi_source"], "file");
    // The option wins over the 200 stored in the file, and "dpi_source" has to say so.
    j = ParseJson(RunTool({"skew", dir / "a.tif", "--dpi", "150"}).out);
    EXPECT_EQ(j["dpi"], 150);
    EXPECT_EQ(j["dpi_source"], "option");
    j = ParseJson(RunTool({"skew", dir / "a.pbm"}).out);
    EXPECT_EQ(j["dpi"], 300);
    EXPECT_EQ(j["dpi_source"], "default");
}

TEST(InputFormats, EveryPageOfAMultiPageTiffIsProcessed) {
    TempDir dir;
    std::string tif = dir / "scan.tif";
    std::vector<zstest::Page> pages;
    for (int i = 0; i < 3; ++i) {
        // Each page has its own size (300 by 200, 340 by 220, 380 by 240), so a page that is
        // repeated, skipped or out of order shows up in the checks below.
        zstest::Page p(300 + 40 * i, 200 + 20 * i);
        p.TextBlock(20, 20, 3 + i, 10, 10, 12, 4, 24);
        // A solid square in the corner, 3, 4 or 5 pixels wide, puts ink at the very edge of the
        // page, where a shift or a crop would lose it.
        p.FillRect({0, 0, 3 + i, 3 + i});
        pages.push_back(p);
    }
    ASSERT_TRUE(WriteTiffPages(pages, tif));
    // One bilevel page per TIFF page, pixel for pixel.
    RunResult b = RunTool({"binarize", tif, "--out-dir", dir / "bin", "-q"});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    for (int i = 0; i < 3; ++i) {
        // Pages of one file are told apart by a number of three digits counted from 1:
        // scan-p001.png to scan-p003.png.
        zstest::Page seen = ReadPage(dir / ("bin/scan-p00" + std::to_string(i + 1) + ".png"));
        EXPECT_TRUE(seen == pages[static_cast<size_t>(i)]) << "page " << i + 1;
    }
    // A stream of results: one JSON line per page, in page order.
    RunResult s = RunTool({"layout", tif});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    // The count is asserted first, since the loop indexes the lines by page.
    std::vector<Json> lines = JsonLines(s.out);
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[static_cast<size_t>(i)]["page"], i + 1);
        EXPECT_EQ(lines[static_cast<size_t>(i)]["pages"], 3);
        // The width ties each line to its own page, where the page number alone could be right on
        // the wrong result.
        EXPECT_EQ(lines[static_cast<size_t>(i)]["width"], 300 + 40 * i);
    }
    // ALTO keeps all pages in one document.
    RunResult a = RunTool({"layout", tif, "--format", "alto", "-o", dir / "scan.alto.xml"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir / "scan.alto.xml").c_str()));
    pugi::xml_node layout = doc.child("alto").child("Layout");
    EXPECT_EQ(std::distance(layout.children("Page").begin(), layout.children("Page").end()), 3);
    // PAGE-XML holds one page per file: it needs a folder or a file pattern.
    EXPECT_EQ(RunTool({"layout", tif, "--format", "page"}).exitCode, 2);
    // With a file name for several pages, the tool makes a pattern of it: the input's name and
    // page number go in before ".page.xml", so r.page.xml becomes r-scan-p002.page.xml for the
    // second page.
    RunResult p = RunTool({"layout", tif, "--format", "page", "-o", dir / "r.page.xml"});
    ASSERT_EQ(p.exitCode, 0) << p.err;
    EXPECT_TRUE(FileExists(dir / "r-scan-p002.page.xml"));
}

// ---------------------------------------------------------------------------
// Batches
// ---------------------------------------------------------------------------

TEST(Batch, CorruptFileIsReportedAndTheOthersAreProcessed) {
    TempDir dir;
    std::string in = dir / "in";
    ASSERT_EQ(0, ::mkdir(in.c_str(), 0755));
    zstest::Page a = MixedPage(0), b = MixedPage(1);
    PixHolder pa(ToPix1(a)), pb(ToPix1(b));
    ASSERT_TRUE(WritePix(pa.pix, in + "/a.png", IFF_PNG));
    ASSERT_TRUE(WritePix(pb.pix, in + "/c.tif", IFF_TIFF_G4));
    // A PNG cut off in the middle of its data, as an interrupted copy leaves it.
    std::string full = ReadFile(in + "/a.png");
    // The stream is a temporary, closed at the end of this statement, so the cut file is fully on
    // disk before the tool starts. The first third keeps the PNG signature, and so the file still
    // looks like an image.
    std::ofstream(in + "/b-broken.png", std::ios::binary) << full.substr(0, full.size() / 3);

    std::string out = dir / "out";
    RunResult r = RunTool({"layout", in, "--out-dir", out, "-j", "2"});
    // Code 1 means that the run took place and a page failed; code 2 is kept for wrong arguments.
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("b-broken.png"), std::string::npos);
    // The whole listing is compared, so a stray result for the broken page or a temporary file
    // left behind fails the test too.
    EXPECT_EQ(ListDir(out), (std::vector<std::string>{"a.json", "c.json", "index.json"}));
    EXPECT_EQ(ReadJsonFile(out + "/a.json")["width"], 1200);

    Json index = ReadJsonFile(out + "/index.json");
    ASSERT_EQ(index["pages"].size(), 3u);
    // Entries are looked up by name, so the checks do not lean on their order in the index. The
    // name is the file's without its extension.
    std::map<std::string, Json> byName;
    for (const auto& e : index["pages"]) byName[e["name"].get<std::string>()] = e;
    EXPECT_EQ(byName["a"]["status"], "ok");
    EXPECT_EQ(byName["a"]["result"], "a.json");
    EXPECT_GE(byName["a"]["seconds"].get<double>(), 0.0);
    EXPECT_EQ(byName["b-broken"]["status"], "failed");
    EXPECT_FALSE(byName["b-broken"]["message"].get<std::string>().empty());
    EXPECT_TRUE(byName["b-broken"]["result"].is_null());
    EXPECT_EQ(byName["c"]["status"], "ok");
    EXPECT_EQ(index["totals"]["failed"], 1);
    // "complete" tells that the batch ran to its end, not that it went well: it is true here
    // beside one failure, and false in InterruptedRunLeavesOnlyWholeFiles.
    EXPECT_EQ(index["complete"], true);
}

TEST(Batch, ParallelWorkersGiveTheSameResultsAsOne) {
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        // Each file gets its own seed and so its own text position; with equal pages, results
        // handed to the wrong input could go unseen.
        PixHolder p(ToPix1(MixedPage(i)));
        std::string name("p");  // built piecewise: g++ 12 warns on "p" + to_string at -O2
        name += std::to_string(i) + ".png";
        files.push_back(dir / name);
        ASSERT_TRUE(WritePix(p.pix, files.back(), IFF_PNG));
    }
    std::vector<std::string> one = {"layout"}, four = {"layout", "-j", "4"};
    one.insert(one.end(), files.begin(), files.end());
    four.insert(four.end(), files.begin(), files.end());
    RunResult r1 = RunTool(one), r4 = RunTool(four);
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    ASSERT_EQ(r4.exitCode, 0) << r4.err;
    // The two streams must agree byte for byte, so the workers may not let results out in the
    // order they finish, nor may a line hold something that varies from run to run, such as a
    // time.
    EXPECT_EQ(r1.out, r4.out);
    std::vector<Json> lines = JsonLines(r4.out);
    ASSERT_EQ(lines.size(), 5u);
    // Both runs could share one wrong order; this ties each line to the input in its place on the
    // command line.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i]["image"], files[i]);
}

TEST(Batch, FailedPageKeepsItsLineInAStream) {
    TempDir dir;
    PixHolder p(ToPix1(MixedPage()));
    ASSERT_TRUE(WritePix(p.pix, dir / "good.png", IFF_PNG));
    // The missing file stands between two good ones, which shows both that its line keeps its
    // place and that the page after it is still done.
    RunResult r = RunTool({"skew", dir / "good.png", dir / "missing.png", dir / "good.png"});
    EXPECT_EQ(r.exitCode, 1);
    std::vector<Json> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].contains("error"));
    EXPECT_EQ(lines[1]["image"], dir / "missing.png");
    EXPECT_FALSE(lines[2].contains("error"));
}

TEST(Batch, TimeoutStopsAPageAndTheBatchGoesOn) {
    // The limit is so small that the page is expected to run out of time; that failed page gives
    // code 1.
    RunResult r = RunTool({"layout", SamplePage(), "--timeout", "0.001"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("timed out"), std::string::npos) << r.err;
}

TEST(Batch, InterruptedRunLeavesOnlyWholeFiles) {
    TempDir dir;
    // The program's path comes first because this list becomes the argv of execv below, which
    // RunTool would otherwise arrange. The test starts the process itself, as it needs its pid to
    // send a signal while it runs.
    std::vector<std::string> args = {ZEFSEG_TOOL_PATH, "layout", "--out-dir", dir / "out", "-j", "2",
                                     "-q"};
    // Forty copies for two workers leave plenty undone when the signal comes, which the check on
    // "not_run" at the end relies on.
    for (int i = 0; i < 40; ++i) args.push_back(SamplePage());
    pid_t pid = fork();
    if (pid == 0) {
        // The child leads a process group of its own. The signal below goes to the negative pid,
        // that is to the whole group: it reaches the tool and the processes it started, but not
        // the test.
        setpgid(0, 0);
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must not change before execv; the
        // null added after them marks the end of the list.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Let a few pages finish, then interrupt the whole run as Ctrl-C would.
    for (int i = 0; i < 400 && ListDir(dir / "out").size() < 4; ++i) {
        // At most 400 waits of 25 ms, ten seconds in all; the loop ends sooner once the folder
        // holds four entries.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(-pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The tool must catch the signal and leave by its own exit, after tidying up. Being killed by
    // the signal would make this false.
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is the shell's convention for an interrupted program: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    for (const std::string& name : ListDir(dir / "out")) {
        EXPECT_NE(name[0], '.') << "temporary file left: " << name;
        // A result that was cut short would not parse, so each file in the folder, the index
        // included, has to be there in full.
        EXPECT_NO_THROW(ReadJsonFile(dir / ("out/" + name))) << name;
    }
    // The index is written even when the run is stopped, and tells the pages that were never
    // started from those that failed.
    Json index = ReadJsonFile(dir / "out/index.json");
    EXPECT_EQ(index["complete"], false);
    EXPECT_GT(index["totals"]["not_run"].get<int>(), 0);
}

TEST(Batch, ResultNeverOverwritesItsInput) {
    TempDir dir;
    PixHolder p(ToPix1(AsymmetricPage()));
    ASSERT_TRUE(WritePix(p.pix, dir / "a.png", IFF_PNG));
    std::string before = ReadFile(dir / "a.png");
    RunResult r = RunTool({"binarize", dir / "a.png", "-o", dir / "a.png"});
    // Refused as a usage error, before anything is written; the bytes read beforehand show that
    // the input was left alone.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("overwrite"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "a.png"), before);
}

// ---------------------------------------------------------------------------
// The sample page
// ---------------------------------------------------------------------------

class SamplePageTest : public ::testing::Test {
protected:
    // Runs the tool once for each output format and keeps the results for the whole suite, since a
    // full page takes time to lay out. Nothing is asserted here: each test checks the exit code of
    // the run it depends on. The folder comes first, as the three runs write into it.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        layout_ = new RunResult(RunTool({"layout", SamplePage(), "-o", *dir_ / "s.json",
                                         "--overlay", *dir_ / "s.png"}));
        page_ = new RunResult(RunTool({"layout", SamplePage(), "--format", "page", "-o",
                                       *dir_ / "s.page.xml"}));
        alto_ = new RunResult(RunTool({"layout", SamplePage(), "--format", "alto", "-o",
                                       *dir_ / "s.alto.xml"}));
    }
    static void TearDownTestSuite() {
        delete layout_;
        delete page_;
        delete alto_;
        delete dir_;
    }
    // Read from disk at each call, so a test may change its copy without touching what the others
    // see.
    static Json Model() { return ReadJsonFile(*dir_ / "s.json"); }

    static TempDir* dir_;
    static RunResult* layout_;
    static RunResult* page_;
    static RunResult* alto_;
};

TempDir* SamplePageTest::dir_ = nullptr;
RunResult* SamplePageTest::layout_ = nullptr;
RunResult* SamplePageTest::page_ = nullptr;
RunResult* SamplePageTest::alto_ = nullptr;

TEST_F(SamplePageTest, JsonHasTheFieldsScoringReads) {
    ASSERT_EQ(layout_->exitCode, 0) << layout_->err;
    Json m = Model();
    EXPECT_EQ(m["width"], 2400);
    EXPECT_EQ(m["height"], 3300);
    EXPECT_EQ(m["dpi"], 300);
    EXPECT_EQ(m["bits_per_pixel"], 1);
    EXPECT_TRUE(m["skew_deg"].is_number());
    EXPECT_TRUE(m["regions"].is_array());
    EXPECT_TRUE(m["lines"].is_array());
    // The regions in reading order, then the separators, which have none.
    size_t ordered = 0;
    for (size_t i = 0; i < m["regions"].size(); ++i) {
        const Json& r = m["regions"][i];
        EXPECT_EQ(r["bbox"].size(), 4u);
        if (r["type"] == "separator") {
            EXPECT_TRUE(r["order"].is_null());
            EXPECT_EQ(r["ends"].size(), 2u);
            EXPECT_GT(r["thickness"].get<double>(), 0.0);
            continue;
        }
        // The index equals the count of ordered regions just as long as no separator has come
        // before. With regions at 0 and 1, a separator at 2 and a region at 3, the count is 2 and
        // the check fails.
        EXPECT_EQ(ordered, i) << "a region after a separator";
        // The count moves on here, inside the check; EXPECT_EQ evaluates its arguments once.
        EXPECT_EQ(r["order"], ordered++);
        EXPECT_TRUE(r["type"] == "text" || r["type"] == "table" || r["type"] == "image");
    }
    for (const Json& l : m["lines"]) {
        EXPECT_TRUE(l["direction"] == "h" || l["direction"] == "v");
        EXPECT_FALSE(l["components"].empty());
        EXPECT_FALSE(l.contains("score"));  // whole lines: the layout scores no line
    }
}

TEST_F(SamplePageTest, LayoutFindsRegionsOfEachKind) {
    ASSERT_EQ(layout_->exitCode, 0) << layout_->err;
    Json m = Model();
    WAITS_FOR("AutoLayout", m["regions"].empty());
    // The ground truth lies beside the sample page, under its name with the four characters of the
    // extension replaced: page.png would go with page.gt.json.
    Json gt = ReadJsonFile(SamplePage().substr(0, SamplePage().size() - 4) + ".gt.json");
    std::multiset<std::string> kinds;
    for (const Json& r : m["regions"]) kinds.insert(KeyOf(r));
    for (const char* k : {"text-h", "text-v", "table", "image"}) {
        EXPECT_GT(kinds.count(k), 0u) << "no " << k << " region";
    }
    // The table, the picture and the vertical block each have a region of
    // their own kind over them.
    for (const Json& g : gt["regions"]) {
        std::string k = KeyOf(g);
        if (k == "text-h") continue;
        // Stays 0 when no region of the kind was found, so a missing region fails like a misplaced
        // one.
        double best = 0;
        for (const Json& r : m["regions"]) {
            if (KeyOf(r) == k) best = std::max(best, Iou(r["bbox"], g["bbox"]));
        }
        // For two boxes of equal size, 0.5 means that they share at least two thirds of their
        // area.
        EXPECT_GE(best, 0.5) << k << " region " << g["bbox"].dump();
    }
}

TEST_F(SamplePageTest, TextRegionsHaveLinesOfTheirDirection) {
    Json m = Model();
    WAITS_FOR("AutoLayout", m["regions"].empty());
    WAITS_FOR("AutoLineInfo", m["lines"].empty());
    for (const Json& r : m["regions"]) {
        if (r["type"] != "text") continue;
        // A region lists its lines as positions in the page's "lines" array, and a line names its
        // region by id. The loop follows the first link and checks that the second leads back.
        for (const Json& li : r["lines"]) {
            const Json& line = m["lines"][li.get<size_t>()];
            EXPECT_EQ(line["region"], r["id"]);
            EXPECT_EQ(line["direction"], r["direction"]) << line.dump();
        }
    }
}

TEST_F(SamplePageTest, PageXmlAgreesWithJson) {
    ASSERT_EQ(page_->exitCode, 0) << page_->err;
    Json m = Model();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((*dir_ / "s.page.xml").c_str()));
    pugi::xml_node page = doc.child("PcGts").child("Page");
    EXPECT_EQ(page.attribute("imageWidth").as_int(), m["width"].get<int>());
    EXPECT_EQ(page.attribute("imageHeight").as_int(), m["height"].get<int>());
    std::vector<std::string> order;
    for (auto ref : page.child("ReadingOrder").child("OrderedGroup").children("RegionRefIndexed")) {
        order.push_back(ref.attribute("regionRef").value());
    }
    std::map<std::string, pugi::xml_node> byId;
    for (auto n : page.children()) {
        // Children without an id, which no reading order could refer to, are left out of the map.
        if (n.attribute("id")) byId[n.attribute("id").value()] = n;
    }
    size_t ordered = 0, separators = 0;
    for (const Json& r : m["regions"]) {
        if (r["type"] == "separator") {
            ++separators;
            // An id absent from the XML gives an empty node, whose name is "", so the check fails
            // without a crash.
            EXPECT_STREQ(byId[r["id"].get<std::string>()].name(), "SeparatorRegion");
        } else {
            ++ordered;
        }
    }
    // Separators take no place in the reading order, so they are counted apart. The loop below
    // uses one index for both lists, which works because the JSON puts its separators after all
    // ordered regions.
    ASSERT_EQ(order.size(), ordered);
    const std::map<std::string, std::string> element = {
        {"text", "TextRegion"}, {"table", "TableRegion"}, {"image", "ImageRegion"}};
    for (size_t i = 0; i < order.size(); ++i) {
        const Json& r = m["regions"][i];
        ASSERT_EQ(order[i], r["id"]);
        pugi::xml_node n = byId[order[i]];
        // A type outside the three in the map makes at() throw, which fails the test.
        EXPECT_EQ(n.name(), element.at(r["type"]));
        EXPECT_EQ(PageBoxFromPoints(n.child("Coords").attribute("points").value()), r["bbox"]);
        size_t lines = static_cast<size_t>(
            std::distance(n.children("TextLine").begin(), n.children("TextLine").end()));
        EXPECT_EQ(lines, r["lines"].size());
    }
}

TEST_F(SamplePageTest, PageXmlAndAltoValidate) {
    ASSERT_EQ(page_->exitCode, 0) << page_->err;
    ASSERT_EQ(alto_->exitCode, 0) << alto_->err;
    std::string pageXsd = SchemaPath("pagecontent-2019-07-15.xsd");
    std::string altoXsd = SchemaPath("alto-4-4.xsd");
    SKIP_UNLESS(!pageXsd.empty() && !altoXsd.empty(), "the PAGE-XML or ALTO schema not found");
    SKIP_UNLESS(HaveXmllint(), "xmllint not installed (Debian package libxml2-utils)");
    // The empty string stands for a valid file; comparing with it puts the validator's messages
    // into the failure report.
    EXPECT_EQ(ValidateXml(*dir_ / "s.page.xml", pageXsd), "");
    EXPECT_EQ(ValidateXml(*dir_ / "s.alto.xml", altoXsd), "");
}

TEST_F(SamplePageTest, OverlayHasThePagesSize) {
    PIX* pix = pixRead((*dir_ / "s.png").c_str());
    ASSERT_NE(pix, nullptr);
    EXPECT_EQ(pixGetWidth(pix), 2400);
    EXPECT_EQ(pixGetHeight(pix), 3300);
    // The sample page has one bit per pixel, but the overlay is written in colour.
    EXPECT_EQ(pixGetDepth(pix), 32);
    pixDestroy(&pix);
}

TEST_F(SamplePageTest, SkewIsTheGeneratorsTurn) {
    RunResult r = RunTool({"skew", SamplePage()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = ParseJson(r.out);
    EXPECT_EQ(j["skew_depth"], 1);
    WAITS_FOR("AutoDetect", j["skew_deg"] == 0.0);
    // Lines rise to the right by 0.6 degrees on the sample page.
    EXPECT_NEAR(j["skew_deg"].get<double>(), 0.6, 0.25);
    // The detector's own angle has the opposite sign: a page reported at 0.6 is -0.6 to the
    // detector.
    EXPECT_NEAR(j["detector_angle_deg"].get<double>(), -j["skew_deg"].get<double>(), 1e-9);
}

TEST_F(SamplePageTest, DeskewedPageMeasuresStraight) {
    std::string out = *dir_ / "straight.tif";
    RunResult r = RunTool({"deskew", SamplePage(), "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = ParseJson(r.out);
    WAITS_FOR("AutoDetect", j["skew_deg"] == 0.0);
    // 0.6 degrees across 2400 pixels: about 25 rows of drift.
    EXPECT_NEAR(j["shift"].get<int>(), -25, 6);
    // Measures the written file in a second run, so the output itself is tested and not just the
    // report of the first. Turned the wrong way, the page would come out near 1.2 degrees.
    RunResult again = RunTool({"skew", out});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    Json k = ParseJson(again.out);
    EXPECT_EQ(k["width"], 2400);
    EXPECT_EQ(k["height"], 3300);
    EXPECT_LT(std::fabs(k["skew_deg"].get<double>()), 0.2);
}

TEST_F(SamplePageTest, ScoresAgainstItsGroundTruth) {
    SKIP_UNLESS(FileExists("/usr/bin/python3"), "no /usr/bin/python3 to run the scoring script");
    SKIP_UNLESS(!SharedDir().empty(),
                "no shared folder with tools/score.py beside the project "
                "(set ZEFSEG_SHARED_DIR to it)");
    std::string gt = SamplePage().substr(0, SamplePage().size() - 4) + ".gt.json";
    RunResult r = RunProgram("/usr/bin/python3",
                             {SharedDir() + "/tools/score.py", gt, *dir_ / "s.json"});
    // Passes over the test just when the script failed and its messages speak of numpy; other
    // failures go on to the assertion below.
    SKIP_UNLESS(r.exitCode == 0 || r.err.find("numpy") == std::string::npos,
                "python3-numpy not installed");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json score = ParseJson(r.out);
    // The sample's ground truth has nine regions; another count would mean that the score was
    // taken against something else.
    EXPECT_EQ(score["layout"]["n_gt"], 9);
    Json m = Model();
    WAITS_FOR("AutoLayout", m["regions"].empty());
    EXPECT_GE(score["layout"]["f1"].get<double>(), 0.5) << r.out;
}

// ---------------------------------------------------------------------------
// The other subcommands on drawn pages
// ---------------------------------------------------------------------------

TEST(Subcommands, CheckTextTellsRowsFromColumns) {
    TempDir dir;
    zstest::Page page(800, 800);
    page.TextBlock(40, 40, 6, 20, 14, 18, 6, 34);  // rows of glyphs
    // Six columns from x 500 to 700, 40 apart. The second box starts at 490, past the end of the
    // first at 460, so neither holds ink of the other's text.
    for (int c = 0; c < 6; ++c) page.TextColumn(500 + c * 40, 40, 18, 18, 16, 6);  // columns
    PixHolder pix(ToPix1(page));
    ASSERT_TRUE(WritePix(pix.pix, dir / "p.png", IFF_PNG));
    RunResult r = RunTool({"check-text", dir / "p.png", "--box", "30,30,460,260", "--box",
                           "490,30,760,480"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = ParseJson(r.out);
    ASSERT_EQ(j["boxes"].size(), 2u);
    // The answers come in the order the boxes were given, which the two direction checks below
    // depend on.
    EXPECT_EQ(j["boxes"][0]["bbox"], Json::array({30, 30, 460, 260}));
    WAITS_FOR("CheckAutoText", j["boxes"][0]["direction"].is_null());
    EXPECT_EQ(j["boxes"][0]["direction"], "h");
    EXPECT_EQ(j["boxes"][1]["direction"], "v");
}

TEST(Subcommands, LinesFollowTheDirectionAsked) {
    TempDir dir;
    zstest::Page page(900, 700);
    std::vector<zstest::Box> rows;
    // The boxes of the drawn rows are collected here, so the expected number of lines follows the
    // drawing.
    page.TextBlock(50, 50, 5, 24, 16, 20, 7, 40, &rows);
    PixHolder pix(ToPix1(page));
    ASSERT_TRUE(WritePix(pix.pix, dir / "p.png", IFF_PNG));
    RunResult r = RunTool({"lines", dir / "p.png", "--direction", "horizontal"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = ParseJson(r.out);
    WAITS_FOR("AutoLineInfo", j["lines"].empty());
    EXPECT_EQ(j["lines"].size(), rows.size());
    for (const Json& l : j["lines"]) {
        EXPECT_EQ(l["direction"], "h");
        // The rows are drawn with 24 glyphs each; asking for 20 leaves room for a few that the
        // tool joins or drops.
        EXPECT_GE(l["components"].size(), 20u);
    }
}

TEST(Subcommands, EraseLinesKeepsGlyphsAndRemovesRules) {
    TempDir dir;
    zstest::Page page(1000, 700);
    for (int i = 0; i <= 4; ++i) page.HRule(50, 950, 50 + i * 150, 4);
    // The vertical rules end at 654, the last horizontal rule's 650 plus its thickness of 4, so
    // the corners of the form are closed.
    for (int i = 0; i <= 3; ++i) page.VRule(50 + i * 300, 50, 654, 4);
    page.TextRow(80, 100, 10, 16, 20, 8);
    PixHolder pix(ToPix1(page));
    ASSERT_TRUE(WritePix(pix.pix, dir / "form.png", IFF_PNG));
    RunResult r = RunTool({"erase-lines", dir / "form.png", "-o", dir / "clean.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = ParseJson(r.out);
    zstest::Page clean = ReadPage(dir / "clean.png");
    ASSERT_EQ(clean.width(), 1000);
    ASSERT_EQ(clean.height(), 700);
    // Ties the number reported to the file written: the ink lost between the two pages must be
    // exactly what the tool says it erased.
    EXPECT_EQ(j["erased_pixels"].get<int64_t>(), page.CountInk() - clean.CountInk());
    WAITS_FOR("AutoEraseLine", j["erased_pixels"] == 0);
    // Of the drawing, just the rule at y 350 crosses this box, between the vertical rules at 350
    // and 650, so it must come out empty.
    EXPECT_EQ(clean.CountInk({450, 300, 550, 400}), 0) << "middle of a rule-only cell area";
    // The strip holds the row of glyphs and also a piece of the vertical rule at x 350, which
    // counts as ink before and should be gone after. Asking for half leaves room for that loss.
    EXPECT_GT(clean.CountInk({80, 100, 400, 120}), page.CountInk({80, 100, 400, 120}) / 2);
}

TEST(Subcommands, EraseLinesOutsideItsAreaChangesNothing) {
    TempDir dir;
    zstest::Page page(600, 400);
    page.HRule(20, 580, 300, 4);
    PixHolder pix(ToPix1(page));
    ASSERT_TRUE(WritePix(pix.pix, dir / "p.png", IFF_PNG));
    // The area ends at row 100 and the rule lies at 300, so the output must equal the input pixel
    // for pixel.
    RunResult r = RunTool({"erase-lines", dir / "p.png", "-o", dir / "o.png", "--area",
                           "0,0,600,100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadPage(dir / "o.png") == page);
}

TEST(Subcommands, DeskewWithAGivenAngleShearsThePage) {
    TempDir dir;
    // A page so much wider than tall that the shear is vertical only (the
    // sideways part, shift * height / width, rounds to 0); three marks at the
    // left, middle and right, above the bottom rows the shear clears: any
    // bit-order fault moves them wrongly.
    zstest::Page page(2000, 80);
    page.FillRect({2, 30, 4, 34});
    page.FillRect({1000, 30, 1002, 34});
    page.FillRect({1996, 30, 1998, 34});
    PixHolder pix(ToPix1(page));
    ASSERT_TRUE(WritePix(pix.pix, dir / "p.png", IFF_PNG));
    // Lines that descend to the right by 24 rows over the width.
    double angle = -std::atan(24.0 / 2000.0) * 180.0 / M_PI;
    RunResult r = RunTool({"deskew", dir / "p.png", "-o", dir / "s.png", "--angle",
                           std::to_string(angle)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = ParseJson(r.out);
    EXPECT_EQ(j["shift"], 24);
    zstest::Page out = ReadPage(dir / "s.png");
    WAITS_FOR("AdjustSkew", out == page);
    // The first row with ink in a strip of columns, or -1 when the strip is empty, so a mark that
    // vanished fails the checks below. The strips are wider than the marks, which lets a small
    // sideways move pass.
    auto topOfMark = [&](int32_t x0, int32_t x1) {
        for (int32_t y = 0; y < out.height(); ++y) {
            if (out.CountInk({x0, y, x1, y + 1}) > 0) return y;
        }
        return -1;
    };
    EXPECT_EQ(topOfMark(0, 10), 30);            // the left edge stays
    // The rise grows with x: at 1000 of 2000 columns it is 12 of the 24 rows, from 30 to 18, and
    // near the right edge almost 24, from 30 to 6. One row either way allows for rounding.
    EXPECT_NEAR(topOfMark(990, 1010), 18, 1);   // the middle rises by half the shift
    EXPECT_NEAR(topOfMark(1990, 2000), 6, 1);   // the right edge by all of it
}
