// line_crossings.cpp - where the ruling lines of a block cross.
//
// A table's rules meet: every cell wall crosses the rules above and below
// it.  The detector reports each rule as a straight segment that may be
// slightly skewed, so two rules are crossed where the infinite lines
// through them meet, and a crossing counts for a line when it falls within
// that line's length, with 5 pixels of slack for rules that stop just short
// of each other.  The crossing point is computed in extended precision: on
// a large page the products of coordinates reach 10^12 and more, and the
// point must not depend on how a double rounds them.
#include <cmath>
#include <cstdint>

#include "table/table.h"

namespace zs {
namespace {

// A crossing may lie this far beyond the end of the counting line.
constexpr int32_t kCrossingSlack = 5;  // pixels

// The nearest whole pixel of a coordinate, by adding 0.5 and truncating.
// Crossings of nearly parallel lines lie far off the page; they are held
// at the ends of the int32 range so that the conversion stays defined and
// they still fall outside every line.
int32_t RoundCoordinate(long double v) {
    const long double r = v + 0.5L;
    if (!(r < 2147483647.0L)) return INT32_MAX;
    if (!(r > -2147483648.0L)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

}  // namespace

LinePoint CTableChecker::LineIntersection(const LineSegment& a, const LineSegment& b) {
    const long double x1 = a.x1, y1 = a.y1, x3 = b.x1, y3 = b.y1;
    const long double dx1 = static_cast<long double>(a.x2) - x1;
    const long double dy1 = static_cast<long double>(a.y2) - y1;
    const long double dx2 = static_cast<long double>(b.x2) - x3;
    const long double dy2 = static_cast<long double>(b.y2) - y3;
    const long double l = dx1 * dy2;
    const long double m = dy1 * dx2;
    if (l == m) return LinePoint{-1, -1};  // parallel
    long double x, y;
    if (dx1 != 0.0L) {
        x = ((y3 - y1) * dx1 * dx2 - l * x3 + m * x1) / (m - l);
        y = (dy1 * (x - x1) + dx1 * y1) / dx1;
    } else {
        // a is exactly vertical; b is not, or they would be parallel.
        x = x1;
        y = dy2 * (x1 - x3) / dx2 + y3;
    }
    return LinePoint{RoundCoordinate(x), RoundCoordinate(y)};
}

int32_t CTableChecker::CrossingsOfVertical(const LineSegment& v, const SegmentList& h) {
    int32_t n = 0;
    for (const LineSegment& s : h) {
        const LinePoint p = LineIntersection(s, v);
        if (static_cast<int64_t>(v.y1) - kCrossingSlack <= p.y &&
            p.y <= static_cast<int64_t>(v.y2) + kCrossingSlack)
            ++n;
    }
    return n;
}

int32_t CTableChecker::CrossingsOfHorizontal(const LineSegment& h, const SegmentList& v) {
    int32_t n = 0;
    for (const LineSegment& s : v) {
        const LinePoint p = LineIntersection(s, h);
        if (static_cast<int64_t>(h.x1) - kCrossingSlack <= p.x &&
            p.x <= static_cast<int64_t>(h.x2) + kCrossingSlack)
            ++n;
    }
    return n;
}

int32_t CTableChecker::SegmentLength(const LineSegment& s) {
    // Squares in 64 bits: a rule across a large page overflows 32.
    const int64_t dx = static_cast<int64_t>(s.x2) - s.x1;
    const int64_t dy = static_cast<int64_t>(s.y2) - s.y1;
    const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    return static_cast<int32_t>(length);
}

}  // namespace zs

namespace zs {

int32_t LongestLength(const SegmentList& lines) {
    int32_t best = 0;
    for (const LineSegment& s : lines) {
        const int32_t len = CTableChecker::SegmentLength(s);
        if (len > best) best = len;
    }
    return best;
}

}  // namespace zs
