// bilevel_detect_test.cpp - the staircase table, the blank-row measure and
// the bilevel detector on pages whose answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "skew/skew.h"
#include "skew_pages.h"
#include "zefseg32.h"

namespace {

using skewtest::SkewRecord;
using skewtest::TightPage;

struct ShiftCase {
    int32_t n, a;
    std::vector<int16_t> entries;
};

TEST(ShiftTable, ClimbsOrFallsByTheShiftInEvenSteps) {
    const ShiftCase cases[] = {
        {10, 3, {0, 0, 0, 1, 1, 1, 2, 2, 3, 3}},
        {10, -3, {3, 3, 3, 2, 2, 2, 1, 1, 0, 0}},
        {5, 0, {0, 0, 0, 0, 0}},
        {4, 9, {0, 1, 2, 3}},  // steeper than one step per entry: one step each
        {4, -9, {9, 8, 7, 6}},
        {1, 5, {0}},
    };
    for (const ShiftCase& c : cases) {
        std::vector<int16_t> out(static_cast<size_t>(c.n), -1);
        zs::ShiftTable(c.n, c.a, out.data());
        EXPECT_EQ(out, c.entries) << "n " << c.n << " a " << c.a;
    }
    // A rise of one over 100 columns steps after the middle column.
    std::vector<int16_t> half(100);
    zs::ShiftTable(100, 1, half.data());
    for (int32_t x = 0; x < 100; ++x) EXPECT_EQ(half[static_cast<size_t>(x)], x <= 50 ? 0 : 1) << x;
}

TEST(ShiftTable, WideTableCapsEveryEntry) {
    std::vector<int32_t> out(5);
    zs::ShiftTable(5, int64_t{-20}, 17, out.data());
    EXPECT_EQ(out, (std::vector<int32_t>{17, 17, 17, 17, 16}));
    // A rise far beyond 32 bits per step does not overflow.
    std::vector<int32_t> steep(3);
    zs::ShiftTable(3, int64_t{1} << 40, INT32_MAX, steep.data());
    EXPECT_EQ(steep, (std::vector<int32_t>{0, 1, 2}));
}

struct BlankCase {
    std::vector<int32_t> profile;
    int32_t blanks;
};

TEST(BlankInside, CountsBlankEntriesBetweenTheFirstAndLastInk) {
    const BlankCase cases[] = {
        {{}, 0},
        {{0, 5, 5, 0}, 0},  // nothing reaches six pixels
        {{6}, 0},
        {{0, 6, 0, 0, 7, 0}, 2},  // blanks outside the inked span do not count
        {{9, 5, 5, 5, 9, 5, 9, 0, 0}, 4},
        {{6, 6, 6}, 0},
    };
    for (const BlankCase& c : cases)
        EXPECT_EQ(zs::BlankInside(c.profile.data(), static_cast<int32_t>(c.profile.size())),
                  c.blanks);
}

double Detect(const zstest::Page& page) {
    const TightPage tight(page);
    SkewParams p = SkewRecord(page.width(), page.height(), 1, tight.crows());
    EXPECT_EQ(AutoDetect(&p), ZEFSEG_OK);
    return p.angle;
}

TEST(BilevelSkew, BlankPageIsStraight) { EXPECT_EQ(Detect(zstest::Page(1200, 1500)), 0.0); }

TEST(BilevelSkew, StraightTextIsStraight) {
    EXPECT_EQ(Detect(skewtest::TextPage(1600, 2000)), 0.0);
}

TEST(BilevelSkew, SamePageGivesTheSameAngleEveryCall) {
    const zstest::Page page = skewtest::SkewedTextPage(1400, 1800, 1.3);
    const double first = Detect(page);
    EXPECT_NE(first, 0.0);
    EXPECT_EQ(Detect(page), first);
}

TEST(BilevelSkew, NarrowPageIsSampledAcrossItsWholeWidth) {
    // Windows of a page narrower than 400 pixels span it from column 0.
    EXPECT_NEAR(Detect(skewtest::SkewedTextPage(380, 2400, 2.0)), 2.0, 0.4);
    EXPECT_NEAR(Detect(skewtest::SkewedTextPage(380, 2400, -2.0)), -2.0, 0.4);
}

TEST(BilevelSkew, ColumnsOfVerticalTextGiveTheAngleOfTheirRows) {
    // Vertical text: columns of glyphs with no blank rows between them, so
    // only the column profile can tell the skew.
    zstest::Page page(1600, 2000);
    for (int32_t x = 150; x + 30 < 1450; x += 50)
        page.TextColumn(x, 150, 55, 30, 24, 6, nullptr, x);
    for (double truth : {-2.0, 1.5}) {
        const double angle = Detect(page.Rotated(-truth));
        EXPECT_NEAR(angle, truth, 0.5) << truth;
    }
}

TEST(BilevelSkew, TinyPagesAreStraightWithoutReadingPastTheirRows) {
    const int32_t sizes[][2] = {{1, 1}, {3, 1000}, {1000, 3}, {61, 61}, {399, 399}, {400, 1}};
    for (const auto& s : sizes) {
        const zstest::Page page = skewtest::NoisePage(s[0], s[1], 30, 9);
        EXPECT_EQ(Detect(page), 0.0) << s[0] << "x" << s[1];
    }
}

}  // namespace
