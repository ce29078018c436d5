// Tests of the first layout step: blocks, stacked rules and the kinds the
// page leaves.
#include "blocks_fixture.h"

using namespace zs;
using namespace blockstest;

namespace {

// Checks how a drawn page becomes classified blocks, and how three or more stacked horizontal
// rules merge into one. Tests of the joining alone add hand-made blocks and call JoinStackedRules
// directly; the others go through Run, which loads a page and calls GetAllBlock over its full
// area. Results are read back from the shared Layout(), so a test that runs twice calls
// ReleaseCallStorage in between.
class GetAllBlockTest : public BlocksTest {
protected:
    bool Run(const zstest::Page& page, bool textLineForm) {
        Load(page);
        return GetAllBlock(Rect{0, 0, page.width(), page.height()}, textLineForm);
    }
};

TEST_F(GetAllBlockTest, StackedRulesBecomeOneBlockFromTopToBottomRule) {
    zstest::Page page(800, 500);
    Load(page);
    // No statistics run on hand-made blocks, so the typical size that the rule distances are
    // measured against is set here.
    Layout().charSizeTypical = 20;
    for (int32_t y : {100, 130, 400}) AddBlock(MakeBlock(50, y, 650, y + 1, KindRemoved));
    // This mark lies inside the box the joined rules will cover, yet it must stay a block of its
    // own: only the rules are taken in.
    AddBlock(MakeBlock(300, 200, 320, 220, KindRemoved));
    JoinStackedRules();
    ASSERT_EQ(Layout().blocks.count, 2);
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[0]), (Rect{50, 100, 650, 401}));
    EXPECT_EQ(Layout().blocks[0].kind, KindRemoved);  // classified later with its new box
    EXPECT_EQ(static_cast<const Rect&>(Layout().blocks[1]), (Rect{300, 200, 320, 220}));
}

TEST_F(GetAllBlockTest, StackedRulesNeedTwoRulesBelowWithMatchingEnds) {
    struct Case {
        const char* what;
        std::vector<Rect> bars;
        // The typical size is 20. Tops 30 apart pass, while 15 and 101 fail; a third rule exactly
        // 20 below the second is still too near. A left end 20 off fails and 19 passes. In the
        // joined case the second and third rules start at 69 and 31, 38 apart, but each is 19 from
        // the first, which is the one they are compared with.
        int32_t blocksLeft;
    } cases[] = {
        {"only two rules", {{50, 100, 650, 101}, {50, 130, 650, 131}}, 2},
        {"second rule too close", {{50, 100, 650, 101}, {50, 115, 650, 116}, {50, 400, 650, 401}}, 3},
        {"first rule too far", {{50, 100, 650, 101}, {50, 201, 650, 202}, {50, 400, 650, 401}}, 3},
        {"ends apart", {{50, 100, 650, 101}, {70, 130, 650, 131}, {50, 400, 650, 401}}, 3},
        {"third rule only typ below the second",
         {{50, 100, 650, 101}, {50, 130, 650, 131}, {50, 150, 650, 151}}, 3},
        {"ends within 19", {{50, 100, 650, 101}, {69, 130, 669, 131}, {31, 400, 631, 401}}, 1},
        {"too thick for a bar", {{50, 100, 650, 141}, {50, 160, 650, 161}, {50, 400, 650, 401}}, 3},
    };
    zstest::Page page(800, 500);
    for (const Case& c : cases) {
        Load(page);
        Layout().charSizeTypical = 20;
        for (const Rect& r : c.bars) AddBlock(MakeBlock(r.left, r.top, r.right, r.bottom, KindRemoved));
        JoinStackedRules();
        EXPECT_EQ(Layout().blocks.count, c.blocksLeft) << c.what;
        ReleaseCallStorage();
    }
}

