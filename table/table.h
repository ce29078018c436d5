// table.h - what the table checker offers block classification: the
// verdict on whether a large sparse block is a table drawn with rules.
//
// The checker asks the process-wide line detector for the ruling lines
// inside the block, keeps the long ones and runs a fixed cascade of tests
// on them: three full-width rules, a connected grid reaching the block's
// edges, enough crossings, not a row of lines hanging off one vertical, and
// no doubled frame rules.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "frameline/frameline.h"

namespace zs {

// The ruling lines of one direction, in the detector's order (horizontal
// lines by ascending y1, vertical ones by ascending x1).
using SegmentList = ZsVector<LineSegment>;

// A crossing point of two lines, in page pixels.
struct LinePoint {
    int32_t x;
    int32_t y;
};

class CTableChecker {
public:
    CTableChecker() = default;
    virtual ~CTableChecker() = default;

    // Returns 1 table, 0 not a table, 2 undecided, for the block box
    // (left, top, right, bottom; half open) of a page of depth 1.  Throws
    // std::bad_alloc when memory runs out, in the line detection or in its
    // own lists: that fails the step that classifies the block.
    int32_t Check(const uint8_t* const* rows, int32_t width, int32_t height, int32_t depth,
                  int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Detects the ruling lines of the box and keeps the long ones in h and
    // v.  False when the detection failed (its lists would belong to an
    // earlier block); std::bad_alloc when memory ran out.
    bool DetectTableLines(const uint8_t* const* rows, int32_t width, int32_t height,
                          int32_t depth, const Rect& box, SegmentList& h, SegmentList& v);

    // The cascade of tests on the kept lines: 1 table, 2 undecided.  The
    // grid test may narrow h and v to the largest connected grid.
    int32_t Decide(SegmentList& h, SegmentList& v, const Rect& box);

    // The crossing of the infinite lines through two segments, rounded to
    // the nearest pixel; (-1, -1) for parallel lines.
    static LinePoint LineIntersection(const LineSegment& a, const LineSegment& b);
    // How many lines of h cross the vertical v within its length (5 pixels
    // of slack at either end), and the same for a horizontal line.
    static int32_t CrossingsOfVertical(const LineSegment& v, const SegmentList& h);
    static int32_t CrossingsOfHorizontal(const LineSegment& h, const SegmentList& v);

    // A table of three rules of the same length (top, under the header,
    // bottom) and no grid.
    bool ThreeRuleTest(const SegmentList& h, const SegmentList& v);
    // Keeps the largest connected grid of lines when it reaches the box's
    // edges; std::bad_alloc when memory runs out.
    bool GroupTest(SegmentList& h, SegmentList& v, const Rect& box);
    // Enough lines cross each other to form cells.
    bool CrossingTest(const SegmentList& h, const SegmentList& v);
    // Not a single vertical with most of the horizontal lines starting at
    // it (a list with a margin rule, a tree).
    bool SingleVerticalTest(const SegmentList& h, const SegmentList& v);
    // Not a frame of doubled or very heavy rules.
    bool DoubleRuleTest(const SegmentList& h, const SegmentList& v);

    // The length of a segment, truncated to whole pixels.
    static int32_t SegmentLength(const LineSegment& s);
};

// The greatest SegmentLength of the list, 0 for an empty one.
int32_t LongestLength(const SegmentList& lines);

}  // namespace zs
