// random_paragraphs.cpp - random pages of paragraphs (see the header).
#include "random_paragraphs.h"

#include <algorithm>
#include <random>
#include <string>

#include "paragraphs/paragraphs.h"

namespace zstest {

namespace {

using zs::Paragraph;
using zs::Rect;
using zs::RegionRecord;

// Builds one random page by drawing shapes on the Page and appending matching records to the
// global zs::Layout(). Records go through Add and AddLoose, which fit them to the page, while the
// drawing uses the unfitted boxes. Some records get no pixels on purpose. The random numbers come
// from a single generator, so an added, removed or reordered draw changes what a seed produces
// from that point on.
class Maker {
public:
    Maker(Page& page, uint32_t seed) : page_(page), rng_(seed) {}

    // Both ends are included, and lo must not exceed hi, so callers with computed limits have to
    // check their range first.
    int32_t Uniform(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }
    // Draws one of 100 equally likely values, so 0 percent is never true and 100 percent is true
    // every time.
    bool Chance(int32_t percent) { return Uniform(0, 99) < percent; }

    // Fits the box to the page before appending it. The sums and the line count are stored as
    // given, so for a box cut by the page edge they still describe the uncut one.
    void Add(const Rect& box, int32_t kind, int32_t sizeSum, int32_t gapSum, int32_t lineCount) {
        Rect b = box;
        // Stopping two pixels short of the edge leaves room for the right side to be at least left
        // + 1, so no box is empty. On a page 1000 wide, a box from 1100 to 1150 becomes 998 to
        // 1000.
        b.left = std::clamp(b.left, 0, page_.width() - 2);
        b.top = std::clamp(b.top, 0, page_.height() - 2);
        b.right = std::clamp(b.right, b.left + 1, page_.width());
        b.bottom = std::clamp(b.bottom, b.top + 1, page_.height());
        zs::Layout().paragraphs.Append(Paragraph{b, kind, sizeSum, gapSum, lineCount});
    }
    void AddLoose(const Rect& box, uint8_t kind) {
        // Marks of at least 4 x 4 pixels inside the page, as line splitting
        // leaves them.
        Rect b = box;
        // A mark near the edge is moved inwards rather than cut below 4 pixels: on a page 1000
        // wide, 998 to 1003 becomes 996 to 1000.
        b.left = std::clamp(b.left, 0, page_.width() - 4);
        b.top = std::clamp(b.top, 0, page_.height() - 4);
        b.right = std::clamp(b.right, b.left + 4, page_.width());
        b.bottom = std::clamp(b.bottom, b.top + 4, page_.height());
        zs::Layout().looseRegions.Append(RegionRecord{b, kind});
    }
    static Rect R(const Box& b) { return Rect{b.left, b.top, b.right, b.bottom}; }

