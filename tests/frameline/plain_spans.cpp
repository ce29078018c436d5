// plain_spans.cpp - the cutting of lines into spans read the plain way:
// every point compared with every other one in list order.  The tests
// hold the detector's grid-based cutting against it.
#include "plain_spans.h"

#include <algorithm>
#include <cmath>

namespace flt {

using namespace zs::frameline;
using zs::GrowArray;
using zs::LineSegment;

namespace {
constexpr double kClusterDistance2 = 110;  // squared pixels: a rounded distance of at most 10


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

// Index of the point nearest to (x, y) with a rounded distance below
// limit, the first of equal ones, or -1.
int32_t NearestBelow(const GrowArray<SpanPoint>& pts, int32_t x, int32_t y, int32_t limit) {
    int32_t best = -1, bestDistance = 0;
    // A rounded distance below limit is a squared one of at most
    // limit^2 - limit.
    const double within = static_cast<double>(limit) * limit - limit;
    for (int32_t i = 0; i < pts.count; ++i) {
        if (limit <= 0 || Squared(pts[i].x, pts[i].y, x, y) > within) continue;
        const int32_t d = RoundedDistance(pts[i].x, pts[i].y, x, y);
        if (d >= limit) continue;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void AddPoint(GrowArray<SpanPoint>* pts, int32_t x, int32_t y, int32_t owner, bool tilted) {
    // The storage was sized for every point the steps can add.
    pts->items[pts->count++] = SpanPoint{x, y, owner, tilted, true};
}

double Reversed(double angle) {
    double r = angle - kPi;
    if (r < -kPi) r += 2.0 * kPi;
    return r;
}
}  // namespace

int32_t PlainSpans(const CFrameLine& frame, int32_t maxTolerance, std::vector<EraseSpan>* spans) {
    spans->clear();
    const int32_t n = frame.SegmentCount();
    if (n == 0) return -1;
    const int32_t hCount = frame.horizontal.segments.count;
    auto SegmentAt = [&](int32_t i) -> const LineSegment& { return frame.SegmentAt(i); };
    auto directionOf = [&](int32_t w) { return w < hCount ? kHorizontal : kVertical; };

    // Two points for every crossing pair and two end points per line.
    const int64_t room = static_cast<int64_t>(n) * (n + 1);
    GrowArray<SpanPoint> pts{0, 0, 0, 0, nullptr};
    GrowArray<int32_t> lengths{0, 0, 0, 0, nullptr};
    GrowArray<int32_t> order{0, 0, 0, 0, nullptr};
    if (room > INT32_MAX || !pts.Reserve(static_cast<int32_t>(room)) || lengths.SetSize(n) < 0 ||
        order.SetSize(static_cast<int32_t>(room)) < 0) {
        pts.RemoveAll();
        lengths.RemoveAll();
        order.RemoveAll();
        return -1;
    }
    for (int32_t i = 0; i < n; ++i) lengths[i] = SegmentLength(SegmentAt(i));

    // Crossings.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            const int32_t m = lengths[i] / 5 < lengths[j] / 5 ? lengths[i] : lengths[j];
            const int32_t tol = std::min(m / 5, maxTolerance);
            Point p;
            if (CFrameLine::SegmentCrossing(SegmentAt(i), SegmentAt(j), tol, &p) != 0) continue;
            const bool tilted = SegmentAt(i).offSkew != 0 || SegmentAt(j).offSkew != 0;
            AddPoint(&pts, p.x, p.y, i, tilted);
            AddPoint(&pts, p.x, p.y, j, tilted);
        }
    }

    // End points: a line that ends on a point already known ends there and
    // loses what lies beyond it.
    for (int32_t w = 0; w < n; ++w) {
        const LineSegment& s = SegmentAt(w);
        const int32_t d = directionOf(w);
        const int32_t l = std::min(lengths[w] / 5, maxTolerance);
        for (int32_t end = 0; end < 2; ++end) {
            const int32_t x = end == 0 ? s.x1 : s.x2, y = end == 0 ? s.y1 : s.y2;
            const int32_t near = NearestBelow(pts, x, y, l);
            if (near < 0) {
                AddPoint(&pts, x, y, w, s.offSkew != 0);
                continue;
            }
            const int32_t at = Along(d, pts[near].x, pts[near].y);
            for (int32_t k = 0; k < pts.count; ++k) {
                if (pts[k].owner != w) continue;
                const int32_t a = Along(d, pts[k].x, pts[k].y);
                if (end == 0 ? a < at : a > at) pts[k].owner = -1;
            }
        }
    }

    // Points within a few pixels of each other become their mean.
    for (int32_t p = 0; p + 1 < pts.count; ++p) {
        if (!pts[p].active) continue;
        int32_t gathered = 0;
        order[gathered++] = p;
        for (int32_t q = p + 1; q < pts.count; ++q) {
            if (!pts[q].active) continue;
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

    // Spans: each line's points in order along it, from its start.
    for (SpanPoint& sp : pts) sp.active = true;
    for (int32_t w = 0; w < n; ++w) {
        const LineSegment& s = SegmentAt(w);
        const int32_t d = directionOf(w);
        int32_t cx = s.x1, cy = s.y1;
        int32_t first = -1;
        for (int32_t k = 0; k < pts.count; ++k) {
            if (pts[k].owner != w) continue;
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
            for (int32_t k = 0; k < pts.count; ++k) {
                if (pts[k].owner != w || !pts[k].active) continue;
                const int32_t dist = RoundedDistance(pts[k].x, pts[k].y, cx, cy);
                if (best < 0 || dist < bestDistance) {
                    best = k;
                    bestDistance = dist;
                }
            }
            if (best < 0) break;
            pts[best].active = false;
            order[count++] = best;
            cx = pts[best].x;
            cy = pts[best].y;
        }
        for (int32_t k = 0; k + 1 < count; ++k) {
            const SpanPoint& a = pts[order[k]];
            const SpanPoint& b = pts[order[k + 1]];
            if (s.offSkew != 0) {
                bool anchored = false;
                for (int32_t q = 0; q < pts.count && !anchored; ++q)
                    anchored = !pts[q].tilted && ((pts[q].x == a.x && pts[q].y == a.y) ||
                                                  (pts[q].x == b.x && pts[q].y == b.y));
                if (!anchored) continue;
            }
            if (a.x == b.x && a.y == b.y) continue;
            const EraseSpan forward{w, a.x, a.y, b.x, b.y, s.angle};
            const EraseSpan backward{w, b.x, b.y, a.x, a.y, Reversed(s.angle)};
            spans->push_back(forward);
            spans->push_back(backward);
        }
    }
    pts.RemoveAll();
    lengths.RemoveAll();
    order.RemoveAll();
    return spans->empty() ? -1 : 0;
}

}  // namespace flt
