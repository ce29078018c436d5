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
#include "skew/block_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZS_SKEW_SSE2 1
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>  // the 32-byte matching, chosen at run time
#define ZS_SKEW_AVX2_DISPATCH 1
#endif
#endif

#include "core/memory.h"
#include "skew/skew.h"

namespace zs {

namespace {

constexpr int32_t kBlockInset = 50;   // pixels between a window's edge and its block
constexpr int32_t kPageMargin = 151;  // the block stops this far from the page's right and bottom

// Sum over the block of |P(x, y) - P(x + dx, y + dy)|, pixel by pixel.
uint64_t BlockDifferencePlain(const MatchPlane& plane, const Rect& block, int32_t dx, int32_t dy) {
    uint64_t s = 0;
    for (int32_t y = block.top; y < block.bottom; ++y) {
        const uint8_t* p = plane.At(block.left, y);
        const uint8_t* q = plane.At(block.left + dx, y + dy);
        for (int32_t i = 0; i < block.Width(); ++i)
            s += static_cast<uint64_t>(std::abs(p[i] - q[i]));
    }
    return s;
}

// The columns of a block in chunks of at most `most` (and, for blocks at
// least `least` wide, at least `least`) bytes: chunk i of n starts at
// width * i / n.
struct Chunks {
    int32_t count;
    int32_t Start(int32_t i, int32_t width) const {
        return static_cast<int32_t>(static_cast<int64_t>(width) * i / count);
    }
};

Chunks ChunksOf(int32_t width, int32_t most) { return Chunks{(width + most - 1) / most}; }

#if defined(ZS_SKEW_SSE2)
// Columns c0 .. c0 + cw - 1 of the block (16 < cw <= 16 NV, or cw == 16),
// eight shifts.  The last vector of a row ends at the chunk's last byte and
// is masked to the bytes the others did not take.
template <int NV, bool Horizontal>
void MatchChunkSse2(const MatchPlane& plane, const Rect& block, int32_t c0, int32_t cw,
                    int32_t distance, const int32_t* shifts, uint64_t* sums) {
    const int32_t tail = cw - 16;
    alignas(16) uint8_t keep[16];
    for (int32_t j = 0; j < 16; ++j) keep[j] = j >= 16 * NV - cw ? 0xFF : 0;
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(keep));
    __m128i acc[kMatchBatch];
    for (int32_t j = 0; j < kMatchBatch; ++j) acc[j] = _mm_setzero_si128();
    const int32_t x = block.left + c0;
    for (int32_t y = block.top; y < block.bottom; ++y) {
        const uint8_t* p = plane.At(x, y);
        __m128i pv[NV];
        for (int32_t v = 0; v < NV - 1; ++v)
            pv[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * v));
        pv[NV - 1] =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + tail)), mask);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
        for (int32_t j = 0; j < kMatchBatch; ++j) {
            const uint8_t* q = Horizontal ? plane.At(x + distance, y + shifts[j])
                                          : plane.At(x - shifts[j], y + distance);
            __m128i s = _mm_sad_epu8(
                pv[NV - 1],
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + tail)), mask));
            for (int32_t v = 0; v < NV - 1; ++v)
                s = _mm_add_epi64(
                    s, _mm_sad_epu8(pv[v],
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * v))));
            acc[j] = _mm_add_epi64(acc[j], s);
        }
    }
    for (int32_t j = 0; j < kMatchBatch; ++j) {
        uint64_t v[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v), acc[j]);
        sums[j] += v[0] + v[1];
    }
}

template <bool Horizontal>
void MatchSse2(const MatchPlane& plane, const Rect& block, int32_t distance, const int32_t* shifts,
               uint64_t* sums) {
    const int32_t width = block.Width();
    const Chunks chunks = ChunksOf(width, 64);
    for (int32_t i = 0; i < chunks.count; ++i) {
        const int32_t c0 = chunks.Start(i, width), cw = chunks.Start(i + 1, width) - c0;
        switch ((cw + 15) / 16) {
            case 1:
                MatchChunkSse2<1, Horizontal>(plane, block, c0, cw, distance, shifts, sums);
                break;
            case 2:
                MatchChunkSse2<2, Horizontal>(plane, block, c0, cw, distance, shifts, sums);
                break;
            case 3:
                MatchChunkSse2<3, Horizontal>(plane, block, c0, cw, distance, shifts, sums);
                break;
            default:
                MatchChunkSse2<4, Horizontal>(plane, block, c0, cw, distance, shifts, sums);
                break;
        }
    }
}
#endif

