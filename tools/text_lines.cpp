// text_lines.cpp - the row step: whole text lines from the layout's line
// entries, inside each text region.
//
// A region's lines run the way most of its entries run (by their length)
// when they clearly agree, else the region's way.  Everything is worked out
// along and across the line (x and y for
// horizontal text, y and x for vertical columns), so one procedure serves
// both directions, and in a levelled frame: the rows' slope is measured on
// the page's long pieces (the rise between the median letter bottoms of
// each half of a piece; the median over all pieces), and every box is moved
// across by the rise at its centre, so that rows of a page scanned a little
// askew run level.  The pieces are rebuilt there from their components.
// In each region:
//
//  1. A piece much higher than its own letters (the median height of the
//     components whose centres lie in it) is looked at from across: the
//     profile of those components, each counted with its length along the
//     line, shows one band per row.  Two or more clear bands, and the piece
//     becomes one piece per band, each made of the components whose centres
//     lie in it.  Letters are measured on the piece itself because the
//     pieces of a region may be mostly such doubled rows.
//  2. The typical line height is the length-weighted median height of the
//     region's pieces that hold several letters (pieces at least twice as
//     long as high), else of all its pieces.
//  3. Pieces of one row are joined: each piece is paired with its nearest
//     successor along the line that shares most of its height (the overlap
//     across is at least half the lower piece's height and a quarter of the
//     higher one's), within a gap of a few line heights.  Only pairs that
//     choose each other are joined, so a piece never bridges to a row it
//     merely touches; a few rounds join the chains that the first round's
//     choices left apart.  A gap wider than a line is no word gap when a
//     white channel runs on through the rows above and below (two columns
//     the layout left in one region).  The marks that lie in no piece (the layout
//     leaves some words out of its lines) take part as pieces of their
//     own, so a row broken around them is joined through them; rows of such
//     marks alone are dropped, the layout having seen no line there.  Rows
//     much thinner than a line (dots, accents, the
//     small reading marks beside a column) then join the line they run
//     along.
//  4. The page's components are handed to the lines: a component whose
//     centre lies in a line belongs to it; one just beside a line's end and
//     mostly within its height (a comma, a dot the layout left loose) joins
//     that line.  A line's box is the box of its components.
//  5. A line far thinner than the page's lines (the length-weighted median
//     height of the long lines of that direction over all regions) is a row
//     of specks, ruler ticks or halves of marks, and is dropped.
//  6. Horizontal lines of at least three letters get a baseline: the
//     median bottom of the letters in each half of the line, the two points
//     joined and carried to the line's ends.  Medians keep descenders and
//     punctuation from moving it.
#include "text_lines.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>

namespace zefseg_tool {

namespace {

constexpr int32_t kSplitHeightPct = 170;  // a piece this many percent of its letters' height may hold two rows
constexpr int32_t kBandFloorPct = 15;     // profile below this share of its peak separates bands
constexpr int32_t kMinBandPct = 40;       // a band is a row when at least this share of the letters' height
constexpr int32_t kJoinGapPct = 250;      // word gaps up to this many percent of the line height are bridged
constexpr int32_t kLooseReachPct = 50;    // a loose mark this close to a line end joins the line
constexpr int32_t kHugePct = 250;         // a component higher than this is no letter of a line
constexpr int32_t kThinRowPct = 50;       // rows thinner than this share of the line height are marks
constexpr int32_t kMinLinePct = 40;       // lines thinner than this share of the page's line height are dropped
constexpr int32_t kDirectionMajority = 2; // entries of one direction this many times longer decide it
constexpr int32_t kGutterReachPct = 150;  // rows this far above and below a wide gap tell a column gutter
constexpr int32_t kGutterLetters = 3;     // letters needed on each side of it there
constexpr int32_t kJoinRounds = 3;
constexpr int32_t kBaselineMinLetters = 3;
constexpr size_t kSlopeMinLetters = 3;    // components in each half of a piece that measures the slope
constexpr double kMaxSlope = 0.1;         // steeper rows (about 6 degrees) are not believed

// A box seen along and across the line, half open both ways.
struct Span {
    int32_t a0 = 0, a1 = 0;  // along the line
    int32_t c0 = 0, c1 = 0;  // across it
    bool entry = false;      // holds a piece of one of the layout's own lines
    int32_t Along() const { return a1 - a0; }
    int32_t Across() const { return c1 - c0; }
    int32_t AlongMid2() const { return a0 + a1; }
    int32_t AcrossMid2() const { return c0 + c1; }
};

Span ToSpan(const Box& b, bool vertical) {
    return vertical ? Span{b.top, b.bottom, b.left, b.right} : Span{b.left, b.right, b.top, b.bottom};
}

Box ToBox(const Span& s, bool vertical) {
    return vertical ? Box{s.c0, s.a0, s.c1, s.a1} : Box{s.a0, s.c0, s.a1, s.c1};
}

Span Joined(const Span& a, const Span& b) {
    return Span{std::min(a.a0, b.a0), std::max(a.a1, b.a1), std::min(a.c0, b.c0),
                std::max(a.c1, b.c1), a.entry || b.entry};
}

int32_t AcrossOverlap(const Span& a, const Span& b) {
    return std::min(a.c1, b.c1) - std::max(a.c0, b.c0);
}

bool HoldsCentre(const Span& s, const Span& c) {
    const int32_t a = c.AlongMid2(), x = c.AcrossMid2();
    return a >= 2 * s.a0 && a < 2 * s.a1 && x >= 2 * s.c0 && x < 2 * s.c1;
}

int64_t Area(const Box& b) {
    return static_cast<int64_t>(std::max(0, b.right - b.left)) * std::max(0, b.bottom - b.top);
}

int64_t IntersectionArea(const Box& a, const Box& b) {
    return Area(Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)});
}

