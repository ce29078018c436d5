// pixels.cpp - packing one-byte-per-pixel pages into bit rows and back.
//
// A 300 dpi A4 page is 8.7 million pixels; packing it a pixel at a time
// costs more than some of the analyses it feeds.  Rows whose pixels are
// adjacent bytes are therefore packed sixteen pixels per step with SSE2
// (a compare against zero or against the threshold, then one movemask), or
// eight per step with a multiply that gathers the low bit of eight bytes
// into one byte on other processors.  Strided views and RGB pages go pixel
// by pixel.  PackViewPlain is the per-pixel reading the fast path must
// always agree with.
#include "pixels.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zefseg_py {

namespace {

// Byte b with its bit order reversed: movemask gives the leftmost pixel in
// the least significant bit, the page wants it in the most significant.
struct ReverseTable {
    uint8_t v[256];
    constexpr ReverseTable() : v() {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int i = 0; i < 8; ++i)
                if (b & (1 << i)) r |= 0x80 >> i;
            v[b] = static_cast<uint8_t>(r);
        }
    }
};
constexpr ReverseTable kReverse;

// The eight pixels of byte b as eight bytes of 0 or 1, leftmost first in
// memory (little-endian words are assembled byte by byte, so any host).
struct SpreadTable {
    uint8_t v[256][8];
    constexpr SpreadTable() : v() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) v[b][i] = static_cast<uint8_t>((b >> (7 - i)) & 1);
    }
};
constexpr SpreadTable kSpread;

bool IsInk(const uint8_t* px, InkRule rule, int32_t threshold) {
    switch (rule) {
        case InkRule::NonZero:
            return *px != 0;
        case InkRule::DarkerThan:
            return *px < threshold;
        case InkRule::RgbDarkerThan:
            return Luma(px[0], px[1], px[2]) < threshold;
    }
    return false;
}

// Pixels x0 .. width-1 of one row, one at a time, into dst (already
// cleared from byte x0/8 on, x0 a multiple of 8).
void PackTail(const uint8_t* src, ptrdiff_t colStep, int32_t x0, int32_t width, InkRule rule,
              int32_t threshold, uint8_t* dst) {
    for (int32_t x = x0; x < width; ++x)
        if (IsInk(src + x * colStep, rule, threshold))
            dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
}

#if defined(__SSE2__)
// Adjacent bytes, sixteen at a time.  `dark` is true for grey levels:
// ink is v < threshold, tested as min(v, threshold - 1) == v.
int32_t PackRowWide(const uint8_t* src, int32_t width, bool dark, int32_t threshold,
                    uint8_t* dst) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi8(static_cast<char>(threshold - 1));
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i ink = dark ? _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)
                           : _mm_xor_si128(_mm_cmpeq_epi8(v, zero), _mm_set1_epi8(-1));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(ink));
        dst[x >> 3] = kReverse.v[m & 0xFF];
        dst[(x >> 3) + 1] = kReverse.v[m >> 8];
    }
    return x;
}
#else
// Adjacent bytes, eight at a time: each byte is first reduced to 0 or 1,
// then one multiply moves bit 0 of byte i to bit 63 - i (no two partial
// products meet, so nothing carries into the top byte).
int32_t PackRowWide(const uint8_t* src, int32_t width, bool dark, int32_t threshold,
                    uint8_t* dst) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            uint64_t bit = dark ? (src[x + i] < threshold) : (src[x + i] != 0);
            v |= bit << (8 * i);
        }
        dst[x >> 3] = static_cast<uint8_t>((v * 0x8040201008040201ull) >> 56);
    }
    return x;
}
#endif

std::unique_ptr<Bitmap> NewBitmapFor(const SampleView& view, bool clear = true) {
    if (view.width <= 0 || view.height <= 0) throw std::invalid_argument("empty page");
    return std::make_unique<Bitmap>(view.width, view.height, clear);
}

}  // namespace

