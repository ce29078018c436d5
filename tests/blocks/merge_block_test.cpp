// Tests of the merging of character pieces.
#include <algorithm>
#include <random>

#include "blocks_fixture.h"

using namespace zs;
using namespace blockstest;

namespace {

class MergeBlockTest : public BlocksTest {
protected:
    void SetUp() override {
        page_ = std::make_unique<zstest::Page>(1200, 1200);
        Load(*page_);
        SetSizes(8, 20, 40, {20});
    }
    // Adds hand-made blocks, classified as GetAllBlock would.
    void Add(std::initializer_list<Rect> boxes) {
        for (const Rect& r : boxes) {
            Block b = MakeBlock(r.left, r.top, r.right, r.bottom, KindRemoved);
            ClassifyBlock(b, false);
            AddBlock(b);
        }
    }
    std::unique_ptr<zstest::Page> page_;
};

TEST_F(MergeBlockTest, DotAboveAStemMergesOnlyAsNearbyPieces) {
    Add({{100, 100, 103, 103}, {100, 105, 103, 113}});
    ASSERT_TRUE(MergeTouching(Layout().blocks));
    EXPECT_EQ(Layout().blocks.count, 2);  // the stem starts two rows below the dot
    ASSERT_TRUE(MergeNearby(Layout().blocks));
    ASSERT_EQ(Layout().blocks.count, 1);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[0]), (Rect{100, 100, 103, 113}));
    EXPECT_EQ(Layout().blocks[0].pixelCount, 9 + 24);
}

TEST_F(MergeBlockTest, TouchingPiecesMergeWhileTheyFitACharacterCell) {
    // Two halves of a broken glyph, one pixel apart: one block.
    Add({{100, 100, 110, 120}, {111, 100, 120, 120}});
    // Two strokes touching, together wider than the largest character.
    Add({{200, 100, 225, 108}, {225, 100, 250, 108}});
    ASSERT_TRUE(MergeTouching(Layout().blocks));
    ASSERT_EQ(Layout().blocks.count, 3);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[0]), (Rect{100, 100, 120, 120}));
    EXPECT_EQ(Layout().blocks[0].kind, KindChar);
    // Nearby: the two strokes abut side by side, rule (a).
    ASSERT_TRUE(MergeNearby(Layout().blocks));
    ASSERT_EQ(Layout().blocks.count, 2);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[1]), (Rect{200, 100, 250, 108}));
}

TEST_F(MergeBlockTest, CornerToCornerPiecesAndRulesNeverMerge) {
    // Two squares meeting only corner to corner, and a rule with a mark
    // right under it; added by top, as the component scan orders them.
    Add({{100, 100, 110, 110}, {300, 100, 800, 104}, {400, 104, 406, 110}, {111, 111, 121, 121}});
    const std::vector<Block> before = Snapshot();
    ASSERT_TRUE(MergeTouching(Layout().blocks));
    ASSERT_TRUE(MergeNearby(Layout().blocks));
    EXPECT_TRUE(SameBlocks(before, Snapshot()));
}

TEST_F(MergeBlockTest, ABlockThatTurnsLargeTakesNoMorePieces) {
    // P and Q abut: the union is 70 wide, beyond 1.5 x 40, so P becomes a
    // large block and the piece R that would have joined it stays.
    Add({{100, 100, 140, 130}, {140, 100, 170, 130}, {170, 110, 175, 115}});
    ASSERT_TRUE(MergeNearby(Layout().blocks));
    ASSERT_EQ(Layout().blocks.count, 2);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[0]), (Rect{100, 100, 170, 130}));
    EXPECT_EQ(Layout().blocks[0].kind, KindLarge);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[1]), (Rect{170, 110, 175, 115}));
}