bool BoxHoldsCentre(const Box& outer, const Box& b) {
    const int32_t x = b.left + b.right, y = b.top + b.bottom;
    return x >= 2 * outer.left && x < 2 * outer.right && y >= 2 * outer.top && y < 2 * outer.bottom;
}

// The boxes of a region filed by the cell their centre falls in, so that
// "which boxes have their centre in this box" looks only at the cells the
// box covers: a page of noise holds hundreds of thousands of components.
class CentreGrid {
public:
    explicit CentreGrid(const std::vector<Span>& items) : items_(items) {
        if (items.empty()) return;
        int32_t a1 = 0, c1 = 0;
        a0_ = c0_ = INT32_MAX;
        a1 = c1 = INT32_MIN;
        int64_t size = 0;
        for (const Span& s : items) {
            a0_ = std::min(a0_, s.AlongMid2() / 2);
            a1 = std::max(a1, s.AlongMid2() / 2);
            c0_ = std::min(c0_, s.AcrossMid2() / 2);
            c1 = std::max(c1, s.AcrossMid2() / 2);
            size += std::max(s.Along(), s.Across());
        }
        // Cells about the size of the boxes, a few thousand at the least.
        cell_ = std::max<int32_t>(8, static_cast<int32_t>(size / static_cast<int64_t>(items.size())));
        cols_ = (a1 - a0_) / cell_ + 1;
        rows_ = (c1 - c0_) / cell_ + 1;
        start_.assign(static_cast<size_t>(cols_) * static_cast<size_t>(rows_) + 1, 0);
        for (const Span& s : items) ++start_[Cell(s) + 1];
        for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        index_.resize(items.size());
        std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
        for (size_t k = 0; k < items.size(); ++k)
            index_[static_cast<size_t>(fill[Cell(items[k])]++)] = static_cast<int32_t>(k);
    }

    // Calls f(k) for every box k whose centre lies in `box`, in increasing k
    // within each cell.
    template <typename F>
    void ForEachIn(const Span& box, F&& f) const {
        if (items_.empty()) return;
        const int32_t ca0 = std::clamp((box.a0 - a0_) / cell_ - 1, 0, cols_ - 1);
        const int32_t ca1 = std::clamp((box.a1 - a0_) / cell_ + 1, 0, cols_ - 1);
        const int32_t cc0 = std::clamp((box.c0 - c0_) / cell_ - 1, 0, rows_ - 1);
        const int32_t cc1 = std::clamp((box.c1 - c0_) / cell_ + 1, 0, rows_ - 1);
        for (int32_t r = cc0; r <= cc1; ++r) {
            for (int32_t c = ca0; c <= ca1; ++c) {
                const size_t cell = static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c);
                for (int32_t i = start_[cell]; i < start_[cell + 1]; ++i) {
                    const int32_t k = index_[static_cast<size_t>(i)];
                    if (HoldsCentre(box, items_[static_cast<size_t>(k)])) f(k);
                }
            }
        }
    }

private:
    size_t Cell(const Span& s) const {
        const int32_t c = (s.AlongMid2() / 2 - a0_) / cell_;
        const int32_t r = (s.AcrossMid2() / 2 - c0_) / cell_;
        return static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c);
    }

    const std::vector<Span>& items_;
    int32_t a0_ = 0, c0_ = 0, cell_ = 1, cols_ = 1, rows_ = 1;
    std::vector<int32_t> start_, index_;
};

// Union-find over labels, with path halving.
int32_t Root(std::vector<int32_t>& parent, int32_t i) {
    while (parent[static_cast<size_t>(i)] != i) {
        int32_t& p = parent[static_cast<size_t>(i)];
        p = parent[static_cast<size_t>(p)];
        i = p;
    }
    return i;
}

