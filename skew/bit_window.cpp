// bit_window.cpp - the working copy of a bilevel window and its sheared
// profiles, counted a word at a time.
//
// The staircase of a trial shear is constant over runs of columns; each run
// reads one row of the copy.  A run is cut into pieces of at most 64
// columns that start at a byte boundary, so the ink of a piece is the
// population count of one 64-bit load under a mask.  The counts are the
// same as reading the pixels one by one; only the work is grouped.
//
// Two shortcuts decide an entry of the blank count without reading all of
// it, and both give the very classification the full count would: an
// entry stops being counted once it holds kBlankInk pixels, and an entry
// whose staircase crosses rows that hold fewer than kBlankInk pixels in
// all is blank without a look at its pieces (the staircase visits each of
// its rows along part of the width only).
#include "skew/bit_window.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZS_SKEW_SSE2_COPY 1
#if defined(__GNUC__) || defined(__clang__)
#include <immintrin.h>  // the 32-byte look at blank rows, chosen at run time
#endif
#endif

#include "core/memory.h"
#include "skew/skew.h"

#if defined(__GNUC__) || defined(__clang__)
#define ZS_SKEW_INLINE inline __attribute__((always_inline))
#if defined(__x86_64__) || defined(__i386__)
// The population count instruction is chosen at run time where the
// processor has it; both counts give the same numbers.
#define ZS_SKEW_POPCNT_DISPATCH 1
#endif
#else
#define ZS_SKEW_INLINE inline
#endif

namespace zs {

namespace {

constexpr int32_t kRowPadding = 32;  // rows of a copy are allocated in multiples of this

inline uint64_t LoadWord(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Population count by bit slicing, for processors without the instruction.
struct SlicedCount {
    static inline int32_t Count(uint64_t x) {
        x = x - ((x >> 1) & 0x5555555555555555ULL);
        x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return static_cast<int32_t>((x * 0x0101010101010101ULL) >> 56);
    }
};

#if defined(ZS_SKEW_POPCNT_DISPATCH)
// The compiler's count, which becomes the processor instruction inside the
// functions compiled for it below.
struct BuiltinCount {
    static ZS_SKEW_INLINE int32_t Count(uint64_t x) { return __builtin_popcountll(x); }
};
#endif

// Eight bytes as one number, the first byte the most significant, and back.
inline uint64_t LoadBigEndian(const uint8_t* p) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap64(LoadWord(p));
#else
    uint64_t v = 0;
    for (int32_t i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
#endif
}

inline void StoreBigEndian(uint8_t* p, uint64_t v) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
#else
    for (int32_t i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
#endif
}

// The mask, in the byte order of LoadWord, of columns c0 .. c1 - 1
// (0 <= c0 < c1 <= 64) of the 64 columns that start at a byte boundary.
uint64_t ColumnMask(int32_t c0, int32_t c1) {
    const uint64_t from = ~0ULL >> c0;
    const uint64_t to = c1 >= 64 ? 0ULL : ~0ULL >> c1;
    uint8_t m[8];
    StoreBigEndian(m, from & ~to);
    return LoadWord(m);
}

// One row of a window copy: byte b of dst is the eight pixels that start
// sh pixels into byte b of src, for b < outBytes, reading src[0 .. avail]
// only (the window's last byte).
inline void CopyRowBits(const uint8_t* src, int32_t sh, int32_t avail, int32_t outBytes,
                        uint8_t* dst) {
    int32_t b = 0;
    if (sh == 0) {
#if defined(ZS_SKEW_SSE2_COPY)
        for (; b + 16 <= outBytes; b += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b)));
#endif
        for (; b + 8 <= outBytes; b += 8) std::memcpy(dst + b, src + b, 8);
        for (; b < outBytes; ++b) dst[b] = src[b];
        return;
    }
#if defined(ZS_SKEW_SSE2_COPY)
    // Sixteen bytes at a time while the seventeenth, which supplies the low
    // bits of the sixteenth, is still inside the window's last byte.  The
    // shifts run in 16-bit lanes; the masks drop what crosses a byte.
    const __m128i up = _mm_cvtsi32_si128(sh), down = _mm_cvtsi32_si128(8 - sh);
    const __m128i keepHigh = _mm_set1_epi8(static_cast<char>((0xFF << sh) & 0xFF));
    const __m128i keepLow = _mm_set1_epi8(static_cast<char>(0xFF >> (8 - sh)));
    for (; b + 16 <= outBytes && b + 16 <= avail; b += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b));
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b),
                         _mm_or_si128(_mm_and_si128(_mm_sll_epi16(p, up), keepHigh),
                                      _mm_and_si128(_mm_srl_epi16(n, down), keepLow)));
    }
