// page.cpp - the test page-drawing kit.
#include "page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zstest {

// Draws test pages into a bilevel bitmap, transforms them, and hands them on as grey, colour or
// tightly packed rows. The pixels sit in one buffer with rows padded to four bytes, and a table of
// row pointers leads into it, so whatever replaces the buffer must call PointRows afterwards.
// Shapes are built from FillRect, which goes through Set, and both clip to the page, so a shape
// may hang over an edge. Get reads white outside the page, which lets the rotation sample beyond
// it.
Box Union(const Box& a, const Box& b) {
    // An empty box gives way to the other whatever its corners say, so it adds nothing to a
    // running union.
    if (a.Width() <= 0 || a.Height() <= 0) return b;
    if (b.Width() <= 0 || b.Height() <= 0) return a;
    return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

std::string ToString(const Box& b) {
    char s[96];
    std::snprintf(s, sizeof s, "[%d,%d,%d,%d]", b.left, b.top, b.right, b.bottom);
    return s;
}

Page::Page(int32_t width, int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      stride_(((std::max(width, 0) + 31) / 32) * 4) {
    // A width of 100 gives a stride of 16 bytes. The four spare bytes keep the buffer from being
    // empty even for a page of no size.
    bits_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height_) + 4, 0);
    PointRows();
}

// The row pointers are rebuilt, not copied, because the other page's pointers lead into its own
// buffer.
Page::Page(const Page& o) : width_(o.width_), height_(o.height_), stride_(o.stride_), bits_(o.bits_) {
    PointRows();
}

Page::Page(Page&& o) noexcept
    : width_(o.width_), height_(o.height_), stride_(o.stride_), bits_(std::move(o.bits_)) {
    PointRows();
    // The source becomes a 0 x 0 page, so its Get and Set reject every position instead of
    // reaching into the buffer it gave up.
    o.width_ = o.height_ = o.stride_ = 0;
    o.PointRows();
}

Page& Page::operator=(const Page& o) {
    if (this != &o) {
        width_ = o.width_;
        height_ = o.height_;
        stride_ = o.stride_;
        bits_ = o.bits_;
        PointRows();
    }
    return *this;
}

Page& Page::operator=(Page&& o) noexcept {
    // Without this test a page moved onto itself would be set to zero size by the lines below.
    if (this != &o) {
        width_ = o.width_;
        height_ = o.height_;
        stride_ = o.stride_;
        bits_ = std::move(o.bits_);
        PointRows();
        o.width_ = o.height_ = o.stride_ = 0;
        o.PointRows();
    }
    return *this;
}

// Must run after any change to the buffer, the height or the stride. The table has one entry more
// than there are rows, and it stays null.
void Page::PointRows() {
    rowPtrs_.assign(static_cast<size_t>(height_) + 1, nullptr);
    for (int32_t y = 0; y < height_; ++y)
        rowPtrs_[static_cast<size_t>(y)] = bits_.data() + static_cast<size_t>(y) * stride_;
}

bool Page::Get(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return (row(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}

void Page::Set(int32_t x, int32_t y, bool ink) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // The leftmost pixel is the top bit: x = 10 is mask 0x20 in byte 1.
    uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    if (ink)
        row(y)[x >> 3] |= m;
    else
        row(y)[x >> 3] &= static_cast<uint8_t>(~m);
}

void Page::Clear() { std::fill(bits_.begin(), bits_.end(), 0); }

void Page::FillRect(const Box& b, bool ink) {
    for (int32_t y = std::max(b.top, 0); y < std::min(b.bottom, height_); ++y)
        for (int32_t x = std::max(b.left, 0); x < std::min(b.right, width_); ++x) Set(x, y, ink);
}

// The frame grows inward from the box by t, and the bands overlap at the corners.
void Page::FrameRect(const Box& b, int32_t t) {
    FillRect({b.left, b.top, b.right, b.top + t});
    FillRect({b.left, b.bottom - t, b.right, b.bottom});
    FillRect({b.left, b.top, b.left + t, b.bottom});
    FillRect({b.right - t, b.top, b.right, b.bottom});
}

void Page::HRule(int32_t x0, int32_t x1, int32_t y, int32_t t) { FillRect({x0, y, x1, y + t}); }

void Page::VRule(int32_t x, int32_t y0, int32_t y1, int32_t t) { FillRect({x, y0, x + t, y1}); }

// Takes as many steps as the longer span, so the stroke has no gaps. The t x t pen hangs from its
// top left corner, which is why Glyph stops its lines t short of the right and bottom edges.
void Page::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t t) {
    int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int32_t i = 0; i <= steps; ++i) {
        double f = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
        int32_t x = static_cast<int32_t>(std::lround(x0 + f * (x1 - x0)));
        int32_t y = static_cast<int32_t>(std::lround(y0 + f * (y1 - y0)));
        FillRect({x, y, x + t, y + t});
    }
}

