// Tests of the nearest-neighbour links and the repairs made with them.
#include <algorithm>
#include <random>

#include "blocks/neighbor_sweep.h"
#include "blocks_fixture.h"

using namespace zs;
using namespace blockstest;

namespace {

class CalcAllNeighborTest : public BlocksTest {
protected:
    void SetUp() override {
        page_ = std::make_unique<zstest::Page>(1400, 1400);
        Load(*page_);
        SetSizes(8, 20, 40, {20});
    }
    void Add(std::initializer_list<Rect> boxes, uint8_t kind = KindChar) {
        for (const Rect& r : boxes) AddBlock(MakeBlock(r.left, r.top, r.right, r.bottom, kind));
    }
    static void Links() {
        NeighborSweep sweep;
        ASSERT_TRUE(sweep.Build(true));
        FindNearestNeighbors(sweep);
    }
    static const NeighborSlot& Slot(int32_t block, int32_t side) { return Layout().blocks[block].neighbors[side]; }
    std::unique_ptr<zstest::Page> page_;
};

TEST_F(CalcAllNeighborTest, BoxesOnePixelApartAreNeighboursTouchingOnesAreNot) {
    Add({{0, 100, 10, 120}, {11, 105, 21, 125}, {21, 100, 31, 110}});
    Links();
    EXPECT_EQ(Slot(0, 2).index, 1);
    EXPECT_EQ(Slot(0, 2).gap, 1);
    EXPECT_EQ(Slot(1, 0).index, 0);
    EXPECT_EQ(Slot(1, 0).gap, 1);
    // Block 2 touches block 1 (left 21 = right 21): not its neighbour.
    EXPECT_EQ(Slot(1, 2).index, -1);
    EXPECT_EQ(Slot(2, 0).index, 0);  // block 0 shares rows with it
    EXPECT_EQ(Slot(2, 0).gap, 11);
    // Nothing above or below any of them, nothing right of block 2.
    for (int32_t b = 0; b < 3; ++b) {
        EXPECT_EQ(Slot(b, 1).index, -1);
        EXPECT_EQ(Slot(b, 3).index, -1);
        EXPECT_EQ(Slot(b, 1).gap, -1);
    }
    EXPECT_EQ(Slot(2, 2).index, -1);
}

TEST_F(CalcAllNeighborTest, RowBandsThatOnlyTouchStillMeet) {
    // The second box starts on the row where the first ends (bottom 120 =
    // top 120): the spans meet, so they are left and right neighbours.
    Add({{0, 100, 10, 120}, {15, 120, 25, 140}});
    Links();
    EXPECT_EQ(Slot(0, 2).index, 1);
    EXPECT_EQ(Slot(0, 2).gap, 5);
    EXPECT_EQ(Slot(0, 3).index, -1);  // overlapping along y: not below
}

TEST_F(CalcAllNeighborTest, LargeBlocksRulesAndTablesTakeNoPart) {
    Add({{0, 100, 10, 120}});
    Add({{20, 100, 200, 110}}, KindRule);
    Add({{20, 110, 200, 300}}, KindLarge);
    Add({{20, 300, 200, 400}}, KindTable);
    Add({{300, 100, 310, 120}});
    Links();
    EXPECT_EQ(Slot(0, 2).index, 4);
    EXPECT_EQ(Slot(0, 2).gap, 290);
    for (int32_t b = 1; b <= 3; ++b)
        for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(Slot(b, s).index, -1);
}

TEST_F(CalcAllNeighborTest, EqualEdgesPickTheLowerIndexAheadAndTheHigherBehind) {
    // Two blocks start at x 20 in P's band; P's right neighbour is the
    // first of them.  Two blocks end at x 50; Q's left neighbour is the
    // last of them, as in an edge list sorted by position and index.
    Add({{0, 100, 10, 120}, {20, 100, 30, 110}, {20, 110, 30, 120}});
    Add({{40, 300, 50, 310}, {40, 310, 50, 320}, {60, 300, 70, 320}});
    Links();
    EXPECT_EQ(Slot(0, 2).index, 1);
    EXPECT_EQ(Slot(5, 0).index, 4);
}

TEST_F(CalcAllNeighborTest, DashedVerticalRuleBecomesOneRuleBlock) {
    for (int32_t i = 0; i < 10; ++i) Add({{100, 100 + 25 * i, 102, 120 + 25 * i}}, KindThinV);
    Add({{300, 100, 320, 120}});
    ASSERT_TRUE(CalcAllNeighbor(1));
    ASSERT_EQ(Layout().blocks.count, 2);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[0]), (Rect{100, 100, 102, 345}));
    EXPECT_EQ(Layout().blocks[0].kind, KindRule);
    EXPECT_EQ(Layout().blocks[0].pixelCount, 40);  // the first dash's ink only
    for (const Block& b : Layout().blocks)
        for (const NeighborSlot& s : b.neighbors) {
            EXPECT_EQ(s.index, -1);
            EXPECT_EQ(s.gap, -1);
        }
}

