// bit_window.cpp - the working copy of a bilevel window and its sheared
// profiles, counted a word at a time.
//
// The staircase of a trial shear is constant over runs of columns; each run
// reads one row of the copy.  A run is cut into pieces of at most 64
// columns that start at a byte boundary, so the ink of a piece is the
// population count of one 64-bit load under a mask.  The counts are the
// same as reading the pixels one by one; only the work is grouped.
#include "skew/bit_window.h"

#include <algorithm>
#include <cstring>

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

template <typename Pop, typename Piece>
ZS_SKEW_INLINE int32_t BlankInsideT(const uint8_t* start, int32_t stride, const Piece* pieces,
                                    int32_t pieceCount, int32_t count) {
    // Blank entries seen since the first inked one, and their number at the
    // last inked one: the entries after the last ink do not count.
    bool inked = false;
    int32_t blanks = 0, blanksAtLastInk = 0;
    const uint8_t* rowStart = start;
    for (int32_t e = 0; e < count; ++e, rowStart += stride) {
        int32_t ink = 0;
        for (int32_t p = 0; p < pieceCount && ink < kBlankInk; ++p)
            ink += Pop::Count(LoadWord(rowStart + pieces[p].delta) & pieces[p].mask);
        if (ink >= kBlankInk) {
            inked = true;
            blanksAtLastInk = blanks;
        } else if (inked) {
            ++blanks;
        }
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

template <typename Pop>
ZS_SKEW_INLINE int64_t InkCountT(const uint8_t* bytes, std::size_t words) {
    int64_t n = 0;
    for (std::size_t i = 0; i < words; ++i) n += Pop::Count(LoadWord(bytes + 8 * i));
    return n;
}

template <typename Piece>
int32_t BlankInsideSliced(const uint8_t* start, int32_t stride, const Piece* pieces, int32_t n,
                          int32_t count) {
    return BlankInsideT<SlicedCount>(start, stride, pieces, n, count);
}

#if defined(ZS_SKEW_POPCNT_DISPATCH)
template <typename Piece>
__attribute__((target("popcnt"))) int32_t BlankInsideNative(const uint8_t* start, int32_t stride,
                                                            const Piece* pieces, int32_t n,
                                                            int32_t count) {
    return BlankInsideT<BuiltinCount>(start, stride, pieces, n, count);
}

__attribute__((target("popcnt"))) int64_t InkCountNative(const uint8_t* bytes, std::size_t words) {
    return InkCountT<BuiltinCount>(bytes, words);
}

bool HavePopcount() {
    static const bool have = __builtin_cpu_supports("popcnt");
    return have && SkewKernelsInUse() == SkewKernels::Best;
}
#endif

}  // namespace

bool BitWindow::Allocate(int32_t width, int32_t height) {
    Release();
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    stride_ = ((width_ + 7) / 8 + 7) / 8 * 8 + 8;
    const int32_t maxPieces = width_ + width_ / 56 + 2;
    const std::size_t bitBytes =
        static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_);
    const std::size_t pieceBytes = static_cast<std::size_t>(maxPieces) * sizeof(Piece);
    const std::size_t shiftBytes = static_cast<std::size_t>(width_) * sizeof(int16_t);
    // One block: the pieces first (8-byte aligned), then the rows, then the
    // staircase entries.
    auto* block = static_cast<uint8_t*>(ZsMalloc(pieceBytes + bitBytes + shiftBytes + 8));
    if (block == nullptr) {
        width_ = height_ = stride_ = 0;
        return false;
    }
    pieces_ = reinterpret_cast<Piece*>(block);
    bytes_ = block + pieceBytes;
    shifts_ = reinterpret_cast<int16_t*>(bytes_ + bitBytes);
    std::memset(bytes_, 0, bitBytes);
    return true;
}

void BitWindow::Release() {
    ZsFree(pieces_);
    pieces_ = nullptr;
    bytes_ = nullptr;
    shifts_ = nullptr;
    width_ = height_ = stride_ = 0;
}

