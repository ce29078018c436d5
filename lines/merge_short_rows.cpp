// merge_short_rows.cpp - joining short rows (columns) of small marks.
//
// On a page covered with rows of small solid marks (a grid of dots, a form
// of check boxes) each row is still in several short pieces after the line
// joining, because its gaps are wide for marks that small.  Pieces of at
// most 20 pixels across the row that lie on one row, close beside each
// other (within twice their thickness), are joined here; a piece further
// away joins only when both have the same nearest entry above (below).  The
// column form does the same for pages of columns of marks.
#include <algorithm>
#include <cstdlib>

#include "lines/line_segments.h"
#include "lines/lines.h"

namespace zs {

namespace {

constexpr int32_t kShortPiece = 20;  // pixels across the row (column)

bool IsSmallMark(uint8_t kind) { return kind == KindSmall || kind == KindThinV || kind == KindThinH; }

// Whether piece p (entry i) of a row takes r (entry j); `vertical` for the
// column form.
bool TakesPiece(const RegionRecord& p, const RegionRecord& r, int32_t i, int32_t j,
                bool vertical, UnionTest& unions, NearestMemo& memo) {
    const int32_t m = Layout().charSizeMin;
    // Along and across the row.
    const int32_t tp = vertical ? p.box.Width() : p.box.Height();
    const int32_t tr = vertical ? r.box.Width() : r.box.Height();
    const int32_t f = std::min(tp, tr);
    const int32_t gap = vertical ? std::max(p.box.top, r.box.top) - std::min(p.box.bottom, r.box.bottom)
                                 : std::max(p.box.left, r.box.left) - std::min(p.box.right, r.box.right);
    const bool acrossOverlap = vertical ? (p.box.right >= r.box.left && r.box.right >= p.box.left)
                                        : (p.box.bottom >= r.box.top && r.box.bottom >= p.box.top);
    if (gap > 2 * f || !acrossOverlap) return false;
    const bool small = IsSmallMark(r.kind);
    auto gapWithin = [&](int32_t limit) {
        return vertical ? VerticalGapWithin(p.box, r.box, limit)
                        : HorizontalGapWithin(p.box, r.box, limit);
    };
    int32_t c, tol;
    if (vertical) {
        c = small ? tp : f;
        tol = 3 * std::max(4, c / 8);
    } else {
        c = small ? tp : 2 * f;
        tol = std::max(4, c / 4);
    }
    // Apart from the closeness test at the end every test only rules the
    // piece out, so their order is free: the plain gap test comes first,
    // the region test (a read of the page-sized region map) last.
    if (!gapWithin(c)) return false;
    if (small) {
        const bool inBand = vertical ? (r.box.left > p.box.left - 2 && r.box.right < p.box.right + 2)
                                     : (r.box.top > p.box.top - 2 && r.box.bottom < p.box.bottom + 2);
        if (!inBand || unions.Blocked(RectUnion(p.box, r.box), j)) return false;
    } else {
        const bool aligned =
            vertical ? ColumnAligned(p.box, r.box, tol) : RowAligned(p.box, r.box, tol);
        if (!aligned) return false;
        if (std::abs(tp - tr) > 2 * c) {
            if (!gapWithin(2 * m)) return false;
            if (unions.Blocked(RectUnion(p.box, r.box), j)) return false;
        }
    }
    const bool beside = gapWithin(2 * f) || (vertical ? memo.ShareNeighbour(i, j, 0, 2)
                                                     : memo.ShareNeighbour(i, j, 1, 3));
    return beside && !RegionsDiffer(p.box, r.box);
}

// A box around p holding every piece it may take: within twice its
// thickness (at most 20) along the row and overlapping it across.
Rect ShortSearchBox(const Rect& b, bool vertical) {
    if (vertical) {
        const int32_t f = std::min(b.Width(), kShortPiece);
        return Rect{b.left, b.top - 2 * f, b.right, b.bottom + 2 * f};
    }
    const int32_t f = std::min(b.Height(), kShortPiece);
    return Rect{b.left - 2 * f, b.top, b.right + 2 * f, b.bottom};
}

void MergeShortPieces(bool vertical) {
    GrowArray<RegionRecord>& entries = Layout().lineArray;
    const uint8_t lineKind = vertical ? KindVLine : KindHLine;
    auto thickness = [vertical](const Rect& b) { return vertical ? b.Width() : b.Height(); };
    for (;;) {
        EntryIndex index;
        index.Rebuild();
        OrderedWalk walk(index.boxes());
        NearestMemo memo(entries.count, index);
        UnionTest unions(index, entries.count);
        bool merged = false;
        for (int32_t i = 0; i < entries.count; ++i) {
            const uint8_t kind = entries[i].kind;
            if (thickness(entries[i].box) > kShortPiece ||
                (kind != KindRule && kind != lineKind && kind != KindChar))
                continue;
            walk.Start(ShortSearchBox(entries[i].box, vertical), -1);
            unions.Focus(i);
            for (int32_t j = walk.Next(); j >= 0; j = walk.Next()) {
                RegionRecord& p = entries[i];
                RegionRecord& r = entries[j];
                if (j == i || r.kind == KindRemoved || thickness(r.box) > kShortPiece) continue;
                if ((r.kind == KindHLine || r.kind == KindVLine) && r.kind != p.kind) continue;
                if (!TakesPiece(p, r, i, j, vertical, unions, memo)) continue;
                p.box = RectUnion(p.box, r.box);
                r.kind = KindRemoved;
                index.Died(j);
                index.Grew(i);
                memo.Forget();
                merged = true;
                walk.Regrow(ShortSearchBox(p.box, vertical));
            }
        }
        if (!merged) return;
        entries.RemoveKind(KindRemoved);
    }
}

}  // namespace

void MergeShortRows() { MergeShortPieces(false); }

void MergeShortColumns() { MergeShortPieces(true); }

}  // namespace zs