TEST_F(GetAllBlockTest, RuledTableOnAPageIsJoinedInTheLayoutFormOnly) {
    zstest::Page page(1000, 700);
    page.TextBlock(100, 20, 2, 30, 20, 20, 8, 40);
    for (int32_t y : {100, 130, 400}) page.HRule(100, 700, y, 1);
    ASSERT_TRUE(Run(page, false));
    const int32_t table = FindBlock({100, 100, 700, 401});
    ASSERT_GE(table, 0);
    // The test accepts either kind: what matters is that the joined box was classified again and
    // is no longer a removed block.
    EXPECT_TRUE(Layout().blocks[table].kind == KindLarge || Layout().blocks[table].kind == KindTable);
    EXPECT_EQ(FindBlock({100, 130, 700, 131}), -1);
    ReleaseCallStorage();
    // With textLineForm set, the same three rules stay separate, each one pixel high.
    ASSERT_TRUE(Run(page, true));
    EXPECT_EQ(FindBlock({100, 100, 700, 401}), -1);
    for (int32_t y : {100, 130, 400}) {
        const int32_t rule = FindBlock({100, y, 700, y + 1});
        ASSERT_GE(rule, 0) << y;
        EXPECT_EQ(Layout().blocks[rule].kind, KindRule);
    }
}

TEST_F(GetAllBlockTest, TextPageLeavesOnlyTheKindsOfComponents) {
    zstest::Page page(900, 450);
    page.TextBlock(50, 50, 4, 30, 20, 20, 6, 40);
    page.FillRect({50, 250, 64, 256});       // a dash
    page.FillRect({70, 250, 74, 254});       // a dot
    page.VRule(100, 250, 272, 3);            // a stroke
    page.HRule(50, 850, 300, 3);             // a rule
    page.FrameRect({300, 320, 800, 395}, 3); // a large sparse frame
    ASSERT_TRUE(Run(page, false));
    const LayoutState& st = Layout();
    EXPECT_EQ(st.charSizeTypical, 20);
    // Removed blocks and the two line kinds serve only during the step; none may reach the later
    // steps.
    for (const Block& b : st.blocks) {
        EXPECT_NE(b.kind, KindRemoved);
        EXPECT_NE(b.kind, KindHLine);
        EXPECT_NE(b.kind, KindVLine);
    }
    EXPECT_EQ(KindAt({50, 250, 64, 256}), KindThinH);
    EXPECT_EQ(KindAt({70, 250, 74, 254}), KindSmall);
    EXPECT_EQ(KindAt({100, 250, 103, 272}), KindThinV);
    // At 800 by 3 pixels this is thin like the 14 by 6 dash, but its length makes it a rule.
    EXPECT_EQ(KindAt({50, 300, 850, 303}), KindRule);
    // A frame with two rules each way is no table: undecided, kept large.
    EXPECT_EQ(KindAt({300, 320, 800, 395}), KindLarge);
    ReleaseCallStorage();
    // The text-line form rejects every large sparse block.
    ASSERT_TRUE(Run(page, true));
    EXPECT_EQ(FindBlock({300, 320, 800, 395}), -1);
    EXPECT_GE(FindBlock({50, 300, 850, 303}), 0);
}

TEST_F(GetAllBlockTest, BlankPageGivesNoBlocks) {
    zstest::Page page(300, 200);
    ASSERT_TRUE(Run(page, false));
    EXPECT_EQ(Layout().blocks.count, 0);
    // A blank page is a success, not a failure, and leaves the typical size at zero.
    EXPECT_EQ(Layout().charSizeTypical, 0);
}

TEST_F(GetAllBlockTest, FailsCleanlyWhenMemoryRunsOut) {
    zstest::Page page(600, 300);
    page.TextBlock(20, 20, 3, 20, 20, 20, 6, 40);
    // Each turn lets one more allocation succeed, so every allocation of the step fails once
    // before the first complete run ends the loop.
    for (long allowed = 0;; ++allowed) {
        Load(page);
        AllocHookArm(allowed);
        const bool ok = GetAllBlock(Rect{0, 0, 600, 300}, false);
        AllocHookReset();
        if (ok) {
            // Three lines of 20 glyphs.
            EXPECT_EQ(Layout().blocks.count, 60);
            break;
        }
        ReleaseCallStorage();
        // Ends the test if the step never succeeds, instead of looping forever.
        ASSERT_LT(allowed, 100);
    }
}

}  // namespace
