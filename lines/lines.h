// lines.h - what line assembly offers the driver: blocks into text lines
// (lineArray), line pieces merged, text-bearing pictures removed, and the
// text-line store of AutoLineInfo.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// Turns `blocks` into text lines and leftover blocks in `lineArray`;
// `blocks` is empty afterwards.  1 on success, 0 when memory runs out.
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

}  // namespace zs
