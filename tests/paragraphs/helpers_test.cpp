// Tests of the helpers every paragraph step shares: line sizes, nearest
// neighbours, overlap tests and the ink tests on the page.
#include <random>

#include "para_fixture.h"
#include "textcheck/textcheck.h"

using namespace zs;
using zstest::Box;
using zstest::ParaTest;

namespace {

// Orientation 4 is horizontal and 5 vertical; other values are undetermined. A KindHLine gives its
// height even under orientation 5, while a KindChar follows the orientation. Undetermined, 31 by
// 20 counts as elongated and gives 20, but 30 by 20, exactly one and a half, gives the mean 25.
// The mean rounds down: 6 by 9 gives 7. In the last row the expected value equals the orientation
// passed in.
TEST(LineSize, DependsOnTheLineKindAndTheOrientation) {
    struct Case {
        uint8_t kind;
        int32_t w, h, orientation, expected;
    } cases[] = {
        {KindLarge, 50, 40, 4, 0},   {KindRule, 50, 4, 4, 0},    {KindHLine, 300, 22, 5, 22},
        {KindThinV, 3, 80, 5, 80},   {KindVLine, 24, 300, 4, 24}, {KindThinH, 80, 3, 4, 80},
        {KindSmall, 6, 9, 4, 7},     {KindChar, 30, 18, 4, 18},  {KindChar, 30, 18, 5, 30},
        // Undetermined: the short side when elongated, else the mean side.
        {KindChar, 31, 20, 6, 20},   {KindChar, 30, 20, 6, 25},  {KindChar, 20, 30, 1, 25},
        {KindRemoved, 10, 10, 4, 4}, {KindTable, 90, 90, 5, 5},
    };
    for (const Case& c : cases) {
        // The box starts at 100, not 0, so a size read from the right or bottom edge alone would
        // fail.
        RegionRecord r{Rect{100, 100, 100 + c.w, 100 + c.h}, c.kind};
        EXPECT_EQ(LineSize(r, c.orientation), c.expected)
            << int(c.kind) << " " << c.w << "x" << c.h << " orientation " << c.orientation;
    }
}

// The order of the calls matters: nearRight and tieRight both start at 320, 20 pixels from the
// right edge at 300, and nearRight must win because it was added first.
TEST_F(ParaTest, NearestParagraphsTakeTheSmallestGapAndTheFirstOfEqualGaps) {
    const int32_t self = AddPara({200, 200, 300, 240}, ParaHText, 40, 0, 1);
    const int32_t farRight = AddPara({400, 200, 450, 240}, ParaHText, 40, 0, 1);
    const int32_t nearRight = AddPara({320, 210, 350, 230}, ParaHText, 20, 0, 1);
    const int32_t tieRight = AddPara({320, 200, 330, 220}, ParaHText, 20, 0, 1);
    const int32_t above = AddPara({200, 100, 260, 150}, ParaPicture, 0, 0, 1);
    AddPara({500, 500, 600, 600}, ParaHText, 40, 0, 1);  // diagonal: on no side
    AddPara({220, 300, 280, 330}, ParaRemoved, 30, 0, 1);
    (void)farRight;
    (void)tieRight;

    // The index of the paragraph itself is passed along with its box to keep it out of its own
    // search.
    NearestSlots n = FindNearestParagraphs(Paras()[self].box, self, false);
    EXPECT_EQ(n.index[SideRight], nearRight);
    EXPECT_EQ(n.gap[SideRight], 20);
    EXPECT_EQ(n.index[SideAbove], above);
    EXPECT_EQ(n.gap[SideAbove], 50);
    EXPECT_EQ(n.index[SideLeft], -1);
    EXPECT_EQ(n.index[SideBelow], -1);  // the removed paragraph does not count

    n = FindNearestParagraphs(Paras()[self].box, self, true);
    EXPECT_EQ(n.index[SideAbove], -1);  // pictures are not text
}

// The rectangle u is the union of paragraphs 0 and 1, the pair a caller would be about to join, so
// their own indices are left out of the test. Paragraph 2 lies inside u and counts as overlapping
// until its index is excluded too.
TEST_F(ParaTest, OverlapTestsExcludeTheirPairAndRemovedParagraphs) {
    AddPara({0, 0, 100, 100}, ParaHText, 20, 0, 1);
    AddPara({90, 0, 200, 100}, ParaHText, 20, 0, 1);
    AddPara({40, 40, 60, 60}, ParaText, 20, 0, 1);
    AddPara({150, 50, 400, 80}, ParaRemoved, 20, 0, 1);
    const Rect u{0, 0, 200, 100};
    EXPECT_TRUE(OverlapsOther(u, 0, 1));
    EXPECT_FALSE(OverlapsOther(u, 0, 1, 2));
    // The small paragraph lies inside the union: it does not protrude.
    EXPECT_FALSE(ProtrudesInto(u, 0, 1));
    // Once alive, this paragraph overlaps u from 150 to 200 and sticks out to 400. Reviving it
    // earlier would turn the second overlap check above true.
    Paras()[3].kind = ParaHText;
    EXPECT_TRUE(ProtrudesInto(u, 0, 1));
    // Touching borders do not overlap.
    EXPECT_FALSE(OverlapsOther(Rect{400, 0, 500, 100}, -1));
}

TEST_F(ParaTest, LineFitsRegularLinesOfTheExpectedSize) {
    const Box block = DrawLines(100, 100, 5, 20, 30);
    EXPECT_TRUE(LineFits(ToRect(block), 20, true));
    EXPECT_TRUE(LineFits(ToRect(block), 26, true));
    EXPECT_FALSE(LineFits(ToRect(block), 40, true));
    EXPECT_FALSE(LineFits(ToRect(block), 10, true));
    // A heading twice the size of the lines spoils the spread.
    page.TextRow(100, 260, 10, 20, 44, 6);
    // The expected size still suits five of the six lines, so a matching majority is not enough.
    const Box withLarge = Union(block, {100, 260, 360, 304});
    EXPECT_FALSE(LineFits(ToRect(withLarge), 20, true));
    // Blank boxes never fit.
    EXPECT_FALSE(LineFits(Rect{800, 800, 900, 900}, 20, true));
}

// The side tells where the second box lies as seen from the first, so exchanging the boxes also
// means exchanging SideRight for SideLeft.
TEST_F(ParaTest, RowsAgreeForTwoPiecesOfTheSameLines) {
    std::vector<Box> left, right;
    const Box a = DrawLines(100, 100, 4, 8, 30, 20, &left);
    const Box b = DrawLines(400, 100, 4, 8, 30, 20, &right);
    EXPECT_TRUE(RowsAgree(ToRect(a), ToRect(b), SideRight));
    EXPECT_TRUE(RowsAgree(ToRect(b), ToRect(a), SideLeft));
    // Pieces whose lines sit half a pitch apart do not agree.
    const Box c = DrawLines(700, 115, 4, 8, 30);
    // The shift is 15 of a pitch of 30, which puts the lines of one piece across the blank rows of
    // the other.
    EXPECT_FALSE(RowsAgree(ToRect(b), ToRect(c), SideRight));
    // Ink between the pieces.
    page.FillRect({350, 150, 352, 152});
    // Ink stays on the page once drawn, so this check has to follow the ones that expect
    // agreement.
    EXPECT_FALSE(RowsAgree(ToRect(a), ToRect(b), SideRight));
}

// The same test turned by a quarter: the pieces lie one below the other and share columns, so the
// side is SideBelow or, with the boxes exchanged, SideAbove.
TEST_F(ParaTest, ColumnsAgreeForTwoPiecesOfTheSameColumns) {
    const Box a = DrawColumns(400, 100, 4, 6, 30);
    const Box b = DrawColumns(400, 400, 4, 6, 30);
    EXPECT_TRUE(ColumnsAgree(ToRect(a), ToRect(b), SideBelow));
    EXPECT_TRUE(ColumnsAgree(ToRect(b), ToRect(a), SideAbove));
    const Box c = DrawColumns(415, 700, 4, 6, 30);
    EXPECT_FALSE(ColumnsAgree(ToRect(b), ToRect(c), SideBelow));
    // The spot lies in the space between the two pieces, and a mere 2 by 2 pixels there are enough
    // to refuse them.
    page.FillRect({300, 300, 302, 302});
    EXPECT_FALSE(ColumnsAgree(ToRect(a), ToRect(b), SideBelow));
}

// MeasureTextLines serves as the reference for MeasureBox. The page mixes regular lines, columns,
// a taller row and scattered noise, so the boxes meet regular and irregular runs. Measuring 400
// boxes of changing size in a row would also reveal anything left over from an earlier box.
TEST_F(ParaTest, BoxMeasurementWithScratchBuffersEqualsTheTextLineMeasurement) {
    DrawLines(100, 100, 8, 30, 34);
    DrawColumns(1150, 100, 6, 20, 32);
    page.TextRow(100, 500, 12, 30, 44, 8);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> pct(0, 99);
    // About 4 percent of the pixels in this strip are set, since pct draws 0 to 99 and four of
    // those values pass.
    for (int32_t y = 600; y < 1000; ++y)
        for (int32_t x = 0; x < 1200; ++x)
            if (pct(rng) < 4) page.Set(x, y);
    std::uniform_int_distribution<int32_t> px(0, kWidth - 1), py(0, kHeight - 1);
    for (int32_t k = 0; k < 400; ++k) {
        int32_t x0 = px(rng), x1 = px(rng), y0 = py(rng), y1 = py(rng);
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        // The right and bottom edges are exclusive. Adding 1 keeps the box at least one pixel wide
        // and high when both draws are equal, and lets it reach the page border at kWidth and
        // kHeight.
        const Rect box{x0, y0, x1 + 1, y1 + 1};
        for (bool horizontal : {true, false}) {
            LineRunStats a{}, b{};
            ASSERT_TRUE(MeasureBox(&a, box, horizontal));
            ASSERT_EQ(MeasureTextLines(&b, page.rows(), box, horizontal), 1);
            EXPECT_EQ(a.meanRun, b.meanRun);
            EXPECT_EQ(a.meanGap, b.meanGap);
            EXPECT_EQ(a.maxRun, b.maxRun);
            EXPECT_EQ(a.minRun, b.minRun);
            EXPECT_EQ(a.runCount, b.runCount);
            EXPECT_EQ(a.refined, b.refined);
            EXPECT_EQ(a.spread, b.spread);
        }
    }
}

}  // namespace
