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

// How an index arranges its boxes.  A tree suits boxes of any spread; a
// grid of cells answers a query about a small area in the same time
// however many boxes the page holds, which suits the line entries of a
// text page (many boxes of about one size, spread evenly).
enum class IndexShape { Tree, Grid };

class BoxIndex {
public:
    BoxIndex() = default;
    ~BoxIndex() { Release(); }
    BoxIndex(const BoxIndex&) = delete;
    BoxIndex& operator=(const BoxIndex&) = delete;

    // Indexes boxes[0 .. n-1].  Without memory the index falls back to
    // reporting everything (see above); the result says which one it is.
    bool Build(const Rect* boxes, int32_t n, IndexShape shape = IndexShape::Tree);
    // Indexes n boxes read through get(i).
    template <typename Get>
    bool BuildFrom(int32_t n, Get get, IndexShape shape = IndexShape::Tree);
    void Release();

    int32_t size() const { return count_; }
    bool indexed() const { return nodes_ != nullptr || (cellHead_ != nullptr && !gridLost_); }
    // A box that encloses every indexed box (empty without an index).
    Rect Bounds() const {
        if (nodes_ != nullptr) return nodes_[root_].box;
        return indexed() ? bounds_ : Rect{};
    }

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
    // Calls visit(i) once for every box that may touch `grown` but not
    // `old` (which it encloses); visit returns false to stop.
    template <typename Visit>
    bool ForEachAround(const Rect& grown, const Rect& old, Visit visit) const;
    // With an index only: writes the indices greater than `after` of the
    // boxes that touch `grown` but not `old` (which it encloses) into out
    // (room for size() entries), ascending; returns their number.
    int32_t CollectNew(const Rect& grown, const Rect& old, int32_t after, int32_t* out) const;

private:
    // The cells a box covers, corners included.
    struct CellSpan {
        int32_t x0, y0, x1, y1;
    };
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
    enum class GridOutcome { Built, NoMemory, Crowded };
    GridOutcome BuildGrid();
    CellSpan SpanOf(const Rect& b) const;
    bool AddToCells(int32_t i, const CellSpan& span, const CellSpan* skip);
    void GrowInGrid(int32_t i);
    template <typename Visit>
    bool ForEachInGrid(const Rect& q, Visit& visit) const;

    int32_t count_ = 0;
    Rect* boxes_ = nullptr;      // own copy, grown by Grow
    int32_t* order_ = nullptr;   // box indices, grouped by leaf
    int32_t* leafOf_ = nullptr;  // leaf node of each box
    uint8_t* removed_ = nullptr;
    Node* nodes_ = nullptr;
    int32_t nodeCount_ = 0;
    int32_t root_ = -1;

    // The grid: cells of cellW_ x cellH_ pixels from (originX_, originY_),
    // cols_ x rows_ of them; a box lies in every cell its box covers, the
    // cells at the border also holding whatever lies beyond them.  A box
    // that covers more than kMaxCellsPerBox cells is kept in a plain list
    // that every query reads instead.
    static constexpr int64_t kMaxCellsPerBox = 256;
    // A grid with a cell of more boxes than this, or with more boxes in the
    // plain list, would read too many boxes per query (boxes crowded into
    // a corner of a wide page, many frames): the tree serves such a list.
    static constexpr int32_t kCrowdedCell = 64;
    static constexpr int32_t kMaxWide = 64;
    Rect bounds_{};
    int64_t originX_ = 0, originY_ = 0, cellW_ = 1, cellH_ = 1;
    int32_t cols_ = 0, rows_ = 0;
    int32_t* cellHead_ = nullptr;  // first link of each cell, -1 for none
    int32_t* linkBox_ = nullptr;   // the box of each link
    int32_t* linkNext_ = nullptr;  // the next link of the same cell
    int64_t linkCount_ = 0, linkRoom_ = 0;
    CellSpan* span_ = nullptr;     // cells each box lies in
    uint8_t* wide_ = nullptr;      // 1: kept in the plain list
    int32_t* wideList_ = nullptr;
    int32_t wideCount_ = 0;
    bool gridLost_ = false;  // a box could not be re-filed: plain scans from then on
};

