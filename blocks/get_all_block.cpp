// get_all_block.cpp - the first step of the layout: the blocks of ink.
//
// The connected components of the area become blocks; the character-size
// statistics are taken from them; in the layout form, the stacked
// horizontal rules of tables drawn with rules only are joined into one
// block spanning the table; then every block gets its kind, and the blocks
// the classification rejects (large sparse shapes that are not tables)
// disappear.
#include <cstdlib>
#include <new>

#include "blocks/block_grid.h"
#include "blocks/blocks.h"

namespace zs {

namespace {

constexpr int32_t kBarAspect = 50;       // width / height at least this: a bar
constexpr int32_t kRuleEndTolerance = 20;  // pixels between the ends of stacked bars
constexpr int32_t kFirstRuleReach = 5;     // times the typical size: next rule at most this far

// A thin horizontal bar: at most twice the typical size high, at least 50
// times as wide as high.
bool IsBar(const Block& b, int32_t typ) {
    return b.kind != KindTable && b.Height() <= 2 * typ && b.Width() / b.Height() >= kBarAspect;
}

// Q continues bar P further down with the same ends.
bool StacksBelow(const Block& p, const Block& q, int32_t typ) {
    return p.top < q.top && std::abs(p.left - q.left) < kRuleEndTolerance &&
           std::abs(p.right - q.right) < kRuleEndTolerance && std::abs(p.top - q.top) > typ;
}

}  // namespace

namespace {

// Joins the stacked bars among the blocks bar(0) .. bar(count - 1), given
// in index order.  Blocks are ordered by top, so the first bar below P is
// the first one found; once the bars start more than five typical sizes
// below P, no first rule can follow.
template <typename BarAt>
void JoinBars(GrowArray<Block>& blocks, int32_t typ, int32_t count, BarAt bar) {
    for (int32_t a = 0; a < count; ++a) {
        Block& P = blocks[bar(a)];
        if (!IsBar(P, typ)) continue;
        int32_t first = -1;
        int32_t lower = -1;
        for (int32_t b = a + 1; b < count; ++b) {
            const int32_t q = bar(b);
            const Block& Q = blocks[q];
            if (first < 0 && Q.top - P.top > kFirstRuleReach * typ) break;
            if (!IsBar(Q, typ) || !StacksBelow(P, Q, typ)) continue;
            if (first < 0) {
                first = q;
            } else if (Q.top - blocks[first].top > typ) {
                lower = q;
                break;
            }
        }
        if (lower < 0) continue;
        P.bottom = blocks[lower].bottom;
        blocks[first].kind = KindTable;
        blocks[lower].kind = KindTable;
    }
}

}  // namespace

void JoinStackedRules() {
    LayoutState& st = Layout();
    GrowArray<Block>& blocks = st.blocks;
    const int32_t typ = st.charSizeTypical;
    // Only bars take part, and a block that is no bar now never becomes
    // one here (boxes do not change, except the bottom of a P already
    // passed), so the bars are listed once.  Without memory for the list
    // every block is looked at, with the same result.
    ScopedArray<int32_t> bars(64, 256);
    bool listed = true;
    for (int32_t i = 0; i < blocks.count && listed; ++i)
        if (IsBar(blocks[i], typ)) listed = bars.Append(i) >= 0;
    if (listed)
        JoinBars(blocks, typ, bars.count, [&](int32_t k) { return bars[k]; });
    else
        JoinBars(blocks, typ, blocks.count, [](int32_t k) { return k; });
    blocks.RemoveKind(KindTable);
}

bool GetAllBlock(const Rect& area, bool textLineForm) {
    LayoutState& st = Layout();
    if (!ExtractComponents(area)) return false;
    if (!SizeStatistics()) return false;
    if (!textLineForm) JoinStackedRules();
    try {
        for (Block& b : st.blocks) ClassifyBlock(b, !textLineForm);
    } catch (const std::bad_alloc&) {
        // The table checker ran out of memory.
        return false;
    }
    st.blocks.RemoveKind(KindRemoved);
    return true;
}

}  // namespace zs
