// line_detector.cpp - the process-wide keeper of the last detected lines.
//
// The table checker asks for the ruling lines inside a block and then
// copies the two lists out.  The lists change only when a detection
// succeeds; a failed one says so by its result, so that the lines of an
// earlier block are never taken for this one's.
#include <cstddef>
#include <cstring>
#include <new>

#include "frameline/frameline.h"

namespace zs {

namespace {
constexpr int32_t kDisabled = 1;
constexpr int32_t kDetected = 0;
constexpr int32_t kFailed = 2;
constexpr int32_t kOutOfMemory = 3;

// Copies one record; offSkew goes as a single byte, the other three bytes
// of its place keep what the caller's buffer held.
void CopySegment(const LineSegment& s, LineSegment* out) {
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(&s);
    const std::size_t flag = offsetof(LineSegment, offSkew);
    std::memcpy(dst, src, flag);
    dst[flag] = s.offSkew != 0 ? 1 : 0;
    const std::size_t rest = offsetof(LineSegment, reserved2);
    std::memcpy(dst + rest, src + rest, sizeof(LineSegment) - rest);
}

void CopyList(const ZsVector<LineSegment>& list, LineSegment* out, int32_t* count) {
    if (out == nullptr) {
        if (count != nullptr) *count = static_cast<int32_t>(list.size());
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) CopySegment(list[i], out + i);
}
}  // namespace

int32_t CLineDetector::Update(const uint8_t* const* rows, int32_t width, int32_t height,
                              int32_t enable, int32_t left, int32_t top, int32_t right,
                              int32_t bottom) {
    if (enable != 1) return kDisabled;
    if (rows == nullptr || width <= 0 || height <= 0) return kFailed;
    // Short of memory the detection may fail, or take lesser paths inside
    // and find other lines than it would have: either way its lines are
    // not this area's, and the caller must know it was memory.
    const long failuresBefore = AllocationFailures();
    RasterImage image;
    if (image.Create(width, height, 1, 300) != 1) return kOutOfMemory;
    // The callers of the layout promise (width + 7) / 8 bytes a row, not
    // the whole 32-bit aligned row; the rest of the image stays clear.
    const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (int32_t y = 0; y < height; ++y) std::memcpy(image.rows[y], rows[y], bytes);
    frameline::CFrameLine detector;
    const int32_t detected = detector.Detect(&image, left, top, right, bottom);
    if (AllocationFailures() != failuresBefore) return kOutOfMemory;
    if (detected != 0) return kFailed;
    try {
        const GrowArray<LineSegment>& h = detector.horizontal.segments;
        const GrowArray<LineSegment>& v = detector.vertical.segments;
        ZsVector<LineSegment> newHorizontal(h.begin(), h.end());
        ZsVector<LineSegment> newVertical(v.begin(), v.end());
        horizontalLines.swap(newHorizontal);
        verticalLines.swap(newVertical);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;  // the previous lists stay whole
    }
    return kDetected;
}

int32_t CLineDetector::CopyOut(LineSegment* horizontalOut, int32_t* horizontalCount,
                               LineSegment* verticalOut, int32_t* verticalCount) const {
    CopyList(horizontalLines, horizontalOut, horizontalCount);
    CopyList(verticalLines, verticalOut, verticalCount);
    return 0;
}

}  // namespace zs
