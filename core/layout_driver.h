// layout_driver.h - the driver bodies behind AutoLayout and AutoLineInfo.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "zefseg32.h"

namespace zs {

// Clips a box to the page; false when nothing of it is left.
bool ClipToPage(Rect& area, int32_t width, int32_t height);

// The AutoLayout body: 0 or 4.  The caller checks the depth, sets the
// text-direction switches and releases the call storage afterwards.
int32_t RunLayout(LayoutParams& params);

// The AutoLineInfo body: 0, 1 or 4; releases the call storage itself.
int32_t RunLineInfo(const uint8_t* const* rows, int32_t width, int32_t height, Rect area,
                    int32_t dpi);

}  // namespace zs
