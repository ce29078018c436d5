// merge_overlapping_lines.cpp - cleaning and merging the line candidates.
//
// A candidate whose box straddles two regions of the region map is dropped.
// Then candidates whose boxes overlap are merged when one lies within the
// row band (horizontal lines) or column band (vertical lines) of the other:
// two chains that are really one text line, or a short vertical chain that
// sits inside a horizontal line (and the reverse), become one candidate.
#include <algorithm>

#include "blocks/blocks.h"
#include "lines/box_index.h"
#include "lines/line_core.h"
#include "lines/lines.h"

namespace zs {

namespace {

Rect CentreOf(const Rect& r) {
    const int32_t x = (r.left + r.right) / 2;
    const int32_t y = (r.top + r.bottom) / 2;
    return Rect{x, y, x, y};
}

bool Overlaps(const Rect& q, const Rect& r) {
    return q.right >= r.left && r.right >= q.left && q.bottom >= r.top && r.bottom >= q.top;
}

// r lies within the band of q along the axis of the mode.
bool InBand(const Rect& q, const Rect& r, int32_t mode) {
    const int32_t unionHeight = std::max(q.bottom, r.bottom) - std::min(q.top, r.top);
    const int32_t unionWidth = std::max(q.right, r.right) - std::min(q.left, r.left);
    switch (mode) {
        case 0: return std::max(q.Height(), r.Height()) + 2 >= unionHeight;
        case 1: return q.Height() + 2 >= unionHeight;
        case 2: return std::max(q.Width(), r.Width()) + 2 >= unionWidth;
        default: return q.Width() + 2 >= unionWidth;
    }
}

// Moves r's members into q up to the cap (the rest are dropped) and marks r
// dead; false when q's list cannot grow.
bool TakeMembers(LineCandidate& q, LineCandidate& r) {
    const int32_t n = std::min(r.memberCount, MaxLineMembers - q.memberCount);
    if (n > 0) {
        if (!ReserveMembers(q, q.memberCount + n)) return false;
        std::copy(r.members, r.members + n, q.members + q.memberCount);
        q.memberCount += n;
    }
    KillCandidate(r);
    return true;
}

// One pass; `merged` tells whether anything was merged.
bool MergePass(GrowArray<LineCandidate>& a, GrowArray<LineCandidate>& b, int32_t mode,
               bool& merged) {
    const bool same = mode == 0 || mode == 2;
    // The boxes of b that a pass compares do not change during the pass:
    // with a and b the same array, a box grows only while its candidate
    // takes others, after which it is never compared again in the pass.
    BoxIndex index;
    index.BuildFrom(b.count, [&](int32_t j) { return b[j].box; }, IndexShape::Grid);
    OrderedWalk walk(index);
    merged = false;
    for (int32_t i = 0; i < a.count; ++i) {
        LineCandidate& q = a[i];
        walk.Start(q.box, same ? i : -1);
        for (int32_t j = walk.Next(); j >= 0; j = walk.Next()) {
            LineCandidate& r = b[j];
            if (!Overlaps(q.box, r.box) || !InBand(q.box, r.box, mode) ||
                RegionsDiffer(q.box, r.box))
                continue;
            q.box = RectUnion(q.box, r.box);
            if (!TakeMembers(q, r)) return false;
            merged = true;
            walk.Regrow(q.box);
        }
    }
    return true;
}

}  // namespace

bool RegionsDiffer(const Rect& a, const Rect& b) {
    const Rect ca = CentreOf(a), cb = CentreOf(b), cu = CentreOf(RectUnion(a, b));
    const int32_t idB = RegionId(cb.left, cb.top);
    if (RegionId(ca.left, ca.top) != idB) return true;
    return RegionId(cu.left, cu.top) != idB;
}

void DropRegionCrossingLines() {
    LayoutState& st = Layout();
    for (GrowArray<LineCandidate>* lines : {&st.hLines, &st.vLines})
        for (LineCandidate& c : *lines)
            if (CrossesRegions(c.box)) KillCandidate(c);
    CompactCandidates(st.hLines);
    CompactCandidates(st.vLines);
}

bool MergeOverlappingLines(GrowArray<LineCandidate>& a, GrowArray<LineCandidate>& b,
                           int32_t mode) {
    for (;;) {
        bool merged = false;
        if (!MergePass(a, b, mode, merged)) return false;
        if (!merged) return true;
        CompactCandidates(b);
    }
}

}  // namespace zs
