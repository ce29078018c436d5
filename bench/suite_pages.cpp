// suite_pages.cpp - drawing the suite's pages.  Every length is given in
// pixels at 300 dpi and scaled to the page's resolution, so a page drawn at
// 600 dpi is the same sheet as at 300 dpi with four times the pixels and the
// same number of characters.  Text is made of glyph-like blobs of the test
// kit set on a baseline in words, with ascenders, descenders, dotted letters
// and punctuation, so that component sizes vary as on a printed page.  A
// fixed linear congruential generator makes every page the same on every
// run.
#include "suite_pages.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace zsbench {

using zstest::Box;
using zstest::Page;

namespace {

constexpr double kMmPerInch = 25.4;
// Specks on the noisy A4 sheet: the same specks at every resolution, each
// covering more pixels as the resolution grows.
constexpr int32_t kNoisySpecks = 300000;
constexpr double kHalftoneLpi = 85.0;         // screen lines per inch, a newspaper screen

// A small deterministic generator for placing things on the page.
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed) {}
    uint32_t Next() {
        s_ = s_ * 1664525u + 1013904223u;
        return s_ >> 8;
    }
    int32_t Below(int32_t n) { return n <= 1 ? 0 : static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }
    int32_t Between(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }

private:
    uint32_t s_;
};

// Lengths at 300 dpi scaled to the page's resolution, never below one pixel.
class Scale {
public:
    explicit Scale(int32_t dpi) : f_(dpi / 300.0) {}
    int32_t operator()(int32_t v300) const {
        return std::max<int32_t>(1, static_cast<int32_t>(std::lround(v300 * f_)));
    }

private:
    double f_;
};

int32_t MmToPixels(int32_t mm, int32_t dpi) {
    return static_cast<int32_t>(std::lround(mm / kMmPerInch * dpi));
}

// The measures of a typeface, in pixels at the page's resolution.
struct Font {
    int32_t xHeight, capHeight, descent, minWidth, maxWidth, charGap, wordGap;
};

Font BodyFont(const Scale& s) { return {s(20), s(28), s(8), s(14), s(22), s(5), s(18)}; }
Font SmallFont(const Scale& s) { return {s(15), s(21), s(6), s(10), s(16), s(4), s(13)}; }
Font HeadingFont(const Scale& s) { return {s(48), s(64), s(14), s(34), s(50), s(9), s(40)}; }

// One letter whose baseline is `base` and left edge `x`; returns its width.
int32_t SetLetter(Page& p, int32_t x, int32_t base, const Font& f, Rng& r) {
    const int32_t w = r.Between(f.minWidth, f.maxWidth);
    const int32_t kind = r.Below(12);
    if (kind < 7) {
        p.Glyph({x, base - f.xHeight, x + w, base}, r.Below(8));  // x-height letter
    } else if (kind < 9) {
        p.Glyph({x, base - f.capHeight, x + w, base}, r.Below(8));  // ascender or capital
    } else if (kind < 11) {
        p.Glyph({x, base - f.xHeight, x + w, base + f.descent}, r.Below(8));  // descender
    } else {
        const int32_t narrow = std::max<int32_t>(2, w / 2);  // an i with its dot
        p.DottedGlyph({x, base - f.capHeight, x + narrow, base});
        return narrow;
    }
    return w;
}

// A word of `letters` letters; a comma or full stop follows now and then.
int32_t SetWord(Page& p, int32_t x, int32_t base, int32_t letters, const Font& f, Rng& r) {
    const int32_t x0 = x;
    for (int32_t i = 0; i < letters; ++i) x += SetLetter(p, x, base, f, r) + f.charGap;
    if (r.Below(6) == 0) {
        const int32_t dot = std::max<int32_t>(1, f.xHeight / 5);
        p.FillRect({x, base - dot, x + dot, base});
        x += dot + f.charGap;
    }
    return x - x0;
}

// Width of the widest word of `letters` letters, so that words never run
// past the line's end.
int32_t MaxWordWidth(int32_t letters, const Font& f) {
    return letters * (f.maxWidth + f.charGap) + f.xHeight / 5 + f.charGap;
}

// Words from x0 towards x1 on one baseline; a short last line of a
// paragraph stops at about a third of the measure.  Returns the end.
int32_t SetLine(Page& p, int32_t x0, int32_t x1, int32_t base, const Font& f, Rng& r,
                bool shortLine = false) {
    const int32_t end = shortLine ? x0 + (x1 - x0) / 3 + r.Below((x1 - x0) / 3 + 1) : x1;
    int32_t x = x0;
    while (true) {
        const int32_t letters = r.Between(1, 9);
        if (x + MaxWordWidth(letters, f) > end) break;
        x += SetWord(p, x, base, letters, f, r) + f.wordGap;
    }
    return x;
}

