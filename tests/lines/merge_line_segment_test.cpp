// Joining line pieces on hand-made line entries: overlapping entries,
// pieces of one row or column, dots and strokes beside a line, and the
// passes for pages of rows or columns of marks.
#include <gtest/gtest.h>

#include "line_test_kit.h"

namespace {

using linetest::Entries;
using linetest::Scene;
using zs::Layout;
using zs::Rect;
using zs::RegionRecord;

// One matching edge or centre line is enough for alignment. The results fit a limit of 4 pixels
// for each unit of the last argument: with 2, a distance of 8 passes and 9 fails; with 1, 4 passes
// and 5 fails.
TEST(LineBoxTests, AlignmentAndGapTestsFollowTheirTolerances) {
    const Rect a{100, 100, 200, 120};
    EXPECT_TRUE(zs::RowAligned(a, Rect{300, 108, 400, 140}, 2));   // tops 8 apart
    EXPECT_TRUE(zs::RowAligned(a, Rect{300, 80, 400, 128}, 2));    // bottoms 8 apart
    EXPECT_TRUE(zs::RowAligned(a, Rect{300, 90, 400, 146}, 2));    // centres 110, 118
    EXPECT_FALSE(zs::RowAligned(a, Rect{300, 91, 400, 149}, 2));   // none within 8
    EXPECT_TRUE(zs::ColumnAligned(Rect{100, 0, 120, 10}, Rect{104, 50, 130, 60}, 1));
    EXPECT_FALSE(zs::ColumnAligned(Rect{100, 0, 120, 10}, Rect{105, 50, 130, 60}, 1));
    // A gap of 1 to limit - 1 pixels on either side.
    EXPECT_FALSE(zs::HorizontalGapWithin(a, Rect{200, 100, 250, 120}, 10));  // touching
    EXPECT_TRUE(zs::HorizontalGapWithin(a, Rect{201, 100, 250, 120}, 10));
    EXPECT_TRUE(zs::HorizontalGapWithin(a, Rect{209, 100, 250, 120}, 10));
    EXPECT_FALSE(zs::HorizontalGapWithin(a, Rect{210, 100, 250, 120}, 10));
    // The second box is far above a, at rows 0 to 10, and still passes: the gap test looks at
    // columns alone and says nothing about sharing a row.
    EXPECT_TRUE(zs::HorizontalGapWithin(a, Rect{50, 0, 99, 10}, 10));
    EXPECT_TRUE(zs::VerticalGapWithin(a, Rect{0, 125, 10, 130}, 10));
    EXPECT_TRUE(zs::VerticalGapWithin(a, Rect{0, 90, 10, 95}, 10));
    EXPECT_FALSE(zs::VerticalGapWithin(a, Rect{0, 90, 10, 100}, 10));
    EXPECT_TRUE(zs::RectsOverlap(a, Rect{200, 120, 210, 130}));  // corner contact counts
    EXPECT_FALSE(zs::RectsOverlap(a, Rect{201, 100, 210, 130}));
}

TEST(UnionBlocked, OnlyAThirdEntryCutByTheUnionBlocksIt) {
    // The union tested is (100, 100, 250, 120). The blocking character meets it and also sticks
    // out, as rows 110 to 130 run 10 past the bottom. The same box with a small, thin or removed
    // kind does not block, so kind is weighed as well as position.
    struct Case {
        const char* what;
        Rect third;
        uint8_t kind;
        bool blocked;
    } cases[] = {
        {"character cut by the union", Rect{140, 110, 160, 130}, zs::KindChar, true},
        {"entry containing the union", Rect{0, 0, 400, 400}, zs::KindChar, false},
        {"small mark", Rect{140, 110, 160, 130}, zs::KindSmall, false},
        {"thin vertical stroke", Rect{140, 110, 160, 130}, zs::KindThinV, false},
        {"thin horizontal stroke", Rect{140, 110, 160, 130}, zs::KindThinH, false},
        {"dead entry", Rect{140, 110, 160, 130}, zs::KindRemoved, false},
        {"entry beside the union", Rect{300, 100, 320, 120}, zs::KindChar, false},
        {"entry touching the union", Rect{250, 100, 270, 120}, zs::KindChar, true},
    };
    for (const Case& c : cases) {
        Scene scene;
        Scene::AddEntry(Rect{100, 100, 130, 120}, zs::KindHLine);
        Scene::AddEntry(Rect{170, 100, 250, 120}, zs::KindHLine);
        Scene::AddEntry(c.third, c.kind);
        // 0 and 1 are the indices of the two pieces to be joined. Both lie inside the union, and
        // the false cases show that they do not block it themselves.
        EXPECT_EQ(zs::UnionBlocked(Rect{100, 100, 250, 120}, 0, 1), c.blocked) << c.what;
    }
}

// Entries 2, 4 and 7 are decoys. 2 is 30 pixels to the right, nearer than 1, but its bottom 100
// just meets the top of entry 0, and edge contact gives no shared rows. 4 shares one row and ties
// with 3. 7 would win above with a gap of 25 if removed entries counted.
TEST(FindNearestEntries, TakesTheSmallestGapOnEachSideAndTheLowestIndexOnTies) {
    Scene scene;
    Scene::AddEntry(Rect{100, 100, 200, 120}, zs::KindHLine);  // 0
    Scene::AddEntry(Rect{250, 110, 300, 130}, zs::KindChar);   // 1: right, gap 50
    Scene::AddEntry(Rect{230, 60, 300, 100}, zs::KindChar);    // 2: diagonal (touches no span)
    Scene::AddEntry(Rect{0, 105, 90, 115}, zs::KindChar);      // 3: left, gap 10
    Scene::AddEntry(Rect{40, 90, 90, 101}, zs::KindChar);      // 4: left, gap 10 too
    Scene::AddEntry(Rect{120, 20, 140, 40}, zs::KindChar);     // 5: above, gap 60
    Scene::AddEntry(Rect{150, 50, 160, 70}, zs::KindChar);     // 6: above, gap 30
    Scene::AddEntry(Rect{150, 55, 160, 75}, zs::KindRemoved);  // dead
    Scene::AddEntry(Rect{150, 5000, 250, 5100}, zs::KindChar);     // 8: far below
    const zs::NearestEntries n = zs::FindNearestEntries(0);
    EXPECT_EQ(n.index[zs::SideLeft], 3);
    EXPECT_EQ(n.gap[zs::SideLeft], 10);
    EXPECT_EQ(n.index[zs::SideAbove], 6);
    EXPECT_EQ(n.gap[zs::SideAbove], 30);
    EXPECT_EQ(n.index[zs::SideRight], 1);
    EXPECT_EQ(n.index[zs::SideBelow], 8);
    // Far away entries are found too.
    const zs::NearestEntries far = zs::FindNearestEntries(8);
    // Entry 1 reaches lower, to 130, but its left edge 250 just meets the right edge of entry 8,
    // so they share no columns. Of those that do, entry 0 ends lowest: 5000 - 120 = 4880.
    EXPECT_EQ(far.index[zs::SideAbove], 0);
    EXPECT_EQ(far.gap[zs::SideAbove], 4880);
}

TEST(MergeLineSegment, EqualLinesOnOneBaselineWithASmallGapJoin) {
    Scene scene;  // charSizeMin 8
    Scene::AddEntry(Rect{0, 100, 100, 120}, zs::KindHLine);
    Scene::AddEntry(Rect{110, 100, 200, 120}, zs::KindHLine);
    zs::MergeLineSegment();
    ASSERT_EQ(Layout().lineArray.count, 1);
    EXPECT_EQ(Layout().lineArray[0].box, (Rect{0, 100, 200, 120}));
    EXPECT_EQ(Layout().lineArray[0].kind, zs::KindHLine);
}

TEST(MergeLineSegment, VerticalPiecesOfOneColumnJoin) {
    Scene scene;
    Scene::AddEntry(Rect{100, 0, 120, 100}, zs::KindVLine);
    Scene::AddEntry(Rect{101, 112, 121, 200}, zs::KindVLine);
    Scene::AddEntry(Rect{300, 0, 320, 100}, zs::KindVLine);  // another column
    zs::MergeLineSegment();
    ASSERT_EQ(Layout().lineArray.count, 2);
    EXPECT_EQ(Layout().lineArray[0].box, (Rect{100, 0, 121, 200}));
}

// The line's band is rows 100 to 120. A small overshoot is allowed, as the stroke ending at 121
// shows, but a start at 97 is too far above. Sideways, a gap of 5 passes and one of 21, more than
// the line is high, fails.
TEST(MergeLineSegment, DotInTheRowBandIsAbsorbedButNotOneReachingAbove) {
    struct Case {
        const char* what;
        Rect dot;
        uint8_t kind;
        bool absorbed;
    } cases[] = {
        {"dot inside the band", Rect{205, 110, 209, 114}, zs::KindSmall, true},
        {"stroke inside the band", Rect{203, 101, 206, 121}, zs::KindThinV, true},
        {"dot 3 pixels above the top", Rect{205, 97, 209, 101}, zs::KindSmall, false},
        {"dot too far to the side", Rect{221, 110, 225, 114}, zs::KindSmall, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        Scene::AddEntry(Rect{0, 100, 200, 120}, zs::KindHLine);
        Scene::AddEntry(c.dot, c.kind);
        zs::MergeLineSegment();
        EXPECT_EQ(Layout().lineArray.count, c.absorbed ? 1 : 2) << c.what;
        if (c.absorbed) {
            EXPECT_EQ(Layout().lineArray[0].box, zs::RectUnion(Rect{0, 100, 200, 120}, c.dot));
        }
    }
}

// Line and dot together would cover (0, 100, 209, 120). The rule runs from 203 on to 260, so that
// box would cut it, and a rule does block, unlike small and thin marks. The same dot is absorbed
// in the test above, where no third entry is near.
TEST(MergeLineSegment, DotIsNotAbsorbedWhenTheUnionWouldCutAThirdEntry) {
    Scene scene;
    Scene::AddEntry(Rect{0, 100, 200, 120}, zs::KindHLine);
    Scene::AddEntry(Rect{205, 110, 209, 114}, zs::KindSmall);
    Scene::AddEntry(Rect{203, 118, 260, 120}, zs::KindRule);  // reaches into the union
    zs::MergeLineSegment();
    ASSERT_EQ(Layout().lineArray.count, 3);
    EXPECT_EQ(Layout().lineArray[0].box, (Rect{0, 100, 200, 120}));
}

// The pieces cover the same rows and are 5 pixels apart, so the kind is what keeps them separate.
// JoinLinePieces returns false when it joined nothing.
TEST(JoinLinePieces, HorizontalLineTakesNoRuleAndNoVerticalLine) {
    for (uint8_t kind : {zs::KindRule, zs::KindVLine}) {
        Scene scene;
        Scene::AddEntry(Rect{0, 100, 100, 120}, zs::KindHLine);
        Scene::AddEntry(Rect{105, 100, 200, 120}, kind);
        EXPECT_FALSE(zs::JoinLinePieces()) << int(kind);
        EXPECT_EQ(Layout().lineArray[1].kind, kind);
    }
}

TEST(JoinLinePieces, WiderGapJoinsOnlyUnderACommonNeighbour) {
    for (bool roof : {false, true}) {
        Scene scene;  // 2 x charSizeMin = 16 <= gap 20 < height 40
        Scene::AddEntry(Rect{0, 100, 100, 140}, zs::KindHLine);
        Scene::AddEntry(Rect{120, 100, 220, 140}, zs::KindHLine);
        // The roof is the nearest entry above both pieces, 30 pixels up. It ends at row 70,
        // outside the union, and so does not block the join it makes possible.
        if (roof) Scene::AddEntry(Rect{0, 40, 300, 70}, zs::KindChar);
        EXPECT_EQ(zs::JoinLinePieces(), roof);
    }
}

TEST(JoinLinePieces, PiecesOfVeryDifferentHeightsNeedASmallGapAndAFreeUnion) {
    // A line 60 high and a piece 17 high (|60 - 17| > 2 x 17): the gap must
    // stay below 2 x charSizeMin = 16 even under a common neighbour, and the
    // union must cut no third entry.
    struct Case {
        const char* what;
        int32_t gap;
        bool blocker;
        bool joined;
    } cases[] = {
        {"gap 15", 15, false, true},
        {"gap 16", 16, false, false},
        {"gap 15, union cuts an entry", 15, true, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        Scene::AddEntry(Rect{0, 100, 100, 160}, zs::KindHLine);
        Scene::AddEntry(Rect{100 + c.gap, 100, 150, 117}, zs::KindChar);
        // Present in all three cases, so the refusal at gap 16 cannot come from a missing
        // neighbour.
        Scene::AddEntry(Rect{0, 40, 300, 70}, zs::KindChar);  // common neighbour above
        // The blocker touches neither piece: it starts at row 150, below the short piece, and at
        // column 120, to the right of the line. It crosses the bottom of their union at row 160,
        // so it is found by testing the joined box.
        if (c.blocker) Scene::AddEntry(Rect{120, 150, 140, 170}, zs::KindChar);
        EXPECT_EQ(zs::JoinLinePieces(), c.joined) << c.what;
    }
}

// The boxes share the square from 40 to 50, so they merge in all cases and the kinds alone vary.
// Where neither kind is large, horizontal or vertical, the entry listed first keeps its own, so
// the order of a character and a table matters.
TEST(MergeOverlappingEntries, MergedKindPrefersLargeThenHorizontalThenVertical) {
    struct Case {
        uint8_t first, second, merged;
    } cases[] = {
        {zs::KindChar, zs::KindLarge, zs::KindLarge},
        {zs::KindVLine, zs::KindHLine, zs::KindHLine},
        {zs::KindChar, zs::KindVLine, zs::KindVLine},
        {zs::KindChar, zs::KindTable, zs::KindChar},
        {zs::KindTable, zs::KindChar, zs::KindTable},
    };
    for (const Case& c : cases) {
        Scene scene;
        Scene::AddEntry(Rect{0, 0, 50, 50}, c.first);
        Scene::AddEntry(Rect{40, 40, 90, 90}, c.second);
        zs::MergeOverlappingEntries();
        ASSERT_EQ(Layout().lineArray.count, 1);
        EXPECT_EQ(Layout().lineArray[0].box, (Rect{0, 0, 90, 90}));
        EXPECT_EQ(Layout().lineArray[0].kind, c.merged) << int(c.first) << "+" << int(c.second);
    }
}

// Entry 0 ends at 50 and entry 2 starts at 300, so they do not meet at first. Once entry 1 is
// taken in, the box reaches 300 and touches entry 2, so a growing entry has to be compared with
// the others again.
TEST(MergeOverlappingEntries, GrowingEntryTakesWhatItsNewBoxReachesUnlessBlocked) {
    Scene scene;
    Scene::AddEntry(Rect{0, 0, 50, 20}, zs::KindHLine);
    Scene::AddEntry(Rect{45, 0, 300, 20}, zs::KindChar);
    Scene::AddEntry(Rect{300, 0, 350, 20}, zs::KindSmall);  // reached through the one before
    Scene::AddEntry(Rect{400, 0, 450, 20}, zs::KindChar);
    Scene::AddEntry(Rect{440, 10, 500, 60}, zs::KindChar);
    Scene::AddEntry(Rect{460, 50, 480, 80}, zs::KindChar);  // cut by the union of the two above
    zs::MergeOverlappingEntries();
    const std::vector<RegionRecord> out = Entries();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].box, (Rect{0, 0, 350, 20}));
    EXPECT_EQ(out[0].kind, zs::KindHLine);
    // The union of 3 and 4 would swallow part of 5, that of 4 and 5 part of 3.
    EXPECT_EQ(out[1].box, (Rect{400, 0, 450, 20}));
    // 3 and 4 would give (400, 0, 500, 60), cut by 5, which runs down to 80. 4 and 5 would give
    // (440, 10, 500, 80), cut by 3, which starts at 400. All three stay, whichever pair is tried
    // first.
    EXPECT_EQ(out[2].box, (Rect{440, 10, 500, 60}));
}

// The two characters are level and 2 pixels apart, yet stay separate, as neither is a line.
// Overlap is enough for the small mark; when it is taken in, the rule moves up from index 3 to 2.
TEST(MergeLineSegment, WithoutLinesOnlyOverlappingEntriesChange) {
    Scene scene;
    Scene::AddEntry(Rect{0, 0, 20, 20}, zs::KindChar);
    Scene::AddEntry(Rect{22, 0, 42, 20}, zs::KindChar);
    Scene::AddEntry(Rect{24, 5, 30, 9}, zs::KindSmall);  // inside the second one
    Scene::AddEntry(Rect{100, 0, 200, 2}, zs::KindRule);
    zs::MergeLineSegment();
    const std::vector<RegionRecord> out = Entries();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].box, (Rect{0, 0, 20, 20}));
    EXPECT_EQ(out[1].box, (Rect{22, 0, 42, 20}));
    EXPECT_EQ(out[2].kind, zs::KindRule);
}

