// AutoLayout end to end on drawn pages: every drawn text block comes back
// as one region of the right kind whose box matches the block within one
// glyph, tables as Table, pictures as NonText, in reading order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "page.h"
#include "zefseg32.h"

namespace {

using zstest::Box;
using zstest::Page;

// Also the default tolerance of Matches and the glyph size behind both block helpers, so a larger
// value draws bigger text and loosens the box checks at once.
constexpr int32_t kGlyph = 24;   // glyph height, pixels (10 points at 300 dpi)
// Only VBlock uses this, as the distance between columns. HBlock works out its own pitch as h * 3
// / 2, which is the same 36 for the default height of 24.
constexpr int32_t kPitch = 36;   // line pitch
constexpr int32_t kSpace = 6;    // space between glyphs

// Holds a reported region with its edges in the Box type that the drawing helpers return, so that
// found and drawn blocks compare directly.
struct Region {
    Box box;
    int32_t kind;
};

// The names are indexed by kind, so their order must follow the values of the kind constants; a
// value outside 0 to 3 prints as "?". One option test compares two runs through this string, so it
// has to keep the kind, the box and the order of every region.
std::string Describe(const std::vector<Region>& rs) {
    static const char* names[] = {"H", "V", "Table", "NonText"};
    std::string s;
    for (const Region& r : rs)
        s += std::string(r.kind >= 0 && r.kind < 4 ? names[r.kind] : "?") + zstest::ToString(r.box) + " ";
    return s;
}

// Keeps copies of the regions, so a result stays valid after the buffer inside Layout is gone and
// two runs can be compared.
struct LayoutRun {
    int32_t status = -1;
    std::vector<Region> regions;
};

// Makes one AutoLayout call over the whole page. A null option is passed on as null, which keeps
// the setting of an earlier call in force instead of choosing a default; tests that narrow the
// direction therefore end with ResetOption.
LayoutRun Layout(const Page& page, const int32_t* option = nullptr, uint32_t mode = 1,
           int32_t capacity = 256) {
    // The buffer has at least one element even for capacity 0, while regionCapacity still carries
    // the requested number unchanged.
    std::vector<LayoutRegion> out(static_cast<size_t>(std::max(capacity, 1)));
    LayoutParams p{};
    p.width = page.width();
    p.height = page.height();
    p.bitsPerPixel = 1;
    p.rows = page.rows();
    p.xDpi = p.yDpi = 300;
    p.regionCapacity = capacity;
    p.regions = out.data();
    p.mode = mode;
    p.options = option;
    LayoutRun r;
    r.status = AutoLayout(&p);
    // The count starts at 0 because the parameters are zero-initialised, so a call that fails
    // before writing it gives an empty list. The loop relies on the count never exceeding the
    // capacity.
    for (int32_t i = 0; i < p.regionCount; ++i) {
        const LayoutRegion& o = out[static_cast<size_t>(i)];
        r.regions.push_back({{o.left, o.top, o.right, o.bottom}, o.kind});
    }
    return r;
}

// Both directions allowed again for the next test.
void ResetOption() {
    // The call is made only for its effect on the remembered option, so a small empty page is
    // enough and the result is dropped.
    const int32_t both = 0;
    Page blank(64, 64);
    Layout(blank, &both);
}

// The box matches the drawn block within one glyph on every side.
bool Matches(const Box& got, const Box& drawn, int32_t tolerance = kGlyph) {
    // Each edge is checked on its own and the limit is inclusive: a block drawn with its left edge
    // at 100 accepts anything from 76 to 124.
    return std::abs(got.left - drawn.left) <= tolerance && std::abs(got.top - drawn.top) <= tolerance &&
           std::abs(got.right - drawn.right) <= tolerance &&
           std::abs(got.bottom - drawn.bottom) <= tolerance;
}

struct Expected {
    Box box;
    int32_t kind;
};

// Regions are compared by index, so the list given by a test also fixes the reading order. The
// size is asserted first because the loop indexes both lists up to the expected length.
void ExpectRegions(const LayoutRun& run, const std::vector<Expected>& expected) {
    ASSERT_EQ(run.status, ZEFSEG_OK);
    ASSERT_EQ(run.regions.size(), expected.size()) << Describe(run.regions);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(run.regions[i].kind, expected[i].kind) << i << ": " << Describe(run.regions);
        EXPECT_TRUE(Matches(run.regions[i].box, expected[i].box))
            << i << ": " << zstest::ToString(expected[i].box) << " vs " << Describe(run.regions);
    }
}

