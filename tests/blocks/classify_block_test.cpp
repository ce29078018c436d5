// Tests of the block kinds, the character likeness and the region test.
#include "blocks_fixture.h"
#include "table/table.h"

using namespace zs;
using namespace blockstest;

namespace {

class ClassifyBlockTest : public BlocksTest {
protected:
    void SetUp() override {
        page_ = std::make_unique<zstest::Page>(600, 600);
        Load(*page_);
        SetSizes(8, 20, 40, {20});  // large above 60
    }
    uint8_t KindOf(int32_t w, int32_t h, int32_t pixels = -1, bool checker = false) {
        Block b = MakeBlock(100, 100, 100 + w, 100 + h, KindRemoved, pixels);
        ClassifyBlock(b, checker);
        return b.kind;
    }
    std::unique_ptr<zstest::Page> page_;
};

TEST_F(ClassifyBlockTest, KindsFollowTheSizeAgainstTheCharacterSizes) {
    struct Case {
        int32_t w, h;
        uint8_t kind;
    } cases[] = {
        {61, 10, KindLarge},  // large one way, 61 / 10 = 6
        {500, 9, KindRule},   // 500 / 9 = 55 > 49
        {70, 8, KindRule},    // large, and the other side no more than 8
        {8, 70, KindRule},
        {60, 60, KindChar},   // 60 is not above 60
        {7, 7, KindSmall},
        {30, 7, KindThinH},
        {30, 9, KindThinH},   // h < 10 and 27 < 30
        {27, 9, KindChar},    // 27 is not less than 27
        {9, 30, KindThinV},
        {7, 20, KindThinV},
        {20, 20, KindChar},
        {490, 10, KindLarge},  // 49 is not above 49
    };
    for (const Case& c : cases) EXPECT_EQ(KindOf(c.w, c.h), c.kind) << c.w << " x " << c.h;
}

TEST_F(ClassifyBlockTest, LargeSparseBlocksGoToTheTableCheckerOrAway) {
    // 200 x 200: 1600 < 40000; 9000 pixels is more than a fifth.
    EXPECT_EQ(KindOf(200, 200, 9000, true), KindLarge);
    EXPECT_EQ(KindOf(200, 200, 9000, false), KindLarge);
    // 7000 pixels: the checker decides in the layout form.
    CTableChecker checker;
    const LayoutState& st = Layout();
    const int32_t verdict = checker.Check(st.imageRows, st.imageWidth, st.imageHeight, 1, 100, 100, 300, 300);
    EXPECT_EQ(KindOf(200, 200, 7000, true), verdict == 1 ? KindTable : verdict == 0 ? KindRemoved : KindLarge);
    // In the text-line form every large sparse block is rejected.
    EXPECT_EQ(KindOf(200, 200, 7000, false), KindRemoved);
}

TEST_F(ClassifyBlockTest, BoxAreasBeyond32BitsStillCountAsSparse) {
    // 46341 x 46341 = 2147488281 pixels of box, past the int32 range, with
    // 10^8 pixels of ink: sparse, so rejected in the text-line form.
    EXPECT_EQ(KindOf(46341, 46341, 100000000, false), KindRemoved);
    EXPECT_EQ(KindOf(46341, 46341, 2000000000, false), KindLarge);
}

TEST_F(ClassifyBlockTest, EqualMinAndMaxMakeEverySmallBoxACharacter) {
    SetSizes(12, 12, 12, {12});
    EXPECT_EQ(KindOf(3, 3), KindChar);
    EXPECT_EQ(KindOf(18, 2), KindChar);
    EXPECT_EQ(KindOf(19, 2), KindRule);  // above 18: large, one side under 12
}

TEST_F(ClassifyBlockTest, CharLikenessMeasuresAgainstTheNearestPeak) {
    SetSizes(8, 20, 40, {10, 20});
    EXPECT_FLOAT_EQ(CharLikeness(Rect{0, 0, 20, 20}), 1.0f);
    EXPECT_FLOAT_EQ(CharLikeness(Rect{0, 0, 10, 10}), 1.0f);
    EXPECT_FLOAT_EQ(CharLikeness(Rect{0, 0, 40, 40}), 0.0f);  // twice the largest peak
    // 20 x 10: the height fits the peak 10 exactly; aspect 0.5.
    EXPECT_FLOAT_EQ(CharLikeness(Rect{0, 0, 20, 10}), 0.7f * 0.5f + 0.3f);
    // 22 x 24: width 10% off the peak 20.
    EXPECT_NEAR(CharLikeness(Rect{0, 0, 22, 24}), (0.7f * 22.0f / 24.0f + 0.3f) * 0.9f, 1e-6);
    SetSizes(0, 0, 0, {});
    EXPECT_FLOAT_EQ(CharLikeness(Rect{0, 0, 20, 20}), 0.0f);
}

TEST_F(ClassifyBlockTest, CharLikenessIgnoresAPeakOfZero) {
    // A page whose blocks are all larger than characters has the one peak 0.
    SetSizes(0, 0, 0, {0});
    EXPECT_FLOAT_EQ(CharLikeness(Rect{0, 0, 20, 20}), 0.0f);
    SetSizes(0, 20, 40, {0, 20});
    EXPECT_FLOAT_EQ(CharLikeness(Rect{0, 0, 20, 20}), 1.0f);
}

TEST_F(ClassifyBlockTest, CrossesRegionsLooksAtTheInsetCorners) {
    EXPECT_FALSE(CrossesRegions(Rect{10, 10, 100, 100}));
    EXPECT_FALSE(CrossesRegions(Rect{-50, -50, 5000, 5000}));
    // Paint region 1 over the lower right corner (low byte plane of each row).
    LayoutState& st = Layout();
    const int32_t w = st.regionMapWidth;
    for (int32_t y = 95; y < 110; ++y)
        for (int32_t x = 95; x < 110; ++x) st.regionMap[(2 * y + 1) * w + x] = 1;
    st.regionMapPainted = true;
    EXPECT_TRUE(CrossesRegions(Rect{10, 10, 100, 100}));   // corner (95, 95)
    EXPECT_FALSE(CrossesRegions(Rect{10, 10, 99, 99}));    // corner (94, 94)
    EXPECT_FALSE(CrossesRegions(Rect{90, 90, 110, 110}));  // all four corners in region 1
}

}  // namespace
