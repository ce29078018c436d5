// core.h - what the core offers every other part of the library: growable
// arrays, boxes and sides, owned rasters, the allocation calls, the window
// sampling sequence, the working records and the process-wide LayoutState.
#pragma once

#include "core/export_guard.h"
#include "core/geometry.h"
#include "core/grow_array.h"
#include "core/layout_state.h"
#include "core/math.h"
#include "core/memory.h"
#include "core/random.h"
#include "core/raster_image.h"
#include "core/records.h"
