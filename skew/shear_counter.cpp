// shear_counter.cpp - blank counts of sheared profiles from a table of
// running row ink (see shear_counter.h), with 16- and 32-byte vectors.
//
// A table is built 32 (or 16) rows (or columns) at a time, their running
// ink one vector of bytes: for the column profiles each row of the copy
// adds its bits, spread to one byte per column; for the row profiles a
// byte transposition of the copy gives each column's bits over the rows,
// one byte per row, and their top bits are added.  A profile then costs two
// loads, a subtraction and a saturating addition per run and per 32 (16)
// entries, and its blank count is read off the bits of the entries that
// reach kBlankInk: the blanks between the first and the last inked entry
// are the entries between them that are not inked.
#include "skew/shear_counter.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "skew/byte_transpose.h"
#include "skew/skew.h"

#if defined(__SSE2__)
#define ZS_SKEW_SHEAR_SSE2 1
#if defined(ZS_SKEW_BYTE_TRANSPOSE_AVX2)
#define ZS_SKEW_SHEAR_AVX2 1  // the 32-byte form, chosen at run time
#endif
#endif

namespace zs {

namespace {

constexpr int32_t kLongestPart = 255;  // columns whose ink one byte still holds exactly
constexpr int32_t kTableRows = 32;     // rows of the table are kept in multiples of this

int32_t TablePitch(int32_t rows) {
    // Room for the last vector of entries to reach 31 rows past the last.
    return (rows + kTableRows - 1) / kTableRows * kTableRows + kTableRows;
}

int32_t CountBits(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int32_t>((x * 0x01010101u) >> 24);
}

int32_t LowestBit(uint32_t x) {  // x != 0
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz(x);
#else
    int32_t i = 0;
    while ((x & 1u) == 0) x >>= 1, ++i;
    return i;
#endif
}

int32_t HighestBit(uint32_t x) {  // x != 0
#if defined(__GNUC__) || defined(__clang__)
    return 31 - __builtin_clz(x);
#else
    int32_t i = 31;
    while ((x & 0x80000000u) == 0) x <<= 1, --i;
    return i;
#endif
}

// The blank count from the inked entries found so far.
struct InkedEntries {
    int32_t first = -1, last = -1, count = 0;

    // Entries k .. k + 31 (bit i: entry k + i reaches kBlankInk).
    void Add(int32_t k, uint32_t bits) {
        if (bits == 0) return;
        if (first < 0) first = k + LowestBit(bits);
        last = k + HighestBit(bits);
        count += CountBits(bits);
    }
    int32_t BlankInside() const { return first < 0 ? 0 : (last - first) - (count - 1); }
};

uint32_t FirstBits(int32_t n) { return n >= 32 ? ~0u : (1u << n) - 1u; }

#if defined(ZS_SKEW_SHEAR_SSE2)
// Column tables: row y of the copy adds its bits to the running ink of
// columns r .. r + 15.  Rows past the copy's width stay zero (its slack).
void BuildColumnsSse2(const BitWindow& plain, uint8_t* table, int32_t pitch) {
    const __m128i bit = _mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    for (int32_t r = 0; r < pitch; r += 16) {
        __m128i acc = _mm_setzero_si128();
        uint8_t* out = table + r;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), acc);
        const uint8_t* src = plain.Row(0) + r / 8;
        for (int32_t y = 0; y < plain.Height(); ++y, src += plain.Stride()) {
            uint16_t w;
            std::memcpy(&w, src, sizeof w);
            // Byte 0 (columns r .. r + 7) to lanes 0 .. 7, byte 1 to lanes 8 .. 15.
            __m128i v = _mm_cvtsi32_si128(w);
            v = _mm_unpacklo_epi8(v, v);
            v = _mm_unpacklo_epi16(v, v);
            v = _mm_unpacklo_epi32(v, v);
            v = _mm_cmpeq_epi8(_mm_and_si128(v, bit), bit);
            acc = _mm_sub_epi8(acc, v);  // + 1 where the pixel is ink
            out += pitch;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), acc);
        }
    }
}

// Row tables: sixteen rows of the copy at a time, their bytes turned so
// that one vector holds one byte column of all sixteen; the top bits of its
// bytes are the column 8 c of the sixteen rows, and each doubling of the
// bytes brings up the next column.
void BuildRowsSse2(const BitWindow& plain, uint8_t* table, int32_t pitch, int32_t rows) {
    const int32_t width = plain.Width(), bytes = (width + 7) / 8;
    for (int32_t r = 0; r < rows; r += 16) {
        __m128i acc = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + r), acc);
        for (int32_t c0 = 0; c0 < bytes; c0 += 16) {
            __m128i v[16];
            for (int32_t j = 0; j < 16; ++j)
                v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                    plain.Row(0) + static_cast<std::ptrdiff_t>(r + j) * plain.Stride() + c0));
            TransposeBytes(v);
            const int32_t columns = std::min(128, width - 8 * c0);
            uint8_t* out = table + static_cast<std::ptrdiff_t>(8 * c0 + 1) * pitch + r;
            for (int32_t i = 0; i < columns; ++i, out += pitch) {
                // A byte's top bit makes it negative; doubling brings up the next.
                __m128i& x = v[i >> 3];
                acc = _mm_sub_epi8(acc, _mm_cmpgt_epi8(_mm_setzero_si128(), x));
                x = _mm_add_epi8(x, x);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), acc);
            }
        }
    }
}