int32_t BilevelStride(int32_t width) {
    int64_t stride = ((static_cast<int64_t>(width) + 31) / 32) * 4;
    if (width <= 0 || stride > std::numeric_limits<int32_t>::max())
        throw std::invalid_argument("page width out of range");
    return static_cast<int32_t>(stride);
}

Bitmap::Bitmap(int32_t width, int32_t height, bool clear)
    : width_(width), height_(height), stride_(BilevelStride(width)) {
    if (height <= 0) throw std::invalid_argument("page height out of range");
    bits_.reset(clear ? new uint8_t[size()]() : new uint8_t[size()]);
    rows_.reset(new uint8_t*[static_cast<size_t>(height)]);
    for (int32_t y = 0; y < height; ++y) rows_[y] = row(y);
}

std::unique_ptr<Bitmap> Bitmap::Clone() const {
    auto copy = std::make_unique<Bitmap>(width_, height_);
    std::memcpy(copy->data(), data(), size());
    return copy;
}

std::unique_ptr<Bitmap> PackView(const SampleView& view, InkRule rule, int32_t threshold) {
    if (rule != InkRule::NonZero && threshold <= 0) return NewBitmapFor(view);  // nothing is darker than black
    if (rule == InkRule::DarkerThan && threshold > 255) {                        // everything is
        auto page = NewBitmapFor(view);
        const int32_t full = view.width / 8;
        const uint8_t last = static_cast<uint8_t>(0xFF00 >> (view.width & 7));
        for (int32_t y = 0; y < view.height; ++y) {
            std::memset(page->row(y), 0xFF, static_cast<size_t>(full));
            if (view.width & 7) page->row(y)[full] = last;
        }
        return page;
    }
    const bool wide = view.colStep == 1 && rule != InkRule::RgbDarkerThan;
    const bool dark = rule == InkRule::DarkerThan;
    // The wide path stores whole bytes; only the rest of each row (the last
    // pixels and the padding) needs clearing first, not the whole page.
    auto page = NewBitmapFor(view, /*clear=*/false);
    for (int32_t y = 0; y < view.height; ++y) {
        const uint8_t* src = view.data + y * view.rowStep;
        uint8_t* dst = page->row(y);
        int32_t x = wide ? PackRowWide(src, view.width, dark, threshold, dst) : 0;
        std::memset(dst + (x >> 3), 0, static_cast<size_t>(page->stride() - (x >> 3)));
        PackTail(src, view.colStep, x, view.width, rule, threshold, dst);
    }
    return page;
}

std::unique_ptr<Bitmap> PackViewPlain(const SampleView& view, InkRule rule, int32_t threshold) {
    auto page = NewBitmapFor(view);
    for (int32_t y = 0; y < view.height; ++y)
        for (int32_t x = 0; x < view.width; ++x)
            if (IsInk(view.data + y * view.rowStep + x * view.colStep, rule, threshold))
                page->row(y)[x >> 3] = static_cast<uint8_t>(page->row(y)[x >> 3] | (0x80 >> (x & 7)));
    return page;
}

std::unique_ptr<Bitmap> FromPackedRows(const uint8_t* data, int32_t width, int32_t height,
                                       size_t rowBytes) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("empty page");
    const size_t used = (static_cast<size_t>(width) + 7) / 8;
    if (rowBytes < used) throw std::invalid_argument("packed rows too short");
    auto page = std::make_unique<Bitmap>(width, height);
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((width - 1) & 7) + 1));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* dst = page->row(y);
        std::memcpy(dst, data + static_cast<size_t>(y) * rowBytes, used);
        dst[used - 1] &= lastMask;
    }
    return page;
}

void UnpackBitmap(const Bitmap& page, uint8_t* out) {
    const int32_t w = page.width();
    const int32_t fullBytes = w / 8;
    for (int32_t y = 0; y < page.height(); ++y) {
        const uint8_t* src = page.row(y);
        uint8_t* dst = out + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t b = 0; b < fullBytes; ++b) std::memcpy(dst + 8 * b, kSpread.v[src[b]], 8);
        for (int32_t x = fullBytes * 8; x < w; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

}  // namespace zefseg_py
