// Tests of pages beyond the 16-bit limits of the neighbour slots: more
// blocks than a slot can name, and pages wider than 32767 pixels.
#include "blocks_fixture.h"

using namespace zs;
using namespace blockstest;

namespace {

class LargePageTest : public BlocksTest {};

// A square lattice of filled squares, `side` pixels with a 3-pixel gap:
// every square is a mark (6 pixels or more) when side >= 6.
zstest::Page SquareLattice(int32_t perRow, int32_t side) {
    const int32_t pitch = side + 3;
    zstest::Page page(perRow * pitch + 10, perRow * pitch + 10);
    for (int32_t r = 0; r < perRow; ++r)
        for (int32_t c = 0; c < perRow; ++c)
            page.FillRect({5 + c * pitch, 5 + r * pitch, 5 + c * pitch + side, 5 + r * pitch + side});
    return page;
}

TEST_F(LargePageTest, LinksToBlocksBeyondSixteenBitsBecomeNoNeighbour) {
    // 191 x 191 = 36481 blocks, then 265 x 265 = 70225: past 32767 and
    // past 65536, where a wrapped 16-bit index would name another block.
    for (int32_t perRow : {191, 265}) {
        const zstest::Page page = SquareLattice(perRow, 6);
        Load(page);
        const Rect area{0, 0, page.width(), page.height()};
        ASSERT_TRUE(GetAllBlock(area, false));
        ASSERT_TRUE(MergeBlock());
        ASSERT_TRUE(CalcAllNeighbor(1));
        ASSERT_TRUE(CalcAllNeighbor(0));
        NormalizeNeighborIndices();
        const GrowArray<Block>& blocks = Layout().blocks;
        ASSERT_EQ(blocks.count, perRow * perRow);
        // Blocks come row by row: block r * perRow + c is square (r, c).
        for (int32_t i = 0; i < blocks.count; ++i) {
            const int32_t r = i / perRow, c = i % perRow;
            const int32_t expected[4] = {c > 0 ? i - 1 : -1, r > 0 ? i - perRow : -1,
                                         c + 1 < perRow ? i + 1 : -1, r + 1 < perRow ? i + perRow : -1};
            for (int32_t s = 0; s < 4; ++s) {
                const int32_t want = expected[s] > 32767 ? -1 : expected[s];
                ASSERT_EQ(blocks[i].neighbors[s].index, want) << "block " << i << " side " << s;
                if (expected[s] >= 0) {
                    ASSERT_EQ(blocks[i].neighbors[s].gap, 3);
                }
            }
        }
        // The content check follows the links without looping: the rows of
        // marks whose links fit make parallel groups.
        EXPECT_EQ(CheckContent(), 1);
        ASSERT_TRUE(CalculateNNCS());
        for (const Block& b : blocks)
            for (const NeighborSlot& s : b.neighbors) ASSERT_TRUE(s.index >= -1 && s.index < blocks.count);
        ReleaseCallStorage();
    }
}

TEST_F(LargePageTest, DashedRuleLongerThan32767PixelsBecomesOneRule) {
    // A line of glyphs across x 32767 sets the character sizes; below it
    // 2200 dashes of 10 x 2 pixels, 5 apart, run from x 50 to 33045.
    // A solid picture below makes the glyph size a peak of the statistics.
    zstest::Page page(34000, 200);
    page.TextRow(25000, 10, 300, 20, 20, 8);
    for (int32_t i = 0; i < 2200; ++i) page.HRule(50 + 15 * i, 60 + 15 * i, 80, 2);
    page.FillRect({100, 100, 400, 195});
    Load(page);
    ASSERT_TRUE(GetAllBlock(Rect{0, 0, page.width(), page.height()}, false));
    EXPECT_EQ(Layout().charSizeMin, 10);
    ASSERT_TRUE(MergeBlock());
    ASSERT_EQ(Layout().blocks.count, 2501);
    ASSERT_TRUE(CalcAllNeighbor(1));
    ASSERT_EQ(Layout().blocks.count, 302);
    const int32_t rule = FindBlock({50, 80, 33045, 82});
    ASSERT_GE(rule, 0);
    EXPECT_EQ(Layout().blocks[rule].kind, KindRule);
    // The glyphs on both sides of x 32767 are linked in order.
    ASSERT_TRUE(CalcAllNeighbor(0));
    for (int32_t i = 0; i + 1 < 300; ++i) {
        ASSERT_EQ(Layout().blocks[i].neighbors[2].index, i + 1);
        ASSERT_EQ(Layout().blocks[i].neighbors[2].gap, 8);
    }
}

TEST_F(LargePageTest, GapsBeyondTheInt16RangeAreClamped) {
    zstest::Page page(40100, 60);
    page.FillRect({10, 10, 30, 30});
    page.FillRect({40060, 10, 40080, 30});
    Load(page);
    ASSERT_TRUE(RunFront());
    ASSERT_EQ(Layout().blocks.count, 2);
    const NeighborSlot& right = Layout().blocks[0].neighbors[2];
    EXPECT_EQ(right.gap, 32767);
    // Far beyond any norm, the link is cut; it does not wrap into a small gap.
    EXPECT_EQ(right.index, -1);
    EXPECT_GT(right.cost, 2.0f);
}

}  // namespace