TEST_F(CalcAllNeighborTest, ShortOrWideGappedDashesStayApart) {
    // Nine dashes: 2 x 220 is 110 > 50, still a rule; three dashes are not.
    for (int32_t i = 0; i < 3; ++i) Add({{100, 100 + 25 * i, 102, 120 + 25 * i}}, KindThinV);
    // Dashes 12 apart, more than charSizeMin 8: no chain.
    for (int32_t i = 0; i < 10; ++i) Add({{200, 100 + 32 * i, 202, 120 + 32 * i}}, KindThinV);
    ASSERT_TRUE(CalcAllNeighbor(1));
    EXPECT_EQ(Layout().blocks.count, 13);
    for (const Block& b : Layout().blocks) EXPECT_EQ(b.kind, KindThinV);
}

TEST_F(CalcAllNeighborTest, FragmentBesideAConfidentCharacterIsAbsorbed) {
    // A glyph broken into a 7-pixel sliver and a 10-pixel body, 3 apart.
    Add({{100, 100, 107, 120}});
    Add({{110, 100, 120, 120}});
    for (Block& b : Layout().blocks) {
        ClassifyBlock(b, false);
        b.charScore = static_cast<int32_t>(CharLikeness(b) * 100.0f);
    }
    ASSERT_EQ(Layout().blocks[0].kind, KindThinV);
    ASSERT_EQ(Layout().blocks[1].kind, KindChar);
    ASSERT_GE(Layout().blocks[1].charScore, 60);
    ASSERT_TRUE(CalcAllNeighbor(1));
    ASSERT_EQ(Layout().blocks.count, 1);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[0]), (Rect{100, 100, 120, 120}));
    EXPECT_EQ(Layout().blocks[0].kind, KindChar);
}

TEST_F(CalcAllNeighborTest, FragmentWhoseUnionIsRejectedDropsOutWithTheCharacter) {
    // With a size peak at 60 a faint 40-pixel glyph is a confident
    // character and its union with the sliver beside it looks like one;
    // but the union is large (58 > 1.5 x 30) and sparse, and no table: it
    // is made, rejected, and both pieces leave the blocks.
    SetSizes(10, 20, 30, {20, 60});
    Add({{100, 100, 116, 140}});
    AddBlock(MakeBlock(118, 100, 158, 140, KindRemoved, 300));
    for (Block& b : Layout().blocks) {
        ClassifyBlock(b, false);
        b.charScore = static_cast<int32_t>(CharLikeness(b) * 100.0f);
    }
    ASSERT_EQ(Layout().blocks[1].kind, KindChar);
    ASSERT_GE(Layout().blocks[1].charScore, 60);
    ASSERT_GE(CharLikeness(Rect{100, 100, 158, 140}), 0.7f);
    ASSERT_TRUE(CalcAllNeighbor(1));
    EXPECT_EQ(Layout().blocks.count, 0);
}

TEST_F(CalcAllNeighborTest, FragmentGroupWhoseUnionIsRejectedDropsOut) {
    // Two faint pieces left of a confident character, a thin one over a
    // body: together they look like one character of the 70-pixel peak,
    // but 62 rows make the union large (beyond 1.5 x 40) and it is sparse
    // and no table.  The group is merged, rejected and leaves with both
    // pieces; the character it lay beside stays.
    SetSizes(10, 20, 40, {20, 70});
    AddBlock(MakeBlock(150, 98, 196, 106, KindRemoved));
    AddBlock(MakeBlock(200, 100, 250, 158, KindRemoved));
    AddBlock(MakeBlock(150, 110, 196, 160, KindRemoved, 400));
    for (Block& b : Layout().blocks) {
        ClassifyBlock(b, false);
        b.charScore = static_cast<int32_t>(CharLikeness(b) * 100.0f);
    }
    ASSERT_EQ(Layout().blocks[1].kind, KindChar);
    ASSERT_GE(Layout().blocks[1].charScore, 60);
    ASSERT_GT(CharLikeness(Rect{150, 98, 196, 160}), 0.6f);
    ASSERT_TRUE(CalcAllNeighbor(1));
    ASSERT_EQ(Layout().blocks.count, 1);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[0]), (Rect{200, 100, 250, 158}));
    EXPECT_EQ(Layout().blocks[0].kind, KindChar);
}

