// calculate_nncs.cpp - the cost of every neighbour link, and the links that
// text-line assembly may follow.
//
// A link between two characters of one text line is short, well aligned
// and joins blocks of similar size; its cost measures gap, misalignment
// and size difference against the size of the two blocks.  Links are cut
// when they leave the large block or table that holds one of their ends,
// when they are too long for the sizes involved, when they are clearly
// worse than the block's best link, and when the block at the other end
// has nothing on the facing side.
#include <algorithm>
#include <cstdlib>

#include "blocks/blocks.h"

namespace zs {

namespace {

constexpr float kNoLinkCost = 2147483648.0f;  // 2^31: the cost of an empty slot
constexpr float kWorstBestCost = 2.0f;        // a best link above this: no links at all

bool Contains(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
           inner.bottom <= outer.bottom;
}

bool IsSmallMarkKind(uint8_t kind) { return kind == KindSmall || kind == KindThinV || kind == KindThinH; }

struct TopKey {
    int32_t top;
    int32_t id;
};

int CompareTops(const void* a, const void* b) {
    const TopKey& x = *static_cast<const TopKey*>(a);
    const TopKey& y = *static_cast<const TopKey*>(b);
    if (x.top != y.top) return x.top < y.top ? -1 : 1;
    return x.id < y.id ? -1 : (x.id > y.id ? 1 : 0);
}

// owner[i]: the outermost large block or table whose box holds block i, or
// -1.  The blocks held by P start between P's top and bottom, so they are
// looked up in the blocks sorted by top.  False when memory runs out.
bool FindContainers(int32_t* owner) {
    const GrowArray<Block>& blocks = Layout().blocks;
    const int32_t n = blocks.count;
    std::fill(owner, owner + n, -1);
    TopKey* byTop = ZsAllocArray<TopKey>(static_cast<std::size_t>(n));
    if (byTop == nullptr) return false;
    for (int32_t i = 0; i < n; ++i) byTop[i] = TopKey{blocks[i].top, i};
    std::qsort(byTop, static_cast<std::size_t>(n), sizeof(TopKey), CompareTops);
    for (int32_t p = 0; p < n; ++p) {
        const Block& P = blocks[p];
        if (P.kind != KindLarge && P.kind != KindTable) continue;
        const TopKey* k = std::lower_bound(byTop, byTop + n, P.top,
                                           [](const TopKey& t, int32_t top) { return t.top < top; });
        for (; k != byTop + n && k->top < P.bottom; ++k) {
            const int32_t q = k->id;
            if (!Contains(P, blocks[q])) continue;
            if (owner[q] < 0 || Contains(P, blocks[owner[q]])) owner[q] = p;
        }
    }
    ZsFree(byTop);
    return true;
}

// The size of a block for a link on side s.
int32_t LinkSize(const Block& b, int32_t s) {
    if (IsSmallMarkKind(b.kind)) return std::max(b.Width(), b.Height());
    return (s == 0 || s == 2) ? b.Height() : b.Width();
}

// Costs of P's links; returns the best side, -1 when P has no link.  Links
// longer than their norm are cut here but keep their cost.
int32_t CostLinks(Block& P) {
    const LayoutState& st = Layout();
    const GrowArray<Block>& blocks = st.blocks;
    int32_t best = -1;
    for (int32_t s = 0; s < 4; ++s) {
        NeighborSlot& slot = P.neighbors[s];
        if (slot.index < 0 || slot.index >= blocks.count) {
            slot.cost = kNoLinkCost;
            continue;
        }
        const Block& N = blocks[slot.index];
        const int32_t align = AlignOffset(s, P, N);
        slot.alignOffset = ClampToInt16(align);
        const int32_t a = LinkSize(P, s), b = LinkSize(N, s);
        const int32_t big = std::max(a, b), small = std::min(a, b);
        int32_t norm = small < st.charSizeMin ? st.charSizeMin : (big + small) / 2;
        if (IsSmallMarkKind(P.kind) && IsSmallMarkKind(N.kind) &&
            std::abs(P.Width() - N.Width()) < 2 && std::abs(P.Height() - N.Height()) < 2) {
            // Two equal dots or dashes: a dotted line tolerates longer gaps,
            // more so along the dashes' length.
            const bool along = (s == 0 || s == 2) ? 3 * P.Height() < P.Width() : 3 * P.Width() < P.Height();
            norm = along ? norm * 150 / 100 : norm * 120 / 100;
        }
        const int32_t gap = slot.gap;
        slot.cost = static_cast<float>(align + 2 * gap - small + big) / static_cast<float>(norm);
        if (best < 0 || slot.cost < P.neighbors[best].cost) best = s;
        if (norm < gap) slot.index = -1;
    }
    return best;
}

// Cuts the links that are clearly worse than the best one.
void PruneLinks(Block& P, int32_t b) {
    NeighborSlot* slots = P.neighbors;
    const float c = slots[b].cost;
    if (c > kWorstBestCost) {
        for (int32_t i = 0; i < 4; ++i) slots[i].index = -1;
        return;
    }
    const int32_t o = OppositeSide(b);
    // A perpendicular link cheaper than the opposite one: the block may sit
    // at a corner, so the opposite link is spared longer.
    bool cheaperPerpendicular = false;
    for (int32_t i = 0; i < 4; ++i)
        if (i != b && i != o && slots[i].index >= 0 && slots[i].cost < slots[o].cost)
            cheaperPerpendicular = true;
    const float r = cheaperPerpendicular ? 4.0f : 3.0f;
    const float t = cheaperPerpendicular ? 2.0f : 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        if (i == b || slots[i].index < 0) continue;
        const float v = slots[i].cost;
        const bool cut = i == o ? ((v / c > r && v > 1.0f) || v > 3.0f)
                                : ((v / c > t && v > 0.5f) || v > 1.5f);
        if (cut) slots[i].index = -1;
    }
}

}  // namespace

bool CalculateNNCS() {
    GrowArray<Block>& blocks = Layout().blocks;
    const int32_t n = blocks.count;
    int32_t* owner = ZsAllocArray<int32_t>(static_cast<std::size_t>(n > 0 ? n : 1));
    if (owner == nullptr) return false;
    if (!FindContainers(owner)) {
        ZsFree(owner);
        return false;
    }
    for (int32_t p = 0; p < n; ++p)
        for (NeighborSlot& slot : blocks[p].neighbors)
            if (slot.index >= 0 && slot.index < n && owner[slot.index] != owner[p]) slot.index = -1;
    ZsFree(owner);

    for (Block& P : blocks) {
        const int32_t best = CostLinks(P);
        if (best >= 0) PruneLinks(P, best);
    }
    // A link to a block that has nothing on the facing side is cut; cuts
    // made here count for the blocks that follow.
    for (Block& P : blocks)
        for (int32_t s = 0; s < 4; ++s) {
            NeighborSlot& slot = P.neighbors[s];
            if (slot.index >= 0 && slot.index < n && blocks[slot.index].neighbors[OppositeSide(s)].index < 0) slot.index = -1;
        }
    return true;
}

}  // namespace zs
