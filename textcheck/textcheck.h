// textcheck.h - what the text check offers paragraph assembly: profiles of
// a box and the statistics of its ink bands.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// Statistics of the ink bands of one projection of a box.
struct LineRunStats {
    int32_t refined;   // 1 when the trimmed re-measurement was adopted
    int32_t meanRun;   // mean length of the ink runs
    int32_t meanGap;   // total gap length / (runCount - 1)
    int32_t maxRun;
    int32_t minRun;
    int32_t runCount;
    double spread;     // spread of the run lengths
};

// Ink pixels of each row (column) of the box, into out[0 .. height-1]
// (out[0 .. width-1]).
void RowProfile(const uint8_t* const* rows, const Rect& box, int32_t* out);
void ColumnProfile(const uint8_t* const* rows, const Rect& box, int32_t* out);

// Measures the ink bands of the box: horizontal projects the rows (the
// bands are text lines of horizontal text), otherwise the columns.
// 1 on success, 0 when a buffer cannot be allocated.
int32_t MeasureTextLines(LineRunStats* stats, const uint8_t* const* rows, const Rect& box,
                         bool horizontal);

}  // namespace zs
