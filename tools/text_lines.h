// text_lines.h - whole text lines of the text regions, from the line entries
// the layout built its paragraphs from.
//
// The layout's entries are whole lines where words sit close together, but
// on real prints a word gap often reaches the height of the line, and the
// layout leaves such a line in pieces; now and then an entry holds two rows.
// The row step joins the pieces of one row across word gaps and splits an
// entry of two rows, inside each text region and from the region's own
// evidence: the heights of its pieces, how far they overlap across the line,
// and the profile of the components inside an entry.  Every line then takes
// the page's components that lie in it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis.h"

namespace zefseg_tool {

// A 1-bit page in the library's row form: set bits are ink, most
// significant bit leftmost.
struct InkRows {
    const uint8_t* const* rows = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// Calls f(x0, x1) for each run of ink in a row, left to right (x1 one past
// its last pixel).  The row is read 64 pixels at a time: each pixel that
// differs from the one before it starts or ends a run, so a word of paper,
// or one inside a stroke, costs a single test.
template <typename F>
inline void ForEachInkRun(const uint8_t* row, int32_t width, F&& f) {
    constexpr uint64_t kFirst = uint64_t{1} << 63;  // the leftmost pixel of a word
    const int32_t bytes = (width + 7) / 8;
    int32_t start = -1;  // of the run that is open, -1 for none
    for (int32_t i = 0; i < bytes; i += 8) {
        uint64_t word = 0;
        const int32_t n = std::min(8, bytes - i);
        if (n == 8) {
            std::memcpy(&word, row + i, sizeof word);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        } else {
            for (int32_t k = 0; k < n; ++k) word |= uint64_t{row[i + k]} << (56 - 8 * k);
        }
        const int32_t base = 8 * i;
        if (width - base < 64) word &= ~(~uint64_t{0} >> (width - base));  // past the edge
        if (word == (start < 0 ? uint64_t{0} : ~uint64_t{0})) continue;
        uint64_t changes = word ^ ((word >> 1) | (start < 0 ? 0 : kFirst));
        while (changes != 0) {
            const int32_t at = base + std::countl_zero(changes);
            if (start < 0) {
                start = at;
            } else {
                f(start, at);
                start = -1;
            }
            changes ^= kFirst >> (at - base);
        }
    }
    if (start >= 0) f(start, width);
}

// A text region of the layout and the direction of its lines.
struct TextRegionBox {
    Box box;
    bool vertical = false;
};

// One line entry of the layout: its box and the layout's block kind (4 a
// horizontal line, 5 a vertical one, 6 a character-sized mark; the other
// kinds are no text and are left out).
struct LineEntryBox {
    Box box;
    uint8_t kind = 0;
};

struct WholeLine {
    Box box;
    bool vertical = false;
    // The page's connected components in the line, in reading order along
    // it (left to right; vertical lines top to bottom).
    std::vector<Box> components;
    // Horizontal lines with enough letters to tell: the baseline from the
    // left to the right end of the line, as two points.
    bool hasBaseline = false;
    int32_t baseline[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
};

// The whole lines of every region (same order as `regions`), each region's
// lines top to bottom (vertical text: right to left).  An entry belongs to
// the region that holds its centre (the one it overlaps most when several
// do); entries outside every text region are left out.
std::vector<std::vector<WholeLine>> FindWholeLines(const InkRows& page,
                                                   const std::vector<TextRegionBox>& regions,
                                                   const std::vector<LineEntryBox>& entries);

// A row of text the layout left in two regions side by side: the first line
// of region `nextRegion` is the rest of the last line of region `region`
// (indices into the regions handed to FindSplitRows, and into their lines).
struct RowContinuation {
    size_t region = 0, line = 0;
    size_t nextRegion = 0, nextLine = 0;
};

// The rows split between regions (tools/split_rows.cpp): for each region's
// whole lines (same order as the layout's regions, empty for regions
// without text), the pairs of pieces that are one row.  Each piece
// continues at most one row and is continued at most once.
std::vector<RowContinuation> FindSplitRows(const std::vector<std::vector<WholeLine>>& regions);

}  // namespace zefseg_tool
