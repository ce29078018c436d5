// Line assembly on hand-made blocks with neighbour links: chains, the
// cleaning of mixed-size chains, merging, loose blocks, the settling of
// blocks claimed both ways, the skew estimate and what is written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "line_test_kit.h"

namespace {

using linetest::Members;
using linetest::Scene;
using zs::Layout;
using zs::Rect;

// The right edge 345 is 100 + 10 x 20 + 9 x 5. Lines are written to lineArray first and blocks in
// no line after them, so the lone block lands at index 1.
TEST(MergeLine, RowOfLinkedBlocksBecomesOneLineAndIsolatedBlockStaysABlock) {
    Scene scene;
    Scene::Row(100, 100, 10, 20, 20, 5);
    const int32_t lone = Scene::AddBlock(Rect{500, 500, 520, 520}, zs::KindSmall);
    ASSERT_EQ(zs::MergeLine(), 1);
    const zs::GrowArray<zs::RegionRecord>& out = Layout().lineArray;
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out[0].box, (Rect{100, 100, 345, 120}));
    EXPECT_EQ(out[0].kind, zs::KindHLine);
    EXPECT_EQ(out[1].box, (Rect{500, 500, 520, 520}));
    EXPECT_EQ(out[1].kind, zs::KindSmall);
    // MergeLine uses up its input: blocks, candidates and flags are gone afterwards, so whatever
    // is needed from them has to be read before the call.
    EXPECT_EQ(Layout().blocks.count, 0);
    EXPECT_EQ(Layout().hLines.count, 0);
    EXPECT_EQ(Layout().inHLine, nullptr);
    (void)lone;
}

TEST(MergeLine, ColumnOfLinkedBlocksBecomesVerticalLine) {
    Scene scene;
    Scene::Column(100, 100, 10, 20, 20, 5);
    ASSERT_EQ(zs::MergeLine(), 1);
    ASSERT_EQ(Layout().lineArray.count, 1);
    EXPECT_EQ(Layout().lineArray[0].box, (Rect{100, 100, 120, 345}));
    EXPECT_EQ(Layout().lineArray[0].kind, zs::KindVLine);
}

// The links between the blocks are still there, but with both directions off no chain becomes a
// line. The kind set on block 2 shows that blocks come out in their own order and unchanged.
TEST(MergeLine, WithNoDirectionAllowedEveryBlockIsWrittenWithItsOwnKind) {
    Scene scene;
    Scene::Row(100, 100, 5, 20, 20, 5);
    Layout().blocks[2].kind = zs::KindThinV;
    Layout().allowHorizontalText = false;
    Layout().allowVerticalText = false;
    ASSERT_EQ(zs::MergeLine(), 1);
    ASSERT_EQ(Layout().lineArray.count, 5);
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(Layout().lineArray[k].box.left, 100 + 25 * k);
        EXPECT_EQ(Layout().lineArray[k].kind, k == 2 ? zs::KindThinV : zs::KindChar);
    }
}

TEST(MergeLine, HorizontalOnlyBuildsNoVerticalLine) {
    Scene scene;
    Scene::Column(100, 100, 10, 20, 20, 5);
    Layout().allowVerticalText = false;
    ASSERT_EQ(zs::MergeLine(), 1);
    EXPECT_EQ(Layout().lineArray.count, 10);
    for (const zs::RegionRecord& r : Layout().lineArray) EXPECT_EQ(r.kind, zs::KindChar);
}

// Ten 20-pixel characters with one 60-pixel block linked in the middle.
struct MixedRow {
    std::vector<int32_t> chars;
    int32_t big;
};
// Blocks are added from left to right, so ids 0 to 4 are the left characters, 5 is the large block
// and 6 to 10 are the right ones. The large block is centred on the row and has the usual gap of 5
// on both sides, so size alone sets it apart.
MixedRow MakeMixedRow() {
    MixedRow row;
    std::vector<int32_t> left = Scene::Row(100, 100, 5, 20, 20, 5);
    row.big = Scene::AddBlock(Rect{225, 80, 285, 140});
    std::vector<int32_t> right = Scene::Row(290, 100, 5, 20, 20, 5);
    Scene::LinkBoth(left.back(), zs::SideRight, row.big);
    Scene::LinkBoth(row.big, zs::SideRight, right.front());
    row.chars = left;
    row.chars.insert(row.chars.end(), right.begin(), right.end());
    return row;
}

