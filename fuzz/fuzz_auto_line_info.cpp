// Fuzzes AutoLineInfo and the three text-line getters.
#include "fuzz_page.h"

// Runs AutoLineInfo once, then queries its lines through getters that take no page or handle, so
// they depend on state left by that call. They are exercised after results 1 and 4 too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t dpi = zsfuzz::FuzzDpi(in);
    const int32_t probe = in.ConsumeIntegralInRange<int32_t>(-3, 3);
    zsfuzz::FuzzPage page(in, false);
    ZefsegRect area = zsfuzz::FuzzBox(in, page.width(), page.height());
    const int32_t r = AutoLineInfo(page.rows(), page.width(), page.height(), area.left, area.top,
                                   area.right, area.bottom, dpi);
    if (r != 0 && r != 1 && r != 4) __builtin_trap();
    const int32_t n = GetTextLineCount();
    if (n < 0) __builtin_trap();
    // With n = 2 the indexes are -1, 0, 1, 2 and the expected results -1, 0, 0, -1.
    for (int32_t i = -1; i <= n; ++i) {
        ZefsegRect box;
        float score;
        uint8_t kind;
        int32_t count = -7;
        const int32_t want = (i < 0 || i >= n) ? -1 : 0;
        if (GetTextLineInfo(i, &box, &score, &kind) != want) __builtin_trap();
        // Null boxes ask for the count alone, which then sizes the array for the second call.
        if (GetTextLineBlock(i, nullptr, &count) != want) __builtin_trap();
        if (want == 0) {
            if (count < 1) __builtin_trap();
            std::vector<ZefsegRect> boxes(static_cast<size_t>(count));
            int32_t again = -1;
            if (GetTextLineBlock(i, boxes.data(), &again) != 0 || again != count) __builtin_trap();
        }
    }
    (void)GetTextLineInfo(n + probe, nullptr, nullptr, nullptr);
    (void)AutoDetectSkewAngle();
    return 0;
}
