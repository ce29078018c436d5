// adjust_skew.cpp - straightening a bilevel page by shearing it in place.
//
// A page skewed by a small angle is made upright without a true rotation:
// every column is moved up by an amount that grows across the page (the
// drift a of a text line over the full width), and every row is moved left
// by an amount that grows towards the top (the matching drift a * H / W of
// a vertical stroke over the full height).  Output pixel (x, y) is input
// pixel (x + rowShift[y], y + colShift[x]); both offsets are never negative,
// so every output pixel comes from at or below its own row, and the rows
// can be rewritten from the top down without a second page.
//
// The row offsets of a steep shear on a tall page can exceed the width
// (2000 rows over an A4 portrait page give 2829 columns): such a row is
// read entirely from beyond the page, and comes out white.  Each offset is
// capped at the width for that reason.
//
// The work goes a word at a time.  The column offsets are constant over
// runs of columns; each run is copied from its own source row, 64 columns
// per load, shifted by the row's offset, into a one-row buffer that is then
// stored over the row.  The result is that of moving the pixels one by one.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "skew/skew.h"
#include "zefseg32.h"

namespace zs {

namespace {

// The 64 pixels of a row from column `pos` on, the leftmost in the top bit;
// bytes from `rowBytes` on read as white.
inline uint64_t LoadBigEndian(const uint8_t* p) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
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

inline uint64_t FetchBits(const uint8_t* row, int32_t rowBytes, int64_t pos) {
    const int32_t q = static_cast<int32_t>(pos >> 3), sh = static_cast<int32_t>(pos & 7);
    uint64_t v = 0;
    if (q + 9 <= rowBytes) {
        v = LoadBigEndian(row + q);
        if (sh != 0) v = (v << sh) | (static_cast<uint64_t>(row[q + 8]) >> (8 - sh));
        return v;
    }
    for (int32_t i = 0; i < 8; ++i) v = (v << 8) | (q + i < rowBytes ? row[q + i] : 0u);
    if (sh != 0)
        v = (v << sh) | (q + 8 < rowBytes ? static_cast<uint64_t>(row[q + 8]) >> (8 - sh) : 0u);
    return v;
}

// Columns c0 .. c1 - 1 (0 <= c0 < c1 <= 64) of a word, the leftmost in the top bit.
inline uint64_t ColumnRange(int32_t c0, int32_t c1) {
    const uint64_t from = ~0ULL >> c0;
    const uint64_t to = c1 >= 64 ? 0ULL : ~0ULL >> c1;
    return from & ~to;
}

// One word of a run of columns with the same vertical offset: output word
// `word` takes `mask` of its 64 columns from `below` rows further down.
struct ShearPiece {
    int32_t word;
    int32_t below;
    uint64_t mask;
};

struct ShearTables {
    int32_t* colShift = nullptr;  // W entries: rows below, per column
    int32_t* rowShift = nullptr;  // H entries: columns to the right, per row (at most W)
    ShearPiece* pieces = nullptr;
    uint64_t* line = nullptr;  // the output row being assembled
    int32_t pieceCount = 0;
};

// The column offsets do not change from row to row, so the pieces are cut
// once for the page; only the row offset and the white tail differ per row.
bool BuildTables(int32_t width, int32_t height, int32_t a, ShearTables* t) {
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const std::size_t words = (w + 63) / 64;
    const std::size_t maxPieces =
        w + words;  // a piece per run, plus one per word a run crosses into
    void* block = ZsMalloc(maxPieces * sizeof(ShearPiece) + words * sizeof(uint64_t) +
                           (w + h) * sizeof(int32_t));
    if (block == nullptr) return false;
    t->pieces = static_cast<ShearPiece*>(block);
    t->line = reinterpret_cast<uint64_t*>(t->pieces + maxPieces);
    t->colShift = reinterpret_cast<int32_t*>(t->line + words);
    t->rowShift = t->colShift + w;

    ShiftTable(width, a, INT32_MAX, t->colShift);
    // 64 bits: a * H reaches 4e8 on a 20,000-row page.
    const int64_t rowDrift = -(static_cast<int64_t>(a) * height / width);
    ShiftTable(height, rowDrift, width, t->rowShift);

    t->pieceCount = 0;
    for (int32_t xs = 0; xs < width;) {
        int32_t xe = xs + 1;
        while (xe < width && t->colShift[xe] == t->colShift[xs]) ++xe;
        for (int32_t wd = xs >> 6; wd <= (xe - 1) >> 6; ++wd) {
            const int32_t base = wd * 64;
            ShearPiece& p = t->pieces[t->pieceCount++];
            p.word = wd;
            p.below = t->colShift[xs];
            p.mask = ColumnRange(std::max(xs, base) - base, std::min(xe, base + 64) - base);
        }
        xs = xe;
    }
    return true;
}

void ShearRow(uint8_t* const* rows, int32_t width, int32_t y, const ShearTables& t) {
    const int32_t rowBytes = (width + 7) / 8;
    const int32_t words = (width + 63) / 64;
    const int32_t r = t.rowShift[y];
    const int32_t limit = width - r;  // columns from here on come from beyond the page: white
    std::fill(t.line, t.line + words, 0ULL);
    if (limit > 0) {
        const int32_t lastWord = (limit - 1) >> 6;
        for (int32_t i = 0; i < t.pieceCount; ++i) {
            const ShearPiece& p = t.pieces[i];
            if (p.word > lastWord) break;
            const int64_t from = static_cast<int64_t>(p.word) * 64 + r;
            t.line[p.word] |= FetchBits(rows[y + p.below], rowBytes, from) & p.mask;
        }
        t.line[lastWord] &= ColumnRange(0, limit - lastWord * 64);
    }
    uint8_t* dst = rows[y];
    int32_t b = 0;
    for (; b + 8 <= rowBytes; b += 8) StoreBigEndian(dst + b, t.line[b >> 3]);
    for (; b < rowBytes; ++b) dst[b] = static_cast<uint8_t>(t.line[b >> 3] >> (56 - 8 * (b & 7)));
}

int32_t Shear(uint8_t* const* rows, int32_t width, int32_t height, int32_t a) {
    ShearTables t;
    if (!BuildTables(width, height, a, &t)) return ZEFSEG_FAILED;
    const int32_t m = a < 0 ? -a : a;
    for (int32_t y = 0; y < height - m; ++y) ShearRow(rows, width, y, t);
    // The bottom rows have nothing below them to come from.
    const std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
    for (int32_t y = std::max(height - m, 0); y < height; ++y) std::memset(rows[y], 0, rowBytes);
    ZsFree(t.pieces);
    return ZEFSEG_OK;
}

}  // namespace

}  // namespace zs

// A shear is refused (3, nothing changed) when it is 0, when it exceeds the
// page height either way, and when the page itself is missing or empty: the
// row offsets are scaled by the width and cannot be formed for a width of 0.
extern "C" ZEFSEG_API int32_t ZEFSEG_CALL AdjustSkew(ShearParams* params) {
    return zs::GuardedExport(ZEFSEG_FAILED, [&]() -> int32_t {
        if (params == nullptr || params->rows == nullptr) return ZEFSEG_SHEAR_OUT_OF_RANGE;
        const int32_t w = params->width, h = params->height, a = params->shift;
        if (w <= 0 || h <= 0) return ZEFSEG_SHEAR_OUT_OF_RANGE;
        if (a == 0 || a > h || a < -h) return ZEFSEG_SHEAR_OUT_OF_RANGE;
        return zs::Shear(params->rows, w, h, a);
    });
}
