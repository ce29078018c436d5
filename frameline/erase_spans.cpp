// erase_spans.cpp - cutting the detected lines into spans at their
// crossings.
//
// Every line is cut at the points where it crosses another line and at
// its own ends; points closer together than a few pixels (the corner of a
// table, a line ending on another) become one.  The pieces between
// consecutive points along a line are its spans; a line that runs off the
// page skew keeps only the spans that end at a point of a line that does
// not.
//
// A page full of crossing lines (a grid, a halftone read as lines) gives
// tens of thousands of points, so the points are found through a grid of
// cells and each line reads only its own points; every choice among
// points is made by the same distances and the same tie-breaks as a walk
// over the whole list in order.
#include <algorithm>
#include <cmath>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr double kClusterDistance2 = 110;  // squared pixels: a rounded distance of at most 10
constexpr int32_t kClusterReach = 11;      // pixels: a cell that holds a point's whole cluster

int32_t Along(int32_t direction, int32_t x, int32_t y) { return direction == kHorizontal ? x : y; }

// Squared distance, in double: exact for any two points near the page,
// and no overflow for an end point a degenerate fit put far off it.
double Squared(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double dx = static_cast<double>(x1) - x2, dy = static_cast<double>(y1) - y2;
    return dx * dx + dy * dy;
}

