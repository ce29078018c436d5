// window_estimate.h - the shear search of one sampled window on the working
// forms of the window that the detector keeps from window to window; used
// only inside the skew folder.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "skew/bit_window.h"
#include "skew/shear_counter.h"

namespace zs {

// The working forms of a window: its plain and transposed copies and the
// table of running ink of one of them.
struct WindowCopies {
    BitWindow plain;
    BitWindow turned;
    ShearCounter counts;

    // Room for windows of up to width x height pixels (both ways round).
    bool Reserve(int32_t width, int32_t height);
};

// One sampled window of the page detector: the rows with the density
// check, and when they are undecided (29) the columns without it, as two
// calls of EstimateWindowSkew would give them.  The window is copied once.
int32_t EstimateSampledWindow(const uint8_t* const* rows, const Rect& window, WindowCopies& work,
                              int32_t* out);

}  // namespace zs