#endif
    // Then eight bytes at a time, as long as the ninth is inside.
    for (; b + 8 <= outBytes && b + 8 <= avail; b += 8)
        StoreBigEndian(dst + b, (LoadBigEndian(src + b) << sh) |
                                    (static_cast<uint64_t>(src[b + 8]) >> (8 - sh)));
    for (; b < outBytes; ++b) {
        const uint32_t hi = src[b];
        const uint32_t lo = b < avail ? src[b + 1] : 0u;
        dst[b] = static_cast<uint8_t>((hi << sh) | (lo >> (8 - sh)));
    }
}

int32_t PaddedRows(int32_t rows) { return (rows + kRowPadding - 1) / kRowPadding * kRowPadding; }

// What one blank count reads: the staircases of the judged entries, one
// row of the copy apart, and the running ink of the copy's rows, which is
// counted only as far as an entry asks for it.
template <typename Piece>
struct Staircases {
    const uint8_t* bytes;  // the copy's first row
    int32_t stride;        // bytes from one row (and staircase) to the next
    int32_t rows;          // rows of the copy
    int32_t firstRow;      // the first judged staircase starts on this row
    int32_t rise;          // a staircase crosses rows r .. r + rise
    const Piece* pieces;   // at least one, then groups of four (padded with empty pieces)
    int32_t groups;        // groups of four after the first piece
    int32_t* rowInk;       // rowInk[r] = ink of rows 0 .. r - 1, known up to
    int32_t* inkRows;      // rowInk[*inkRows]
};

constexpr int32_t kRowInkStep = 32;  // rows counted at a time when more are asked for

template <typename Pop, typename Piece>
ZS_SKEW_INLINE void CountRowsUpTo(const Staircases<Piece>& s, int32_t upTo) {
    const int32_t end = std::min(s.rows, upTo + kRowInkStep);
    int32_t r = *s.inkRows;
    const uint8_t* p = s.bytes + static_cast<std::ptrdiff_t>(r) * s.stride;
    for (; r < end; ++r, p += s.stride) {
        int32_t n = 0;
        for (int32_t b = 0; b < s.stride; b += 8) n += Pop::Count(LoadWord(p + b));
        s.rowInk[r + 1] = s.rowInk[r] + n;
    }
    *s.inkRows = end;
}

// Ink of the staircase that starts on row r, counted up to kBlankInk, when
// its first piece holds `n` < kBlankInk.  The staircase visits each of its
// rows along part of the width only, so rows that hold too little ink in
// all settle it without reading the other pieces.
template <typename Pop, typename Piece>
ZS_SKEW_INLINE int32_t RestOfStaircase(const Staircases<Piece>& s, int32_t r, const uint8_t* row,
                                       int32_t n) {
    const int32_t last = r + s.rise + 1;
    if (last > *s.inkRows) CountRowsUpTo<Pop>(s, last);
    if (s.rowInk[last] - s.rowInk[r] < kBlankInk) return 0;
    // Four pieces between the looks at the count: a count that has passed
    // kBlankInk says the same however far it went.
    const Piece* q = s.pieces + 1;
    for (int32_t g = 0; g < s.groups && n < kBlankInk; ++g, q += 4)
        n += Pop::Count(LoadWord(row + q[0].delta) & q[0].mask) +
             Pop::Count(LoadWord(row + q[1].delta) & q[1].mask) +
             Pop::Count(LoadWord(row + q[2].delta) & q[2].mask) +
             Pop::Count(LoadWord(row + q[3].delta) & q[3].mask);
    return n;
}

template <typename Pop, typename Piece>
ZS_SKEW_INLINE int32_t BlankInsideT(const Staircases<Piece>& s, int32_t count) {
    // Blank entries seen since the first inked one, and their number at the
    // last inked one: the entries after the last ink do not count.
    bool inked = false;
    int32_t blanks = 0, blanksAtLastInk = 0;
    const Piece first = s.pieces[0];
    const uint8_t* row = s.bytes + static_cast<std::ptrdiff_t>(s.firstRow) * s.stride;
    for (int32_t e = 0; e < count; ++e, row += s.stride) {
        int32_t n = Pop::Count(LoadWord(row + first.delta) & first.mask);
        if (n < kBlankInk) n = RestOfStaircase<Pop>(s, s.firstRow + e, row, n);
        const bool ink = n >= kBlankInk;
        blanks += !ink && inked;
        if (ink) blanksAtLastInk = blanks;
        inked = inked || ink;
    }
    return blanksAtLastInk;
}

