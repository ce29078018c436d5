// segment_skew.cpp - the page skew read from the ruling lines, and the
// filter that drops lines which disagree with it.
//
// The skew is the length-weighted mean angle of the horizontal lines near
// their own mean; when there are few horizontal lines the vertical lines,
// turned by a right angle, vote as well.  A line more than 7 degrees off
// the skew is no ruling line of this page (a slanted stroke, a diagonal).
#include <cmath>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr int32_t kFewHorizontal = 20;  // below this many, vertical lines vote too

}  // namespace

double CFrameLine::EstimateSkew() {
    pageSkew = 0.0;
    GrowArray<LineSegment>& h = horizontal.segments;
    GrowArray<LineSegment>& v = vertical.segments;
    if (h.count == 0) {
        skewComputed = true;
        return 0.0;
    }
    int64_t w = 0;
    double sum = 0.0;
    for (const LineSegment& s : h) {
        if (std::fabs(s.angle) >= kDeg10) continue;
        w += SegmentLength(s);
        sum += SegmentLength(s) * s.angle;
    }
    const double a = w > 0 ? sum / static_cast<double>(w) : 0.0;
    int64_t weight = 0;
    double total = 0.0;
    for (const LineSegment& s : h) {
        if (!(std::fabs(s.angle - a) < kDeg5)) continue;
        weight += SegmentLength(s);
        total += SegmentLength(s) * s.angle;
    }
    if (h.count < kFewHorizontal) {
        w = 0;
        sum = 0.0;
        for (const LineSegment& s : v) {
            if (std::fabs(s.angle + kHalfPi) >= kDeg10) continue;
            w += SegmentLength(s);
            sum += SegmentLength(s) * s.angle;
        }
        const double b = w > 0 ? sum / static_cast<double>(w) : 0.0;
        for (const LineSegment& s : v) {
            if (!(std::fabs(s.angle - b) < kDeg5)) continue;
            weight += SegmentLength(s);
            total += SegmentLength(s) * (s.angle + kHalfPi);
        }
    }
    if (weight > 0) pageSkew = total / static_cast<double>(weight);
    for (LineSegment& s : h) s.offSkew = std::fabs(s.angle - pageSkew) > kDeg10 ? 1 : 0;
    for (LineSegment& s : v) s.offSkew = std::fabs(s.angle - pageSkew + kHalfPi) > kDeg10 ? 1 : 0;
    skewComputed = true;
    return pageSkew;
}

void LineFinder::SkewFilter(double skew) {
    int32_t kept = 0;
    for (int32_t i = 0; i < segments.count; ++i) {
        const double a = segments[i].angle;
        const double off = direction == kHorizontal ? a - skew : a + kHalfPi - skew;
        if (std::fabs(off) > kDeg7) continue;
        segments[kept++] = segments[i];
    }
    segments.count = kept;
}

}  // namespace zs::frameline