// pageContentKind 1 turns on the pass for rows of marks, which closes the gap of 15 that ordinary
// joining leaves open. The characters are 30 apart, beyond its reach of 20, so the count drops
// from 4 to 3 and not to 2.
TEST(MergeLineSegment, ShortRowsOfMarksJoinOnlyOnPagesOfMarkRows) {
    for (int32_t content : {0, 1}) {
        Scene scene;
        Layout().pageContentKind = content;
        Scene::AddEntry(Rect{0, 100, 100, 110}, zs::KindHLine);
        Scene::AddEntry(Rect{115, 100, 200, 110}, zs::KindHLine);  // gap 15: wide for height 10
        Scene::AddEntry(Rect{0, 300, 100, 310}, zs::KindChar);
        Scene::AddEntry(Rect{130, 300, 200, 310}, zs::KindChar);  // gap 30 > 2 x 10
        zs::MergeLineSegment();
        EXPECT_EQ(Layout().lineArray.count, content == 1 ? 3 : 4) << content;
        if (content == 1) {
            EXPECT_EQ(Layout().lineArray[0].box, (Rect{0, 100, 200, 110}));
        }
    }
}

TEST(MergeShortRows, MarkAtTheEdgeOfReachJoinsOnlyUnderACommonNeighbour) {
    // A mark 4 high beside a piece 20 high: 8 pixels away it is no nearer
    // than 2 x 4, so the two must share their nearest entry above.
    for (bool roof : {false, true}) {
        Scene scene;
        Scene::AddEntry(Rect{0, 100, 100, 120}, zs::KindChar);
        Scene::AddEntry(Rect{108, 110, 112, 114}, zs::KindSmall);
        if (roof) Scene::AddEntry(Rect{0, 40, 300, 60}, zs::KindLarge);
        zs::MergeShortRows();
        // The count is 2 either way: piece and mark without the roof, joined piece and roof with
        // it. The right edge, 100 or 112, tells the two outcomes apart.
        EXPECT_EQ(Layout().lineArray.count, 2) << roof;
        EXPECT_EQ(Layout().lineArray[0].box.right, roof ? 112 : 100) << roof;
    }
}

