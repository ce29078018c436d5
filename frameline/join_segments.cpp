// join_segments.cpp - joining the pieces of a broken ruling line.
//
// Two segments on one line (their fits agree where they meet) that
// overlap are one line; two that leave a gap shorter than the character
// size are joined too, unless several lines of the other direction cross
// the gap: that is where two table cells meet, and the cells' borders
// may well stop there.
#include <algorithm>
#include <cmath>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr double kMaxFitOffset = 5.0;     // pixels between the two fits
constexpr int32_t kMaxCrossingLines = 2;  // crossing the gap without blocking it

bool AnglesAgree(double a, double b, double within) {
    const double d = std::fabs(a - b);
    return d < within || std::fabs(d - kPi) < within;
}

double Distance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}
}  // namespace

int32_t CFrameLine::SegmentCrossing(const LineSegment& a, const LineSegment& b, int32_t t,
                                    Point* crossing) {
    if (AnglesAgree(a.angle, b.angle, kDeg10)) return -1;
    const double rx = static_cast<double>(a.x2) - a.x1, ry = static_cast<double>(a.y2) - a.y1;
    const double sx = static_cast<double>(b.x2) - b.x1, sy = static_cast<double>(b.y2) - b.y1;
    const double den = rx * sy - ry * sx;
    if (den == 0.0) return -1;
    const double qx = static_cast<double>(b.x1) - a.x1, qy = static_cast<double>(b.y1) - a.y1;
    const double u = (qx * sy - qy * sx) / den;
    const Point p{TruncToInt(a.x1 + u * rx + 0.5), TruncToInt(a.y1 + u * ry + 0.5)};
    *crossing = p;
    const double lenA = std::sqrt(rx * rx + ry * ry), lenB = std::sqrt(sx * sx + sy * sy);
    const double offA = Distance(p.x, p.y, a.x1, a.y1) + Distance(p.x, p.y, a.x2, a.y2) - lenA;
    const double offB = Distance(p.x, p.y, b.x1, b.y1) + Distance(p.x, p.y, b.x2, b.y2) - lenB;
    return std::fabs(offA) <= 2.0 * t && std::fabs(offB) <= 2.0 * t ? 0 : -2;
}

bool CFrameLine::JoinPair(LineFinder& finder, LineFinder& other, const LineSegment& a,
                          const LineSegment& b, int32_t t) const {
    const int32_t d = finder.direction;
    const int32_t minEnd = std::min(EndAlong(a, d), EndAlong(b, d));
    const int32_t maxStart = std::max(StartAlong(a, d), StartAlong(b, d));
    const int32_t z = (maxStart + minEnd) / 2;
    const double pa = finder.PositionAt(a, z), pb = finder.PositionAt(b, z);
    if (std::fabs(pa - pb) > kMaxFitOffset) return false;
    const double agreeWithin = d == kHorizontal ? kDeg2 : kDeg10;
    if (minEnd >= maxStart && AnglesAgree(a.angle, b.angle, agreeWithin)) return true;
    if (!(maxStart < minEnd + t)) return false;
    const int32_t d1 = RoundedDistance(a.x2, a.y2, b.x1, b.y1);
    const int32_t d2 = RoundedDistance(a.x1, a.y1, b.x2, b.y2);
    if (!(std::min(d1, d2) < t && AnglesAgree(a.angle, b.angle, kDeg10))) return false;
    // Lines of the other direction crossing at the gap.
    const int32_t mid = TruncToInt((pa + pb) * 0.5);
    const Point centre = d == kHorizontal ? Point{z, mid} : Point{mid, z};
    int32_t crossing = 0;
    for (const LineSegment& s : other.segments) {
        Point p;
        if (SegmentCrossing(a, s, t, &p) != 0) continue;
        if (!(RoundedDistance(p.x, p.y, centre.x, centre.y) < t / 2)) continue;
        const int32_t along = d == kHorizontal ? p.x : p.y;
        if (along > minEnd - 3 && along < maxStart + 3) ++crossing;
    }
    return crossing <= kMaxCrossingLines;
}

void CFrameLine::JoinList(LineFinder& finder, LineFinder& other, int32_t t) {
    GrowArray<LineSegment>& list = finder.segments;
    const bool again = finder.direction == kHorizontal;
    int32_t i = 0;
    while (i < list.count) {
        const LineSegment a = list[i];
        bool merged = false;
        int32_t j = i + 1;
        while (j < list.count) {
            if (JoinPair(finder, other, a, list[j], t)) {
                finder.MergeSegments(i, j);  // the list shifts: j is the next pair
                merged = true;
            } else {
                ++j;
            }
        }
        // A horizontal line that grew looks again with its new ends.
        if (!(again && merged)) ++i;
    }
}

void CFrameLine::JoinSegments(int32_t t) {
    JoinList(horizontal, vertical, t);
    JoinList(vertical, horizontal, t);
}

}  // namespace zs::frameline
