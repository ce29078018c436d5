// blocks.h - what the block subsystem offers the rest of the library:
// connected components of ink as Blocks, their kinds, merged character
// blocks, nearest-neighbour links with their costs, and the page content
// check.  Every step works on Layout().blocks.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// Collects the 8-connected components of the area into `blocks`, drops
// specks, computes the size statistics and classifies every block.
// textLineForm (AutoLineInfo) pairs no rules and asks no table checker.
// False only when memory runs out.
bool GetAllBlock(const Rect& area, bool textLineForm);

// Sets block.kind from its size (and, for large sparse blocks, the table
// checker when useTableChecker is true).
void ClassifyBlock(Block& block, bool useTableChecker);

// Character likeness of a box, 0 to 1, against the size peaks.
float CharLikeness(const Rect& box);

// True when the box's inset corners lie in different regions of the map.
bool CrossesRegions(const Rect& box);

// Glues the pieces of broken characters together; false when memory runs
// out (or anything inside throws).
bool MergeBlock();

// Nearest neighbours on the four sides of every text-like block; repair 1
// also joins broken rules and fragments and then forgets the links.
bool CalcAllNeighbor(int32_t repair);

// Misalignment of two boxes across a side.
int32_t AlignOffset(int32_t side, const Rect& a, const Rect& b);

// Every neighbour index below -1 becomes -1.
void NormalizeNeighborIndices();

// 0 no pattern, 1 parallel rows of small solid marks, 2 parallel columns.
int32_t CheckContent();

// Link costs and pruning of the neighbour links; false when memory runs out.
bool CalculateNNCS();

}  // namespace zs
