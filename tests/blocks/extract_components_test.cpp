// Tests of the connected components: the run scan against a per-pixel
// flood fill, the speck rules and the order of the blocks.
#include <random>

#include "blocks_fixture.h"

using namespace zs;
using namespace blockstest;

namespace {

class ExtractComponentsTest : public BlocksTest {
protected:
    std::vector<Block> Extract(const zstest::Page& page, const zstest::Box& area) {
        Load(page);
        EXPECT_TRUE(ExtractComponents(Rect{area.left, area.top, area.right, area.bottom}));
        return Snapshot();
    }
};

// Random ink of a given density, with clumps so that components of every
// size and shape occur (combs, rings, diagonals).
zstest::Page RandomPage(int32_t w, int32_t h, double density, uint32_t seed) {
    zstest::Page page(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (u(rng) < density) page.Set(x, y);
    std::uniform_int_distribution<int32_t> px(0, w - 1), py(0, h - 1), len(1, 40);
    for (int i = 0; i < w * h / 400; ++i) {
        const int32_t x = px(rng), y = py(rng);
        if (i % 3 == 0) page.FillRect({x, y, x + len(rng), y + 1 + len(rng) % 3});
        else if (i % 3 == 1) page.FillRect({x, y, x + 1 + len(rng) % 2, y + len(rng)});
        else page.Line(x, y, x + len(rng), y + len(rng), 1);
    }
    return page;
}

TEST_F(ExtractComponentsTest, RunScanMatchesPerPixelFloodFillOnRandomPages) {
    struct Case {
        int32_t w, h;
        double density;
        zstest::Box area;
    } cases[] = {
        {97, 61, 0.05, {0, 0, 97, 61}},     {97, 61, 0.25, {0, 0, 97, 61}},
        {200, 150, 0.45, {0, 0, 200, 150}}, {200, 150, 0.12, {3, 5, 181, 149}},
        {333, 90, 0.30, {13, 1, 330, 89}},  {64, 64, 0.60, {0, 0, 64, 64}},
        {129, 40, 0.02, {65, 0, 129, 40}},  {517, 77, 0.20, {7, 3, 509, 71}},
    };
    uint32_t seed = 1;
    for (const Case& c : cases)
        for (int rep = 0; rep < 3; ++rep, ++seed) {
            const zstest::Page page = RandomPage(c.w, c.h, c.density, seed);
            const std::vector<Block> expected = ReferenceComponents(page, c.area);
            const std::vector<Block> actual = Extract(page, c.area);
            ASSERT_TRUE(SameBlocks(expected, actual)) << "page " << c.w << "x" << c.h << " density "
                                                      << c.density << " seed " << seed;
            ReleaseCallStorage();
        }
}

TEST_F(ExtractComponentsTest, ReadsNoByteBeyondTightRows) {
    // Rows of exactly (width + 7) / 8 bytes, each its own allocation: the
    // sanitizer build catches any read past a row end.
    for (int32_t w : {1, 7, 8, 9, 63, 64, 65, 121}) {
        zstest::Page page = RandomPage(w, 23, 0.5, static_cast<uint32_t>(w));
        for (int32_t y = 0; y < 23; ++y) page.Set(w - 1, y);  // ink in the last column
        auto rows = page.TightRows();
        std::vector<uint8_t*> ptrs = zstest::RowPointers(rows);
        Load(page);
        Layout().imageRows = ptrs.data();
        ASSERT_TRUE(ExtractComponents(Rect{0, 0, w, 23}));
        EXPECT_TRUE(SameBlocks(ReferenceComponents(page, {0, 0, w, 23}), Snapshot())) << w;
        ReleaseCallStorage();
    }
}

TEST_F(ExtractComponentsTest, SpecksAndShortRunsMakeNoBlock) {
    zstest::Page page(64, 32);
    page.Set(5, 5);                    // one pixel
    page.FillRect({10, 5, 12, 6});     // a run of two
    page.FillRect({20, 5, 23, 6});     // a run of three: smaller than 16 pixels of box
    page.FillRect({30, 31, 32, 32});   // a run of two in the last row
    page.FillRect({40, 10, 44, 14});   // 4 x 4 = 16: a block
    EXPECT_TRUE(SameBlocks({MakeBlock(40, 10, 44, 14, KindRemoved)}, Extract(page, {0, 0, 64, 32})));
}

TEST_F(ExtractComponentsTest, ShortRunsJoinTheInkAroundThem) {
    zstest::Page page(64, 32);
    page.FillRect({10, 10, 16, 13});  // 6 x 3 bar
    page.FillRect({16, 13, 18, 14});  // two pixels touching it diagonally below
    page.FillRect({30, 10, 32, 11});  // two pixels on top of ...
    page.FillRect({32, 11, 36, 15});  // ... a 4 x 4 square, diagonally
    page.FillRect({50, 30, 52, 31});  // two pixels in the area's last row, under ...
    page.FillRect({52, 26, 56, 30});  // ... a square they touch diagonally
    const std::vector<Block> blocks = Extract(page, {0, 0, 64, 31});
    EXPECT_TRUE(SameBlocks({MakeBlock(10, 10, 18, 14, KindRemoved, 20), MakeBlock(30, 10, 36, 15, KindRemoved, 18),
                            MakeBlock(50, 26, 56, 31, KindRemoved, 18)},
                           blocks));
}

TEST_F(ExtractComponentsTest, StrokesMeetingAtTheBottomOfAVAreOneBlock) {
    zstest::Page page(80, 60);
    page.Line(10, 10, 30, 40, 2);
    page.Line(50, 5, 30, 40, 2);
    page.FillRect({60, 20, 70, 30});  // created between the two arms' first rows
    const std::vector<Block> blocks = Extract(page, {0, 0, 80, 60});
    ASSERT_EQ(blocks.size(), 2u);
    // The right arm starts higher, so its block comes first and keeps the V.
    EXPECT_EQ(static_cast<const Rect&>(blocks[0]), (Rect{10, 5, 52, 42}));
    EXPECT_EQ(blocks[0].pixelCount, page.CountInk({0, 0, 55, 60}));
    EXPECT_EQ(static_cast<const Rect&>(blocks[1]), (Rect{60, 20, 70, 30}));
}

TEST_F(ExtractComponentsTest, BlocksComeInOrderOfTheirFirstPixel) {
    zstest::Page page(120, 60);
    page.FillRect({90, 30, 100, 40});
    page.FillRect({10, 12, 20, 22});
    page.FillRect({50, 12, 60, 22});
    page.FillRect({30, 2, 34, 50});
    const std::vector<Block> blocks = Extract(page, {0, 0, 120, 60});
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].left, 30);
    EXPECT_EQ(blocks[1].left, 10);
    EXPECT_EQ(blocks[2].left, 50);
    EXPECT_EQ(blocks[3].left, 90);
}