// A return of 0 with an empty chain means that links were changed and the caller has to collect
// again. The first call cuts the large block out, in its own slots and in those of both
// neighbours; the second runs from chars[0] and stops at chars[4], where the row now ends.
TEST(CollectChain, CutsASingleLargeBlockOutOfTheLinksAndCollectsAgain) {
    Scene scene;
    MixedRow row = MakeMixedRow();
    zs::GrowArray<int32_t> chain;
    chain.Init(16, 16);
    EXPECT_EQ(zs::CollectChain(row.chars[0], chain, zs::AxisHorizontal), 0);
    EXPECT_EQ(chain.count, 0);
    const zs::Block& big = Layout().blocks[row.big];
    EXPECT_EQ(big.neighbors[zs::SideLeft].index, -1);
    EXPECT_EQ(big.neighbors[zs::SideRight].index, -1);
    EXPECT_EQ(Layout().blocks[row.chars[4]].neighbors[zs::SideRight].index, -1);
    EXPECT_EQ(Layout().blocks[row.chars[5]].neighbors[zs::SideLeft].index, -1);
    EXPECT_EQ(zs::CollectChain(row.chars[0], chain, zs::AxisHorizontal), 1);
    EXPECT_EQ(std::vector<int32_t>(chain.begin(), chain.end()),
              (std::vector<int32_t>{0, 1, 2, 3, 4}));
    chain.RemoveAll();
}

// Seeded from the large block, the same row gives a chain of one, and the first call already
// returns 1. Size is judged against the seed, so here the characters are the ones left out.
TEST(CollectChain, LargeSeedKeepsOnlyBlocksOfItsSize) {
    Scene scene;
    MixedRow row = MakeMixedRow();
    zs::GrowArray<int32_t> chain;
    chain.Init(16, 16);
    EXPECT_EQ(zs::CollectChain(row.big, chain, zs::AxisHorizontal), 1);
    EXPECT_EQ(std::vector<int32_t>(chain.begin(), chain.end()), (std::vector<int32_t>{row.big}));
    chain.RemoveAll();
}

// Both large blocks hang on the end of the row, so they are reachable by links and have to be left
// out by size. The seed is in the middle of the row, so the ids are sorted before the comparison.
TEST(CollectChain, SeveralLargeBlocksAreDroppedFromTheChain) {
    Scene scene;
    std::vector<int32_t> row = Scene::Row(100, 100, 6, 20, 20, 5);
    const int32_t b1 = Scene::AddBlock(Rect{250, 80, 310, 140});
    const int32_t b2 = Scene::AddBlock(Rect{315, 80, 375, 140});
    Scene::LinkBoth(row.back(), zs::SideRight, b1);
    Scene::LinkBoth(b1, zs::SideRight, b2);
    zs::GrowArray<int32_t> chain;
    chain.Init(16, 16);
    EXPECT_EQ(zs::CollectChain(row[2], chain, zs::AxisHorizontal), 1);
    std::vector<int32_t> got(chain.begin(), chain.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, row);
    // The links stay: only a single large block is cut out.
    EXPECT_EQ(Layout().blocks[b1].neighbors[zs::SideLeft].index, row.back());
    chain.RemoveAll();
}

TEST(MergeLine, MixedRowGivesTwoLinesAndTheLargeBlockOnItsOwn) {
    Scene scene;
    MixedRow row = MakeMixedRow();
    ASSERT_EQ(zs::MergeLine(), 1);
    const zs::GrowArray<zs::RegionRecord>& out = Layout().lineArray;
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(out[0].box, (Rect{100, 100, 220, 120}));
    EXPECT_EQ(out[1].box, (Rect{290, 100, 410, 120}));
    EXPECT_EQ(out[2].box, (Rect{225, 80, 285, 140}));
    (void)row;
}

// Membership is kept separately for each direction, so row[0] is listed in both lines. BuildChains
// leaves this double claim in place; ResolveLineConflicts is the step that settles such claims.
TEST(BuildChains, BlockInAHorizontalLineCanAlsoSeedAVerticalOne) {
    Scene scene;
    std::vector<int32_t> row = Scene::Row(100, 100, 3, 20, 20, 5);
    const int32_t below = Scene::AddBlock(Rect{100, 125, 120, 145});
    Scene::LinkBoth(row[0], zs::SideBelow, below);
    ASSERT_TRUE(Scene::CreateFlags());
    ASSERT_TRUE(zs::BuildChains());
    ASSERT_EQ(Layout().hLines.count, 1);
    ASSERT_EQ(Layout().vLines.count, 1);
    EXPECT_EQ(Members(Layout().vLines[0]), (std::vector<int32_t>{row[0], below}));
}

