// frameline_fixtures.h - drawing and inspection helpers for the ruling-line
// tests: working images made from drawn pages, detection on them, and
// masks of what was drawn as rule and as glyph.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "frameline/frameline.h"
#include "page.h"

namespace flt {

// A working image holding the page's pixels.
inline void CopyToImage(const zstest::Page& page, zs::RasterImage* image) {
    image->Create(page.width(), page.height(), 1, 300);
    for (int32_t y = 0; y < page.height(); ++y)
        std::memcpy(image->rows[y], page.row(y), static_cast<size_t>(image->stride));
}

// Runs the detector over the inclusive area of the page.
struct Detection {
    zs::RasterImage image;
    zs::CFrameLine detector;
    int32_t status = -1;
    const zs::GrowArray<zs::LineSegment>& H() const { return detector.horizontal.segments; }
    const zs::GrowArray<zs::LineSegment>& V() const { return detector.vertical.segments; }
};

inline void Detect(const zstest::Page& page, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, Detection* d) {
    CopyToImage(page, &d->image);
    d->status = d->detector.Detect(&d->image, left, top, right, bottom);
}

inline void DetectAll(const zstest::Page& page, Detection* d) {
    Detect(page, 0, 0, page.width() - 1, page.height() - 1, d);
}

// A bit mask the size of a page.
class Mask {
public:
    Mask(int32_t w, int32_t h) : w_(w), h_(h), bits_(static_cast<size_t>(w) * h, 0) {}
    void Set(int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) bits_[static_cast<size_t>(y) * w_ + x] = 1;
    }
    bool Get(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < w_ && y < h_ && bits_[static_cast<size_t>(y) * w_ + x];
    }
    void FillRect(const zstest::Box& b) {
        for (int32_t y = b.top; y < b.bottom; ++y)
            for (int32_t x = b.left; x < b.right; ++x) Set(x, y);
    }
    // Pixels set in the page and not yet in the mask, taken from a page
    // drawn with only the new shapes.
    void AddInk(const zstest::Page& p) {
        for (int32_t y = 0; y < h_; ++y)
            for (int32_t x = 0; x < w_; ++x)
                if (p.Get(x, y)) Set(x, y);
    }
    int32_t width() const { return w_; }
    int32_t height() const { return h_; }

private:
    int32_t w_, h_;
    std::vector<uint8_t> bits_;
};

}  // namespace flt

namespace flt {

// A drawn form: a grid of 1- to 3-pixel rules with text-like glyphs in the
// cells, some of them sitting on, crossing or touching the rules.
struct FormPage {
    zstest::Page page;
    zstest::Page rules;   // the rule pixels alone
    zstest::Page glyphs;  // the glyph pixels alone
    std::vector<zstest::Box> capZones;  // ends and crossings of the rules
    FormPage(int32_t w, int32_t h) : page(w, h), rules(w, h), glyphs(w, h) {}
};

struct Lcg {
    uint32_t s;
    int32_t Next(int32_t n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int32_t>((s >> 16) % static_cast<uint32_t>(n));
    }
};

inline void DrawRule(FormPage* f, bool horizontal, int32_t a0, int32_t a1, int32_t at, int32_t t) {
    if (horizontal) {
        f->page.HRule(a0, a1, at, t);
        f->rules.HRule(a0, a1, at, t);
    } else {
        f->page.VRule(at, a0, a1, t);
        f->rules.VRule(at, a0, a1, t);
    }
}

inline void DrawGlyph(FormPage* f, const zstest::Box& b, int32_t shape) {
    f->page.Glyph(b, shape);
    f->glyphs.Glyph(b, shape);
}

// Grid lines at the given positions; every third rule is 1, 2 or 3 pixels
// thick.  Cells hold rows of glyphs; in every cell one glyph sits on the
// rule below, one crosses it, and one touches the rule on the right.
inline FormPage MakeFormPage(int32_t w, int32_t h, int32_t cellW, int32_t cellH, uint32_t seed) {
    FormPage f(w, h);
    Lcg rng{seed};
    const int32_t x0 = 60, y0 = 60;
    std::vector<int32_t> xs, ys, xt, yt;
    for (int32_t x = x0, i = 0; x + 4 < w - 40; x += cellW, ++i) {
        xs.push_back(x);
        xt.push_back(1 + (i % 3));
    }
    for (int32_t y = y0, i = 0; y + 4 < h - 40; y += cellH, ++i) {
        ys.push_back(y);
        yt.push_back(1 + ((i + 1) % 3));
    }
    const int32_t gx0 = xs.front(), gx1 = xs.back() + xt.back();
    const int32_t gy0 = ys.front(), gy1 = ys.back() + yt.back();
    for (size_t i = 0; i < ys.size(); ++i) DrawRule(&f, true, gx0, gx1, ys[i], yt[i]);
    for (size_t j = 0; j < xs.size(); ++j) DrawRule(&f, false, gy0, gy1, xs[j], xt[j]);
    // Caps: the four rule ends and every crossing.
    for (size_t i = 0; i < ys.size(); ++i)
        for (size_t j = 0; j < xs.size(); ++j)
            f.capZones.push_back({xs[j] - 6, ys[i] - 6, xs[j] + xt[j] + 6, ys[i] + yt[i] + 6});
    // Text.
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            const int32_t cl = xs[j] + xt[j], cr = xs[j + 1];
            const int32_t ct = ys[i] + yt[i], cb = ys[i + 1];
            const int32_t gw = 18 + rng.Next(8), gh = 26 + rng.Next(8), gap = 5 + rng.Next(4);
            // Two ordinary text rows inside the cell.
            for (int32_t row = 0; row < 2; ++row) {
                const int32_t ty = ct + 12 + row * (gh + 14);
                if (ty + gh > cb - 30) break;
                for (int32_t x = cl + 14; x + gw < cr - 60; x += gw + gap)
                    DrawGlyph(&f, {x, ty, x + gw, ty + gh}, rng.Next(8));
            }
            const int32_t mid = (cl + cr) / 2;
            // Sitting on the rule below.
            DrawGlyph(&f, {mid - 60, cb - gh, mid - 60 + gw, cb}, rng.Next(8));
            // Crossing the rule below.
            DrawGlyph(&f, {mid, cb - gh / 2, mid + gw, cb - gh / 2 + gh}, rng.Next(8));
            // Touching the rule on the right.
            const int32_t ty = ct + (cb - ct) / 2 - gh / 2 + 10;
            DrawGlyph(&f, {cr - gw, ty, cr, ty + gh}, rng.Next(8));
        }
    }
    return f;
}

