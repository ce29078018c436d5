// auto_detect.cpp - placeholder for the skew detector.
#include "core/core.h"
#include "zefseg32.h"

extern "C" ZEFSEG_API int32_t ZEFSEG_CALL AutoDetect(SkewParams* params) {
    if (params == nullptr) return ZEFSEG_UNSUPPORTED_DEPTH;
    if (params->bitsPerPixel != 1 && params->bitsPerPixel != 8 && params->bitsPerPixel != 24)
        return ZEFSEG_UNSUPPORTED_DEPTH;
    params->angle = 0.0;
    return ZEFSEG_OK;
}