    // A block of horizontal text: lines, some cut into pieces, some
    // grouped into paragraphs of several lines.
    void TextBlock() {
        const int32_t g = Uniform(12, 26), lines = Uniform(1, 8), glyphs = Uniform(2, 24);
        // The pitch exceeds the glyph size by 3 to 16 pixels, and pitch - g is the gap between
        // lines that goes into gapSum below.
        const int32_t pitch = g + Uniform(3, 16);
        const int32_t x = Uniform(0, 900), y = Uniform(0, 850);
        // Ragged lines: each its own length, some indented.
        std::vector<Box> boxes;
        for (int32_t k = 0; k < lines; ++k) {
            const int32_t indent = Chance(20) ? Uniform(1, 3) * g : 0;
            boxes.push_back(page_.TextRow(x + indent, y + k * pitch, Uniform(std::max(1, glyphs / 2), glyphs), g, g, 6));
        }
        size_t first = 0;
        if (lines >= 4 && Chance(50)) {
            // The first lines already make a paragraph, as line grouping
            // leaves a block whose last lines it did not take.
            const int32_t grouped = Uniform(3, lines - 1);
            Rect block = R(boxes[0]);
            for (int32_t k = 1; k < grouped; ++k) block = zs::RectUnion(block, R(boxes[static_cast<size_t>(k)]));
            // Sizes and gaps add up to the height of the block. With g 20, pitch 30 and 3 lines
            // they are 60 and 20, and the block is 80 high.
            Add(block, zs::ParaHText, grouped * g, (grouped - 1) * (pitch - g), grouped);
            first = static_cast<size_t>(grouped);
        }
        for (size_t k = first; k < boxes.size(); ++k) {
            const Rect line = R(boxes[k]);
            // The last line has no successor to pair with, so it falls through to the cases below.
            if (Chance(25) && k + 1 < boxes.size()) {
                // Two lines already grouped.
                const Rect both = zs::RectUnion(line, R(boxes[k + 1]));
                Add(both, zs::ParaHText, 2 * g, pitch - g, 2);
                // Steps over the second line of the pair, which would otherwise get a record of
                // its own as well.
                ++k;
                continue;
            }
            // The width limit keeps the range of the cut valid and leaves at least g pixels on
            // both sides of it. Only the record is split; the row is already drawn whole.
            if (Chance(30) && line.Width() > 4 * g) {
                const int32_t cut = line.left + Uniform(g, line.Width() - g);
                const int32_t gap = Uniform(0, 2 * g);
                Piece(Rect{line.left, line.top, cut, line.bottom}, g);
                // The gap can reach past the end of the line, so the left side is held one pixel
                // short of it. With g 20, a line from 0 to 100, a cut at 80 and a gap of 40, the
                // piece runs from 99 to 100.
                Piece(Rect{std::min(cut + gap, line.right - 1), line.top + Uniform(-2, 2), line.right, line.bottom}, g);
                continue;
            }
            Piece(line, g);
        }
        // Accents and punctuation over and beside the lines.
        for (int32_t k = Uniform(0, 6); k > 0; --k) {
            const Box& l = boxes[static_cast<size_t>(Uniform(0, static_cast<int32_t>(boxes.size()) - 1))];
            // A mark above the line may touch it or stand clear: 5 pixels up and 8 high it reaches
            // 3 pixels into the line, 9 up and 4 high it ends 5 pixels above.
            const int32_t mx = Uniform(l.left, l.right), my = Chance(50) ? l.top - Uniform(5, 9) : Uniform(l.top, l.bottom);
            const Box mark{mx, my, mx + Uniform(4, 8), my + Uniform(4, 8)};
            page_.FillRect(mark);
            AddLoose(R(mark), static_cast<uint8_t>(Uniform(7, 9)));
        }
    }
    void Piece(const Rect& r, int32_t g) {
        // Narrow pieces, under 30 pixels, are filed as ParaText, so cutting a line can yield
        // records of two kinds.
        const int32_t kind = r.Width() < 30 ? zs::ParaText : zs::ParaHText;
        Add(r, kind, r.Height(), 0, 1);
        (void)g;
    }

    // Columns of vertical text, each its own paragraph.
    void VerticalBlock() {
        const int32_t g = Uniform(14, 24), cols = Uniform(1, 5), glyphs = Uniform(2, 14);
        const int32_t pitch = g + Uniform(4, 14);
        const int32_t x = Uniform(0, 1000), y = Uniform(0, 600);
        for (int32_t c = 0; c < cols; ++c) {
            const Box col = page_.TextColumn(x + c * pitch, y + Uniform(-3, 3), glyphs, g, g, 5, nullptr, c);
            // For vertical text the size of a line is its width, where horizontal lines use their
            // height.
            Add(R(col), zs::ParaVText, col.Width(), 0, 1);
        }
    }