bool BitWindow::LoadPlain(const uint8_t* const* rows, const Rect& window) {
    if (!Allocate(window.Width(), window.Height())) return false;
    if (width_ == 0) return true;
    const int32_t q = window.left >> 3, sh = window.left & 7;
    const int32_t lastByte = (window.right - 1) >> 3;  // last byte of a row we may read
    const int32_t outBytes = (width_ + 7) / 8;
    const uint8_t tailMask = static_cast<uint8_t>(0xFF << ((8 - (width_ & 7)) & 7));
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* src = rows[window.top + y] + q;
        uint8_t* dst = bytes_ + static_cast<std::ptrdiff_t>(y) * stride_;
        if (sh == 0) {
            std::memcpy(dst, src, static_cast<std::size_t>(outBytes));
        } else {
            const int32_t avail = lastByte - q;  // bytes after src[0] we may read
            int32_t b = 0;
            // Eight bytes at a time while the ninth, which supplies the low
            // bits of the eighth, is still inside the window's last byte.
            for (; b + 8 <= outBytes && b + 8 <= avail; b += 8)
                StoreBigEndian(dst + b, (LoadBigEndian(src + b) << sh) |
                                            (static_cast<uint64_t>(src[b + 8]) >> (8 - sh)));
            for (; b < outBytes; ++b) {
                const uint32_t hi = src[b];
                const uint32_t lo = b < avail ? src[b + 1] : 0u;
                dst[b] = static_cast<uint8_t>((hi << sh) | (lo >> (8 - sh)));
            }
        }
        dst[outBytes - 1] &= tailMask;
    }
    return true;
}

bool BitWindow::Load(const uint8_t* const* rows, const Rect& window, bool transposed) {
    if (!transposed) return LoadPlain(rows, window);
    BitWindow plain;
    if (!plain.LoadPlain(rows, window)) return false;
    if (!Allocate(window.Height(), window.Width())) return false;
    // 8 x 8 blocks of bits: eight rows of one byte column of the plain copy
    // become eight rows of one byte column here.
    for (int32_t rb = 0; rb * 8 < plain.height_; ++rb) {
        for (int32_t cb = 0; cb * 8 < plain.width_; ++cb) {
            uint64_t x = 0;
            for (int32_t j = 0; j < 8; ++j) {
                const int32_t r = rb * 8 + j;
                const uint64_t v =
                    r < plain.height_
                        ? plain.bytes_[static_cast<std::ptrdiff_t>(r) * plain.stride_ + cb]
                        : 0;
                x = (x << 8) | v;
            }
            if (x == 0) continue;
            uint64_t t;
            t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
            x = x ^ t ^ (t << 7);
            t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
            x = x ^ t ^ (t << 14);
            t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
            x = x ^ t ^ (t << 28);
            for (int32_t i = 0; i < 8; ++i) {
                const int32_t r = cb * 8 + i;
                if (r >= height_) break;
                bytes_[static_cast<std::ptrdiff_t>(r) * stride_ + rb] =
                    static_cast<uint8_t>(x >> (56 - 8 * i));
            }
        }
    }
    return true;
}

int64_t BitWindow::InkCount() const {
    const std::size_t words =
        static_cast<std::size_t>(stride_ / 8) * static_cast<std::size_t>(height_);
#if defined(ZS_SKEW_POPCNT_DISPATCH)
    if (HavePopcount()) return InkCountNative(bytes_, words);
#endif
    return InkCountT<SlicedCount>(bytes_, words);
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

int32_t BitWindow::BuildPieces(int32_t a, int32_t* firstEntry) {
    const int32_t m = a < 0 ? -a : a;
    *firstEntry = a > 0 ? 0 : m;
    int32_t n = 0;
    if (m + 1 > width_) {
        // Steeper than one step per column: read the table entry by entry.
        ShiftTable(width_, a, shifts_);
        for (int32_t xs = 0; xs < width_;) {
            int32_t xe = xs + 1;
            while (xe < width_ && shifts_[xe] == shifts_[xs]) ++xe;
            AddRun(xs, xe, shifts_[xs], &n);
            xs = xe;
        }
        return n;
    }
    // The table's accumulator passes the width for the j-th time at column
    // ceil((j * width + 1) / (m + 1)), so its j + 1 runs are known without
    // forming the table: run j spans up to that column of step j + 1.
    const int64_t w = width_, steps = m + 1;
    int32_t xs = 0;
    for (int32_t j = 0; j <= m; ++j) {
        const int32_t xe =
            j == m ? width_ : static_cast<int32_t>(((j + 1) * w + 1 + steps - 1) / steps);
        AddRun(xs, xe, a > 0 ? j : m - j, &n);
        xs = xe;
    }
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
    if (count <= 0 || height_ == 0) return 0;
    int32_t s0 = 0;
    const int32_t pieceCount = BuildPieces(a, &s0);
    const uint8_t* start = bytes_ + static_cast<std::ptrdiff_t>(first - s0) * stride_;
#if defined(ZS_SKEW_POPCNT_DISPATCH)
    if (HavePopcount()) return BlankInsideNative(start, stride_, pieces_, pieceCount, count);
#endif
    return BlankInsideSliced(start, stride_, pieces_, pieceCount, count);
}

}  // namespace zs