// A block of horizontal text: `lines` lines of `glyphs` glyphs.
Box HBlock(Page& page, int32_t x, int32_t y, int32_t lines, int32_t glyphs, int32_t h = kGlyph) {
    // Glyph width and line pitch scale with the height, but the space does not: height 24 gives 20
    // wide and pitch 36, and the heading's 48 gives 40 wide and pitch 72, both with gaps of 6.
    return page.TextBlock(x, y, lines, glyphs, h * 5 / 6, h, kSpace, h * 3 / 2);
}

// A block of vertical text: `columns` columns of `glyphs` glyphs, the
// first column rightmost.
Box VBlock(Page& page, int32_t right, int32_t y, int32_t columns, int32_t glyphs) {
    // The union starts from a default Box, which therefore has to count as empty; otherwise the
    // result would stretch beyond the drawn columns.
    Box all;
    for (int32_t c = 0; c < columns; ++c) {
        // Columns step leftwards from the right edge: with right = 1250 the first starts at 1226,
        // the next at 1190, leaving 12 pixels between columns.
        const Box col = page.TextColumn(right - kGlyph - c * kPitch, y, glyphs, kGlyph, kGlyph * 5 / 6,
                                        kSpace, nullptr, c * 5);
        all = Union(all, col);
    }
    return all;
}

// A ruled table of rows x cols cells with a short word in every cell.
Box RuledTable(Page& page, int32_t x, int32_t y, int32_t rows, int32_t cols, int32_t cellW,
               int32_t cellH) {
    // One more rule than there are cells closes the grid, and the extra 3 pixels cover the
    // thickness of the last crossing rule. A 4 x 4 table of 260 x 90 cells at (150, 450) ends at
    // (1193, 813).
    for (int32_t r = 0; r <= rows; ++r) page.HRule(x, x + cols * cellW + 3, y + r * cellH, 3);
    for (int32_t c = 0; c <= cols; ++c) page.VRule(x + c * cellW, y, y + rows * cellH + 3, 3);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            page.TextRow(x + c * cellW + 15, y + r * cellH + (cellH - kGlyph) / 2, 4, 20, kGlyph, kSpace,
                         nullptr, r + c);
    return {x, y, x + cols * cellW + 3, y + rows * cellH + 3};
}

// A dense blob: a filled disc with small holes, as a photograph prints.
Box Picture(Page& page, int32_t x, int32_t y, int32_t size) {
    // A pixel stays white only where both remainders are below 6, which punches 6 x 6 holes every
    // 40 pixels. Adding r first keeps the operands from going negative, so the hole pattern does
    // not change at the centre.
    const int32_t r = size / 2;
    for (int32_t dy = -r; dy < r; ++dy)
        for (int32_t dx = -r; dx < r; ++dx)
            if (dx * dx + dy * dy < r * r && ((dx + r) % 40 >= 6 || (dy + r) % 40 >= 6))
                page.Set(x + r + dx, y + r + dy);
    return {x, y, x + size, y + size};
}

TEST(AutoLayoutPages, OneColumnOfHorizontalText) {
    Page page(1400, 1000);
    const Box block = HBlock(page, 150, 150, 12, 40);
    ExpectRegions(Layout(page), {{block, HorizontalText}});
}

// Both columns share the same top, so only the horizontal position decides the order. The left one
// ends near 718 and the right one starts at 850, a gap far wider than the 6 pixels between glyphs.
TEST(AutoLayoutPages, TwoColumnsLeftColumnFirst) {
    Page page(1600, 1000);
    const Box left = HBlock(page, 100, 150, 14, 24);
    const Box right = HBlock(page, 850, 150, 14, 24);
    ExpectRegions(Layout(page), {{left, HorizontalText}, {right, HorizontalText}});
}

