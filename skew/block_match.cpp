// block_match.cpp - difference curves of a window of a grey or colour page.
//
// A 100 x 100 block of the page is compared with the block 150 pixels to
// its right, moved up and down by -50 .. +50 rows (curve A), and with the
// block 150 pixels below it, moved left and right the same way (curve B).
// Where text lines run at a slope of d rows per 150 columns, the block to
// the right looks most like the block itself when moved by d rows, so curve
// A dips at offset d; curve B dips where the page's vertical strokes line
// up.  The sum of absolute grey differences is the measure; colour pages
// compare their middle (green) byte, bilevel pages their bits.
//
// The block is clipped so that every pixel compared at every offset and at
// every matching distance (150, and 120, 100, 80 when sharpening) lies on
// the page, also on pages whose sides are shorter than a window.  A window
// whose compared pixels are all alike gives flat curves without comparing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>  // the 32-byte matching, chosen at run time
#endif
#endif

#include "core/memory.h"
#include "skew/skew.h"

namespace zs {

namespace {

constexpr int32_t kMaxDrift = 50;     // offsets -50 .. +50 pixels
constexpr int32_t kBlockInset = 50;   // pixels between a window's edge and its block
constexpr int32_t kPageMargin = 151;  // the block stops this far from the page's right and bottom

// The pixels one comparison reads: the block, 50 pixels around it for the
// offsets, and 150 more to the right and below for the distance.
Rect MatchRegion(const Rect& block) {
    return Rect{block.left - kMaxDrift, block.top - kMaxDrift, block.right + kMatchDistance,
                block.bottom + kMatchDistance};
}

// The compared values of a region: the rows of an 8-bit page as they are,
// or a copy of one byte per pixel for colour and bilevel pages.
class Plane {
public:
    Plane() = default;
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;
    ~Plane() { ZsFree(copy_); }

    bool Make(const MatchPage& page, const Rect& region) {
        if (page.bitsPerPixel != 1 && page.bitsPerPixel != 24) {
            rows_ = page.rows;  // one byte per pixel, read in place
            return true;
        }
        ox_ = region.left;
        oy_ = region.top;
        stride_ = region.Width();
        copy_ = static_cast<uint8_t*>(ZsMalloc(static_cast<std::size_t>(stride_) *
                                               static_cast<std::size_t>(region.Height())));
        if (copy_ == nullptr) return false;
        for (int32_t y = region.top; y < region.bottom; ++y) {
            const uint8_t* src = page.rows[y];
            uint8_t* dst = copy_ + static_cast<std::ptrdiff_t>(y - oy_) * stride_;
            if (page.bitsPerPixel == 24) {
                for (int32_t x = region.left; x < region.right; ++x) *dst++ = src[3 * x + 1];
            } else {
                for (int32_t x = region.left; x < region.right; ++x)
                    *dst++ = PixelAt(src, x) ? 1 : 0;
            }
        }
        return true;
    }

    const uint8_t* At(int32_t x, int32_t y) const {
        if (rows_ != nullptr) return rows_[y] + x;
        return copy_ + static_cast<std::ptrdiff_t>(y - oy_) * stride_ + (x - ox_);
    }

    bool Uniform(const Rect& region) const {
        const uint8_t v = *At(region.left, region.top);
        for (int32_t y = region.top; y < region.bottom; ++y) {
            const uint8_t* p = At(region.left, y);
            uint32_t diff = 0;
            for (int32_t i = 0; i < region.Width(); ++i) diff |= static_cast<uint32_t>(p[i] ^ v);
            if (diff != 0) return false;
        }
        return true;
    }

private:
    const uint8_t* const* rows_ = nullptr;
    uint8_t* copy_ = nullptr;
    int32_t stride_ = 0, ox_ = 0, oy_ = 0;
};

// Sum over the block of |P(x, y) - P(x + dx, y + dy)|: the same integer
// whichever of the three versions below adds it up.
uint64_t BlockDifferencePlain(const Plane& plane, const Rect& block, int32_t dx, int32_t dy) {
    uint64_t s = 0;
    for (int32_t y = block.top; y < block.bottom; ++y) {
        const uint8_t* p = plane.At(block.left, y);
        const uint8_t* q = plane.At(block.left + dx, y + dy);
        for (int32_t i = 0; i < block.Width(); ++i)
            s += static_cast<uint64_t>(std::abs(p[i] - q[i]));
    }
    return s;
}

#if defined(__SSE2__)
#define ZS_SKEW_SSE2 1

inline __m128i Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}

inline uint64_t Lanes(__m128i acc) {
    uint64_t v[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), acc);
    return v[0] + v[1];
}

