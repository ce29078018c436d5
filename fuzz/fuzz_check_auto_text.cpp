// Fuzzes CheckAutoText with random boxes: clipped to the page when the
// page size is given, inside it when not.
#include "fuzz_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool knownSize = in.ConsumeBool();
    zsfuzz::FuzzPage page(in, false);
    ZefsegRect box = knownSize ? zsfuzz::FuzzBox(in, page.width(), page.height())
                               : zsfuzz::InsideBox(in, page.width(), page.height());
    CheckTextParams p{knownSize ? page.width() : 0, knownSize ? page.height() : 0, page.rows(),
                      box.left, box.top, box.right, box.bottom, -5};
    const int32_t r = CheckAutoText(&p);
    if (r != 0 && r != 4 && r != 29) __builtin_trap();
    if (r != 4 && p.result != 0 && p.result != 1) __builtin_trap();
    return 0;
}