TEST(MergeShortColumns, ShortColumnsOfMarksJoin) {
    Scene scene;
    Layout().pageContentKind = 2;
    Scene::AddEntry(Rect{100, 0, 110, 100}, zs::KindVLine);
    Scene::AddEntry(Rect{100, 108, 110, 200}, zs::KindVLine);  // gap 8 < 10
    Scene::AddEntry(Rect{100, 300, 130, 400}, zs::KindVLine);  // too wide to count as short
    zs::MergeShortColumns();
    ASSERT_EQ(Layout().lineArray.count, 2);
    EXPECT_EQ(Layout().lineArray[0].box, (Rect{100, 0, 110, 200}));
}

// The rule's rows 100 to 104 lie within the entry's 95 to 115, which makes them level. The limit
// comes from the taller of the two, so 50 is inside it and 61 is not. The result is a horizontal
// line, though neither part was one.
TEST(AbsorbThinRows, ThinRuleLevelWithATallerEntryIsTakenIn) {
    // A rule 4 high and an entry 20 high level with it, 50 or 61 pixels to
    // its side (absorbed within 3 x 20).
    for (int32_t far : {50, 61}) {
        Scene scene;
        Layout().pageContentKind = 1;
        Scene::AddEntry(Rect{0, 100, 200, 104}, zs::KindRule);
        Scene::AddEntry(Rect{200 + far, 95, 340, 115}, zs::KindChar);
        zs::MergeLineSegment();
        const std::vector<RegionRecord> out = Entries();
        if (far == 50) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].box, (Rect{0, 95, 340, 115}));
            EXPECT_EQ(out[0].kind, zs::KindHLine);
        } else {
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[1].kind, zs::KindChar);
        }
    }
}

