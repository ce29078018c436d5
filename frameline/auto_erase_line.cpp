// auto_erase_line.cpp - the export that erases the ruling lines of an area.
//
// The caller's rows are copied into a working image, the lines inside the
// area are detected and erased there, and every row is copied back.  A
// failed detection (an area outside the page or inverted, no memory)
// erases nothing, so the rows come back as they were.
#include <cstring>

#include "frameline/frameline.h"
#include "zefseg32.h"

namespace {

// The area is inclusive, unlike every other box of the interface.  A
// caller who gives the whole page the usual way, with right = width or
// bottom = height, means the last column or row; taken literally the area
// would leave the page and nothing would be erased.
void ClipPageEdge(int32_t width, int32_t height, int32_t* right, int32_t* bottom) {
    if (*right == width) *right = width - 1;
    if (*bottom == height) *bottom = height - 1;
}

}  // namespace

extern "C" ZEFSEG_API int32_t ZEFSEG_CALL AutoEraseLine(uint8_t** rows, int32_t width,
                                                        int32_t height, int32_t /*reserved*/,
                                                        int32_t left, int32_t top, int32_t right,
                                                        int32_t bottom) {
    return zs::GuardedExport(ZEFSEG_OK, [&]() -> int32_t {
        if (rows == nullptr || width <= 0 || height <= 0) return ZEFSEG_OK;
        ClipPageEdge(width, height, &right, &bottom);
        zs::RasterImage image;
        // No working image: the rows stay as they are.
        if (image.Create(width, height, 1, 300) != 1) return ZEFSEG_OK;
        const std::size_t stride = static_cast<std::size_t>(image.stride);
        for (int32_t y = 0; y < height; ++y) std::memcpy(image.rows[y], rows[y], stride);
        // Short of memory the detection and erasure fall back on lesser
        // paths that erase differently; the caller's page is then given
        // back untouched rather than half cleaned.
        const long failuresBefore = zs::AllocationFailures();
        {
            zs::CFrameLine detector;
            detector.Detect(&image, left, top, right, bottom);
            detector.Erase();
        }
        if (zs::AllocationFailures() != failuresBefore) return ZEFSEG_OK;
        for (int32_t y = 0; y < height; ++y) std::memcpy(rows[y], image.rows[y], stride);
        return ZEFSEG_OK;
    });
}
