// Tests of the whole block front (components to link costs) on drawn
// pages: text lines with broken and accented glyphs, columns of vertical
// text, and both on one page.
#include "blocks_fixture.h"

using namespace zs;
using namespace blockstest;

namespace {

constexpr int32_t kCell = 20;  // glyph size, pixels
constexpr int32_t kGap = 6;    // between glyphs, pixels

class FrontTest : public BlocksTest {
protected:
    // Draws glyph i of a line at (x, y): mostly whole glyphs, with i-like
    // glyphs (a dot two pixels above a short stem, set narrow), accented
    // glyphs, glyphs broken by a one-pixel crack and glyphs with a sliver
    // split off three pixels away.  Returns the box the front must leave.
    static zstest::Box DrawGlyph(zstest::Page& page, int32_t x, int32_t y, int32_t i) {
        const zstest::Box cell{x, y, x + kCell, y + kCell};
        if (i % 7 == 3) {
            page.FillRect({x, y + 6, x + 4, y + 10});   // dot
            page.FillRect({x, y + 12, x + 4, y + 20});  // stem
            return {x, y + 6, x + 4, y + 20};
        }
        if (i % 7 == 5) {
            page.Glyph({x, y + 6, x + kCell, y + kCell}, i);  // body
            page.FillRect({x + 6, y, x + 14, y + 4});         // accent
            return cell;
        }
        if (i % 11 == 4) {
            page.FillRect({x, y, x + 9, y + kCell});
            page.FillRect({x + 10, y, x + kCell, y + kCell});
            return cell;
        }
        if (i % 13 == 8) {
            page.FillRect({x, y, x + 7, y + kCell});
            page.FrameRect({x + 10, y, x + kCell, y + kCell}, 3);
            return cell;
        }
        page.Glyph(cell, i);
        return cell;
    }
    static std::vector<zstest::Box> DrawLine(zstest::Page& page, int32_t x, int32_t y, int32_t count) {
        std::vector<zstest::Box> boxes;
        for (int32_t i = 0; i < count; ++i) {
            boxes.push_back(DrawGlyph(page, x, y, i + y));
            x = boxes.back().right + kGap;
        }
        return boxes;
    }
    static std::vector<zstest::Box> DrawColumn(zstest::Page& page, int32_t x, int32_t y, int32_t count) {
        std::vector<zstest::Box> boxes;
        for (int32_t i = 0; i < count; ++i) {
            const zstest::Box cell{x, y + i * (kCell + kGap), x + kCell, y + i * (kCell + kGap) + kCell};
            page.Glyph(cell, i + x);
            boxes.push_back(cell);
        }
        return boxes;
    }
    // Every box is one block; following the links on `side` from the first
    // box's block visits the blocks of the others in order and stops.
    static void ExpectChain(const std::vector<zstest::Box>& boxes, int32_t side) {
        std::vector<int32_t> ids;
        for (const zstest::Box& b : boxes) {
            ids.push_back(FindBlock(b));
            ASSERT_GE(ids.back(), 0) << "no block " << zstest::ToString(b);
        }
        for (std::size_t k = 0; k + 1 < ids.size(); ++k)
            ASSERT_EQ(Layout().blocks[ids[k]].neighbors[side].index, ids[k + 1])
                << "link " << k << " from " << zstest::ToString(boxes[k]);
        EXPECT_EQ(Layout().blocks[ids.back()].neighbors[side].index, -1);
        EXPECT_EQ(Layout().blocks[ids.front()].neighbors[OppositeSide(side)].index, -1);
    }
    // No link of these blocks on either side of the other axis survives.
    static void ExpectNoLinksAcross(const std::vector<zstest::Box>& boxes, int32_t side) {
        for (const zstest::Box& b : boxes) {
            const int32_t id = FindBlock(b);
            ASSERT_GE(id, 0);
            EXPECT_EQ(Layout().blocks[id].neighbors[side].index, -1) << zstest::ToString(b);
            EXPECT_EQ(Layout().blocks[id].neighbors[OppositeSide(side)].index, -1) << zstest::ToString(b);
        }
    }
};

TEST_F(FrontTest, TextLinesBecomeChainsOfWholeCharacters) {
    // Lines 30 pixels apart, more than the typical size: no fragment
    // repair reaches from one line into the next.
    zstest::Page page(900, 420);
    std::vector<std::vector<zstest::Box>> lines;
    for (int32_t l = 0; l < 7; ++l) lines.push_back(DrawLine(page, 40, 30 + 50 * l, 30));
    // A period closing the first line, three pixels after its last glyph.
    const int32_t end = lines[0].back().right;
    const zstest::Box period{end + 3, 46, end + 7, 50};
    page.FillRect(period);
    // A rule under the text: the size statistics need a block larger than
    // the characters to see their size as a peak.
    page.HRule(40, 840, 400, 2);
    Load(page);
    ASSERT_TRUE(RunFront());
    EXPECT_EQ(Layout().charSizeTypical, kCell);
    EXPECT_EQ(Layout().pageContentKind, 0);
    EXPECT_EQ(Layout().blocks.count, 7 * 30 + 2);
    // The first line ends in an i-like glyph: the period after it is a mark
    // of the same kind of size and stays on the chain (cost 1.6).
    ASSERT_EQ(lines[0].back().Width(), 4);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        SCOPED_TRACE(l);
        std::vector<zstest::Box> chain = lines[l];
        if (l == 0) chain.push_back(period);
        ExpectChain(chain, 2);
        ExpectNoLinksAcross(lines[l], 3);
    }
    EXPECT_FLOAT_EQ(Layout().blocks[FindBlock(lines[0].back())].neighbors[2].cost, 1.6f);
}