bool Close(const SpanPoint& a, const SpanPoint& b) {
    return Squared(a.x, a.y, b.x, b.y) <= kClusterDistance2;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The points by square cells of the plane, kept in a hash table of cells;
// each cell lists its points, the last added first.
class PointGrid {
public:
    ~PointGrid() {
        keys_.RemoveAll();
        heads_.RemoveAll();
        next_.RemoveAll();
    }

    // Room for up to `points` points in cells of `cell` pixels.
    bool Init(int32_t cell, int32_t points) {
        cell_ = std::max(cell, 1);
        int32_t size = 16;
        while (size < points && size < (1 << 29)) size *= 2;
        size *= 2;
        bits_ = 0;
        while ((1 << bits_) < size) ++bits_;
        if (keys_.SetSize(size) < 0 || heads_.SetSize(size) < 0 || next_.SetSize(points) < 0)
            return false;
        std::fill(heads_.begin(), heads_.end(), -1);
        return true;
    }

    void Add(int32_t index, int32_t x, int32_t y) {
        const uint64_t key = KeyOf(FloorDiv(x, cell_), FloorDiv(y, cell_));
        const int32_t slot = Slot(key);
        if (heads_[slot] < 0) keys_[slot] = key;
        next_[index] = heads_[slot];
        heads_[slot] = index;
    }

    // Calls visit(index) for every point in the cells around (x, y); a
    // point less than one cell from (x, y) on both axes is among them.
    template <typename Visit>
    void Near(int32_t x, int32_t y, Visit visit) const {
        const int64_t cx = FloorDiv(x, cell_), cy = FloorDiv(y, cell_);
        for (int64_t gy = cy - 1; gy <= cy + 1; ++gy)
            for (int64_t gx = cx - 1; gx <= cx + 1; ++gx) {
                const uint64_t key = KeyOf(gx, gy);
                for (int32_t i = heads_[Slot(key)]; i >= 0; i = next_[i]) visit(i);
            }
    }

private:
    static uint64_t KeyOf(int64_t cx, int64_t cy) {
        return (static_cast<uint64_t>(cx) << 32) ^ static_cast<uint32_t>(cy);
    }
    // The cell's slot: its own, or the first free one after the slots of
    // other cells (the table is never more than half full).
    int32_t Slot(uint64_t key) const {
        const int32_t mask = (1 << bits_) - 1;
        int32_t s = static_cast<int32_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
        while (heads_[s] >= 0 && keys_[s] != key) s = (s + 1) & mask;
        return s;
    }

    int32_t cell_ = 1;
    int32_t bits_ = 0;
    GrowArray<uint64_t> keys_{0, 0, 0, 0, nullptr};
    GrowArray<int32_t> heads_{0, 0, 0, 0, nullptr};
    GrowArray<int32_t> next_{0, 0, 0, 0, nullptr};
};

// The working lists of one cutting.
struct SpanWork {
    GrowArray<SpanPoint> pts{0, 0, 256, 4096, nullptr};
    GrowArray<int32_t> lengths{0, 0, 0, 0, nullptr};
    GrowArray<int32_t> order{0, 0, 0, 0, nullptr};
    GrowArray<int32_t> near{0, 0, 64, 256, nullptr};
    GrowArray<int32_t> ownStart{0, 0, 0, 0, nullptr};  // per line: where its points start in owned
    GrowArray<int32_t> owned{0, 0, 0, 0, nullptr};     // point indices by owner, in list order
    GrowArray<uint64_t> anchors{0, 0, 0, 0, nullptr};  // sorted places of the upright points
    PointGrid grid;
    ~SpanWork() {
        pts.RemoveAll();
        lengths.RemoveAll();
        order.RemoveAll();
        near.RemoveAll();
        ownStart.RemoveAll();
        owned.RemoveAll();
        anchors.RemoveAll();
    }
};

uint64_t PlaceOf(int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

// Index of the point nearest to (x, y) with a rounded distance below
// limit, the first of equal ones, or -1.  The grid's cells are at least
// limit wide.
int32_t NearestBelow(const SpanWork& work, int32_t x, int32_t y, int32_t limit) {
    if (limit <= 0) return -1;
    int32_t best = -1, bestDistance = 0;
    // A rounded distance below limit is a squared one of at most
    // limit^2 - limit.
    const double within = static_cast<double>(limit) * limit - limit;
    work.grid.Near(x, y, [&](int32_t i) {
        const SpanPoint& p = work.pts[i];
        if (Squared(p.x, p.y, x, y) > within) return;
        const int32_t d = RoundedDistance(p.x, p.y, x, y);
        if (d >= limit) return;
        if (best < 0 || d < bestDistance || (d == bestDistance && i < best)) {
            best = i;
            bestDistance = d;
        }
    });
    return best;
}

bool AddPoint(SpanWork* work, int32_t x, int32_t y, int32_t owner, bool tilted) {
    return work->pts.Append(SpanPoint{x, y, owner, tilted, true}) >= 0;
}

double Reversed(double angle) {
    double r = angle - kPi;
    if (r < -kPi) r += 2.0 * kPi;
    return r;
}

// The points of each line, in list order.
bool GroupByOwner(SpanWork* work, int32_t n) {
    const GrowArray<SpanPoint>& pts = work->pts;
    if (work->ownStart.SetSize(n + 1) < 0 || work->owned.SetSize(std::max(pts.count, 1)) < 0)
        return false;
    int32_t* at = work->ownStart.items;
    std::fill(at, at + n + 1, 0);
    for (const SpanPoint& p : pts)
        if (p.owner >= 0) ++at[p.owner + 1];
    for (int32_t w = 0; w < n; ++w) at[w + 1] += at[w];
    for (int32_t k = 0; k < pts.count; ++k)
        if (pts[k].owner >= 0) work->owned[at[pts[k].owner]++] = k;
    for (int32_t w = n; w > 0; --w) at[w] = at[w - 1];
    at[0] = 0;
    return true;
}

// The places of the points that lie on the page skew, for the test of a
// tilted line's spans.
bool CollectAnchors(SpanWork* work) {
    int32_t count = 0;
    if (work->anchors.SetSize(std::max(work->pts.count, 1)) < 0) return false;
    for (const SpanPoint& p : work->pts)
        if (!p.tilted) work->anchors[count++] = PlaceOf(p.x, p.y);
    std::sort(work->anchors.items, work->anchors.items + count);
    work->anchors.count = count;
    return true;
}

bool Anchored(const SpanWork& work, const SpanPoint& a, const SpanPoint& b) {
    const uint64_t* first = work.anchors.items;
    const uint64_t* last = first + work.anchors.count;
    return std::binary_search(first, last, PlaceOf(a.x, a.y)) ||
           std::binary_search(first, last, PlaceOf(b.x, b.y));
}

// Crossings: both lines own a copy of the point.
bool AddCrossings(const CFrameLine& frame, SpanWork* work, int32_t n, int32_t maxTolerance) {
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            const int32_t m = work->lengths[i] / 5 < work->lengths[j] / 5 ? work->lengths[i]
                                                                          : work->lengths[j];
            const int32_t tol = std::min(m / 5, maxTolerance);
            Point p;
            if (CFrameLine::SegmentCrossing(frame.SegmentAt(i), frame.SegmentAt(j), tol, &p) != 0)
                continue;
            const bool tilted = frame.SegmentAt(i).offSkew != 0 || frame.SegmentAt(j).offSkew != 0;
            if (!AddPoint(work, p.x, p.y, i, tilted) || !AddPoint(work, p.x, p.y, j, tilted))
                return false;
        }
    }
    return true;
}

