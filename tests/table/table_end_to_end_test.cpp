// Tests of CTableChecker::Check on drawn blocks, through the line
// detector: grids and ruled tables are tables, shapes with too few or
// doubled rules are not decided, and lines of an earlier block are never
// judged as this block's.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "page.h"
#include "table/table.h"
#include "table_segments.h"

using namespace zs;
using zstest::Box;
using zstest::Page;

namespace {

// The bounding box of the ink in a region of the page (the block a
// connected-component pass would hand to the checker).
Box InkBox(const Page& page, const Box& within) {
    Box b{within.right, within.bottom, within.left, within.top};
    for (int32_t y = within.top; y < within.bottom; ++y)
        for (int32_t x = within.left; x < within.right; ++x)
            if (page.Get(x, y)) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

// Rules of a grid: `rows` horizontal and `cols` vertical rules of the given
// thickness over the box.
void DrawGrid(Page& page, const Box& b, int32_t rows, int32_t cols, int32_t thickness) {
    for (int32_t i = 0; i < rows; ++i)
        page.HRule(b.left, b.right, b.top + (b.Height() - thickness) * i / (rows - 1), thickness);
    for (int32_t j = 0; j < cols; ++j)
        page.VRule(b.left + (b.Width() - thickness) * j / (cols - 1), b.top, b.bottom, thickness);
}

class TableEndToEndTest : public ::testing::Test {
protected:
    tabletest::TypicalSize typ_{20};
    CTableChecker checker_;

    int32_t Check(const Page& page, const Box& b) {
        return checker_.Check(page.rows(), page.width(), page.height(), 1, b.left, b.top, b.right,
                              b.bottom);
    }
    void TearDown() override { AllocHookReset(); }
};

TEST_F(TableEndToEndTest, FullGridIsATable) {
    Page page(1200, 1000);
    DrawGrid(page, {100, 100, 900, 500}, 5, 4, 2);
    EXPECT_EQ(Check(page, InkBox(page, {0, 0, 1200, 1000})), 1);
}

TEST_F(TableEndToEndTest, GridWithTextInItsCellsIsATable) {
    Page page(1200, 1000);
    DrawGrid(page, {100, 100, 1000, 600}, 6, 4, 3);
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 3; ++c)
            page.TextRow(100 + c * 300 + 30, 100 + r * 100 + 35, 8, 18, 24, 8, nullptr, r + c);
    EXPECT_EQ(Check(page, InkBox(page, {0, 0, 1200, 1000})), 1);
}

TEST_F(TableEndToEndTest, ThreeRulesAreATable) {
    Page page(1200, 1000);
    for (int32_t y : {100, 140, 700}) page.HRule(100, 900, y, 2);
    EXPECT_EQ(Check(page, InkBox(page, {0, 0, 1200, 1000})), 1);
}

TEST_F(TableEndToEndTest, SlightlySkewedGridIsATable) {
    Page straight(1200, 1000);
    DrawGrid(straight, {200, 200, 1000, 700}, 5, 4, 2);
    const Page page = straight.Rotated(0.8);
    EXPECT_EQ(Check(page, InkBox(page, {0, 0, 1200, 1000})), 1);
}

TEST_F(TableEndToEndTest, TwoHorizontalRulesAreUndecided) {
    Page page(1200, 1000);
    page.FrameRect({100, 100, 900, 400}, 2);
    EXPECT_EQ(Check(page, InkBox(page, {0, 0, 1200, 1000})), 2);
}

TEST_F(TableEndToEndTest, TextWithoutRulesIsUndecided) {
    Page page(1200, 1000);
    page.TextBlock(100, 100, 10, 25, 20, 26, 8, 45);
    EXPECT_EQ(Check(page, InkBox(page, {0, 0, 1200, 1000})), 2);
}

TEST_F(TableEndToEndTest, NarrowBlockIsNotATable) {
    Page page(1200, 1000);
    DrawGrid(page, {100, 100, 490, 400}, 5, 4, 2);
    EXPECT_EQ(Check(page, InkBox(page, {0, 0, 1200, 1000})), 0);  // 390 x 300
}

TEST_F(TableEndToEndTest, DoubledRulesAreUndecided) {
    // The inner rules of a grid of 4-pixel rules drawn twice, the copies 8
    // pixels apart (closer than three times their thickness): a frame of
    // double rules, not a table.  The same grid with single rules is one.
    for (bool doubled : {false, true}) {
        Page page(1200, 1000);
        const Box grid{100, 100, 900, 500};
        DrawGrid(page, grid, 5, 4, 4);
        if (doubled)
            for (int32_t i = 1; i < 4; ++i) page.HRule(100, 900, 100 + 396 * i / 4 + 8, 4);
        EXPECT_EQ(Check(page, InkBox(page, {0, 0, 1200, 1000})), doubled ? 2 : 1);
    }
}

TEST_F(TableEndToEndTest, LaterBlockIsJudgedOnItsOwnLines) {
    Page page(1600, 1200);
    DrawGrid(page, {100, 100, 700, 500}, 5, 4, 2);
    page.TextBlock(900, 100, 8, 20, 20, 26, 8, 45);
    const Box grid = InkBox(page, {0, 0, 800, 1200});
    const Box text = InkBox(page, {800, 0, 1600, 1200});
    EXPECT_EQ(Check(page, grid), 1);
    EXPECT_EQ(Check(page, text), 2);
    EXPECT_EQ(Check(page, grid), 1);
    // A detection that fails leaves the grid's lines in the detector; the
    // text block must not become a table through them.  One that fails
    // for its area (here reaching past the page's right edge, which the
    // inclusive area does for a block at the edge) leaves it undecided;
    // one that runs out of memory gives no verdict at all.
    SegmentList h, v;
    EXPECT_FALSE(checker_.DetectTableLines(page.rows(), page.width(), page.height(), 1,
                                           Rect{text.left, text.top, page.width(), text.bottom},
                                           h, v));
    EXPECT_TRUE(h.empty() && v.empty());
    AllocHookArm(0);
    EXPECT_THROW(Check(page, text), std::bad_alloc);
    AllocHookReset();
    EXPECT_EQ(Check(page, text), 2);
}

// Memory running out anywhere in the check, the detection included, and
// whether it stays out or comes back at the next allocation, fails the
// step that asked: no verdict is made of it.
TEST_F(TableEndToEndTest, MemoryShortageFailsTheStep) {
    Page page(1200, 1000);
    DrawGrid(page, {100, 100, 900, 500}, 5, 4, 2);
    const Box b = InkBox(page, {0, 0, 1200, 1000});
    for (const AllocFailure mode : {AllocFailure::Exhausted, AllocFailure::Transient}) {
        bool succeeded = false;
        for (long allowed = 0; allowed < 100000 && !succeeded; allowed += 1 + allowed / 8) {
            AllocHookArm(allowed, mode);
            int32_t verdict = -1;
            bool threw = false;
            try {
                verdict = Check(page, b);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            const long injected = AllocHook().failuresInjected;
            AllocHookReset();
            if (injected == 0) {
                EXPECT_EQ(verdict, 1);
                succeeded = true;
            } else {
                EXPECT_TRUE(threw) << "after " << allowed << " allocations, verdict " << verdict;
            }
        }
        EXPECT_TRUE(succeeded);
    }
}

}  // namespace
