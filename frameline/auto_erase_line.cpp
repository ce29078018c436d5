// auto_erase_line.cpp - placeholder for the ruling-line eraser.
#include "core/core.h"
#include "zefseg32.h"

extern "C" ZEFSEG_API int32_t ZEFSEG_CALL AutoEraseLine(uint8_t**, int32_t, int32_t, int32_t,
                                                        int32_t, int32_t, int32_t, int32_t) {
    return ZEFSEG_OK;
}
