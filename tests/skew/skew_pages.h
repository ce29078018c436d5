// skew_pages.h - drawn fixtures for the skew tests: pages of text-like rows,
// the same pages turned by a known angle, random pages, and grey or colour
// renderings whose rows are separate exact-size allocations (so that a read
// past a row's last pixel is caught under the address sanitizer).
#pragma once

#include <cstdint>
#include <vector>

#include "page.h"

namespace skewtest {

// A page of paragraphs of text-like rows (glyphs about 22 x 30 pixels on a
// 48-pixel line pitch, as 10-point print at 300 dpi) inside margins of 120 pixels (less on
// small pages).
zstest::Page TextPage(int32_t width, int32_t height, uint32_t seed = 1);

// The text page turned so that its lines descend to the right by `degrees`
// (the sign of the angle the detector reports).
zstest::Page SkewedTextPage(int32_t width, int32_t height, double degrees, uint32_t seed = 1);

// A page of random ink with the given density in percent.
zstest::Page NoisePage(int32_t width, int32_t height, int32_t percent, uint32_t seed);

// A page of random blobs and short rules, mixed sizes: something for the
// detectors to disagree about.
zstest::Page ClutterPage(int32_t width, int32_t height, uint32_t seed);

// Rows of 8 or 24 bits per pixel rendered from a bilevel page, each row its
// own allocation of exactly width (or 3 x width) bytes.
class DeepImage {
public:
    DeepImage(const zstest::Page& page, int32_t bitsPerPixel);
    const uint8_t* const* rows() const { return ptrs_.data(); }
    int32_t bitsPerPixel() const { return bpp_; }

private:
    int32_t bpp_;
    std::vector<std::vector<uint8_t>> rows_;
    std::vector<const uint8_t*> ptrs_;
};

// Exact-size copies of a page's rows ((width + 7) / 8 bytes each, separate
// allocations) and their pointers.
struct TightPage {
    explicit TightPage(const zstest::Page& page);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t*> ptrs;
    const uint8_t* const* crows() const { return ptrs.data(); }
};

SkewParams SkewRecord(int32_t width, int32_t height, int32_t bitsPerPixel,
                      const uint8_t* const* rows);

}  // namespace skewtest
