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
inline uint64_t FetchBits(const uint8_t* row, int32_t rowBytes, int64_t pos) {
    const int32_t q = static_cast<int32_t>(pos >> 3), sh = static_cast<int32_t>(pos & 7);
    uint64_t v = 0;
    if (q + 9 <= rowBytes) {
        for (int32_t i = 0; i < 8; ++i) v = (v << 8) | row[q + i];
        if (sh != 0) v = (v << sh) | (static_cast<uint64_t>(row[q + 8]) >> (8 - sh));
        return v;
    }
    for (int32_t i = 0; i < 8; ++i) v = (v << 8) | (q + i < rowBytes ? row[q + i] : 0u);
    if (sh != 0) v = (v << sh) | (q + 8 < rowBytes ? static_cast<uint64_t>(row[q + 8]) >> (8 - sh) : 0u);
    return v;
}

// Columns c0 .. c1 - 1 (0 <= c0 < c1 <= 64) of a word, the leftmost in the top bit.
inline uint64_t ColumnRange(int32_t c0, int32_t c1) {
    const uint64_t from = ~0ULL >> c0;
    const uint64_t to = c1 >= 64 ? 0ULL : ~0ULL >> c1;
    return from & ~to;
}

struct ShearTables {
    int32_t* colShift = nullptr;  // W entries: rows below, per column
    int32_t* rowShift = nullptr;  // H entries: columns to the right, per row (at most W)
    int32_t* runStart = nullptr;  // first column of each run of equal colShift, then W
    uint64_t* line = nullptr;     // the output row being assembled
    int32_t runCount = 0;
};

bool BuildTables(int32_t width, int32_t height, int32_t a, ShearTables* t) {
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const std::size_t words = (w + 63) / 64;
    void* block = ZsMalloc(words * sizeof(uint64_t) + (w + h + w + 1) * sizeof(int32_t));
    if (block == nullptr) return false;
    t->line = static_cast<uint64_t*>(block);
    t->colShift = reinterpret_cast<int32_t*>(t->line + words);
    t->rowShift = t->colShift + w;
    t->runStart = t->rowShift + h;

    ShiftTable(width, a, INT32_MAX, t->colShift);
    // 64 bits: a * H reaches 4e8 on a 20,000-row page.
    const int64_t rowDrift = -(static_cast<int64_t>(a) * height / width);
    ShiftTable(height, rowDrift, width, t->rowShift);

    t->runCount = 0;
    for (int32_t x = 0; x < width; ++x)
        if (x == 0 || t->colShift[x] != t->colShift[x - 1]) t->runStart[t->runCount++] = x;
    t->runStart[t->runCount] = width;
    return true;
}

void ShearRow(uint8_t* const* rows, int32_t width, int32_t y, const ShearTables& t) {
    const int32_t rowBytes = (width + 7) / 8;
    const int32_t words = (width + 63) / 64;
    const int32_t r = t.rowShift[y];
    const int32_t limit = width - r;  // columns from here on come from beyond the page: white
    std::fill(t.line, t.line + words, 0ULL);
    for (int32_t j = 0; j < t.runCount && t.runStart[j] < limit; ++j) {
        const int32_t xs = t.runStart[j];
        const int32_t xe = std::min(t.runStart[j + 1], limit);
        const uint8_t* src = rows[y + t.colShift[xs]];
        for (int32_t wd = xs >> 6; wd <= (xe - 1) >> 6; ++wd) {
            const int32_t base = wd * 64;
            const uint64_t bits = FetchBits(src, rowBytes, static_cast<int64_t>(base) + r);
            t.line[wd] |= bits & ColumnRange(std::max(xs, base) - base, std::min(xe, base + 64) - base);
        }
    }
    uint8_t* dst = rows[y];
    for (int32_t b = 0; b < rowBytes; ++b)
        dst[b] = static_cast<uint8_t>(t.line[b >> 3] >> (56 - 8 * (b & 7)));
}

int32_t Shear(uint8_t* const* rows, int32_t width, int32_t height, int32_t a) {
    ShearTables t;
    if (!BuildTables(width, height, a, &t)) return ZEFSEG_FAILED;
    const int32_t m = a < 0 ? -a : a;
    for (int32_t y = 0; y < height - m; ++y) ShearRow(rows, width, y, t);
    // The bottom rows have nothing below them to come from.
    const std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
    for (int32_t y = std::max(height - m, 0); y < height; ++y) std::memset(rows[y], 0, rowBytes);
    ZsFree(t.line);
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
