// Pages at the edges of the ranges a caller can hand over: one pixel, one
// row or column of 30000, wider than 32767 pixels, 20000 x 20000, and more
// than 32767 components.  Every export must work or refuse cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page.h"
#include "zefseg32.h"

namespace {

using zstest::LayoutParamsFor;
using zstest::Page;

// Runs all ten exports on the page and checks that each status is one its
// documentation allows.
void RunEveryExport(Page& page, const std::string& what) {
    // Puts the page's name on each failure below; the checks are shared by all tests and would not
    // tell which page broke them.
    SCOPED_TRACE(what);
    const int32_t w = page.width(), h = page.height();
    // Room for 64 regions, far fewer than the components on some pages. The count must still stay
    // within the capacity, since the loop below indexes by it.
    std::vector<LayoutRegion> regions(64);
    for (uint32_t mode : {1u, 2u}) {
        LayoutParams lp = LayoutParamsFor(page, regions, mode);
        EXPECT_EQ(AutoLayout(&lp), ZEFSEG_OK);
        EXPECT_GE(lp.regionCount, 0);
        EXPECT_LE(lp.regionCount, lp.regionCapacity);
        for (int32_t i = 0; i < lp.regionCount; ++i) {
            const LayoutRegion& r = regions[static_cast<size_t>(i)];
            // Boxes are half open: right may equal the width, and left must lie below right, so an
            // empty region fails.
            EXPECT_TRUE(0 <= r.left && r.left < r.right && r.right <= w) << i;
            EXPECT_TRUE(0 <= r.top && r.top < r.bottom && r.bottom <= h) << i;
            EXPECT_LE(r.kind, 3) << i;
        }
    }
    (void)AutoDetectSkewAngle();

    EXPECT_EQ(AutoLineInfo(page.rows(), w, h, 0, 0, w, h, 300), ZEFSEG_OK);
    const int32_t lines = GetTextLineCount();
    for (int32_t i = 0; i < lines; ++i) {
        ZefsegRect box{};
        int32_t count = 0;
        // ASSERT leaves this helper but not the calling test, which goes on with its next page.
        ASSERT_EQ(GetTextLineInfo(i, &box, nullptr, nullptr), ZEFSEG_OK);
        ASSERT_EQ(GetTextLineBlock(i, nullptr, &count), ZEFSEG_OK);
        EXPECT_GE(count, 1);
    }

    SkewParams sp{};
    sp.width = w;
    sp.height = h;
    sp.bitsPerPixel = 1;
    sp.rows = page.rows();
    EXPECT_EQ(AutoDetect(&sp), ZEFSEG_OK);
    EXPECT_TRUE(sp.angle > -90.0 && sp.angle < 90.0);

    // From here on the exports write into the page, so the read-only ones had to come first. A
    // page of a single row gets a shear of 0, others a shear of 1.
    ShearParams shear{w, h, page.mutableRows(), h > 1 ? 1 : 0};
    const int32_t s = AdjustSkew(&shear);
    EXPECT_TRUE(s == ZEFSEG_OK || s == ZEFSEG_SHEAR_OUT_OF_RANGE) << s;

    // Right and bottom are passed one past the last pixel, and the call must still succeed.
    EXPECT_EQ(AutoEraseLine(page.mutableRows(), w, h, 0, 0, 0, w, h), ZEFSEG_OK);

    // Starting from -1 lets the last check prove that the result was written even when the status
    // is ZEFSEG_NO_ANGLE.
    CheckTextParams ct{w, h, page.rows(), 0, 0, w, h, -1};
    const int32_t c = CheckAutoText(&ct);
    EXPECT_TRUE(c == ZEFSEG_OK || c == ZEFSEG_NO_ANGLE) << c;
    EXPECT_TRUE(ct.result == 0 || ct.result == 1);
}

TEST(ExtremePages, OnePixel) {
    Page blank(1, 1);
    RunEveryExport(blank, "blank 1 x 1");
    // A new page is needed because the run before has already sheared and erased its own.
    Page ink(1, 1);
    ink.Set(0, 0);
    RunEveryExport(ink, "ink 1 x 1");
}

TEST(ExtremePages, OneRowAndOneColumnOf30000) {
    Page row(30000, 1);
    row.FillRect({100, 0, 29000, 1});
    RunEveryExport(row, "30000 x 1");
    Page column(1, 30000);
    column.FillRect({0, 100, 1, 29000});
    RunEveryExport(column, "1 x 30000");
    Page thin(30000, 3);
    // Marks 4 wide at a step of 7 leave gaps of 3, which puts 4283 separate marks in one row.
    for (int32_t x = 10; x < 29990; x += 7) thin.FillRect({x, 0, x + 4, 3});
    RunEveryExport(thin, "30000 x 3 of marks");
}

TEST(ExtremePages, WiderThan32767Pixels) {
    Page page(40000, 300);
    page.TextRow(20, 40, 1300, 20, 28, 10);
    page.TextRow(20, 120, 1300, 20, 28, 10);
    // The rule ends near column 39990, which a signed 16-bit coordinate would turn into -25546.
    page.HRule(10, 39990, 250, 3);
    RunEveryExport(page, "40000 x 300");
    Page tall(300, 40000);
    tall.TextColumn(100, 20, 1300, 28, 24, 6);
    RunEveryExport(tall, "300 x 40000");
}

TEST(ExtremePages, MoreThan32767Components) {
    // 200 x 200 separate 4 x 4 squares: 40000 components.
    Page page(1800, 1800);
    // A step of 9 leaves 5 blank pixels between squares, so none touch even at the corners. The
    // last square ends at 199 * 9 + 4 = 1795, inside the page.
    for (int32_t r = 0; r < 200; ++r)
        for (int32_t c = 0; c < 200; ++c) page.FillRect({c * 9, r * 9, c * 9 + 4, r * 9 + 4});
    RunEveryExport(page, "40000 components");
}

TEST(ExtremePages, TwentyThousandSquare) {
    // At one bit per pixel this is 2500 bytes a row and 50 million bytes in all. The filled square
    // alone holds 49 million black pixels.
    Page page(20000, 20000);
    page.TextBlock(1000, 1000, 20, 60, 40, 50, 15, 90);
    page.FillRect({12000, 12000, 19000, 19000});
    for (int32_t i = 0; i <= 4; ++i) page.HRule(1000, 9000, 5000 + i * 800, 4);
    for (int32_t i = 0; i <= 4; ++i) page.VRule(1000 + i * 2000, 5000, 8204, 4);
    RunEveryExport(page, "20000 x 20000");
}

}  // namespace