// Paragraphs of body text filling a box, one blank line between them.
void SetColumn(Page& p, const Box& area, const Font& f, int32_t pitch, Rng& r) {
    int32_t base = area.top + f.capHeight;
    while (base + f.descent <= area.bottom) {
        const int32_t lines = r.Between(4, 12);
        for (int32_t l = 0; l < lines && base + f.descent <= area.bottom; ++l, base += pitch) {
            const int32_t indent = l == 0 ? 3 * f.wordGap : 0;
            SetLine(p, area.left + indent, area.right, base, f, r, l == lines - 1);
        }
        base += pitch / 2;
    }
}

// One column of body text.  The margins keep the proportions of one-inch
// margins on A4, so that on the larger sheets of the size series the text
// grows with the sheet's area and so does the component count.
Page DensePage(int32_t width, int32_t height, int32_t dpi, uint32_t seed) {
    const Scale s(dpi);
    Page p(width, height);
    Rng r(seed);
    const int32_t margin = static_cast<int32_t>(std::lround(width * (300.0 / 2480.0)));
    SetColumn(p, {margin, margin, width - margin, height - margin}, BodyFont(s), s(50), r);
    return p;
}

Page TwoColumnPage(int32_t width, int32_t height, int32_t dpi) {
    const Scale s(dpi);
    Page p(width, height);
    Rng r(22);
    const int32_t margin = s(250), gutter = s(100);
    const Font head = HeadingFont(s);
    int32_t x = margin + s(200);
    for (int32_t w = 0; w < 3; ++w) x += SetWord(p, x, margin + head.capHeight, r.Between(4, 8), head, r) + head.wordGap;
    const int32_t top = margin + head.capHeight + head.descent + s(100);
    const int32_t mid = width / 2;
    SetColumn(p, {margin, top, mid - gutter / 2, height - margin}, BodyFont(s), s(50), r);
    SetColumn(p, {mid + gutter / 2, top, width - margin, height - margin}, BodyFont(s), s(50), r);
    return p;
}

// A form: fields with a label and an underline (some filled in, the writing
// sitting on the rule), a frame of check boxes, a boxed grid of address
// fields with a vertical divider, and a signature line.
Page FormPage(int32_t width, int32_t height, int32_t dpi) {
    const Scale s(dpi);
    Page p(width, height);
    Rng r(33);
    const int32_t margin = s(240), rule = s(3);
    const Font body = BodyFont(s), small = SmallFont(s), head = HeadingFont(s);
    SetLine(p, margin, width - margin, margin + head.capHeight, head, r, true);
    int32_t y = margin + head.capHeight + s(120);
    for (int32_t field = 0; field < 12; ++field, y += s(110)) {
        const int32_t labelEnd = SetLine(p, margin, margin + s(520), y, body, r, true);
        const int32_t ruleStart = std::max(labelEnd, margin + s(560));
        p.HRule(ruleStart, width - margin, y + s(2), rule);
        if (field % 2 == 0)  // filled in: letters whose feet touch the rule
            SetLine(p, ruleStart + s(40), width - margin - s(200), y + s(2), body, r, true);
    }
    // Check boxes in a frame: three columns of six.
    const Box frame{margin, y, width - margin, y + s(560)};
    p.FrameRect(frame, rule);
    const int32_t colWidth = frame.Width() / 3;
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t bx = frame.left + s(40) + c * colWidth, by = frame.top + s(40) + k * s(85);
            p.FrameRect({bx, by, bx + s(36), by + s(36)}, rule);
            if ((c + k) % 3 == 0) p.Line(bx + s(6), by + s(6), bx + s(28), by + s(28), s(4));
            SetLine(p, bx + s(60), bx + colWidth - s(60), by + s(32), small, r, true);
        }
    // A boxed grid of fields, two columns split by a vertical rule.
    y = frame.bottom + s(100);
    const Box grid{margin, y, width - margin, std::min(height - margin - s(250), y + s(8 * 110))};
    p.FrameRect(grid, rule);
    p.VRule(grid.left + grid.Width() / 2, grid.top, grid.bottom, rule);
    for (int32_t row = 1; grid.top + row * s(110) < grid.bottom; ++row)
        p.HRule(grid.left, grid.right, grid.top + row * s(110), rule);
    for (int32_t row = 0; grid.top + (row + 1) * s(110) <= grid.bottom; ++row)
        for (int32_t c = 0; c < 2; ++c) {
            const int32_t cx = grid.left + c * grid.Width() / 2 + s(20);
            SetLine(p, cx, cx + grid.Width() / 2 - s(40), grid.top + row * s(110) + s(40), small, r,
                    true);
        }
    // Signature.
    const int32_t sy = height - margin - s(60);
    SetLine(p, margin, margin + s(400), sy, body, r, true);
    p.HRule(margin + s(450), margin + s(1300), sy + s(2), rule);
    p.Line(margin + s(520), sy - s(50), margin + s(1100), sy - s(10), s(4));
    return p;
}

