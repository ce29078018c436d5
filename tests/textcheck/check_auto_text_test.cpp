// Tests of CheckAutoText: the verdict on drawn text, the shrinking of
// boxes without text bands, the decision rules on hand-made measurements,
// and bad arguments.
#include <gtest/gtest.h>

#include <vector>

#include "text_pages.h"
#include "textcheck/textcheck.h"
#include "zefseg32.h"

using namespace zs;
using zstest::Box;
using zstest::Page;

namespace {

// A value outside the two verdicts 0 and 1, so a result that still holds it shows that
// CheckAutoText returned without writing one.
constexpr int32_t kUntouched = -77;

class CheckAutoTextTest : public ::testing::Test {
protected:
    void TearDown() override { AllocHookReset(); }

    // Runs CheckAutoText on rows that hold exactly their own bytes;
    // knownSize passes the page size, otherwise 0 x 0.
    int32_t Check(const Page& page, const Box& box, int32_t* result, bool knownSize = true) {
        // Both locals must live until CheckAutoText returns, because p.rows points into ptrs and
        // ptrs is built from tight.
        auto tight = page.TightRows();
        auto ptrs = zstest::RowPointers(tight);
        CheckTextParams p{};
        // A size of 0 x 0 means that the page size is unknown. There is then nothing to clip right
        // and bottom against, so the caller has to keep those edges inside the page.
        p.width = knownSize ? page.width() : 0;
        p.height = knownSize ? page.height() : 0;
        p.rows = ptrs.data();
        p.left = box.left;
        p.top = box.top;
        p.right = box.right;
        p.bottom = box.bottom;
        p.result = kUntouched;
        const int32_t status = CheckAutoText(&p);
        *result = p.result;
        return status;
    }
};

// The glyphs are 30 across at a pitch of 48, which leaves 18 blank pixels between lines against 6
// between glyphs. In the tall-box case 20 lines of 8 glyphs come to 942 rows by 224 columns (8
// glyphs make 160 + 7 * 6 = 202, and the line starts shift by up to 22). Proportions alone would
// give 0 there, so the bands must bring the expected 1.
TEST_F(CheckAutoTextTest, DrawnTextGetsItsDirection) {
    struct Case {
        const char* what;
        bool vertical;
        int32_t count, glyphs;
        int32_t expected;
    } cases[] = {
        {"block of horizontal lines", false, 12, 30, 1},
        {"single horizontal line", false, 1, 30, 1},
        {"two horizontal lines", false, 2, 12, 1},
        {"vertical columns", true, 10, 25, 0},
        {"single vertical column", true, 1, 25, 0},
        {"two vertical columns", true, 2, 12, 0},
        {"horizontal lines in a tall box", false, 20, 8, 1},
        {"vertical columns in a wide box", true, 20, 8, 0},
    };
    for (const Case& c : cases) {
        Page page(1000, 1000);
        const Box block = c.vertical ? zstest::VerticalText(page, 30, 30, c.count, c.glyphs, 30, 48)
                                     : zstest::HorizontalText(page, 30, 30, c.count, c.glyphs, 30, 48);
        int32_t result = 0;
        EXPECT_EQ(Check(page, zstest::Grow(block, 6), &result), ZEFSEG_OK) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

// Without ink there are no bands, so width is compared with height: 280 x 90 gives 1, 90 x 280
// gives 0, and the tie at 90 x 90 goes to 1. The status is still ZEFSEG_OK.
TEST_F(CheckAutoTextTest, BlankBoxIsDecidedByItsProportions) {
    Page page(300, 300);
    int32_t result = kUntouched;
    EXPECT_EQ(Check(page, {10, 10, 290, 100}, &result), ZEFSEG_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Check(page, {10, 10, 100, 290}, &result), ZEFSEG_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Check(page, {10, 10, 100, 100}, &result), ZEFSEG_OK);
    EXPECT_EQ(result, 1);  // square: as wide as tall
}

TEST_F(CheckAutoTextTest, BoxWithoutTextBandsShrinksToItsProportions) {
    // Solid ink: every band is the whole box both ways, however far it
    // shrinks; 600 x 400 falls below 250 rows after eight shrinks.  A box
    // that reaches exactly 250 is measured (see below).
    struct Case {
        Box box;
        int32_t expected;
    } cases[] = {{{50, 50, 650, 450}, 1}, {{50, 50, 450, 650}, 0}, {{50, 50, 330, 330}, 1}};
    for (const Case& c : cases) {
        Page page(700, 700);
        page.FillRect(c.box);
        int32_t result = kUntouched;
        // A shrink takes 10 from each side, so 20 from width and from height: 400 reaches 240 in
        // eight steps, and 280 goes to 260 and 240, stepping over 250. Unlike ZEFSEG_FAILED,
        // ZEFSEG_NO_ANGLE still comes with a verdict.
        EXPECT_EQ(Check(page, c.box, &result), ZEFSEG_NO_ANGLE);
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(CheckAutoTextTest, BoxShrunkToExactly250IsMeasured) {
    // 270 x 270 of solid ink: one shrink gives 250 x 250, whose bands of
    // 250 are no longer too long, so the measurements decide.
    Page page(400, 400);
    page.FillRect({50, 50, 320, 320});
    int32_t result = kUntouched;
    // The status is what tells the two paths apart. The verdict is 1 either way, since one band in
    // each direction of a square box falls back to the proportions.
    EXPECT_EQ(Check(page, {50, 50, 320, 320}, &result), ZEFSEG_OK);
    EXPECT_EQ(result, 1);
}

TEST_F(CheckAutoTextTest, FrameIsPeeledOffAndTheTextInsideMeasured) {
    // A 12-pixel frame joins every row and column into one band; two
    // shrinks of 10 remove it and leave the vertical text inside.
    Page page(800, 800);
    const Box block = zstest::VerticalText(page, 100, 100, 9, 20, 30, 50);
    // After one shrink 12 - 10 = 2 pixels of the frame remain, which still count as ink. After
    // two, 30 - 20 = 10 blank pixels are left around the text, so none of it is cut off.
    const Box frame = zstest::Grow(block, 30);
    page.FrameRect(frame, 12);
    int32_t result = kUntouched;
    EXPECT_EQ(Check(page, frame, &result), ZEFSEG_OK);
    EXPECT_EQ(result, 0);
}

TEST_F(CheckAutoTextTest, SetsTheFixedLengths) {
    // Layout() is shared state that outlives a test. Starting from other values shows that
    // CheckAutoText sets both lengths itself and does not rely on its caller.
    Layout().len10 = 7;
    Layout().len250 = 167;
    Page page(200, 200);
    int32_t result = 0;
    EXPECT_EQ(Check(page, {0, 0, 200, 200}, &result), ZEFSEG_OK);
    EXPECT_EQ(Layout().len10, 10);
    EXPECT_EQ(Layout().len250, 250);
}

TEST_F(CheckAutoTextTest, BadArgumentsFailWithoutWritingTheResult) {
    EXPECT_EQ(CheckAutoText(nullptr), ZEFSEG_FAILED);

    Page page(100, 80);
    page.FillRect({0, 0, 100, 80});
    CheckTextParams p{};
    p.width = 100;
    p.height = 80;
    // Left and top are 0 from the initialiser, so the box 0, 0, 50, 50 lies inside the page and
    // the null rows are the one reason left to fail.
    p.rows = nullptr;
    p.right = 50;
    p.bottom = 50;
    p.result = kUntouched;
    EXPECT_EQ(CheckAutoText(&p), ZEFSEG_FAILED);
    EXPECT_EQ(p.result, kUntouched);

    struct Case {
        Box box;
        // False for the box left of the page, which must be rejected without a page width: raising
        // left from -50 to 0 puts it past right at -5, so nothing remains.
        bool knownSize;
    } cases[] = {
        {{20, 20, 20, 60}, true},    // empty
        {{20, 60, 50, 20}, true},    // inverted
        {{120, 10, 150, 50}, true},  // right of the page
        {{10, 90, 50, 120}, true},   // below the page
        {{-50, 10, -5, 50}, false},  // left of the page, size unknown
        {{10, -40, 50, -1}, true},
    };
    for (const Case& c : cases) {
        int32_t result = kUntouched;
        EXPECT_EQ(Check(page, c.box, &result, c.knownSize), ZEFSEG_FAILED) << zstest::ToString(c.box);
        EXPECT_EQ(result, kUntouched);
    }
}

TEST_F(CheckAutoTextTest, BoxIsClippedToThePage) {
    Page page(900, 700);
    const Box block = zstest::HorizontalText(page, 20, 20, 12, 30, 30, 48);
    int32_t inside = kUntouched, clipped = kUntouched, unknown = kUntouched;
    // Starts at 0, 0 and ends at the page's last row, so that clipping the next two boxes gives
    // exactly this one.
    const Box box{0, 0, block.right + 6, 700};
    ASSERT_EQ(Check(page, box, &inside), ZEFSEG_OK);
    // Past the right and bottom edges of a page of known size, and negative
    // left and top whether the size is known or not: the same box.
    EXPECT_EQ(Check(page, {-40, -40, box.right, 5000}, &clipped), ZEFSEG_OK);
    EXPECT_EQ(Check(page, {-40, -3, box.right, 700}, &unknown, false), ZEFSEG_OK);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(clipped, inside);
    EXPECT_EQ(unknown, inside);
    // The whole page and beyond, read from rows of exactly their own bytes.
    EXPECT_EQ(Check(page, {0, 0, 100000, 100000}, &clipped), ZEFSEG_OK);
    EXPECT_EQ(clipped, 1);
}

TEST_F(CheckAutoTextTest, MemoryFailureFailsWithoutWritingTheResult) {
    Page page(600, 600);
    const Box block = zstest::HorizontalText(page, 20, 20, 10, 20, 30, 48);
    page.FrameRect(zstest::Grow(block, 15), 12);
    const long live = AllocHook().liveBlocks;
    int32_t failures = 0;
    // One more allocation is let through per round, so the failure moves one allocation later
    // until a round finishes with none injected. That round must give the normal verdict, and it
    // ends the loop.
    for (long allowed = 0; allowed < 100; ++allowed) {
        int32_t result = kUntouched;
        AllocHookArm(allowed);
        const int32_t status = Check(page, zstest::Grow(block, 15), &result);
        const long injected = AllocHook().failuresInjected;
        AllocHookReset();
        ASSERT_EQ(AllocHook().liveBlocks, live);
        if (injected == 0) {
            EXPECT_EQ(status, ZEFSEG_OK);
            EXPECT_EQ(result, 1);
            break;
        }
        ++failures;
        EXPECT_EQ(status, ZEFSEG_FAILED);
        EXPECT_EQ(result, kUntouched);
    }
    EXPECT_GE(failures, 3);
}

// Hand-made measurements for the decision rules.
LineRunStats Bands(int32_t count, int32_t mean, int32_t minRun, int32_t maxRun, int32_t gap,
                   double spread) {
    LineRunStats s{};
    s.runCount = count;
    s.meanRun = mean;
    s.minRun = minRun;
    s.maxRun = maxRun;
    // A single band has no gap between bands, so the mean gap is forced to 0, as RunStats reports
    // it for one band.
    s.meanGap = count > 1 ? gap : 0;
    s.spread = spread;
    return s;
}

TEST(DecideTextDirection, FollowsTheRules) {
    const LineRunStats none = Bands(0, 0, 0, 0, 0, 0.0);
    struct Case {
        const char* rule;
        // a measures the row bands and b the column bands. Several cases use a box whose
        // proportions would give the opposite answer, so that the named rule must decide. Row
        // range 65 - 55 = 10 against column range 45 - 15 = 30 gives 1 in a 200 x 400 box, while
        // 10 against 38 - 23 = 15 is too close and the proportions decide. With one column band,
        // regular rows of 30 give 1 against 500, 0 against 40, and go by proportions against 80.
        LineRunStats a, b;
        int32_t w, h, expected;
    } cases[] = {
        {"no row band: proportions", none, Bands(5, 20, 20, 20, 6, 0.0), 300, 200, 1},
        {"no column band: proportions", Bands(5, 20, 20, 20, 6, 0.0), none, 200, 300, 0},
        {"both single: proportions", Bands(1, 80, 80, 80, 0, 0.0), Bands(1, 90, 90, 90, 0, 0.0),
         100, 90, 1},
        {"tall box of many row bands, few column bands", Bands(9, 20, 18, 22, 8, 1.0),
         Bands(2, 25, 20, 30, 40, 9.0), 100, 400, 0},
        {"wide box of many column bands, few row bands", Bands(2, 25, 20, 30, 40, 9.0),
         Bands(9, 20, 18, 22, 8, 1.0), 400, 100, 1},
        {"regular rows, irregular columns", Bands(6, 30, 28, 32, 15, 1.0),
         Bands(20, 20, 5, 60, 6, 8.0), 500, 400, 1},
        {"regular columns, irregular rows", Bands(20, 20, 5, 60, 6, 8.0),
         Bands(6, 30, 28, 32, 15, 1.0), 500, 400, 0},
        {"only the columns vary", Bands(4, 30, 30, 30, 15, 0.0), Bands(9, 20, 18, 24, 6, 3.0),
         200, 400, 1},
        {"only the rows vary", Bands(9, 20, 18, 24, 6, 3.0), Bands(4, 30, 30, 30, 15, 0.0),
         400, 200, 0},
        {"wide leading between rows", Bands(6, 30, 26, 34, 15, 2.0), Bands(8, 20, 16, 24, 6, 2.5),
         200, 400, 1},
        {"column range twice the row range", Bands(6, 60, 55, 65, 10, 2.0),
         Bands(8, 30, 15, 45, 8, 2.5), 200, 400, 1},
        {"row range twice the column range", Bands(6, 60, 45, 75, 10, 2.0),
         Bands(8, 30, 25, 35, 8, 2.5), 400, 200, 0},
        {"similar ranges, wide box", Bands(6, 60, 55, 65, 10, 2.0), Bands(8, 30, 23, 38, 8, 2.5),
         400, 200, 1},
        {"similar ranges, tall box", Bands(6, 60, 55, 65, 10, 2.0), Bands(8, 30, 23, 38, 8, 2.5),
         200, 400, 0},
        {"wide leading between columns", Bands(6, 30, 26, 34, 6, 2.0), Bands(8, 30, 26, 34, 15, 2.5),
         400, 200, 0},
        {"rows under one long column band", Bands(5, 30, 28, 32, 12, 1.0),
         Bands(1, 500, 500, 500, 0, 0.0), 520, 220, 1},
        {"rows as tall as the one column band", Bands(3, 30, 28, 32, 12, 1.0),
         Bands(1, 40, 40, 40, 0, 0.0), 120, 60, 0},
        {"irregular rows beside one column band", Bands(3, 20, 10, 40, 12, 6.0),
         Bands(1, 90, 90, 90, 0, 0.0), 120, 90, 0},
        {"rows against a middling column band: proportions", Bands(3, 30, 28, 32, 12, 1.0),
         Bands(1, 80, 80, 80, 0, 0.0), 90, 120, 0},
        {"columns beside one long row band", Bands(1, 500, 500, 500, 0, 0.0),
         Bands(5, 30, 28, 32, 12, 1.0), 220, 520, 0},
        {"columns as wide as the one row band", Bands(1, 40, 40, 40, 0, 0.0),
         Bands(3, 30, 28, 32, 12, 1.0), 60, 120, 1},
        {"columns against a middling row band: proportions", Bands(1, 80, 80, 80, 0, 0.0),
         Bands(3, 30, 28, 32, 12, 1.0), 120, 90, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideTextDirection(c.a, c.b, c.w, c.h), c.expected) << c.rule;
}

}  // namespace
