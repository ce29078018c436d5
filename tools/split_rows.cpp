// split_rows.cpp - rows of text the layout left in two regions side by side.
//
// At the foot of a page the layout now and then cuts the last row of a
// paragraph in two: its left part becomes a region of its own and its right
// part joins a small region beside it (the catch-word under the row, a page
// number), so the row's last words are read after everything between.  The
// regions stay as the layout found them; the later piece is marked as the
// continuation of the earlier one, and the text in reading order follows it.
//
// A pair is taken only where the page itself shows one row: the two pieces
// are the last line of one region and the first of another, of one height
// (within a half) and on one level (three fifths of the smaller height
// shared); the gap between them is no wider than the line is high (a word
// space, where a column gutter is wider); and the line right above both
// pieces is one line that runs across the gap and holds the pair within its
// own measure, give or take a line height.  Two columns side by side never
// have one line across their gutter; a heading across both is the line above
// only where a column holds a single line and the gutter is narrower than
// a line is high, which column sets rarely are.
//
// Vertical lines are read in the same frame turned a quarter: along a column
// from its top, with the previous column (the one on the right) above.
#include <algorithm>
#include <limits>

#include "text_lines.h"

namespace zefseg_tool {

namespace {

// A line in reading frame: `along` the way the line is read, `across` from
// the line before to the line after.
struct Flat {
    int32_t a0 = 0, c0 = 0, a1 = 0, c1 = 0;
    int32_t Height() const { return c1 - c0; }
};

Flat InReadingFrame(const WholeLine& line) {
    const Box& b = line.box;
    if (!line.vertical) return Flat{b.left, b.top, b.right, b.bottom};
    // Columns run top to bottom and follow each other right to left.
    return Flat{b.top, -b.right, b.bottom, -b.left};
}

struct Placed {
    size_t region = 0, line = 0;
    bool vertical = false;
    Flat f;
};

// The nearest line before `f` across (its centre before f's top, with at
// least one pixel of its extent along in [a0, a1)); nullptr when none.
const Placed* LineBefore(const std::vector<Placed>& all, const Flat& f, int32_t a0, int32_t a1,
                         bool vertical) {
    const Placed* best = nullptr;
    for (const Placed& p : all) {
        if (p.vertical != vertical) continue;
        if (p.f.a1 <= a0 || p.f.a0 >= a1) continue;
        // Centre before f's top: 2·centre < 2·top.
        if (p.f.c0 + p.f.c1 >= 2 * f.c0) continue;
        if (!best || p.f.c1 > best->f.c1 ||
            (p.f.c1 == best->f.c1 && (p.region < best->region ||
                                      (p.region == best->region && p.line < best->line)))) {
            best = &p;
        }
    }
    return best;
}

}  // namespace

std::vector<RowContinuation> FindSplitRows(const std::vector<std::vector<WholeLine>>& regions) {
    std::vector<Placed> all;
    for (size_t r = 0; r < regions.size(); ++r) {
        for (size_t k = 0; k < regions[r].size(); ++k) {
            all.push_back(Placed{r, k, regions[r][k].vertical, InReadingFrame(regions[r][k])});
        }
    }

    struct Candidate {
        int32_t gap = 0;
        RowContinuation link;
    };
    std::vector<Candidate> candidates;
    for (size_t a = 0; a < regions.size(); ++a) {
        if (regions[a].empty()) continue;
        const WholeLine& first = regions[a].back();
        const Flat l1 = InReadingFrame(first);
        for (size_t b = 0; b < regions.size(); ++b) {
            if (b == a || regions[b].empty()) continue;
            const WholeLine& second = regions[b].front();
            if (second.vertical != first.vertical) continue;
            const Flat l2 = InReadingFrame(second);
            const int32_t h1 = l1.Height(), h2 = l2.Height();
            const int32_t lo = std::min(h1, h2), hi = std::max(h1, h2);
            if (lo <= 0 || 2 * hi > 3 * lo) continue;
            const int32_t shared = std::min(l1.c1, l2.c1) - std::max(l1.c0, l2.c0);
            if (5 * shared < 3 * lo) continue;
            const int32_t gap = l2.a0 - l1.a1;
            if (gap < 0 || gap > hi) continue;

            // The line above the gap, and the same line right above each piece.
            Flat both{std::min(l1.a0, l2.a0), std::min(l1.c0, l2.c0), std::max(l1.a1, l2.a1),
                      std::max(l1.c1, l2.c1)};
            const Placed* over = LineBefore(all, both, l1.a1, std::max(l2.a0, l1.a1 + 1),
                                            first.vertical);
            if (!over) continue;
            const Flat& u = over->f;
            if (u.a0 > l1.a1 || u.a1 < l2.a0) continue;  // it does not run across the gap
            if (both.c0 - u.c1 > hi) continue;            // too far above to be the row before
            if (u.a0 > l1.a0 + hi || u.a1 < l2.a1 - hi) continue;  // the pair outruns its measure
            const Placed* over1 = LineBefore(all, l1, l1.a0, l1.a1, first.vertical);
            const Placed* over2 = LineBefore(all, l2, l2.a0, l2.a1, first.vertical);
            if (over1 != over || over2 != over) continue;
            candidates.push_back(Candidate{gap, RowContinuation{a, regions[a].size() - 1, b, 0}});
        }
    }
    // Narrowest gaps first; a piece continues one row and is continued once.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.gap < y.gap; });
    std::vector<RowContinuation> out;
    std::vector<bool> continued(regions.size(), false), continuing(regions.size(), false);
    for (const Candidate& c : candidates) {
        if (continued[c.link.region] || continuing[c.link.nextRegion]) continue;
        continued[c.link.region] = true;
        continuing[c.link.nextRegion] = true;
        out.push_back(c.link);
    }
    return out;
}

}  // namespace zefseg_tool