TEST_F(CalcAllNeighborTest, SecondRunRefreshesStatisticsAndScores) {
    Add({{100, 100, 120, 120}, {130, 100, 150, 120}, {160, 100, 170, 130}});
    for (Block& b : Layout().blocks) b.charScore = -5;
    ASSERT_TRUE(CalcAllNeighbor(0));
    EXPECT_EQ(Slot(0, 2).index, 1);
    EXPECT_EQ(Slot(1, 2).index, 2);
    for (const Block& b : Layout().blocks) EXPECT_EQ(b.charScore, static_cast<int32_t>(CharLikeness(b) * 100.0f));
}

// Random text-like blocks with many equal edges and overlaps: boxes on a
// coarse lattice, some stacked, some nested.
void AddLatticeBlocks(uint32_t seed, int32_t count) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> pos(0, 120), size(1, 8), kind(0, 11);
    std::vector<Block> out;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = pos(rng) * 4, y = pos(rng) * 4;
        const uint8_t k = kind(rng) == 0 ? KindRule : (kind(rng) == 1 ? KindSmall : KindChar);
        out.push_back(MakeBlock(x, y, x + size(rng) * 4, y + size(rng) * 4, k));
    }
    Restore(out);
}

TEST_F(CalcAllNeighborTest, GridSearchFindsTheNeighboursOfAFullEdgeScan) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        AddLatticeBlocks(seed, 60 + 40 * static_cast<int32_t>(seed));
        const std::vector<Block> start = Snapshot();
        ReferenceNearestNeighbors();
        const std::vector<Block> expected = Snapshot();
        Restore(start);
        Links();
        ASSERT_TRUE(SameBlocks(expected, Snapshot())) << "seed " << seed;
    }
}

// Lines of character cells with broken glyphs, fragments, dots and dashes,
// classified and scored as MergeBlock leaves them.
void AddBrokenText(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> pick(0, 99), jitter(-2, 2), gapPick(1, 4);
    std::vector<Block> out;
    auto add = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        if (r > l && b > t) out.push_back(MakeBlock(l, t, r, b, KindRemoved, (r - l) * (b - t) * 2 / 3));
    };
    for (int32_t line = 0; line < 24; ++line) {
        const int32_t y = 20 + line * (pick(rng) < 50 ? 28 : 22);
        int32_t x = 20;
        while (x < 1300) {
            const int32_t t = y + jitter(rng), p = pick(rng), g = gapPick(rng);
            if (p < 40) {
                add(x, t, x + 20, t + 20);  // a whole glyph
            } else if (p < 60) {
                const int32_t cut = 4 + pick(rng) % 10;  // a glyph split in two
                add(x, t, x + cut, t + 20);
                add(x + cut + g, t + jitter(rng), x + 20 + g, t + 20);
            } else if (p < 72) {
                for (int32_t k = 0; k < 3; ++k)  // three stacked bars
                    add(x + jitter(rng) + 2, t + 7 * k, x + 6 + pick(rng) % 6, t + 7 * k + 5);
                add(x + 9 + g, t, x + 21 + g, t + 20);
            } else if (p < 80) {
                add(x, t + 16, x + 4, t + 20);  // a period
            } else if (p < 88) {
                for (int32_t k = 0; k < 4; ++k) add(x + 10 * k, t + 9, x + 10 * k + 7, t + 11);  // dashes
                x += 30;
            } else if (p < 94) {
                add(x, t, x + 3, t + 18);  // a stroke and a dot above it
                add(x, t - 5, x + 3, t - 2);
            } else {
                add(x, t, x + 20, t + 40);  // a tall glyph
            }
            x += 20 + g + (pick(rng) < 30 ? 10 : 3);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Block& a, const Block& b) { return a.top < b.top; });
    for (Block& b : out) {
        ClassifyBlock(b, false);
        b.charScore = static_cast<int32_t>(CharLikeness(b) * 100.0f);
    }
    Restore(out);
}

