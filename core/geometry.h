// geometry.h - boxes, the sides of a box and the bit-mask table.
//
// A box is half open: left and top are the first column and row inside it,
// right and bottom lie one past the last.  The sides of a box are numbered
// 0 left, 1 above, 2 right, 3 below everywhere in the library.
#pragma once

#include <cstdint>

namespace zs {

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

enum Side : int32_t { SideLeft = 0, SideAbove = 1, SideRight = 2, SideBelow = 3 };

// Pixel x of a 1-bit row is bit kBitMask[x % 8] of byte x / 8; the most
// significant bit is the leftmost pixel and a set bit is ink.
inline constexpr uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

inline bool PixelAt(const uint8_t* row, int32_t x) { return (row[x >> 3] & kBitMask[x & 7]) != 0; }

Rect RectUnion(const Rect& a, const Rect& b);
int32_t OppositeSide(int32_t side);
// Distance from a to b when b lies on side `side` of a; <= 0 when they overlap.
int32_t SideGap(int32_t side, const Rect& a, const Rect& b);
// The side of a on which b lies, or -1 (diagonal, overlapping or the same).
int32_t RelativeSide(const Rect& a, const Rect& b);

}  // namespace zs
