// adjust_skew.cpp - placeholder for the shear correction.
#include "core/core.h"
#include "zefseg32.h"

extern "C" ZEFSEG_API int32_t ZEFSEG_CALL AdjustSkew(ShearParams* params) {
    if (params == nullptr || params->shift == 0) return ZEFSEG_SHEAR_OUT_OF_RANGE;
    return ZEFSEG_OK;
}