#if defined(ZS_SKEW_AVX2_DISPATCH)
// As MatchChunkSse2 with 32-byte vectors (32 < cw <= 32 NV, or cw == 32);
// Whole: cw == 32 NV, no mask.
template <int NV, bool Horizontal, bool Whole = false>
__attribute__((target("avx2"))) void MatchChunkAvx2(const MatchPlane& plane, const Rect& block,
                                                    int32_t c0, int32_t cw, int32_t distance,
                                                    const int32_t* shifts, uint64_t* sums) {
    const int32_t tail = cw - 32;
    alignas(32) uint8_t keep[32];
    for (int32_t j = 0; j < 32; ++j) keep[j] = j >= 32 * NV - cw ? 0xFF : 0;
    const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(keep));
    __m256i acc[kMatchBatch];
    for (int32_t j = 0; j < kMatchBatch; ++j) acc[j] = _mm256_setzero_si256();
    const int32_t x = block.left + c0;
    for (int32_t y = block.top; y < block.bottom; ++y) {
        const uint8_t* p = plane.At(x, y);
        __m256i pv[NV];
        for (int32_t v = 0; v < NV - 1; ++v)
            pv[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * v));
        pv[NV - 1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + tail));
        if (!Whole) pv[NV - 1] = _mm256_and_si256(pv[NV - 1], mask);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
        for (int32_t j = 0; j < kMatchBatch; ++j) {
            const uint8_t* q = Horizontal ? plane.At(x + distance, y + shifts[j])
                                          : plane.At(x - shifts[j], y + distance);
            __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + tail));
            if (!Whole) last = _mm256_and_si256(last, mask);
            __m256i s = _mm256_sad_epu8(pv[NV - 1], last);
            for (int32_t v = 0; v < NV - 1; ++v)
                s = _mm256_add_epi64(
                    s, _mm256_sad_epu8(pv[v], _mm256_loadu_si256(
                                                  reinterpret_cast<const __m256i*>(q + 32 * v))));
            acc[j] = _mm256_add_epi64(acc[j], s);
        }
    }
    for (int32_t j = 0; j < kMatchBatch; ++j) {
        uint64_t v[4];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), acc[j]);
        sums[j] += v[0] + v[1] + v[2] + v[3];
    }
}

// Columns 96 .. 99 of a block of 100 columns, eight rows at a time: the
// four bytes of each row are packed side by side, so that one 32-byte
// vector holds them for eight rows; a shift is then a start among the
// packed rows matched.
__attribute__((target("avx2"))) void TailsRowsAvx2(const MatchPlane& plane, const Rect& block,
                                                   int32_t distance, const int32_t* shifts,
                                                   uint64_t* sums) {
    const int32_t h = block.Height(), groups = (h + 7) / 8;
    const uint32_t* own = plane.OwnTails(block);
    const uint32_t* other = plane.OtherTails(block, distance) + kMaxDrift;
    // The rows past the block's last: nothing of their own, and what they
    // are matched with is masked off.
    alignas(32) int32_t keep[8];
    for (int32_t i = 0; i < 8; ++i) keep[i] = h % 8 == 0 || i < h % 8 ? -1 : 0;
    const __m256i lastMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(keep));
    for (int32_t j = 0; j < kMatchBatch; ++j) {
        const uint32_t* q = other + shifts[j];
        __m256i acc = _mm256_setzero_si256();
        for (int32_t g = 0; g < groups; ++g) {
            const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(own + 8 * g));
            __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 8 * g));
            if (g == groups - 1) b = _mm256_and_si256(b, lastMask);
            acc = _mm256_add_epi64(acc, _mm256_sad_epu8(a, b));
        }
        uint64_t v[4];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), acc);
        sums[j] += v[0] + v[1] + v[2] + v[3];
    }
}

