// bit_window.h - a private working copy of one window of a bilevel page,
// used only inside the skew folder.
//
// The detector reads the same window along dozens of trial shears.  Reading
// the caller's rows bit by bit each time would cost 160,000 pixel tests per
// shear; instead the window is copied once into rows of bytes that start at
// the window's left edge and carry eight zero bytes of slack, so that any
// 64 columns starting at a byte boundary can be loaded as one word.  A
// sheared profile entry is then the ink count of a few word-sized pieces,
// one piece per step of the staircase (or per 57 columns of a long step).
//
// A transposed copy swaps rows and columns, so that the sheared column
// profile of a window is the sheared row profile of its transposed copy.
#pragma once

#include <cstdint>

#include "core/geometry.h"

namespace zs {

class BitWindow {
public:
    BitWindow() = default;
    BitWindow(const BitWindow&) = delete;
    BitWindow& operator=(const BitWindow&) = delete;
    ~BitWindow() { Release(); }

    // Copies `window` (inside the page) of the caller's rows; transposed
    // swaps rows and columns.  Only bytes window.left / 8 .. (window.right
    // - 1) / 8 of each row are read.  Returns false when the copy cannot be
    // allocated.
    bool Load(const uint8_t* const* rows, const Rect& window, bool transposed);
    void Release();

    int32_t Width() const { return width_; }    // columns of the copy
    int32_t Height() const { return height_; }  // rows of the copy

    // Number of ink pixels in the copy.
    int64_t InkCount() const;

    // Sheared row profile for shift a (the staircase of ShiftTable(width, a)):
    // for each row i from 0 to height - |a| - 1, entry i + s[0] is the ink
    // along the staircase that starts at row i.  Other entries are left as
    // they were.
    void ShearedProfile(int32_t a, int32_t* profile);

    // BlankInside of entries first .. first + count - 1 of the sheared row
    // profile for shift a, without forming the profile: an entry is only
    // counted up to kBlankInk.  Every judged entry must be one that the shear
    // reaches (first >= s[0] and first + count - 1 <= height - |a| - 1 + s[0]).
    int32_t ShearedBlankInside(int32_t a, int32_t first, int32_t count);

private:
    struct Piece {
        int64_t delta;  // byte offset from the start of the staircase's first row
        uint64_t mask;  // the piece's columns, in the byte order of a word load
    };

    // The staircase of shift a as word pieces; returns their number and
    // the staircase's first entry s[0].
    int32_t BuildPieces(int32_t a, int32_t* firstEntry);
    void AddRun(int32_t xs, int32_t xe, int32_t v, int32_t* pieceCount);
    bool LoadPlain(const uint8_t* const* rows, const Rect& window);
    bool Allocate(int32_t width, int32_t height);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;  // bytes per row: whole words plus one word of slack
    uint8_t* bytes_ = nullptr;
    int16_t* shifts_ = nullptr;  // width_ entries
    Piece* pieces_ = nullptr;    // room for every staircase of this width
};

}  // namespace zs
