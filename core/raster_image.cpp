// raster_image.cpp - allocation and copying of owned rasters.
#include "core/raster_image.h"

#include <cstring>

#include "core/memory.h"

namespace zs {

// Rounds a row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
// words, so 32 bytes. A stride beyond int32_t gives -1, which Create rejects with its s <= 0 test.
int32_t RasterImage::StrideFor(int32_t w, int32_t bpp) {
    // Widened: width * 24 overflows 32 bits for absurd widths.
    int64_t bits = static_cast<int64_t>(w) * bpp;
    int64_t s = ((bits + 31) / 32) * 4;
    return s > INT32_MAX ? -1 : static_cast<int32_t>(s);
}

int32_t RasterImage::Create(int32_t w, int32_t h, int32_t bpp, int32_t /*dpi*/) {
    // Frees the old buffers first, so an image can be created again without leaking them.
    Release();
    bitsPerPixel = bpp;
    if (bpp != 1 && bpp != 8 && bpp != 24) return 2;
    int32_t s = StrideFor(w, bpp);
    if (w <= 0 || h <= 0 || s <= 0) return 3;
    pixels = ZsAllocZeroed<uint8_t>(static_cast<std::size_t>(s) * static_cast<std::size_t>(h));
    if (pixels == nullptr) return 3;
    rows = ZsAllocArray<uint8_t*>(static_cast<std::size_t>(h));
    if (rows == nullptr) {
        // A missing row table is as fatal as a missing pixel buffer.
        Release();
        return 3;
    }
    stride = s;
    width = w;
    height = h;
    for (int32_t y = 0; y < h; ++y) rows[y] = pixels + static_cast<std::size_t>(y) * s;
    return 1;
}

// A constructor has no return code: when the source is empty or Create fails, the copy is left
// with null pixels and rows.
RasterImage::RasterImage(const RasterImage& other) {
    if (other.pixels == nullptr || other.rows == nullptr) return;
    if (Create(other.width, other.height, other.bitsPerPixel, other.xDpi) != 1) return;
    stride = other.stride;
    bitsPerPixel = other.bitsPerPixel;
    // The rows lie back to back, so one copy takes them all, padding included.
    std::memcpy(pixels, other.pixels,
                static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
}

// Nulling both pointers keeps the destructor from freeing them again.
void RasterImage::Release() {
    ZsFree(rows);
    ZsFree(pixels);
    rows = nullptr;
    pixels = nullptr;
}

}  // namespace zs