Box Page::Glyph(const Box& b, int32_t shape) {
    const int32_t w = b.Width(), h = b.Height();
    const int32_t t = std::max(1, std::min(w, h) / 6);
    // The double remainder brings negative shapes into 0..7 too: -1 becomes 7, the default case.
    switch (((shape % 8) + 8) % 8) {
        case 0:  // O
            FrameRect(b, t);
            break;
        case 1:  // H
            VRule(b.left, b.top, b.bottom, t);
            VRule(b.right - t, b.top, b.bottom, t);
            HRule(b.left, b.right, b.top + h / 2 - t / 2, t);
            break;
        case 2:  // E
            VRule(b.left, b.top, b.bottom, t);
            HRule(b.left, b.right, b.top, t);
            HRule(b.left, b.right, b.top + h / 2 - t / 2, t);
            HRule(b.left, b.right, b.bottom - t, t);
            break;
        case 3:  // X
            Line(b.left, b.top, b.right - t, b.bottom - t, t);
            Line(b.right - t, b.top, b.left, b.bottom - t, t);
            break;
        case 4:  // n
            HRule(b.left, b.right, b.top, t);
            VRule(b.left, b.top, b.bottom, t);
            VRule(b.right - t, b.top, b.bottom, t);
            break;
        case 5:  // T with a foot
            HRule(b.left, b.right, b.top, t);
            VRule(b.left + w / 2 - t / 2, b.top, b.bottom, t);
            HRule(b.left + w / 4, b.right - w / 4, b.bottom - t, t);
            break;
        case 6:  // A-like
            Line(b.left, b.bottom - t, b.left + w / 2 - t / 2, b.top, t);
            Line(b.left + w / 2 - t / 2, b.top, b.right - t, b.bottom - t, t);
            HRule(b.left + w / 4, b.right - w / 4, b.top + h * 2 / 3, t);
            break;
        default:  // box with a bar: like a filled 'B'
            FrameRect(b, t);
            HRule(b.left, b.right, b.top + h / 2 - t / 2, t);
            break;
    }
    return b;
}

// Draws a dot over a stem. In a 22 x 30 box both are 7 wide, and the stem starts 10 rows down,
// after a dot of 7 and a gap of 3.
Box Page::DottedGlyph(const Box& b) {
    const int32_t w = b.Width(), h = b.Height();
    const int32_t t = std::max(2, w / 3);
    const int32_t x = b.left + (w - t) / 2;
    const int32_t dot = std::max(2, t);
    FillRect({x, b.top, x + t, b.top + dot});
    FillRect({x, b.top + dot + std::max(2, h / 8), x + t, b.bottom});
    return b;
}

// Glyphs are w + gap apart with no gap after the last. Shapes run on from seed and repeat after
// eight. Boxes are appended to glyphs, which is not cleared first.
Box Page::TextRow(int32_t x, int32_t y, int32_t count, int32_t w, int32_t h, int32_t gap,
                  std::vector<Box>* glyphs, int32_t seed) {
    Box row;
    for (int32_t i = 0; i < count; ++i) {
        Box g{x + i * (w + gap), y, x + i * (w + gap) + w, y + h};
        Glyph(g, seed + i);
        if (glyphs) glyphs->push_back(g);
        row = Union(row, g);
    }
    return row;
}