// Together the lists hold 3000 ids, more than one line may list. The second list's ids follow the
// first's until the cap, so position 1999 holds second[499] = 1999. The rest are dropped, while
// the box still spans both lines. No blocks exist here, as merging works on boxes and id lists.
TEST(MergeOverlappingLines, TouchingLinesOnOneRowMergeUpToTheMemberCap) {
    Scene scene;
    zs::GrowArray<zs::LineCandidate>& h = Layout().hLines;
    std::vector<int32_t> first(1500), second(1500);
    for (int32_t k = 0; k < 1500; ++k) {
        first[k] = k;
        second[k] = 1500 + k;
    }
    Scene::AddCandidate(h, Rect{0, 100, 500, 120}, first);
    Scene::AddCandidate(h, Rect{500, 101, 900, 119}, second);
    Scene::AddCandidate(h, Rect{900, 130, 1000, 150}, {7, 8});  // touches, other row
    ASSERT_TRUE(zs::MergeOverlappingLines(h, h, 0));
    ASSERT_EQ(h.count, 2);
    EXPECT_EQ(h[0].box, (Rect{0, 100, 900, 120}));
    ASSERT_EQ(h[0].memberCount, zs::MaxLineMembers);
    EXPECT_EQ(h[0].members[1999], 1999);
    EXPECT_EQ(h[1].box, (Rect{900, 130, 1000, 150}));
}

