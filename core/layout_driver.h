// layout_driver.h - the driver bodies behind AutoLayout and AutoLineInfo.
#pragma once

#include <cstdint>
#include <vector>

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

// AutoLayout, also handing back the line entries the run built its
// paragraphs from: the text lines after the line pieces were joined, and
// the blocks left beside them (character-sized marks, pictures, rules),
// each as its box and BlockKind, on the page as given.  Not an export: the
// command-line tool and the Python package reach it through the static
// library.  The regions and the status are those of AutoLayout(params)
// itself; `entries` is emptied first and stays empty unless the status is
// 0.  When memory runs out while copying the entries, the status is 4.
int32_t AutoLayoutWithLineEntries(LayoutParams* params, std::vector<RegionRecord>& entries);

}  // namespace zs
