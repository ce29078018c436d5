// shear_counter.h - the blank counts of a window's sheared profiles, read
// from running ink counts across the window's columns; used only inside
// the skew folder.
//
// A sheared profile entry is the ink of a staircase, and a staircase is a
// few runs of columns, each read on one row.  The ink of row r in columns
// xs .. xe - 1 is the difference of the row's running ink at xe and at xs.
// So a table that holds, for every column boundary x, the running ink of
// every row up to x, stored boundary by boundary with the rows side by
// side, gives the entries of a whole profile at once: for each run, two
// table columns, moved down by the run's offset, subtracted, and added up
// over the runs, 32 (or 16) entries per vector instruction.
//
// Only whether an entry reaches kBlankInk matters to the blank count, so
// the table keeps the running ink modulo 256 in one byte: a run of at most
// 255 columns still has its exact ink as the difference, and the runs are
// added with saturation at 255, which keeps every entry's side of
// kBlankInk.  Longer runs are cut in two.
//
// Both tables of a window are made from its plain copy.  The table for the
// column profiles adds the copy's rows one after another, 32 (or 16)
// columns at a time.  The table for the row profiles needs the columns one
// after another: sixteen rows of sixteen bytes of the copy are turned into
// one vector per byte column (the bytes of that column in each row), and
// each bit of those bytes is one column over sixteen rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "skew/bit_window.h"

namespace zs {

class ShearCounter {
public:
    ShearCounter() = default;
    ShearCounter(const ShearCounter&) = delete;
    ShearCounter& operator=(const ShearCounter&) = delete;
    ~ShearCounter() { Release(); }

    // Whether this build and the kernels in use have the vector code; when
    // not, the detector counts on the copies' word pieces instead.
    static bool Available();

    // Makes room for windows of up to width x height pixels.
    bool Reserve(int32_t width, int32_t height);
    // The table for the sheared row profiles of the window whose plain copy
    // is `plain`, or for its sheared column profiles (the window is then
    // taken transposed: Width() is the copy's height).  false when it
    // cannot be allocated.
    bool BuildRows(const BitWindow& plain);
    bool BuildColumns(const BitWindow& plain);
    void Release();

    int32_t Width() const { return width_; }    // columns of the window
    int32_t Height() const { return height_; }  // rows of the window

    // BlankInside of entries first .. first + count - 1 of the window's
    // sheared row profile for shift a, with the same reach as
    // BitWindow::ShearedBlankInside.
    int32_t ShearedBlankInside(int32_t a, int32_t first, int32_t count);

private:
    bool Shape(int32_t width, int32_t height);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t pitch_ = 0;  // bytes from one column boundary to the next
    uint8_t* block_ = nullptr;
    std::size_t capacity_ = 0;
    uint8_t* table_ = nullptr;      // (width_ + 1) boundaries of pitch_ bytes
    StaircaseRun* runs_ = nullptr;  // width_ entries
    int32_t* offsets_ = nullptr;    // two per run part: its end and its start in the table
    int16_t* shifts_ = nullptr;     // width_ entries
};

}  // namespace zs
