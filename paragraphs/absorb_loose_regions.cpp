// absorb_loose_regions.cpp - dots, flecks and strokes find their text.
//
// The loose marks set aside at the start (accents, punctuation, broken
// strokes, underlines) belong to the paragraph that contains them, or to
// the text paragraph right beside them when they fit its lines: a mark
// above or below horizontal text must fit within its columns and its
// line pitch, one beside it within its rows.  A thin horizontal stroke is
// never taken from above or below (it may be a rule between paragraphs),
// a thin vertical one never from the side.  Marks that overlap a
// paragraph go to it when that covers nothing else.
//
// The nearest paragraphs, and those that contain or overlap a mark, come
// from the grid over the paragraph boxes, with the answers (and the order)
// of a scan over every paragraph.
#include <algorithm>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

struct SideEntry {
    int32_t index;  // paragraph, -1 for none
    int32_t gap;
    int32_t side;
};

// The four neighbour entries by ascending gap, empty sides last: a
// selection sort that swaps the first largest remaining entry with the
// last of the unsorted part, from the order left, above, right, below.
void SortByGap(SideEntry (&e)[4]) {
    auto larger = [](const SideEntry& a, const SideEntry& b) {
        if (a.index < 0) return b.index >= 0;
        if (b.index < 0) return false;
        return a.gap > b.gap;
    };
    for (int32_t end = 3; end > 0; --end) {
        int32_t big = 0;
        for (int32_t k = 1; k <= end; ++k)
            if (larger(e[k], e[big])) big = k;
        std::swap(e[big], e[end]);
    }
}

// Whether text paragraph s, lying on side `side` of loose mark r at gap
// `gap`, takes the mark.
bool TakesMark(const RegionRecord& r, const Paragraph& s, int32_t side, int32_t gap) {
    const int32_t e = MeanSize(s);
    const int32_t f = Spacing(s) + 2;
    if (side == SideAbove || side == SideBelow) {
        if (r.kind == KindThinH || r.box.left <= s.box.left - 2 || r.box.right >= s.box.right + 2 ||
            r.box.Width() - 2 >= e)
            return false;
        if (s.kind == ParaVText) return gap < 3 * f && ColumnsAgree(r.box, s.box, side);
        return gap < f;
    }
    if (r.kind == KindThinV || r.box.top <= s.box.top - 2 || r.box.bottom >= s.box.bottom + 2 ||
        r.box.Height() - 2 >= e)
        return false;
    if (s.kind == ParaHText) return gap < 3 * f && RowsAgree(r.box, s.box, side);
    return gap < f;
}

// Attaches r to the nearest suitable text paragraph; true when attached.
bool AttachToNeighbor(const RegionRecord& r) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    const NearestSlots n = IndexFindNearest(r.box, -1, false);
    SideEntry e[4];
    for (int32_t s = 0; s < 4; ++s) e[s] = SideEntry{n.index[s], n.gap[s], s};
    SortByGap(e);
    for (const SideEntry& entry : e) {
        if (entry.index < 0) break;
        Paragraph& s = ps[entry.index];
        if (s.kind != ParaHText && s.kind != ParaVText) continue;
        if (!TakesMark(r, s, entry.side, entry.gap)) continue;
        const Rect u = RectUnion(r.box, s.box);
        if (IndexOverlapsOther(u, entry.index)) continue;
        const Rect before = s.box;
        s.box = u;
        ParaIndex().Grew(entry.index, before);
        return true;
    }
    return false;
}

// Whether paragraph k takes r: it overlaps r, and its union with r
// overlaps no other paragraph.
bool OverlapTakes(int32_t k, const RegionRecord& r) {
    Paragraph& p = Layout().paragraphs[k];
    if (p.kind == ParaRemoved || !StrictOverlap(p.box, r.box)) return false;
    const Rect u = RectUnion(p.box, r.box);
    if (IndexOverlapsOther(u, k)) return false;
    const Rect before = p.box;
    p.box = u;
    ParaIndex().Grew(k, before);
    return true;
}

// Attaches r to the first paragraph it overlaps whose union with it
// overlaps no other; true when attached.
bool AttachToOverlapping(const RegionRecord& r) {
    CandidateScan scan(ParaIndex());
    scan.Begin(r.box, -1);
    for (int32_t k = scan.Next(); k >= 0; k = scan.Next())
        if (OverlapTakes(k, r)) return true;
    return false;
}

// Runs passes of `attach` over the loose marks until one attaches none.
template <typename Attach>
void AttachInPasses(Attach attach) {
    GrowArray<RegionRecord>& loose = Layout().looseRegions;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t k = 0; k < loose.count; ++k) {
            if (attach(loose[k])) {
                loose[k].kind = KindRemoved;
                changed = true;
            }
        }
        if (changed) loose.RemoveKind(KindRemoved);
    }
}

// Whether some live paragraph contains box r.
bool InsideSome(const Rect& r) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    auto outside = [&](int32_t k) { return ps[k].kind == ParaRemoved || !Inside(r, ps[k].box); };
    ParagraphIndex& ix = ParaIndex();
    if (ix.ReadyForParagraphs()) return !ix.ForEachMeeting(r, outside);
    for (int32_t k = 0; k < ps.count; ++k)
        if (!outside(k)) return true;
    return false;
}

}  // namespace

void AbsorbLooseRegions() {
    LayoutState& st = Layout();
    GrowArray<RegionRecord>& loose = st.looseRegions;
    if (loose.count == 0) return;
    // The paragraphs keep their places through all three parts.
    ParaIndex().Build();
    for (RegionRecord& r : loose)
        if (InsideSome(r.box)) r.kind = KindRemoved;
    loose.RemoveKind(KindRemoved);
    AttachInPasses(AttachToNeighbor);
    AttachInPasses(AttachToOverlapping);
}

}  // namespace zs