// Candidates of the second list move into the first. Rows 99 to 131 overshoot the band by 1 on
// each side, so that piece hands over its members and its box; rows 90 to 140 overshoot by 10, and
// the candidate stays vertical.
TEST(MergeOverlappingLines, VerticalPieceInsideARowBandJoinsTheRow) {
    Scene scene;
    zs::GrowArray<zs::LineCandidate>& h = Layout().hLines;
    zs::GrowArray<zs::LineCandidate>& v = Layout().vLines;
    Scene::AddCandidate(h, Rect{0, 100, 500, 130}, {0, 1});
    Scene::AddCandidate(v, Rect{200, 99, 210, 131}, {2, 3});    // within the band (+2)
    Scene::AddCandidate(v, Rect{300, 90, 310, 140}, {4, 5});    // taller than the band
    ASSERT_TRUE(zs::MergeOverlappingLines(h, v, 1));
    ASSERT_EQ(v.count, 1);
    EXPECT_EQ(v[0].box, (Rect{300, 90, 310, 140}));
    EXPECT_EQ(Members(h[0]), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(h[0].box, (Rect{0, 99, 500, 131}));
}

// The loose block spans 195 to 215 and so meets both lines, which end at 200 and start at 210. It
// is added to both, not just to the first one found, and both boxes grow over it.
TEST(AttachLooseBlocks, LooseBlockInTheBandOfTwoLinesJoinsBoth) {
    Scene scene;
    for (int32_t k = 0; k < 4; ++k) Scene::AddBlock(Rect{10 * k, 0, 10 * k + 5, 5});
    const int32_t loose = Scene::AddBlock(Rect{195, 102, 215, 118});
    ASSERT_TRUE(Scene::CreateFlags());
    Scene::AddCandidate(Layout().hLines, Rect{0, 100, 200, 120}, {0, 1});
    Scene::AddCandidate(Layout().hLines, Rect{210, 100, 400, 120}, {2, 3});
    // The candidates were not built by BuildChains, so their members have to be flagged by hand; a
    // block without a flag is treated as loose.
    for (int32_t k = 0; k < 4; ++k) Layout().inHLine[k] = 1;
    ASSERT_TRUE(zs::AttachLooseBlocks());
    EXPECT_EQ(Members(Layout().hLines[0]), (std::vector<int32_t>{0, 1, loose}));
    EXPECT_EQ(Members(Layout().hLines[1]), (std::vector<int32_t>{2, 3, loose}));
    EXPECT_EQ(Layout().hLines[0].box, (Rect{0, 100, 215, 120}));
    EXPECT_EQ(Layout().hLines[1].box, (Rect{195, 100, 400, 120}));
    EXPECT_EQ(Layout().inHLine[loose], 1);
}

TEST(AttachLooseBlocks, VerticalLineKeepsItsBoxButIsWrittenOutOverTheLooseBlock) {
    // The first loose block reaches 12 rows past the column; the second
    // lies in those rows only.  The column's box stays as it is, so the
    // second block finds no line to join, and the line written out still
    // covers every pixel of the first.
    Scene scene;
    Scene::AddBlock(Rect{100, 100, 120, 120});
    Scene::AddBlock(Rect{100, 280, 120, 300});
    const int32_t loose = Scene::AddBlock(Rect{102, 290, 118, 312});
    const int32_t below = Scene::AddBlock(Rect{104, 305, 116, 311});
    ASSERT_TRUE(Scene::CreateFlags());
    Scene::AddCandidate(Layout().vLines, Rect{100, 100, 120, 300}, {0, 1});
    Layout().inVLine[0] = Layout().inVLine[1] = 1;
    ASSERT_TRUE(zs::AttachLooseBlocks());
    EXPECT_EQ(Members(Layout().vLines[0]), (std::vector<int32_t>{0, 1, loose}));
    EXPECT_EQ(Layout().vLines[0].box, (Rect{100, 100, 120, 300}));
    EXPECT_EQ(Layout().inVLine[below], 0);
    ASSERT_TRUE(zs::EmitLines());
    ASSERT_EQ(Layout().lineArray.count, 2);
    // EmitLines covers the members, so the bottom is 312 although the candidate's box still ended
    // at 300. The second block, at rows 305 to 311, lies inside this written box and is still
    // written by itself, because no line lists it.
    EXPECT_EQ(Layout().lineArray[0].box, (Rect{100, 100, 120, 312}));
    EXPECT_EQ(Layout().lineArray[0].kind, zs::KindVLine);
    EXPECT_EQ(Layout().lineArray[1].box, (Rect{104, 305, 116, 311}));
}

TEST(AttachLooseBlocks, StrokesUnderTheColumnsOfAGridLeaveItsRowsHorizontal) {
    // Three rows of four characters, linked both ways, and under each of
    // the four columns a loose stroke 60 rows long.  Each stroke joins its
    // column; the columns' boxes stay 70 rows tall, so their scores (about
    // 4.1) stay below the rows' (5.3) and the rows win.  Columns grown over
    // the strokes would score 7.1 and turn the grid into vertical text.
    Scene scene;
    std::vector<std::vector<int32_t>> rows;
    for (int32_t r = 0; r < 3; ++r) rows.push_back(Scene::Row(100, 100 + 25 * r, 4, 20, 20, 5));
    for (int32_t r = 1; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) Scene::LinkBoth(rows[r - 1][c], zs::SideBelow, rows[r][c]);
    std::vector<int32_t> strokes;
    for (int32_t c = 0; c < 4; ++c) strokes.push_back(Scene::AddBlock(Rect{107 + 25 * c, 170, 113 + 25 * c, 230}));
    // A row scores 95 / 20 - 5 / 20 + 0.8 = 5.3 and a column 70 / 20 - 5 / 20 + 0.8 = 4.05.
    // Stretched to 130 rows, a column would start from 6.5 in place of 3.5. When the columns lose,
    // their strokes become loose again and follow the rows in the output.
    ASSERT_EQ(zs::MergeLine(), 1);
    const std::vector<zs::RegionRecord> out = linetest::Entries();
    ASSERT_EQ(out.size(), 7u);
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(out[r].box, (Rect{100, 100 + 25 * r, 195, 120 + 25 * r}));
        EXPECT_EQ(out[r].kind, zs::KindHLine);
    }
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(out[3 + c].box, (Rect{107 + 25 * c, 170, 113 + 25 * c, 230}));
}

// The member list has no room, so the block's flag stays 0 even though the box grows from 2000 to
// 2010. The flag has to follow the list and not the box: set without a listing, it would keep the
// block out of the output altogether.
TEST(AttachLooseBlocks, FullLineGrowsOverTheBlockButDoesNotListIt) {
    Scene scene;
    std::vector<int32_t> members;
    for (int32_t k = 0; k < zs::MaxLineMembers; ++k) {
        Scene::AddBlock(Rect{k, 100, k + 1, 110});
        members.push_back(k);
    }
    const int32_t loose = Scene::AddBlock(Rect{1990, 101, 2010, 109});
    ASSERT_TRUE(Scene::CreateFlags());
    Scene::AddCandidate(Layout().hLines, Rect{0, 100, 2000, 110}, members);
    for (int32_t k = 0; k < zs::MaxLineMembers; ++k) Layout().inHLine[k] = 1;
    ASSERT_TRUE(zs::AttachLooseBlocks());
    EXPECT_EQ(Layout().hLines[0].memberCount, zs::MaxLineMembers);
    EXPECT_EQ(Layout().hLines[0].box.right, 2010);
    EXPECT_EQ(Layout().inHLine[loose], 0);
    // Not listed, so written out on its own: nothing is lost.
    ASSERT_TRUE(zs::EmitLines());
    EXPECT_EQ(Layout().lineArray[Layout().lineArray.count - 1].box, (Rect{1990, 101, 2010, 109}));
}

