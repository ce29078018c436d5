// Tests of the table checker's geometry on hand-made ruling lines: the
// crossing point, the crossing counts, the five tests and the cascade.
#include <gtest/gtest.h>

#include <new>

#include <climits>
#include <vector>

#include "table/table.h"
#include "table_segments.h"

using namespace zs;
using tabletest::Grid;
using tabletest::HLine;
using tabletest::Segment;
using tabletest::VLine;

namespace {

class TableDecideTest : public ::testing::Test {
protected:
    tabletest::TypicalSize typ_{20};
    CTableChecker checker_;
    const Rect box_{95, 95, 905, 505};
};

TEST(LineIntersection, MeetsWhereTheInfiniteLinesCross) {
    struct Case {
        LineSegment a, b;
        int32_t x, y;
    } cases[] = {
        {HLine(100, 500, 200), VLine(300, 50, 400), 300, 200},
        {VLine(300, 50, 400), HLine(100, 500, 200), 300, 200},
        // Beyond both segments' ends: the infinite lines still cross.
        {HLine(100, 200, 50), VLine(700, 300, 400), 700, 50},
        // A skewed rule against an upright one, either way round.
        {Segment(0, 0, 100, 10), VLine(50, -50, 50), 50, 5},
        {VLine(50, -50, 50), Segment(0, 0, 100, 10), 50, 5},
        // Rounded by adding 0.5 and truncating: 2.5 -> 3, 1.5 -> 2.
        {Segment(0, 0, 10, 5), VLine(5, 0, 10), 5, 3},
        {Segment(0, 0, 10, 5), VLine(3, 0, 10), 3, 2},
        // Both skewed.
        {Segment(0, 0, 100, 100), Segment(0, 100, 100, 0), 50, 50},
    };
    for (const Case& c : cases) {
        const LinePoint p = CTableChecker::LineIntersection(c.a, c.b);
        EXPECT_EQ(p.x, c.x) << c.a.x1 << "," << c.a.y1 << " " << c.b.x1 << "," << c.b.y1;
        EXPECT_EQ(p.y, c.y) << c.a.x1 << "," << c.a.y1 << " " << c.b.x1 << "," << c.b.y1;
    }
}

TEST(LineIntersection, ParallelLinesGiveMinusOne) {
    for (const auto& [a, b] : {std::pair{HLine(0, 100, 10), HLine(50, 300, 90)},
                               std::pair{VLine(10, 0, 100), VLine(90, 5, 50)},
                               std::pair{Segment(0, 0, 10, 20), Segment(5, 0, 15, 20)}}) {
        const LinePoint p = CTableChecker::LineIntersection(a, b);
        EXPECT_EQ(p.x, -1);
        EXPECT_EQ(p.y, -1);
    }
}

TEST(LineIntersection, FarCrossingOfNearlyParallelLinesStaysInRange) {
    // Rules one pixel out of parallel over 2e9 pixels cross ~1e10 away.
    const LineSegment a = Segment(0, 0, 2000000000, 1);
    const LineSegment b = HLine(0, 2000000000, 5);
    const LinePoint p = CTableChecker::LineIntersection(a, b);
    EXPECT_EQ(p.x, INT32_MAX);
    EXPECT_EQ(p.y, 5);
    const LinePoint q = CTableChecker::LineIntersection(Segment(0, 0, 2000000000, -1), b);
    EXPECT_EQ(q.x, INT32_MIN);
    // Such a crossing lies on neither line.
    EXPECT_EQ(CTableChecker::CrossingsOfHorizontal(HLine(0, 1000, 5), SegmentList{a}), 0);
}

TEST(LineCrossings, CountOnlyAlongTheCountingLineWithFivePixelsSlack) {
    const LineSegment v = VLine(300, 100, 400);
    const SegmentList h{HLine(100, 500, 94), HLine(100, 500, 95), HLine(400, 500, 250),
                        HLine(100, 500, 405), HLine(100, 500, 406)};
    // y 95 and 405 are within the slack; the line at x 400..500 does not
    // reach the vertical but its line crosses it within its length.
    EXPECT_EQ(CTableChecker::CrossingsOfVertical(v, h), 3);
    const LineSegment hl = HLine(100, 500, 200);
    const SegmentList vs{VLine(94, 0, 50), VLine(95, 0, 50), VLine(505, 300, 400),
                         VLine(506, 0, 500)};
    EXPECT_EQ(CTableChecker::CrossingsOfHorizontal(hl, vs), 2);
    EXPECT_EQ(CTableChecker::CrossingsOfHorizontal(hl, SegmentList{}), 0);
}

TEST(SegmentLength, TruncatesTheFloatLength) {
    EXPECT_EQ(CTableChecker::SegmentLength(HLine(100, 900, 5)), 800);
    EXPECT_EQ(CTableChecker::SegmentLength(Segment(0, 0, 3, 4)), 5);
    EXPECT_EQ(CTableChecker::SegmentLength(Segment(0, 0, 10, 10)), 14);  // 14.14
    EXPECT_EQ(CTableChecker::SegmentLength(VLine(7, 0, 30000)), 30000);
    EXPECT_EQ(CTableChecker::SegmentLength(Segment(0, 0, 60000, 60000)), 84852);
}

TEST_F(TableDecideTest, ThreeFullWidthRulesAreATable) {
    SegmentList h{HLine(100, 900, 100), HLine(100, 900, 140), HLine(100, 900, 700)};
    SegmentList v;
    EXPECT_TRUE(checker_.ThreeRuleTest(h, v));
    EXPECT_EQ(checker_.Decide(h, v, box_), 1);
}

TEST_F(TableDecideTest, ThreeRuleTestRejectsOtherShapes) {
    struct Case {
        const char* what;
        SegmentList h, v;
    } cases[] = {
        {"a vertical crossing two rules",
         {HLine(100, 900, 100), HLine(100, 900, 140), HLine(100, 900, 700)},
         {VLine(500, 90, 150)}},
        {"rules of 400 pixels",
         {HLine(100, 500, 100), HLine(100, 500, 140), HLine(100, 500, 700)},
         {}},
        {"four rules of the longest length",
         {HLine(100, 900, 100), HLine(100, 900, 140), HLine(100, 900, 400), HLine(100, 900, 700)},
         {}},
        {"two rules of the longest length",
         {HLine(100, 900, 100), HLine(100, 885, 140), HLine(100, 900, 700)},
         {}},
        {"ends shifted by 21",
         {HLine(100, 900, 100), HLine(121, 915, 140), HLine(100, 900, 700)},
         {}},
        {"rules closer than a character",
         {HLine(100, 900, 100), HLine(100, 900, 119), HLine(100, 900, 700)},
         {}},
    };
    for (const Case& c : cases) EXPECT_FALSE(checker_.ThreeRuleTest(c.h, c.v)) << c.what;
    // Within the limits: lengths within 14, ends within 20, a vertical
    // crossing one rule, shorter rules beside them.
    SegmentList h{HLine(100, 900, 100), HLine(400, 600, 120), HLine(120, 914, 140),
                  HLine(105, 905, 700)};
    SegmentList v{VLine(500, 150, 690)};
    EXPECT_TRUE(checker_.ThreeRuleTest(h, v));
}

TEST_F(TableDecideTest, FullGridIsATable) {
    SegmentList h, v;
    Grid(100, 100, 900, 500, 5, 4, h, v);
    EXPECT_FALSE(checker_.ThreeRuleTest(h, v));
    EXPECT_EQ(checker_.Decide(h, v, box_), 1);
    EXPECT_EQ(h.size(), 5u);
    EXPECT_EQ(v.size(), 4u);
}

TEST_F(TableDecideTest, DoubledRulesMakeAFrameNotATable) {
    // Each horizontal rule drawn twice, 3 pixels apart: three close pairs.
    SegmentList h, v;
    for (int32_t y : {100, 300, 500}) {
        h.push_back(HLine(100, 900, y));
        h.push_back(HLine(100, 900, y + 3));
    }
    for (int32_t x : {100, 500, 900}) v.push_back(VLine(x, 100, 503));
    EXPECT_EQ(checker_.Decide(h, v, box_), 2);
    // Two pairs are still a table.
    h.erase(h.begin() + 5);
    EXPECT_EQ(checker_.Decide(h, v, box_), 1);
}

TEST_F(TableDecideTest, DoubleRuleTestCountsHeavyRulesAndVerticalPairs) {
    // 30 pixels apart but 12 thick: 30 / 3 = 10 < 12.
    SegmentList h{HLine(100, 900, 100, 12.0), HLine(100, 900, 130, 2.0),
                  HLine(100, 900, 300, 2.0), HLine(100, 900, 330, 12.0),
                  HLine(100, 900, 500, 2.0)};
    SegmentList one{VLine(100, 100, 500)};
    EXPECT_TRUE(checker_.DoubleRuleTest(h, one));  // two pairs
    // The vertical pairs count only with two verticals or more.
    SegmentList v{VLine(100, 100, 500), VLine(104, 100, 500)};
    EXPECT_FALSE(checker_.DoubleRuleTest(h, v));
    // Pairs that run side by side for less than typ do not count.
    SegmentList apart{HLine(100, 300, 100), HLine(281, 500, 102), HLine(100, 900, 300),
                      HLine(100, 900, 302), HLine(100, 900, 500), HLine(100, 900, 502)};
    EXPECT_TRUE(checker_.DoubleRuleTest(apart, SegmentList{}));
    apart[1].x1 = 280;
    EXPECT_FALSE(checker_.DoubleRuleTest(apart, SegmentList{}));
}

TEST_F(TableDecideTest, GroupTestKeepsTheLargestGridReachingTheEdges) {
    // A 4 x 3 grid over the box and, apart from it, an underline and a
    // short rule crossing it alone.
    SegmentList h, v;
    Grid(100, 100, 900, 400, 4, 3, h, v);
    h.push_back(HLine(300, 700, 480));  // crosses nothing: a group of its own
    v.push_back(VLine(850, 470, 500));  // a short vertical below the grid
    h.push_back(HLine(820, 880, 490));  // and a short rule crossing it
    SegmentList hIn = h, vIn = v;
    EXPECT_TRUE(checker_.GroupTest(hIn, vIn, box_));
    EXPECT_EQ(hIn.size(), 4u);
    EXPECT_EQ(vIn.size(), 3u);
    for (const LineSegment& s : hIn) EXPECT_LE(s.y1, 400);
}

TEST_F(TableDecideTest, GroupTestFailsForAGridAwayFromTheEdges) {
    // The largest group sits in one corner: it reaches two sides only.
    SegmentList h, v;
    Grid(100, 100, 400, 250, 3, 3, h, v);
    h.push_back(HLine(600, 890, 480));
    const SegmentList hBefore = h, vBefore = v;
    EXPECT_FALSE(checker_.GroupTest(h, v, box_));
    EXPECT_EQ(h.size(), hBefore.size());
    EXPECT_EQ(v.size(), vBefore.size());
    EXPECT_EQ(checker_.Decide(h, v, box_), 2);
}

TEST_F(TableDecideTest, GroupTestWithOneGroupDropsOnlyLooseVerticals) {
    SegmentList h, v;
    Grid(100, 100, 900, 500, 3, 3, h, v);
    v.push_back(VLine(950, 100, 500));  // right of every horizontal: crosses none
    EXPECT_TRUE(checker_.GroupTest(h, v, box_));
    EXPECT_EQ(h.size(), 3u);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2].x1, 900);
}