    void Character() {
        const int32_t g = Uniform(8, 28), x = Uniform(0, 1150), y = Uniform(0, 950);
        // The sides vary separately by up to 4 pixels, so the smallest character is 4 x 4. Braced
        // initialisers are evaluated left to right, which fixes the order of the two draws.
        const Box b{x, y, x + g + Uniform(-4, 4), y + g + Uniform(-4, 4)};
        page_.FillRect(b);
        Add(R(b), zs::ParaText, std::min(b.Width(), b.Height()), 0, 1);
    }

    void Other() {
        const int32_t x = Uniform(0, 1000), y = Uniform(0, 850);
        switch (Uniform(0, 3)) {
            case 0: {  // picture
                const Box b{x, y, x + Uniform(20, 300), y + Uniform(20, 250)};
                // Four in ten pictures leave no pixels, so a pass that looks at the page finds
                // nothing new under their record.
                if (Chance(60)) page_.FillRect(b);
                Add(R(b), zs::ParaPicture, 0, 0, 1);
                break;
            }
            case 1: {  // table
                const Box b{x, y, x + Uniform(60, 300), y + Uniform(40, 200)};
                page_.FrameRect(b, 2);
                Add(R(b), zs::ParaTable, 0, 0, 1);
                if (Chance(50)) {
                    // A second piece of the table right beside or below it.
                    const int32_t gap = Uniform(0, 2);
                    // The second piece starts 0 to 2 pixels after the first and shares its bottom
                    // or right side, while the side across is shifted by up to 5 pixels, so the
                    // two do not line up exactly.
                    const Box c = Chance(50) ? Box{b.right + gap, b.top + Uniform(-5, 5), b.right + gap + Uniform(30, 100), b.bottom}
                                             : Box{b.left + Uniform(-5, 5), b.bottom + gap, b.right, b.bottom + gap + Uniform(30, 100)};
                    page_.FrameRect(c, 2);
                    Add(R(c), zs::ParaTable, 0, 0, 1);
                }
                break;
            }
            case 2: {  // rule, along or across
                const bool along = Chance(60);
                const Box b = along ? Box{x, y, x + Uniform(50, 400), y + Uniform(2, 5)}
                                    : Box{x, y, x + Uniform(2, 5), y + Uniform(50, 300)};
                page_.FillRect(b);
                Add(R(b), zs::ParaRule, 0, 0, 1);
                break;
            }
            // Nothing is drawn for it, but it takes a place in the array, so the passes meet
            // records of this kind from the start.
            default:  // a removed record
                Add(Rect{x, y, x + Uniform(5, 80), y + Uniform(5, 40)}, zs::ParaRemoved, 10, 0, 1);
        }
    }

    // Boxes are placed without regard to each other, so they may overlap, contain one another or
    // coincide.
    void Scatter() {
        for (int32_t k = Uniform(150, 350); k > 0; --k) {
            const int32_t x = Uniform(0, 1150), y = Uniform(0, 950);
            // The inner draw picks the upper limit: one time in five a side may be long, otherwise
            // it stays within 80 by 40.
            const int32_t w = Uniform(4, Chance(20) ? 300 : 80), h = Uniform(4, Chance(20) ? 150 : 40);
            // Repeated entries weight the choice: 4 and 6 come up 3 times in 12, 5 twice, the
            // others once. The index range below must match the length of the table.
            static constexpr int32_t kKinds[] = {0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 6, 6};
            const int32_t kind = kKinds[Uniform(0, 11)];
            const int32_t lines = Chance(70) ? 1 : Uniform(2, 4);
            // Lines of vertical text lie side by side and share the width; those of the other
            // kinds share the height.
            const int32_t size = kind == zs::ParaVText ? w / lines : h / lines;
            const Box b{x, y, x + w, y + h};
            if (Chance(50)) {
                // Allows h + 4 pixels for each glyph: a box 80 wide and 16 high gets 4. Rows lower
                // than 8 pixels are filled solid instead.
                if (kind == zs::ParaHText && h >= 8)
                    page_.TextRow(x, y, std::max(1, w / (h + 4)), h, h, 4);
                else
                    page_.FillRect(b);
            }
            // The sums only roughly fit the box. A height of 30 in 4 lines gives 7 each, so 28 and
            // then 25 to 31 after the noise, and the gaps are not taken from the box at all. A
            // height of 4 in 3 lines can bring the size sum down to 0.
            Add(R(b), kind, lines * std::max(size, 1) + Uniform(-3, 3), (lines - 1) * Uniform(0, 20), lines);
        }
        for (int32_t k = Uniform(10, 40); k > 0; --k) {
            const int32_t x = Uniform(0, 1150), y = Uniform(0, 950);
            AddLoose(Rect{x, y, x + Uniform(4, 16), y + Uniform(4, 16)}, static_cast<uint8_t>(Uniform(7, 9)));
        }
    }