// A large table: a heading, then a ruled grid of forty rows and seven
// columns over the rest of the sheet, a word or a number in every cell.
Page TablePage(int32_t width, int32_t height, int32_t dpi) {
    const Scale s(dpi);
    Page p(width, height);
    Rng r(44);
    const int32_t margin = s(200), rule = s(3), frame = s(5);
    const Font head = HeadingFont(s), small = SmallFont(s), body = BodyFont(s);
    SetLine(p, margin, width - margin, margin + head.capHeight, head, r, true);
    const Box grid{margin, margin + s(200), width - margin, height - margin};
    const int32_t rows = 40;
    const int32_t colWeights[] = {3, 2, 2, 2, 2, 2, 3};
    int32_t colX[8] = {grid.left};
    for (int32_t c = 0; c < 7; ++c) colX[c + 1] = colX[c] + grid.Width() * colWeights[c] / 16;
    colX[7] = grid.right;
    const int32_t rowH = grid.Height() / rows;
    p.FrameRect(grid, frame);
    for (int32_t k = 1; k < rows; ++k) p.HRule(grid.left, grid.right, grid.top + k * rowH, k == 1 ? frame : rule);
    for (int32_t c = 1; c < 7; ++c) p.VRule(colX[c], grid.top, grid.bottom, rule);
    for (int32_t k = 0; k < rows; ++k)
        for (int32_t c = 0; c < 7; ++c) {
            const int32_t base = grid.top + k * rowH + rowH / 2 + small.xHeight / 2;
            const Font& f = k == 0 ? body : small;
            const int32_t cellLeft = colX[c] + s(20), cellRight = colX[c + 1] - s(20);
            if (c == 0 || k == 0 || r.Below(3) == 0)
                SetLine(p, cellLeft, cellRight, base, f, r, true);
            else {  // a right-aligned figure of digit-like letters
                const int32_t digits = r.Between(2, 6);
                SetWord(p, cellRight - MaxWordWidth(digits, f), base, digits, f, r);
            }
        }
    return p;
}

// Vertical text: columns of square characters read right to left, with
// small punctuation marks in the top right of some cells.
Page VerticalPage(int32_t width, int32_t height, int32_t dpi) {
    const Scale s(dpi);
    Page p(width, height);
    Rng r(55);
    const int32_t margin = s(300), size = s(30), gap = s(8), pitch = s(62);
    for (int32_t x = width - margin - size; x >= margin; x -= pitch) {
        const int32_t end = r.Below(5) == 0 ? height / 2 + r.Below(height / 3) : height - margin;
        for (int32_t y = margin; y + size <= end; y += size + gap) {
            if (r.Below(14) == 0) {
                const int32_t dot = s(6);
                p.FillRect({x + size - dot - s(4), y + s(4), x + size - s(4), y + s(4) + dot});
                continue;
            }
            const int32_t w = size - r.Below(s(6) + 1);
            p.Glyph({x + (size - w) / 2, y, x + (size - w) / 2 + w, y + size}, r.Below(8));
        }
    }
    return p;
}

// Specks and small marks scattered over a page the way a dirty scanner
// glass or a photocopied copy leaves them.
void Speckle(Page& p, int32_t count, int32_t dpi, uint32_t seed) {
    const Scale s(dpi);
    Rng r(seed);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = r.Below(p.width()), y = r.Below(p.height());
        const int32_t kind = r.Below(100);
        if (kind < 60) {
            p.FillRect({x, y, x + s(1), y + s(1)});
        } else if (kind < 72) {
            p.FillRect({x, y, x + s(2), y + s(1)});
        } else if (kind < 84) {
            p.FillRect({x, y, x + s(1), y + s(2)});
        } else if (kind < 95) {
            p.FillRect({x, y, x + s(r.Between(2, 3)), y + s(r.Between(2, 3))});
        } else {  // a short scratch or hair
            const int32_t len = s(r.Between(6, 16));
            const int32_t dx = r.Between(-len, len), dy = r.Between(-len, len);
            p.Line(x, y, x + dx, y + dy, s(r.Between(1, 2)));
        }
    }
}

