// Fuzzes AutoLayout with random pages, areas, capacities, modes, options,
// depths and resolutions; also reads AutoDetectSkewAngle.
#include "fuzz_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint32_t depth = in.ConsumeBool() ? 1u : in.ConsumeIntegral<uint32_t>();
    const int32_t capacity = in.ConsumeIntegralInRange<int32_t>(-4, 300);
    const uint32_t mode = in.ConsumeIntegralInRange<uint32_t>(0, 3);
    const int optionKind = in.ConsumeIntegralInRange<int>(0, 2);
    int32_t option = in.ConsumeIntegralInRange<int32_t>(-1, 4);
    const int32_t xDpi = zsfuzz::FuzzDpi(in), yDpi = zsfuzz::FuzzDpi(in);
    const bool useArea = in.ConsumeBool();
    zsfuzz::FuzzPage page(in, false);
    ZefsegRect area = zsfuzz::FuzzBox(in, page.width(), page.height());

    // The extra element keeps data() non-null when capacity is zero or negative: -4 gives one
    // element, 300 gives 301.
    std::vector<LayoutRegion> regions(static_cast<size_t>(std::max(capacity, 0)) + 1);
    LayoutParams p{};
    p.width = page.width();
    p.height = page.height();
    p.bitsPerPixel = depth;
    p.rows = page.rows();
    p.xDpi = xDpi;
    p.yDpi = yDpi;
    p.area = useArea ? &area : nullptr;
    // A success that leaves this value in place trips the count check below, as capacity is at
    // most 300.
    p.regionCount = 12345;
    p.regionCapacity = capacity;
    p.regions = optionKind == 2 && capacity <= 0 ? nullptr : regions.data();
    p.mode = mode;
    p.options = optionKind == 0 ? nullptr : &option;
    const int32_t r = AutoLayout(&p);
    if (r != 0 && r != 2 && r != 4) __builtin_trap();
    if (r == 0 && (p.regionCount < 0 || p.regionCount > std::max(capacity, 0))) __builtin_trap();
    for (int32_t i = 0; r == 0 && i < p.regionCount; ++i)
        if (regions[static_cast<size_t>(i)].kind > 3) __builtin_trap();
    (void)AutoDetectSkewAngle();
    return 0;
}