template <typename Pop, typename Piece>
ZS_SKEW_INLINE void ProfileT(const uint8_t* start, int32_t stride, const Piece* pieces,
                             int32_t pieceCount, int32_t count, int32_t* out) {
    const uint8_t* rowStart = start;
    for (int32_t e = 0; e < count; ++e, rowStart += stride) {
        int32_t ink = 0;
        for (int32_t p = 0; p < pieceCount; ++p)
            ink += Pop::Count(LoadWord(rowStart + pieces[p].delta) & pieces[p].mask);
        out[e] = ink;
    }
}

// The bytes of a window's rows on the page as word loads: the word at the
// window's first byte under a mask, the whole words after it that end
// before the last byte, and the word that ends at the last byte, masked to
// the bytes the others did not take.  Rows of fewer than nine bytes are
// read byte by byte.
struct RowWords {
    bool wordwise = false;
    uint64_t firstMask = 0, lastMask = 0;
    int32_t middle = 0;      // whole words after the first
    int32_t lastOffset = 0;  // bytes from the first byte to the last word
};

RowWords WordsOfRow(const Rect& w) {
    RowWords r;
    const int32_t bytes = ((w.right - 1) >> 3) - (w.left >> 3) + 1;
    if (bytes < 9) return r;
    uint8_t m[8];
    std::memset(m, 0xFF, sizeof m);
    m[0] = static_cast<uint8_t>(0xFF >> (w.left & 7));
    r.firstMask = LoadWord(m);
    r.middle = (bytes - 9) / 8;
    const int32_t taken = 8 * (r.middle + 1);  // bytes read before the last word
    r.lastOffset = bytes - 8;
    for (int32_t i = 0; i < 8; ++i) m[i] = r.lastOffset + i >= taken ? 0xFF : 0;
    m[7] = static_cast<uint8_t>(0xFF << (7 - ((w.right - 1) & 7)));
    r.lastMask = LoadWord(m);
    r.wordwise = true;
    return r;
}

// Ink of one row of the window (r points at the window's first byte).
template <typename Pop>
ZS_SKEW_INLINE int32_t RowInk(const uint8_t* r, const RowWords& words) {
    int32_t ink = Pop::Count(LoadWord(r) & words.firstMask) +
                  Pop::Count(LoadWord(r + words.lastOffset) & words.lastMask);
    for (int32_t i = 1; i <= words.middle; ++i) ink += Pop::Count(LoadWord(r + 8 * i));
    return ink;
}

template <typename Pop>
ZS_SKEW_INLINE bool InkAtLeastT(const uint8_t* const* rows, const Rect& w, int64_t needed) {
    const RowWords words = WordsOfRow(w);
    const int32_t q0 = w.left >> 3, q1 = (w.right - 1) >> 3;
    const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (w.left & 7));
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - ((w.right - 1) & 7)));
    int64_t n = 0;
    for (int32_t y = w.top; y < w.bottom; ++y) {
        const uint8_t* r = rows[y] + q0;
        int32_t ink = 0;
        if (words.wordwise) {
            ink = RowInk<Pop>(r, words);
        } else if (q0 == q1) {
            ink = Pop::Count(r[0] & firstMask & lastMask);
        } else {
            ink = Pop::Count(r[0] & firstMask) + Pop::Count(r[q1 - q0] & lastMask);
            for (int32_t b = 1; b < q1 - q0; ++b) ink += Pop::Count(r[b]);
        }
        n += ink;
        if (n >= needed) return true;
    }
    return false;
}

#if defined(ZS_SKEW_POPCNT_DISPATCH)
template <typename Piece>
__attribute__((target("popcnt"))) int32_t BlankInsideNative(const Staircases<Piece>& s,
                                                            int32_t count) {
    return BlankInsideT<BuiltinCount>(s, count);
}

template <typename Piece>
__attribute__((target("popcnt"))) void CountRowsNative(const Staircases<Piece>& s, int32_t upTo) {
    CountRowsUpTo<BuiltinCount>(s, upTo);
}

