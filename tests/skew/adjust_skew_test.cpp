// adjust_skew_test.cpp - the shear correction: it straightens a measured
// page, moves exactly the pixels it should, keeps to the first (W + 7) / 8
// bytes of each row, and refuses what it cannot do without changing a byte.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/memory.h"
#include "skew_pages.h"
#include "skew_reference.h"
#include "zefseg32.h"

namespace {

using skewtest::TightPage;

double Measure(const uint8_t* const* rows, int32_t w, int32_t h) {
    SkewParams p = skewtest::SkewRecord(w, h, 1, rows);
    EXPECT_EQ(AutoDetect(&p), ZEFSEG_OK);
    return p.angle;
}

TEST(AdjustSkew, StraightensTheAngleItWasGiven) {
    for (double turn : {-2.6, -1.2, 0.9, 2.8}) {
        const zstest::Page page = skewtest::SkewedTextPage(1600, 2000, turn, 5);
        TightPage tight(page);  // exact-size rows, one allocation each
        const double before = Measure(tight.crows(), page.width(), page.height());
        const int32_t shift = static_cast<int32_t>(
            std::lround(page.width() * std::tan(before * 3.141592653589793 / 180.0)));
        ShearParams p{page.width(), page.height(), tight.ptrs.data(), shift};
        ASSERT_EQ(AdjustSkew(&p), ZEFSEG_OK);
        const double after = Measure(tight.crows(), page.width(), page.height());
        EXPECT_LT(std::fabs(after), std::fabs(before)) << turn;
        EXPECT_LT(std::fabs(after), 0.3) << turn;
    }
}

TEST(AdjustSkew, OneRowOverAHundredColumnsMovesTheRightHalfUp) {
    // Columns 51 .. 99 are read one row lower; 1 * 50 / 100 gives no
    // horizontal shift; the last row has nothing below it and turns white.
    const zstest::Page original = skewtest::NoisePage(100, 50, 50, 1);
    zstest::Page page = original;
    ShearParams p{100, 50, page.mutableRows(), 1};
    ASSERT_EQ(AdjustSkew(&p), ZEFSEG_OK);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const bool want = y == 49 ? false : original.Get(x, x <= 50 ? y : y + 1);
            ASSERT_EQ(page.Get(x, y), want) << x << "," << y;
        }
}

TEST(AdjustSkew, NegativeShiftLiftsTheLeftSideMost) {
    const zstest::Page original = skewtest::NoisePage(90, 40, 50, 2);
    zstest::Page page = original;
    ShearParams p{90, 40, page.mutableRows(), -2};
    ASSERT_EQ(AdjustSkew(&p), ZEFSEG_OK);
    for (int32_t y = 0; y < 38; ++y) {
        EXPECT_EQ(page.Get(0, y), original.Get(0, y + 2));
        EXPECT_EQ(page.Get(89, y), original.Get(89, y));
    }
}

TEST(AdjustSkew, ShiftOfTheFullHeightClearsThePage) {
    zstest::Page page = skewtest::NoisePage(77, 60, 50, 3);
    ShearParams p{77, 60, page.mutableRows(), 60};
    ASSERT_EQ(AdjustSkew(&p), ZEFSEG_OK);
    EXPECT_EQ(page.CountInk(), 0);
}

TEST(AdjustSkew, RowShiftsBeyondTheWidthComeOutWhite) {
    // A4 portrait at 300 dpi, shift 2000: the top rows would be taken from
    // up to 2829 columns to the right of the page's 2480; they are white,
    // and nothing is written before a row's first byte.
    const int32_t w = 2480, h = 3508;
    zstest::Page page(w, h);
    page.FillRect({0, 0, w, h});
    TightPage fast(page), plain(page);
    ShearParams p{w, h, fast.ptrs.data(), 2000};
    ASSERT_EQ(AdjustSkew(&p), ZEFSEG_OK);
    ASSERT_EQ(skewref::AdjustSkew(w, h, plain.ptrs.data(), 2000), 0);
    EXPECT_EQ(fast.rows, plain.rows);
    for (uint8_t b : fast.rows[0]) ASSERT_EQ(b, 0);  // offset capped at the width: all white
    EXPECT_NE(fast.rows[h - 2001][0], 0);            // near the bottom nearly all is kept
}

TEST(AdjustSkew, TouchesNoByteBeyondTheRow) {
    // Rows with guard bytes after their (W + 7) / 8 bytes, in the same
    // allocation as the row, so the sanitizer would not see a stray write.
    const int32_t sizes[][2] = {{13, 40}, {64, 64}, {250, 300}};
    for (const auto& s : sizes) {
        const int32_t w = s[0], h = s[1], bytes = (w + 7) / 8, guard = 9;
        const zstest::Page page = skewtest::NoisePage(w, h, 60, 4);
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h));
        std::vector<uint8_t*> ptrs;
        for (int32_t y = 0; y < h; ++y) {
            auto& r = rows[static_cast<size_t>(y)];
            r.assign(page.row(y), page.row(y) + bytes);
            r.resize(static_cast<size_t>(bytes + guard), 0xA5);
            ptrs.push_back(r.data());
        }
        for (int32_t shift : {1, -h / 3, h}) {
            ShearParams p{w, h, ptrs.data(), shift};
            ASSERT_EQ(AdjustSkew(&p), ZEFSEG_OK);
            for (const auto& r : rows)
                for (int32_t g = 0; g < guard; ++g)
                    ASSERT_EQ(r[static_cast<size_t>(bytes + g)], 0xA5);
        }
    }
}

TEST(AdjustSkew, RefusesWithoutChangingAByte) {
    const zstest::Page original = skewtest::NoisePage(40, 30, 50, 5);
    struct Case {
        int32_t width, height, shift;
        bool rows;
    };
    const Case cases[] = {
        {40, 30, 0, true},         {40, 30, 31, true}, {40, 30, -31, true},
        {40, 30, INT32_MIN, true}, {0, 30, 5, true},   {-8, 30, 5, true},
        {40, 0, 5, true},          {40, -3, 5, true},  {40, 30, 5, false},
    };
    for (const Case& c : cases) {
        zstest::Page page = original;
        ShearParams p{c.width, c.height, c.rows ? page.mutableRows() : nullptr, c.shift};
        EXPECT_EQ(AdjustSkew(&p), ZEFSEG_SHEAR_OUT_OF_RANGE)
            << c.width << "x" << c.height << " shift " << c.shift;
        EXPECT_TRUE(page == original);
    }
    EXPECT_EQ(AdjustSkew(nullptr), ZEFSEG_SHEAR_OUT_OF_RANGE);
}

TEST(AdjustSkew, OutOfMemoryLeavesThePage) {
    const zstest::Page original = skewtest::NoisePage(120, 80, 50, 6);
    zstest::Page page = original;
    ShearParams p{120, 80, page.mutableRows(), 7};
    zs::AllocHookArm(0);
    const int32_t r = AdjustSkew(&p);
    zs::AllocHookReset();
    EXPECT_EQ(r, ZEFSEG_FAILED);
    EXPECT_TRUE(page == original);
}

}  // namespace
