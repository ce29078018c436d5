// Tests of the first two steps: loose marks set aside, lines grouped into
// paragraphs.
#include "para_fixture.h"

using namespace zs;
using zstest::Box;
using zstest::ParaTest;

namespace {

TEST_F(ParaTest, SplitKeepsMarksBigEnoughAndLeavesTheLinesInOrder) {
    AddLine({100, 100, 400, 120}, KindHLine);
    AddLine({500, 100, 503, 400}, KindThinV);  // 3 wide: dropped whatever its length
    AddLine({600, 100, 605, 104}, KindSmall);  // 5 x 4 = 20 < 10 * 10 / 4: dropped
    AddLine({600, 200, 605, 205}, KindSmall);  // 25: kept
    AddLine({100, 300, 130, 330}, KindChar);
    AddLine({700, 100, 900, 104}, KindThinH);
    ASSERT_TRUE(SplitLineArray());
    const LayoutState& st = Layout();
    ASSERT_EQ(st.lineArray.count, 2);
    EXPECT_EQ(st.lineArray[0].kind, KindHLine);
    EXPECT_EQ(st.lineArray[1].kind, KindChar);
    ASSERT_EQ(st.looseRegions.count, 2);
    EXPECT_EQ(st.looseRegions[0].box, (Rect{600, 200, 605, 205}));
    EXPECT_EQ(st.looseRegions[1].kind, KindThinH);
}

TEST_F(ParaTest, LinesAtOnePitchBecomeOneParagraphWithTheirStatistics) {
    // Five lines 20 high at a pitch of 30, out of order, and a line of
    // another column on the same rows.
    const int32_t order[] = {0, 2, 1, 4, 3};
    for (int32_t k : order) AddLine({100, 100 + 30 * k, 500, 120 + 30 * k}, KindHLine);
    AddLine({700, 100, 1000, 120}, KindHLine);
    ASSERT_TRUE(GroupLines());
    EXPECT_EQ(Layout().lineArray.count, 0);
    ASSERT_EQ(Paras().count, 2);
    const Paragraph& p = Paras()[0];
    EXPECT_EQ(p.box, (Rect{100, 100, 500, 240}));
    EXPECT_EQ(p.kind, ParaHText);
    EXPECT_EQ(p.lineCount, 5);
    EXPECT_EQ(p.sizeSum, 100);
    EXPECT_EQ(p.gapSum, 40);
    EXPECT_EQ(Paras()[1].lineCount, 1);
}

TEST_F(ParaTest, LinesOfOtherEdgesSizesOrPitchStayApart) {
    AddLine({100, 100, 500, 120}, KindHLine);
    AddLine({100, 130, 500, 150}, KindHLine);   // joins: gap 10
    AddLine({130, 160, 500, 180}, KindHLine);   // left edge 30 off (limit 10)
    AddLine({100, 220, 500, 240}, KindHLine);   // gap 70 > 20 + 10
    AddLine({100, 250, 500, 290}, KindHLine);   // twice the height, gap 10
    ASSERT_TRUE(GroupLines());
    ASSERT_EQ(Paras().count, 4);
    EXPECT_EQ(Paras()[0].lineCount, 2);
    EXPECT_EQ(Paras()[0].box, (Rect{100, 100, 500, 150}));
}

TEST_F(ParaTest, AShortLineStartsUndeterminedTextThatStillCollectsLines) {
    // 25 wide < 20 * 3 / 2 = 30.
    AddLine({100, 100, 125, 120}, KindHLine);
    AddLine({100, 130, 126, 150}, KindHLine);
    AddLine({100, 160, 124, 180}, KindChar);
    ASSERT_TRUE(GroupLines());
    ASSERT_EQ(Paras().count, 1);
    EXPECT_EQ(Paras()[0].kind, ParaText);
    EXPECT_EQ(Paras()[0].lineCount, 3);
}

TEST_F(ParaTest, TouchingLinesJoinOnlyByOverlap) {
    AddLine({100, 100, 500, 120}, KindHLine);
    AddLine({100, 120, 500, 140}, KindHLine);  // gap 0: neither rule
    AddLine({300, 300, 700, 320}, KindHLine);
    AddLine({300, 318, 700, 338}, KindHLine);  // overlaps and reaches 18 below: a line
    AddLine({500, 600, 900, 620}, KindHLine);
    AddLine({501, 602, 903, 621}, KindHLine);  // within 4 pixels: only rounds the box
    ASSERT_TRUE(GroupLines());
    ASSERT_EQ(Paras().count, 4);
    EXPECT_EQ(Paras()[0].lineCount, 1);
    EXPECT_EQ(Paras()[1].lineCount, 1);
    const Paragraph& crossing = Paras()[2];
    EXPECT_EQ(crossing.lineCount, 2);
    EXPECT_EQ(crossing.box, (Rect{300, 300, 700, 338}));
    // The gap added is the paragraph's spacing at the time (its mean size).
    EXPECT_EQ(crossing.gapSum, 20);
    const Paragraph& inner = Paras()[3];
    EXPECT_EQ(inner.lineCount, 1);
    EXPECT_EQ(inner.gapSum, 0);
    EXPECT_EQ(inner.box, (Rect{500, 600, 903, 621}));
}

TEST_F(ParaTest, VerticalLinesAlignWithTheSeedLine) {
    // Columns 20 wide at a pitch of 30, right to left; the third column
    // is 8 pixels shorter at the top than the seed: still within 20 / 2.
    AddLine({500, 100, 520, 400}, KindVLine);
    AddLine({470, 100, 490, 400}, KindVLine);
    AddLine({440, 108, 460, 400}, KindVLine);
    AddLine({410, 112, 430, 400}, KindVLine);  // 12 off the seed
    ASSERT_TRUE(GroupLines());
    ASSERT_EQ(Paras().count, 2);
    EXPECT_EQ(Paras()[0].kind, ParaVText);
    EXPECT_EQ(Paras()[0].lineCount, 3);
    EXPECT_EQ(Paras()[0].sizeSum, 60);
    EXPECT_EQ(Paras()[0].box, (Rect{440, 100, 520, 400}));
}

TEST_F(ParaTest, ARejectedRecordBecomesAnInertParagraph) {
    AddLine({100, 100, 500, 120}, KindRemoved);
    AddLine({100, 130, 500, 150}, KindHLine);
    AddLine({100, 300, 200, 400}, KindLarge);
    ASSERT_TRUE(GroupLines());
    ASSERT_EQ(Paras().count, 3);
    EXPECT_EQ(Paras()[0].kind, ParaRemoved);
    EXPECT_EQ(Paras()[1].lineCount, 1);  // kind 0 collects nothing and joins nothing
    EXPECT_EQ(Paras()[2].sizeSum, 0);
    CompactParagraphs();
    EXPECT_EQ(Paras().count, 2);
}

TEST_F(ParaTest, EmptyLineArrayGivesNoRegions) {
    AddLoose({100, 100, 108, 108}, KindSmall);
    EXPECT_EQ(MergePara(), 1);
    ASSERT_EQ(Layout().outRegions.count, 1);
    EXPECT_EQ(Layout().outRegions[0].kind, KindSmall);
    EXPECT_EQ(Paras().count, 0);
    EXPECT_EQ(Paras().items, nullptr);
    EXPECT_EQ(Layout().looseRegions.items, nullptr);
    EXPECT_EQ(Layout().lineArray.items, nullptr);
}

}  // namespace