// Two links seen from both ends make 4 slots with gap 5 and offset 2, hence the sums 20 and 8. The
// offset is also put into the unlinked outer slots, but those add nothing.
TEST(ComputeLineFeatures, ScoresElongationGapsAlignmentAndCharacterLikeness) {
    Scene scene;
    std::vector<int32_t> row = Scene::Row(0, 0, 3, 20, 20, 5);
    for (int32_t id : row)
        for (zs::NeighborSlot& s : Layout().blocks[id].neighbors) s.alignOffset = 2;
    Scene::AddCandidate(Layout().hLines, Rect{0, 0, 70, 20}, row);
    zs::ComputeLineFeatures(Layout().hLines[0], zs::AxisHorizontal);
    // 70 / 20 - (20 / 4) / 20 - (8 / 4) / 20 + 80 / 100
    EXPECT_FLOAT_EQ(Layout().hLines[0].score, 3.5f - 0.25f - 0.1f + 0.8f);
    // A computed score is kept.
    Layout().blocks[0].charScore = 0;
    zs::ComputeLineFeatures(Layout().hLines[0], zs::AxisHorizontal);
    EXPECT_FLOAT_EQ(Layout().hLines[0].score, 3.95f);
}

// The thickness 5 is below charSizeMin 8, so it is not the divisor; 46 / 5 would give 9.2. The
// member sizes add up to 40, and 40 / 6 in whole numbers is 6. The gap term is divided by the
// member size 10.
TEST(ComputeLineFeatures, ThinLineMeasuresItsLengthInMemberSizes) {
    Scene scene;  // charSizeMin 8
    std::vector<int32_t> row = Scene::Row(0, 0, 4, 10, 5, 2);  // sizes 10, box 46 x 5
    Scene::AddCandidate(Layout().hLines, Rect{0, 0, 46, 5}, row);
    zs::ComputeLineFeatures(Layout().hLines[0], zs::AxisHorizontal);
    // 6 internal links: 46 / (40 / 6 = 6); gaps 2 each: (12 / 6) / 10.
    EXPECT_FLOAT_EQ(Layout().hLines[0].score, 46.0f / 6.0f - 0.2f - 0.0f + 0.8f);
}

// One horizontal candidate and `vertical` vertical ones sharing its blocks.
void MakeConflict(float hScore, const std::vector<float>& vScores) {
    for (int32_t k = 0; k < 8; ++k) Scene::AddBlock(Rect{10 * k, 0, 10 * k + 8, 8});
    Scene::AddCandidate(Layout().hLines, Rect{0, 0, 80, 8}, {0, 1, 2, 3}, hScore);
    // Vertical candidate k holds block k, shared with the horizontal line, and block 4 + k, which
    // is its own. The horizontal line lists blocks 0 to 3, so this works for up to four vertical
    // scores.
    for (size_t k = 0; k < vScores.size(); ++k)
        Scene::AddCandidate(Layout().vLines, Rect{0, 0, 8, 80},
                            {static_cast<int32_t>(k), static_cast<int32_t>(4 + k)}, vScores[k]);
}

