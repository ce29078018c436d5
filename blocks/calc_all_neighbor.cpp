// calc_all_neighbor.cpp - the nearest neighbour of every text-like block
// on each of its four sides.
//
// Along x, the right neighbour of P is the block whose left edge comes
// first after P's right edge among the blocks that share a row with P
// (touching row bands count); the left neighbour is the block whose right
// edge comes last before P's left edge.  Along y the same with the columns.
// Blocks that touch or overlap along an axis are never neighbours on that
// axis, so every gap is at least one pixel.
//
// The layout runs this twice.  The first run uses the links to repair what
// the earlier steps left broken (dashed rules, fragments beside confident
// characters) and then forgets them; the second run links the repaired
// blocks again and refreshes the size statistics and character scores.
//
// Neighbour slots hold indices and gaps in 16 bits.  A block index above
// 32767 cannot be stored and the link becomes "no neighbour"; a gap beyond
// the int16 range is clamped (only pages of more than 32767 pixels get
// there).
#include <cstdlib>
#include <new>

#include "blocks/neighbor_sweep.h"

namespace zs {

namespace {

// A start edge of the sweep: its position and its block.
struct StartEdge {
    int32_t pos;
    int32_t id;
};

// Start edges by position, then block index: the order of the sweep.
int CompareStartEdges(const void* a, const void* b) {
    const StartEdge& x = *static_cast<const StartEdge*>(a);
    const StartEdge& y = *static_cast<const StartEdge*>(b);
    if (x.pos != y.pos) return x.pos < y.pos ? -1 : 1;
    return x.id < y.id ? -1 : (x.id > y.id ? 1 : 0);
}

bool BuildAxis(NeighborSweep& s, int32_t ax, bool sweepOrder) {
    NeighborSweep::Axis& a = s.axis[ax];
    auto startExtent = [&](int32_t id, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) {
        if (!s.hasEdges[id]) return false;
        x0 = x1 = s.Start(ax, id);
        y0 = s.CrossLo(ax, id);
        y1 = s.CrossHi(ax, id);
        return true;
    };
    auto endExtent = [&](int32_t id, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) {
        if (!s.hasEdges[id]) return false;
        x0 = x1 = s.End(ax, id);
        y0 = s.CrossLo(ax, id);
        y1 = s.CrossHi(ax, id);
        return true;
    };
    if (!a.starts.Build(s.count, startExtent) || !a.ends.Build(s.count, endExtent)) return false;
    if (!sweepOrder) return true;
    const std::size_t n = static_cast<std::size_t>(s.count > 0 ? s.count : 1);
    a.order = ZsAllocArray<int32_t>(n);
    StartEdge* sorted = ZsAllocArray<StartEdge>(n);
    if (a.order == nullptr || sorted == nullptr) {
        ZsFree(sorted);
        return false;
    }
    a.orderCount = 0;
    const GrowArray<Block>& blocks = Layout().blocks;
    for (int32_t id = 0; id < s.count; ++id)
        if (s.hasEdges[id] && blocks[id].charScore >= kConfidentScore)
            sorted[a.orderCount++] = StartEdge{s.Start(ax, id), id};
    std::qsort(sorted, static_cast<std::size_t>(a.orderCount), sizeof(StartEdge), CompareStartEdges);
    for (int32_t i = 0; i < a.orderCount; ++i) a.order[i] = sorted[i].id;
    ZsFree(sorted);
    return true;
}

void SetLink(NeighborSlot& slot, int32_t index, int32_t gap) {
    slot.index = NeighborIndex(index);
    slot.gap = ClampToInt16(gap);
}

}  // namespace

int16_t ClampToInt16(int32_t value) {
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(value);
}

NeighborSweep::~NeighborSweep() {
    ZsFree(edges);
    ZsFree(hasEdges);
    for (Axis& a : axis) ZsFree(a.order);
}

bool NeighborSweep::Build(bool sweepOrder) {
    const GrowArray<Block>& blocks = Layout().blocks;
    count = blocks.count;
    const std::size_t n = static_cast<std::size_t>(count > 0 ? count : 1);
    edges = ZsAllocArray<Rect>(n);
    hasEdges = ZsAllocArray<uint8_t>(n);
    if (edges == nullptr || hasEdges == nullptr) return false;
    for (int32_t id = 0; id < count; ++id) {
        const Block& b = blocks[id];
        edges[id] = Rect{b.left, b.top, b.right, b.bottom};
        hasEdges[id] = b.kind > KindTable;
    }
    return BuildAxis(*this, 0, sweepOrder) && BuildAxis(*this, 1, sweepOrder);
}

int32_t NeighborSweep::FirstStartAfter(int32_t ax, int32_t key, int32_t lo, int32_t hi) const {
    const BlockGrid& g = axis[ax].starts;
    if (g.Empty()) return -1;
    const int32_t r0 = g.Row(lo), r1 = g.Row(hi);
    int32_t first, last;
    g.OccupiedCols(r0, r1, first, last);
    int32_t c = g.Col(key + 1);
    if (c < first) c = first;
    // Columns further right hold only later start edges: the first column
    // with a match holds the answer.
    for (; c <= last; ++c) {
        int32_t best = -1, bestPos = 0;
        for (int32_t r = r0; r <= r1; ++r)
            for (const GridItem *p = g.CellBegin(c, r), *end = g.CellEnd(c, r); p != end; ++p) {
                const int32_t id = p->id, pos = p->x;
                if (pos <= key || p->y0 > hi || p->y1 < lo) continue;
                if (best < 0 || pos < bestPos || (pos == bestPos && id < best)) {
                    best = id;
                    bestPos = pos;
                }
            }
        if (best >= 0) return best;
    }
    return -1;
}

int32_t NeighborSweep::LastEndBefore(int32_t ax, int32_t key, int32_t lo, int32_t hi) const {
    const BlockGrid& g = axis[ax].ends;
    if (g.Empty()) return -1;
    const int32_t r0 = g.Row(lo), r1 = g.Row(hi);
    int32_t first, last;
    g.OccupiedCols(r0, r1, first, last);
    int32_t c = g.Col(key - 1);
    if (c > last) c = last;
    for (; c >= first; --c) {
        int32_t best = -1, bestPos = 0;
        for (int32_t r = r0; r <= r1; ++r)
            for (const GridItem *p = g.CellBegin(c, r), *end = g.CellEnd(c, r); p != end; ++p) {
                const int32_t id = p->id, pos = p->x;
                if (pos >= key || p->y0 > hi || p->y1 < lo) continue;
                if (best < 0 || pos > bestPos || (pos == bestPos && id > best)) {
                    best = id;
                    bestPos = pos;
                }
            }
        if (best >= 0) return best;
    }
    return -1;
}

void FindNearestNeighbors(const NeighborSweep& sweep) {
    GrowArray<Block>& blocks = Layout().blocks;
    for (int32_t p = 0; p < sweep.count; ++p) {
        if (!sweep.hasEdges[p]) continue;
        Block& P = blocks[p];
        for (int32_t ax = 0; ax < 2; ++ax) {
            const int32_t lo = sweep.CrossLo(ax, p), hi = sweep.CrossHi(ax, p);
            const int32_t start = sweep.Start(ax, p), end = sweep.End(ax, p);
            // Slots found nothing for keep what they held.
            const int32_t next = sweep.FirstStartAfter(ax, end, lo, hi);
            if (next >= 0) SetLink(P.neighbors[ax + 2], next, sweep.Start(ax, next) - end);
            const int32_t prev = sweep.LastEndBefore(ax, start, lo, hi);
            if (prev >= 0) SetLink(P.neighbors[ax], prev, start - sweep.End(ax, prev));
        }
    }
}

int32_t AlignOffset(int32_t side, const Rect& a, const Rect& b) {
    const bool across = side == 0 || side == 2;  // compare rows for left/right
    const int32_t a0 = across ? a.top : a.left, a1 = across ? a.bottom : a.right;
    const int32_t b0 = across ? b.top : b.left, b1 = across ? b.bottom : b.right;
    int32_t d = std::abs(a0 - b0);
    const int32_t e = std::abs(a1 - b1);
    const int32_t c = std::abs((a0 + a1) / 2 - (b0 + b1) / 2);
    if (e < d) d = e;
    return c < d ? c : d;
}

void NormalizeNeighborIndices() {
    for (Block& b : Layout().blocks)
        for (NeighborSlot& slot : b.neighbors)
            if (slot.index < -1) slot.index = -1;
}

namespace {

bool Repair(const NeighborSweep& sweep) {
    RepairLog log;
    if (!log.Init(sweep.count)) return false;
    try {
        if (!JoinBrokenRules(log)) return false;
        if (!FragmentPass(sweep, log, 0)) return false;
        if (!FragmentPass(sweep, log, 1)) return false;
    } catch (const std::bad_alloc&) {
        // The table checker behind a reclassification ran out of memory.
        return false;
    }
    GrowArray<Block>& blocks = Layout().blocks;
    blocks.RemoveKind(KindRemoved);
    for (Block& b : blocks)
        for (NeighborSlot& slot : b.neighbors) slot.index = slot.gap = slot.alignOffset = -1;
    return true;
}

}  // namespace

bool CalcAllNeighbor(int32_t repair) {
    NeighborSweep sweep;
    if (!sweep.Build(repair == 1)) return false;
    FindNearestNeighbors(sweep);
    if (repair == 1) return Repair(sweep);
    // The second run: fresh statistics and scores for the repaired blocks.
    if (!SizeStatistics()) return false;
    for (Block& b : Layout().blocks) b.charScore = static_cast<int32_t>(CharLikeness(b) * 100.0f);
    return true;
}

}  // namespace zs
