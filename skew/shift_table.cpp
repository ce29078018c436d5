// shift_table.cpp - the offsets of a straight sloping line.
//
// A skewed text line crosses the pixel grid as a staircase: over n columns
// it rises or falls by |a| rows, one step at a time.  The shift table gives,
// for each of the n columns (or rows), how far that staircase has climbed.
// The detector reads a window along such staircases to undo a trial shear;
// the correction moves every column and every row of the page by them.
//
// The steps are spaced by a Bresenham-like accumulator that adds |a| + 1 per
// column and takes one step whenever it passes n, so a line that climbs
// (a > 0) starts at 0 and ends near a, a falling one (a < 0) starts at |a|
// and ends near 0; every entry lies between 0 and |a|.
#include <algorithm>
#include <cstdint>

#include "skew/skew.h"

namespace zs {

namespace {

template <typename Entry>
void FillShiftTable(int32_t n, int64_t a, int64_t cap, Entry* out) {
    if (n <= 0) return;
    const int64_t sign = a > 0 ? 1 : -1;
    const int64_t m = a < 0 ? -a : a;
    int64_t value = a > 0 ? 0 : m;
    if (m + 1 > n) {
        // The accumulator passes n at every step (it only grows), so the
        // line moves by one at every entry; written out directly, so that a
        // very steep line cannot overflow the accumulator.
        for (int32_t i = 0; i < n; ++i, value += sign)
            out[i] = static_cast<Entry>(std::min(value, cap));
        return;
    }
    // Here m + 1 <= n, so the accumulator stays within 0 .. 2n.
    int64_t acc = 0;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = static_cast<Entry>(std::min(value, cap));
        acc += m + 1;
        if (acc > n) {
            acc -= n;
            value += sign;
        }
    }
}

}  // namespace

void ShiftTable(int32_t n, int32_t a, int16_t* out) {
    FillShiftTable<int16_t>(n, a, INT16_MAX, out);
}

void ShiftTable(int32_t n, int64_t a, int32_t cap, int32_t* out) {
    FillShiftTable<int32_t>(n, a, cap, out);
}

}  // namespace zs
