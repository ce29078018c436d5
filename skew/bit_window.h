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
// It is made from the plain copy in 8 x 8 blocks of bits, without going
// back to the page.
//
// Where the processor has vector instructions the detector reads the
// profiles from tables of running ink made from the plain copy instead
// (shear_counter.h); the word pieces are the form for the others, and the
// exact profiles for the tests.
//
// A copy keeps its memory from window to window: the detector reserves
// room for its largest window once and loads every window into it.
#pragma once

#include <cstdint>

#include "core/geometry.h"

namespace zs {

// Columns xs .. xe - 1 of a staircase, all read v rows below its start.
struct StaircaseRun {
    int32_t xs, xe, v;
};

// The runs of equal entries of ShiftTable(width, a), left to right: at
// most width of them (a + 1 when |a| < width).  scratch holds width
// entries.  Returns the number of runs.
int32_t StaircaseRuns(int32_t width, int32_t a, int16_t* scratch, StaircaseRun* out);

class BitWindow {
public:
    BitWindow() = default;
    BitWindow(const BitWindow&) = delete;
    BitWindow& operator=(const BitWindow&) = delete;
    ~BitWindow() { Release(); }

    // Makes room for copies of up to width x height pixels, so that loading
    // such a window allocates nothing.  false when the memory is not there.
    bool Reserve(int32_t width, int32_t height);

    // Copies `window` (inside the page) of the caller's rows.  Only bytes
    // window.left / 8 .. (window.right - 1) / 8 of each row are read.
    // false when the copy cannot be allocated.
    bool LoadPlain(const uint8_t* const* rows, const Rect& window);
    // Makes this the transposed copy of `plain` (a plain copy): its rows are
    // the columns of plain.  false when the copy cannot be allocated.
    bool LoadTransposed(const BitWindow& plain);
    // Either of the two straight from the page.
    bool Load(const uint8_t* const* rows, const Rect& window, bool transposed);
    void Release();

    int32_t Width() const { return width_; }    // columns of the copy
    int32_t Height() const { return height_; }  // rows of the copy
    // Row r (< Height()) of the copy: Stride() bytes, the last of them zero
    // slack.
    const uint8_t* Row(int32_t r) const {
        return bytes_ + static_cast<std::ptrdiff_t>(r) * stride_;
    }
    int32_t Stride() const { return stride_; }

    // Number of ink pixels in the copy.
    int64_t InkCount();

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
    // Lays the copy out for width x height pixels, growing the block when
    // it is too small.  Contents are undefined afterwards.
    bool Shape(int32_t width, int32_t height);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;  // bytes per row: whole words plus one word of slack
    uint8_t* block_ = nullptr;
    std::size_t capacity_ = 0;      // bytes of block_
    uint8_t* bytes_ = nullptr;      // height_ rows, then zero rows up to a multiple of 32
    StaircaseRun* runs_ = nullptr;  // width_ entries
    int16_t* shifts_ = nullptr;     // width_ entries
    int32_t* rowInk_ = nullptr;     // height_ + 1 entries: ink of rows 0 .. r - 1,
    int32_t inkRows_ = 0;           // counted up to rowInk_[inkRows_]
    Piece* pieces_ = nullptr;       // room for every staircase of this width
};

// true when the window of the caller's rows holds at least `needed` ink
// pixels; stops reading as soon as it has seen them.  Only bytes
// window.left / 8 .. (window.right - 1) / 8 of each row are read.
bool WindowInkAtLeast(const uint8_t* const* rows, const Rect& window, int64_t needed);

}  // namespace zs