// The last bytes of a row: 8 and 4 at a time (the loads stop at the row's
// end; their empty upper lanes add nothing), then one by one.
inline __m128i TailDifference(const uint8_t* p, const uint8_t* q, int32_t i, int32_t n, __m128i acc,
                              uint64_t* scalar) {
    if (i + 8 <= n) {
        acc = _mm_add_epi64(acc,
                            _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + i))));
        i += 8;
    }
    if (i + 4 <= n) {
        acc = _mm_add_epi64(acc, _mm_sad_epu8(Load4(p + i), Load4(q + i)));
        i += 4;
    }
    for (; i < n; ++i) *scalar += static_cast<uint64_t>(std::abs(p[i] - q[i]));
    return acc;
}

uint64_t BlockDifferenceSse2(const Plane& plane, const Rect& block, int32_t dx, int32_t dy) {
    const int32_t n = block.Width();
    __m128i acc = _mm_setzero_si128();
    uint64_t scalar = 0;
    for (int32_t y = block.top; y < block.bottom; ++y) {
        const uint8_t* p = plane.At(block.left, y);
        const uint8_t* q = plane.At(block.left + dx, y + dy);
        int32_t i = 0;
        for (; i + 16 <= n; i += 16)
            acc = _mm_add_epi64(
                acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i))));
        acc = TailDifference(p, q, i, n, acc, &scalar);
    }
    return scalar + Lanes(acc);
}
#endif

#if defined(ZS_SKEW_SSE2) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define ZS_SKEW_AVX2_DISPATCH 1

__attribute__((target("avx2"))) uint64_t BlockDifferenceAvx2(const Plane& plane, const Rect& block,
                                                             int32_t dx, int32_t dy) {
    const int32_t n = block.Width();
    __m256i wide = _mm256_setzero_si256();
    __m128i acc = _mm_setzero_si128();
    uint64_t scalar = 0;
    for (int32_t y = block.top; y < block.bottom; ++y) {
        const uint8_t* p = plane.At(block.left, y);
        const uint8_t* q = plane.At(block.left + dx, y + dy);
        int32_t i = 0;
        for (; i + 32 <= n; i += 32)
            wide = _mm256_add_epi64(
                wide, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i))));
        if (i + 16 <= n) {
            acc = _mm_add_epi64(
                acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i))));
            i += 16;
        }
        acc = TailDifference(p, q, i, n, acc, &scalar);
    }
    acc = _mm_add_epi64(
        acc, _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1)));
    return scalar + Lanes(acc);
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

double BlockDifference(const Plane& plane, const Rect& block, int32_t dx, int32_t dy) {
    [[maybe_unused]] const SkewKernels kernels = SkewKernelsInUse();
#if defined(ZS_SKEW_AVX2_DISPATCH)
    if (kernels == SkewKernels::Best && HaveAvx2())
        return static_cast<double>(BlockDifferenceAvx2(plane, block, dx, dy));
#endif
#if defined(ZS_SKEW_SSE2)
    if (kernels != SkewKernels::Portable)
        return static_cast<double>(BlockDifferenceSse2(plane, block, dx, dy));
#endif
    return static_cast<double>(BlockDifferencePlain(plane, block, dx, dy));
}

void ClearCurve(MatchCurve* c) { std::memset(c, 0, sizeof *c); }

int32_t Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

}  // namespace

