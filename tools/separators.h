// separators.h - the ruling lines of a page as separator regions.
#pragma once

#include <vector>

#include "analysis.h"
#include "image_io.h"
#include "model.h"
#include "zefseg32.h"

namespace zefseg_tool {

// Finds the ruling lines of `area` on the analysed page, outside the
// layout's regions, with the library's frame-line detector (the one its
// table checker uses) and appends each as
// a region of type "separator": its end points ("ends"), its "thickness" in
// pixels and a box around it.  Lines that lie inside a table or non-text
// region belong to it and are left out; separators take no place in the
// reading order ("order" null).  Strokes shorter than half an inch at
// `dpi` (the detector also finds the long strokes of letters) are no
// separators.
void AddSeparators(Json& regions, const BilevelPage& page, int32_t dpi,
                   const std::vector<LayoutRegion>& layout, const Box& area);

}  // namespace zefseg_tool