TEST_F(MergeBlockTest, AUnionThatIsRejectedDropsOutWithItsPieces) {
    // A line of thin letters whose boxes overlap (rule (a) glues them) is
    // wider than 1.5 x 30 after four letters; a line that low and that
    // sparse is no table, so the union is rejected: it leaves the blocks
    // with every letter it took, and the letters after it start afresh.
    // Letters 0-3 and 4-7 go so; the last two make one block.
    SetSizes(10, 20, 30, {20});
    std::vector<Rect> letters;
    for (int32_t k = 0; k < 10; ++k) letters.push_back({100 + 14 * k, 100, 116 + 14 * k, 120});
    for (const Rect& r : letters) {
        Block b = MakeBlock(r.left, r.top, r.right, r.bottom, KindRemoved, 40);
        ClassifyBlock(b, false);
        AddBlock(b);
    }
    ASSERT_TRUE(MergeNearby(Layout().blocks));
    ASSERT_EQ(Layout().blocks.count, 1);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[0]), (Rect{212, 100, 242, 120}));
    EXPECT_EQ(Layout().blocks[0].pixelCount, 2 * 40);
    EXPECT_EQ(Layout().blocks[0].kind, KindChar);
}

TEST_F(MergeBlockTest, MergeBlockGivesEveryBlockItsScore) {
    Add({{100, 100, 120, 120}, {200, 100, 240, 110}});
    ASSERT_TRUE(MergeBlock());
    ASSERT_EQ(Layout().blocks.count, 2);
    // The statistics are taken again from the two blocks (sizes 20 and 40).
    for (const Block& b : Layout().blocks)
        EXPECT_EQ(b.charScore, static_cast<int32_t>(CharLikeness(b) * 100.0f));
    Layout().blocks.RemoveAll();
    ASSERT_TRUE(MergeBlock());  // an empty page
}

// Random pieces of characters: clusters of small boxes around character
// cells, with strokes and dots, ordered by top as the component scan
// leaves them.
void AddRandomPieces(uint32_t seed, int32_t cells) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> cellPos(0, 40), piece(1, 14), off(-4, 22), flip(0, 9);
    std::vector<Block> out;
    for (int32_t i = 0; i < cells; ++i) {
        const int32_t cx = 20 + cellPos(rng) * 26, cy = 20 + cellPos(rng) * 26;
        const int32_t pieces = 1 + flip(rng) % 4;
        for (int32_t k = 0; k < pieces; ++k) {
            const int32_t x = cx + off(rng), y = cy + off(rng);
            int32_t w = piece(rng), h = piece(rng);
            if (flip(rng) == 0) w *= 4;  // a stroke
            if (flip(rng) == 1) h *= 4;
            Block b = MakeBlock(x, y, x + w, y + h, KindRemoved, (w * h + 1) / 2);
            ClassifyBlock(b, false);
            if (flip(rng) == 2) b.kind = KindRule;  // some blocks take no part
            out.push_back(b);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Block& a, const Block& b) { return a.top < b.top; });
    Restore(out);
}

TEST_F(MergeBlockTest, NeighbourhoodSweepMergesExactlyAsAScanOfEveryLaterBlock) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        for (bool nearby : {false, true}) {
            AddRandomPieces(seed, 400);
            const std::vector<Block> start = Snapshot();
            ReferenceMergePass(nearby);
            const std::vector<Block> expected = Snapshot();
            Restore(start);
            ASSERT_TRUE(nearby ? MergeNearby(Layout().blocks) : MergeTouching(Layout().blocks));
            ASSERT_TRUE(SameBlocks(expected, Snapshot())) << "seed " << seed << " nearby " << nearby;
            EXPECT_LT(expected.size(), start.size());
        }
    }
}

// Dense speckle: small boxes packed so close that merges cascade over
// many sweeps.
void AddSpeckle(uint32_t seed, int32_t count, int32_t side, int32_t inkDivisor = 2) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> pos(10, 10 + side), size(2, 7), flip(0, 9);
    std::vector<Block> out;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = pos(rng), y = pos(rng), w = size(rng), h = flip(rng) == 0 ? 4 * size(rng) : size(rng);
        Block b = MakeBlock(x, y, x + w, y + h, KindRemoved, (w * h + 1) / inkDivisor);
        ClassifyBlock(b, false);
        out.push_back(b);
    }
    std::stable_sort(out.begin(), out.end(), [](const Block& a, const Block& b) { return a.top < b.top; });
    Restore(out);
}

