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
// checker when useTableChecker is true).  Throws std::bad_alloc when the
// table checker runs out of memory; the steps that classify catch it and
// fail.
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

// 0 no pattern, 1 parallel rows of small solid marks, 2 parallel columns,
// -1 when memory ran out (the step fails).
int32_t CheckContent();

// Link costs and pruning of the neighbour links; false when memory runs out.
bool CalculateNNCS();

// ---------------------------------------------------------------------------
// The single steps behind the entry points above, for the tests and for
// each other.  They all work on Layout().  The steps of the neighbour runs
// (FindNearestNeighbors, JoinBrokenRules, FollowChain, the fragment
// passes) need the sweep state and are declared in blocks/neighbor_sweep.h.
// ---------------------------------------------------------------------------

// The 8-connected components of the area, appended to `blocks` in the
// order of their first pixel (row, then column), specks of less than 16
// pixels of box area dropped.  False when memory runs out.
bool ExtractComponents(const Rect& area);

// Joins a thin bar with the bars of the same length stacked below it (a
// table drawn with horizontal rules only) into one block.
void JoinStackedRules();

// The two merging passes of MergeBlock over `blocks`; false when memory
// runs out.
bool MergeTouching(GrowArray<Block>& blocks);
bool MergeNearby(GrowArray<Block>& blocks);

// Stores a gap or offset in a 16-bit slot field, clamped to the int16
// range (only pages of more than 32767 pixels reach the clamp).
int16_t ClampToInt16(int32_t value);

// Small solid marks (6 to 20 pixels, at least 60% ink) and their runs.
bool IsMark(const Block& b);
bool SimilarMarks(const Block& a, const Block& b, bool vertical);
// The run of similar marks through `start` along the links; false when
// memory runs out.
bool CollectRun(int32_t start, bool vertical, GrowArray<int32_t>& run);
// One run of marks reduced to where it starts and ends along the axis.
struct MarkGroup {
    int32_t first;  // left (top) of the first box
    int32_t last;   // right (bottom) of the last box
};
int32_t MaxParallelRuns(const MarkGroup* groups, int32_t count, bool vertical);
// -1 when memory runs out, else whether six parallel runs were found.
int32_t ScanMarkRuns(bool vertical);

}  // namespace zs
