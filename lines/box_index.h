// box_index.h - a spatial index over the boxes of a list (line candidates,
// line entries), so that the merging passes look only at the boxes near the
// one they are growing instead of at every box of the page.
//
// The index only narrows the search: every box it reports may overlap the
// query, and every box that overlaps it is reported, so a pass that still
// applies its own exact tests to what it is given gets the same result as a
// scan of the whole list.  Boxes may grow after the index is built (Grow)
// and may be taken out (Remove).  When its storage cannot be obtained the
// index reports every box for every query: slower, never wrong.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// Turns indexing off or on for every index built afterwards (the lookup
// tables of the conflict step included): without it every query looks at
// every box.  The passes give the same results either
// way; the switch lets that be checked.
void SetBoxIndexEnabled(bool enabled);
bool BoxIndexEnabled();

class BoxIndex {
public:
    BoxIndex() = default;
    ~BoxIndex() { Release(); }
    BoxIndex(const BoxIndex&) = delete;
    BoxIndex& operator=(const BoxIndex&) = delete;

    // Indexes boxes[0 .. n-1].  Without memory the index falls back to
    // reporting everything (see above); the result says which one it is.
    bool Build(const Rect* boxes, int32_t n);
    // Indexes n boxes read through get(i).
    template <typename Get>
    bool BuildFrom(int32_t n, Get get);
    void Release();

    int32_t size() const { return count_; }
    bool indexed() const { return nodes_ != nullptr; }
    // A box that encloses every indexed box (empty without an index).
    Rect Bounds() const { return nodes_ != nullptr ? nodes_[root_].box : Rect{}; }

    // Box i has grown to include `box`.
    void Grow(int32_t i, const Rect& box);
    // Box i no longer takes part in any query.
    void Remove(int32_t i);

    // Calls visit(i) for every box that may overlap q, borders included
    // (left <= q.right, q.left <= right, top <= q.bottom, q.top <= bottom),
    // in no particular order; visit returns false to stop the search.
    // Returns false when the search was stopped.
    template <typename Visit>
    bool ForEach(const Rect& q, Visit visit) const;

    // Writes the indices greater than `after` that ForEach would report
    // into out (room for size() entries), ascending; returns their number.
    int32_t CollectAfter(const Rect& q, int32_t after, int32_t* out) const;

private:
    struct Node {
        Rect box;      // encloses every box below the node
        int32_t lo;    // leaves: range of order_; inner nodes: -1
        int32_t hi;
        int32_t left;  // children (inner nodes; right may be -1)
        int32_t right;
        int32_t parent;
        int32_t live;  // boxes below the node that were not removed
    };
    static constexpr int32_t kLeafSize = 6;  // boxes per leaf
    static constexpr int32_t kMaxDepth = 40;  // levels above the leaves: at most 31

    struct SplitKey {
        uint32_t key;  // position along the curve
        int32_t index;
    };
    void SortAlongCurve(SplitKey* keys);
    void BuildBottomUp();
    static bool Touches(const Rect& a, const Rect& q) {
        return a.left <= q.right && q.left <= a.right && a.top <= q.bottom && q.top <= a.bottom;
    }

    int32_t count_ = 0;
    Rect* boxes_ = nullptr;      // own copy, grown by Grow
    int32_t* order_ = nullptr;   // box indices, grouped by leaf
    int32_t* leafOf_ = nullptr;  // leaf node of each box
    uint8_t* removed_ = nullptr;
    Node* nodes_ = nullptr;
    int32_t nodeCount_ = 0;
    int32_t root_ = -1;
};

template <typename Get>
bool BoxIndex::BuildFrom(int32_t n, Get get) {
    Release();
    if (n <= 0) return Build(nullptr, 0);
    Rect* tmp = ZsAllocArray<Rect>(static_cast<std::size_t>(n));
    if (tmp == nullptr) {
        count_ = n;
        return false;
    }
    for (int32_t i = 0; i < n; ++i) tmp[i] = get(i);
    const bool ok = Build(tmp, n);
    ZsFree(tmp);
    return ok;
}

template <typename Visit>
bool BoxIndex::ForEach(const Rect& q, Visit visit) const {
    if (nodes_ == nullptr) {
        // No index: every box is a candidate.
        for (int32_t i = 0; i < count_; ++i)
            if (!visit(i)) return false;
        return true;
    }
    int32_t stack[kMaxDepth + 2];
    int32_t top = 0;
    stack[top++] = root_;
    while (top > 0) {
        const Node& node = nodes_[stack[--top]];
        if (node.live == 0 || !Touches(node.box, q)) continue;
        if (node.lo >= 0) {
            for (int32_t k = node.lo; k < node.hi; ++k) {
                const int32_t i = order_[k];
                if (removed_[i] == 0 && Touches(boxes_[i], q) && !visit(i)) return false;
            }
            continue;
        }
        stack[top++] = node.left;
        if (node.right >= 0) stack[top++] = node.right;
    }
    return true;
}

// Walks, in increasing index order, the entries that may overlap a box that
// grows along the way: after the box has grown, Regrow looks again, beyond
// the last entry handed out, with the larger box.  This visits exactly the
// entries that a plain scan in index order would find overlapping the box
// as it is when the scan reaches them.
class OrderedWalk {
public:
    explicit OrderedWalk(const BoxIndex& index) : index_(index) {}
    ~OrderedWalk() { ZsFree(hits_); }
    OrderedWalk(const OrderedWalk&) = delete;
    OrderedWalk& operator=(const OrderedWalk&) = delete;

    // Starts a walk over the entries after `after` near q.
    void Start(const Rect& q, int32_t after);
    // The next entry, or -1 at the end.
    int32_t Next();
    // The box has become q: look again beyond the last entry handed out.
    void Regrow(const Rect& q) { Start(q, last_); }

private:
    const BoxIndex& index_;
    int32_t* hits_ = nullptr;
    bool hitsTried_ = false;
    int32_t hitCount_ = 0;
    int32_t pos_ = 0;
    int32_t last_ = -1;
    bool scanAll_ = false;  // no index or no room: plain scan
};

}  // namespace zs
