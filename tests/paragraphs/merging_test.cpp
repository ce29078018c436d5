// Tests of the three merging steps: stacking paragraphs of one
// orientation, joining small fragments, joining pieces side by side.
#include <random>

#include "para_fixture.h"

using namespace zs;
using zstest::Box;
using zstest::ParaTest;

namespace {

TEST_F(ParaTest, MergeStacksALineBelowAtUpToTwiceThePitch) {
    // Three lines at gap 10, then one more line at gap 20: |20 - 10| is
    // exactly the spacing, which horizontal text still accepts.
    const Box q = DrawLines(100, 100, 3, 10, 30);
    const Box r = page.TextRow(100, 200, 9, 20, 20, 6);
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(r, ParaHText, 1, 20, 0);
    ASSERT_TRUE(MergeParagraphs());
    ASSERT_EQ(Paras().count, 1);
    const Paragraph& p = Paras()[0];
    EXPECT_EQ(zstest::ToBox(p.box), Union(q, r));
    EXPECT_EQ(p.lineCount, 4);
    EXPECT_EQ(p.sizeSum, 80);
    EXPECT_EQ(p.gapSum, 40);
}

TEST_F(ParaTest, MergeRejectsAVerticalPairAtExactlyTwiceThePitch) {
    const Box q = DrawColumns(500, 100, 3, 10, 30);
    const Box r = page.TextColumn(380, 100, 9, 20, 20, 6);
    AddBlock(q, ParaVText, 3, 20, 10);
    AddBlock(r, ParaVText, 1, 20, 0);
    ASSERT_TRUE(MergeParagraphs());
    EXPECT_EQ(Paras().count, 2);
    // At a gap of 19 the pair merges.
    Paras()[1].box.left += 1;
    Paras()[1].box.right += 1;
    ASSERT_TRUE(MergeParagraphs());
    EXPECT_EQ(Paras().count, 1);
}

TEST_F(ParaTest, MergeLeavesParagraphsWithIdenticalEdges) {
    const Box q = DrawLines(100, 100, 3, 10, 30);
    const Box r = page.TextRow(100, 190, 10, 20, 20, 6);
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(r, ParaHText, 1, 20, 0);
    ASSERT_TRUE(MergeParagraphs());
    EXPECT_EQ(Paras().count, 2);
}

TEST_F(ParaTest, MergeRefusesToSwallowAForeignThirdParagraph) {
    const Box q = DrawLines(100, 100, 3, 10, 30);
    const Box r = page.TextRow(100, 190, 9, 20, 20, 6);
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(r, ParaHText, 1, 20, 0);
    AddPara({330, 170, 345, 200}, ParaPicture, 0, 0, 1);
    ASSERT_TRUE(MergeParagraphs());
    EXPECT_EQ(Paras().count, 3);
    // Undetermined text of the same size inside the union is taken along.
    Paras()[2].kind = ParaText;
    Paras()[2].sizeSum = 20;
    ASSERT_TRUE(MergeParagraphs());
    ASSERT_EQ(Paras().count, 1);
    EXPECT_EQ(Paras()[0].lineCount, 5);
}

TEST_F(ParaTest, ACharacterBesideAOneLineParagraphJoinsItWhenHorizontalTextIsAllowed) {
    for (bool allow : {true, false}) {
        ReleaseCallStorage();
        Layout().allowHorizontalText = allow;
        AddPara({100, 100, 400, 120}, ParaHText, 20, 0, 1);
        AddPara({400, 100, 418, 120}, ParaText, 20, 0, 1);  // gap 0
        JoinSmallParagraphs();
        if (allow) {
            EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(4, {100, 100, 418, 120})}));
        } else {
            EXPECT_EQ(Paras().count, 2);
        }
    }
}

TEST_F(ParaTest, TwoCharactersBecomeALineOfTheirArrangement) {
    AddPara({100, 100, 120, 120}, ParaText, 20, 0, 1);
    AddPara({100, 125, 120, 145}, ParaText, 20, 0, 1);  // below
    AddPara({300, 100, 320, 120}, ParaText, 20, 0, 1);
    AddPara({325, 100, 345, 120}, ParaText, 20, 0, 1);  // beside
    JoinSmallParagraphs();
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(5, {100, 100, 120, 145}),
                                                    Desc(4, {300, 100, 345, 120})}));
}

TEST_F(ParaTest, AParagraphMadeALineByAJoinTakesTheNextCharacterInTheSameTurn) {
    // Undetermined text of two lines takes the character below it and
    // becomes vertical text of two lines, which would not start a turn of
    // its own; its turn goes on as vertical text and takes the third
    // character too.  Left for a later turn, the third character would
    // stay apart: a character joins vertical text only from inside it.
    AddPara({100, 100, 120, 120}, ParaText, 40, 0, 2);
    AddPara({100, 125, 120, 145}, ParaText, 20, 0, 1);
    AddPara({100, 150, 120, 170}, ParaText, 20, 0, 1);
    JoinSmallParagraphs();
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(5, {100, 100, 120, 170})}));
}