    // Characters with lines and columns far above, below and beside them,
    // of about their size, and little else.
    void Sparse() {
        for (int32_t k = Uniform(4, 12); k > 0; --k) {
            const int32_t g = Uniform(10, 30), x = Uniform(50, 1100), y = Uniform(50, 900);
            const Box c{x, y, x + g, y + g};
            page_.FillRect(c);
            Add(R(c), zs::ParaText, g, 0, 1);
            for (int32_t n = Uniform(0, 3); n > 0; --n) {
                // The width stays within a third of the character's: for g 30 it is 20 to 40.
                const int32_t w = g + Uniform(-g / 3, g / 3), far = Uniform(5, 400);
                const int32_t lx = x + Uniform(-g / 2, g / 2);
                // Far is the clear distance between the two boxes. With y 300, g 30 and far 100
                // the line lies at 188 to 200 or at 430 to 442. One that falls wholly above the
                // page is pressed by Add into a sliver one pixel high at the top edge.
                const Box l = Chance(50) ? Box{lx, y - far - 12, lx + w, y - far} : Box{lx, y + g + far, lx + w, y + g + far + 12};
                Add(R(l), zs::ParaHText, 12, 0, 1);
            }
            for (int32_t n = Uniform(0, 2); n > 0; --n) {
                const int32_t h = g + Uniform(-g / 3, g / 3), far = Uniform(5, 400);
                const int32_t ly = y + Uniform(-g / 2, g / 2);
                // The same layout turned sideways, with columns 12 wide to the left or right.
                // Neither these nor the lines above are drawn.
                const Box v = Chance(50) ? Box{x - far - 12, ly, x - far, ly + h} : Box{x + g + far, ly, x + g + far + 12, ly + h};
                Add(R(v), zs::ParaVText, 12, 0, 1);
            }
        }
        for (int32_t k = Uniform(0, 3); k > 0; --k) Character();
        // Tall paragraphs of widely spaced lines, and marks far from
        // anything.
        for (int32_t k = Uniform(0, 3); k > 0; --k) {
            const int32_t x = Uniform(0, 1000), y = Uniform(0, 700), lines = Uniform(2, 4);
            const int32_t size = Uniform(20, 60), gap = Uniform(20, 80);
            // The height is built from the same sums the record carries: 2 lines of 40 with a gap
            // of 30 make 110.
            Add(Rect{x, y, x + Uniform(40, 200), y + lines * size + (lines - 1) * gap},
                Chance(70) ? zs::ParaHText : zs::ParaVText, lines * size, (lines - 1) * gap, lines);
        }
        for (int32_t k = Uniform(0, 12); k > 0; --k) {
            const int32_t x = Uniform(0, 1150), y = Uniform(0, 950);
            AddLoose(Rect{x, y, x + Uniform(4, 12), y + Uniform(4, 12)}, static_cast<uint8_t>(Uniform(7, 9)));
        }
    }