// The heading runs from 300 to about 1214 and so bridges the gap between the columns below; it
// must neither join them nor be split by it.
TEST(AutoLayoutPages, HeadingOverTwoColumns) {
    Page page(1600, 1100);
    const Box heading = HBlock(page, 300, 80, 1, 20, 48);
    const Box left = HBlock(page, 100, 250, 14, 24);
    const Box right = HBlock(page, 850, 250, 14, 24);
    ExpectRegions(Layout(page),
                  {{heading, HorizontalText}, {left, HorizontalText}, {right, HorizontalText}});
}

// The leftmost column of the right block starts at 974 and the left block ends at 800, against 12
// pixels between columns inside a block.
TEST(AutoLayoutPages, VerticalColumnsRightColumnFirst) {
    Page page(1400, 1200);
    const Box right = VBlock(page, 1250, 100, 8, 28);
    const Box left = VBlock(page, 800, 100, 8, 28);
    ExpectRegions(Layout(page), {{right, VerticalText}, {left, VerticalText}});
}

TEST(AutoLayoutPages, RuledTableBetweenParagraphs) {
    Page page(1400, 1400);
    const Box above = HBlock(page, 150, 100, 6, 40);
    const Box table = RuledTable(page, 150, 450, 4, 4, 260, 90);
    const Box below = HBlock(page, 150, 950, 6, 40);
    ExpectRegions(Layout(page), {{above, HorizontalText}, {table, Table}, {below, HorizontalText}});
}

TEST(AutoLayoutPages, PictureBesideText) {
    Page page(1600, 1000);
    const Box text = HBlock(page, 100, 150, 14, 24);
    const Box picture = Picture(page, 950, 200, 500);
    ExpectRegions(Layout(page), {{text, HorizontalText}, {picture, NonText}});
}

TEST(AutoLayoutPages, MixedHorizontalAndVerticalText) {
    Page page(1600, 1200);
    const Box text = HBlock(page, 100, 150, 14, 24);
    const Box vertical = VBlock(page, 1450, 150, 8, 26);
    // The vertical block to the right is read first.
    ExpectRegions(Layout(page), {{vertical, VerticalText}, {text, HorizontalText}});
}

TEST(AutoLayoutPages, BlankPageHasNoRegion) {
    Page page(1000, 800);
    const LayoutRun run = Layout(page);
    EXPECT_EQ(run.status, ZEFSEG_OK);
    EXPECT_TRUE(run.regions.empty()) << Describe(run.regions);
}

// Horizontal text on the left, vertical text on the right.
Page MixedPage(Box* text, Box* vertical) {
    // The drawing is the one used by MixedHorizontalAndVerticalText, whose result with both
    // directions allowed is already checked, so differences in the option tests come from the
    // option.
    Page page(1600, 1200);
    *text = HBlock(page, 100, 150, 14, 24);
    *vertical = VBlock(page, 1450, 150, 8, 26);
    return page;
}

int32_t CountKind(const LayoutRun& run, int32_t kind) {
    int32_t n = 0;
    for (const Region& r : run.regions) n += r.kind == kind ? 1 : 0;
    return n;
}

// Each value is passed explicitly, so the outcome does not hang on an earlier option, and both
// leave the two directions allowed, which is why no reset follows.
TEST(AutoLayoutOptions, ZeroAndThreeAllowBothDirections) {
    Box text, vertical;
    const Page page = MixedPage(&text, &vertical);
    for (int32_t option : {0, 3}) {
        ExpectRegions(Layout(page, &option), {{vertical, VerticalText}, {text, HorizontalText}});
    }
}

