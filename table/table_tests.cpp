// table_tests.cpp - the five tests that tell a table from other ruled
// shapes.
//
//  - ThreeRuleTest: the "booktabs" table, three rules of the same length
//    (top, under the header, bottom), aligned, with no vertical line
//    crossing two of them.
//  - GroupTest: lines that cross each other form groups; the largest group
//    is the table grid when it reaches at least three edges of the block.
//    Lines outside it (an underline next to the table, a margin rule) are
//    dropped for the tests that follow.
//  - CrossingTest: a grid has a horizontal crossed by several verticals and
//    a vertical crossed by several horizontals.
//  - SingleVerticalTest: one vertical with most horizontal lines starting
//    at it is a tree, a list with a margin rule, or a form's left bar, not a
//    table.
//  - DoubleRuleTest: neighbouring parallel lines closer than three times
//    their thickness (or 4 pixels) are the doubled rules of a frame or a
//    heavy border; three such pairs make the block a frame, not a table.
// typ below is the typical character size of the page.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "table/table.h"

namespace zs {
namespace {

// Slack around a line's extent when a crossing is looked for.
constexpr int32_t kGridSlack = 5;           // pixels
// Three-rule tables: rules longer than this, of lengths within 15 of the
// longest, with ends aligned within 20.
constexpr int32_t kThreeRuleMinLength = 400;  // pixels
constexpr int32_t kSameLength = 15;           // pixels
constexpr int32_t kEndAlignment = 20;         // pixels
// A grid side lies within this distance of the block's side.
constexpr int32_t kEdgeReach = 50;          // pixels
// Parallel neighbours this close are a doubled rule whatever their weight.
constexpr int32_t kDoubledRuleGap = 4;      // pixels
// Three doubled pairs make a frame.
constexpr int32_t kDoubledPairsForFrame = 3;

inline int32_t Typical() { return Layout().charSizeTypical; }

// Whether a neighbouring pair of parallel lines is a doubled rule: they
// run side by side for at least typ, and lie within 4 pixels or within
// three times the thickness of either.  horizontal picks the axis the
// lines run along.
bool DoubledPair(const LineSegment& a, const LineSegment& b, bool horizontal) {
    const int32_t a0 = horizontal ? a.x1 : a.y1, a1 = horizontal ? a.x2 : a.y2;
    const int32_t b0 = horizontal ? b.x1 : b.y1, b1 = horizontal ? b.x2 : b.y2;
    const int64_t overlap = static_cast<int64_t>(a1 < b1 ? a1 : b1) - (a0 > b0 ? a0 : b0);
    if (overlap < Typical()) return false;
    const int32_t d = horizontal ? b.y1 - a.y1 : b.x1 - a.x1;
    const int32_t t = d / 3;
    return d <= kDoubledRuleGap || t < b.thickness || t < a.thickness;
}

int32_t DoubledPairs(const SegmentList& lines, bool horizontal) {
    int32_t pairs = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        if (DoubledPair(lines[i - 1], lines[i], horizontal)) ++pairs;
    return pairs;
}

}  // namespace

bool CTableChecker::ThreeRuleTest(const SegmentList& h, const SegmentList& v) {
    for (const LineSegment& s : v)
        if (CrossingsOfVertical(s, h) > 1) return false;
    const int32_t maxH = LongestLength(h);
    if (maxH <= kThreeRuleMinLength) return false;
    const LineSegment* rules[3] = {};
    int32_t n = 0;
    for (const LineSegment& s : h) {
        if (std::abs(SegmentLength(s) - maxH) >= kSameLength) continue;
        if (n == 3) return false;
        rules[n++] = &s;
    }
    if (n != 3) return false;
    for (int32_t i = 1; i < 3; ++i) {
        const LineSegment& a = *rules[i - 1];
        const LineSegment& b = *rules[i];
        if (b.y1 - a.y1 < Typical() || std::abs(b.x1 - a.x1) > kEndAlignment ||
            std::abs(b.x2 - a.x2) > kEndAlignment)
            return false;
    }
    return true;
}

bool CTableChecker::GroupTest(SegmentList& h, SegmentList& v, const Rect& box) {
    // Group numbers of the lines, -1 for none yet.
    ZsVector<int32_t> hGroup(h.size(), -1), vGroup(v.size(), -1);
    ZsVector<size_t> crossed;
    int32_t next = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        const LineSegment& hs = h[i];
        crossed.clear();
        int32_t g = -1;
        for (size_t j = 0; j < v.size(); ++j) {
            const LineSegment& vs = v[j];
            const LinePoint p = LineIntersection(hs, vs);
            if (static_cast<int64_t>(vs.y1) - kGridSlack < p.y &&
                p.y < static_cast<int64_t>(vs.y2) + kGridSlack &&
                static_cast<int64_t>(hs.x1) - kGridSlack < p.x &&
                p.x < static_cast<int64_t>(hs.x2) + kGridSlack) {
                crossed.push_back(j);
                if (vGroup[j] >= 0 && (g < 0 || vGroup[j] < g)) g = vGroup[j];
            }
        }
        // A line crossing nothing, or only new lines, starts a group;
        // otherwise the crossed lines join the lowest group among them
        // (lines numbered earlier keep their numbers).
        if (g < 0) g = next++;
        hGroup[i] = g;
        for (size_t j : crossed) vGroup[j] = g;
    }