void Unite(std::vector<int32_t>& parent, int32_t a, int32_t b) {
    a = Root(parent, a);
    b = Root(parent, b);
    if (a == b) return;
    // The lower label stays the root, so that results never depend on the
    // order in which pairs were found.
    if (b < a) std::swap(a, b);
    parent[static_cast<size_t>(b)] = a;
}

// The 8-connected components of the page's ink, as boxes, from the runs
// of each row: a run joins every run of the row above that it touches,
// corners included.
std::vector<Box> PageComponents(const InkRows& page) {
    struct Run {
        int32_t x0, x1, label;
    };
    std::vector<int32_t> parent;
    std::vector<Box> boxOf;
    std::vector<Run> above, here;
    for (int32_t y = 0; y < page.height; ++y) {
        here.clear();
        ForEachInkRun(page.rows[y], page.width,
                      [&](int32_t x0, int32_t x1) { here.push_back(Run{x0, x1, -1}); });
        size_t k = 0;
        for (Run& r : here) {
            while (k < above.size() && above[k].x1 < r.x0) ++k;
            for (size_t m = k; m < above.size() && above[m].x0 <= r.x1; ++m) {
                if (r.label < 0) {
                    r.label = above[m].label;
                } else {
                    Unite(parent, r.label, above[m].label);
                }
            }
            if (r.label < 0) {
                r.label = static_cast<int32_t>(parent.size());
                parent.push_back(r.label);
                boxOf.push_back(Box{r.x0, y, r.x1, y + 1});
            } else {
                Box& b = boxOf[static_cast<size_t>(r.label)];
                b.left = std::min(b.left, r.x0);
                b.right = std::max(b.right, r.x1);
                b.bottom = std::max(b.bottom, y + 1);
            }
        }
        std::swap(above, here);
    }
    std::vector<Box> merged(boxOf.size());
    std::vector<bool> used(boxOf.size(), false);
    for (size_t i = 0; i < boxOf.size(); ++i) {
        const size_t r = static_cast<size_t>(Root(parent, static_cast<int32_t>(i)));
        Box& m = merged[r];
        const Box& b = boxOf[i];
        if (!used[r]) {
            m = b;
            used[r] = true;
        } else {
            m = Box{std::min(m.left, b.left), std::min(m.top, b.top), std::max(m.right, b.right),
                    std::max(m.bottom, b.bottom)};
        }
    }
    std::vector<Box> out;
    for (size_t i = 0; i < merged.size(); ++i)
        if (used[i]) out.push_back(merged[i]);
    return out;
}