// Columns 96 .. 99 of a block of 100 columns matched below it: the eight
// shifts are eight consecutive starts along one row, which one
// multiple-SAD instruction compares with the row's four bytes.  Shifts
// base .. base + 7 are matched; sums[j] gets shift shifts[j].
__attribute__((target("avx2"))) void TailsColumnsAvx2(const MatchPlane& plane, const Rect& block,
                                                      int32_t distance, int32_t base,
                                                      const int32_t* shifts, uint64_t* sums) {
    const int32_t x = block.left + 96;
    const uint32_t* own = plane.OwnTails(block);
    const __m128i zero = _mm_setzero_si128();
    __m128i low = zero, high = zero, part = zero;  // 32-bit totals, and 16-bit ones of <= 64 rows
    int32_t rows = 0;
    for (int32_t y = block.top; y < block.bottom; ++y) {
        // Lane i: the four bytes at shift base + 7 - i.
        const __m128i along = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(plane.At(x - (base + 7), y + distance)));
        part = _mm_add_epi16(
            part, _mm_mpsadbw_epu8(along,
                                   _mm_cvtsi32_si128(static_cast<int32_t>(own[y - block.top])), 0));
        if (++rows == 64 || y + 1 == block.bottom) {  // 64 x 4 x 255 still fits 16 bits
            low = _mm_add_epi32(low, _mm_unpacklo_epi16(part, zero));
            high = _mm_add_epi32(high, _mm_unpackhi_epi16(part, zero));
            part = zero;
            rows = 0;
        }
    }
    uint32_t total[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(total), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(total + 4), high);
    for (int32_t j = 0; j < kMatchBatch; ++j) sums[j] += total[base + 7 - shifts[j]];
}

// A block of exactly 100 columns, as every window placed on a page of at
// least 300 pixels a side has: 96 columns as three whole vectors a row,
// the last four packed.  false when the block or the shifts do not suit.
template <bool Horizontal>
__attribute__((target("avx2"))) bool Match100Avx2(const MatchPlane& plane, const Rect& block,
                                                  int32_t distance, const int32_t* shifts,
                                                  uint64_t* sums) {
    if (block.Width() != 100 || block.Height() > MatchPlane::kPackedRows) return false;
    int32_t lo = shifts[0], hi = shifts[0];
    for (int32_t j = 1; j < kMatchBatch; ++j) {
        lo = std::min(lo, shifts[j]);
        hi = std::max(hi, shifts[j]);
    }
    if (lo < -kMaxDrift || hi > kMaxDrift) return false;
    // The eight starts read along a row: within the offsets' reach.
    const int32_t base = std::min(lo, kMaxDrift - 7);
    if (!Horizontal && hi > base + 7) return false;
    MatchChunkAvx2<3, Horizontal, true>(plane, block, 0, 96, distance, shifts, sums);
    if (Horizontal)
        TailsRowsAvx2(plane, block, distance, shifts, sums);
    else
        TailsColumnsAvx2(plane, block, distance, base, shifts, sums);
    return true;
}

