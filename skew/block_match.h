// block_match.h - the block matcher's view of a page and its difference
// sums, shared by the window analysis and the window placement; used only
// inside the skew folder.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "skew/skew.h"

namespace zs {

inline constexpr int32_t kMaxDrift = 50;  // offsets -50 .. +50 pixels

// The pixels one comparison reads: the block, 50 pixels around it for the
// offsets, and 150 more to the right and below for the distance.
Rect MatchRegion(const Rect& block);

// The compared values of a region: the rows of an 8-bit page as they are,
// or a copy of one byte per pixel for colour and bilevel pages.
class MatchPlane {
public:
    MatchPlane() = default;
    MatchPlane(const MatchPlane&) = delete;
    MatchPlane& operator=(const MatchPlane&) = delete;
    ~MatchPlane();

    // false when the copy cannot be allocated.
    bool Make(const MatchPage& page, const Rect& region);

    // Pixel x of row y (both on the page, inside the region for a copy).
    const uint8_t* At(int32_t x, int32_t y) const { return rows_[y - oy_] + (x - ox_); }

    // Whether every compared value of the region is the same.
    bool Uniform(const Rect& region) const;

    // Columns 96 .. 99 of a block of 100 columns and at most kPackedRows
    // rows, four bytes a row side by side: the block's own rows, and the
    // rows `distance` columns to the right, from 50 above the block to 50
    // below it, each padded with zeros to whole vectors.  Kept while the
    // same block (and distance) is asked for.
    static constexpr int32_t kPackedRows = 128;
    const uint32_t* OwnTails(const Rect& block) const;
    const uint32_t* OtherTails(const Rect& block, int32_t distance) const;

private:
    struct Tails {
        Rect block{};
        int32_t distance = 0;
        bool own = false, other = false;
        alignas(32) uint32_t ownRows[kPackedRows + 8];
        alignas(32) uint32_t otherRows[kPackedRows + 2 * kMaxDrift + 16];
    };
    mutable Tails tails_;

    const uint8_t* const* rows_ = nullptr;  // row oy_ first
    void* copy_ = nullptr;                  // the copy's bytes, then its row pointers
    int32_t ox_ = 0, oy_ = 0;
};

// For j < count (at most kMatchBatch), adds to sums[j] the difference of
// the block and the block `distance` pixels to its right moved down by
// shifts[j] rows (horizontal), or `distance` pixels below it moved left by
// shifts[j] columns (vertical): the sum over the block of |P(x, y) -
// P(x + distance, y + shifts[j])|, or of |P(x, y) - P(x - shifts[j], y +
// distance)|.  The same integers whichever instructions add them up.
inline constexpr int32_t kMatchBatch = 8;
void MatchShifts(const MatchPlane& plane, const Rect& block, bool horizontal, int32_t distance,
                 const int32_t* shifts, int32_t count, uint64_t* sums);

// Curves A (into a[k]) and B (into b[k]) at offsets from .. to - 1, the
// drift of offset k being k - 50; either may be null.
void MatchOffsets(const MatchPlane& plane, const Rect& block, int32_t from, int32_t to, double* a,
                  double* b);

// Divides both swings of a window by the joint range of its two curves.
void ScaleSwings(SkewWindow* w);

}  // namespace zs
