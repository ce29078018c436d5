// geometry.cpp - the shared rectangle helpers.
#include "core/geometry.h"

#include <algorithm>

namespace zs {

// Empty boxes are not skipped: a union with {0, 0, 0, 0} stretches to the origin.
Rect RectUnion(const Rect& a, const Rect& b) {
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

int32_t OppositeSide(int32_t side) {
    switch (side) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 0;
        case 3: return 1;
        default: return 0;
    }
}

// Boxes are half open, so for side 2 a.right = 10 and b.left = 10 give 0 (touching), b.left = 13
// gives 3 blank columns.
int32_t SideGap(int32_t side, const Rect& a, const Rect& b) {
    switch (side) {
        case 0: return a.left - b.right;
        case 1: return a.top - b.bottom;
        case 2: return b.left - a.right;
        case 3: return b.top - a.bottom;
        default: return 0;
    }
}

namespace {
// Two half-open spans share at least one pixel.
bool SpansOverlap(int32_t s0, int32_t s1, int32_t t0, int32_t t1) {
    // Spans that only touch, such as 0..5 and 5..9, fail all four tests.
    return (t0 <= s0 && s0 < t1) || (t0 < s1 && s1 <= t1) || (s0 <= t0 && t0 < s1) ||
           (s0 < t1 && t1 <= s1);
}
}  // namespace

// Shared rows are tested first; columns count only when no row is shared, so overlapping boxes end
// at the first -1.
int32_t RelativeSide(const Rect& a, const Rect& b) {
    if (SpansOverlap(a.top, a.bottom, b.top, b.bottom)) {
        if (b.right <= a.left) return 0;
        if (b.left >= a.right) return 2;
        return -1;
    }
    if (SpansOverlap(a.left, a.right, b.left, b.right)) {
        if (b.bottom <= a.top) return 1;
        if (b.top >= a.bottom) return 3;
        return -1;
    }
    return -1;
}

}  // namespace zs