__attribute__((target("popcnt"))) bool InkAtLeastNative(const uint8_t* const* rows, const Rect& w,
                                                        int64_t needed) {
    return InkAtLeastT<BuiltinCount>(rows, w, needed);
}

#if defined(__SSE2__)
#define ZS_SKEW_INK_AVX2 1
// Windows of 33 to 64 bytes a row: eight rows at a time are first looked
// at as two 32-byte loads each (the second ending at the window's last
// byte, masked to what the first did not take), and only rows of eight
// that hold some ink are counted.  A sampled window of a blank stretch of
// the page costs a few instructions a row.
__attribute__((target("avx2,popcnt"))) bool InkAtLeastAvx2(const uint8_t* const* rows,
                                                           const Rect& w, int64_t needed) {
    const RowWords words = WordsOfRow(w);
    const int32_t q0 = w.left >> 3, bytes = ((w.right - 1) >> 3) - q0 + 1;
    uint8_t m[64];
    for (int32_t j = 0; j < 32; ++j) {
        m[j] = 0xFF;
        m[32 + j] = bytes - 32 + j >= 32 ? 0xFF : 0;
    }
    m[0] = static_cast<uint8_t>(0xFF >> (w.left & 7));
    m[63] &= static_cast<uint8_t>(0xFF << (7 - ((w.right - 1) & 7)));
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 32));
    int64_t n = 0;
    for (int32_t y0 = w.top; y0 < w.bottom; y0 += 8) {
        const int32_t y1 = std::min(y0 + 8, w.bottom);
        __m256i any = _mm256_setzero_si256();
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t* r = rows[y] + q0;
            any = _mm256_or_si256(
                any,
                _mm256_or_si256(
                    _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)), head),
                    _mm256_and_si256(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + bytes - 32)),
                        tail)));
        }
        if (_mm256_testz_si256(any, any)) continue;
        for (int32_t y = y0; y < y1; ++y) {
            n += RowInk<BuiltinCount>(rows[y] + q0, words);
            if (n >= needed) return true;
        }
    }
    return false;
}
#endif

bool HavePopcount() {
    static const bool have = __builtin_cpu_supports("popcnt");
    return have && SkewKernelsInUse() == SkewKernels::Best;
}
#endif

// Transposition, portable form: 8 x 8 blocks of bits.  Eight rows of one
// byte column of the source become eight rows of one byte column of the
// copy.  Source rows past the last are zero (the padding rows).
void TransposeBlocks(const uint8_t* src, int32_t srcStride, int32_t srcRows, int32_t srcBytes,
                     uint8_t* dst, int32_t dstStride) {
    for (int32_t rb = 0; rb * 8 < srcRows; ++rb) {
        for (int32_t cb = 0; cb < srcBytes; ++cb) {
            uint64_t x = 0;
            for (int32_t j = 0; j < 8; ++j)
                x = (x << 8) | src[static_cast<std::ptrdiff_t>(rb * 8 + j) * srcStride + cb];
            uint64_t t;
            t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
            x = x ^ t ^ (t << 7);
            t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
            x = x ^ t ^ (t << 14);
            t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
            x = x ^ t ^ (t << 28);
            for (int32_t i = 0; i < 8; ++i)
                dst[static_cast<std::ptrdiff_t>(cb * 8 + i) * dstStride + rb] =
                    static_cast<uint8_t>(x >> (56 - 8 * i));
        }
    }
}

}  // namespace

