// pixels.h - turning the pixel arrays Python hands over into the library's
// page layouts, and back.
//
// The library reads a bilevel page as rows of bits, most significant bit
// leftmost, a set bit is ink, each row padded to a whole number of 32-bit
// words.  Python callers hold pages as one byte per pixel (numpy bool or
// uint8 masks, grey levels, RGB triples) or as Pillow's own packed bilevel
// rows.  Everything here works on plain memory and runs without the Python
// interpreter lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zefseg_py {

// A strided view of 8-bit samples: pixel (x, y), channel c lives at
// data + y * rowStep + x * colStep + c.
struct SampleView {
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t rowStep = 0;  // bytes from one row to the next
    ptrdiff_t colStep = 0;  // bytes from one pixel to the next
};

// How the bytes of a view are read as ink.
enum class InkRule {
    NonZero,    // a mask: any non-zero byte is ink
    DarkerThan, // grey levels: a value below the threshold is ink
    RgbDarkerThan, // RGB triples: a luma below the threshold is ink
};

// A bilevel page in the library's layout, owned.
class Bitmap {
public:
    Bitmap(int32_t width, int32_t height, bool clear = true);  // all white when cleared

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t stride() const { return stride_; }  // bytes per row, a multiple of 4
    uint8_t* row(int32_t y) { return bits_.get() + static_cast<size_t>(y) * stride_; }
    const uint8_t* row(int32_t y) const {
        return bits_.get() + static_cast<size_t>(y) * stride_;
    }
    uint8_t* data() { return bits_.get(); }
    const uint8_t* data() const { return bits_.get(); }
    size_t size() const { return static_cast<size_t>(stride_) * static_cast<size_t>(height_); }
    // Row pointers as the library wants them; valid while the bitmap lives.
    uint8_t** rows() { return rows_.get(); }

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    std::unique_ptr<Bitmap> Clone() const;

private:
    int32_t width_;
    int32_t height_;
    int32_t stride_;
    std::unique_ptr<uint8_t[]> bits_;
    std::unique_ptr<uint8_t*[]> rows_;
};

// Bytes per row of a bilevel page of `width` pixels: whole 32-bit words.
int32_t BilevelStride(int32_t width);

// Packs a view into a new bitmap.  Rows whose pixels are adjacent bytes
// (colStep 1 for masks and grey) take the word-level path.
std::unique_ptr<Bitmap> PackView(const SampleView& view, InkRule rule, int32_t threshold);

// The same packing one pixel at a time: the reference the fast path is
// tested against.
std::unique_ptr<Bitmap> PackViewPlain(const SampleView& view, InkRule rule, int32_t threshold);

// Copies rows that are already packed (most significant bit leftmost, set
// bit ink, `rowBytes` per row) into a bitmap, clearing the bits past the
// last column.
std::unique_ptr<Bitmap> FromPackedRows(const uint8_t* data, int32_t width, int32_t height,
                                       size_t rowBytes);

// Writes the page as one byte per pixel, 1 for ink and 0 for paper, into
// `out` (height rows of width bytes, back to back).
void UnpackBitmap(const Bitmap& page, uint8_t* out);

// Luma of an RGB pixel with the weights Pillow's convert("L") uses, so that
// a colour page and its grey conversion give the same bilevel page.
inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((r * 19595u + g * 38470u + b * 7471u + 0x8000u) >> 16);
}

}  // namespace zefseg_py