Rect MatchBlock(const MatchPage& page, const Rect& window) {
    Rect b;
    b.left = window.left < 0 ? kBlockInset : window.left + kBlockInset;
    b.top = window.top < 0 ? kBlockInset : window.top + kBlockInset;
    b.right = std::min(window.right - kMatchDistance, page.width - kPageMargin);
    b.bottom = std::min(window.bottom - kMatchDistance, page.height - kPageMargin);
    return b;
}

void CurveStats(MatchCurve* c) {
    const double* d = c->d;
    double sum = 0.0;
    c->max = d[0];
    c->min = d[0];
    for (int32_t k = 0; k < kMatchOffsets; ++k) {
        c->max = std::max(c->max, d[k]);
        c->min = std::min(c->min, d[k]);
        sum += d[k];
    }
    c->mean = sum / kMatchOffsets;
    c->range = c->max - c->min;

    // Turning points, and the swings between them that span more than half
    // the curve's range: a curve with one clear dip has one or two.
    c->minimaCount = 0;
    bool haveLast = false;
    double last = 0.0, swingSum = 0.0;
    int32_t swings = 0;
    for (int32_t i = 1; i < kMatchOffsets - 1; ++i) {
        const int32_t before = Sign(d[i] - d[i - 1]);
        const int32_t after = Sign(d[i + 1] - d[i]);
        bool turning = false;
        if (before <= 0 && after == 1) {
            ++c->minimaCount;
            turning = true;
        } else if (before >= 0 && after == -1) {
            turning = true;
        }
        if (!turning) continue;
        if (haveLast) {
            const double swing = std::fabs(d[i] - last);
            if (swing > c->range / 2) {
                swingSum += swing;
                ++swings;
            }
        }
        last = d[i];
        haveLast = true;
    }
    c->meanSwing = swings >= 2 ? swingSum / swings : 0.0;
}

double TotalVariation(const MatchCurve& c) {
    double v = 0.0;
    for (int32_t k = 0; k + 1 < kMatchOffsets; ++k) v += std::fabs(c.d[k + 1] - c.d[k]);
    return v;
}

int32_t AnalyseWindow(const MatchPage& page, SkewWindow* w) {
    ClearCurve(&w->a);
    ClearCurve(&w->b);
    const Rect block = MatchBlock(page, w->box);
    if (block.Width() > 0 && block.Height() > 0) {
        const Rect region = MatchRegion(block);
        Plane plane;
        if (!plane.Make(page, region)) return 4;
        if (!plane.Uniform(region)) {
            for (int32_t k = 0; k < kMatchOffsets; ++k) {
                const int32_t drift = k - kMaxDrift;
                w->a.d[k] = BlockDifference(plane, block, kMatchDistance, drift);
                w->b.d[k] = BlockDifference(plane, block, -drift, kMatchDistance);
            }
        }
    }
    CurveStats(&w->a);
    CurveStats(&w->b);
    // Swings measured against the joint range of both curves.  Two flat,
    // equal curves have no swing at all (and no range to divide by).
    const double joint = std::max(w->a.max, w->b.max) - std::min(w->a.min, w->b.min);
    if (joint > 0.0) {
        w->a.meanSwing /= joint;
        w->b.meanSwing /= joint;
    }
    return 0;
}

int32_t AddRefinedCurve(const MatchPage& page, const SkewWindow& w, int32_t distance, double* sum) {
    const Rect block = MatchBlock(page, w.box);
    if (block.Width() <= 0 || block.Height() <= 0) return 0;
    const Rect region = MatchRegion(block);
    Plane plane;
    if (!plane.Make(page, region)) return 4;
    if (plane.Uniform(region)) return 0;
    for (int32_t k = 0; k < kMatchOffsets; ++k) {
        // The drift of offset k over 150 pixels, scaled to this distance.
        const int32_t drift = distance * (k - kMaxDrift) / kMatchDistance;
        sum[k] += w.choice == 1 ? BlockDifference(plane, block, distance, drift)
                                : BlockDifference(plane, block, -drift, distance);
    }
    return 0;
}

}  // namespace zs