TEST_F(TableDecideTest, GroupTestJoinsCrossedLinesIntoTheLowestGroup) {
    // h0 crosses v0 (group 0), h1 crosses v1 (group 1), h2 crosses both:
    // v1 moves to group 0, h1 keeps group 1 and is left alone.
    const Rect box{95, 95, 905, 505};
    SegmentList h{HLine(100, 300, 100), HLine(700, 900, 300), HLine(100, 900, 500)};
    SegmentList v{VLine(200, 100, 500), VLine(800, 300, 500)};
    EXPECT_TRUE(checker_.GroupTest(h, v, box));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].y1, 100);
    EXPECT_EQ(h[1].y1, 500);
    EXPECT_EQ(v.size(), 2u);
}

TEST_F(TableDecideTest, GroupTestOutOfMemoryThrowsLeavingTheListsAlone) {
    SegmentList h, v;
    Grid(100, 100, 900, 400, 4, 3, h, v);
    h.push_back(HLine(300, 700, 480));
    const size_t hSize = h.size(), vSize = v.size();
    bool succeeded = false;
    for (long allowed = 0; allowed < 200 && !succeeded; ++allowed) {
        AllocHookArm(allowed);
        bool passed = false, threw = false;
        try {
            passed = checker_.GroupTest(h, v, box_);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const long injected = AllocHook().failuresInjected;
        AllocHookReset();
        if (injected == 0) {
            EXPECT_TRUE(passed);
            succeeded = true;
            break;
        }
        // Running out of memory is no verdict: it fails the step.
        EXPECT_TRUE(threw) << allowed;
        EXPECT_EQ(h.size(), hSize);
        EXPECT_EQ(v.size(), vSize);
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(TableDecideTest, CrossingTestNeedsCells) {
    struct Case {
        const char* what;
        SegmentList h, v;
        bool pass;
    } cases[] = {
        {"three rules with one vertical through them",
         {HLine(100, 900, 100), HLine(100, 900, 300), HLine(100, 900, 500)},
         {VLine(500, 100, 500)}, true},
        {"three rules with two verticals through them",
         {HLine(100, 900, 100), HLine(100, 900, 300), HLine(100, 900, 500)},
         {VLine(300, 100, 500), VLine(600, 100, 500)}, true},
        {"verticals crossing two rules each",
         {HLine(100, 900, 100), HLine(100, 900, 300), HLine(100, 900, 500)},
         {VLine(300, 100, 300), VLine(600, 300, 500)}, false},
        {"one rule crossed by three short verticals",
         {HLine(100, 900, 100), HLine(100, 900, 300), HLine(100, 900, 500)},
         {VLine(300, 280, 320), VLine(500, 280, 320), VLine(700, 280, 320)}, false},
        {"one rule crossed by three, one vertical crossing two",
         {HLine(100, 900, 100), HLine(100, 900, 300), HLine(100, 900, 500)},
         {VLine(300, 100, 320), VLine(500, 280, 320), VLine(700, 280, 320)}, true},
        {"no verticals", {HLine(100, 900, 100), HLine(100, 900, 300)}, {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(checker_.CrossingTest(c.h, c.v), c.pass) << c.what;
}

TEST_F(TableDecideTest, SingleVerticalWithLinesStartingAtItIsNoTable) {
    SegmentList v{VLine(100, 100, 600)};
    SegmentList h;
    for (int32_t i = 0; i < 6; ++i) h.push_back(HLine(101 + i * 3, 800, 100 + i * 100));
    EXPECT_FALSE(checker_.SingleVerticalTest(h, v));  // 6 > 4
    h[0].x1 = 130;
    h[1].x1 = 120;  // 20 away: no longer starting at the vertical
    EXPECT_TRUE(checker_.SingleVerticalTest(h, v));   // 4 <= 4
    v.push_back(VLine(800, 100, 600));
    h[0].x1 = h[1].x1 = 100;
    EXPECT_TRUE(checker_.SingleVerticalTest(h, v));   // two verticals
}

TEST_F(TableDecideTest, CascadeStopsAtTheFirstFailingTest) {
    // A tree: one vertical with rules hanging off it, reaching the edges.
    SegmentList v{VLine(100, 100, 500)};
    SegmentList h;
    for (int32_t i = 0; i < 5; ++i) h.push_back(HLine(100, 900 - i * 40, 100 + i * 100));
    EXPECT_TRUE(checker_.GroupTest(h, v, box_));
    EXPECT_TRUE(checker_.CrossingTest(h, v));
    EXPECT_EQ(checker_.Decide(h, v, box_), 2);
}

}  // namespace
