// box_profiles.cpp - the ink of each row and each column of a box.
//
// A row profile entry is the number of ink pixels of one row inside the
// box; a column profile entry the same for one column.  Paragraph assembly
// profiles many boxes per page, so both read whole bytes and words instead
// of single pixels:
//  - a row is counted by masking the box's first and last byte and taking
//    the population count of everything between, eight bytes at a time;
//  - columns are counted by adding, for every row, one 64-bit word per
//    byte of the row in which each of the eight byte lanes is one pixel
//    (0 or 1).  The lanes are emptied into the column totals before they
//    can reach 256.
// Only the bytes holding the box's own pixels are read, never the rest of
// the row, so rows that hold just (width + 7) / 8 bytes are safe.
//
// CheckAutoText shrinks a box by the same margin on every side many times
// over; ShrinkProfiles brings both profiles of the box up to date by
// taking away the ink of the four strips that left it.
#include <array>
#include <cstring>

#include "textcheck/textcheck.h"

namespace zs {
namespace {

// Population count of a 64-bit word without relying on a popcount
// instruction (the library also targets 32-bit x86 builds).
inline int32_t PopCount64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int32_t>((x * 0x0101010101010101ULL) >> 56);
}

constexpr std::array<uint8_t, 256> MakeByteCounts() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        for (int b = v; b != 0; b >>= 1) n += b & 1;
        t[static_cast<size_t>(v)] = static_cast<uint8_t>(n);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kByteCount = MakeByteCounts();

// Byte value -> eight lanes of one byte each; lane k (bits 8k .. 8k+7)
// holds pixel k of the byte, pixel 0 being the most significant bit.
constexpr std::array<uint64_t, 256> MakeLaneSpread() {
    std::array<uint64_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        uint64_t w = 0;
        for (int k = 0; k < 8; ++k)
            if ((v & (0x80 >> k)) != 0) w |= uint64_t{1} << (8 * k);
        t[static_cast<size_t>(v)] = w;
    }
    return t;
}
constexpr std::array<uint64_t, 256> kLaneSpread = MakeLaneSpread();

// Bytes of one row handled per column pass: 256 bytes = 2048 columns of
// lanes on the stack.
constexpr int32_t kColumnChunkBytes = 256;
// Rows added to the 8-bit lanes before they are emptied (255 keeps every
// lane below 256).
constexpr int32_t kLaneRows = 255;

// Mask of the pixels x0 .. 7 of a byte, and of pixels 0 .. x1.
inline uint8_t MaskFrom(int32_t x0) { return static_cast<uint8_t>(0xFFu >> x0); }
inline uint8_t MaskTo(int32_t x1) { return static_cast<uint8_t>(0xFFu << (7 - x1)); }

// Ink pixels of one row in [left, right), right > left >= 0.
int32_t CountSpan(const uint8_t* row, int32_t left, int32_t right) {
    const int32_t b0 = left >> 3;
    const int32_t b1 = (right - 1) >> 3;
    const uint8_t m0 = MaskFrom(left & 7);
    const uint8_t m1 = MaskTo((right - 1) & 7);
    if (b0 == b1) return kByteCount[row[b0] & m0 & m1];
    int32_t n = kByteCount[row[b0] & m0] + kByteCount[row[b1] & m1];
    const uint8_t* p = row + b0 + 1;
    const uint8_t* const end = row + b1;  // the last byte is already counted
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        n += PopCount64(w);
    }
    for (; p < end; ++p) n += kByteCount[*p];
    return n;
}

// Adds the lane counts of bytes [0, nb) of a chunk into the column totals.
// byteX is the page column of pixel 0 of the chunk's first byte.
void EmptyLanes(uint64_t* lanes, int32_t nb, int32_t byteX, const Rect& box, int32_t* out) {
    for (int32_t i = 0; i < nb; ++i) {
        uint64_t w = lanes[i];
        lanes[i] = 0;
        if (w == 0) continue;
        const int32_t x0 = byteX + 8 * i;
        for (int32_t k = 0; k < 8; ++k, w >>= 8) {
            const int32_t x = x0 + k;
            // Lanes outside the box were masked to zero when added.
            if (x >= box.left && x < box.right) out[x - box.left] += static_cast<int32_t>(w & 0xFF);
        }
    }
}

