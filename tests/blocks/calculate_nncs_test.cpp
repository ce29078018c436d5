// Tests of the link costs and the links left for line assembly.
#include "blocks_fixture.h"

using namespace zs;
using namespace blockstest;

namespace {

class CalculateNNCSTest : public BlocksTest {
protected:
    void SetUp() override {
        page_ = std::make_unique<zstest::Page>(800, 800);
        Load(*page_);
        SetSizes(8, 20, 40, {20});
    }
    int32_t Add(const Rect& r, uint8_t kind = KindChar) {
        AddBlock(MakeBlock(r.left, r.top, r.right, r.bottom, kind));
        return Layout().blocks.count - 1;
    }
    // Links a on `side` to b, and b back to a, with the gap between them.
    static void Link(int32_t a, int32_t side, int32_t b, bool back = true) {
        Block& A = Layout().blocks[a];
        Block& B = Layout().blocks[b];
        const int16_t gap = static_cast<int16_t>(SideGap(side, A, B));
        A.neighbors[side].index = static_cast<int16_t>(b);
        A.neighbors[side].gap = gap;
        if (back) {
            B.neighbors[OppositeSide(side)].index = static_cast<int16_t>(a);
            B.neighbors[OppositeSide(side)].gap = gap;
        }
    }
    static const NeighborSlot& Slot(int32_t b, int32_t s) { return Layout().blocks[b].neighbors[s]; }
    std::unique_ptr<zstest::Page> page_;
};

TEST_F(CalculateNNCSTest, CloseAlignedCharactersKeepACheapLink) {
    const int32_t a = Add({100, 100, 120, 120}), b = Add({124, 100, 144, 120});
    Link(a, 2, b);
    ASSERT_TRUE(CalculateNNCS());
    EXPECT_EQ(Slot(a, 2).index, b);
    EXPECT_EQ(Slot(a, 2).alignOffset, 0);
    EXPECT_FLOAT_EQ(Slot(a, 2).cost, 0.4f);
    EXPECT_EQ(Slot(b, 0).index, a);
    EXPECT_FLOAT_EQ(Slot(a, 0).cost, 2147483648.0f);  // empty slots
}

TEST_F(CalculateNNCSTest, ALinkLongerThanItsNormIsCutButKeepsItsCost) {
    const int32_t a = Add({100, 100, 120, 120}), b = Add({145, 100, 165, 120});
    Link(a, 2, b);
    ASSERT_TRUE(CalculateNNCS());
    EXPECT_EQ(Slot(a, 2).index, -1);
    EXPECT_FLOAT_EQ(Slot(a, 2).cost, 2.5f);
}

TEST_F(CalculateNNCSTest, ABlockWhoseBestLinkCostsTooMuchLosesAllLinks) {
    // Close but misaligned neighbours, gap 6: offset 30 gives (30 + 12) /
    // 20 = 2.1, above 2, and the pair loses its links; offset 10 gives 1.1.
    const int32_t a = Add({100, 100, 120, 120}), b = Add({126, 130, 146, 150});
    const int32_t c = Add({100, 300, 120, 320}), d = Add({126, 310, 146, 330});
    Link(a, 2, b);
    Link(c, 2, d);
    ASSERT_TRUE(CalculateNNCS());
    EXPECT_FLOAT_EQ(Slot(a, 2).cost, 2.1f);
    EXPECT_EQ(Slot(a, 2).index, -1);
    EXPECT_EQ(Slot(b, 0).index, -1);
    EXPECT_FLOAT_EQ(Slot(c, 2).cost, 1.1f);
    EXPECT_EQ(Slot(c, 2).index, d);
}

TEST_F(CalculateNNCSTest, LinksDoNotLeaveALargeBlockOrTable) {
    const int32_t table = Add({0, 0, 500, 500}, KindTable);
    const int32_t in = Add({100, 100, 120, 120}), out = Add({504, 100, 524, 120});
    const int32_t in2 = Add({124, 100, 144, 120});
    Link(in2, 2, out);
    Link(in, 2, in2);
    ASSERT_TRUE(CalculateNNCS());
    EXPECT_EQ(Slot(in2, 2).index, -1);
    EXPECT_EQ(Slot(out, 0).index, -1);
    EXPECT_EQ(Slot(in, 2).index, in2);
    EXPECT_EQ(Slot(in2, 0).index, in);
    EXPECT_EQ(Layout().blocks[table].kind, KindTable);
}

TEST_F(CalculateNNCSTest, TheOppositeLinkMustNotBeMuchWorseThanTheBest) {
    // P linked right at cost 0.4 and left at cost 1.5 (gap 15): 1.5 / 0.4 =
    // 3.75 is above 3, so the left link goes...
    for (bool corner : {false, true}) {
        Layout().blocks.RemoveAll();
        const int32_t p = Add({100, 100, 120, 120});
        const int32_t l = Add({65, 100, 85, 120}), r = Add({124, 100, 144, 120});
        Link(p, 0, l);
        Link(p, 2, r);
        int32_t d = -1;
        if (corner) {
            // ... unless a perpendicular link (below, cost 0.6) is cheaper
            // than it: then the limit is 4.
            d = Add({100, 126, 120, 146});
            Link(p, 3, d);
        }
        ASSERT_TRUE(CalculateNNCS());
        EXPECT_FLOAT_EQ(Slot(p, 0).cost, 1.5f);
        EXPECT_EQ(Slot(p, 2).index, r);
        if (corner) {
            EXPECT_EQ(Slot(p, 0).index, l);
            EXPECT_EQ(Slot(p, 3).index, d);
            EXPECT_FLOAT_EQ(Slot(p, 3).cost, 0.6f);
        } else {
            EXPECT_EQ(Slot(p, 0).index, -1);
            EXPECT_EQ(Slot(l, 2).index, -1);  // facing slot gone
        }
    }
}

TEST_F(CalculateNNCSTest, ALinkToABlockWithNothingFacingIsCut) {
    // a and c are stacked left of b, whose left link points at c: a's link
    // to b stays, since b does have a left neighbour.
    const int32_t a = Add({100, 100, 120, 110}), c = Add({100, 110, 120, 120});
    const int32_t b = Add({124, 100, 144, 120});
    Link(a, 2, b, false);
    Link(c, 2, b);
    const int32_t e = Add({100, 300, 120, 320}), f = Add({124, 300, 144, 320});
    Link(e, 2, f, false);  // f has nothing on its left
    ASSERT_TRUE(CalculateNNCS());
    EXPECT_EQ(Slot(a, 2).index, b);
    EXPECT_EQ(Slot(b, 0).index, c);
    EXPECT_EQ(Slot(e, 2).index, -1);
}

TEST_F(CalculateNNCSTest, EqualDotsAlongALineTolerateWiderGaps) {
    // Dots 4 x 4, 9 apart: size 4 < charSizeMin 8, so norm 8, and for two
    // equal small marks 8 * 120 / 100 = 9, not below the gap.  Dashes 13 x 4
    // (elongated along the link) 17 apart: norm 13 * 150 / 100 = 19.
    const int32_t a = Add({100, 100, 104, 104}, KindSmall), b = Add({113, 100, 117, 104}, KindSmall);
    const int32_t c = Add({100, 200, 113, 204}, KindThinH), d = Add({130, 200, 143, 204}, KindThinH);
    Link(a, 2, b);
    Link(c, 2, d);
    ASSERT_TRUE(CalculateNNCS());
    EXPECT_EQ(Slot(a, 2).index, b);
    EXPECT_FLOAT_EQ(Slot(a, 2).cost, 18.0f / 9.0f);
    EXPECT_EQ(Slot(c, 2).index, d);
    EXPECT_FLOAT_EQ(Slot(c, 2).cost, 34.0f / 19.0f);
}

TEST_F(CalculateNNCSTest, FailsCleanlyWhenMemoryRunsOut) {
    const int32_t a = Add({100, 100, 120, 120}), b = Add({124, 100, 144, 120});
    Link(a, 2, b);
    AllocHookArm(0);
    EXPECT_FALSE(CalculateNNCS());
    AllocHookReset();
    EXPECT_TRUE(CalculateNNCS());
}

}  // namespace