// The index of the text region that holds the box's centre, the one it
// overlaps most when several do; -1 for none.
int32_t RegionOf(const Box& b, const std::vector<TextRegionBox>& regions) {
    int32_t best = -1;
    int64_t bestArea = -1;
    for (size_t i = 0; i < regions.size(); ++i) {
        if (!BoxHoldsCentre(regions[i].box, b)) continue;
        const int64_t a = IntersectionArea(regions[i].box, b);
        if (a > bestArea) {
            bestArea = a;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// The weighted median of (value, weight) pairs; 0 for none.
int32_t WeightedMedian(std::vector<std::pair<int32_t, int64_t>> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    int64_t total = 0;
    for (const auto& p : v) total += p.second;
    int64_t seen = 0;
    for (const auto& p : v) {
        seen += p.second;
        if (2 * seen >= total) return p.first;
    }
    return v.back().first;
}

int32_t TypicalLineHeight(const std::vector<Span>& pieces, const std::vector<Span>& comps) {
    std::vector<std::pair<int32_t, int64_t>> longOnes, all;
    for (const Span& p : pieces) {
        all.emplace_back(p.Across(), 1);
        if (p.Along() >= 2 * p.Across()) longOnes.emplace_back(p.Across(), p.Along());
    }
    if (!longOnes.empty()) return std::max(1, WeightedMedian(longOnes));
    if (!all.empty()) return std::max(1, WeightedMedian(all));
    for (const Span& c : comps) all.emplace_back(c.Across(), 1);
    return std::max(1, WeightedMedian(all));
}

// The median height of boxes across the line; 0 for none.
int32_t MedianAcross(const std::vector<const Span*>& v) {
    std::vector<std::pair<int32_t, int64_t>> h;
    for (const Span* s : v) h.emplace_back(s->Across(), 1);
    return WeightedMedian(std::move(h));
}

// A piece of two or more rows, cut into one piece per row; the piece
// itself when its components show a single row.  Letters are measured on
// the piece's own components, since a region's pieces may be mostly such
// doubled rows.
std::vector<Span> SplitRows(const Span& piece, const std::vector<Span>& comps,
                            const CentreGrid& grid) {
    std::vector<const Span*> inside;
    grid.ForEachIn(piece, [&](int32_t k) { inside.push_back(&comps[static_cast<size_t>(k)]); });
    const int32_t n = piece.Across();
    const int32_t height = MedianAcross(inside);
    if (inside.size() < 2 || n <= 0 || height <= 0 || 100 * n < kSplitHeightPct * height)
        return {piece};
    std::vector<int64_t> profile(static_cast<size_t>(n), 0);
    for (const Span* c : inside) {
        if (100 * c->Across() > kHugePct * height) continue;
        for (int32_t y = std::max(c->c0, piece.c0); y < std::min(c->c1, piece.c1); ++y)
            profile[static_cast<size_t>(y - piece.c0)] += c->Along();
    }
    const int64_t peak = *std::max_element(profile.begin(), profile.end());
    if (peak <= 0) return {piece};
    // Bands: maximal runs above the floor, thick enough to be a row.
    struct Band {
        int32_t c0, c1;
    };
    std::vector<Band> bands;
    for (int32_t y = 0; y < n;) {
        if (100 * profile[static_cast<size_t>(y)] <= kBandFloorPct * peak) {
            ++y;
            continue;
        }
        const int32_t start = y;
        while (y < n && 100 * profile[static_cast<size_t>(y)] > kBandFloorPct * peak) ++y;
        if (100 * (y - start) >= kMinBandPct * height) bands.push_back(Band{start, y});
    }
    if (bands.size() < 2) return {piece};
    // Cut in the lowest point of the profile between neighbouring bands.
    std::vector<int32_t> cuts;
    for (size_t b = 1; b < bands.size(); ++b) {
        int32_t at = bands[b - 1].c1;
        for (int32_t y = bands[b - 1].c1; y < bands[b].c0; ++y)
            if (profile[static_cast<size_t>(y)] < profile[static_cast<size_t>(at)]) at = y;
        cuts.push_back(piece.c0 + at);
    }
    std::vector<Span> rows(bands.size());
    std::vector<bool> filled(bands.size(), false);
    for (const Span* c : inside) {
        const int32_t mid2 = c->AcrossMid2();
        size_t b = 0;
        while (b < cuts.size() && mid2 >= 2 * cuts[b]) ++b;
        rows[b] = filled[b] ? Joined(rows[b], *c) : *c;
        filled[b] = true;
    }
    std::vector<Span> out;
    for (size_t b = 0; b < rows.size(); ++b) {
        if (!filled[b]) continue;
        rows[b].entry = piece.entry;
        out.push_back(rows[b]);
    }
    return out;
}

// True when b may follow a on its row; `cost` is then the gap between
// them (negative when they overlap along the line).
bool Follows(const Span& a, const Span& b, int32_t maxGap, int64_t* cost) {
    const int32_t ov = AcrossOverlap(a, b);
    if (2 * ov < std::min(a.Across(), b.Across()) || 4 * ov < std::max(a.Across(), b.Across()))
        return false;
    const int32_t gap = b.a0 - a.a1;
    if (gap > maxGap) return false;
    // The gap first, then how well the two are centred on each other.
    *cost = static_cast<int64_t>(gap) * 65536 + std::abs(a.AcrossMid2() - b.AcrossMid2());
    return true;
}

// True when the gap from a to b (b after a along the row) is a white
// channel between columns the layout left in one region rather than a word
// gap: in the rows just above and just below (within a line height and a
// half) there are letters on both sides of the gap and none in it.  A gap
// up to a line height is always a word gap, and so is one in a row with no
// letters above or below it (a heading, the first or last row of a block):
// a river of white through three rows of words is rare, one through two
// is not.
bool IsGutter(const Span& a, const Span& b, const std::vector<Span>& comps, const CentreGrid& grid,
              int32_t height) {
    const int32_t g0 = a.a1, g1 = b.a0;
    if (g1 - g0 <= height) return false;
    const int32_t rowTop = std::min(a.c0, b.c0), rowBottom = std::max(a.c1, b.c1);
    const int32_t reach = kGutterReachPct * height / 100;
    for (int side = 0; side < 2; ++side) {
        const Span band = side == 0 ? Span{a.a0, b.a1, rowTop - reach, rowTop}
                                    : Span{a.a0, b.a1, rowBottom, rowBottom + reach};
        int32_t before = 0, after = 0;
        bool crossed = false;
        grid.ForEachIn(band, [&](int32_t k) {
            const Span& c = comps[static_cast<size_t>(k)];
            if (c.a1 > g0 && c.a0 < g1) {
                crossed = true;
            } else if (c.a1 <= g0) {
                ++before;
            } else {
                ++after;
            }
        });
        if (crossed || before < kGutterLetters || after < kGutterLetters) return false;
    }
    return true;
}

// One round of joining: pieces that choose each other as neighbours on
// the row become one, unless a white channel runs between them.  Returns
// the joined pieces, in no particular order.
std::vector<Span> JoinRound(std::vector<Span> pieces, int32_t maxGap, const std::vector<Span>& comps,
                            const CentreGrid& grid, int32_t height, bool* changed) {
    const size_t n = pieces.size();
    std::sort(pieces.begin(), pieces.end(), [](const Span& x, const Span& y) {
        if (x.a0 != y.a0) return x.a0 < y.a0;
        if (x.c0 != y.c0) return x.c0 < y.c0;
        if (x.a1 != y.a1) return x.a1 < y.a1;
        return x.c1 < y.c1;
    });
    std::vector<int32_t> next(n, -1), prev(n, -1);
    std::vector<int64_t> nextCost(n, 0), prevCost(n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n && pieces[j].a0 <= pieces[i].a1 + maxGap; ++j) {
            int64_t cost = 0;
            if (!Follows(pieces[i], pieces[j], maxGap, &cost)) continue;
            if (next[i] < 0 || cost < nextCost[i]) {
                next[i] = static_cast<int32_t>(j);
                nextCost[i] = cost;
            }
            if (prev[j] < 0 || cost < prevCost[j]) {
                prev[j] = static_cast<int32_t>(i);
                prevCost[j] = cost;
            }
        }
    }
    std::vector<int32_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = static_cast<int32_t>(i);
    *changed = false;
    for (size_t i = 0; i < n; ++i) {
        const int32_t j = next[i];
        if (j >= 0 && prev[static_cast<size_t>(j)] == static_cast<int32_t>(i) &&
            !IsGutter(pieces[i], pieces[static_cast<size_t>(j)], comps, grid, height)) {
            Unite(parent, static_cast<int32_t>(i), j);
            *changed = true;
        }
    }
    std::vector<Span> joined(n);
    std::vector<bool> used(n, false);
    for (size_t i = 0; i < n; ++i) {
        const size_t r = static_cast<size_t>(Root(parent, static_cast<int32_t>(i)));
        joined[r] = used[r] ? Joined(joined[r], pieces[i]) : pieces[i];
        used[r] = true;
    }
    std::vector<Span> out;
    for (size_t i = 0; i < n; ++i)
        if (used[i]) out.push_back(joined[i]);
    return out;
}

// True when the mark `c` belongs at an end of the line `l`: no further
// beyond it than half the line height along, and mostly within its height
// across (a comma, the dots of a colon); `gap` is then how far beyond
// (negative where they overlap along).
bool BesideEnd(const Span& l, const Span& c, int32_t height, int32_t* gap) {
    *gap = std::max(l.a0 - c.a1, c.a0 - l.a1);
    return *gap <= kLooseReachPct * height / 100 && 2 * AcrossOverlap(l, c) >= c.Across();
}

// Rows of marks much thinner than a line (dots and accents above a row,
// the small reading marks beside a column) are no lines of their own: each
// joins the neighbouring line it runs along, when one lies within half a
// line height across.  A short one that runs along no line but lies just
// beyond a line's end, mostly within its height (the two dots of a colon,
// a full stop the layout kept as a mark of its own), joins that line.
std::vector<Span> AbsorbThinRows(std::vector<Span> rows, int32_t height) {
    const size_t n = rows.size();
    std::vector<int32_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = static_cast<int32_t>(i);
    for (size_t i = 0; i < n; ++i) {
        const Span& t = rows[i];
        if (100 * t.Across() >= kThinRowPct * height) continue;
        int32_t best = -1, bestGap = 0;
        int32_t beside = -1, besideGap = 0;
        for (size_t j = 0; j < n; ++j) {
            const Span& l = rows[j];
            if (j == i || 100 * l.Across() < kThinRowPct * height) continue;
            const int32_t along = std::min(t.a1, l.a1) - std::max(t.a0, l.a0);
            if (2 * along < t.Along()) {
                int32_t end = 0;
                if (along <= 0 && t.Along() <= height && BesideEnd(l, t, height, &end) &&
                    (beside < 0 || end < besideGap)) {
                    beside = static_cast<int32_t>(j);
                    besideGap = end;
                }
                continue;
            }
            const int32_t gap = std::max(l.c0 - t.c1, t.c0 - l.c1);
            if (2 * gap > height) continue;
            if (best < 0 || gap < bestGap) {
                best = static_cast<int32_t>(j);
                bestGap = gap;
            }
        }
        // Thin rows never take others in.
        if (best >= 0) {
            parent[i] = best;
        } else if (beside >= 0) {
            parent[i] = beside;
        }
    }
    std::vector<Span> out;
    std::vector<int32_t> slot(n, -1);
    for (size_t i = 0; i < n; ++i) {
        if (parent[i] != static_cast<int32_t>(i)) continue;
        slot[i] = static_cast<int32_t>(out.size());
        out.push_back(rows[i]);
    }
    for (size_t i = 0; i < n; ++i) {
        if (parent[i] == static_cast<int32_t>(i)) continue;
        Span& into = out[static_cast<size_t>(slot[static_cast<size_t>(parent[i])])];
        into = Joined(into, rows[i]);
    }
    return out;
}

// The line each component belongs to: the one holding its centre (nearest
// across when several do), else one whose end it lies just beside and
// whose height holds most of it; -1 for none.
std::vector<int32_t> LinesOf(const std::vector<Span>& comps, const CentreGrid& grid,
                             const std::vector<Span>& lines, int32_t height) {
    std::vector<int32_t> best(comps.size(), -1);
    std::vector<int32_t> bestDist(comps.size(), 0);
    auto offer = [&](size_t k, int32_t line, int32_t d) {
        if (best[k] < 0 || d < bestDist[k]) {
            best[k] = line;
            bestDist[k] = d;
        }
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        grid.ForEachIn(lines[i], [&](int32_t k) {
            const size_t u = static_cast<size_t>(k);
            offer(u, static_cast<int32_t>(i), std::abs(lines[i].AcrossMid2() - comps[u].AcrossMid2()));
        });
    }
    // Marks beside a line's end; their centres lie within its height.
    const int32_t reach = kLooseReachPct * height / 100;
    std::vector<bool> inside(comps.size());
    for (size_t k = 0; k < comps.size(); ++k) inside[k] = best[k] >= 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Span& l = lines[i];
        Span near = l;
        near.a0 -= reach + kHugePct * height / 100;
        near.a1 += reach + kHugePct * height / 100;
        grid.ForEachIn(near, [&](int32_t k) {
            const size_t u = static_cast<size_t>(k);
            int32_t d = 0;
            if (!inside[u] && BesideEnd(l, comps[u], height, &d)) offer(u, static_cast<int32_t>(i), d);
        });
    }
    return best;
}

int32_t Median(std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The baseline of a horizontal line from its letters' bottoms (see the head
// of the file); false when the line has too few letters to tell.
bool Baseline(const WholeLine& line, int32_t out[4]) {
    std::vector<int32_t> heights;
    for (const Box& c : line.components) heights.push_back((c.bottom - c.top));
    if (heights.size() < static_cast<size_t>(kBaselineMinLetters)) return false;
    const int32_t letter = Median(heights);
    std::vector<int32_t> bottoms[2];
    std::vector<int32_t> mids[2];
    const int32_t mid2 = line.box.left + line.box.right;
    for (const Box& c : line.components) {
        if (2 * (c.bottom - c.top) < letter) continue;  // punctuation, dots
        const int half = (c.left + c.right) < mid2 ? 0 : 1;
        bottoms[half].push_back(c.bottom);
        mids[half].push_back(c.left + c.right);
    }
    if (bottoms[0].size() + bottoms[1].size() < static_cast<size_t>(kBaselineMinLetters))
        return false;
    const int32_t x0 = line.box.left, x1 = line.box.right - 1;
    int32_t y0, y1;
    if (bottoms[0].size() < 2 || bottoms[1].size() < 2) {
        std::vector<int32_t> all = bottoms[0];
        all.insert(all.end(), bottoms[1].begin(), bottoms[1].end());
        y0 = y1 = Median(all) - 1;
    } else {
        // Through the two halves' median points, carried to the ends.
        const double xl = Median(mids[0]) / 2.0, xr = Median(mids[1]) / 2.0;
        const double yl = Median(bottoms[0]) - 1, yr = Median(bottoms[1]) - 1;
        const double slope = xr > xl ? (yr - yl) / (xr - xl) : 0.0;
        y0 = static_cast<int32_t>(std::lround(yl + (x0 - xl) * slope));
        y1 = static_cast<int32_t>(std::lround(yl + (x1 - xl) * slope));
    }
    const int32_t top = line.box.top, bottom = line.box.bottom - 1;
    out[0] = x0;
    out[1] = std::clamp(y0, top, bottom);
    out[2] = x1;
    out[3] = std::clamp(y1, top, bottom);
    return true;
}

// Samples of the rows' slope (across per along, with the piece's length as
// weight) from the long pieces of one region: the rise between the median
// positions of the components in the piece's two halves, measured on the
// letters' bottoms in horizontal text (the baseline: only descenders leave
// it) and on their centres in vertical columns.
void AddSlopeSamples(const std::vector<Span>& pieces, const std::vector<Span>& comps,
                     bool vertical, std::vector<std::pair<double, int64_t>>& samples) {
    const CentreGrid grid(comps);
    for (const Span& p : pieces) {
        std::vector<int32_t> across[2], along[2];
        grid.ForEachIn(p, [&](int32_t k) {
            const Span& c = comps[static_cast<size_t>(k)];
            const int half = c.AlongMid2() < p.AlongMid2() ? 0 : 1;
            across[half].push_back(vertical ? c.AcrossMid2() : 2 * c.c1);
            along[half].push_back(c.AlongMid2());
        });
        if (across[0].size() < kSlopeMinLetters || across[1].size() < kSlopeMinLetters) continue;
        const double run = Median(along[1]) - Median(along[0]);
        if (run <= 0) continue;
        const double slope = (Median(across[1]) - Median(across[0])) / run;
        if (std::fabs(slope) <= kMaxSlope) samples.emplace_back(slope, p.Along());
    }
}

// The weighted median of the samples; 0 for none.
double MedianSlope(std::vector<std::pair<double, int64_t>> samples) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    int64_t total = 0, seen = 0;
    for (const auto& sl : samples) total += sl.second;
    for (const auto& sl : samples) {
        seen += sl.second;
        if (2 * seen >= total) return sl.first;
    }
    return samples.back().first;
}

// A box moved across by the rise of the rows at its centre, so that rows
// run level: the frame the rows are worked out in.
Span Levelled(const Span& s, double slope, int32_t origin) {
    const int32_t shift =
        static_cast<int32_t>(std::lround(slope * (s.AlongMid2() / 2.0 - origin)));
    return Span{s.a0, s.a1, s.c0 - shift, s.c1 - shift};
}

// The pieces rebuilt in the levelled frame from their components: each
// component goes to the piece that holds its centre and whose centre line
// (sloping with the rows) passes nearest to it.  `taken` tells which
// components went to a piece.
std::vector<Span> LevelledPieces(const std::vector<Span>& pieces, const std::vector<Span>& comps,
                                 const std::vector<Span>& levelled, double slope, int32_t origin,
                                 std::vector<bool>& taken) {
    std::vector<int32_t> best(comps.size(), -1);
    std::vector<double> bestDist(comps.size(), 0.0);
    const CentreGrid grid(comps);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Span& p = pieces[i];
        grid.ForEachIn(p, [&](int32_t k) {
            const Span& c = comps[static_cast<size_t>(k)];
            const double line = p.AcrossMid2() + slope * (c.AlongMid2() - p.AlongMid2());
            const double d = std::fabs(c.AcrossMid2() - line);
            const size_t u = static_cast<size_t>(k);
            if (best[u] < 0 || d < bestDist[u]) {
                best[u] = static_cast<int32_t>(i);
                bestDist[u] = d;
            }
        });
    }
    taken.assign(comps.size(), false);
    std::vector<Span> out(pieces.size());
    std::vector<bool> filled(pieces.size(), false);
    for (size_t k = 0; k < comps.size(); ++k) {
        if (best[k] < 0) continue;
        const size_t b = static_cast<size_t>(best[k]);
        out[b] = filled[b] ? Joined(out[b], levelled[k]) : levelled[k];
        filled[b] = true;
        taken[k] = true;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!filled[i]) out[i] = Levelled(pieces[i], slope, origin);
        out[i].entry = true;
    }
    return out;
}