TEST_F(ParaTest, SmallJoinsNeedContactAndAFreeUnion) {
    AddPara({100, 100, 300, 300}, ParaTable, 0, 0, 1);
    AddPara({301, 100, 500, 300}, ParaTable, 0, 0, 1);  // gap 1: one table
    AddPara({100, 500, 300, 700}, ParaTable, 0, 0, 1);
    AddPara({302, 500, 500, 700}, ParaTable, 0, 0, 1);  // gap 2
    // A line and a character that a third paragraph lies between.
    AddPara({600, 100, 800, 120}, ParaHText, 20, 0, 1);
    AddPara({810, 100, 828, 120}, ParaText, 20, 0, 1);
    AddPara({802, 90, 806, 130}, ParaRule, 0, 0, 1);
    // A paragraph of two lines does not take part.
    AddPara({600, 300, 800, 350}, ParaHText, 40, 10, 2);
    AddPara({805, 300, 823, 320}, ParaText, 20, 0, 1);
    JoinSmallParagraphs();
    EXPECT_EQ(Paras().count, 8);
    EXPECT_EQ(Paras()[0].box, (Rect{100, 100, 500, 300}));
}

TEST_F(ParaTest, FragmentsUnderOneColumnJoinIntoALine) {
    AddBlock({100, 100, 600, 180}, ParaHText, 3, 20, 10);
    AddBlock({100, 190, 300, 210}, ParaHText, 1, 20, 0);
    AddBlock({340, 190, 600, 210}, ParaHText, 1, 20, 0);
    JoinNeighborFragments();
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(4, {100, 100, 600, 180}),
                                                    Desc(4, {100, 190, 600, 210})}));
}

TEST_F(ParaTest, FragmentsWithoutContextOrUnderTwoColumnsStayApart) {
    AddBlock({100, 190, 300, 210}, ParaHText, 1, 20, 0);
    AddBlock({340, 190, 600, 210}, ParaHText, 1, 20, 0);
    JoinNeighborFragments();
    EXPECT_EQ(Paras().count, 2);
    // Each piece under its own column: the union would reach into the
    // other column.
    AddBlock({100, 100, 300, 180}, ParaHText, 3, 20, 10);
    AddBlock({340, 100, 600, 180}, ParaHText, 3, 20, 10);
    JoinNeighborFragments();
    EXPECT_EQ(Paras().count, 4);
}

TEST_F(ParaTest, FragmentsTooFarApartStayApart) {
    AddBlock({100, 100, 600, 180}, ParaHText, 3, 20, 10);
    AddBlock({100, 190, 300, 210}, ParaHText, 1, 20, 0);
    AddBlock({380, 190, 600, 210}, ParaHText, 1, 20, 0);  // gap 80 = 4 * 20
    JoinNeighborFragments();
    EXPECT_EQ(Paras().count, 3);
}

TEST_F(ParaTest, VerticalFragmentsJoinUnderOneVerticalColumn) {
    AddBlock({500, 100, 580, 600}, ParaVText, 3, 20, 10);
    AddBlock({470, 100, 490, 300}, ParaVText, 1, 20, 0);
    AddBlock({470, 340, 490, 600}, ParaText, 1, 20, 0);
    JoinNeighborFragments();
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(5, {500, 100, 580, 600}),
                                                    Desc(5, {470, 100, 490, 600})}));
}

TEST_F(ParaTest, TheQuickSmallJoinTestNeverRefusesAJoinTheRulesAccept) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> pos(0, 400), size(1, 120), kindPick(0, 4);
    const int32_t kinds[] = {ParaPicture, ParaTable, ParaHText, ParaVText, ParaText};
    int32_t accepted = 0;
    for (int32_t k = 0; k < 200000; ++k) {
        Layout().allowHorizontalText = (k & 1) == 0;
        Layout().allowVerticalText = (k & 2) == 0;
        const int32_t px = pos(rng), py = pos(rng), qx = pos(rng), qy = pos(rng);
        const Paragraph p{Rect{px, py, px + size(rng), py + size(rng)}, kinds[kindPick(rng)], 20, 0, 1};
        const Paragraph q{Rect{qx, qy, qx + size(rng), qy + size(rng)}, kinds[kindPick(rng)], 20, 0, 1};
        const int32_t side = RelativeSide(p.box, q.box);
        if (side < 0 || JoinedKind(p, q, side, SideGap(side, p.box, q.box)) < 0) continue;
        ++accepted;
        ASSERT_TRUE(MayJoin(p, q)) << p.kind << " " << q.kind << " side " << side;
    }
    EXPECT_GT(accepted, 1000);
}

TEST_F(ParaTest, MultiLineFragmentsJoinOnlyWhenTheirRowsAgree) {
    for (int32_t offset : {0, 15}) {
        ReleaseCallStorage();
        page.Clear();
        const Box a = DrawLines(100, 100, 2, 40, 30);
        const Box s = DrawLines(100, 160, 3, 20, 30);
        const Box r = page.TextBlock(629, 160 + offset, 3, 19, 20, 20, 6, 30);
        AddBlock(a, ParaHText, 2, 20, 10);
        AddBlock(s, ParaHText, 3, 20, 10);
        AddBlock(r, ParaHText, 3, 20, 10);
        JoinNeighborFragments();
        if (offset == 0) {
            EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(4, a), Desc(4, Union(s, r))}));
        } else {
            EXPECT_EQ(Paras().count, 3) << "lines half a pitch apart";
        }
    }
}

}  // namespace