// A page of text rows, rules of one to five pixels, slanted strokes,
// dashes and specks at random: the ink every step of the finder meets.
inline zstest::Page MakeMixedPage(int32_t w, int32_t h, uint32_t seed) {
    zstest::Page p(w, h);
    Lcg rng{seed};
    for (int32_t i = 0, n = 2 + rng.Next(8); i < n; ++i)
        p.TextRow(rng.Next(w / 2), rng.Next(h), 4 + rng.Next(20), 8 + rng.Next(24),
                  10 + rng.Next(24), 2 + rng.Next(8), nullptr, static_cast<int32_t>(seed) + i);
    for (int32_t i = 0, n = 2 + rng.Next(6); i < n; ++i) {
        const int32_t t = 1 + rng.Next(5);
        if (rng.Next(2))
            p.HRule(rng.Next(w / 2), w / 2 + rng.Next(w / 2), rng.Next(h), t);
        else
            p.VRule(rng.Next(w), rng.Next(h / 2), h / 2 + rng.Next(h / 2), t);
    }
    for (int32_t i = 0, n = rng.Next(4); i < n; ++i)
        p.Line(rng.Next(w), rng.Next(h), rng.Next(w), rng.Next(h), 1 + rng.Next(9));
    for (int32_t x = rng.Next(40), y = rng.Next(h); x + 6 < w; x += 9) p.HRule(x, x + 5, y, 2);
    for (int32_t i = 0, n = rng.Next(400); i < n; ++i) p.Set(rng.Next(w), rng.Next(h));
    return p;
}

// Erasure figures of a form page.
struct EraseFigures {
    int64_t freeRulePixels = 0;    // rule pixels no glyph touches
    int64_t freeRuleCleared = 0;
    int64_t glyphPixels = 0;
    int64_t glyphLost = 0;
    int64_t strayChanges = 0;      // pixels outside rules and caps that changed
};

inline bool InZones(const std::vector<zstest::Box>& zones, int32_t x, int32_t y) {
    for (const zstest::Box& b : zones)
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
    return false;
}

// A rule pixel is touched by a glyph when glyph ink lies across the rule
// from it, within the rule's thickness and a pixel (its column for a
// horizontal rule, its row for a vertical one, and the two beside).
inline bool TouchedByGlyph(const FormPage& f, int32_t x, int32_t y) {
    const bool horizontalRule = f.rules.Get(x - 1, y) || f.rules.Get(x + 1, y);
    const bool verticalRule = f.rules.Get(x, y - 1) || f.rules.Get(x, y + 1);
    constexpr int32_t kReach = 4;  // pixels: the thickest rule and one more
    for (int32_t a = -1; a <= 1; ++a)
        for (int32_t k = -kReach; k <= kReach; ++k) {
            if (horizontalRule && f.glyphs.Get(x + a, y + k)) return true;
            if (verticalRule && f.glyphs.Get(x + k, y + a)) return true;
        }
    return false;
}

inline EraseFigures Measure(const FormPage& f, const zstest::Page& after) {
    EraseFigures m;
    for (int32_t y = 0; y < f.page.height(); ++y) {
        for (int32_t x = 0; x < f.page.width(); ++x) {
            const bool before = f.page.Get(x, y), now = after.Get(x, y);
            const bool rule = f.rules.Get(x, y), glyph = f.glyphs.Get(x, y);
            if (glyph) {
                ++m.glyphPixels;
                if (!now) ++m.glyphLost;
            } else if (rule && !TouchedByGlyph(f, x, y)) {
                ++m.freeRulePixels;
                if (!now) ++m.freeRuleCleared;
            }
            if (before != now && !rule && !InZones(f.capZones, x, y)) ++m.strayChanges;
        }
    }
    return m;
}

}  // namespace flt
