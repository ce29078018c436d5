// join_along_lines.cpp - a piece continuing a paragraph's lines.
//
// A paragraph of horizontal text may still have a piece on its left or
// right: the end of a line set apart by a wide space, a number, a word in
// another font.  The piece is joined when it is near enough for its size
// and shape, when the neighbours above and below do not show two columns
// meeting there, when the union covers nothing else, and when the union's
// rows are still regular lines of the paragraph's size.  Vertical text is
// joined with the pieces above or below it.
//
// A paragraph's turn looks only at the pieces within three of its lines
// along them (no piece further away passes the distance test), found with
// the neighbours and what a union overlaps in the grid over the paragraph
// boxes, in array order.
#include <algorithm>
#include <cstdlib>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

constexpr int32_t kNoGap = 99999;  // pixels: the gap of an empty slot
constexpr int32_t kEdge = 3;       // pixels: edges this close are aligned

struct Pair {
    int32_t i, j;      // P and R
    int32_t side;      // side of P on which R lies
    int32_t u;         // reference line size
    int32_t gapRef;    // reference line gap
};

// The neighbour check for P's and R's slots on side `slot`: false when the
// neighbours show that P and R belong to different columns.
bool NeighborsAllow(const Pair& pr, const NearestSlots& np, const NearestSlots& nr, int32_t slot) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    const int32_t a1 = np.index[slot], a2 = nr.index[slot];
    if (a1 < 0 && a2 < 0) return true;
    // The nearer of the two neighbours; with no neighbour on P's side
    // nothing stands near P there, whatever R has.
    int32_t a = kNoGap;
    if (a1 >= 0) {
        a = np.gap[slot];
        if (a2 >= 0) a = std::min(a, nr.gap[slot]);
        a = std::min(a, kNoGap);
    }
    int32_t e = 0;
    if (a1 >= 0) e = std::max(e, MeanSize(ps[a1]));
    if (a2 >= 0) e = std::max(e, MeanSize(ps[a2]));
    if (a >= 2 * pr.gapRef) return true;
    if (std::abs(e - pr.u) > pr.u / 2) return false;
    // Neighbours at the paragraph's own line gap that are not one and the
    // same paragraph (an empty slot counts as another) split the pair.
    if (std::abs(a - pr.gapRef) < 3 && a1 != a2) return false;
    if (a1 < 0 || a2 < 0) return true;
    const Rect& p = ps[pr.i].box;
    const Rect& r = ps[pr.j].box;
    const Rect& nP = ps[a1].box;
    const Rect& nR = ps[a2].box;
    switch (pr.side) {
        case SideLeft:
            return !(std::abs(p.left - nP.left) < kEdge && std::abs(r.right - nR.right) < kEdge);
        case SideRight:
            return !(std::abs(p.right - nP.right) < kEdge && std::abs(r.left - nR.left) < kEdge);
        case SideAbove:
            return !(std::abs(p.top - nP.top) < kEdge && std::abs(r.bottom - nR.bottom) < kEdge);
        default:
            return !(std::abs(p.bottom - nP.bottom) < kEdge && std::abs(r.top - nR.top) < kEdge);
    }
}

// Some live paragraph other than i and j strictly overlaps u, rules along
// the text aside.
bool UnionCoversOther(const Rect& u, int32_t i, int32_t j, bool horizontal) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    // False (stop) at the first paragraph that counts.
    auto clear = [&](int32_t k) {
        const Paragraph& o = ps[k];
        if (k == i || k == j || o.kind == ParaRemoved || !StrictOverlap(u, o.box)) return true;
        return o.kind == ParaRule &&
               (horizontal ? o.box.Height() < o.box.Width() : o.box.Width() < o.box.Height());
    };
    ParagraphIndex& ix = ParaIndex();
    if (ix.ReadyForParagraphs()) return !ix.ForEachMeeting(u, clear);
    for (int32_t k = 0; k < ps.count; ++k)
        if (!clear(k)) return true;
    return false;
}