std::vector<WholeLine> RowStep(const TextRegionBox& region, const std::vector<Span>& pieces,
                               const std::vector<Span>& comps, double slope) {
    const bool v = region.vertical;
    // Rows are found level; the components keep their own boxes.
    const int32_t origin = ToSpan(region.box, v).a0;
    std::vector<Span> level;
    for (const Span& c : comps) level.push_back(Levelled(c, slope, origin));
    const CentreGrid levelGrid(level);
    std::vector<bool> taken;
    std::vector<Span> rows;
    for (const Span& p : LevelledPieces(pieces, comps, level, slope, origin, taken))
        for (const Span& s : SplitRows(p, level, levelGrid)) rows.push_back(s);
    const int32_t height = TypicalLineHeight(rows, level);
    // Marks the layout left out of its lines take part in the joining, so
    // that a row the layout broke around them is joined through them; rows
    // of such marks alone are no lines.
    for (size_t k = 0; k < comps.size(); ++k) {
        const int32_t across = 100 * comps[k].Across();
        if (!taken[k] && across <= kHugePct * height && across >= kThinRowPct * height)
            rows.push_back(level[k]);
    }
    const int32_t maxGap = kJoinGapPct * height / 100;
    for (int32_t round = 0; round < kJoinRounds; ++round) {
        bool changed = false;
        rows = JoinRound(std::move(rows), maxGap, level, levelGrid, height, &changed);
        if (!changed) break;
    }
    rows = AbsorbThinRows(std::move(rows), height);
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Span& r) { return !r.entry; }),
               rows.end());

    std::vector<std::vector<Span>> members(rows.size());
    const std::vector<int32_t> lineOf = LinesOf(level, levelGrid, rows, height);
    for (size_t k = 0; k < comps.size(); ++k) {
        if (100 * comps[k].Across() > kHugePct * height || lineOf[k] < 0) continue;
        members[static_cast<size_t>(lineOf[k])].push_back(comps[k]);
    }
    std::vector<WholeLine> lines;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<Span>& m = members[i];
        if (m.empty()) continue;  // a piece whose marks all went to other lines
        Span box = m[0];
        for (const Span& c : m) box = Joined(box, c);
        std::sort(m.begin(), m.end(), [](const Span& x, const Span& y) {
            if (x.a0 != y.a0) return x.a0 < y.a0;
            if (x.c0 != y.c0) return x.c0 < y.c0;
            if (x.a1 != y.a1) return x.a1 < y.a1;
            return x.c1 < y.c1;
        });
        WholeLine line;
        line.box = ToBox(box, v);
        line.vertical = v;
        for (const Span& c : m) line.components.push_back(ToBox(c, v));
        if (!v) line.hasBaseline = Baseline(line, line.baseline);
        lines.push_back(std::move(line));
    }
    // Rows top to bottom; columns right to left.
    std::sort(lines.begin(), lines.end(), [v](const WholeLine& x, const WholeLine& y) {
        const Span a = ToSpan(x.box, v), b = ToSpan(y.box, v);
        const int32_t ka = v ? -a.AcrossMid2() : a.AcrossMid2();
        const int32_t kb = v ? -b.AcrossMid2() : b.AcrossMid2();
        if (ka != kb) return ka < kb;
        if (a.a0 != b.a0) return a.a0 < b.a0;
        if (a.c0 != b.c0) return a.c0 < b.c0;
        return a.a1 < b.a1;
    });
    return lines;
}

}  // namespace

