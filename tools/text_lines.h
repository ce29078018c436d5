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

#include <cstdint>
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

}  // namespace zefseg_tool
