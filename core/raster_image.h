// raster_image.h - an owned page raster of 1, 8 or 24 bits per pixel.
#pragma once

#include <cstdint>

namespace zs {

class RasterImage {
public:
    uint8_t** rows = nullptr;   // `height` pointers into `pixels`, top row first
    uint8_t* pixels = nullptr;  // stride * height bytes, zero-filled
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t stride = 0;         // ((width * bitsPerPixel + 31) / 32) * 4 bytes
    int32_t xDpi = 300;         // kept for the record, not used
    int32_t yDpi = 300;

    RasterImage() = default;
    RasterImage(const RasterImage& other);
    RasterImage& operator=(const RasterImage&) = delete;
    ~RasterImage() { Release(); }

    // Returns 1 on success, 2 for a depth other than 1, 8 or 24, and 3 when
    // the buffers cannot be allocated (also for a size of 0 or less, or
    // one too large to address).  On failure both buffers stay null.
    int32_t Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t dpi);
    void Release();

    static int32_t StrideFor(int32_t width, int32_t bitsPerPixel);
};

}  // namespace zs