bool TryJoin(int32_t i, int32_t j, int32_t b, int32_t cp) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    Paragraph& p = ps[i];
    Paragraph& r = ps[j];
    const bool horizontal = p.kind == ParaHText;
    const bool rText = r.kind == ParaText;
    const int32_t g = rText ? (horizontal ? r.box.Height() : r.box.Width()) : MeanSize(r);
    Pair pr{i, j, -1, rText ? b : std::min(b, g), std::max(MeanGap(r), cp)};
    const int32_t u = pr.u;
    if (!rText && std::abs(b - g) > u / 2) return false;
    if (rText && g - b > u / 2) return false;
    pr.side = RelativeSide(p.box, r.box);
    if (pr.side < 0) return false;
    const bool acrossSide = pr.side == SideAbove || pr.side == SideBelow;
    if (horizontal == acrossSide) return false;
    const int32_t c = SideGap(pr.side, p.box, r.box);
    const int32_t along = horizontal ? std::abs(p.box.Width() - r.box.Width())
                                     : std::abs(p.box.Height() - r.box.Height());
    const int32_t across = horizontal ? std::abs(p.box.Height() - r.box.Height())
                                      : std::abs(p.box.Width() - r.box.Width());
    const bool near = c <= u / 2 || (c <= u && (along >= u * 3 / 2 || across >= u)) ||
                      (c <= 2 * u && (along >= 3 * u || r.lineCount == 1)) ||
                      (c <= 3 * u && r.kind != p.kind);
    if (!near) return false;
    if (c > u && p.lineCount != 1) {
        const NearestSlots np = IndexFindNearest(p.box, i, true);
        const NearestSlots nr = IndexFindNearest(r.box, j, true);
        const int32_t s1 = horizontal ? SideAbove : SideLeft;
        const int32_t s2 = horizontal ? SideBelow : SideRight;
        if (!NeighborsAllow(pr, np, nr, s1) || !NeighborsAllow(pr, np, nr, s2)) return false;
        const int32_t beyond = np.index[OppositeSide(pr.side)];
        if (rText && beyond >= 0) {
            const Rect& nb = ps[beyond].box;
            const int32_t diff = horizontal ? std::abs(nb.Width() - p.box.Width())
                                            : std::abs(nb.Height() - p.box.Height());
            if (diff < u / 2) return false;
        }
    }
    const Rect un = RectUnion(p.box, r.box);
    if (UnionCoversOther(un, i, j, horizontal)) return false;
    // Measured as horizontal lines for both orientations.
    if (!LineFits(un, MeanSize(p), true)) return false;
    const Rect before = p.box;
    p.box = un;
    r.kind = ParaRemoved;
    ParaIndex().Grew(i, before);
    return true;
}

// The pieces that may join P lie beside it (above or below it for
// vertical text) within three of its lines.
Rect AlongReach(const Paragraph& p, int32_t b) {
    const int32_t d = std::max(3 * b, 0);
    if (p.kind == ParaHText) return Rect{p.box.left - d, p.box.top, p.box.right + d, p.box.bottom};
    return Rect{p.box.left, p.box.top - d, p.box.right, p.box.bottom + d};
}

}  // namespace

void JoinAlongLines() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    ParagraphIndex& ix = ParaIndex();
    CandidateScan scan(ix);
    bool changed = true;
    while (changed) {
        changed = false;
        ix.Build();
        for (int32_t i = 0; i < ps.count; ++i) {
            const int32_t kind = ps[i].kind;
            if (kind != ParaHText && kind != ParaVText) continue;
            const int32_t b = MeanSize(ps[i]);
            const int32_t cp = MeanGap(ps[i]);
            scan.Begin(AlongReach(ps[i], b), -1);
            for (int32_t j = scan.Next(); j >= 0; j = scan.Next()) {
                if (j == i || (ps[j].kind != kind && ps[j].kind != ParaText)) continue;
                if (!TryJoin(i, j, b, cp)) continue;
                changed = true;
                scan.Widen(AlongReach(ps[i], b));
            }
        }
        if (changed) CompactParagraphs();
    }
}

}  // namespace zs