// Ink coverage of the clustered-dot screen so that a cell of darkness d
// (0..1) is covered by about d of its area: round dots up to the point
// where they touch, then white holes shrinking between merged dots.
double SpotThreshold(double darkness) {
    constexpr double kTouch = 3.14159265358979323846 / 4.0;  // coverage when dots touch
    if (darkness <= kTouch) return darkness * 2.0 / 3.14159265358979323846;
    return 0.5 + 0.5 * (darkness - kTouch) / (1.0 - kTouch);
}

// A dark halftone picture over most of the sheet, with a two-line caption.
Page HalftonePage(int32_t width, int32_t height, int32_t dpi) {
    const Scale s(dpi);
    Page p(width, height);
    Rng r(66);
    const Box pic{s(150), s(150), width - s(150), height - s(420)};
    const double period = dpi / kHalftoneLpi;  // pixels per screen cell
    const double k = 1.0 / (period * std::sqrt(2.0));
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int32_t y = pic.top; y < pic.bottom; ++y) {
        const double v = static_cast<double>(y) / dpi;  // inches
        uint8_t* row = p.row(y);
        for (int32_t x = pic.left; x < pic.right; ++x) {
            const double u = static_cast<double>(x) / dpi;
            // Mostly dark, with lighter patches where the dots stand apart.
            const double dark = 0.64 + 0.26 * std::sin(twoPi * u / 3.1) * std::cos(twoPi * v / 4.3) +
                                0.08 * std::sin(twoPi * (u + v) / 1.7);
            // Position inside the 45-degree screen cell, centred on the dot.
            const double a = (x + y) * k, b = (x - y) * k;
            const double fa = a - std::floor(a) - 0.5, fb = b - std::floor(b) - 0.5;
            if ((fa * fa + fb * fb) * 2.0 < SpotThreshold(dark))
                row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
        }
    }
    const Font body = BodyFont(s);
    SetLine(p, pic.left, pic.right, pic.bottom + s(120), body, r);
    SetLine(p, pic.left, pic.right, pic.bottom + s(170), body, r, true);
    return p;
}

int32_t A4Width(int32_t dpi) { return MmToPixels(210, dpi); }
int32_t A4Height(int32_t dpi) { return MmToPixels(297, dpi); }

SuitePage Describe(std::string name, int32_t dpi, Page page) {
    SuitePage sp;
    sp.name = std::move(name);
    sp.dpi = dpi;
    sp.page = std::move(page);
    sp.components = CountComponents(sp.page);
    sp.inkPixels = sp.page.CountInk();
    return sp;
}

// Pages are large (a 600 dpi sheet is 4 MiB of bits): keep each once.
template <typename Key>
const SuitePage& Cached(std::map<Key, std::unique_ptr<SuitePage>>& cache, const Key& key,
                        SuitePage (*make)(const Key&)) {
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, std::make_unique<SuitePage>(make(key))).first;
    return *it->second;
}

}  // namespace

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Dense: return "dense";
        case Kind::TwoColumn: return "twocol";
        case Kind::Form: return "form";
        case Kind::Table: return "table";
        case Kind::Vertical: return "vertical";
        case Kind::Blank: return "blank";
        case Kind::Skewed: return "skewed";
        case Kind::Noisy: return "noisy";
        case Kind::Halftone: return "halftone";
    }
    return "?";
}

const std::vector<Kind>& AllKinds() {
    static const std::vector<Kind> kinds = {Kind::Dense, Kind::TwoColumn, Kind::Form,
                                            Kind::Table, Kind::Vertical,  Kind::Blank,
                                            Kind::Skewed, Kind::Noisy,    Kind::Halftone};
    return kinds;
}

bool IsTextKind(Kind kind) {
    return kind == Kind::Dense || kind == Kind::TwoColumn || kind == Kind::Vertical ||
           kind == Kind::Skewed;
}

const std::vector<Paper>& Papers() {
    static const std::vector<Paper> papers = {
        {"A6", 105, 148}, {"A5", 148, 210}, {"A4", 210, 297}, {"A3", 297, 420}, {"A2", 420, 594}};
    return papers;
}

