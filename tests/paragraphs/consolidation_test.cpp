// Tests of the consolidation steps: loose marks, stacking, joining along
// the lines, overlaps, contained paragraphs and extension.
#include <climits>

#include "para_fixture.h"

using namespace zs;
using zstest::Box;
using zstest::ParaTest;

namespace {

TEST_F(ParaTest, AMarkAboveTextJoinsItButAThinRuleAboveOrAStrokeBesideNever) {
    AddBlock({100, 100, 500, 180}, ParaHText, 3, 20, 10);
    AddBlock({100, 500, 500, 580}, ParaHText, 3, 20, 10);
    AddLoose({200, 94, 260, 97}, KindThinH);   // a rule 3 pixels above
    AddLoose({505, 100, 508, 120}, KindThinV);  // a stroke 5 pixels right
    AddLoose({300, 492, 306, 498}, KindSmall);  // a dot 2 pixels above
    AbsorbLooseRegions();
    EXPECT_EQ(Paras()[0].box, (Rect{100, 100, 500, 180}));
    EXPECT_EQ(Paras()[1].box, (Rect{100, 492, 500, 580}));
    ASSERT_EQ(Layout().looseRegions.count, 2);
    EXPECT_EQ(Layout().looseRegions[0].kind, KindThinH);
    EXPECT_EQ(Layout().looseRegions[1].kind, KindThinV);
}

TEST_F(ParaTest, MarksInsideOrOverlappingAParagraphGoToIt) {
    AddBlock({100, 100, 500, 180}, ParaHText, 3, 20, 10);
    AddBlock({100, 400, 500, 480}, ParaHText, 3, 20, 10);
    AddLoose({200, 120, 210, 130}, KindSmall);  // inside: just dropped
    AddLoose({490, 170, 520, 190}, KindSmall);  // overlaps the first
    AddLoose({300, 470, 310, 500}, KindThinV);  // overlaps the second...
    AddPara({290, 495, 320, 520}, ParaPicture, 0, 0, 1);  // ...and so would the union
    AbsorbLooseRegions();
    EXPECT_EQ(Paras()[0].box, (Rect{100, 100, 520, 190}));
    EXPECT_EQ(Paras()[1].box, (Rect{100, 400, 500, 480}));
    ASSERT_EQ(Layout().looseRegions.count, 1);
    EXPECT_EQ(Layout().looseRegions[0].box, (Rect{300, 470, 310, 500}));
}

TEST_F(ParaTest, StackJoinsParagraphsSharingAnEdgeAtTheLinePitch) {
    AddBlock({100, 100, 354, 180}, ParaHText, 3, 20, 10);
    AddBlock({100, 190, 300, 210}, ParaHText, 1, 20, 0);  // ragged right edge
    AddPara({100, 211, 354, 213}, ParaRule, 0, 0, 1);    // an underline does not block
    StackParagraphs();
    ASSERT_EQ(Paras().count, 2);
    const Paragraph& p = Paras()[0];
    EXPECT_EQ(p.box, (Rect{100, 100, 354, 210}));
    EXPECT_EQ(p.lineCount, 4);
    EXPECT_EQ(p.gapSum, 30);
}

TEST_F(ParaTest, StackIsBlockedByAForeignParagraphNearTheUnion) {
    AddBlock({100, 100, 354, 180}, ParaHText, 3, 20, 10);
    AddBlock({100, 190, 354, 210}, ParaHText, 1, 20, 0);
    AddPara({355, 150, 400, 200}, ParaPicture, 0, 0, 1);  // 1 pixel right of the union
    StackParagraphs();
    EXPECT_EQ(Paras().count, 3);
    Paras()[2].box.left = 356;  // 2 pixels away: clear
    StackParagraphs();
    EXPECT_EQ(Paras().count, 2);
}

TEST_F(ParaTest, StackAcceptsTextInsideTheUnionOnlyWhenTheBandsAgree) {
    const Box q = DrawLines(100, 100, 3, 10, 30);
    const Box r = page.TextRow(100, 190, 10, 20, 20, 6);
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(r, ParaHText, 1, 20, 0);
    AddPara({120, 130, 160, 150}, ParaText, 20, 0, 1);
    StackParagraphs();
    EXPECT_EQ(Paras().count, 2);  // stacked; the inner piece is left to later steps
    // A second column's lines at other rows next to the pair, inside the
    // union: the blank rows of the pair change.
    ReleaseCallStorage();
    UsePage(page);
    const Box other = page.TextBlock(400, 115, 3, 4, 20, 20, 6, 30);
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(Union(r, {400, 190, 500, 210}), ParaHText, 1, 20, 0);
    AddBlock(other, ParaHText, 3, 20, 10);
    StackParagraphs();
    EXPECT_EQ(Paras().count, 3);
}

TEST_F(ParaTest, JoinAlongLinesTakesAWordBesideTheLines) {
    const Box p = DrawLines(100, 100, 3, 10, 30);
    const Box word = page.TextRow(364, 130, 2, 20, 20, 6);
    AddBlock(p, ParaHText, 3, 20, 10);
    AddPara(word, ParaText, 20, 0, 1);
    JoinAlongLines();
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(4, Union(p, word))}));
}

