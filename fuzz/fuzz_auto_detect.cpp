// Fuzzes AutoDetect on 1-, 8- and 24-bit pages and other depths.
#include "fuzz_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int choice = in.ConsumeIntegralInRange<int>(0, 3);
    const int32_t depth = choice == 0 ? 1 : choice == 1 ? 8 : choice == 2 ? 24 : in.ConsumeIntegral<int32_t>();
    // The grey matcher tries up to 500 windows a sample: smaller pages keep
    // the fuzzer quick there.
    zsfuzz::FuzzPage page(in, false, depth == 8 || depth == 24 ? 520 : 1024);
    std::vector<std::vector<uint8_t>> deep;
    std::vector<const uint8_t*> deepRows;
    if (depth == 8 || depth == 24) {
        const int32_t bpp = depth / 8;
        // Grey or colour rendering of the page, with noise from the input.
        for (int32_t y = 0; y < page.height(); ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(page.width()) * bpp);
            for (int32_t x = 0; x < page.width(); ++x) {
                const bool ink = (page.rows()[y][x >> 3] & (0x80 >> (x & 7))) != 0;
                for (int32_t c = 0; c < bpp; ++c)
                    row[static_cast<size_t>(x) * bpp + c] = static_cast<uint8_t>(
                        (ink ? 20 : 235) + (in.remaining_bytes() ? in.ConsumeIntegral<uint8_t>() % 16 : 0));
            }
            deep.push_back(std::move(row));
        }
        for (auto& r : deep) deepRows.push_back(r.data());
    }
    SkewParams p{};
    p.width = page.width();
    p.height = page.height();
    p.bitsPerPixel = depth;
    p.rows = (depth == 8 || depth == 24) ? deepRows.data() : page.rows();
    p.angle = 1234.0;
    p.progress = [](int32_t, int32_t, int32_t) {};
    const int32_t r = AutoDetect(&p);
    if (r != 0 && r != 2 && r != 29) __builtin_trap();
    if (r == 0 && !(p.angle > -90.0 && p.angle < 90.0)) __builtin_trap();
    return 0;
}
