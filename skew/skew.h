// skew.h - what the skew subsystem offers: the shift table of a straight
// line, shared by the detector and the shear correction.
#pragma once

#include <cstdint>

namespace zs {

// n 16-bit offsets of a straight line that rises or falls by |a| over n
// steps (climbing from 0 when a > 0, falling from |a| otherwise).
void ShiftTable(int32_t n, int32_t a, int16_t* out);

}  // namespace zs