int32_t CountSse2(const uint8_t* base, const int32_t* offsets, int32_t parts, int32_t count) {
    const __m128i five = _mm_set1_epi8(kBlankInk - 1), zero = _mm_setzero_si128();
    InkedEntries inked;
    for (int32_t k = 0; k < count; k += 16) {
        const uint8_t* b = base + k;
        __m128i e = zero;
        for (int32_t p = 0; p < parts; ++p) {
            const __m128i hi =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + offsets[2 * p]));
            const __m128i lo =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + offsets[2 * p + 1]));
            e = _mm_adds_epu8(e, _mm_sub_epi8(hi, lo));
        }
        const uint32_t blank =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(e, five), zero)));
        inked.Add(k, ~blank & 0xFFFFu & FirstBits(count - k));
    }
    return inked.BlankInside();
}
#endif

#if defined(ZS_SKEW_SHEAR_AVX2)
__attribute__((target("avx2"))) void BuildColumnsAvx2(const BitWindow& plain, uint8_t* table,
                                                      int32_t pitch) {
    // Lane i takes byte i / 8 of the four bytes (columns r .. r + 31) and
    // tests bit 7 - i % 8 of it.
    const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                          2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit =
        _mm256_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32,
                         16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    for (int32_t r = 0; r < pitch; r += 32) {
        __m256i acc = _mm256_setzero_si256();
        uint8_t* out = table + r;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), acc);
        const uint8_t* src = plain.Row(0) + r / 8;
        for (int32_t y = 0; y < plain.Height(); ++y, src += plain.Stride()) {
            int32_t w;
            std::memcpy(&w, src, sizeof w);
            __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32(w), pick);
            v = _mm256_cmpeq_epi8(_mm256_and_si256(v, bit), bit);
            acc = _mm256_sub_epi8(acc, v);  // + 1 where the pixel is ink
            out += pitch;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), acc);
        }
    }
}

// As BuildRowsSse2 with 32 rows: rows r .. r + 15 in the low halves of the
// vectors, r + 16 .. r + 31 in the high halves.
__attribute__((target("avx2"))) void BuildRowsAvx2(const BitWindow& plain, uint8_t* table,
                                                   int32_t pitch, int32_t rows) {
    const int32_t width = plain.Width(), bytes = (width + 7) / 8;
    const std::ptrdiff_t stride = plain.Stride();
    for (int32_t r = 0; r < rows; r += 32) {
        __m256i acc = _mm256_setzero_si256();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(table + r), acc);
        const uint8_t* src = plain.Row(0) + r * stride;
        uint8_t* out = table + pitch + r;
        for (int32_t c0 = 0; c0 < bytes; c0 += 16) {
            __m256i v[16];
            for (int32_t j = 0; j < 16; ++j) {
                const __m128i lo =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j * stride + c0));
                const __m128i hi =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (j + 16) * stride + c0));
                v[j] = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
            }
            TransposeBytes(v);
            const int32_t columns = std::min(128, width - 8 * c0);
            const __m256i zero = _mm256_setzero_si256();
            int32_t i = 0;
            for (; i + 8 <= columns; i += 8) {
                // A byte's top bit makes it negative; doubling brings up the next.
                __m256i x = v[i >> 3];
                for (int32_t b = 0; b < 8; ++b, out += pitch) {
                    acc = _mm256_sub_epi8(acc, _mm256_cmpgt_epi8(zero, x));
                    x = _mm256_add_epi8(x, x);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), acc);
                }
            }
            if (i < columns) {
                __m256i x = v[i >> 3];
                for (; i < columns; ++i, out += pitch) {
                    acc = _mm256_sub_epi8(acc, _mm256_cmpgt_epi8(zero, x));
                    x = _mm256_add_epi8(x, x);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), acc);
                }
            }
        }
    }
}

__attribute__((target("avx2"))) int32_t CountAvx2(const uint8_t* base, const int32_t* offsets,
                                                  int32_t parts, int32_t count) {
    const __m256i five = _mm256_set1_epi8(kBlankInk - 1), zero = _mm256_setzero_si256();
    InkedEntries inked;
    for (int32_t k = 0; k < count; k += 32) {
        const uint8_t* b = base + k;
        __m256i e = zero;
        for (int32_t p = 0; p < parts; ++p) {
            const __m256i hi =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + offsets[2 * p]));
            const __m256i lo =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + offsets[2 * p + 1]));
            e = _mm256_adds_epu8(e, _mm256_sub_epi8(hi, lo));
        }
        const uint32_t blank = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_subs_epu8(e, five), zero)));
        inked.Add(k, ~blank & FirstBits(count - k));
    }
    return inked.BlankInside();
}

