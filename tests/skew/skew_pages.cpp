// skew_pages.cpp - the drawn fixtures of skew_pages.h.
#include "skew_pages.h"

#include <algorithm>
#include <random>

namespace skewtest {

// The seed fixes the whole page: paragraph lengths, word lengths and glyph shapes all come from
// one generator, so adding, dropping or reordering a draw changes everything after it. A 1200 x
// 1500 page gets a margin of 100, a 252 x 218 one 18.
zstest::Page TextPage(int32_t width, int32_t height, uint32_t seed) {
    zstest::Page page(width, height);
    std::mt19937 rng(seed);
    const int32_t margin = std::min(120, std::min(width, height) / 12);
    const int32_t pitch = 48, glyphW = 22, glyphH = 30, gap = 6;
    int32_t y = margin;
    // A page too low for one glyph row between its margins, such as 1 x 1, skips the loop and
    // stays blank.
    while (y + glyphH < height - margin) {
        // A paragraph of 4 to 9 lines, the last one shorter.
        const int32_t lines = 4 + static_cast<int32_t>(rng() % 6);
        // The line loop advances the outer loop's y, so both must test the bottom margin; a
        // paragraph cut off there has no short last line.
        for (int32_t l = 0; l < lines && y + glyphH < height - margin; ++l, y += pitch) {
            int32_t x = margin + (l == 0 ? 60 : 0);
            const int32_t end = l == lines - 1 ? width / 2 : width - margin;
            while (x + glyphW < end) {
                // Words of 2 to 9 glyphs.
                const int32_t letters = 2 + static_cast<int32_t>(rng() % 8);
                for (int32_t i = 0; i < letters && x + glyphW < end; ++i, x += glyphW + gap)
                    page.Glyph({x, y, x + glyphW, y + glyphH}, static_cast<int32_t>(rng() % 8));
                // The glyph loop has already left one gap, so words stand 24 columns apart against
                // 6 between glyphs.
                x += 3 * gap;
            }
        }
        y += pitch;  // blank line between paragraphs
    }
    return page;
}

zstest::Page SkewedTextPage(int32_t width, int32_t height, double degrees, uint32_t seed) {
    // The kit turns content counter-clockwise for positive angles (lines
    // rising to the right); descending lines are the opposite turn.
    return TextPage(width, height, seed).Rotated(-degrees);
}

zstest::Page NoisePage(int32_t width, int32_t height, int32_t percent, uint32_t seed) {
    zstest::Page page(width, height);
    std::mt19937 rng(seed);
    // Each pixel takes one draw whether or not it is set, so with the same seed a higher
    // percentage only adds pixels to those of a lower one.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (static_cast<int32_t>(rng() % 100) < percent) page.Set(x, y);
    return page;
}

zstest::Page ClutterPage(int32_t width, int32_t height, uint32_t seed) {
    zstest::Page page(width, height);
    std::mt19937 rng(seed);
    const int32_t items = std::max(1, width * height / 4000);
    for (int32_t i = 0; i < items; ++i) {
        // The lower bound of 1 keeps the remainder from dividing by zero on an empty page.
        const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(width, 1)));
        const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(height, 1)));
        const int32_t w = 4 + static_cast<int32_t>(rng() % 40),
                      h = 4 + static_cast<int32_t>(rng() % 40);
        switch (rng() % 3) {
            case 0:
                page.Glyph({x, y, x + w, y + h}, static_cast<int32_t>(rng() % 8));
                break;
            case 1:
                // The far end lies 12 to 129 columns to the right and at most 4 rows up or down,
                // so these lines are nearly level.
                page.Line(x, y, x + w * 3, y + static_cast<int32_t>(rng() % 9) - 4, 2);
                break;
            default:
                // Sides of 4 to 43 divided by 3 give 1 to 14, so the speck is never empty.
                page.FillRect({x, y, x + w / 3, y + h / 3});
                break;
        }
    }
    return page;
}

DeepImage::DeepImage(const zstest::Page& page, int32_t bitsPerPixel) : bpp_(bitsPerPixel) {
    const int32_t bytes = bitsPerPixel == 24 ? 3 : 1;
    rows_.resize(static_cast<size_t>(page.height()));
    for (int32_t y = 0; y < page.height(); ++y) {
        std::vector<uint8_t>& r = rows_[static_cast<size_t>(y)];
        r.assign(static_cast<size_t>(page.width()) * bytes, 255);
        for (int32_t x = 0; x < page.width(); ++x) {
            if (!page.Get(x, y)) continue;
            if (bytes == 1) {
                r[static_cast<size_t>(x)] = 0;
            } else {
                // A dark blue ink: only the middle byte is read, so the
                // outer two must not matter.
                r[3 * static_cast<size_t>(x)] = 40;
                r[3 * static_cast<size_t>(x) + 1] = 10;
                r[3 * static_cast<size_t>(x) + 2] = 90;
            }
        }
        // The pointer stays valid because rows_ got its full size before the loop and r is not
        // resized after this.
        ptrs_.push_back(r.data());
    }
}

TightPage::TightPage(const zstest::Page& page) : rows(page.TightRows()) {
    for (auto& r : rows) ptrs.push_back(r.data());
}

// The record keeps only the row pointer, so the image behind it must outlive the record. The angle
// starts at -999 so that a test can tell when detection left it untouched.
SkewParams SkewRecord(int32_t width, int32_t height, int32_t bitsPerPixel,
                      const uint8_t* const* rows) {
    SkewParams p{};
    p.width = width;
    p.height = height;
    p.bitsPerPixel = bitsPerPixel;
    p.rows = rows;
    p.angle = -999.0;
    return p;
}

}  // namespace skewtest
