// page.h - a small page-drawing kit for the tests: bilevel pages with
// rectangles, rules, glyph-like blobs, rows and columns of them, skewed
// copies, and grey and colour renderings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zefseg32.h"

namespace zstest {

struct Box {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
};

Box Union(const Box& a, const Box& b);
std::string ToString(const Box& b);

// A 1-bit page: MSB leftmost, set bit = ink, rows of ((w + 31) / 32) * 4
// bytes (the full 32-bit aligned rows every export accepts).
class Page {
public:
    Page(int32_t width, int32_t height);
    Page(const Page& other);
    Page(Page&& other) noexcept;
    Page& operator=(const Page& other);
    Page& operator=(Page&& other) noexcept;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t stride() const { return stride_; }

    // Row pointers in the forms the exports take.
    const uint8_t* const* rows() const { return rowPtrs_.data(); }
    uint8_t** mutableRows() { return rowPtrs_.data(); }
    uint8_t* row(int32_t y) { return rowPtrs_[static_cast<size_t>(y)]; }
    const uint8_t* row(int32_t y) const { return rowPtrs_[static_cast<size_t>(y)]; }

    bool Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, bool ink = true);  // ignores pixels off the page
    void Clear();

    void FillRect(const Box& b, bool ink = true);
    void FrameRect(const Box& b, int32_t thickness);
    // A horizontal rule from x0 to x1 - 1 whose top row is y.
    void HRule(int32_t x0, int32_t x1, int32_t y, int32_t thickness);
    // A vertical rule from y0 to y1 - 1 whose left column is x.
    void VRule(int32_t x, int32_t y0, int32_t y1, int32_t thickness);
    // A straight line of the given thickness between two points.
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness);

    // A glyph-like blob filling the box: a single 8-connected component of
    // strokes about w/6 thick, shaped by `shape` (0..7).  Returns its box.
    Box Glyph(const Box& b, int32_t shape);
    // An i-like glyph: a stem with a separate dot above it.
    Box DottedGlyph(const Box& b);

    // A row of `count` glyphs of w x h, `gap` pixels apart, starting at
    // (x, y).  The glyph boxes go to `glyphs` when given; returns the row box.
    Box TextRow(int32_t x, int32_t y, int32_t count, int32_t w, int32_t h, int32_t gap,
                std::vector<Box>* glyphs = nullptr, int32_t seed = 0);
    // A column of glyphs going down from (x, y).
    Box TextColumn(int32_t x, int32_t y, int32_t count, int32_t w, int32_t h, int32_t gap,
                   std::vector<Box>* glyphs = nullptr, int32_t seed = 0);
    // `lines` rows of text of the given width, line pitch `pitch`.
    Box TextBlock(int32_t x, int32_t y, int32_t lines, int32_t glyphsPerLine, int32_t w,
                  int32_t h, int32_t gap, int32_t pitch, std::vector<Box>* lineBoxes = nullptr);

    // Number of ink pixels in the box (the whole page without one).
    int64_t CountInk() const;
    int64_t CountInk(const Box& b) const;

    // A copy rotated by `degrees` about the page centre (nearest pixel;
    // positive turns the content counter-clockwise on screen, so that text
    // lines rise to the right).
    Page Rotated(double degrees) const;
    // A copy sheared vertically: column x moves down by x * shift / width.
    Page Sheared(int32_t shift) const;

    // 8-bit grey (ink 0, paper 255) and 24-bit colour renderings, rows of
    // the same 32-bit aligned form.
    std::vector<uint8_t> Grey8(int32_t* stride) const;
    std::vector<uint8_t> Rgb24(int32_t* stride) const;

    // Copies of the rows in exactly (width + 7) / 8 bytes each, every row
    // its own allocation, for tests that must catch reads past a row.
    std::vector<std::vector<uint8_t>> TightRows() const;

    // FNV-1a digest of the visible pixels.
    uint64_t Digest() const;

    // Writes the page as a PBM (P4) file, for looking at a fixture.
    bool WritePbm(const std::string& path) const;

    bool operator==(const Page& o) const;

private:
    void PointRows();  // row pointers into bits_, after any copy or move

    int32_t width_, height_, stride_;
    std::vector<uint8_t> bits_;
    std::vector<uint8_t*> rowPtrs_;
};

// Row pointers of a byte buffer with a given stride.
std::vector<const uint8_t*> RowPointers(const std::vector<uint8_t>& buffer, int32_t stride,
                                        int32_t height);

// Row pointers of rows owned separately (TightRows).
std::vector<uint8_t*> RowPointers(std::vector<std::vector<uint8_t>>& rows);

// AutoLayout's arguments for the whole page at 300 dpi, the regions going
// to `out` (its size is the capacity), both text directions.
LayoutParams LayoutParamsFor(const Page& page, std::vector<LayoutRegion>& out, uint32_t mode = 0);

}  // namespace zstest