template <bool Horizontal>
__attribute__((target("avx2"))) void MatchAvx2(const MatchPlane& plane, const Rect& block,
                                               int32_t distance, const int32_t* shifts,
                                               uint64_t* sums) {
    const int32_t width = block.Width();
    const Chunks chunks = ChunksOf(width, 128);
    for (int32_t i = 0; i < chunks.count; ++i) {
        const int32_t c0 = chunks.Start(i, width), cw = chunks.Start(i + 1, width) - c0;
        switch ((cw + 31) / 32) {
            case 1:
                MatchChunkAvx2<1, Horizontal>(plane, block, c0, cw, distance, shifts, sums);
                break;
            case 2:
                MatchChunkAvx2<2, Horizontal>(plane, block, c0, cw, distance, shifts, sums);
                break;
            case 3:
                MatchChunkAvx2<3, Horizontal>(plane, block, c0, cw, distance, shifts, sums);
                break;
            default:
                MatchChunkAvx2<4, Horizontal>(plane, block, c0, cw, distance, shifts, sums);
                break;
        }
    }
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// The middle bytes of pixels x0 .. x1 - 1 of a colour row, sixteen pixels
// (48 bytes, three loads) at a time, each load's middle bytes shuffled into
// place; the rest one by one.  Reads only the bytes of those pixels.
__attribute__((target("avx2"))) void MiddleBytesAvx2(const uint8_t* src, int32_t x0, int32_t x1,
                                                     uint8_t* dst) {
    const __m128i pick0 =
        _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i pick1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i pick2 =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    int32_t x = x0;
    for (; x + 16 <= x1; x += 16, dst += 16) {
        const uint8_t* p = src + 3 * static_cast<std::ptrdiff_t>(x);
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst),
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, pick0), _mm_shuffle_epi8(v1, pick1)),
                         _mm_shuffle_epi8(v2, pick2)));
    }
    for (; x < x1; ++x) *dst++ = src[3 * static_cast<std::ptrdiff_t>(x) + 1];
}
#endif

}  // namespace

Rect MatchRegion(const Rect& block) {
    return Rect{block.left - kMaxDrift, block.top - kMaxDrift, block.right + kMatchDistance,
                block.bottom + kMatchDistance};
}

MatchPlane::~MatchPlane() { ZsFree(copy_); }

bool MatchPlane::Make(const MatchPage& page, const Rect& region) {
    const bool onPage = region.left >= 0 && region.top >= 0 && region.right <= page.width &&
                        region.bottom <= page.height;
    if (page.bitsPerPixel != 1 && page.bitsPerPixel != 24 && onPage) {
        rows_ = page.rows;  // one byte per pixel, read in place
        return true;
    }
    // A region reaching past the page (a sharpening block, whose pixels
    // compared all lie on the page) is copied with zeros beyond the page:
    // only the whole-vector reads of the matcher touch them, and they
    // count nothing from there.
    ox_ = region.left;
    oy_ = region.top;
    const std::size_t stride = static_cast<std::size_t>(region.Width());
    const std::size_t height = static_cast<std::size_t>(region.Height());
    // The bytes, then (aligned) the row pointers.
    const std::size_t bytes =
        (stride * height + alignof(uint8_t*) - 1) / alignof(uint8_t*) * alignof(uint8_t*);
    copy_ = ZsMalloc(bytes + height * sizeof(uint8_t*));
    if (copy_ == nullptr) return false;
    uint8_t* base = static_cast<uint8_t*>(copy_);
    auto** rows = reinterpret_cast<const uint8_t**>(base + bytes);
    for (int32_t y = region.top; y < region.bottom; ++y) {
        uint8_t* dst = base + static_cast<std::size_t>(y - oy_) * stride;
        rows[y - oy_] = dst;
        if (!onPage) {
            std::memset(dst, 0, stride);
            if (y < 0 || y >= page.height) continue;
            const int32_t x0 = std::max(region.left, 0), x1 = std::min(region.right, page.width);
            const uint8_t* src = page.rows[y];
            dst += x0 - region.left;
            for (int32_t x = x0; x < x1; ++x)
                *dst++ = page.bitsPerPixel == 24 ? src[3 * x + 1]
                         : page.bitsPerPixel == 1 ? (PixelAt(src, x) ? 1 : 0)
                                                  : src[x];
            continue;
        }
        const uint8_t* src = page.rows[y];
        if (page.bitsPerPixel == 24) {
#if defined(ZS_SKEW_AVX2_DISPATCH)
            if (SkewKernelsInUse() == SkewKernels::Best && HaveAvx2()) {
                MiddleBytesAvx2(src, region.left, region.right, dst);
                continue;
            }
#endif
            for (int32_t x = region.left; x < region.right; ++x) *dst++ = src[3 * x + 1];
        } else {
            for (int32_t x = region.left; x < region.right; ++x) *dst++ = PixelAt(src, x) ? 1 : 0;
        }
    }
    rows_ = rows;
    return true;
}

