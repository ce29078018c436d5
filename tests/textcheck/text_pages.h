// text_pages.h - drawing helpers for the text-check tests: blocks of
// horizontal text and of vertical text columns with proportional glyph
// widths and ragged line starts, as on a real page, and a per-pixel
// reference for the profiles.
#pragma once

#include <cstdint>
#include <vector>

#include "core/core.h"
#include "page.h"

namespace zstest {

// `lines` horizontal lines of glyphs `height` tall, line pitch `pitch`,
// starting near (x, y); the glyph widths cycle through 14, 18, 22 and 26
// and each line starts a little further in, so that the columns of the
// block do not line up.  Returns the block's box.
inline Box HorizontalText(Page& page, int32_t x, int32_t y, int32_t lines, int32_t glyphs,
                          int32_t height, int32_t pitch) {
    static const int32_t widths[4] = {14, 18, 22, 26};
    Box block;
    for (int32_t i = 0; i < lines; ++i) {
        int32_t gx = x + (i * 11) % 23;
        for (int32_t g = 0; g < glyphs; ++g) {
            const int32_t w = widths[(g + i) % 4];
            Box b{gx, y + i * pitch, gx + w, y + i * pitch + height};
            page.Glyph(b, g + i);
            block = Union(block, b);
            gx += w + 6;
        }
    }
    return block;
}

// The same turned upright: `columns` columns of glyphs `width` wide, going
// down, column pitch `pitch`, the glyph heights cycling through 14 .. 26.
inline Box VerticalText(Page& page, int32_t x, int32_t y, int32_t columns, int32_t glyphs,
                        int32_t width, int32_t pitch) {
    static const int32_t heights[4] = {14, 18, 22, 26};
    Box block;
    for (int32_t i = 0; i < columns; ++i) {
        int32_t gy = y + (i * 11) % 23;
        for (int32_t g = 0; g < glyphs; ++g) {
            const int32_t h = heights[(g + i) % 4];
            Box b{x + i * pitch, gy, x + i * pitch + width, gy + h};
            page.Glyph(b, g + i);
            block = Union(block, b);
            gy += h + 6;
        }
    }
    return block;
}

inline Box Grow(const Box& b, int32_t by) {
    return Box{b.left - by, b.top - by, b.right + by, b.bottom + by};
}

inline zs::Rect ToRect(const Box& b) { return zs::Rect{b.left, b.top, b.right, b.bottom}; }

// The profiles counted pixel by pixel, the reference for the fast ones.
inline std::vector<int32_t> PlainRowProfile(const Page& page, const zs::Rect& box) {
    std::vector<int32_t> out;
    for (int32_t y = box.top; y < box.bottom; ++y) {
        int32_t n = 0;
        for (int32_t x = box.left; x < box.right; ++x) n += page.Get(x, y);
        out.push_back(n);
    }
    return out;
}

inline std::vector<int32_t> PlainColumnProfile(const Page& page, const zs::Rect& box) {
    std::vector<int32_t> out;
    for (int32_t x = box.left; x < box.right; ++x) {
        int32_t n = 0;
        for (int32_t y = box.top; y < box.bottom; ++y) n += page.Get(x, y);
        out.push_back(n);
    }
    return out;
}

}  // namespace zstest
