// grey_detect_test.cpp - the block-matching detector of grey and colour
// pages: its progress calls, a known drift, the colour byte it reads, and
// pages too small for its windows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "skew/skew.h"
#include "skew_pages.h"
#include "skew_reference.h"
#include "zefseg32.h"

namespace {

using skewtest::DeepImage;
using skewtest::SkewRecord;

struct Call {
    int32_t stage, value, user;
    bool operator==(const Call&) const = default;
};

std::vector<Call> gCalls;
void Record(int32_t stage, int32_t value, int32_t user) { gCalls.push_back({stage, value, user}); }

// Runs AutoDetect with the recording callback; returns the status.
int32_t DetectRecorded(SkewParams* p, uint32_t user) {
    gCalls.clear();
    p->progress = Record;
    p->userData = user;
    return AutoDetect(p);
}

TEST(GreySkew, ReportsStartEachOfNineWindowsAndTheAngle) {
    const zstest::Page page = skewtest::SkewedTextPage(1200, 1500, 1.5);
    for (int32_t depth : {8, 24}) {
        const DeepImage deep(page, depth);
        SkewParams p = SkewRecord(page.width(), page.height(), depth, deep.rows());
        // A user value above INT32_MAX reaches the callback bit for bit.
        const uint32_t user = 0x80000001u;
        const int32_t u = static_cast<int32_t>(user);
        ASSERT_EQ(DetectRecorded(&p, user), ZEFSEG_OK);
        std::vector<Call> expected{{0, 9, u}};
        for (int32_t i = 1; i <= 9; ++i) expected.push_back({1, i, u});
        expected.push_back({2, 0, u});
        EXPECT_EQ(gCalls, expected) << depth;
        EXPECT_NEAR(p.angle, 1.5, 0.5);
    }
}

TEST(GreySkew, SmallPageIsOneWindowWithoutWindowReports) {
    const zstest::Page page = skewtest::SkewedTextPage(290, 1400, 2.0);
    const DeepImage deep(page, 8);
    SkewParams p = SkewRecord(page.width(), page.height(), 8, deep.rows());
    ASSERT_EQ(DetectRecorded(&p, 5), ZEFSEG_OK);
    EXPECT_EQ(gCalls, (std::vector<Call>{{0, 9, 5}, {2, 0, 5}}));
}

TEST(GreySkew, BlankPageHasNoAngleAndNoFinalReport) {
    // A large page fails its first window after 500 tries; a small one has
    // flat curves.  Either way only the start is reported and angle stays.
    for (int32_t side : {1000, 250}) {
        const DeepImage deep(zstest::Page(side, side), 8);
        SkewParams p = SkewRecord(side, side, 8, deep.rows());
        EXPECT_EQ(DetectRecorded(&p, 3), ZEFSEG_NO_ANGLE) << side;
        EXPECT_EQ(gCalls, (std::vector<Call>{{0, 9, 3}})) << side;
        EXPECT_EQ(p.angle, -999.0);
    }
}

TEST(GreySkew, DriftOfTenRowsOverOneFiftyColumnsGivesItsAngle) {
    // Columns moved down by x / 15: text lines descend 10 rows per 150 columns.
    const zstest::Page page = skewtest::TextPage(1500, 1800).Sheared(100);
    const DeepImage deep(page, 8);
    SkewParams p = SkewRecord(page.width(), page.height(), 8, deep.rows());
    ASSERT_EQ(AutoDetect(&p), ZEFSEG_OK);
    EXPECT_DOUBLE_EQ(p.angle, std::atan2(10.0, 150.0) * 180.0 / 3.141592653589793);
}

TEST(GreySkew, ColourPagesAreReadThroughTheirMiddleByte) {
    const zstest::Page page = skewtest::SkewedTextPage(900, 1100, -2.0);
    // The same middle bytes, with the outer two bytes of every pixel random.
    std::mt19937 rng(4);
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(page.height()));
    std::vector<const uint8_t*> ptrs;
    for (int32_t y = 0; y < page.height(); ++y) {
        auto& r = rows[static_cast<size_t>(y)];
        r.resize(3 * static_cast<size_t>(page.width()));
        for (int32_t x = 0; x < page.width(); ++x) {
            r[3 * static_cast<size_t>(x)] = static_cast<uint8_t>(rng());
            r[3 * static_cast<size_t>(x) + 1] = page.Get(x, y) ? 10 : 255;
            r[3 * static_cast<size_t>(x) + 2] = static_cast<uint8_t>(rng());
        }
        ptrs.push_back(r.data());
    }
    const DeepImage plain(page, 24);
    SkewParams a = SkewRecord(page.width(), page.height(), 24, ptrs.data());
    SkewParams b = SkewRecord(page.width(), page.height(), 24, plain.rows());
    ASSERT_EQ(AutoDetect(&a), ZEFSEG_OK);
    ASSERT_EQ(AutoDetect(&b), ZEFSEG_OK);
    EXPECT_EQ(a.angle, b.angle);
}