bool MatchPlane::Uniform(const Rect& region) const {
    const uint8_t v = *At(region.left, region.top);
    const int32_t n = region.Width();
#if defined(ZS_SKEW_SSE2)
    const __m128i all = _mm_set1_epi8(static_cast<char>(v));
#endif
    for (int32_t y = region.top; y < region.bottom; ++y) {
        const uint8_t* p = At(region.left, y);
        int32_t i = 0;
#if defined(ZS_SKEW_SSE2)
        __m128i diff = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16)
            diff = _mm_or_si128(
                diff, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), all));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
        uint32_t rest = 0;
        for (; i < n; ++i) rest |= static_cast<uint32_t>(p[i] ^ v);
        if (rest != 0) return false;
    }
    return true;
}

const uint32_t* MatchPlane::OwnTails(const Rect& block) const {
    if (!tails_.own || !(tails_.block == block)) {
        const int32_t h = block.Height();
        for (int32_t i = 0; i < h; ++i)
            std::memcpy(&tails_.ownRows[i], At(block.left + 96, block.top + i), 4);
        for (int32_t i = h; i < (h + 7) / 8 * 8; ++i) tails_.ownRows[i] = 0;
        if (!(tails_.block == block)) tails_.other = false;
        tails_.block = block;
        tails_.own = true;
    }
    return tails_.ownRows;
}

const uint32_t* MatchPlane::OtherTails(const Rect& block, int32_t distance) const {
    if (!tails_.other || !(tails_.block == block) || tails_.distance != distance) {
        if (!(tails_.block == block)) tails_.own = false;
        const int32_t rows = block.Height() + 2 * kMaxDrift;
        for (int32_t i = 0; i < rows; ++i)
            std::memcpy(&tails_.otherRows[i],
                        At(block.left + distance + 96, block.top - kMaxDrift + i), 4);
        for (int32_t i = rows; i < rows + 16; ++i) tails_.otherRows[i] = 0;
        tails_.block = block;
        tails_.distance = distance;
        tails_.other = true;
    }
    return tails_.otherRows;
}

void MatchShifts(const MatchPlane& plane, const Rect& block, bool horizontal, int32_t distance,
                 const int32_t* shifts, int32_t count, uint64_t* sums) {
    if (count <= 0) return;
    // A batch is always eight shifts; a short one repeats its last.
    int32_t batch[kMatchBatch];
    uint64_t got[kMatchBatch] = {};
    for (int32_t j = 0; j < kMatchBatch; ++j) batch[j] = shifts[std::min(j, count - 1)];
    [[maybe_unused]] const SkewKernels kernels = SkewKernelsInUse();
    [[maybe_unused]] const int32_t width = block.Width();
    bool done = false;
#if defined(ZS_SKEW_AVX2_DISPATCH)
    if (!done && kernels == SkewKernels::Best && HaveAvx2() && width >= 32) {
        done = horizontal ? Match100Avx2<true>(plane, block, distance, batch, got)
                          : Match100Avx2<false>(plane, block, distance, batch, got);
        if (!done) {
            if (horizontal)
                MatchAvx2<true>(plane, block, distance, batch, got);
            else
                MatchAvx2<false>(plane, block, distance, batch, got);
            done = true;
        }
    }
#endif
#if defined(ZS_SKEW_SSE2)
    if (!done && kernels != SkewKernels::Portable && width >= 16) {
        if (horizontal)
            MatchSse2<true>(plane, block, distance, batch, got);
        else
            MatchSse2<false>(plane, block, distance, batch, got);
        done = true;
    }
#endif
    if (!done) {
        for (int32_t j = 0; j < count; ++j)
            got[j] = horizontal ? BlockDifferencePlain(plane, block, distance, batch[j])
                                : BlockDifferencePlain(plane, block, -batch[j], distance);
    }
    for (int32_t j = 0; j < count; ++j) sums[j] += got[j];
}

