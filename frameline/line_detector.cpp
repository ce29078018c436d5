// line_detector.cpp - placeholder: no detection yet, the lists stay empty.
#include "frameline/frameline.h"

namespace zs {
int32_t CLineDetector::Update(const uint8_t* const*, int32_t, int32_t, int32_t enable, int32_t,
                              int32_t, int32_t, int32_t) {
    return enable == 1 ? 0 : 1;
}
int32_t CLineDetector::CopyOut(LineSegment*, int32_t* hc, LineSegment*, int32_t* vc) const {
    if (hc != nullptr) *hc = 0;
    if (vc != nullptr) *vc = 0;
    return 0;
}
}  // namespace zs