TEST_F(ParaTest, JoinAlongLinesLeavesAPieceBeyondThreeLineSizes) {
    const Box p = DrawLines(100, 100, 3, 10, 30);
    const Box word = page.TextRow(p.right + 61, 130, 2, 20, 20, 6);
    AddBlock(p, ParaHText, 3, 20, 10);
    AddPara(word, ParaText, 20, 0, 1);
    JoinAlongLines();
    EXPECT_EQ(Paras().count, 2);
}

TEST_F(ParaTest, APictureSwallowsRulesPicturesAndMostlyCoveredTextOnly) {
    struct Case {
        const char* what;
        Box other;
        int32_t kind;
        bool swallowed;
    } cases[] = {
        {"rule", {390, 200, 600, 204}, ParaRule, true},
        {"picture", {300, 300, 500, 500}, ParaPicture, true},
        {"text two thirds covered", {300, 150, 450, 180}, ParaHText, true},
        {"text half covered", {350, 300, 450, 340}, ParaHText, false},
        {"undetermined text", {390, 200, 420, 220}, ParaText, false},
    };
    for (const Case& c : cases) {
        ReleaseCallStorage();
        AddPara({100, 100, 400, 400}, ParaPicture, 0, 0, 1);
        AddPara(c.other, c.kind, 20, 0, 1);
        ASSERT_TRUE(ResolveOverlaps());
        if (c.swallowed)
            EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(1, Union({100, 100, 400, 400}, c.other))}))
                << c.what;
        else
            EXPECT_EQ(Paras().count, 2) << c.what;
    }
}

TEST_F(ParaTest, APictureDoesNotGrowIntoAThirdParagraph) {
    AddPara({100, 100, 400, 400}, ParaPicture, 0, 0, 1);
    AddPara({390, 200, 600, 204}, ParaRule, 0, 0, 1);
    AddPara({500, 190, 560, 420}, ParaText, 20, 0, 1);  // sticks out of the union
    ASSERT_TRUE(ResolveOverlaps());
    EXPECT_EQ(Paras().count, 3);
}

TEST_F(ParaTest, OverlappingTextFusesWithTheKindOfTheLarger) {
    AddPara({100, 100, 300, 140}, ParaHText, 40, 0, 1);
    AddPara({250, 100, 300, 400}, ParaVText, 50, 0, 1);
    AddPara({260, 390, 280, 400}, ParaText, 20, 0, 1);  // overlapped by the union: taken
    AddPara({100, 150, 300, 170}, ParaTable, 0, 0, 1);  // tables are never collected
    ASSERT_TRUE(ResolveOverlaps());
    ASSERT_EQ(Paras().count, 2);
    EXPECT_EQ(Paras()[0].box, (Rect{100, 100, 300, 400}));
    EXPECT_EQ(Paras()[0].kind, ParaVText);
}

