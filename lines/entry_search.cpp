// entry_search.cpp - the searches shared by the passes over line entries:
// alignment and gap tests, whether joining two entries would swallow a
// third, and the nearest entry on each side of an entry.
#include <algorithm>
#include <cstdlib>

#include "lines/line_segments.h"
#include "lines/lines.h"

namespace zs {

namespace {

bool Live(const RegionRecord& e) { return e.kind != KindRemoved; }

bool IsSmallMark(uint8_t kind) { return kind == KindSmall || kind == KindThinV || kind == KindThinH; }

bool Contains(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
           inner.bottom <= outer.bottom;
}

int32_t Clamp64(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// The window beside box a on `side` that holds every entry whose gap on
// that side is at most d.
Rect SideWindow(const Rect& a, int32_t side, int64_t d) {
    switch (side) {
        case 0: return Rect{Clamp64(a.left - d), a.top, a.left, a.bottom};
        case 1: return Rect{a.left, Clamp64(a.top - d), a.right, a.top};
        case 2: return Rect{a.right, a.top, Clamp64(a.right + d), a.bottom};
        default: return Rect{a.left, a.bottom, a.right, Clamp64(a.bottom + d)};
    }
}

// The nearest live entry on one side of entry i, or -1; ties go to the
// lowest index.  The window beside the entry deepens until it holds a
// candidate: every entry nearer than the window's depth lies inside it, so
// the best one inside is the best of all.  (Without an index every entry
// is looked at in the first round.)
int32_t NearestOnSide(int32_t i, int32_t side, const EntryIndex& index, int32_t& gapOut) {
    const GrowArray<RegionRecord>& entries = Layout().lineArray;
    const BoxIndex& boxes = index.boxes();
    const Rect a = entries[i].box;
    const Rect all = boxes.Bounds();
    int32_t best = -1, bestGap = 0;
    for (int64_t d = 64;; d *= 2) {
        boxes.ForEach(SideWindow(a, side, d), [&](int32_t k) {
            if (k == i || !Live(entries[k]) || RelativeSide(a, entries[k].box) != side)
                return true;
            const int32_t gap = SideGap(side, a, entries[k].box);
            if (boxes.indexed() && gap > d) return true;  // beyond this round's window
            if (best < 0 || gap < bestGap || (gap == bestGap && k < best)) {
                best = k;
                bestGap = gap;
            }
            return true;
        });
        if (best >= 0 || !boxes.indexed()) break;
        // Stop once the window reaches past every box.
        const bool past = side == 0   ? a.left - d <= all.left
                          : side == 1 ? a.top - d <= all.top
                          : side == 2 ? a.right + d >= all.right
                                      : a.bottom + d >= all.bottom;
        if (past) break;
    }
    gapOut = best >= 0 ? bestGap : 0;
    return best;
}

}  // namespace

void EntryIndex::Rebuild() {
    const GrowArray<RegionRecord>& entries = Layout().lineArray;
    // Line entries are many boxes of about one size spread over the page:
    // a grid finds the few near a box in the same time on any sheet size.
    boxes_.BuildFrom(entries.count, [&](int32_t k) { return entries[k].box; }, IndexShape::Grid);
    for (int32_t k = 0; k < entries.count; ++k)
        if (!Live(entries[k])) boxes_.Remove(k);
}

void EntryIndex::Grew(int32_t i) { boxes_.Grow(i, Layout().lineArray[i].box); }

void EntryIndex::Died(int32_t i) { boxes_.Remove(i); }

bool RowAligned(const Rect& a, const Rect& b, int32_t tol) {
    const int32_t t = 4 * tol;
    return std::abs(a.top - b.top) <= t || std::abs(a.bottom - b.bottom) <= t ||
           std::abs((a.top + a.bottom) / 2 - (b.top + b.bottom) / 2) <= t;
}

bool ColumnAligned(const Rect& a, const Rect& b, int32_t tol) {
    const int32_t t = 4 * tol;
    return std::abs(a.left - b.left) <= t || std::abs(a.right - b.right) <= t ||
           std::abs((a.left + a.right) / 2 - (b.left + b.right) / 2) <= t;
}

bool HorizontalGapWithin(const Rect& a, const Rect& b, int32_t limit) {
    return (a.right < b.left && b.left < a.right + limit) ||
           (b.right < a.left && a.left < b.right + limit);
}

bool VerticalGapWithin(const Rect& a, const Rect& b, int32_t limit) {
    return (a.bottom < b.top && b.top < a.bottom + limit) ||
           (b.bottom < a.top && a.top < b.bottom + limit);
}

namespace {

// Whether entry k, neither i nor j, would be cut by the union u.
bool CutByUnion(const Rect& u, int32_t i, int32_t j, int32_t k) {
    const RegionRecord& e = Layout().lineArray[k];
    return !(k == i || k == j || !Live(e) || IsSmallMark(e.kind) || Contains(e.box, u) ||
             !RectsOverlap(u, e.box));
}

}  // namespace

bool UnionBlocked(const Rect& u, int32_t i, int32_t j, const EntryIndex& index) {
    bool blocked = false;
    index.boxes().ForEach(u, [&](int32_t k) {
        if (!CutByUnion(u, i, j, k)) return true;
        blocked = true;
        return false;
    });
    return blocked;
}

NearestMemo::NearestMemo(int32_t n, const EntryIndex& index) : index_(index) {
    const std::size_t slots = 4 * static_cast<std::size_t>(std::max(n, 1));
    stamp_ = ZsAllocArray<int32_t>(slots);
    near_ = ZsAllocArray<int32_t>(slots);
    if (stamp_ == nullptr || near_ == nullptr) {
        ZsFree(stamp_);
        ZsFree(near_);
        stamp_ = near_ = nullptr;
        return;
    }
    for (std::size_t k = 0; k < slots; ++k) stamp_[k] = -1;
}

NearestMemo::~NearestMemo() {
    ZsFree(stamp_);
    ZsFree(near_);
}

int32_t NearestMemo::Near(int32_t i, int32_t side) {
    if (stamp_ == nullptr) return NearestEntryOnSide(i, side, index_);
    const std::size_t k = 4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(side);
    if (stamp_[k] != epoch_) {
        near_[k] = NearestEntryOnSide(i, side, index_);
        stamp_[k] = epoch_;
    }
    return near_[k];
}

bool NearestMemo::ShareNeighbour(int32_t i, int32_t j, int32_t a, int32_t b) {
    const int32_t na = Near(i, a);
    if (na >= 0 && na == Near(j, a)) return true;
    const int32_t nb = Near(i, b);
    return nb >= 0 && nb == Near(j, b);
}

UnionTest::UnionTest(const EntryIndex& index, int32_t n) : index_(index) {
    touching_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(std::max(n, 1)));
}

UnionTest::~UnionTest() { ZsFree(touching_); }

void UnionTest::Focus(int32_t i) {
    focus_ = i;
    ready_ = false;
}

bool UnionTest::Blocked(const Rect& u, int32_t j) {
    const BoxIndex& boxes = index_.boxes();
    const Rect p = Layout().lineArray[focus_].box;
    if (touching_ == nullptr || !boxes.indexed() || !Contains(u, p))
        return UnionBlocked(u, focus_, j, index_);
    // Only the focus entry's box changes during a pass: the entries
    // touching it now are those found before and those its growth reaches.
    if (ready_ && Contains(p, box_) && !(p == box_)) {
        count_ += boxes.CollectNew(p, box_, -1, touching_ + count_);
        box_ = p;
    } else if (!ready_ || !(p == box_)) {
        count_ = boxes.CollectAfter(p, -1, touching_);
        box_ = p;
        ready_ = true;
    }
    // An entry the union cuts touches the focus box or lies beside it.
    for (int32_t c = 0; c < count_; ++c)
        if (CutByUnion(u, focus_, j, touching_[c])) return true;
    bool blocked = false;
    boxes.ForEachAround(u, p, [&](int32_t k) {
        if (!CutByUnion(u, focus_, j, k)) return true;
        blocked = true;
        return false;
    });
    return blocked;
}

bool UnionBlocked(const Rect& u, int32_t i, int32_t j) {
    EntryIndex index;
    index.Rebuild();
    return UnionBlocked(u, i, j, index);
}

NearestEntries FindNearestEntries(int32_t i, const EntryIndex& index) {
    NearestEntries out{};
    for (int32_t side = 0; side < 4; ++side) out.index[side] = NearestOnSide(i, side, index, out.gap[side]);
    return out;
}

int32_t NearestEntryOnSide(int32_t i, int32_t side, const EntryIndex& index) {
    int32_t gap = 0;
    return NearestOnSide(i, side, index, gap);
}

NearestEntries FindNearestEntries(int32_t i) {
    EntryIndex index;
    index.Rebuild();
    return FindNearestEntries(i, index);
}

}  // namespace zs