TEST_F(FrontTest, ColumnsOfVerticalTextBecomeChainsDownward) {
    zstest::Page page(400, 900);
    std::vector<std::vector<zstest::Box>> columns;
    for (int32_t c = 0; c < 6; ++c) columns.push_back(DrawColumn(page, 360 - 50 * c, 30, 30));
    page.HRule(20, 380, 880, 2);
    Load(page);
    ASSERT_TRUE(RunFront());
    EXPECT_EQ(Layout().blocks.count, 6 * 30 + 1);
    for (const auto& column : columns) {
        ExpectChain(column, 3);
        ExpectNoLinksAcross(column, 2);
    }
}

TEST_F(FrontTest, RowsAndColumnsOnOnePageKeepTheirOwnDirections) {
    zstest::Page page(1200, 900);
    std::vector<std::vector<zstest::Box>> lines, columns;
    for (int32_t l = 0; l < 10; ++l) lines.push_back(DrawLine(page, 40, 40 + 40 * l, 20));
    for (int32_t c = 0; c < 5; ++c) columns.push_back(DrawColumn(page, 1100 - 50 * c, 40, 25));
    page.HRule(40, 1160, 880, 2);
    Load(page);
    ASSERT_TRUE(RunFront());
    for (const auto& line : lines) ExpectChain(line, 2);
    for (const auto& column : columns) ExpectChain(column, 3);
}

TEST_F(FrontTest, EveryFailedAllocationFailsTheStepCleanly) {
    zstest::Page page(500, 200);
    for (int32_t l = 0; l < 3; ++l) DrawLine(page, 20, 20 + 40 * l, 15);
    page.HRule(20, 480, 150, 1);                                         // a rule
    for (int32_t i = 0; i < 12; ++i) page.VRule(40 + 10 * i, 160, 180, 2);  // strokes
    Load(page);
    ASSERT_TRUE(RunFront());
    const std::vector<Block> expected = Snapshot();
    for (long allowed = 0;; ++allowed) {
        Layout().blocks.RemoveAll();
        ScaleThresholds(300);
        AllocHookArm(allowed);
        const bool ok = RunFront();
        AllocHookReset();
        if (ok) {
            EXPECT_TRUE(SameBlocks(expected, Snapshot()));
            break;
        }
        ASSERT_LT(allowed, 1000);
    }
}

}  // namespace