    // A dense crowd of up to 40 by 40 small boxes, about one cell in twelve left empty, which
    // gives the passes many close neighbours at once.
    void Grid() {
        const int32_t s = Uniform(3, 8), pitch = s + Uniform(1, 2 * s + 2);
        const int32_t n = Uniform(10, 40), m = Uniform(10, 40);
        const int32_t x0 = Uniform(0, 200), y0 = Uniform(0, 200);
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < m; ++c) {
                if (Chance(8)) continue;
                // One side in five ignores the grid size and can run into the next cell: with s 5
                // and pitch 6, a width of 10 covers 4 pixels of it.
                const int32_t w = Chance(80) ? s : Uniform(2, 2 * s), h = Chance(80) ? s : Uniform(2, 2 * s);
                const Box b{x0 + c * pitch, y0 + r * pitch, x0 + c * pitch + w, y0 + r * pitch + h};
                page_.FillRect(b);
                Add(R(b), Chance(90) ? zs::ParaText : zs::ParaHText, std::min(w, h), 0, 1);
            }
        // Pictures at the edge of the crowd.
        for (int32_t k = Uniform(0, 2); k > 0; --k) {
            // The corner may lie up to 60 pixels before the grid or anywhere within it, so a
            // picture can also cover characters.
            const int32_t x = x0 + Uniform(-60, m * pitch), y = y0 + Uniform(-60, n * pitch);
            const Box b{x, y, x + Uniform(20, 80), y + Uniform(20, 80)};
            page_.FillRect(b);
            Add(R(b), zs::ParaPicture, 0, 0, 1);
        }
        for (int32_t k = Uniform(0, 20); k > 0; --k) {
            const int32_t x = Uniform(0, 600), y = Uniform(0, 600);
            AddLoose(Rect{x, y, x + Uniform(4, 8), y + Uniform(4, 8)}, static_cast<uint8_t>(Uniform(7, 9)));
        }
    }

    // A few neighbours swapped: line grouping does not always leave the
    // paragraphs in page order.
    void Shuffle() {
        zs::GrowArray<Paragraph>& ps = zs::Layout().paragraphs;
        // One swap for every 8 paragraphs, so fewer than 8 stay in order, and 40 get 5 swaps.
        for (int32_t k = ps.count / 8; k > 0; --k) {
            // Partners are at most 5 places apart. At the end of the array b is held to the last
            // index, and a swap of the last record with itself changes nothing.
            const int32_t a = Uniform(0, ps.count - 1), b = std::min(ps.count - 1, a + Uniform(1, 5));
            std::swap(ps[a], ps[b]);
        }
    }

private:
    // Not owned; the page must outlive the Maker.
    Page& page_;
    std::mt19937 rng_;
};

}  // namespace

const char* StyleName(RandomStyle style) {
    switch (style) {
        case RandomStyle::Text: return "text";
        case RandomStyle::Scatter: return "scatter";
        case RandomStyle::Sparse: return "sparse";
        // Also catches any style added without a case of its own, which would then be reported as
        // "grid".
        default: return "grid";
    }
}

// Replaces the page and the global paragraphs and loose marks with a random set that depends only
// on seed and style for a given standard library, since the library chooses how the distributions
// turn generator output into numbers. The outRegions are left as they are.
void MakeRandomParagraphs(Page& page, uint32_t seed, RandomStyle style) {
    zs::LayoutState& st = zs::Layout();
    st.paragraphs.RemoveAll();
    st.looseRegions.RemoveAll();
    page.Clear();
    // Mixing in the style gives each style its own sequence for the same seed. The unsigned
    // arithmetic may wrap for large seeds, which is well defined.
    Maker m(page, seed * 7919u + static_cast<uint32_t>(style));
    switch (style) {
        case RandomStyle::Text:
            // The count is drawn once, when the loop starts; the draws made inside the loop do not
            // affect it.
            for (int32_t k = m.Uniform(2, 6); k > 0; --k) m.TextBlock();
            for (int32_t k = m.Uniform(0, 2); k > 0; --k) m.VerticalBlock();
            for (int32_t k = m.Uniform(5, 30); k > 0; --k) m.Character();
            for (int32_t k = m.Uniform(0, 8); k > 0; --k) m.Other();
            break;
        case RandomStyle::Scatter: m.Scatter(); break;
        case RandomStyle::Sparse: m.Sparse(); break;
        case RandomStyle::Grid:
            m.Grid();
            for (int32_t k = m.Uniform(0, 3); k > 0; --k) m.TextBlock();
            break;
    }
    // Has to come last, because it reorders the records appended so far.
    m.Shuffle();
}