    ZsVector<int32_t> size(static_cast<size_t>(next), 0);
    for (int32_t g : hGroup) ++size[static_cast<size_t>(g)];
    for (int32_t g : vGroup)
        if (g >= 0) ++size[static_cast<size_t>(g)];
    int32_t nonEmpty = 0, largest = -1;
    for (int32_t g = 0; g < next; ++g) {
        if (size[static_cast<size_t>(g)] == 0) continue;
        ++nonEmpty;
        if (largest < 0 || size[static_cast<size_t>(g)] > size[static_cast<size_t>(largest)])
            largest = g;
    }

    if (nonEmpty == 1) {
        // One grid: only the verticals that cross nothing go.
        SegmentList kept;
        for (size_t j = 0; j < v.size(); ++j)
            if (vGroup[j] >= 0) kept.push_back(v[j]);
        v.swap(kept);
        return true;
    }

    SegmentList hKept, vKept;
    for (size_t i = 0; i < h.size(); ++i)
        if (hGroup[i] == largest) hKept.push_back(h[i]);
    for (size_t j = 0; j < v.size(); ++j)
        if (vGroup[j] == largest) vKept.push_back(v[j]);
    // The extent of the grid's horizontal lines against the box.
    int32_t minX = box.right, maxX = box.left, minY = box.bottom, maxY = box.top;
    for (const LineSegment& s : hKept) {
        for (const int32_t x : {s.x1, s.x2}) {
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
        }
        for (const int32_t y : {s.y1, s.y2}) {
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
    }
    const int32_t sides = (std::abs(minX - box.left) < kEdgeReach) +
                          (std::abs(minY - box.top) < kEdgeReach) +
                          (std::abs(maxX - box.right) < kEdgeReach) +
                          (std::abs(maxY - box.bottom) < kEdgeReach);
    if (sides < 3) return false;
    h.swap(hKept);
    v.swap(vKept);
    return true;
}

bool CTableChecker::CrossingTest(const SegmentList& h, const SegmentList& v) {
    int32_t a = 0, b = 0;
    for (const LineSegment& s : h) {
        const int32_t n = CrossingsOfHorizontal(s, v);
        if (n > a) a = n;
    }
    for (const LineSegment& s : v) {
        const int32_t n = CrossingsOfVertical(s, h);
        if (n > b) b = n;
    }
    return (a > 2 && b > 1) || (a <= 2 && b > 2);
}

bool CTableChecker::SingleVerticalTest(const SegmentList& h, const SegmentList& v) {
    if (v.size() != 1) return true;
    const LineSegment& bar = v[0];
    int32_t starting = 0;
    for (const LineSegment& s : h) {
        const LinePoint p = LineIntersection(s, bar);
        if (std::abs(static_cast<int64_t>(p.x) - s.x1) < Typical()) ++starting;
    }
    return static_cast<int64_t>(starting) <= (2 * static_cast<int64_t>(h.size())) / 3;
}

bool CTableChecker::DoubleRuleTest(const SegmentList& h, const SegmentList& v) {
    int32_t pairs = DoubledPairs(h, true);
    if (v.size() >= 2) pairs += DoubledPairs(v, false);
    return pairs < kDoubledPairsForFrame;
}

}  // namespace zs