TEST(GreySkew, PagesSmallerThanAWindowAreReadOnlyInside) {
    // Rows are exact-size allocations: any read past the page shows under
    // the address sanitizer.  Sides below 300, between 300 and 399, and
    // around the block's own margins.
    const int32_t sizes[][2] = {{1, 1},     {150, 150}, {201, 600}, {203, 203}, {250, 2000},
                                {299, 299}, {300, 300}, {333, 390}, {399, 399}, {420, 305}};
    double turn = -2.5;
    for (const auto& s : sizes) {
        turn = -1.5 - turn;  // 1.0 and -2.5 in turn
        {
            const zstest::Page page = skewtest::SkewedTextPage(s[0], s[1], turn, 8);
            for (int32_t depth : {8, 24}) {
                const DeepImage deep(page, depth);
                SkewParams p = SkewRecord(s[0], s[1], depth, deep.rows());
                const int32_t r = DetectRecorded(&p, 0);
                EXPECT_TRUE(r == ZEFSEG_OK || r == ZEFSEG_NO_ANGLE) << r;
                EXPECT_EQ(gCalls.front(), (Call{0, 9, 0}));
                EXPECT_EQ(gCalls.back().stage == 2, r == ZEFSEG_OK);
            }
        }
    }
}

TEST(GreySkew, SharpeningMatchesEachWindowOverItsOwnBlockWhereThatStaysOnThePage) {
    // At 120, 100 and 80 pixels a window is matched over its own block, 50
    // pixels inside its left and top edges and 150 inside its right and
    // bottom ones.  On pages with a side of 300 to 399 pixels a window can
    // start up to 50 pixels before the page and end past it; where a pixel
    // compared would then lie off the page, the clipped block of its first
    // curves serves.  Rows are exact-size allocations (a read past the page
    // shows under the address sanitizer), and the sums must be those of a
    // plain reading, including windows whose own block is on the page while
    // the 50 pixels around it are not.
    const int32_t sizes[][2] = {{300, 300}, {350, 399}, {399, 320}};
    for (const auto& s : sizes) {
        const zstest::Page page = skewtest::NoisePage(s[0], s[1], 40, 3);
        for (int32_t depth : {1, 8, 24}) {
            const DeepImage deep(page, depth == 1 ? 8 : depth);
            const skewtest::TightPage tight(page);
            const uint8_t* const* rows = depth == 1 ? tight.crows() : deep.rows();
            const zs::MatchPage mp{s[0], s[1], depth, rows};
            const zs::Rect boxes[] = {{-50, -50, 250, 250}, {50, 50, 350, 350}, {0, -20, 300, 280},
                                      {-8, -5, 292, 295}};
            for (const zs::Rect& box : boxes) {
                zs::SkewWindow w{};
                w.box = box;
                ASSERT_EQ(zs::AnalyseWindow(mp, &w), 0);
                for (int32_t choice : {0, 1}) {
                    w.choice = choice;
                    double sum[zs::kMatchOffsets] = {}, plain[zs::kMatchOffsets] = {};
                    for (int32_t distance : {120, 100, 80}) {
                        ASSERT_EQ(zs::AddRefinedCurve(mp, w, distance, sum), 0);
                        skewref::AddRefinedCurve(s[0], s[1], depth, rows, box, choice, distance, plain);
                    }
                    for (int32_t k = 0; k < zs::kMatchOffsets; ++k)
                        ASSERT_EQ(sum[k], plain[k]) << s[0] << "x" << s[1] << " depth " << depth
                                                    << " choice " << choice << " offset " << k;
                }
            }
        }
    }
}

TEST(GreySkew, SharpeningOfAOneWindowPageUsesTheWholeBlock) {
    // A page under 300 pixels a side is one window; at the shorter
    // distances every pixel compared stays on the page even with the block
    // one column and one row larger than the first curves' one, and the
    // larger block is matched.  This 252 x 218 page, drawn at -4.94
    // degrees, then gives -4.95 (a drift of 13 rows over 150); the clipped
    // block gave -3.81.
    const zstest::Page page = skewtest::SkewedTextPage(252, 218, -4.94, 5);
    const DeepImage deep(page, 8);
    const zs::MatchPage mp{252, 218, 8, deep.rows()};
    const zs::Rect window{0, 0, 252, 218};
    EXPECT_EQ(zs::MatchBlock(mp, window), (zs::Rect{50, 50, 101, 67}));
    for (bool horizontal : {false, true})
        EXPECT_EQ(zs::RefineBlock(mp, window, horizontal, 120), (zs::Rect{50, 50, 102, 68}));
    SkewParams p = SkewRecord(252, 218, 8, deep.rows());
    ASSERT_EQ(AutoDetect(&p), ZEFSEG_OK);
    EXPECT_NEAR(p.angle, std::atan2(-13.0, 150.0) * 180.0 / 3.141592653589793, 1e-9);
}

}  // namespace