// Copies the three record lists, so later passes cannot change the saved state. The pixels of the
// page are not part of it.
ParagraphState SaveState() {
    const zs::LayoutState& st = zs::Layout();
    return ParagraphState{{st.paragraphs.begin(), st.paragraphs.end()},
                          {st.looseRegions.begin(), st.looseRegions.end()},
                          {st.outRegions.begin(), st.outRegions.end()}};
}

// Empties the lists first, since Append adds to what is there, then refills them in their saved
// order. This lets two runs start from the same records.
void RestoreState(const ParagraphState& s) {
    zs::LayoutState& st = zs::Layout();
    st.paragraphs.RemoveAll();
    st.looseRegions.RemoveAll();
    st.outRegions.RemoveAll();
    for (const Paragraph& p : s.paragraphs) st.paragraphs.Append(p);
    for (const RegionRecord& r : s.loose) st.looseRegions.Append(r);
    for (const RegionRecord& r : s.out) st.outRegions.Append(r);
}

namespace {

std::string Describe(const Paragraph& p) {
    return std::to_string(p.kind) + ":" + std::to_string(p.box.left) + "," + std::to_string(p.box.top) + "," +
           std::to_string(p.box.right) + "," + std::to_string(p.box.bottom) + " sizes " +
           std::to_string(p.sizeSum) + " gaps " + std::to_string(p.gapSum) + " lines " +
           std::to_string(p.lineCount);
}

std::string Describe(const RegionRecord& r) {
    return std::to_string(r.kind) + ":" + std::to_string(r.box.left) + "," + std::to_string(r.box.top) + "," +
           std::to_string(r.box.right) + "," + std::to_string(r.box.bottom);
}

// Checks the same fields that Describe prints, so a reported difference can be seen in the
// message. Keep the two in step when a field is added.
bool Same(const Paragraph& a, const Paragraph& b) {
    return a.box == b.box && a.kind == b.kind && a.sizeSum == b.sizeSum && a.gapSum == b.gapSum &&
           a.lineCount == b.lineCount;
}
bool Same(const RegionRecord& a, const RegionRecord& b) { return a.box == b.box && a.kind == b.kind; }

// Returns a message for the first mismatch, or an empty string if the lists agree. Position
// counts: the same records in another order are a difference. Same and Describe must stay declared
// above, because their arguments belong to namespace zs and a later overload here would not be
// found.
template <typename T>
std::string Compare(const char* what, const std::vector<T>& e, const std::vector<T>& a) {
    for (size_t k = 0; k < std::min(e.size(), a.size()); ++k)
        if (!Same(e[k], a[k]))
            return std::string(what) + " " + std::to_string(k) + ": expected " + Describe(e[k]) + ", got " +
                   Describe(a[k]);
    // Reached when the shorter list matches the start of the longer one. A record missing from the
    // middle usually shows up above, as a mismatch at its index.
    if (e.size() != a.size())
        return std::string(what) + ": expected " + std::to_string(e.size()) + " records, got " +
               std::to_string(a.size());
    return "";
}

}  // namespace

// Reports only the first list that differs, paragraphs before loose marks before regions; an empty
// result means the states are equal.
std::string Difference(const ParagraphState& expected, const ParagraphState& actual) {
    std::string d = Compare("paragraph", expected.paragraphs, actual.paragraphs);
    if (d.empty()) d = Compare("loose mark", expected.loose, actual.loose);
    if (d.empty()) d = Compare("region", expected.out, actual.out);
    return d;
}

}  // namespace zstest
