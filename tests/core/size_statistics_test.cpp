// Tests of the resolution-scaled lengths and the character-size statistics.
#include <gtest/gtest.h>

#include <vector>

#include "core/core.h"

using namespace zs;

namespace {

// Size is read as right minus left, with no pixel added: Square(24, 6) spans 6 to 30 and has to
// come back from the statistics as 24. The box is zeroed first, so every field not set here starts
// at zero.
Block Square(int32_t size, int32_t x = 0) {
    Block b{};
    b.left = x;
    b.top = 0;
    b.right = x + size;
    b.bottom = size;
    b.kind = KindChar;
    return b;
}

class SizeStatisticsTest : public ::testing::Test {
protected:
    // At 300 dots per inch the lengths keep their nominal values, so len10 is 10 and the block
    // sizes in the tests can be compared with them directly.
    void SetUp() override { ScaleThresholds(300); }
    // Blocks are appended to the state that Layout() hands out, which outlives a test body. The
    // blank-page test depends on starting with none.
    void TearDown() override { ReleaseCallStorage(); }
    // `counts` blocks of each size.
    void AddBlocks(const std::vector<std::pair<int32_t, int32_t>>& sizes) {
        for (auto [size, count] : sizes)
            for (int32_t i = 0; i < count; ++i) Layout().blocks.Append(Square(size, i * 3));
    }
};

TEST(ScaleThresholds, ScalesAndClampsTheResolution) {
    // Each length is nominal * dpi / 300, rounded to nearest: at 200, 250 becomes 166.67 and then
    // 167, while 20 becomes 13.33 and then 13. The rows for 99 and 1001 expect the values of 300,
    // so a resolution outside the range is replaced, not moved to the nearest limit.
    struct Case {
        int32_t dpi, l10, l250, l20, l40;
    } cases[] = {{300, 10, 250, 20, 40}, {200, 7, 167, 13, 27}, {99, 10, 250, 20, 40},
                 {1001, 10, 250, 20, 40}, {600, 20, 500, 40, 80}, {100, 3, 83, 7, 13}};
    for (const Case& c : cases) {
        ScaleThresholds(c.dpi);
        const LayoutState& st = Layout();
        EXPECT_EQ(st.len10, c.l10) << c.dpi;
        EXPECT_EQ(st.len250, c.l250) << c.dpi;
        EXPECT_EQ(st.len20, c.l20) << c.dpi;
        EXPECT_EQ(st.len40, c.l40) << c.dpi;
    }
}

TEST_F(SizeStatisticsTest, BlankPageGivesZerosAndOnePeakOfZero) {
    ASSERT_TRUE(SizeStatistics());
    const LayoutState& st = Layout();
    EXPECT_EQ(st.charSizeMin, 0);
    EXPECT_EQ(st.charSizeTypical, 0);
    EXPECT_EQ(st.charSizeMax, 0);
    ASSERT_EQ(st.sizePeakCount, 1);
    EXPECT_EQ(st.sizePeaks[0], 0);
}

TEST_F(SizeStatisticsTest, SingleSizeIsMinTypicalAndMax) {
    AddBlocks({{24, 30}});
    ASSERT_TRUE(SizeStatistics());
    EXPECT_EQ(Layout().charSizeMin, 24);
    EXPECT_EQ(Layout().charSizeTypical, 24);
    EXPECT_EQ(Layout().charSizeMax, 24);
}

TEST_F(SizeStatisticsTest, PeakOfOrdinaryTextGivesTypicalSize) {
    // A bell of sizes around 20 with a few large initials around 60.
    AddBlocks({{16, 5}, {18, 20}, {19, 40}, {20, 80}, {21, 40}, {22, 20}, {24, 5},
               {58, 2}, {60, 4}, {62, 2}});
    ASSERT_TRUE(SizeStatistics());
    const LayoutState& st = Layout();
    EXPECT_EQ(st.charSizeTypical, 20);
    EXPECT_LE(st.charSizeMin, 10);
    EXPECT_GE(st.charSizeMax, 40);
    ASSERT_GE(st.sizePeakCount, 1);
    // The peaks must rise strictly, so no size may be listed twice.
    for (int32_t i = 1; i < st.sizePeakCount; ++i) EXPECT_LT(st.sizePeaks[i - 1], st.sizePeaks[i]);
}

TEST_F(SizeStatisticsTest, SmallPrintOnlyFallsBackToTheCommonestSize) {
    // Every size lies below len10 + 3, so the searched range is empty; the
    // typical size must still be a real size, never -1.
    AddBlocks({{5, 10}, {6, 40}, {7, 20}, {8, 5}});
    ASSERT_TRUE(SizeStatistics());
    EXPECT_EQ(Layout().charSizeTypical, 6);
    EXPECT_GE(Layout().charSizeMin, 0);
    EXPECT_GE(Layout().charSizeMax, Layout().charSizeTypical);
}

TEST_F(SizeStatisticsTest, SmallPrintAndOnePictureStaysSane) {
    // The sizes 5 to 7 lie below len10 + 3 = 13, and one block of 200 lies far above it.
    AddBlocks({{5, 10}, {6, 40}, {7, 20}, {200, 1}});
    ASSERT_TRUE(SizeStatistics());
    EXPECT_GT(Layout().charSizeTypical, 0);
}

TEST_F(SizeStatisticsTest, OutOfMemoryIsReported) {
    AddBlocks({{16, 5}, {20, 80}, {24, 5}});
    // Armed after the blocks are appended, so that the failure falls inside SizeStatistics and not
    // in the setup.
    AllocHookArm(0);
    bool ok = SizeStatistics();
    // The hook is reset before the assertion, so that neither the check nor TearDown runs with it
    // armed.
    AllocHookReset();
    EXPECT_FALSE(ok);
}

}  // namespace
