// plain_spans.h - the reference cutting of detected lines into spans.
#pragma once

#include <cstdint>
#include <vector>

#include "frameline/frameline.h"

namespace flt {

// The spans of the detector's lines, found by comparing every point with
// every other one in list order; 0, or -1 when there is no span.  The
// skew flags must be set already.
int32_t PlainSpans(const zs::CFrameLine& frame, int32_t maxTolerance,
                   std::vector<zs::frameline::EraseSpan>* spans);

}  // namespace flt