// End points: a line that ends on a point already known ends there and
// loses what lies beyond it.  Until then its points are its crossings,
// which are listed in its row of owned, and its own start point.
bool AddEnds(const CFrameLine& frame, SpanWork* work, int32_t n, int32_t hCount,
             int32_t maxTolerance) {
    GrowArray<SpanPoint>& pts = work->pts;
    for (int32_t w = 0; w < n; ++w) {
        const LineSegment& s = frame.SegmentAt(w);
        const int32_t d = w < hCount ? kHorizontal : kVertical;
        const int32_t l = std::min(work->lengths[w] / 5, maxTolerance);
        int32_t ownStartPoint = -1;
        for (int32_t end = 0; end < 2; ++end) {
            const int32_t x = end == 0 ? s.x1 : s.x2, y = end == 0 ? s.y1 : s.y2;
            const int32_t near = NearestBelow(*work, x, y, l);
            if (near < 0) {
                if (!AddPoint(work, x, y, w, s.offSkew != 0)) return false;
                work->grid.Add(pts.count - 1, x, y);
                if (end == 0) ownStartPoint = pts.count - 1;
                continue;
            }
            const int32_t at = Along(d, pts[near].x, pts[near].y);
            auto drop = [&](int32_t k) {
                if (pts[k].owner != w) return;
                const int32_t a = Along(d, pts[k].x, pts[k].y);
                if (end == 0 ? a < at : a > at) pts[k].owner = -1;
            };
            for (int32_t e = work->ownStart[w]; e < work->ownStart[w + 1]; ++e) drop(work->owned[e]);
            if (ownStartPoint >= 0) drop(ownStartPoint);
        }
    }
    return true;
}

// Points within a few pixels of each other become their mean.  A point
// still waiting to be gathered has not moved, so the grid finds it.
bool Cluster(SpanWork* work) {
    GrowArray<SpanPoint>& pts = work->pts;
    if (work->order.SetSize(std::max(pts.count, 1)) < 0) return false;
    int32_t* order = work->order.items;
    for (int32_t p = 0; p + 1 < pts.count; ++p) {
        if (!pts[p].active) continue;
        work->near.count = 0;
        bool failed = false;
        work->grid.Near(pts[p].x, pts[p].y, [&](int32_t q) {
            if (q > p && pts[q].active && Close(pts[q], pts[p]) && work->near.Append(q) < 0)
                failed = true;
        });
        if (failed) return false;
        std::sort(work->near.begin(), work->near.end());
        int32_t gathered = 0;
        order[gathered++] = p;
        for (int32_t q : work->near) {
            bool all = true;
            for (int32_t g = 0; g < gathered && all; ++g) all = Close(pts[q], pts[order[g]]);
            if (all) order[gathered++] = q;
        }
        int64_t sx = 0, sy = 0;
        for (int32_t g = 0; g < gathered; ++g) {
            sx += pts[order[g]].x;
            sy += pts[order[g]].y;
        }
        for (int32_t g = 0; g < gathered; ++g) {
            SpanPoint& sp = pts[order[g]];
            sp.x = static_cast<int32_t>(sx / gathered);
            sp.y = static_cast<int32_t>(sy / gathered);
            sp.active = false;
        }
    }
    return true;
}

