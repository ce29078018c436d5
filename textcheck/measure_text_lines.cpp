// measure_text_lines.cpp - placeholder profiles; the measurement lands later.
#include "textcheck/textcheck.h"

namespace zs {

void RowProfile(const uint8_t* const* rows, const Rect& box, int32_t* out) {
    for (int32_t y = box.top; y < box.bottom; ++y) {
        int32_t n = 0;
        for (int32_t x = box.left; x < box.right; ++x) n += PixelAt(rows[y], x);
        out[y - box.top] = n;
    }
}

void ColumnProfile(const uint8_t* const* rows, const Rect& box, int32_t* out) {
    for (int32_t x = box.left; x < box.right; ++x) {
        int32_t n = 0;
        for (int32_t y = box.top; y < box.bottom; ++y) n += PixelAt(rows[y], x);
        out[x - box.left] = n;
    }
}

int32_t MeasureTextLines(LineRunStats* stats, const uint8_t* const*, const Rect&, bool) {
    *stats = LineRunStats{};
    return 1;
}

}  // namespace zs