TEST(AutoLayoutOptions, OneFindsHorizontalTextOnlyAndANullOptionKeepsIt) {
    Box text, vertical;
    const Page page = MixedPage(&text, &vertical);
    const int32_t one = 1;
    const LayoutRun first = Layout(page, &one);
    ASSERT_EQ(first.status, ZEFSEG_OK);
    EXPECT_EQ(CountKind(first, VerticalText), 0) << Describe(first.regions);
    ASSERT_FALSE(first.regions.empty());
    // What becomes of the vertical block is left open apart from its kind, so the test searches
    // for the text region instead of fixing the whole list.
    bool textFound = false;
    for (const Region& r : first.regions)
        textFound = textFound || (r.kind == HorizontalText && Matches(r.box, text));
    EXPECT_TRUE(textFound) << Describe(first.regions);
    // The second call passes no option and must repeat the first result exactly, which shows that
    // the value 1 was remembered between calls.
    const LayoutRun again = Layout(page, nullptr);
    EXPECT_EQ(Describe(again.regions), Describe(first.regions));
    ResetOption();
}

TEST(AutoLayoutOptions, TwoFindsVerticalTextOnly) {
    Box text, vertical;
    const Page page = MixedPage(&text, &vertical);
    const int32_t two = 2;
    const LayoutRun run = Layout(page, &two);
    ASSERT_EQ(run.status, ZEFSEG_OK);
    bool verticalFound = false;
    for (const Region& r : run.regions) {
        verticalFound = verticalFound || (r.kind == VerticalText && Matches(r.box, vertical));
        // Horizontal text is reported only for character-sized regions.
        if (r.kind == HorizontalText) {
            EXPECT_LE(r.box.Width(), 2 * kGlyph) << Describe(run.regions);
        }
    }
    EXPECT_TRUE(verticalFound) << Describe(run.regions);
    ResetOption();
}

// Three regions into room for two is not an error: the status stays ZEFSEG_OK and the heading and
// left column, first in reading order, are kept with unchanged boxes.
TEST(AutoLayoutResults, ACapacitySmallerThanTheRegionsKeepsTheFirstOnes) {
    Page page(1600, 1100);
    const Box heading = HBlock(page, 300, 80, 1, 20, 48);
    HBlock(page, 100, 250, 14, 24);
    HBlock(page, 850, 250, 14, 24);
    const LayoutRun all = Layout(page);
    ASSERT_EQ(all.regions.size(), 3u) << Describe(all.regions);
    const LayoutRun cut = Layout(page, nullptr, 1, 2);
    ASSERT_EQ(cut.status, ZEFSEG_OK);
    ASSERT_EQ(cut.regions.size(), 2u);
    EXPECT_EQ(cut.regions[0].box, all.regions[0].box);
    EXPECT_EQ(cut.regions[1].box, all.regions[1].box);
    EXPECT_TRUE(Matches(cut.regions[0].box, heading));
    EXPECT_EQ(Layout(page, nullptr, 1, 0).regions.size(), 0u);
}

// Text (about 200 to 548), table (180 to 543) and picture (150 to 550) overlap in height. Mode 1
// keeps three regions; mode 2 merges text and table into one horizontal text region around both.
TEST(AutoLayoutResults, ModeTwoFusesATableAndAParagraphOnTheSameRows) {
    Page page(2300, 800);
    const Box text = HBlock(page, 100, 200, 10, 20);
    const Box table = RuledTable(page, 800, 180, 4, 3, 260, 90);
    const Box picture = Picture(page, 1750, 150, 400);  // same rows: stays apart
    ExpectRegions(Layout(page), {{text, HorizontalText}, {table, Table}, {picture, NonText}});
    ExpectRegions(Layout(page, nullptr, 2),
                  {{Union(text, table), HorizontalText}, {picture, NonText}});
}

// The vertical block on the right is read first; the rest follow by their tops at 100, 700, 1100
// and 1700.
TEST(AutoLayoutResults, EveryRegionKindIsReported) {
    Page page(2000, 1800);
    const Box text = HBlock(page, 100, 100, 10, 24);
    const Box vertical = VBlock(page, 1900, 100, 6, 24);
    const Box table = RuledTable(page, 100, 700, 3, 3, 260, 90);
    const Box picture = Picture(page, 1000, 1100, 500);
    // A lone character: undetermined text of character size, reported as
    // horizontal text.
    const Box glyph = page.Glyph({1800, 1700, 1830, 1730}, 2);
    ExpectRegions(Layout(page), {{vertical, VerticalText}, {text, HorizontalText}, {table, Table},
                                 {picture, NonText}, {glyph, HorizontalText}});
}

}  // namespace