// Against a single candidate, the mean of the larger group counts three times: three at 1.0 make
// 3.0 and beat 2.0, and two at 1.0 beat 2.5 in the same way. On equal means the vertical side
// wins, so the horizontal one has to score strictly higher.
TEST(ResolveConflictGroup, BetterScoringDirectionKeepsTheSharedBlocks) {
    struct Case {
        const char* what;
        float h;
        std::vector<float> v;
        bool horizontalWins;
    } cases[] = {
        {"horizontal scores higher", 2.0f, {1.0f}, true},
        {"equal means: vertical wins", 1.0f, {1.0f}, false},
        {"vertical scores higher", 1.0f, {2.0f}, false},
        {"one against three: vertical mean tripled", 2.0f, {1.0f, 1.0f, 1.0f}, false},
        {"one against two: vertical mean tripled", 2.5f, {1.0f, 1.0f}, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        MakeConflict(c.h, c.v);
        ASSERT_TRUE(zs::ResolveConflictGroup(0, zs::AxisHorizontal)) << c.what;
        // The losing candidates are emptied but stay in their lists, so indices remain valid while
        // groups are settled. ResolveLineConflicts is where they disappear.
        EXPECT_EQ(Layout().hLines[0].memberCount > 0, c.horizontalWins) << c.what;
        for (const zs::LineCandidate& v : Layout().vLines)
            EXPECT_EQ(v.memberCount > 0, !c.horizontalWins) << c.what;
    }
}

TEST(ResolveConflictGroup, GroupReachesCandidatesThatShareBlocksThroughOthers) {
    Scene scene;
    for (int32_t k = 0; k < 6; ++k) Scene::AddBlock(Rect{10 * k, 0, 10 * k + 8, 8});
    zs::GrowArray<zs::LineCandidate>& h = Layout().hLines;
    zs::GrowArray<zs::LineCandidate>& v = Layout().vLines;
    Scene::AddCandidate(h, Rect{0, 0, 30, 8}, {0, 1}, 1.0f);
    Scene::AddCandidate(h, Rect{0, 20, 30, 28}, {2, 3}, 1.0f);
    // If this line were drawn into the group, the horizontal mean would be 11 / 3, and tripled it
    // would beat 4. The loss of the other two shows that it stayed out.
    Scene::AddCandidate(h, Rect{0, 40, 30, 48}, {5}, 9.0f);  // shares nothing
    Scene::AddCandidate(v, Rect{0, 0, 8, 28}, {1, 2}, 4.0f);
    // Seeded from the second line; the first one is reached through the
    // vertical candidate.  Two lines against one: their mean is tripled,
    // 3 < 4, so the vertical reading wins over both.
    ASSERT_TRUE(zs::ResolveConflictGroup(1, zs::AxisHorizontal));
    EXPECT_EQ(h[0].memberCount, 0);
    EXPECT_EQ(h[1].memberCount, 0);
    EXPECT_GT(h[2].memberCount, 0);
    EXPECT_GT(v[0].memberCount, 0);
}

// The horizontal line wins, 2.0 to 1.0. Block 4, listed by the losing candidate alone, starts with
// its vertical flag set and has to end with neither, so that it is loose again. With the old flag
// it would count as taken by a line that no longer exists.
TEST(ResolveLineConflicts, RebuildsTheFlagsFromTheSurvivors) {
    Scene scene;
    MakeConflict(2.0f, {1.0f});
    ASSERT_TRUE(Scene::CreateFlags());
    for (int32_t k = 0; k < 8; ++k) Layout().inVLine[k] = 1;
    ASSERT_TRUE(zs::ResolveLineConflicts());
    EXPECT_EQ(Layout().hLines.count, 1);
    EXPECT_EQ(Layout().vLines.count, 0);
    for (int32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(Layout().inHLine[k], k < 4 ? 1 : 0) << k;
        EXPECT_EQ(Layout().inVLine[k], 0) << k;
    }
}

// A candidate of `n` boxes 10 wide from (x0, y0) to the right, whose first
// and last centres differ by dy (rising to the right when dy > 0).
void SlopedLine(zs::GrowArray<zs::LineCandidate>& lines, int32_t x0, int32_t y0, int32_t n,
                int32_t dy) {
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < n; ++k) {
        // Rows count downwards, so a positive dy lowers y towards the right. Centres are 100
        // apart, which gives the slope dy / (100 x (n - 1)), or 8 / 800 for nine blocks.
        // Whole-number division rounds inner positions, but the first and last are exact.
        const int32_t y = y0 - dy * k / (n - 1);
        ids.push_back(Scene::AddBlock(Rect{x0 + 100 * k, y, x0 + 100 * k + 10, y + 10}));
    }
    std::reverse(ids.begin(), ids.end());  // member order does not matter
    Scene::AddCandidate(lines, Rect{}, ids);
}

// The slopes that count are 0.01, 0.02 and -0.01. The middle one by value is 0.01, though it
// belongs to the shortest of the three, so one stray line cannot pull the result to itself.
TEST(EstimateSkewFromLines, TakesTheMiddleSlopeOfTheThreeLongestLines) {
    Scene scene;
    SlopedLine(Layout().hLines, 0, 500, 9, 8);     // 8 / 800
    SlopedLine(Layout().hLines, 0, 1000, 11, 20);  // 20 / 1000
    SlopedLine(Layout().hLines, 0, 1500, 10, -9);  // -9 / 900
    SlopedLine(Layout().hLines, 0, 2000, 8, 70);   // too short to count
    zs::EstimateSkewFromLines();
    EXPECT_DOUBLE_EQ(Layout().skewAngle, std::atan(8.0 / 800.0));
}

