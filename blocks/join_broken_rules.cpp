// join_broken_rules.cpp - dashed and broken rules become one rule block.
//
// A dashed vertical rule comes out of the component scan as a column of
// thin vertical strokes (and perhaps dots where the dashes are short); a
// dashed horizontal rule as a row of thin horizontal strokes.  From each
// thin stroke the links are followed both ways along the stroke while they
// lead to strokes of the same kind or to dots no further from the chain
// than the smallest character size.  When the chain is more than 50 times
// as long as it is thick, it is a rule: the first stroke takes the whole
// chain box and becomes a rule block, the others disappear.
#include <algorithm>

#include "blocks/block_grid.h"
#include "blocks/neighbor_sweep.h"

namespace zs {

namespace {

constexpr int32_t kRuleAspect = 50;  // chain length / thickness above this: a rule

}  // namespace

bool FollowChain(int32_t side, uint8_t key, Rect& box, int32_t start, GrowArray<int32_t>& members) {
    const LayoutState& st = Layout();
    const GrowArray<Block>& blocks = st.blocks;
    // Links point strictly away along the side, so the walk cannot return.
    for (int32_t p = start;;) {
        const int32_t i = blocks[p].neighbors[side].index;
        if (i < 0 || i >= blocks.count) return true;
        const Block& b = blocks[i];
        if (b.kind != key && b.kind != KindSmall) return true;
        if (SideGap(side, box, b) > st.charSizeMin) return true;
        if (members.Append(i) < 0) return false;
        box = RectUnion(box, b);
        p = i;
    }
}

bool JoinBrokenRules(RepairLog& log) {
    GrowArray<Block>& blocks = Layout().blocks;
    ScopedArray<int32_t> members(64, 256);
    bool ok = true;
    for (int32_t p = 0; p < blocks.count && ok; ++p) {
        const uint8_t key = blocks[p].kind;
        if (key != KindThinV && key != KindThinH) continue;
        const int32_t back = key == KindThinV ? SideAbove : SideLeft;
        Rect box{blocks[p].left, blocks[p].top, blocks[p].right, blocks[p].bottom};
        members.count = 0;
        ok = FollowChain(back, key, box, p, members) && FollowChain(back + 2, key, box, p, members);
        if (!ok) break;
        const int32_t longer = std::max(box.Width(), box.Height());
        const int32_t shorter = std::min(box.Width(), box.Height());
        if (longer / shorter <= kRuleAspect) continue;
        Block& P = blocks[p];
        P.left = box.left;
        P.top = box.top;
        P.right = box.right;
        P.bottom = box.bottom;
        P.kind = KindRule;
        for (int32_t m : members) blocks[m].kind = KindRemoved;
        ok = log.NoteGrown(p);
    }
    return ok;
}

}  // namespace zs