const std::vector<int32_t>& SpeckCounts() {
    static const std::vector<int32_t> counts = {20000, 50000, 100000, 200000, 400000};
    return counts;
}

Page DrawPage(Kind kind, int32_t dpi) {
    const int32_t w = A4Width(dpi), h = A4Height(dpi);
    switch (kind) {
        case Kind::Dense: return DensePage(w, h, dpi, 11);
        case Kind::TwoColumn: return TwoColumnPage(w, h, dpi);
        case Kind::Form: return FormPage(w, h, dpi);
        case Kind::Table: return TablePage(w, h, dpi);
        case Kind::Vertical: return VerticalPage(w, h, dpi);
        case Kind::Blank: return Page(w, h);
        case Kind::Skewed: return DensePage(w, h, dpi, 11).Rotated(1.5);
        case Kind::Noisy: {
            Page p = DensePage(w, h, dpi, 11);
            Speckle(p, kNoisySpecks, dpi, 77);
            return p;
        }
        case Kind::Halftone: return HalftonePage(w, h, dpi);
    }
    return Page(w, h);
}

const SuitePage& GetPage(Kind kind, int32_t dpi) {
    static std::map<std::pair<Kind, int32_t>, std::unique_ptr<SuitePage>> cache;
    return Cached<std::pair<Kind, int32_t>>(cache, {kind, dpi}, [](const std::pair<Kind, int32_t>& key) {
        return Describe(KindName(key.first), key.second, DrawPage(key.first, key.second));
    });
}

const SuitePage& GetSizedPage(const Paper& paper) {
    static std::map<std::string, std::unique_ptr<SuitePage>> cache;
    return Cached<std::string>(cache, paper.name, [](const std::string& name) {
        for (const Paper& pp : Papers())
            if (name == pp.name)
                return Describe(std::string("dense-") + pp.name, 300,
                                DensePage(MmToPixels(pp.widthMm, 300), MmToPixels(pp.heightMm, 300), 300, 11));
        return Describe("dense-" + name, 300, Page(1, 1));
    });
}

const SuitePage& GetSpeckledPage(int32_t specks) {
    static std::map<int32_t, std::unique_ptr<SuitePage>> cache;
    return Cached<int32_t>(cache, specks, [](const int32_t& n) {
        Page p = DensePage(A4Width(300), A4Height(300), 300, 11);
        Speckle(p, n, 300, 77);
        return Describe("specks-" + std::to_string(n / 1000) + "k", 300, std::move(p));
    });
}

int64_t CountComponents(const Page& page) {
    // Runs of ink row by row; a run joins every run of the row above that
    // touches it, diagonals included, in a union-find over the runs.
    struct Run {
        int32_t x0, x1;  // [x0, x1)
    };
    std::vector<int32_t> parent;
    auto find = [&parent](int32_t i) {
        while (parent[static_cast<size_t>(i)] != i) {
            parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
            i = parent[static_cast<size_t>(i)];
        }
        return i;
    };
    std::vector<Run> prev, cur;
    int32_t prevBase = 0;
    int64_t components = 0;
    for (int32_t y = 0; y < page.height(); ++y) {
        cur.clear();
        const uint8_t* row = page.row(y);
        int32_t x = 0;
        while (x < page.width()) {
            if (row[x >> 3] == 0 && (x & 7) == 0) {
                x += 8;
                continue;
            }
            if (!(row[x >> 3] & (0x80 >> (x & 7)))) {
                ++x;
                continue;
            }
            const int32_t start = x;
            while (x < page.width() && (row[x >> 3] & (0x80 >> (x & 7)))) ++x;
            cur.push_back({start, x});
        }
        const int32_t curBase = static_cast<int32_t>(parent.size());
        for (size_t i = 0; i < cur.size(); ++i) parent.push_back(curBase + static_cast<int32_t>(i));
        components += static_cast<int64_t>(cur.size());
        size_t j = 0;
        for (size_t i = 0; i < cur.size(); ++i) {
            while (j < prev.size() && prev[j].x1 < cur[i].x0) ++j;  // ends left of the diagonal
            for (size_t k = j; k < prev.size() && prev[k].x0 <= cur[i].x1; ++k) {
                const int32_t a = find(curBase + static_cast<int32_t>(i)),
                              b = find(prevBase + static_cast<int32_t>(k));
                if (a != b) {
                    parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
                    --components;
                }
            }
        }
        std::swap(prev, cur);
        prevBase = curBase;
    }
    return components;
}

}  // namespace zsbench