bool UseAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have && SkewKernelsInUse() == SkewKernels::Best;
}
#endif

}  // namespace

bool ShearCounter::Available() {
#if defined(ZS_SKEW_SHEAR_SSE2)
    return SkewKernelsInUse() != SkewKernels::Portable;
#else
    return false;
#endif
}

bool ShearCounter::Shape(int32_t width, int32_t height) {
    const int32_t w = std::max(width, 0), h = std::max(height, 0);
    const int32_t pitch = TablePitch(h);
    const int32_t maxParts = w + w / kLongestPart + 1;
    const std::size_t tableBytes =
        static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(pitch);
    const std::size_t runBytes = static_cast<std::size_t>(w) * sizeof(StaircaseRun);
    const std::size_t offsetBytes = static_cast<std::size_t>(maxParts) * 2 * sizeof(int32_t);
    const std::size_t shiftBytes = static_cast<std::size_t>(w) * sizeof(int16_t);
    const std::size_t need = tableBytes + runBytes + offsetBytes + shiftBytes;
    if (need > capacity_) {
        Release();
        block_ = static_cast<uint8_t*>(ZsMalloc(need));
        if (block_ == nullptr) return false;
        capacity_ = need;
    }
    width_ = w;
    height_ = h;
    pitch_ = pitch;
    // The table's size is a multiple of 32 bytes, so what follows it stays
    // aligned for its entries.
    table_ = block_;
    runs_ = reinterpret_cast<StaircaseRun*>(block_ + tableBytes);
    offsets_ = reinterpret_cast<int32_t*>(block_ + tableBytes + runBytes);
    shifts_ = reinterpret_cast<int16_t*>(block_ + tableBytes + runBytes + offsetBytes);
    return true;
}

bool ShearCounter::Reserve(int32_t width, int32_t height) {
    if (!Shape(width, height)) return false;
    width_ = height_ = pitch_ = 0;
    return true;
}

void ShearCounter::Release() {
    ZsFree(block_);
    block_ = nullptr;
    capacity_ = 0;
    table_ = nullptr;
    runs_ = nullptr;
    offsets_ = nullptr;
    shifts_ = nullptr;
    width_ = height_ = pitch_ = 0;
}

bool ShearCounter::BuildColumns(const BitWindow& plain) {
    if (!Shape(plain.Height(), plain.Width())) return false;
    if (height_ == 0) return true;
#if defined(ZS_SKEW_SHEAR_AVX2)
    if (UseAvx2()) {
        BuildColumnsAvx2(plain, table_, pitch_);
        return true;
    }
#endif
#if defined(ZS_SKEW_SHEAR_SSE2)
    BuildColumnsSse2(plain, table_, pitch_);
#endif
    return true;
}

bool ShearCounter::BuildRows(const BitWindow& plain) {
    if (!Shape(plain.Width(), plain.Height())) return false;
    if (height_ == 0) return true;
    // The copy's rows come in blocks of 32 (its padding rows are blank);
    // the table's rows past them only ever read as blank.
    const int32_t rows = (height_ + 31) / 32 * 32;
    for (int32_t x = 0; x <= width_; ++x)
        std::memset(table_ + static_cast<std::ptrdiff_t>(x) * pitch_ + rows, 0,
                    static_cast<std::size_t>(pitch_ - rows));
#if defined(ZS_SKEW_SHEAR_AVX2)
    if (UseAvx2()) {
        BuildRowsAvx2(plain, table_, pitch_, rows);
        return true;
    }
#endif
#if defined(ZS_SKEW_SHEAR_SSE2)
    BuildRowsSse2(plain, table_, pitch_, rows);
#endif
    return true;
}

int32_t ShearCounter::ShearedBlankInside(int32_t a, int32_t first, int32_t count) {
    if (count <= 0 || height_ == 0 || width_ == 0) return 0;  // no width: no ink anywhere
    const int32_t s0 = a > 0 ? 0 : (a < 0 ? -a : a);
    const int32_t runs = StaircaseRuns(width_, a, shifts_, runs_);
    int32_t parts = 0;
    for (int32_t j = 0; j < runs; ++j) {
        const int32_t v = runs_[j].v;
        for (int32_t xs = runs_[j].xs; xs < runs_[j].xe; ++parts) {
            const int32_t xe = std::min(runs_[j].xe, xs + kLongestPart);
            offsets_[2 * parts] = xe * pitch_ + v;
            offsets_[2 * parts + 1] = xs * pitch_ + v;
            xs = xe;
        }
    }
    [[maybe_unused]] const uint8_t* base = table_ + (first - s0);
#if defined(ZS_SKEW_SHEAR_AVX2)
    if (UseAvx2()) return CountAvx2(base, offsets_, parts, count);
#endif
#if defined(ZS_SKEW_SHEAR_SSE2)
    return CountSse2(base, offsets_, parts, count);
#else
    return 0;  // never asked: Available() is false
#endif
}

}  // namespace zs