TEST_F(ParaTest, FusedTextKeepsTheBlockItsUnionCutsInto) {
    // Two lines that mostly cover each other, the lower one reaching a few
    // rows into a large block of text below: the block goes with the pair,
    // and its text must stay covered.
    AddPara({100, 100, 300, 130}, ParaHText, 30, 0, 1);
    AddPara({100, 102, 300, 145}, ParaHText, 43, 0, 1);
    AddPara({50, 140, 700, 900}, ParaHText, 600, 400, 20);
    ASSERT_TRUE(ResolveOverlaps());
    ASSERT_EQ(Paras().count, 1);
    EXPECT_EQ(Paras()[0].box, (Rect{50, 100, 700, 900}));
    EXPECT_EQ(Paras()[0].kind, ParaHText);
}

TEST_F(ParaTest, ABlockTheFusedPairOnlyCutsIntoStaysAndIsSettledByTheRestOfTheSweep) {
    // Two lines that mostly cover each other fuse into {100,100,310,133};
    // the block K touches neither line, but its top-right corner lies in
    // the bottom-left corner of their union.  K stays.  Coming after the
    // pair, it meets the fused box in the same sweep and fuses with it;
    // coming before it, its turn is over and it stays overlapping the fused
    // box; coming after it, but with a fourth paragraph F that the second
    // union would cut into, it stays overlapping too.
    const Box q{100, 100, 300, 130}, r{110, 103, 310, 133}, k{40, 131, 108, 400}, f{300, 300, 500, 350};
    const Box fused{100, 100, 310, 133};
    struct Case {
        const char* what;
        bool blockFirst, fourth;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"after the pair", false, false, {Desc(4, {40, 100, 310, 400})}},
        {"before the pair", true, false, {Desc(4, k), Desc(4, fused)}},
        {"after, a fourth in the way", false, true, {Desc(4, fused), Desc(4, k), Desc(4, f)}},
    };
    for (const Case& c : cases) {
        ReleaseCallStorage();
        if (c.blockFirst) AddBlock(k, ParaHText, 10, 26, 1);
        AddPara(q, ParaHText, 30, 0, 1);
        AddPara(r, ParaHText, 30, 0, 1);
        if (!c.blockFirst) AddBlock(k, ParaHText, 10, 26, 1);
        if (c.fourth) AddPara(f, ParaHText, 50, 0, 1);
        ASSERT_TRUE(ResolveOverlaps());
        EXPECT_EQ(Describe(), c.expected) << c.what;
    }
}

TEST_F(ParaTest, TextGrazingTextStaysApartWhenTheUnionCutsIntoAThird) {
    AddPara({100, 100, 300, 140}, ParaHText, 40, 0, 1);
    AddPara({290, 100, 500, 140}, ParaHText, 40, 0, 1);
    AddPara({400, 130, 450, 200}, ParaText, 20, 0, 1);
    ASSERT_TRUE(ResolveOverlaps());
    EXPECT_EQ(Paras().count, 3);
}

TEST_F(ParaTest, GrazingTextOnAHugePageStaysApartWithoutOverflow) {
    // Areas of 2.25e8: ten times the smaller one exceeds 32 bits.
    AddPara({0, 0, 15000, 15000}, ParaHText, 40, 0, 1);
    AddPara({14000, 0, 29000, 15000}, ParaHText, 40, 0, 1);
    AddPara({10000, 14000, 20000, 16000}, ParaText, 20, 0, 1);
    ASSERT_GT(10LL * 15000 * 15000, INT32_MAX);
    ASSERT_TRUE(ResolveOverlaps());
    EXPECT_EQ(Paras().count, 3);
}

