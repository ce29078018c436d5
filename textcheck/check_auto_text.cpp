// check_auto_text.cpp - placeholder for the text-direction check.
#include "core/core.h"
#include "zefseg32.h"

extern "C" ZEFSEG_API int32_t ZEFSEG_CALL CheckAutoText(CheckTextParams* params) {
    if (params == nullptr) return ZEFSEG_FAILED;
    return ZEFSEG_FAILED;
}
