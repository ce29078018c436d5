// neighbor_sweep.h - the edges of the text-like blocks as the neighbour
// steps see them, shared by the nearest-neighbour search, the joining of
// broken rules and the fragment passes (used inside blocks/ only).
//
// Along each axis a block has a start edge (left, top) and an end edge
// (right, bottom).  The sweeps order the edges by position, a start edge
// before an end edge at the same position and, between edges equal in
// both, the lower block index first; positions are kept in 32 bits, so the
// order is the true one on pages of any size.  The edges are taken once,
// when a neighbour run begins; boxes that grow later keep their old edges
// here, exactly as a sorted edge list would.
//
// Instead of one long sorted list per axis, the edges sit in two bucket
// grids per axis (start edges and end edges, each spread over the cross
// extent of its block), so that "the first start edge after this one whose
// block meets my row band" is found by looking at a few cells instead of
// stepping over the edges of every other row of the page.
#pragma once

#include <cstdint>

#include "blocks/block_grid.h"
#include "blocks/blocks.h"

namespace zs {

struct NeighborSweep {
    int32_t count = 0;           // blocks when the edges were taken
    Rect* edges = nullptr;       // their boxes then
    uint8_t* hasEdges = nullptr; // text-like (kind above 3) then
    struct Axis {
        BlockGrid starts;          // start edges
        BlockGrid ends;            // end edges
        int32_t* order = nullptr;  // confident characters by start edge: sweep order
        int32_t orderCount = 0;
    } axis[2];                     // 0: x (left, right), 1: y (top, bottom)

    NeighborSweep() = default;
    ~NeighborSweep();
    NeighborSweep(const NeighborSweep&) = delete;
    NeighborSweep& operator=(const NeighborSweep&) = delete;

    // Takes the edges of Layout().blocks, and with `sweepOrder` the order
    // in which the fragment passes visit them; false when memory runs out.
    bool Build(bool sweepOrder);

    // Edge positions along axis ax (0 x, 1 y) and the cross span, as taken.
    int32_t Start(int32_t ax, int32_t id) const { return ax == 0 ? edges[id].left : edges[id].top; }
    int32_t End(int32_t ax, int32_t id) const { return ax == 0 ? edges[id].right : edges[id].bottom; }
    int32_t CrossLo(int32_t ax, int32_t id) const { return ax == 0 ? edges[id].top : edges[id].left; }
    int32_t CrossHi(int32_t ax, int32_t id) const { return ax == 0 ? edges[id].bottom : edges[id].right; }

    // The block whose start edge comes first after position `key` among
    // those whose cross span meets [lo, hi] (borders included); -1 for none.
    int32_t FirstStartAfter(int32_t ax, int32_t key, int32_t lo, int32_t hi) const;
    // The block whose end edge comes last before position `key`.
    int32_t LastEndBefore(int32_t ax, int32_t key, int32_t lo, int32_t hi) const;
};

// Only characters scoring this much (percent) take fragments; the others
// need no place in the sweep order (scores do not change during repairs).
inline constexpr int32_t kConfidentScore = 60;

// The spans of two boxes across axis ax meet (borders included).
inline bool CrossMeets(int32_t ax, const Rect& a, const Rect& b) {
    return ax == 0 ? (a.bottom >= b.top && b.bottom >= a.top) : (a.right >= b.left && b.right >= a.left);
}

// What the repair steps changed since the edges were taken: blocks whose
// box grew (their edges no longer tell where they are).
struct RepairLog {
    GrowArray<int32_t> grown;
    uint8_t* isGrown = nullptr;
    RepairLog() { grown.Init(256, 256); }
    ~RepairLog() {
        grown.RemoveAll();
        ZsFree(isGrown);
    }
    bool Init(int32_t count) {
        isGrown = ZsAllocZeroed<uint8_t>(static_cast<std::size_t>(count > 0 ? count : 1));
        return isGrown != nullptr;
    }
    // False when memory runs out.
    bool NoteGrown(int32_t id) {
        if (isGrown[id]) return true;
        isGrown[id] = 1;
        return grown.Append(id) >= 0;
    }
};

// The nearest text-like neighbour on each side of every text-like block.
void FindNearestNeighbors(const NeighborSweep& sweep);

// Chains of thin strokes and dots that together make a long rule become
// one rule block.  False when memory runs out.
bool JoinBrokenRules(RepairLog& log);
// Follows the links on `side` from block `start` while they lead to blocks
// of kind `key` or dots close to the chain box; the blocks passed go to
// `members` and into `box`.  False when memory runs out.
bool FollowChain(int32_t side, uint8_t key, Rect& box, int32_t start, GrowArray<int32_t>& members);

// The fragment pass along axis ax (0 x, 1 y): fragments next to a
// confident character are merged.  False when memory runs out.
bool FragmentPass(const NeighborSweep& sweep, RepairLog& log, int32_t ax);

}  // namespace zs