std::vector<std::vector<WholeLine>> FindWholeLines(const InkRows& page,
                                                   const std::vector<TextRegionBox>& regions,
                                                   const std::vector<LineEntryBox>& entries) {
    const size_t n = regions.size();
    // The direction of a region's lines is that of most of its entries (by
    // their length) when they clearly agree, else the region's own: a
    // region the layout called horizontal may hold columns all the same.
    std::vector<TextRegionBox> seen = regions;
    std::vector<int32_t> regionOf;
    std::vector<int64_t> rowLength(n, 0), columnLength(n, 0);
    for (const LineEntryBox& e : entries) {
        const int32_t r = (e.kind < 4 || e.kind > 6) ? -1 : RegionOf(e.box, regions);
        regionOf.push_back(r);
        if (r < 0) continue;
        if (e.kind == 4) rowLength[static_cast<size_t>(r)] += e.box.right - e.box.left;
        if (e.kind == 5) columnLength[static_cast<size_t>(r)] += e.box.bottom - e.box.top;
    }
    for (size_t k = 0; k < n; ++k) {
        if (columnLength[k] > kDirectionMajority * rowLength[k]) seen[k].vertical = true;
        if (rowLength[k] > kDirectionMajority * columnLength[k]) seen[k].vertical = false;
    }
    std::vector<std::vector<Span>> piecesOf(n), compsOf(n);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (regionOf[i] < 0) continue;
        const size_t k = static_cast<size_t>(regionOf[i]);
        piecesOf[k].push_back(ToSpan(entries[i].box, seen[k].vertical));
    }
    for (const Box& c : PageComponents(page)) {
        const int32_t r = RegionOf(c, regions);
        if (r >= 0) {
            const size_t k = static_cast<size_t>(r);
            compsOf[k].push_back(ToSpan(c, seen[k].vertical));
        }
    }
    // The skew is the page's: one slope for each direction, from the pieces
    // of all its regions (a single region has too few to tell it well).
    std::vector<std::pair<double, int64_t>> samples[2];
    for (size_t i = 0; i < n; ++i) {
        const bool v = seen[i].vertical;
        AddSlopeSamples(piecesOf[i], compsOf[i], v, samples[v ? 1 : 0]);
    }
    const double slope[2] = {MedianSlope(samples[0]), MedianSlope(samples[1])};
    std::vector<std::vector<WholeLine>> out(n);
    for (size_t i = 0; i < n; ++i) {
        if (piecesOf[i].empty()) continue;
        out[i] = RowStep(seen[i], piecesOf[i], compsOf[i], slope[seen[i].vertical ? 1 : 0]);
    }
    // The page's line height in each direction, from the lines of all its
    // regions: a line far thinner than that is a row of specks, ticks or
    // the halves of marks the layout took apart, no line of text.
    std::vector<Span> all[2];
    for (const auto& lines : out)
        for (const WholeLine& l : lines) all[l.vertical ? 1 : 0].push_back(ToSpan(l.box, l.vertical));
    const int32_t pageHeight[2] = {TypicalLineHeight(all[0], {}), TypicalLineHeight(all[1], {})};
    auto thin = [&](const WholeLine& l) {
        return 100 * ToSpan(l.box, l.vertical).Across() < kMinLinePct * pageHeight[l.vertical ? 1 : 0];
    };
    for (auto& lines : out) lines.erase(std::remove_if(lines.begin(), lines.end(), thin), lines.end());
    return out;
}

}  // namespace zefseg_tool