Box Page::TextColumn(int32_t x, int32_t y, int32_t count, int32_t w, int32_t h, int32_t gap,
                     std::vector<Box>* glyphs, int32_t seed) {
    Box col;
    for (int32_t i = 0; i < count; ++i) {
        Box g{x, y + i * (h + gap), x + w, y + i * (h + gap) + h};
        Glyph(g, seed + i);
        if (glyphs) glyphs->push_back(g);
        col = Union(col, g);
    }
    return col;
}

Box Page::TextBlock(int32_t x, int32_t y, int32_t lines, int32_t glyphsPerLine, int32_t w,
                    int32_t h, int32_t gap, int32_t pitch, std::vector<Box>* lineBoxes) {
    Box block;
    for (int32_t i = 0; i < lines; ++i) {
        // Starting each line three shapes further on keeps neighbouring lines from being alike;
        // the starts repeat after eight lines.
        Box r = TextRow(x, y + i * pitch, glyphsPerLine, w, h, gap, nullptr, i * 3);
        if (lineBoxes) lineBoxes->push_back(r);
        block = Union(block, r);
    }
    return block;
}

int64_t Page::CountInk() const { return CountInk({0, 0, width_, height_}); }

int64_t Page::CountInk(const Box& b) const {
    int64_t n = 0;
    for (int32_t y = std::max(b.top, 0); y < std::min(b.bottom, height_); ++y)
        for (int32_t x = std::max(b.left, 0); x < std::min(b.right, width_); ++x) n += Get(x, y);
    return n;
}

namespace {

// Cosine and sine of a drawing angle from their series, so that a turned
// page comes out the same on every build (the C library's cos and sin may
// differ in the last bit between builds).  Brought within an eighth of a
// turn by quarter turns first.
void CosSin(double a, double* c, double* s) {
    constexpr double kQuarter = 1.57079632679489661923;
    // Picks the nearest quarter turn, leaving r within about 0.785 either way, where the series
    // settles quickly.
    const double q = std::floor(a / kQuarter + 0.5);
    const double r = a - q * kQuarter, r2 = r * r;
    double cr = 1.0, sr = 1.0;
    // Evaluates both series from the innermost term outwards, cr as 1 - r2/2 * (1 - r2/12 * ...)
    // and sr as sin(r) / r, which is multiplied by r afterwards.
    for (int32_t k = 22; k >= 2; k -= 2) {
        cr = 1.0 - r2 / (k * (k - 1)) * cr;
        sr = 1.0 - r2 / (k * (k + 1)) * sr;
    }
    sr *= r;
    // Masking with 3 also works for negative q: -1 becomes 3, the case for a quarter turn back.
    switch (static_cast<int64_t>(q) & 3) {
        case 0: *c = cr; *s = sr; break;
        case 1: *c = -sr; *s = cr; break;
        case 2: *c = -cr; *s = -sr; break;
        default: *c = sr; *s = -cr; break;
    }
}

}  // namespace

// Positive degrees make level lines rise to the right: at 1 degree a line is about 17.5 pixels
// higher 1000 pixels right of the centre. The page keeps its size, so ink turned past an edge is
// lost and corners with no source stay white.
Page Page::Rotated(double degrees) const {
    Page out(width_, height_);
    const double a = degrees * 3.14159265358979323846 / 180.0;
    double c = 1.0, s = 0.0;
    CosSin(a, &c, &s);
    const double cx = width_ / 2.0, cy = height_ / 2.0;
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            // Inverse mapping: the source pixel that lands on (x, y).
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double sx = c * dx - s * dy + cx, sy = s * dx + c * dy + cy;
            int32_t ix = static_cast<int32_t>(std::floor(sx)),
                    iy = static_cast<int32_t>(std::floor(sy));
            if (Get(ix, iy)) out.Set(x, y);
        }
    return out;
}

Page Page::Sheared(int32_t shift) const {
    Page out(width_, height_);
    for (int32_t x = 0; x < width_; ++x) {
        // Positive shifts move columns down, more towards the right. On a width of 1000 with a
        // shift of 20, column 500 drops 10 and column 999 drops 19.
        int32_t d = static_cast<int32_t>(static_cast<int64_t>(x) * shift / std::max(width_, 1));
        for (int32_t y = 0; y < height_; ++y)
            if (Get(x, y)) out.Set(x, y + d);
    }
    return out;
}