TEST_F(ParaTest, TablesClearWhatLiesInsideAndTheInnerOfTwoTablesGoes) {
    AddPara({100, 100, 500, 500}, ParaTable, 0, 0, 1);
    AddPara({150, 150, 300, 170}, ParaHText, 20, 0, 1);   // overlaps the table and holds...
    AddPara({200, 300, 300, 320}, ParaHText, 20, 0, 1);   // ...nothing: this lies inside
    AddPara({480, 200, 600, 220}, ParaHText, 20, 0, 1);   // sticks out: stays
    AddPara({120, 400, 200, 480}, ParaTable, 0, 0, 1);    // nested table
    ASSERT_TRUE(ResolveOverlaps());
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(3, {100, 100, 500, 500}),
                                                    Desc(4, {480, 200, 600, 220})}));
}

TEST_F(ParaTest, OfTwoIdenticalParagraphsTheFirstStays) {
    AddPara({100, 100, 300, 140}, ParaHText, 40, 0, 1);
    AddPara({100, 100, 300, 140}, ParaVText, 40, 0, 1);
    AddPara({98, 140, 302, 142}, ParaRule, 0, 0, 1);  // within 2 pixels
    AddPara({98, 140, 303, 142}, ParaRule, 0, 0, 1);  // 3 pixels out
    DropContainedParagraphs();
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(4, {100, 100, 300, 140}),
                                                    Desc(2, {98, 140, 303, 142})}));
}

TEST(BlankRun, CountsOnlyBlankRunsThatInkFollows) {
    const int32_t a[] = {0, 0, 9, 5, 5, 5, 9, 0, 0, 0, 0};
    EXPECT_EQ(BlankRun(a, 11), 3);
    const int32_t b[] = {9, 9, 9};
    EXPECT_EQ(BlankRun(b, 3), 0);
    const int32_t c[] = {1, 1, 1, 1, 6};
    EXPECT_EQ(BlankRun(c, 5), 4);
}

TEST_F(ParaTest, ExtendTakesTheNextLineBelowAtThePitch) {
    const Box q = DrawLines(100, 100, 3, 10, 30);
    const Box f = page.TextRow(100, 190, 7, 20, 20, 6);
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(f, ParaHText, 1, 20, 0);
    ASSERT_TRUE(ExtendParagraphs());
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(4, Union(q, f))}));
    EXPECT_EQ(Paras()[0].lineCount, 3);  // counts stay
}

TEST_F(ParaTest, ExtendLeavesALineBeyondOneAndAHalfPitches) {
    const Box q = DrawLines(100, 100, 3, 10, 30);
    const Box f = page.TextRow(100, 195, 7, 20, 20, 6);  // gap 15 = 10 * 3 / 2
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(f, ParaHText, 1, 20, 0);
    ASSERT_TRUE(ExtendParagraphs());
    EXPECT_EQ(Paras().count, 2);
}

TEST_F(ParaTest, ExtendTakesAWordContinuingTheLastLine) {
    const Box q = DrawLines(100, 100, 3, 10, 30);
    const Box word = page.TextRow(q.right + 16, 160, 2, 20, 20, 6);
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(word, ParaHText, 1, 20, 0);
    ASSERT_TRUE(ExtendParagraphs());
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(4, Union(q, word))}));
}

TEST_F(ParaTest, ExtendLeavesAColumnBesideTheLines) {
    // A two-line neighbour below with a wide blank column in it: a
    // second column beginning, not a continuation.
    const Box q = DrawLines(100, 100, 3, 10, 30);
    const Box f1 = page.TextBlock(100, 190, 2, 3, 20, 20, 6, 30);
    const Box f2 = page.TextBlock(280, 190, 2, 3, 20, 20, 6, 30);
    AddBlock(q, ParaHText, 3, 20, 10);
    AddBlock(Union(f1, f2), ParaHText, 2, 20, 10);
    ASSERT_TRUE(ExtendParagraphs());
    EXPECT_EQ(Paras().count, 2);
}

}  // namespace