bool BitWindow::Shape(int32_t width, int32_t height) {
    const int32_t w = std::max(width, 0), h = std::max(height, 0);
    const int32_t stride = ((w + 7) / 8 + 7) / 8 * 8 + 8;
    const int32_t maxPieces = w + w / 56 + 2 + 3;  // and up to three empty ones
    const std::size_t pieceBytes = static_cast<std::size_t>(maxPieces) * sizeof(Piece);
    const std::size_t bitBytes =
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(PaddedRows(h));
    const std::size_t inkBytes = static_cast<std::size_t>(h + 1) * sizeof(int32_t);
    const std::size_t runBytes = static_cast<std::size_t>(w) * sizeof(StaircaseRun);
    const std::size_t shiftBytes = static_cast<std::size_t>(w) * sizeof(int16_t);
    // One block: the pieces first (8-byte aligned), then the rows, the row
    // ink, the staircase's runs and its entries.
    const std::size_t need = pieceBytes + bitBytes + inkBytes + runBytes + shiftBytes;
    if (need > capacity_) {
        Release();
        block_ = static_cast<uint8_t*>(ZsMalloc(need));
        if (block_ == nullptr) return false;
        capacity_ = need;
    }
    width_ = w;
    height_ = h;
    stride_ = stride;
    pieces_ = reinterpret_cast<Piece*>(block_);
    bytes_ = block_ + pieceBytes;
    rowInk_ = reinterpret_cast<int32_t*>(bytes_ + bitBytes);
    runs_ = reinterpret_cast<StaircaseRun*>(bytes_ + bitBytes + inkBytes);
    shifts_ = reinterpret_cast<int16_t*>(bytes_ + bitBytes + inkBytes + runBytes);
    return true;
}

bool BitWindow::Reserve(int32_t width, int32_t height) {
    if (!Shape(width, height)) return false;
    width_ = height_ = stride_ = 0;
    return true;
}

void BitWindow::Release() {
    ZsFree(block_);
    block_ = nullptr;
    capacity_ = 0;
    pieces_ = nullptr;
    bytes_ = nullptr;
    rowInk_ = nullptr;
    runs_ = nullptr;
    shifts_ = nullptr;
    width_ = height_ = stride_ = 0;
}

int64_t BitWindow::InkCount() {
    if (height_ == 0) return 0;
    const Staircases<Piece> s{bytes_, stride_, height_, 0, 0, pieces_, 0, rowInk_, &inkRows_};
#if defined(ZS_SKEW_POPCNT_DISPATCH)
    if (HavePopcount())
        CountRowsNative(s, height_);
    else
#endif
        CountRowsUpTo<SlicedCount>(s, height_);
    return rowInk_[height_];
}

bool BitWindow::LoadPlain(const uint8_t* const* rows, const Rect& window) {
    if (!Shape(window.Width(), window.Height())) return false;
    const int32_t q = window.left >> 3, sh = window.left & 7;
    const int32_t lastByte = (window.right - 1) >> 3;  // last byte of a row we may read
    const int32_t outBytes = (width_ + 7) / 8;
    const uint8_t tailMask = static_cast<uint8_t>(0xFF << ((8 - (width_ & 7)) & 7));
    for (int32_t y = 0; y < height_ && width_ > 0; ++y) {
        uint8_t* dst = bytes_ + static_cast<std::ptrdiff_t>(y) * stride_;
        // The slack (8 to 15 bytes, as stride_ >= 16 here) first, the bits over it.
        std::memset(dst + stride_ - 16, 0, 16);
        CopyRowBits(rows[window.top + y] + q, sh, lastByte - q, outBytes, dst);
        dst[outBytes - 1] &= tailMask;
    }
    if (width_ == 0) {
        std::memset(bytes_, 0,
                    static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_));
    }
    // The padding rows read as blank rows when the copy is transposed.
    std::memset(bytes_ + static_cast<std::ptrdiff_t>(height_) * stride_, 0,
                static_cast<std::size_t>(stride_) *
                    static_cast<std::size_t>(PaddedRows(height_) - height_));
    rowInk_[0] = 0;
    inkRows_ = 0;
    return true;
}

bool BitWindow::LoadTransposed(const BitWindow& plain) {
    if (!Shape(plain.height_, plain.width_)) return false;
    const int32_t srcBytes = (plain.width_ + 7) / 8;
    const int32_t srcRows = PaddedRows(plain.height_);
    // The bytes of every row that the source's rows, padding included,
    // reach are written; the rest is slack.
    const int32_t written = srcRows / 8;
    TransposeBlocks(plain.bytes_, plain.stride_, srcRows, srcBytes, bytes_, stride_);
    for (int32_t r = 0; r < height_; ++r)
        std::memset(bytes_ + static_cast<std::ptrdiff_t>(r) * stride_ + written, 0,
                    static_cast<std::size_t>(stride_ - written));
    rowInk_[0] = 0;
    inkRows_ = 0;
    return true;
}

bool BitWindow::Load(const uint8_t* const* rows, const Rect& window, bool transposed) {
    if (!transposed) return LoadPlain(rows, window);
    BitWindow plain;
    return plain.LoadPlain(rows, window) && LoadTransposed(plain);
}