namespace {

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

void MatchOffsets(const MatchPlane& plane, const Rect& block, int32_t from, int32_t to, double* a,
                  double* b) {
    for (int32_t k = from; k < to; k += kMatchBatch) {
        const int32_t n = std::min(kMatchBatch, to - k);
        int32_t drift[kMatchBatch];
        for (int32_t j = 0; j < n; ++j) drift[j] = k + j - kMaxDrift;
        if (a != nullptr) {
            uint64_t sums[kMatchBatch] = {};
            MatchShifts(plane, block, true, kMatchDistance, drift, n, sums);
            for (int32_t j = 0; j < n; ++j) a[k + j] = static_cast<double>(sums[j]);
        }
        if (b != nullptr) {
            uint64_t sums[kMatchBatch] = {};
            MatchShifts(plane, block, false, kMatchDistance, drift, n, sums);
            for (int32_t j = 0; j < n; ++j) b[k + j] = static_cast<double>(sums[j]);
        }
    }
}

void ScaleSwings(SkewWindow* w) {
    // Swings measured against the joint range of both curves.  Two flat,
    // equal curves have no swing at all (and no range to divide by).
    const double joint = std::max(w->a.max, w->b.max) - std::min(w->a.min, w->b.min);
    if (joint > 0.0) {
        w->a.meanSwing /= joint;
        w->b.meanSwing /= joint;
    }
}

int32_t AnalyseWindow(const MatchPage& page, SkewWindow* w) {
    ClearCurve(&w->a);
    ClearCurve(&w->b);
    const Rect block = MatchBlock(page, w->box);
    if (block.Width() > 0 && block.Height() > 0) {
        const Rect region = MatchRegion(block);
        MatchPlane plane;
        if (!plane.Make(page, region)) return 4;
        if (!plane.Uniform(region)) MatchOffsets(plane, block, 0, kMatchOffsets, w->a.d, w->b.d);
    }
    CurveStats(&w->a);
    CurveStats(&w->b);
    ScaleSwings(w);
    return 0;
}

Rect RefineBlock(const MatchPage& page, const Rect& window, bool horizontal, int32_t distance) {
    const Rect own{window.left + kBlockInset, window.top + kBlockInset,
                   window.right - kMatchDistance, window.bottom - kMatchDistance};
    const int32_t along = distance * kMaxDrift / kMatchDistance;  // the largest drift
    const Rect reach = horizontal ? Rect{own.left, own.top - along, own.right + distance, own.bottom + along}
                                  : Rect{own.left - along, own.top, own.right + along, own.bottom + distance};
    const bool onPage = reach.left >= 0 && reach.top >= 0 && reach.right <= page.width &&
                        reach.bottom <= page.height;
    return onPage ? own : MatchBlock(page, window);
}

int32_t AddRefinedCurve(const MatchPage& page, const SkewWindow& w, int32_t distance, double* sum) {
    const Rect block = RefineBlock(page, w.box, w.choice == 1, distance);
    if (block.Width() <= 0 || block.Height() <= 0) return 0;
    const Rect region = MatchRegion(block);
    MatchPlane plane;
    if (!plane.Make(page, region)) return 4;
    if (plane.Uniform(region)) return 0;
    // The drift of offset k over 150 pixels, scaled to this distance: it
    // grows with k and repeats where the scaled steps are shorter than one
    // pixel, and each drift is matched once.
    int32_t drifts[kMatchOffsets], index[kMatchOffsets], count = 0;
    for (int32_t k = 0; k < kMatchOffsets; ++k) {
        const int32_t drift = distance * (k - kMaxDrift) / kMatchDistance;
        if (count == 0 || drifts[count - 1] != drift) drifts[count++] = drift;
        index[k] = count - 1;
    }
    double diff[kMatchOffsets];
    for (int32_t i = 0; i < count; i += kMatchBatch) {
        const int32_t n = std::min(kMatchBatch, count - i);
        uint64_t sums[kMatchBatch] = {};
        MatchShifts(plane, block, w.choice == 1, distance, drifts + i, n, sums);
        for (int32_t j = 0; j < n; ++j) diff[i + j] = static_cast<double>(sums[j]);
    }
    for (int32_t k = 0; k < kMatchOffsets; ++k) sum[k] += diff[index[k]];
    return 0;
}

}  // namespace zs
