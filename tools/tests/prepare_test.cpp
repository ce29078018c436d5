// prepare_test.cpp - page preparation and the mapping of results back onto
// the input: a clean page is left alone, borders go and text stays, a turned,
// a low-resolution and a skewed page give the level page's regions on their
// own grid.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>

#include "analysis.h"
#include "page.h"
#include "page_mapping.h"
#include "prepare.h"
#include "tool_test_support.h"

namespace {

using zefseg_tool::AnalysisOptions;
using zefseg_tool::Json;
using zefseg_tool::LoadedPage;
using zefseg_tool::PageMapping;
using zefseg_tool::PointF;

// A level two-column page at 300 dpi: a heading, two columns of text, a
// rule between heading and columns.
zstest::Page DocumentPage() {
    // At 300 dpi this is a page of about 5.7 by 7.3 inches. The tests below lean on these
    // positions: the rule test looks for the line drawn at y 320 with thickness 5, and the text
    // height test expects the 34 given to both columns, so a change here must be carried over
    // there.
    zstest::Page page(1700, 2200);
    page.TextRow(200, 200, 18, 40, 52, 14);
    page.HRule(200, 1500, 320, 5);
    page.TextBlock(200, 400, 22, 12, 26, 34, 9, 60);
    page.TextBlock(950, 400, 22, 12, 26, 34, 9, 60);
    return page;
}

// Wraps a drawn image as if it had been read from a file at `dpi`. The result takes ownership of
// `pix`, so the caller must not destroy it afterwards. Only depth 1 is marked bilevel; any other
// depth counts as grey, so a colour image would be mislabelled here.
LoadedPage Loaded(PIX* pix, int32_t dpi) {
    LoadedPage p;
    pixSetResolution(pix, dpi, dpi);
    p.pix.reset(pix);
    p.depth = pixGetDepth(pix) == 1 ? zefseg_tool::PageDepth::Bilevel
                                    : zefseg_tool::PageDepth::Grey;
    p.fileBits = pixGetDepth(pix);
    p.fileXRes = p.fileYRes = dpi;
    return p;
}

// Ownership of `pix` passes on to Loaded, which is why callers draw a new image for each run
// instead of passing one twice. The page arrives already loaded, so the tests write no file under
// the task's path.
Json Analyse(PIX* pix, int32_t dpi, const AnalysisOptions& options) {
    zefseg_tool::PageTask task;
    task.path = "drawn.png";
    return zefseg_tool::AnalyseLoadedPage(Loaded(pix, dpi), task, options);
}

// Options other than the preparation steps keep their defaults. An unknown step name or an empty
// string makes ParsePrepareSteps throw, so a misspelt name ends the test instead of silently
// preparing nothing.
AnalysisOptions WithSteps(const std::string& steps) {
    AnalysisOptions o;
    o.prepare = zefseg_tool::ParsePrepareSteps(steps);
    return o;
}

// The flag selects one of two groups, never both: separators when true, all the other region types
// when false. Boxes keep the order of the model's regions.
std::vector<Json> Boxes(const Json& model, bool separators = false) {
    std::vector<Json> out;
    for (const Json& r : model["regions"]) {
        if ((r["type"] == "separator") == separators) out.push_back(r["bbox"]);
    }
    return out;
}

// Intersection over union of two boxes given as [x0, y0, x1, y1]. For [0, 0, 10, 10] and [5, 0,
// 15, 10] the overlap is 5 x 10 = 50 and the union 100 + 100 - 50 = 150, which gives 0.33.
double Iou(const Json& a, const Json& b) {
    const double iw = std::min(a[2].get<double>(), b[2].get<double>()) -
                      std::max(a[0].get<double>(), b[0].get<double>());
    const double ih = std::min(a[3].get<double>(), b[3].get<double>()) -
                      std::max(a[1].get<double>(), b[1].get<double>());
    // Boxes that are apart in both directions have two negative extents, whose product would be a
    // positive overlap. Boxes that merely touch count as not overlapping.
    if (iw <= 0 || ih <= 0) return 0.0;
    auto area = [](const Json& x) {
        return (x[2].get<double>() - x[0].get<double>()) * (x[3].get<double>() - x[1].get<double>());
    };
    return iw * ih / (area(a) + area(b) - iw * ih);
}

// Every text region of `want` has one in `got` overlapping it at `iou`.
void ExpectTextRegionsFound(const Json& want, const Json& got, double iou) {
    // Counting the wanted text regions keeps the check from passing on an empty list. The
    // comparison runs one way: surplus regions in `got` go unnoticed, and one region there may
    // serve as the match of several wanted ones.
    size_t text = 0;
    for (const Json& w : want["regions"]) {
        if (w["type"] != "text") continue;
        ++text;
        // Starting from zero means that a result without text regions fails for each wanted
        // region, as the callers ask for a positive overlap.
        double best = 0;
        for (const Json& g : got["regions"]) {
            if (g["type"] == "text") best = std::max(best, Iou(w["bbox"], g["bbox"]));
        }
        EXPECT_GE(best, iou) << "region " << w["bbox"].dump() << " not found";
    }
    EXPECT_GT(text, 0u);
}

// Two runs on the same drawing, one with no steps and one with all of them, must agree exactly in
// regions and lines. The step flags are checked as well, since a step could run and still happen
// to give the same regions.
TEST(PreparationTest, LeavesACleanLevelPageAlone) {
    zstest::Page page = DocumentPage();
    Json raw = Analyse(tooltest::ToPix1(page), 300, WithSteps("none"));
    Json prepared = Analyse(tooltest::ToPix1(page), 300, WithSteps("all"));
    EXPECT_EQ(prepared["regions"], raw["regions"]);
    EXPECT_EQ(prepared["lines"], raw["lines"]);
    const Json& prep = prepared["preparation"];
    EXPECT_FALSE(prep["resample"]["done"].get<bool>());
    EXPECT_FALSE(prep["borders"]["done"].get<bool>());
    EXPECT_FALSE(prep["deskew"]["done"].get<bool>()) << prep["deskew"].dump();
    EXPECT_EQ(prep["analysed"]["dpi"], 300);
}

// Each case adds a dark band to the clean page and expects WhitenBorders to restore the clean page
// exactly. The bands must therefore lie on paper: a band over text would take letters with it, and
// the pixel comparison would fail.
TEST(PreparationTest, BordersGoAndTheTextInsideStays) {
    zstest::Page clean = DocumentPage();
    struct Case {
        const char* name;
        zstest::Box band;
        bool fringe;  // broken page edges beside the band, not touching it
    };
    const Case cases[] = {{"scanner border on the left", {0, 0, 60, 2200}, false},
                          {"book edge on the right", {1560, 100, 1700, 2200}, false},
                          {"lid along the bottom", {0, 2120, 1700, 2200}, false},
                          {"book edge with the stacked pages' edges", {0, 0, 60, 2200}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zstest::Page dirty = clean;
        dirty.FillRect(c.band);
        if (c.fringe) {
            // The band ends at x 60 and these marks start at x 72, 84 and 96, with white columns
            // between them, so removing only the ink connected to the band would leave them
            // behind. They still lie well left of the text, which starts at 200.
            dirty.VRule(72, 100, 600, 2);
            dirty.VRule(72, 700, 1500, 2);
            dirty.VRule(84, 300, 1900, 3);
            dirty.FillRect({96, 1000, 99, 1040});
        }
        PIX* pix = tooltest::ToPix1(dirty);
        zefseg_tool::BilevelPage page = zefseg_tool::PixToBilevel(pix);
        pixDestroy(&pix);
        Json step = zefseg_tool::WhitenBorders(page);
        EXPECT_TRUE(step["done"].get<bool>());
        // The reported count has to equal the ink that the band and its fringe added, so neither a
        // missed remainder nor a lost piece of text can hide behind the step's flag.
        EXPECT_EQ(step["pixels"].get<int64_t>(), dirty.CountInk() - clean.CountInk());
        // An assertion stops at the first differing pixel. With expectations, a wrong result could
        // log a failure for each of the 1700 x 2200 = 3,740,000 pixels.
        for (int32_t y = 0; y < clean.height(); ++y) {
            for (int32_t x = 0; x < clean.width(); ++x) {
                ASSERT_EQ(page.Get(x, y), clean.Get(x, y)) << x << "," << y;
            }
        }
    }
    // A page whose text comes near the edge without a border keeps all of it.
    zstest::Page near = clean;
    // This row begins at x 0 and y 2150 of 2200, so its ink touches the left edge without forming
    // a band along it.
    near.TextRow(0, 2150, 20, 26, 34, 9);
    PIX* pix = tooltest::ToPix1(near);
    zefseg_tool::BilevelPage page = zefseg_tool::PixToBilevel(pix);
    pixDestroy(&pix);
    // WhitenBorders changes the page it is given, so the bits are copied first. The flag alone
    // would not show whether pixels were changed despite a report of nothing done.
    const std::vector<uint8_t> before = page.bits;
    EXPECT_FALSE(zefseg_tool::WhitenBorders(page)["done"].get<bool>());
    EXPECT_EQ(page.bits, before);
}

// Results must come back on the grid of the input, not on that of the page as turned for analysis.
// The level page is analysed first to supply the reference boxes.
TEST(PreparationTest, ATurnedPageGivesTheLevelPagesRegionsOnItsOwnGrid) {
    zstest::Page page = DocumentPage();
    Json level = Analyse(tooltest::ToPix1(page), 300, WithSteps("none"));
    // The page lies a quarter turn counter-clockwise; --rotate 90 turns it back.
    PIX* level1 = tooltest::ToPix1(page);
    // pixRotateOrth counts quarter turns clockwise, so three of them amount to one
    // counter-clockwise. The single quarter turn set in the options below undoes it.
    PIX* turned = pixRotateOrth(level1, 3);
    pixDestroy(&level1);
    AnalysisOptions o = WithSteps("none");
    o.quarterTurns = 1;
    Json got = Analyse(turned, 300, o);
    EXPECT_EQ(got["preparation"]["rotate"], 90);
    // A width of 2200, the level page's height, shows that the size too is reported for the page
    // as it was handed in.
    EXPECT_EQ(got["width"], page.height());
    // The loop pairs regions by index, so the sizes must agree before it starts. It also requires
    // the same region order as on the level page.
    ASSERT_EQ(got["regions"].size(), level["regions"].size());
    for (size_t i = 0; i < got["regions"].size(); ++i) {
        // The two x values trade places when mirrored, because the right side of the level box
        // becomes the upper side. With W = 1700, a level box [200, 400, 800, 1000] is wanted at
        // [400, 900, 1000, 1500].
        const Json& b = level["regions"][i]["bbox"];
        // Level (x, y) lies at (y, W - x) of the turned input.
        Json want = Json::array({b[1], page.width() - b[2].get<int32_t>(), b[3],
                                 page.width() - b[0].get<int32_t>()});
        EXPECT_EQ(got["regions"][i]["bbox"], want);
    }
}

// The same drawing is shrunk to 72 dpi and analysed with all steps, then compared with the 300 dpi
// result. The factor is 0.24, which makes the page about 408 x 528 pixels.
TEST(PreparationTest, ALowResolutionPageIsAnalysedAt300DpiAndMappedBack) {
    zstest::Page page = DocumentPage();
    Json level = Analyse(tooltest::ToPix1(page), 300, WithSteps("none"));
    PIX* level8 = tooltest::ToPix8(page);
    const float f = 72.0f / 300.0f;
    PIX* low = pixScale(level8, f, f);
    pixDestroy(&level8);
    Json got = Analyse(low, 72, WithSteps("all"));
    const Json& step = got["preparation"]["resample"];
    ASSERT_TRUE(step["done"].get<bool>()) << step.dump();
    EXPECT_EQ(step["to_dpi"], 300);
    EXPECT_EQ(got["preparation"]["analysed"]["dpi"], 300);
    // The level page's regions, scaled onto the 72 dpi grid.
    Json scaled = level;
    // Works on a copy, so `level` keeps its values. Coordinates are rounded to whole pixels: x 200
    // becomes 48 and x 1500 becomes 360. One pixel here covers about four of the level page, so
    // the boxes are compared by overlap and not for equality.
    for (Json& r : scaled["regions"]) {
        for (Json& v : r["bbox"]) v = static_cast<int32_t>(std::lround(v.get<double>() * f));
    }
    ExpectTextRegionsFound(scaled, got, 0.7);
    // Box ends are exclusive and may equal the page size, but rounding on the way back from the
    // enlarged grid must not push them past it.
    for (const Json& r : got["regions"]) {
        EXPECT_LE(r["bbox"][2].get<int32_t>(), got["width"].get<int32_t>());
        EXPECT_LE(r["bbox"][3].get<int32_t>(), got["height"].get<int32_t>());
    }
}

// Otsu's binarisation does not depend on the grid: a grey page enlarged
// three times (each pixel a 3 x 3 block) and binarised as enlarged gives the
// scan's own binarisation enlarged, up to the paper estimate's
// interpolation between tiles.  Resampled low-resolution scans rely on it.
TEST(PreparationTest, AnEnlargedPageBinarisesAsItsScan) {
    zstest::Page page(1700, 2200);
    page.TextBlock(200, 300, 16, 10, 60, 70, 24, 110);
    page.FrameRect({150, 200, 1550, 2150}, 6);
    PIX* level8 = tooltest::ToPix8(page);
    const float f = 115.0f / 300.0f;
    PIX* low = pixScale(level8, f, f);
    pixDestroy(&level8);
    // A faint print: ink at grey 140, lighter than the paper tiles' ink cut.
    for (l_int32 y = 0; y < pixGetHeight(low); ++y) {
        // Grey values are squeezed from 0..255 into 140..255: 0 becomes 140, 128 becomes 197 and
        // 255 stays 255. Multiplying before dividing matters, since (255 - 140) / 255 is zero in
        // integers.
        for (l_int32 x = 0; x < pixGetWidth(low); ++x) {
            l_uint32 v = 0;
            pixGetPixel(low, x, y, &v);
            pixSetPixel(low, x, y, 140 + v * (255 - 140) / 255);
        }
    }
    LoadedPage scan = Loaded(low, 115);
    // Built by hand instead of through Loaded, as there is no file resolution to claim for the
    // enlarged copy; the resolution goes to Binarize as an argument.
    LoadedPage up;
    up.pix.reset(pixExpandReplicate(scan.pix.get(), 3));
    up.depth = zefseg_tool::PageDepth::Grey;
    zefseg_tool::BinarizeOptions options;
    // The reference is made in the opposite order, binarised first and enlarged afterwards. Both
    // ways start from the same scan and use the factor 3, so the two images have equal sizes and
    // can be compared pixel by pixel.
    zefseg_tool::PixPtr own = zefseg_tool::Binarize(scan, options, 115);
    zefseg_tool::PixPtr ownUp(pixExpandReplicate(own.get(), 3));
    // Set only after the scan's own binarisation, because both calls share `options` and the first
    // must run as for a page that was not enlarged.
    options.enlarged = 3.0;
    zefseg_tool::PixPtr got = zefseg_tool::Binarize(up, options, 300);
    // The exclusive or leaves a set pixel wherever the two results disagree, in either direction,
    // so counting its ink counts missing and surplus ink together.
    zefseg_tool::PixPtr differ(pixXor(nullptr, got.get(), ownUp.get()));
    l_int32 ink = 0, wrong = 0;
    pixCountPixels(ownUp.get(), &ink, nullptr);
    pixCountPixels(differ.get(), &wrong, nullptr);
    // A blank reference would make the limit below meaningless. The limit is two percent of the
    // ink: with 100,000 ink pixels, fewer than 2,000 may differ.
    ASSERT_GT(ink, 0);
    EXPECT_LT(wrong, ink / 50) << wrong << " of " << ink << " ink pixels differ";
}

// The skew is made by shearing: 1700 * tan(0.0262) is about 44.6, so the drift passed is 45
// pixels. The page is analysed both raw and deskewed to compare their line counts at the end.
TEST(PreparationTest, ASkewedPageIsStraightenedAndGivenWithPolygons) {
    zstest::Page page = DocumentPage();
    Json level = Analyse(tooltest::ToPix1(page), 300, WithSteps("none"));
    // Lines descending 1.5 degrees to the right.
    zstest::Page skewed = page.Sheared(static_cast<int32_t>(std::lround(1700 * std::tan(0.0262))));
    Json raw = Analyse(tooltest::ToPix1(skewed), 300, WithSteps("none"));
    Json got = Analyse(tooltest::ToPix1(skewed), 300, WithSteps("deskew"));
    const Json& step = got["preparation"]["deskew"];
    ASSERT_TRUE(step["done"].get<bool>()) << step.dump();
    // Lines that descend to the right measure as a negative angle. The residual is held to the
    // tool's own limit, so this check follows if that constant is changed.
    EXPECT_NEAR(step["measured_deg"].get<double>(), -1.5, 0.2);
    EXPECT_NEAR(step["residual_deg"].get<double>(), 0.0, zefseg_tool::kDeskewResidualDeg);
    // The box of a sheared thin heading row is taller than the row by the
    // drift across it, so the match is looser than on a level page.
    ExpectTextRegionsFound(level, got, 0.5);
    for (const Json& r : got["regions"]) {
        ASSERT_TRUE(r.contains("polygon")) << r.dump();
        // The box is the polygon's bounding box.
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        // Collects the extremes of the corner points. Corners name pixels that belong to the
        // region, while box ends are exclusive, hence the added one below: corners from 10 to 20
        // give a box from 10 to 21.
        for (const Json& p : r["polygon"]) {
            x0 = std::min(x0, p[0].get<int32_t>());
            y0 = std::min(y0, p[1].get<int32_t>());
            x1 = std::max(x1, p[0].get<int32_t>());
            y1 = std::max(y1, p[1].get<int32_t>());
        }
        EXPECT_EQ(r["bbox"], Json::array({x0, y0, x1 + 1, y1 + 1}));
    }
    size_t rawLines = raw["lines"].size(), gotLines = got["lines"].size();
    EXPECT_LE(gotLines, rawLines) << "straightened lines come in fewer pieces";
}

TEST(PreparationTest, TheRuleBetweenHeadingAndColumnsIsASeparator) {
    Json got = Analyse(tooltest::ToPix1(DocumentPage()), 300, WithSteps("none"));
    std::vector<Json> rules = Boxes(got, true);
    ASSERT_FALSE(rules.empty());
    bool found = false;
    for (const Json& r : got["regions"]) {
        if (r["type"] != "separator") continue;
        EXPECT_TRUE(r["order"].is_null());
        const Json& e = r["ends"];
        // The rule fills rows 320 to 324, so its centre is 322. Its ends may fall up to 10 pixels
        // short of 200 and 1500. Other separators may be reported too; one match is enough.
        if (r["direction"] == "h" && std::abs(e[0][1].get<int32_t>() - 322) <= 3 &&
            e[0][0].get<int32_t>() <= 210 && e[1][0].get<int32_t>() >= 1490) {
            found = true;
            EXPECT_NEAR(r["thickness"].get<double>(), 5.0, 1.5);
        }
    }
    EXPECT_TRUE(found) << got["regions"].dump();
}

// A straightening is kept when the straightened page measures level, and
// undone when the detector reads the skew turned over instead.
TEST(PreparationTest, AStraighteningIsKeptOnlyWhenThePageThenMeasuresLevel) {
    struct Case {
        double measured;
        std::optional<double> residual;
        bool holds;
    };
    // A small remainder holds, and so does a missing second measurement. A remainder of similar
    // size and opposite sign, such as -0.62 then 0.65, does not, nor does one that is merely
    // halved, as 0.3 then 0.16. Between them the cases place the limit for the remainder above 0.1
    // and below 0.14.
    const Case cases[] = {{1.5, 0.0, true},     {-0.5, 0.1, true},   {0.4, std::nullopt, true},
                          {-0.62, 0.65, false}, {0.53, -0.44, false}, {0.3, 0.16, false},
                          {0.25, 0.14, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(zefseg_tool::StraighteningHolds(c.measured, c.residual), c.holds)
            << c.measured << " then " << c.residual.value_or(-99);
    }
    // A drawn page turned by a known angle, both ways: straightened, and
    // level afterwards; a level page is left alone.
    zstest::Page page = DocumentPage();
    for (double degrees : {0.0, 1.0, -2.0}) {
        SCOPED_TRACE(degrees);
        Json got = Analyse(tooltest::ToPix1(page.Rotated(degrees)), 300, WithSteps("deskew"));
        const Json& step = got["preparation"]["deskew"];
        // One comparison covers both outcomes: the unturned page must be left alone and the turned
        // ones straightened. The angles are read only for the latter.
        EXPECT_EQ(step["done"].get<bool>(), degrees != 0.0) << step.dump();
        if (degrees != 0.0) {
            EXPECT_NEAR(step["measured_deg"].get<double>(), degrees, 0.3) << step.dump();
            EXPECT_NEAR(step["residual_deg"].get<double>(), 0.0,
                        zefseg_tool::kDeskewResidualDeg);
        }
    }
}

// A point taken to the analysed page and back must return to itself for each of the four turns.
// Odd turns swap the sides, so 300 x 200 becomes 200 x 300, and the analysed size is four times
// that.
TEST(PageMappingTest, TurnsAndResamplingGoBothWays) {
    for (int32_t turns = 0; turns < 4; ++turns) {
        PageMapping m = PageMapping::Identity(300, 200);
        m.quarterTurns = turns;
        m.turnedWidth = turns % 2 ? 200 : 300;
        m.turnedHeight = turns % 2 ? 300 : 200;
        m.analysedWidth = m.turnedWidth * 4;
        m.analysedHeight = m.turnedHeight * 4;
        // Both extreme corners are included, as coordinates run up to the full width and height.
        // The third point is off centre, so a mirrored axis cannot go unnoticed.
        for (PointF p : {PointF{0, 0}, PointF{300, 200}, PointF{17, 150}}) {
            PointF there = m.FromInput(p), back = m.ToInput(there);
            EXPECT_NEAR(back.x, p.x, 1e-9) << turns;
            EXPECT_NEAR(back.y, p.y, 1e-9) << turns;
            EXPECT_GE(there.x, 0);
            EXPECT_LE(there.x, m.analysedWidth);
        }
    }
}

// Names come back in a fixed order whatever order the list had. One unknown name refuses the whole
// list, even beside a valid one.
TEST(PrepareStepsTest, NamesAndLists) {
    EXPECT_EQ(zefseg_tool::PrepareStepsName(zefseg_tool::ParsePrepareSteps("all")), "all");
    EXPECT_EQ(zefseg_tool::PrepareStepsName(zefseg_tool::ParsePrepareSteps("none")), "none");
    EXPECT_EQ(zefseg_tool::PrepareStepsName(zefseg_tool::ParsePrepareSteps("borders,resample")),
              "resample,borders");
    EXPECT_THROW(zefseg_tool::ParsePrepareSteps("resample,sharpen"), zefseg_tool::ToolError);
    EXPECT_THROW(zefseg_tool::ParsePrepareSteps(""), zefseg_tool::ToolError);
}

}  // namespace

namespace {

TEST(PreparationCliTest, SkewMeasuresOneBitUnlessToldAndTheOptionsAreChecked) {
    tooltest::TempDir dir;
    const std::string grey = dir / "grey.png";
    PIX* pix = tooltest::ToPix8(DocumentPage());
    ASSERT_TRUE(tooltest::WritePix(pix, grey, IFF_PNG, 300));
    pixDestroy(&pix);
    tooltest::RunResult bits = tooltest::RunTool({"skew", grey, "-q"});
    ASSERT_EQ(bits.exitCode, 0) << bits.err;
    Json m = tooltest::ParseJson(bits.out);
    EXPECT_EQ(m["skew_depth"], 1);
    EXPECT_EQ(m["skew_deg"], 0.0) << "a level page reads level on the 1-bit detector";
    tooltest::RunResult eight = tooltest::RunTool({"skew", grey, "-q", "--depth", "8"});
    ASSERT_EQ(eight.exitCode, 0) << eight.err;
    EXPECT_EQ(tooltest::ParseJson(eight.out)["skew_depth"], 8);

    tooltest::RunResult turned = tooltest::RunTool({"layout", grey, "-q", "--rotate", "180"});
    ASSERT_EQ(turned.exitCode, 0) << turned.err;
    EXPECT_EQ(tooltest::ParseJson(turned.out)["preparation"]["rotate"], 180);
    // Exit code 2 marks a wrong command line. The failure message prints the third and fourth
    // words, so each list added here needs at least four.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"layout", grey, "--prepare", "sharpen"},
          std::vector<std::string>{"layout", grey, "--rotate", "45"}}) {
        tooltest::RunResult r = tooltest::RunTool(bad);
        EXPECT_EQ(r.exitCode, 2) << bad[2] << " " << bad[3];
    }
}

}  // namespace