void BitWindow::AddRun(int32_t xs, int32_t xe, int32_t v, int32_t* n) {
    // The run [xs, xe) reads row i + v; cut it at 64-column loads.
    while (xs < xe) {
        const int32_t byte = xs >> 3;
        const int32_t end = std::min(xe, byte * 8 + 64);
        pieces_[*n].delta = static_cast<int64_t>(v) * stride_ + byte;
        pieces_[*n].mask = ColumnMask(xs - byte * 8, end - byte * 8);
        ++*n;
        xs = end;
    }
}

int32_t StaircaseRuns(int32_t width, int32_t a, int16_t* scratch, StaircaseRun* out) {
    const int32_t m = a < 0 ? -a : a;
    int32_t n = 0;
    if (m + 1 > width) {
        // Steeper than one step per column: read the table entry by entry.
        ShiftTable(width, a, scratch);
        for (int32_t xs = 0; xs < width;) {
            int32_t xe = xs + 1;
            while (xe < width && scratch[xe] == scratch[xs]) ++xe;
            out[n++] = StaircaseRun{xs, xe, scratch[xs]};
            xs = xe;
        }
        return n;
    }
    // The table's accumulator passes the width for the j-th time at column
    // ceil((j * width + 1) / (m + 1)), so its j + 1 runs are known without
    // forming the table: run j spans up to that column of step j + 1.
    const int64_t w = width, steps = m + 1;
    int32_t xs = 0;
    for (int32_t j = 0; j <= m; ++j) {
        const int32_t xe =
            j == m ? width : static_cast<int32_t>(((j + 1) * w + 1 + steps - 1) / steps);
        out[n++] = StaircaseRun{xs, xe, a > 0 ? j : m - j};
        xs = xe;
    }
    return n;
}

int32_t BitWindow::BuildPieces(int32_t a, int32_t* firstEntry) {
    *firstEntry = a > 0 ? 0 : (a < 0 ? -a : a);
    const int32_t runs = StaircaseRuns(width_, a, shifts_, runs_);
    int32_t n = 0;
    for (int32_t j = 0; j < runs; ++j) AddRun(runs_[j].xs, runs_[j].xe, runs_[j].v, &n);
    return n;
}

void BitWindow::ShearedProfile(int32_t a, int32_t* profile) {
    if (width_ == 0) return;  // no staircase at all
    int32_t s0 = 0;
    const int32_t pieceCount = BuildPieces(a, &s0);
    const int32_t m = a < 0 ? -a : a;
    const int32_t count = height_ - m;
    if (count <= 0) return;
    ProfileT<SlicedCount>(bytes_, stride_, pieces_, pieceCount, count, profile + s0);
}

int32_t BitWindow::ShearedBlankInside(int32_t a, int32_t first, int32_t count) {
    if (count <= 0 || height_ == 0 || width_ == 0) return 0;  // no width: no ink anywhere
    int32_t s0 = 0;
    const int32_t pieceCount = BuildPieces(a, &s0);
    const int32_t groups = (pieceCount - 1 + 3) / 4;
    for (int32_t p = pieceCount; p < 1 + 4 * groups; ++p) pieces_[p] = Piece{0, 0};
    const Staircases<Piece> s{bytes_,  stride_, height_, first - s0, a < 0 ? -a : a,
                              pieces_, groups,  rowInk_, &inkRows_};
#if defined(ZS_SKEW_POPCNT_DISPATCH)
    if (HavePopcount()) return BlankInsideNative(s, count);
#endif
    return BlankInsideT<SlicedCount>(s, count);
}

bool WindowInkAtLeast(const uint8_t* const* rows, const Rect& window, int64_t needed) {
    if (needed <= 0) return true;
    if (window.Width() <= 0 || window.Height() <= 0) return false;
#if defined(ZS_SKEW_POPCNT_DISPATCH)
    if (HavePopcount()) {
#if defined(ZS_SKEW_INK_AVX2)
        static const bool avx2 = __builtin_cpu_supports("avx2");
        const int32_t bytes = ((window.right - 1) >> 3) - (window.left >> 3) + 1;
        if (avx2 && bytes >= 33 && bytes <= 64) return InkAtLeastAvx2(rows, window, needed);
#endif
        return InkAtLeastNative(rows, window, needed);
    }
#endif
    return InkAtLeastT<SlicedCount>(rows, window, needed);
}

}  // namespace zs