template <typename Get>
bool BoxIndex::BuildFrom(int32_t n, Get get, IndexShape shape) {
    Release();
    if (n <= 0) return Build(nullptr, 0);
    Rect* tmp = ZsAllocArray<Rect>(static_cast<std::size_t>(n));
    if (tmp == nullptr) {
        count_ = n;
        return false;
    }
    for (int32_t i = 0; i < n; ++i) tmp[i] = get(i);
    const bool ok = Build(tmp, n, shape);
    ZsFree(tmp);
    return ok;
}

// Each box is reported from one cell only: the first cell, row by row,
// that it shares with the query.  A box that grows during the walk (the
// visit may grow the box it is given) only moves that cell up or left,
// onto a cell already walked, so no box is reported twice.
template <typename Visit>
bool BoxIndex::ForEachInGrid(const Rect& q, Visit& visit) const {
    const int32_t wideAtStart = wideCount_;  // boxes that turn wide now were seen in their cells
    const CellSpan qs = SpanOf(q);
    for (int32_t cy = qs.y0; cy <= qs.y1; ++cy) {
        for (int32_t cx = qs.x0; cx <= qs.x1; ++cx) {
            for (int32_t l = cellHead_[static_cast<int64_t>(cy) * cols_ + cx]; l >= 0; l = linkNext_[l]) {
                const int32_t i = linkBox_[l];
                const CellSpan& s = span_[i];
                if (wide_[i] != 0 || cx != (s.x0 > qs.x0 ? s.x0 : qs.x0) ||
                    cy != (s.y0 > qs.y0 ? s.y0 : qs.y0))
                    continue;
                if (removed_[i] == 0 && Touches(boxes_[i], q) && !visit(i)) return false;
            }
        }
    }
    for (int32_t k = 0; k < wideAtStart; ++k) {
        const int32_t i = wideList_[k];
        if (removed_[i] == 0 && Touches(boxes_[i], q) && !visit(i)) return false;
    }
    return true;
}

template <typename Visit>
bool BoxIndex::ForEach(const Rect& q, Visit visit) const {
    if (cellHead_ != nullptr && !gridLost_) return ForEachInGrid(q, visit);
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

template <typename Visit>
bool BoxIndex::ForEachAround(const Rect& grown, const Rect& old, Visit visit) const {
    // Every point of `grown` outside `old` lies left or right of it, or
    // above or below it within its columns.
    Rect strips[4];
    int32_t count = 0;
    if (grown.left < old.left) strips[count++] = Rect{grown.left, grown.top, old.left - 1, grown.bottom};
    if (grown.right > old.right) strips[count++] = Rect{old.right + 1, grown.top, grown.right, grown.bottom};
    if (grown.top < old.top) strips[count++] = Rect{old.left, grown.top, old.right, old.top - 1};
    if (grown.bottom > old.bottom) strips[count++] = Rect{old.left, old.bottom + 1, old.right, grown.bottom};
    for (int32_t s = 0; s < count; ++s) {
        const bool go = ForEach(strips[s], [&](int32_t i) {
            if (indexed()) {
                const Rect& b = boxes_[i];
                if (Touches(b, old)) return true;
                for (int32_t e = 0; e < s; ++e)
                    if (Touches(b, strips[e])) return true;  // met in an earlier strip
            } else if (s > 0) {
                return true;  // without an index the first strip met every box
            }
            return visit(i);
        });
        if (!go) return false;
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
    ~OrderedWalk() {
        ZsFree(hits_);
        ZsFree(fresh_);
    }
    OrderedWalk(const OrderedWalk&) = delete;
    OrderedWalk& operator=(const OrderedWalk&) = delete;

    // Starts a walk over the entries after `after` near q.
    void Start(const Rect& q, int32_t after);
    // The next entry, or -1 at the end.
    int32_t Next();
    // The box has become q: look again beyond the last entry handed out.
    // When q encloses the box of the last look, only the area it has
    // grown by is searched and its entries are merged into those still to
    // come, so that a line growing piece by piece along its row costs what
    // it grows, not its length, per piece.
    void Regrow(const Rect& q);

private:
    const BoxIndex& index_;
    int32_t* hits_ = nullptr;
    bool hitsTried_ = false;
    int32_t* fresh_ = nullptr;  // entries found by a regrowth, before the merge
    bool freshTried_ = false;
    Rect box_{};  // the box the entries still to come were found for
    int32_t hitCount_ = 0;
    int32_t pos_ = 0;
    int32_t last_ = -1;
    bool scanAll_ = false;  // no index or no room: plain scan
};

}  // namespace zs
