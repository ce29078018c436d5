// lines.h - what line assembly offers the driver and the other subsystems:
// blocks into text lines (lineArray), line pieces merged, text-bearing
// pictures removed, the text-line store of AutoLineInfo, and the few tests
// on line boxes that paragraph assembly shares.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// Turns `blocks` into text lines and leftover blocks in `lineArray`;
// `blocks` is empty afterwards.  1 on success, 0 when memory runs out.
// Sets skewAngle when three long lines are found.
int32_t MergeLine();

// Joins pieces of text lines in `lineArray`.
void MergeLineSegment();

// Always 1.
int32_t GraphFormProcess();

// Removes large blocks that enclose several text lines.
void RemoveRegionWithText();

// The line core, recording every line with its component boxes in the
// store.  1 on success, 0 on failure (the store then holds what the core
// left).
int32_t BuildTextLines(GrowArray<TextLine>& store);

// ---------------------------------------------------------------------
// Tests on line boxes.
// ---------------------------------------------------------------------

// The kind a line of this extent along (length) and across (thickness)
// its direction is given: 2 rule-like, 7 small, 6 character-sized, or
// defaultKind (4 horizontal, 5 vertical) for a plausible text line.
uint8_t ClassifyLineShape(int32_t length, int32_t thickness, uint8_t defaultKind);

// True when the centres of the two boxes (or of their union and b) lie in
// different regions of the region map.
bool RegionsDiffer(const Rect& a, const Rect& b);

// Boxes that overlap or touch (borders included).
inline bool RectsOverlap(const Rect& a, const Rect& b) {
    return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

// Two boxes on one row: tops, bottoms or vertical centres within 4 x tol.
bool RowAligned(const Rect& a, const Rect& b, int32_t tol);
// Two boxes in one column: lefts, rights or horizontal centres within 4 x tol.
bool ColumnAligned(const Rect& a, const Rect& b, int32_t tol);
// b lies beside a (right or left of it) with a gap of 1 to limit - 1 pixels.
bool HorizontalGapWithin(const Rect& a, const Rect& b, int32_t limit);
// b lies above or below a with a gap of 1 to limit - 1 pixels.
bool VerticalGapWithin(const Rect& a, const Rect& b, int32_t limit);

}  // namespace zs