TEST(EstimateSkewFromLines, FallsBackOnVerticalLinesAndElseKeepsTheOldValue) {
    Scene scene;
    Layout().skewAngle = 0.25;
    SlopedLine(Layout().hLines, 0, 500, 20, 8);
    SlopedLine(Layout().hLines, 0, 900, 20, 8);
    zs::EstimateSkewFromLines();
    EXPECT_EQ(Layout().skewAngle, 0.25);
    // Three vertical lines leaning right going down by 10, 20, 30 over 900.
    for (int32_t k = 1; k <= 3; ++k) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 10; ++i) {
            const int32_t x = 1000 * k + 10 * k * i / 9;
            ids.push_back(Scene::AddBlock(Rect{x, 100 * i, x + 10, 100 * i + 10}));
        }
        Scene::AddCandidate(Layout().vLines, Rect{}, ids);
    }
    zs::EstimateSkewFromLines();
    EXPECT_DOUBLE_EQ(Layout().skewAngle, std::atan(20.0 / 900.0));
}

// Limits are met on the far side: 500 x 10 is still a line, as 50 does not exceed 50 and 10 is not
// below 20 / 2. 7 x 2 is long for its thickness but thinner than 8 / 2, so it is a small mark. The
// last argument comes back for shapes that qualify as lines.
TEST(ClassifyLineShape, SortsShapesIntoRulesMarksCharactersAndLines) {
    Scene scene;  // charSizeMin 8, charSizeTypical 20
    struct Case {
        int32_t length, thickness;
        uint8_t kind;
    } cases[] = {
        {510, 10, zs::KindRule},   // 51 > 50
        {500, 10, zs::KindHLine},  // 50 is not above 50
        {3, 20, zs::KindSmall},    // shorter than m / 2
        {20, 3, zs::KindSmall},
        {7, 5, zs::KindSmall},     // below m and short for its thickness
        {30, 9, zs::KindChar},     // thinner than t / 2
        {30, 20, zs::KindChar},    // shorter than twice its thickness
        {100, 20, zs::KindHLine},
        {7, 2, zs::KindSmall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zs::ClassifyLineShape(c.length, c.thickness, zs::KindHLine), c.kind)
            << c.length << " x " << c.thickness;
    EXPECT_EQ(zs::ClassifyLineShape(100, 20, zs::KindVLine), zs::KindVLine);
}

TEST(RegionsDiffer, ComparesTheRegionIdsAtTheCentres) {
    Scene scene(200, 200);
    ASSERT_TRUE(zs::AllocateRegionMap());
    const Rect a{0, 0, 40, 40}, b{100, 100, 140, 140}, c{0, 100, 40, 140};
    EXPECT_FALSE(zs::RegionsDiffer(a, b));
    // Region 1 over the bottom-right quarter (low byte plane).
    for (int32_t y = 90; y < 200; ++y)
        for (int32_t x = 90; x < 200; ++x) Layout().regionMap[(2 * y + 1) * 200 + x] = 1;
    // The map is written directly here, so the painted flag has to be set by hand. Each pixel row
    // takes two byte rows of 200, so the low bytes of row y start at (2 x y + 1) x 200.
    Layout().regionMapPainted = true;
    EXPECT_TRUE(zs::RegionsDiffer(a, b));
    EXPECT_TRUE(zs::RegionsDiffer(b, a));
    // Both centres and the union's centre (20, 70) lie in region 0.
    EXPECT_FALSE(zs::RegionsDiffer(a, c));
    const Rect d{0, 0, 200, 200}, e{100, 100, 101, 101};
    // The union's centre (100, 100) lies in region 1 like e's, d's does too.
    EXPECT_FALSE(zs::RegionsDiffer(d, e));
    const Rect f{0, 0, 10, 10}, g{0, 0, 190, 190};
    // f's centre in 0, g's centre (95, 95) in 1.
    EXPECT_TRUE(zs::RegionsDiffer(f, g));
}

// Corners decide here, not centres as in RegionsDiffer. 150 to 300 and 190 to 210 have corners on
// both sides of column 200 and are dropped, one from each list; candidates wholly on one side
// stay, whichever region that is.
TEST(DropRegionCrossingLines, DropsOnlyCandidatesWhoseCornersLieInDifferentRegions) {
    Scene scene(400, 400);
    ASSERT_TRUE(zs::AllocateRegionMap());
    // Region 1 (low byte plane) from column 200 on.
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 200; x < 400; ++x) Layout().regionMap[(2 * y + 1) * 400 + x] = 1;
    Layout().regionMapPainted = true;
    Scene::AddCandidate(Layout().hLines, Rect{10, 10, 190, 30}, {0, 1});    // region 0
    Scene::AddCandidate(Layout().hLines, Rect{150, 50, 300, 70}, {2, 3});   // straddles
    Scene::AddCandidate(Layout().vLines, Rect{250, 10, 270, 300}, {4, 5});  // region 1
    Scene::AddCandidate(Layout().vLines, Rect{190, 10, 210, 300}, {6, 7});  // straddles
    zs::DropRegionCrossingLines();
    ASSERT_EQ(Layout().hLines.count, 1);
    EXPECT_EQ(Layout().hLines[0].box, (Rect{10, 10, 190, 30}));
    ASSERT_EQ(Layout().vLines.count, 1);
    EXPECT_EQ(Layout().vLines[0].box, (Rect{250, 10, 270, 300}));
}

