// Tests of the final regions: size filter, last kinds, reading order and
// the row bands of mode 2.
#include <random>

#include "para_fixture.h"

using namespace zs;
using zstest::Box;
using zstest::ParaTest;

namespace {

// Writes each final region as its kind number, a colon and its box, in array order, so one
// comparison with a list of strings checks count, order, kinds and boxes together.
std::vector<std::string> OutRegions() {
    std::vector<std::string> out;
    for (const RegionRecord& r : Layout().outRegions)
        out.push_back(std::to_string(r.kind) + ":" + zstest::ToString(zstest::ToBox(r.box)));
    return out;
}

// The limits come from the layout state where they depend on it. A side that fails is paired with
// an ample one: a KindHLine len10 - 1 wide goes although it is 500 high. For KindLarge, one pixel
// more in height, from len40 - 1 to len40, turns a drop into a keep.
TEST_F(ParaTest, FinalFilterDropsRegionsTooSmallToMatter) {
    const LayoutState& st = Layout();
    struct Case {
        uint8_t kind;
        int32_t w, h;
        bool kept;
    } cases[] = {
        {KindHLine, st.len10 - 1, 500, false}, {KindHLine, 500, st.len10, true},
        {KindVLine, 19, 20, false},  // 380 < 20 * 20
        {KindVLine, 20, 20, true},
        {KindLarge, 2 * st.len40, st.len20 - 1, false},
        {KindLarge, st.len40 - 1, st.len40, true},
        {KindLarge, st.len40 - 1, st.len40 - 1, false},
        {KindTable, st.len20, 500, true},
    };
    for (const Case& c : cases) {
        // Without this the regions of earlier cases would add to the count.
        ReleaseCallStorage();
        AddOut({100, 100, 100 + c.w, 100 + c.h}, c.kind);
        FinalizeRegions();
        EXPECT_EQ(Layout().outRegions.count, c.kept ? 1 : 0)
            << int(c.kind) << " " << c.w << "x" << c.h;
    }
}

// The expected strings hold for kMax = 30 and must change with it. A 31 by 31 KindChar ends as
// kind 4, but one more pixel of width, 32 by 31, makes it kind 1.
TEST_F(ParaTest, FinalKindsOfUndeterminedTextDependOnItsSize) {
    AddOut({100, 100, 100 + kMax + 1, 100 + kMax + 1}, KindChar);
    AddOut({300, 100, 300 + kMax + 2, 100 + kMax + 1}, KindChar);
    AddOut({500, 100, 560, 140}, KindThinH);
    FinalizeRegions();
    EXPECT_EQ(OutRegions(), (std::vector<std::string>{"4:[100,100,131,131]", "1:[300,100,332,131]",
                                                      "1:[500,100,560,140]"}));
}

// Regions sharing rows are ordered across: left to right, but right to left when the left one is
// vertical text (kind 5). Regions on separate rows are ordered by height, even if the higher one
// lies further right.
TEST_F(ParaTest, ReadingOrderGoesDownTheRowsAndAcrossInTheTextDirection) {
    struct Case {
        const char* what;
        Box a;
        uint8_t ka;
        Box b;
        uint8_t kb;
        bool aFirst;  // a is the region listed first after sorting
    } cases[] = {
        {"horizontal side by side", {100, 100, 300, 200}, 4, {400, 100, 600, 200}, 4, true},
        {"vertical side by side", {400, 100, 600, 200}, 5, {100, 100, 300, 200}, 5, true},
        {"horizontal beside vertical", {400, 100, 600, 200}, 4, {100, 100, 300, 200}, 5, true},
        {"above", {100, 100, 600, 200}, 4, {100, 300, 600, 400}, 4, true},
        {"diagonal, higher first", {400, 100, 600, 200}, 4, {100, 300, 300, 400}, 4, true},
        {"overlapping rows, left first", {100, 100, 300, 200}, 1, {350, 150, 400, 450}, 4, true},
    };
    for (const Case& c : cases) {
        // Both insertion orders must give the same result, so a sort that leaves the input as it
        // was cannot pass.
        for (bool swapped : {false, true}) {
            ReleaseCallStorage();
            if (swapped) {
                AddOut(c.b, c.kb);
                AddOut(c.a, c.ka);
            } else {
                AddOut(c.a, c.ka);
                AddOut(c.b, c.kb);
            }
            FinalizeRegions();
            ASSERT_EQ(Layout().outRegions.count, 2) << c.what;
            EXPECT_EQ(Layout().outRegions[0].box, zstest::ToRect(c.a)) << c.what << " " << swapped;
        }
    }
}

// The pair rules can run in a circle. Take A on rows 200-300, B to its right on 100-250 and C
// further right on 50-150: A precedes B, B precedes C, yet C lies above A. A sort relying on a
// consistent order could leave the array here. The fixed seed keeps the layout repeatable.
TEST_F(ParaTest, ReadingOrderSortStaysWithinTheRegionsOnTangledLayouts) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> pos(0, 900), size(40, 300), kind(0, 2);
    const uint8_t kinds[] = {KindHLine, KindVLine, KindLarge};
    std::vector<RegionRecord> made;
    for (int32_t i = 0; i < 300; ++i) {
        const int32_t x = pos(rng), y = pos(rng);
        const RegionRecord r{Rect{x, y, x + size(rng), y + size(rng)}, kinds[kind(rng)]};
        made.push_back(r);
        Layout().outRegions.Append(r);
    }
    FinalizeRegions();
    ASSERT_EQ(Layout().outRegions.count, 300);
    // The same records, in some order.
    int64_t before = 0, after = 0;
    // A sum does not depend on order, and the unequal weights make exchanged left and top values
    // show.
    for (const RegionRecord& r : made) before += r.box.left * 7 + r.box.top * 13 + r.box.right + r.kind;
    for (const RegionRecord& r : Layout().outRegions)
        after += r.box.left * 7 + r.box.top * 13 + r.box.right + r.kind;
    EXPECT_EQ(before, after);
}

TEST_F(ParaTest, EmptyRegionsStayEmpty) {
    FinalizeRegions();
    EXPECT_EQ(MergeRowBands(), 0);
    EXPECT_EQ(Layout().outRegions.count, 0);
}

// The band grows as it collects: rows 100-200 and 150-400 make 100-400, which then reaches the
// region at 390 that the first one alone would miss. The last region starts at 600, below the
// band's end at 500, and stays separate.
TEST_F(ParaTest, RowBandsFuseEverythingButPictures) {
    AddOut({100, 100, 300, 200}, KindHLine);
    AddOut({400, 150, 600, 400}, KindTable);
    AddOut({700, 390, 800, 500}, KindVLine);  // shares rows with the grown band
    AddOut({900, 100, 1000, 200}, KindLarge);  // a picture stays apart
    AddOut({100, 600, 300, 700}, KindHLine);
    EXPECT_EQ(MergeRowBands(), 0);
    EXPECT_EQ(OutRegions(), (std::vector<std::string>{"4:[100,100,800,500]", "1:[900,100,1000,200]",
                                                      "4:[100,600,300,700]"}));
}

}  // namespace