TEST(AbsorbThinRows, RowFormHasNoUpperLimitButColumnFormDoes) {
    {
        Scene scene;
        Scene::AddEntry(Rect{0, 100, 200, 104}, zs::KindRule);   // height 4
        Scene::AddEntry(Rect{210, 0, 400, 300}, zs::KindLarge);  // 75 x as tall
        zs::AbsorbThinRows();
        ASSERT_EQ(Layout().lineArray.count, 1);
        EXPECT_EQ(Layout().lineArray[0].box, (Rect{0, 0, 400, 300}));
        EXPECT_EQ(Layout().lineArray[0].kind, zs::KindHLine);
    }
    // The column pass refuses an entry more than 6 times as wide as the rule: 24 passes and 25 is
    // one too many. The gap is 10 in both runs, so width alone decides.
    for (int32_t width : {24, 25}) {
        Scene scene;
        Scene::AddEntry(Rect{100, 0, 104, 200}, zs::KindRule);            // width 4
        Scene::AddEntry(Rect{90, 210, 90 + width, 240}, zs::KindChar);    // 6 x 4 = 24
        zs::AbsorbThinColumns();
        const std::vector<RegionRecord> out = Entries();
        if (width == 24) {
            ASSERT_EQ(out.size(), 1u) << width;
            EXPECT_EQ(out[0].box, (Rect{90, 0, 114, 240}));
            EXPECT_EQ(out[0].kind, zs::KindVLine);
        } else {
            ASSERT_EQ(out.size(), 2u) << width;
        }
    }
}

// The last rule and the character are level and 10 pixels apart, which would be enough if the rule
// counted as thin. The two rules 2 high bring the limit down to 3, so whether a rule is thin
// depends on the others on the page.
TEST(AbsorbThinRows, TypicalRuleHeightLimitsWhatCountsAsThin) {
    Scene scene;
    // Rules 2, 2 and 4 high give a typical height of 2: the one 4 high (more
    // than 1.5 x 2) does not count as thin and is absorbed by nothing.
    Scene::AddEntry(Rect{0, 500, 300, 502}, zs::KindRule);
    Scene::AddEntry(Rect{0, 600, 300, 602}, zs::KindRule);
    Scene::AddEntry(Rect{0, 100, 200, 104}, zs::KindRule);
    Scene::AddEntry(Rect{210, 95, 340, 115}, zs::KindChar);
    zs::AbsorbThinRows();
    EXPECT_EQ(Layout().lineArray.count, 4);
    EXPECT_EQ(Layout().lineArray[3].kind, zs::KindChar);
}

}  // namespace
