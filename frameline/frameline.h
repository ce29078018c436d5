// frameline.h - what the ruling-line subsystem offers the rest of the
// library: the LineSegment record and the process-wide line detector that
// keeps the ruling lines of the last detected area.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// One ruling line found on the page.
struct LineSegment {
    int32_t candidateIndex;  // candidate it was made from (no meaning outside)
    int32_t reserved1;       // always 0
    int32_t x1, y1;          // start point
    int32_t x2, y2;          // end point: x1 <= x2 (horizontal), y1 <= y2 (vertical)
    double angle;            // radians
    double thickness;        // stroke thickness in pixels
    double score;            // quality, above 0.8 for every emitted segment
    int32_t offSkew;         // 1 when more than 10 degrees off the page skew
    int32_t reserved2;       // always 0
};

// Keeps the horizontal and vertical lines of the last successful detection
// for the table checker.  One instance per process, built at load.
class CLineDetector {
public:
    CLineDetector() = default;
    virtual ~CLineDetector() = default;

    // Detects the ruling lines of the inclusive area (first and last column
    // and row) of a 1-bit page.  Returns 1 without doing anything when
    // enable is not 1, 0 when the detection succeeded and the lists now
    // hold its lines, and 2 when the detection failed (area outside the
    // page or empty, memory): the lists then keep the previous lines, which
    // belong to another area and must not be judged as this one's.
    int32_t Update(const uint8_t* const* rows, int32_t width, int32_t height, int32_t enable,
                   int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Two-call protocol: with a null output the list's length is written to
    // its count; with a buffer the list is copied and the count not written.
    int32_t CopyOut(LineSegment* horizontalOut, int32_t* horizontalCount,
                    LineSegment* verticalOut, int32_t* verticalCount) const;

    ZsVector<LineSegment> horizontalLines;
    ZsVector<LineSegment> verticalLines;
};

// The process-wide detector.
extern CLineDetector gLineDetector;
inline CLineDetector& LineDetector() { return gLineDetector; }

}  // namespace zs