// Column totals of the bytes [c0, c1] of the box's rows (c1 - c0 + 1 at
// most kColumnChunkBytes), added into out.
void ColumnChunk(const uint8_t* const* rows, const Rect& box, int32_t c0, int32_t c1,
                 int32_t* out) {
    uint64_t lanes[kColumnChunkBytes] = {};
    const int32_t nb = c1 - c0 + 1;
    const int32_t bFirst = box.left >> 3;
    const int32_t bLast = (box.right - 1) >> 3;
    // Masks for the chunk's first and last byte: only the box's own pixels.
    const uint8_t mFirst = c0 == bFirst ? MaskFrom(box.left & 7) : uint8_t{0xFF};
    const uint8_t mLast = c1 == bLast ? MaskTo((box.right - 1) & 7) : uint8_t{0xFF};
    int32_t pending = 0;
    for (int32_t y = box.top; y < box.bottom; ++y) {
        const uint8_t* p = rows[y] + c0;
        if (nb == 1) {
            lanes[0] += kLaneSpread[p[0] & mFirst & mLast];
        } else {
            lanes[0] += kLaneSpread[p[0] & mFirst];
            int32_t i = 1;
            // Blank stretches of a row (leading, margins) are skipped a
            // word at a time.
            for (; i + 8 <= nb - 1; i += 8) {
                uint64_t word;
                std::memcpy(&word, p + i, sizeof word);
                if (word == 0) continue;
                for (int32_t k = i; k < i + 8; ++k) lanes[k] += kLaneSpread[p[k]];
            }
            for (; i < nb - 1; ++i) lanes[i] += kLaneSpread[p[i]];
            lanes[nb - 1] += kLaneSpread[p[nb - 1] & mLast];
        }
        if (++pending == kLaneRows) {
            EmptyLanes(lanes, nb, c0 * 8, box, out);
            pending = 0;
        }
    }
    if (pending != 0) EmptyLanes(lanes, nb, c0 * 8, box, out);
}

}  // namespace

void RowProfile(const uint8_t* const* rows, const Rect& box, int32_t* out) {
    const int32_t h = box.Height();
    if (h <= 0) return;
    if (box.Width() <= 0) {
        std::memset(out, 0, static_cast<size_t>(h) * sizeof(int32_t));
        return;
    }
    for (int32_t y = box.top; y < box.bottom; ++y)
        out[y - box.top] = CountSpan(rows[y], box.left, box.right);
}

void ColumnProfile(const uint8_t* const* rows, const Rect& box, int32_t* out) {
    const int32_t w = box.Width();
    if (w <= 0) return;
    std::memset(out, 0, static_cast<size_t>(w) * sizeof(int32_t));
    if (box.Height() <= 0) return;
    const int32_t bFirst = box.left >> 3;
    const int32_t bLast = (box.right - 1) >> 3;
    for (int32_t c0 = bFirst; c0 <= bLast; c0 += kColumnChunkBytes) {
        const int32_t c1 = c0 + kColumnChunkBytes - 1 < bLast ? c0 + kColumnChunkBytes - 1 : bLast;
        ColumnChunk(rows, box, c0, c1, out);
    }
}

}  // namespace zs

namespace zs {

void TakeProfiles(const uint8_t* const* rows, const Rect& box, BoxProfiles* p) {
    p->box = box;
    RowProfile(rows, box, p->rowProfile);
    ColumnProfile(rows, box, p->columnProfile);
}

namespace {
// Takes the profile of a strip that left the box away from the kept entries.
void Subtract(int32_t* kept, const int32_t* strip, int32_t n) {
    for (int32_t i = 0; i < n; ++i) kept[i] -= strip[i];
}
}  // namespace

void ShrinkProfiles(const uint8_t* const* rows, int32_t by, BoxProfiles* p) {
    const Rect outer = p->box;
    const Rect inner{outer.left + by, outer.top + by, outer.right - by, outer.bottom - by};
    const int32_t w = inner.Width();
    const int32_t h = inner.Height();

    // Rows that stay lose the pixels of the left and right strips.
    for (int32_t i = 0; i < h; ++i) p->rowProfile[i] = p->rowProfile[i + by];
    RowProfile(rows, Rect{outer.left, inner.top, inner.left, inner.bottom}, p->scratch);
    Subtract(p->rowProfile, p->scratch, h);
    RowProfile(rows, Rect{inner.right, inner.top, outer.right, inner.bottom}, p->scratch);
    Subtract(p->rowProfile, p->scratch, h);

    // Columns that stay lose the pixels of the top and bottom strips.
    for (int32_t i = 0; i < w; ++i) p->columnProfile[i] = p->columnProfile[i + by];
    ColumnProfile(rows, Rect{inner.left, outer.top, inner.right, inner.top}, p->scratch);
    Subtract(p->columnProfile, p->scratch, w);
    ColumnProfile(rows, Rect{inner.left, inner.bottom, inner.right, outer.bottom}, p->scratch);
    Subtract(p->columnProfile, p->scratch, w);

    p->box = inner;
}

}  // namespace zs