TEST_F(ExtractComponentsTest, OnlyTheAreaIsRead) {
    zstest::Page page(100, 100);
    page.FillRect({0, 0, 100, 100});
    page.FillRect({20, 20, 80, 80}, false);
    page.FillRect({40, 40, 60, 60});
    // Inside the frame only the inner square is seen, cut off by nothing.
    EXPECT_TRUE(SameBlocks({MakeBlock(40, 40, 60, 60, KindRemoved)}, Extract(page, {25, 25, 75, 75})));
    ReleaseCallStorage();
    // An area that cuts the frame sees only the cut piece.
    const std::vector<Block> cut = Extract(page, {10, 10, 30, 90});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(static_cast<const Rect&>(cut[0]), (Rect{10, 10, 30, 90}));
    EXPECT_EQ(cut[0].pixelCount, 10 * 80 + 2 * 10 * 10);
    ReleaseCallStorage();
    // An area reaching past the page is read as far as the page goes.
    EXPECT_TRUE(SameBlocks(Extract(page, {0, 0, 100, 100}), Extract(page, {-20, -7, 300, 100000})));
}

TEST_F(ExtractComponentsTest, BlankAreaAndFailedAllocation) {
    zstest::Page page(50, 50);
    EXPECT_TRUE(Extract(page, {0, 0, 50, 50}).empty());
    page.FillRect({5, 5, 15, 15});
    page.FillRect({25, 25, 35, 35});
    Load(page);
    for (long allowed = 0; allowed < 10; ++allowed) {
        AllocHookArm(allowed);
        const bool ok = ExtractComponents(Rect{0, 0, 50, 50});
        AllocHookReset();
        if (ok) {
            EXPECT_EQ(Layout().blocks.count, 2);
            break;
        }
        Layout().blocks.RemoveAll();
    }
    EXPECT_EQ(Layout().blocks.count, 2);
}

}  // namespace
