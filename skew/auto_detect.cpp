// auto_detect.cpp - the skew angle of a page, and the AutoDetect export.
//
// A bilevel page is sampled at up to fifty pseudo-random 400 x 400 windows
// until ten of them have given a shear.  Each window's shear is scaled to
// the drift of a text line over the full page width; the drifts near the
// median (within 20 pixels) are averaged and turned into an angle.  A page
// on which most windows look straight, or on which too few windows say
// anything, is taken as straight.  The generator is re-seeded at every call
// with the same seed, and its sequence is that of the original platform, so
// a page is always sampled at the same places and always gives the same
// angle.
//
// Grey and colour pages go to the block matcher (detect_skew_grey.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/core.h"
#include "skew/skew.h"
#include "skew/window_estimate.h"
#include "zefseg32.h"

namespace zs {

namespace {

constexpr int32_t kWindowSide = 400;  // pixels
constexpr int32_t kWantedSamples = 10;
constexpr int32_t kMaxTries = 50;
constexpr int32_t kMinSamples = 5;
constexpr int32_t kNearMedian = 20;  // pixels of drift over the page width
constexpr double kPi = 3.141592653589793;

// Window origin along one side: the generator's value spread over the
// positions that leave room for a full window, 0 when the side is shorter.
int32_t WindowOrigin(int32_t r, int32_t side) {
    // 64 bits: r * (side - 400) overflows 32 bits on pages wider than 65,000 pixels.
    const int64_t o = static_cast<int64_t>(r) * (side - kWindowSide) / 32767;
    return o < 0 ? 0 : static_cast<int32_t>(o);
}

int CompareSamples(const void* a, const void* b) {
    const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

int32_t DetectSkewBilevel(int32_t width, int32_t height, const uint8_t* const* rows,
                          double* angle) {
    // Every window fits the first one's size.  Without the memory for its
    // copies, or for a window's counts later, the windows say nothing, and
    // a page of no samples would pass for a straight one: that is no
    // measurement, and the caller hears so.
    WindowCopies work;
    if (!work.Reserve(std::min(width, kWindowSide), std::min(height, kWindowSide))) return 4;

    WindowsRand rng(0);
    int32_t samples[kWantedSamples];
    int32_t count = 0, zeros = 0;
    for (int32_t tries = 0; count < kWantedSamples && tries < kMaxTries; ++tries) {
        const int32_t r1 = rng.Next();
        const int32_t r2 = rng.Next();
        Rect w;
        w.left = WindowOrigin(r1, width);
        w.top = WindowOrigin(r2, height);
        w.right = std::min(w.left + kWindowSide, width);
        w.bottom = std::min(w.top + kWindowSide, height);

        int32_t out = 0;
        const int32_t r = EstimateSampledWindow(rows, w, work, &out);
        if (r == 4) return 4;
        if (r != 0) continue;  // too empty, or undecided
        if (out == 0) {
            ++zeros;
        } else {
            samples[count++] = static_cast<int32_t>(static_cast<int64_t>(width) * out / w.Width());
        }
    }
    if (count < kMinSamples || zeros >= count) {
        *angle = 0.0;
        return 0;
    }

    std::qsort(samples, static_cast<std::size_t>(count), sizeof samples[0], CompareSamples);
    const int32_t median = samples[count / 2];
    int64_t sum = 0;
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i)
        if (std::abs(samples[i] - median) <= kNearMedian) {
            sum += samples[i];
            ++used;
        }
    const double mean = static_cast<double>(sum) / used;
    *angle = Atan2(mean, static_cast<double>(width)) * 180.0 / kPi;
    return 0;
}

}  // namespace zs

// Bad pages (no rows, no pixels) are refused before any window is sampled:
// the window arithmetic would divide by zero on them.  The depth is checked
// first, as the only argument the caller's record must always get right.
extern "C" ZEFSEG_API int32_t ZEFSEG_CALL AutoDetect(SkewParams* params) {
    return zs::GuardedExport(ZEFSEG_FAILED, [&]() -> int32_t {
        if (params == nullptr) return ZEFSEG_UNSUPPORTED_DEPTH;
        const int32_t depth = params->bitsPerPixel;
        if (depth != 1 && depth != 8 && depth != 24) return ZEFSEG_UNSUPPORTED_DEPTH;
        if (params->rows == nullptr || params->width <= 0 || params->height <= 0)
            return ZEFSEG_NO_ANGLE;
        if (depth == 1) {
            double angle = 0.0;
            if (zs::DetectSkewBilevel(params->width, params->height, params->rows, &angle) != 0)
                return ZEFSEG_NO_ANGLE;  // no memory: nothing measured, nothing written
            params->angle = angle;
            return ZEFSEG_OK;
        }
        return zs::DetectSkewGrey(params);
    });
}
