// paragraphs.h - what paragraph assembly offers the driver: lines into
// paragraphs, pictures and tables in `outRegions`, the final filtering and
// reading order, and the row-band consolidation of mode 2.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// 1 on success, 0 when memory runs out.
int32_t MergePara();

// Drops small regions, settles the last kinds and sorts into reading order.
void FinalizeRegions();

// Fuses all regions that share rows into horizontal bands; returns 0.
int32_t MergeRowBands();

}  // namespace zs
