// merge_line_segment.cpp - joining the pieces of text lines.
//
// Line assembly leaves a line broken by a wide gap, a line split between
// two candidates, or a line with a dot, a comma or a thin stroke beside it
// in several entries.  This step first merges entries whose boxes overlap
// (unless the union would swallow part of a third entry), then lets every
// horizontal or vertical line take the pieces that continue it on its row
// (column): a piece of its own kind aligned with it, or a small mark inside
// its band, close enough beside it.  Both repeat until nothing changes.  On
// pages of rows (columns) of small solid marks two more passes join short
// rows (columns) and let taller entries absorb the thin rules beside them.
#include <algorithm>
#include <cstdlib>

#include "lines/line_segments.h"
#include "lines/lines.h"

namespace zs {

namespace {

bool IsSmallMark(uint8_t kind) { return kind == KindSmall || kind == KindThinV || kind == KindThinH; }

uint8_t MergedKind(uint8_t p, uint8_t r) {
    if (p == KindLarge || r == KindLarge) return KindLarge;
    if (p == KindHLine || r == KindHLine) return KindHLine;
    if (p == KindVLine || r == KindVLine) return KindVLine;
    return p;
}

// A box around line p that holds every entry JoinLinePieces could join to
// it: a piece must lie beside p within p's thickness along the line, and on
// p's row (or in its band) across it.
Rect JoinSearchBox(const RegionRecord& p) {
    const Rect& b = p.box;
    if (p.kind == KindHLine) {
        const int32_t h = b.Height();
        const int32_t reach = std::max(24, h) + 2;  // 4 x the alignment tolerance
        return Rect{b.left - h, b.top - reach, b.right + h, b.bottom + reach};
    }
    const int32_t w = b.Width();
    const int32_t reach = std::max(48, (3 * w) / 2) + 2;
    return Rect{b.left - reach, b.top - w, b.right + reach, b.bottom + w};
}

// Whether horizontal line p (entry i) joins piece q (entry j).
bool JoinsHorizontal(const RegionRecord& p, const RegionRecord& q, int32_t i, int32_t j,
                     UnionTest& unions, NearestMemo& memo) {
    const int32_t m = Layout().charSizeMin;
    const bool small = IsSmallMark(q.kind);
    const int32_t hp = p.box.Height(), hq = q.box.Height();
    const int32_t c = small ? hp : std::min(hp, hq);
    const int32_t tol = std::max(6, c / 4);
    // Apart from the closeness test at the end every test only rules the
    // piece out, so their order is free: the plain gap test comes first,
    // the region test (a read of the page-sized region map) last.
    if (!HorizontalGapWithin(p.box, q.box, c)) return false;
    if (small) {
        if (!(q.box.top > p.box.top - 2 && q.box.bottom < p.box.bottom + 2)) return false;
        if (unions.Blocked(RectUnion(p.box, q.box), j)) return false;
    } else {
        if (!RowAligned(p.box, q.box, tol)) return false;
        if (std::abs(hp - hq) > 2 * c) {
            if (!HorizontalGapWithin(p.box, q.box, 2 * m)) return false;
            if (unions.Blocked(RectUnion(p.box, q.box), j)) return false;
        }
    }
    const bool beside = HorizontalGapWithin(p.box, q.box, 2 * m) || memo.ShareNeighbour(i, j, 1, 3);
    return beside && !RegionsDiffer(p.box, q.box);
}

// The same for vertical line p, with the axes exchanged.
bool JoinsVertical(const RegionRecord& p, const RegionRecord& q, int32_t i, int32_t j,
                   UnionTest& unions, NearestMemo& memo) {
    const int32_t m = Layout().charSizeMin;
    const bool small = IsSmallMark(q.kind);
    const int32_t wp = p.box.Width(), wq = q.box.Width();
    const int32_t c = small ? wp : std::min(wp, wq);
    const int32_t tol = 3 * std::max(4, c / 8);
    if (!VerticalGapWithin(p.box, q.box, c)) return false;
    if (small) {
        if (!(q.box.left > p.box.left - 2 && q.box.right < p.box.right + 2)) return false;
        if (unions.Blocked(RectUnion(p.box, q.box), j)) return false;
    } else {
        if (!ColumnAligned(p.box, q.box, tol)) return false;
        if (std::abs(wp - wq) > 2 * c) {
            if (!VerticalGapWithin(p.box, q.box, 2 * m)) return false;
            if (unions.Blocked(RectUnion(p.box, q.box), j)) return false;
        }
    }
    const bool beside = VerticalGapWithin(p.box, q.box, 2 * m) || memo.ShareNeighbour(i, j, 0, 2);
    return beside && !RegionsDiffer(p.box, q.box);
}

}  // namespace

void MergeOverlappingEntries() {
    GrowArray<RegionRecord>& entries = Layout().lineArray;
    for (;;) {
        EntryIndex index;
        index.Rebuild();
        OrderedWalk walk(index.boxes());
        UnionTest unions(index, entries.count);
        bool merged = false;
        for (int32_t i = 0; i < entries.count; ++i) {
            if (entries[i].kind == KindRemoved) continue;
            walk.Start(entries[i].box, -1);
            unions.Focus(i);
            for (int32_t j = walk.Next(); j >= 0; j = walk.Next()) {
                RegionRecord& p = entries[i];
                RegionRecord& r = entries[j];
                if (j == i || r.kind == KindRemoved || !RectsOverlap(p.box, r.box)) continue;
                const Rect u = RectUnion(p.box, r.box);
                if (unions.Blocked(u, j) || RegionsDiffer(p.box, r.box)) continue;
                p.box = u;
                p.kind = MergedKind(p.kind, r.kind);
                r.kind = KindRemoved;
                index.Died(j);
                index.Grew(i);
                merged = true;
                walk.Regrow(p.box);
            }
        }
        if (!merged) return;
        entries.RemoveKind(KindRemoved);
    }
}

bool JoinLinePieces() {
    GrowArray<RegionRecord>& entries = Layout().lineArray;
    EntryIndex index;
    index.Rebuild();
    OrderedWalk walk(index.boxes());
    NearestMemo memo(entries.count, index);
    UnionTest unions(index, entries.count);
    bool joined = false;
    for (int32_t i = 0; i < entries.count; ++i) {
        const uint8_t kind = entries[i].kind;
        if (kind != KindHLine && kind != KindVLine) continue;
        walk.Start(JoinSearchBox(entries[i]), -1);
        unions.Focus(i);
        for (int32_t j = walk.Next(); j >= 0; j = walk.Next()) {
            RegionRecord& p = entries[i];
            RegionRecord& q = entries[j];
            if (j == i || q.kind == KindRemoved || q.kind == KindRule) continue;
            if ((q.kind == KindHLine || q.kind == KindVLine) && q.kind != p.kind) continue;
            const bool joins = kind == KindHLine ? JoinsHorizontal(p, q, i, j, unions, memo)
                                                 : JoinsVertical(p, q, i, j, unions, memo);
            if (!joins) continue;
            p.box = RectUnion(p.box, q.box);
            q.kind = KindRemoved;
            index.Died(j);
            index.Grew(i);
            memo.Forget();
            joined = true;
            walk.Regrow(JoinSearchBox(p));
        }
    }
    return joined;
}

void MergeLineSegment() {
    LayoutState& st = Layout();
    for (;;) {
        MergeOverlappingEntries();
        if (!JoinLinePieces()) break;
        st.lineArray.RemoveKind(KindRemoved);
    }
    if (st.pageContentKind == 1) {
        MergeShortRows();
        AbsorbThinRows();
    }
    if (st.pageContentKind == 2) {
        MergeShortColumns();
        AbsorbThinColumns();
    }
}

}  // namespace zs