// A line's points in order along it: from its start, or from the point
// furthest back when one lies before the start, always on to the nearest
// point not yet taken.  Returns their number, in order.
int32_t OrderAlong(SpanWork* work, const LineSegment& s, int32_t d, int32_t w) {
    GrowArray<SpanPoint>& pts = work->pts;
    const int32_t* mine = work->owned.items + work->ownStart[w];
    const int32_t own = work->ownStart[w + 1] - work->ownStart[w];
    int32_t cx = s.x1, cy = s.y1;
    int32_t first = -1;
    for (int32_t e = 0; e < own; ++e) {
        const int32_t k = mine[e];
        if (first < 0 || Along(d, pts[k].x, pts[k].y) < Along(d, pts[first].x, pts[first].y))
            first = k;
    }
    if (first >= 0 && Along(d, pts[first].x, pts[first].y) < Along(d, cx, cy)) {
        cx = pts[first].x;
        cy = pts[first].y;
    }
    int32_t count = 0;
    while (true) {
        int32_t best = -1, bestDistance = 0;
        for (int32_t e = 0; e < own; ++e) {
            const int32_t k = mine[e];
            if (!pts[k].active) continue;
            const int32_t dist = RoundedDistance(pts[k].x, pts[k].y, cx, cy);
            if (best < 0 || dist < bestDistance) {
                best = k;
                bestDistance = dist;
            }
        }
        if (best < 0) break;
        pts[best].active = false;
        work->order[count++] = best;
        cx = pts[best].x;
        cy = pts[best].y;
    }
    return count;
}
}  // namespace

int32_t CFrameLine::BuildSpans(int32_t maxTolerance) {
    spans.RemoveAll();
    const int32_t n = SegmentCount();
    if (n == 0) return -1;
    if (!skewComputed) EstimateSkew();
    const int32_t hCount = horizontal.segments.count;

    SpanWork work;
    if (work.lengths.SetSize(n) < 0) return -1;
    for (int32_t i = 0; i < n; ++i) work.lengths[i] = SegmentLength(SegmentAt(i));
    if (!AddCrossings(*this, &work, n, maxTolerance)) return -1;
    // Room for every end point; the cells are wide enough for the nearest
    // point below the largest tolerance and for a whole cluster.
    const int64_t most = static_cast<int64_t>(work.pts.count) + 2 * static_cast<int64_t>(n);
    if (most > INT32_MAX / 4 || !work.pts.Reserve(static_cast<int32_t>(most)) ||
        !work.grid.Init(std::max(maxTolerance, kClusterReach), static_cast<int32_t>(most)) ||
        !GroupByOwner(&work, n))
        return -1;
    for (int32_t k = 0; k < work.pts.count; ++k) work.grid.Add(k, work.pts[k].x, work.pts[k].y);
    if (!AddEnds(*this, &work, n, hCount, maxTolerance) || !Cluster(&work) ||
        !GroupByOwner(&work, n) || !CollectAnchors(&work))
        return -1;

    // Spans: the pieces between consecutive points along each line.
    for (SpanPoint& sp : work.pts) sp.active = true;
    for (int32_t w = 0; w < n; ++w) {
        const LineSegment& s = SegmentAt(w);
        const int32_t count = OrderAlong(&work, s, w < hCount ? kHorizontal : kVertical, w);
        for (int32_t k = 0; k + 1 < count; ++k) {
            const SpanPoint& a = work.pts[work.order[k]];
            const SpanPoint& b = work.pts[work.order[k + 1]];
            if (s.offSkew != 0 && !Anchored(work, a, b)) continue;
            if (a.x == b.x && a.y == b.y) continue;
            const EraseSpan forward{w, a.x, a.y, b.x, b.y, s.angle};
            const EraseSpan backward{w, b.x, b.y, a.x, a.y, Reversed(s.angle)};
            if (spans.Append(forward) < 0 || spans.Append(backward) < 0) {
                spans.RemoveAll();
                return -1;
            }
        }
    }
    return spans.count > 0 ? 0 : -1;
}

}  // namespace zs::frameline