TEST_F(MergeBlockTest, CascadingMergesOverManySweepsMatchAScanOfEveryLaterBlock) {
    for (uint32_t seed = 1; seed <= 10; ++seed)
        for (int32_t side : {150, 400}) {
            AddSpeckle(seed, 1200, side);
            const std::vector<Block> start = Snapshot();
            ReferenceMergePass(false);
            ReferenceMergePass(true);
            const std::vector<Block> expected = Snapshot();
            Restore(start);
            ASSERT_TRUE(MergeTouching(Layout().blocks));
            ASSERT_TRUE(MergeNearby(Layout().blocks));
            ASSERT_TRUE(SameBlocks(expected, Snapshot())) << "seed " << seed << " side " << side;
            EXPECT_LT(expected.size(), start.size() / 2);
        }
}

TEST_F(MergeBlockTest, RejectedUnionsInSparseSpeckleMatchAScanOfEveryLaterBlock) {
    // Faint pieces: unions past the large size are sparse and rejected, so
    // many blocks drop out in the middle of a sweep, and the blocks they
    // would have taken next begin turns of their own.
    for (uint32_t seed = 1; seed <= 10; ++seed)
        for (int32_t side : {150, 300}) {
            AddSpeckle(seed, 1200, side, side == 150 ? 4 : 12);
            const std::vector<Block> start = Snapshot();
            ReferenceMergePass(false);
            ReferenceMergePass(true);
            const std::vector<Block> expected = Snapshot();
            Restore(start);
            ASSERT_TRUE(MergeTouching(Layout().blocks));
            ASSERT_TRUE(MergeNearby(Layout().blocks));
            ASSERT_TRUE(SameBlocks(expected, Snapshot())) << "seed " << seed << " side " << side;
        }
}

TEST_F(MergeBlockTest, DotClustersGrowingOverHundredsOfMergesMatchAScanOfEveryLaterBlock) {
    // A halftone screen: dots a pixel apart on a page whose largest
    // character size is inflated, so one block takes hundreds of dots one
    // by one and its neighbourhood keeps growing.
    SetSizes(4, 20, 160, {20});
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> jitter(0, 1), gone(0, 7);
        std::vector<Block> out;
        for (int32_t y = 10; y < 700; y += 5)
            for (int32_t x = 10; x < 700; x += 5) {
                if (gone(rng) == 0) continue;
                const int32_t w = 3 + jitter(rng), h = 3 + jitter(rng);
                Block b = MakeBlock(x, y, x + w, y + h, KindRemoved, w * h);
                ClassifyBlock(b, false);
                out.push_back(b);
            }
        Restore(out);
        const std::vector<Block> start = Snapshot();
        ReferenceMergePass(false);
        ReferenceMergePass(true);
        const std::vector<Block> expected = Snapshot();
        Restore(start);
        ASSERT_TRUE(MergeTouching(Layout().blocks));
        ASSERT_TRUE(MergeNearby(Layout().blocks));
        ASSERT_TRUE(SameBlocks(expected, Snapshot())) << "seed " << seed;
        EXPECT_LT(expected.size(), start.size() / 20);
    }
}

TEST_F(MergeBlockTest, FailsCleanlyWhenMemoryRunsOut) {
    AddRandomPieces(7, 200);
    const std::vector<Block> start = Snapshot();
    for (long allowed = 0;; ++allowed) {
        Restore(start);
        SetSizes(8, 20, 40, {20});
        AllocHookArm(allowed);
        const bool ok = MergeBlock();
        AllocHookReset();
        if (ok) break;
        ASSERT_LT(allowed, 200);
    }
}

}  // namespace
