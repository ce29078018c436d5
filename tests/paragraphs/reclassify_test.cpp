// Tests of reclassification from the ink bands of a box and of the final
// picture steps.
#include "para_fixture.h"

using namespace zs;
using zstest::Box;
using zstest::ParaTest;

namespace {

// Checks how paragraphs are re-judged from their ink, and how pictures join or take in what lies
// next to them. The first test passes literal profiles straight to ProfileBands, and one other
// checks NormalizedKind by itself. The rest fill the shared list with AddPara, draw on the
// fixture's page where the answer depends on ink, run a single pass and look at the paragraphs
// that are left. Ink and layout flags must be in place before the pass runs, since it reads both.
BandStats Bands(std::vector<int32_t> v) { return ProfileBands(v.data(), static_cast<int32_t>(v.size())); }

TEST(ProfileBands, CountsBandsGapsAndTheLongestBand) {
    struct Case {
        std::vector<int32_t> profile;
        int32_t bands, gaps, longest;
    } cases[] = {
        {{9, 9, 9, 9, 9, 0, 0, 0, 0, 9, 9, 9, 9, 9}, 2, 3, 8},
        // Three blank entries close up in the smoothing.
        {{9, 9, 9, 9, 9, 0, 0, 0, 9, 9, 9, 9, 9}, 1, 0, 12},
        {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 1, 0, 9},
        {{0, 1, 9, 9, 9, 9, 1, 0}, 1, 0, 3},
        {{0, 1, 1, 0}, 1, 0, 0},
        {{}, 1, 0, 0},
        {{9, 9, 0, 0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 9, 9}, 3, 9, 6},
    };
    // The expected gaps value measures blank length, not the number of gaps: the last row has two
    // blank runs and expects 9. An empty profile still expects one band, and since data() of an
    // empty vector may be null, nothing may be read through it.
    for (const Case& c : cases) {
        const BandStats s = Bands(c.profile);
        EXPECT_EQ(s.bands, c.bands) << ::testing::PrintToString(c.profile);
        EXPECT_EQ(s.gaps, c.gaps) << ::testing::PrintToString(c.profile);
        EXPECT_EQ(s.longest, c.longest) << ::testing::PrintToString(c.profile);
    }
}

// No ink is drawn, so nothing can turn the small boxes back into lines or columns. Only the kind
// changes: the first paragraph keeps its sizeSum of 100 although its box is 30 high.
TEST_F(ParaTest, ASmallParagraphBecomesUndeterminedEvenWithInconsistentStatistics) {
    AddPara({100, 100, 130, 130}, ParaHText, 100, 0, 1);  // 1.5 * 30 < 100
    AddPara({200, 100, 239, 139}, ParaVText, 20, 0, 1);
    AddPara({300, 100, 330, 130}, ParaPicture, 0, 0, 1);
    ASSERT_TRUE(ReclassifyParagraphs());
    EXPECT_EQ(Paras()[0].kind, ParaText);
    EXPECT_EQ(Paras()[0].sizeSum, 100);
    EXPECT_EQ(Paras()[1].kind, ParaText);
    EXPECT_EQ(Paras()[2].kind, ParaPicture);
}

// The paragraph goes in with one line and must come out with the three drawn. Line sizes and gaps
// together must fill the height of the box exactly, so no row is lost or counted twice.
TEST_F(ParaTest, LinesOfTextAreFoundInAnUndeterminedParagraph) {
    const Box block = DrawLines(100, 100, 3, 6, 36);
    AddPara(block, ParaText, 20, 0, 1);
    ASSERT_TRUE(ReclassifyParagraphs());
    const Paragraph& p = Paras()[0];
    EXPECT_EQ(p.kind, ParaHText);
    EXPECT_EQ(p.lineCount, 3);
    EXPECT_EQ(p.sizeSum + p.gapSum, block.Height());
    EXPECT_NEAR(MeanSize(p), 20, 2);
}

TEST_F(ParaTest, ColumnsOfTextAreFoundInAnUndeterminedParagraph) {
    const Box block = DrawColumns(400, 100, 3, 6, 36);
    AddPara(block, ParaText, 20, 0, 1);
    ASSERT_TRUE(ReclassifyParagraphs());
    const Paragraph& p = Paras()[0];
    EXPECT_EQ(p.kind, ParaVText);
    EXPECT_EQ(p.lineCount, 3);
    EXPECT_EQ(p.sizeSum + p.gapSum, block.Width());
}

// This is the block that becomes ParaHText in the test of lines above, so the flag alone keeps it
// undetermined.
TEST_F(ParaTest, ReclassificationKeepsToTheAllowedDirections) {
    const Box block = DrawLines(100, 100, 3, 6, 36);
    Layout().allowHorizontalText = false;
    AddPara(block, ParaText, 20, 0, 1);
    ASSERT_TRUE(ReclassifyParagraphs());
    EXPECT_EQ(Paras()[0].kind, ParaText);
}

// A sizeSum of 16 equals the height of the bar, so the statistics look like one good line; only
// the ink shows that it is solid.
TEST_F(ParaTest, ASolidBarTakenForALineBecomesAPicture) {
    page.FillRect({100, 100, 200, 116});
    AddPara({100, 100, 200, 116}, ParaHText, 16, 0, 1);
    ASSERT_TRUE(ReclassifyParagraphs());
    EXPECT_EQ(Paras()[0].kind, ParaPicture);
}

TEST_F(ParaTest, LargeTextParagraphsKeepTheirKind) {
    // Wider than ten characters: left as it is, ink or not.
    AddPara({100, 100, 400, 130}, ParaVText, 30, 0, 1);
    ASSERT_TRUE(ReclassifyParagraphs());
    EXPECT_EQ(Paras()[0].kind, ParaVText);
}

// The limit for undetermined text is kMax + 1 on either side, inclusive: at that size it settles
// as horizontal text, and one more on one side makes it a picture.
TEST_F(ParaTest, NormalizedKindsSettleUndeterminedTextAndLeftovers) {
    struct Case {
        int32_t kind, w, h, expected;
    } cases[] = {
        {ParaText, kMax + 1, kMax + 1, ParaHText}, {ParaText, kMax + 2, 5, ParaPicture},
        {ParaText, 5, kMax + 2, ParaPicture},      {KindRemoved, 50, 50, ParaPicture},
        {KindRule, 500, 3, ParaPicture},           {KindSmall, 5, 5, ParaPicture},
        {KindThinV, 3, 50, ParaPicture},           {KindThinH, 50, 3, ParaPicture},
        {ParaTable, 10, 10, ParaTable},            {ParaHText, 10, 10, ParaHText},
        {ParaVText, 10, 10, ParaVText},            {ParaPicture, 10, 10, ParaPicture},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizedKind(c.kind, Rect{0, 0, c.w, c.h}), c.expected)
            << c.kind << " " << c.w << "x" << c.h;
}

TEST_F(ParaTest, OverlappingOrTouchingPicturesMerge) {
    AddPara({100, 100, 200, 200}, ParaPicture, 0, 0, 1);
    AddPara({200, 150, 300, 250}, ParaPicture, 0, 0, 1);  // touches
    AddPara({290, 240, 350, 300}, ParaPicture, 0, 0, 1);  // overlaps the grown box
    AddPara({100, 300, 110, 400}, ParaPicture, 0, 0, 1);  // no wider than charSizeMin
    AddPara({150, 199, 1150, 219}, ParaPicture, 0, 0, 1);  // 1000 / 20 = 50: a stroke
    // The first two give {100, 100, 300, 250}, and the third extends that to {100, 100, 350, 300}.
    // The last two meet the merged box as well, at y 300 and between y 199 and 219, so only their
    // shapes keep them apart.
    MergePictures();
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(1, {100, 100, 350, 300}),
                                                    Desc(1, {100, 300, 110, 400}),
                                                    Desc(1, {150, 199, 1150, 219})}));
}

TEST_F(ParaTest, APictureTakesSolidLinesButLeavesRowsOfCharacters) {
    AddPara({100, 100, 400, 400}, ParaPicture, 0, 0, 1);
    const Box letters = page.TextRow(350, 200, 6, 20, 20, 6);
    AddPara(letters, ParaHText, 20, 0, 1);
    page.FillRect({350, 300, 500, 316});
    AddPara({350, 300, 500, 316}, ParaHText, 16, 0, 1);
    AddPara({150, 150, 250, 170}, ParaHText, 20, 0, 1);   // inside: always taken
    AddPara({380, 50, 420, 120}, ParaHText, 60, 20, 2);   // two lines: never
    // The bar runs 100 past the right side of the picture, which therefore grows from 400 to 500.
    // The two-line paragraph overlaps the picture between y 100 and 120 and still stays.
    AbsorbLinesIntoPictures();
    EXPECT_EQ(Describe(), (std::vector<std::string>{Desc(1, {100, 100, 500, 400}),
                                                    Desc(4, letters),
                                                    Desc(4, {380, 50, 420, 120})}));
}

}  // namespace
