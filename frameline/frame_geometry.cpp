// frame_geometry.cpp - the angle of a line through two points and the
// least-squares line of a run sequence, shared by every step that measures
// ruling lines.
#include <cmath>

#include "frameline/frameline.h"

namespace zs::frameline {

double SegmentAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2) {
        if (y2 < y1) return kHalfPi;
        if (y1 < y2) return -kHalfPi;
        return 0.0;
    }
    // Differences in double: the points may lie far apart on a huge page.
    const double a = Atan((static_cast<double>(y1) - y2) / (static_cast<double>(x2) - x1));
    if (x1 < x2) return a;
    return y2 < y1 ? a + kPi : a - kPi;
}

RuleCandidate CandidateFromChain(const RunChain& chain, int32_t chainIndex) {
    RuleCandidate c{};
    c.firstChain = chainIndex;
    c.lastChain = chainIndex;
    c.vStart = chain.vFirst;
    c.vEnd = chain.vLast;
    c.midStart = chain.midFirst;
    c.midEnd = chain.midLast;
    c.fitCount = chain.fitCount;
    c.straightness = chain.straightness;
    c.score = 1.0;
    c.angle = 0.0;
    c.thickness = chain.thickness;
    c.sumV = chain.sumV;
    c.sumMid = chain.sumMid;
    c.sumVV = chain.sumVV;
    c.sumVMid = chain.sumVMid;
    return c;
}

}  // namespace zs::frameline