TEST_F(CalcAllNeighborTest, RepairsMatchThoseOfAFullEdgeScan) {
    int32_t removed = 0;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        AddBrokenText(seed);
        const std::vector<Block> start = Snapshot();
        // The reference: edges taken first, then every scan edge by edge.
        const std::vector<ReferenceEdge> ex = ReferenceEdges(0), ey = ReferenceEdges(1);
        ReferenceNearestNeighbors();
        RepairLog refLog;
        ASSERT_TRUE(refLog.Init(Layout().blocks.count));
        ASSERT_TRUE(JoinBrokenRules(refLog));
        ReferenceFragmentPass(ex, 0);
        ReferenceFragmentPass(ey, 1);
        const std::vector<Block> expected = Snapshot();
        Restore(start);
        NeighborSweep sweep;
        ASSERT_TRUE(sweep.Build(true));
        FindNearestNeighbors(sweep);
        RepairLog log;
        ASSERT_TRUE(log.Init(sweep.count));
        ASSERT_TRUE(JoinBrokenRules(log));
        ASSERT_TRUE(FragmentPass(sweep, log, 0));
        ASSERT_TRUE(FragmentPass(sweep, log, 1));
        ASSERT_TRUE(SameBlocks(expected, Snapshot())) << "seed " << seed;
        for (const Block& b : expected) removed += b.kind == KindRemoved;
    }
    EXPECT_GT(removed, 100);  // the pages did have fragments to absorb
}

// Crowded character-like boxes of about the typical size with random
// scores: many confident characters whose candidates overlap, grow and
// get relinked, dashes for the broken-rule chains among them.
void AddCrowd(uint32_t seed, int32_t count, int32_t side) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> pos(10, 10 + side), size(3, 24), score(40, 100), pick(0, 9);
    std::vector<Block> out;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = pos(rng), y = pos(rng);
        const int32_t w = pick(rng) == 0 ? 2 : size(rng), h = pick(rng) == 1 ? 2 : size(rng);
        Block b = MakeBlock(x, y, x + w, y + h, KindRemoved, w * h / 2);
        ClassifyBlock(b, false);
        b.charScore = score(rng);
        out.push_back(b);
    }
    std::stable_sort(out.begin(), out.end(), [](const Block& a, const Block& b) { return a.top < b.top; });
    Restore(out);
}

TEST_F(CalcAllNeighborTest, RepairsInACrowdMatchThoseOfAFullEdgeScan) {
    int32_t removed = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        AddCrowd(seed, 150 + 10 * static_cast<int32_t>(seed), seed % 2 == 0 ? 200 : 600);
        const std::vector<Block> start = Snapshot();
        const std::vector<ReferenceEdge> ex = ReferenceEdges(0), ey = ReferenceEdges(1);
        ReferenceNearestNeighbors();
        RepairLog refLog;
        ASSERT_TRUE(refLog.Init(Layout().blocks.count));
        ASSERT_TRUE(JoinBrokenRules(refLog));
        ReferenceFragmentPass(ex, 0);
        ReferenceFragmentPass(ey, 1);
        const std::vector<Block> expected = Snapshot();
        Restore(start);
        NeighborSweep sweep;
        ASSERT_TRUE(sweep.Build(true));
        FindNearestNeighbors(sweep);
        RepairLog log;
        ASSERT_TRUE(log.Init(sweep.count));
        ASSERT_TRUE(JoinBrokenRules(log));
        ASSERT_TRUE(FragmentPass(sweep, log, 0));
        ASSERT_TRUE(FragmentPass(sweep, log, 1));
        ASSERT_TRUE(SameBlocks(expected, Snapshot())) << "seed " << seed;
        for (const Block& b : expected) removed += b.kind == KindRemoved;
    }
    EXPECT_GT(removed, 100);
}

TEST_F(CalcAllNeighborTest, FailsCleanlyWhenMemoryRunsOut) {
    AddBrokenText(3);
    const std::vector<Block> start = Snapshot();
    for (int32_t repair : {1, 0})
        for (long allowed = 0;; ++allowed) {
            Restore(start);
            SetSizes(8, 20, 40, {20});
            AllocHookArm(allowed);
            const bool ok = CalcAllNeighbor(repair);
            AllocHookReset();
            if (ok) break;
            ASSERT_LT(allowed, 200);
        }
}

}  // namespace
