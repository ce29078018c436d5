// fuzz_page.h - pages and arguments built from fuzzer input.
//
// The first bytes choose how the page is made: raw bits straight from the
// input, or a drawn page (rules, frames, blobs, rows and columns of
// glyph-like marks) whose drawing commands come from the input, so that
// the deep paths (tables, paragraphs, vertical text) are reached.  Rows are
// separate allocations of exactly the bytes the export is promised, so an
// over-read is caught by AddressSanitizer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "zefseg32.h"

// libFuzzer's input splitter; ordinary builds name the header by its path
// (its folder also holds the compiler's own headers, which g++ must not see).
#if defined(ZEFSEG_FDP_HEADER)
#include ZEFSEG_FDP_HEADER
#else
#include <fuzzer/FuzzedDataProvider.h>
#endif

namespace zsfuzz {

class FuzzPage {
public:
    // fullRows false: (width + 7) / 8 bytes per row; true: full 32-bit
    // aligned rows.  maxSide caps both sides (slow paths fuzz faster small).
    FuzzPage(FuzzedDataProvider& in, bool fullRows, int32_t maxSide = 1024) {
        width_ = in.ConsumeIntegralInRange<int32_t>(1, 1024);
        height_ = in.ConsumeIntegralInRange<int32_t>(1, 1024);
        width_ = std::min(width_, maxSide);
        height_ = std::min(height_, maxSide);
        const size_t bytes = fullRows ? static_cast<size_t>((width_ + 31) / 32) * 4
                                      : static_cast<size_t>((width_ + 7) / 8);
        rows_.assign(static_cast<size_t>(height_), std::vector<uint8_t>(bytes, 0));
        if (in.ConsumeBool())
            FillRaw(in);
        else
            Draw(in);
        for (auto& r : rows_) pointers_.push_back(r.data());
    }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const uint8_t* const* rows() const { return pointers_.data(); }
    uint8_t** mutableRows() { return pointers_.data(); }

private:
    void Set(int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        rows_[static_cast<size_t>(y)][static_cast<size_t>(x >> 3)] |=
            static_cast<uint8_t>(0x80 >> (x & 7));
    }
    void Fill(int32_t l, int32_t t, int32_t r, int32_t b) {
        for (int32_t y = std::max(t, 0); y < std::min(b, height_); ++y)
            for (int32_t x = std::max(l, 0); x < std::min(r, width_); ++x) Set(x, y);
    }
    void FillRaw(FuzzedDataProvider& in) {
        for (auto& r : rows_)
            for (auto& byte : r) {
                if (in.remaining_bytes() == 0) return;
                byte = in.ConsumeIntegral<uint8_t>();
            }
    }
    void Glyph(int32_t x, int32_t y, int32_t w, int32_t h, int32_t shape) {
        const int32_t t = std::max(1, std::min(w, h) / 6);
        Fill(x, y, x + w, y + t);
        if (shape & 1) Fill(x, y + h - t, x + w, y + h);
        if (shape & 2) Fill(x, y, x + t, y + h);
        if (shape & 4) Fill(x + w - t, y, x + w, y + h);
        if (shape & 8) Fill(x, y + h / 2, x + w, y + h / 2 + t);
    }
    void Draw(FuzzedDataProvider& in) {
        const int commands = in.ConsumeIntegralInRange<int>(0, 64);
        for (int c = 0; c < commands && in.remaining_bytes() > 0; ++c) {
            const int what = in.ConsumeIntegralInRange<int>(0, 5);
            const int32_t x = in.ConsumeIntegralInRange<int32_t>(-20, width_);
            const int32_t y = in.ConsumeIntegralInRange<int32_t>(-20, height_);
            const int32_t a = in.ConsumeIntegralInRange<int32_t>(1, 1024);
            const int32_t b = in.ConsumeIntegralInRange<int32_t>(1, 64);
            const int32_t n = in.ConsumeIntegralInRange<int32_t>(1, 80);
            switch (what) {
                case 0: Fill(x, y, x + a, y + std::min(b, 6)); break;  // horizontal rule
                case 1: Fill(x, y, x + std::min(b, 6), y + a); break;  // vertical rule
                case 2: Fill(x, y, x + a, y + a / std::max(1, b / 8)); break;  // picture
                case 3:  // a row of glyphs
                    for (int32_t i = 0; i < n; ++i) Glyph(x + i * (b + b / 3 + 1), y, b, b + b / 4, i * 7 + c);
                    break;
                case 4:  // a column of glyphs
                    for (int32_t i = 0; i < n; ++i) Glyph(x, y + i * (b + b / 4 + 1), b, b, i * 5 + c);
                    break;
                default:  // a ruled grid
                    for (int32_t i = 0; i <= n % 8 + 1; ++i) {
                        Fill(x, y + i * b * 2, x + a, y + i * b * 2 + 1 + (c & 1));
                        Fill(x + i * (a / (n % 8 + 2)), y, x + i * (a / (n % 8 + 2)) + 1 + (c & 1), y + (n % 8 + 1) * b * 2);
                    }
                    break;
            }
        }
    }

    int32_t width_ = 0, height_ = 0;
    std::vector<std::vector<uint8_t>> rows_;
    std::vector<uint8_t*> pointers_;
};

// A box that may break every precondition: inside, overlapping the
// border, outside, inverted or empty.
inline ZefsegRect FuzzBox(FuzzedDataProvider& in, int32_t width, int32_t height) {
    auto coord = [&](int32_t size) { return in.ConsumeIntegralInRange<int32_t>(-64, size + 64); };
    ZefsegRect r{coord(width), coord(height), coord(width), coord(height)};
    if (in.ConsumeBool()) {
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
    }
    return r;
}

// A box strictly inside the page (for callers that cannot say the page size).
inline ZefsegRect InsideBox(FuzzedDataProvider& in, int32_t width, int32_t height) {
    int32_t l = in.ConsumeIntegralInRange<int32_t>(0, width - 1);
    int32_t t = in.ConsumeIntegralInRange<int32_t>(0, height - 1);
    int32_t r = in.ConsumeIntegralInRange<int32_t>(l, width);
    int32_t b = in.ConsumeIntegralInRange<int32_t>(t, height);
    return ZefsegRect{l, t, r, b};
}

inline int32_t FuzzDpi(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(50, 1200) : in.ConsumeIntegral<int32_t>();
}

}  // namespace zsfuzz
