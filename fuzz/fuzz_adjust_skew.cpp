// Fuzzes AdjustSkew with random shifts, including out-of-range ones.
#include "fuzz_page.h"

// Passes a page and a shift, either any 32-bit value or one from -1100 to 1100, to AdjustSkew and
// traps on results other than 0, 3 or 4.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool wild = in.ConsumeBool();
    int32_t shift = wild ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(-1100, 1100);
    zsfuzz::FuzzPage page(in, false);
    ShearParams p{page.width(), page.height(), page.mutableRows(), shift};
    const int32_t r = AdjustSkew(&p);
    if (r != 0 && r != 3 && r != 4) __builtin_trap();
    return 0;
}