// Blocks are 13 apart, so (left - 10) / 13 gives back a block's number, and seen counts how often
// it was written. The second piece starts at block 1500: a chain too long for one list is divided
// evenly, not into full lists and a remainder.
TEST(MergeLine, ChainLongerThanAListIsSplitAlongTheLineWithNoBlockLost) {
    Scene scene(60000, 200);
    const int32_t n = 4500;
    std::vector<int32_t> ids = Scene::Row(10, 50, n, 10, 10, 3);
    ASSERT_EQ(zs::BuildTextLines(Layout().textLines), 1);
    std::vector<int32_t> seen(n, 0);
    int32_t lines = 0;
    for (const zs::TextLine& line : Layout().textLines) {
        ASSERT_GT(line.components.count, 1);
        ASSERT_LE(line.components.count, zs::MaxLineMembers);
        ++lines;
        for (const Rect& r : line.components) ++seen[(r.left - 10) / 13];
    }
    EXPECT_EQ(lines, 3);
    for (int32_t k = 0; k < n; ++k) ASSERT_EQ(seen[k], 1) << k;
    // Consecutive pieces of the row.
    EXPECT_EQ(Layout().textLines[0].box.left, 10);
    EXPECT_EQ(Layout().textLines[1].box.left, 10 + 1500 * 13);
    (void)ids;
}

// The chain starts at block 0 and takes one block from each side in turn: 150, then 125 and 175,
// then 100 and 200. Components keep this order, so code that needs them from left to right has to
// sort them. They are stored as boxes and stay usable after the blocks are gone.
TEST(BuildTextLines, RecordsLinesWithComponentsInMemberOrderAndLooseBlocks) {
    Scene scene;
    // Block 0 in the middle of the row, so the chain runs out both ways.
    const int32_t mid = Scene::AddBlock(Rect{150, 100, 170, 120});
    std::vector<int32_t> left = Scene::Row(100, 100, 2, 20, 20, 5);
    std::vector<int32_t> right = Scene::Row(175, 100, 2, 20, 20, 5);
    Scene::LinkBoth(left.back(), zs::SideRight, mid);
    Scene::LinkBoth(mid, zs::SideRight, right.front());
    Scene::AddBlock(Rect{600, 600, 612, 612}, zs::KindSmall);
    ASSERT_EQ(zs::BuildTextLines(Layout().textLines), 1);
    const zs::GrowArray<zs::TextLine>& store = Layout().textLines;
    ASSERT_EQ(store.count, 2);
    EXPECT_EQ(store[0].box, (Rect{100, 100, 220, 120}));
    EXPECT_EQ(store[0].kind, zs::KindHLine);
    EXPECT_GT(store[0].value, 0.0f);
    std::vector<int32_t> lefts;
    for (const Rect& r : store[0].components) lefts.push_back(r.left);
    EXPECT_EQ(lefts, (std::vector<int32_t>{150, 125, 175, 100, 200}));
    EXPECT_EQ(store[1].box, (Rect{600, 600, 612, 612}));
    EXPECT_EQ(store[1].kind, zs::KindSmall);
    EXPECT_EQ(store[1].value, 0.0f);
    ASSERT_EQ(store[1].components.count, 1);
    EXPECT_EQ(store[1].components[0], store[1].box);
    EXPECT_EQ(Layout().blocks.count, 0);
    EXPECT_EQ(Layout().hLines.count, 0);
}

}  // namespace