// Ink becomes 0 on a ground of 255. The stride is rounded up to four bytes, 12 for a width of 10,
// and RowPointers needs it to find the rows.
std::vector<uint8_t> Page::Grey8(int32_t* stride) const {
    *stride = ((width_ * 8 + 31) / 32) * 4;
    std::vector<uint8_t> g(static_cast<size_t>(*stride) * height_ + 4, 255);
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x)
            if (Get(x, y)) g[static_cast<size_t>(y) * *stride + x] = 0;
    return g;
}

std::vector<uint8_t> Page::Rgb24(int32_t* stride) const {
    *stride = ((width_ * 24 + 31) / 32) * 4;
    std::vector<uint8_t> g(static_cast<size_t>(*stride) * height_ + 4, 255);
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x)
            if (Get(x, y)) {
                uint8_t* p = &g[static_cast<size_t>(y) * *stride + 3 * static_cast<size_t>(x)];
                p[0] = 40;  // a dark blue ink, so the channels differ
                p[1] = 10;
                p[2] = 90;
            }
    return g;
}

// Drops the stride padding: a width of 100 keeps 13 of the 16 bytes.
std::vector<std::vector<uint8_t>> Page::TightRows() const {
    std::vector<std::vector<uint8_t>> out(static_cast<size_t>(height_));
    const size_t n = static_cast<size_t>((width_ + 7) / 8);
    for (int32_t y = 0; y < height_; ++y) out[static_cast<size_t>(y)].assign(row(y), row(y) + n);
    return out;
}

uint64_t Page::Digest() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(static_cast<uint64_t>(width_));
    mix(static_cast<uint64_t>(height_));
    // Hashing the positions of ink pixels in scan order leaves padding bits without effect. The
    // size goes in first, so blank pages of different sizes don't start alike.
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x)
            if (Get(x, y)) mix(static_cast<uint64_t>(y) * 1000003u + static_cast<uint64_t>(x));
    return h;
}

bool Page::WritePbm(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P4\n%d %d\n", width_, height_);
    const size_t n = static_cast<size_t>((width_ + 7) / 8);
    for (int32_t y = 0; y < height_; ++y) {
        std::vector<uint8_t> r(row(y), row(y) + n);
        // Clears the bits past the last pixel in the copy, leaving the page alone. With a width of
        // 100 the mask is 0xF0.
        if (width_ % 8) r[n - 1] &= static_cast<uint8_t>(0xFF << (8 - width_ % 8));
        std::fwrite(r.data(), 1, n, f);
    }
    return std::fclose(f) == 0;
}

bool Page::operator==(const Page& o) const {
    if (width_ != o.width_ || height_ != o.height_) return false;
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x)
            if (Get(x, y) != o.Get(x, y)) return false;
    return true;
}

// The pointers borrow the buffer, so it must outlive them and not be resized. One null entry
// follows the last row.
std::vector<const uint8_t*> RowPointers(const std::vector<uint8_t>& buffer, int32_t stride,
                                        int32_t height) {
    std::vector<const uint8_t*> r(static_cast<size_t>(height) + 1, nullptr);
    for (int32_t y = 0; y < height; ++y) r[static_cast<size_t>(y)] = buffer.data() + static_cast<size_t>(y) * stride;
    return r;
}

std::vector<uint8_t*> RowPointers(std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t*> r(rows.size() + 1, nullptr);
    for (size_t y = 0; y < rows.size(); ++y) r[y] = rows[y].data();
    return r;
}

// The result points into both page and out. Size out beforehand, since its size is passed as the
// capacity, and don't resize it while the parameters are in use.
LayoutParams LayoutParamsFor(const Page& page, std::vector<LayoutRegion>& out, uint32_t mode) {
    LayoutParams p{};
    p.width = page.width();
    p.height = page.height();
    p.bitsPerPixel = 1;
    p.rows = page.rows();
    p.xDpi = p.yDpi = 300;
    p.regionCapacity = static_cast<int32_t>(out.size());
    p.regions = out.data();
    p.mode = mode;
    return p;
}

}  // namespace zstest
