// Fuzzes AutoEraseLine with random pages and areas (rows are full 32-bit
// aligned rows, as the export requires).
#include "fuzz_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t reserved = in.ConsumeIntegral<int32_t>();
    zsfuzz::FuzzPage page(in, true);
    ZefsegRect area = zsfuzz::FuzzBox(in, page.width(), page.height());
    if (AutoEraseLine(page.mutableRows(), page.width(), page.height(), reserved, area.left, area.top,
                      area.right, area.bottom) != 0)
        __builtin_trap();
    return 0;
}