// The text-size measure: the letters' height, whatever specks, rules and
// frames lie beside them, and nothing on a page without text.
TEST(PreparationTest, TextHeightIsTheLettersHeight) {
    zstest::Page page = DocumentPage();
    // Sets 400 single pixels, three columns apart, from x 100 to x 1297. They far outnumber the
    // heading's letters, so a measure that counted specks would come out near 1.
    for (int32_t i = 0; i < 400; ++i) page.Set(100 + 3 * i, 2100);  // specks
    page.FrameRect({50, 50, 1650, 2150}, 6);
    PIX* bits = tooltest::ToPix1(page);
    // The expected 34 is the letter height of the two columns; the heading's larger letters, drawn
    // with 52, must not raise it.
    EXPECT_EQ(zefseg_tool::TextHeight(bits), 34);
    pixDestroy(&bits);
    zstest::Page blank(800, 600);
    blank.FrameRect({10, 10, 790, 590}, 4);
    bits = tooltest::ToPix1(blank);
    EXPECT_EQ(zefseg_tool::TextHeight(bits), 0);
    pixDestroy(&bits);
}

// Resampling brings small text up to the layout's size; a low-resolution
// page whose characters are already large in pixels is analysed as it is,
// with its text size in the result.
TEST(PreparationTest, ResamplesOrdinaryTextButNotTextAlreadyLargeInPixels) {
    struct Case {
        const char* what;
        int32_t dpi;
        bool largeType;
        bool resampled;
    };
    const Case cases[] = {{"ordinary text at 72 dpi", 72, false, true},
                          {"ordinary text at 100 dpi", 100, false, true},
                          {"ordinary text at 120 dpi", 120, false, true},
                          {"large characters at 115 dpi", 115, true, false},
                          {"large characters at 72 dpi", 72, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PIX* pix = nullptr;
        if (c.largeType) {
            // Columns of characters 30 pixels high: 78 or more at 300 dpi.
            zstest::Page page(1600, 1200);
            // Twelve columns stand 90 pixels apart, from x 1400 down to x 410. The image is drawn
            // directly at its final size, so its characters stay 30 pixels high at either
            // resolution.
            for (int32_t k = 0; k < 12; ++k) page.TextColumn(1400 - 90 * k, 150, 24, 30, 30, 7);
            pix = tooltest::ToPix8(page);
        } else {
            PIX* level8 = tooltest::ToPix8(DocumentPage());
            // The columns' 34 pixel letters shrink to about 8 pixels at 72 dpi, 11 at 100 dpi and
            // 14 at 120 dpi.
            const float f = static_cast<float>(c.dpi) / 300.0f;
            pix = pixScale(level8, f, f);
            pixDestroy(&level8);
        }
        Json got = Analyse(pix, c.dpi, WithSteps("resample"));
        const Json& step = got["preparation"]["resample"];
        EXPECT_EQ(step["done"].get<bool>(), c.resampled) << step.dump();
        // A page left as it is still goes through LibraryDpi, so the resolution analysed need not
        // equal the one in the file.
        EXPECT_EQ(got["preparation"]["analysed"]["dpi"],
                  c.resampled ? 300 : zefseg_tool::LibraryDpi(c.dpi));
        const int32_t measured = step["text_height_px"].get<int32_t>();
        EXPECT_GT(measured, 0);
        // The projected height is reported even when nothing was resampled, as it explains the
        // decision: 30 pixels at 115 dpi would become 78, and at 72 dpi 125.
        EXPECT_EQ(step["text_height_resampled_px"].get<int32_t>(),
                  static_cast<int32_t>(std::lround(measured * 300.0 / c.dpi)));
        if (!c.resampled) {
            EXPECT_NE(step["reason"].get<std::string>().find("large in pixels"),
                      std::string::npos);
            EXPECT_FALSE(got["regions"].empty());
        }
    }
}
