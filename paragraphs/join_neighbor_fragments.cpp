// join_neighbor_fragments.cpp - pieces of one text block side by side.
//
// A wide gap between words, or a line broken by a figure, splits a block
// of horizontal text into a left and a right piece.  The pieces are joined
// when a paragraph above or below spans them as one column (so that they
// are not two columns of a page), when their lines have the same size and
// when the rows blank in the one are blank in the other.  Vertical text is
// handled the same way with the axes exchanged: pieces one above the
// other, a column of text left or right of them.
//
// The neighbours and what a union overlaps come from the grid over the
// paragraph boxes, with the answers of a scan over every paragraph.
#include <algorithm>
#include <cstdlib>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

// A neighbour suits orientation k when it is of that kind, undetermined
// or a single line; it matches when it is of that kind.
bool Compatible(const Paragraph& p, int32_t k) {
    return p.kind == k || p.kind == ParaText || p.lineCount == 1;
}

// Keeps at most the better of two opposite neighbour slots a and b.
void SettleSlots(NearestSlots& x, int32_t a, int32_t b, int32_t k) {
    if (x.index[a] < 0 || x.index[b] < 0) return;
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    const Paragraph& pa = ps[x.index[a]];
    const Paragraph& pb = ps[x.index[b]];
    const bool ca = Compatible(pa, k), cb = Compatible(pb, k);
    if (ca && cb) {
        const bool ea = pa.kind == k, eb = pb.kind == k;
        if (ea != eb) {
            x.index[ea ? b : a] = -1;
        } else if (x.gap[a] > x.gap[b]) {
            x.index[a] = -1;
        } else if (x.gap[b] > x.gap[a]) {
            x.index[b] = -1;
        }
    } else if (ca) {
        x.index[b] = -1;
    } else if (cb) {
        x.index[a] = -1;
    }
}

// Size of a paragraph's lines; for undetermined text, its extent across
// the lines of orientation `horizontal`.
int32_t FragmentSize(const Paragraph& p, bool horizontal) {
    if (p.kind == ParaText) return horizontal ? p.box.Height() : p.box.Width();
    return MeanSize(p);
}

// Whether context paragraph `c` (index ci) vouches for u as one column:
// it is of the text kind, and u lies within its extent or their union
// covers nothing else.
bool ContextAccepts(const Rect& u, int32_t ci, int32_t s, int32_t r, bool horizontal) {
    if (ci < 0) return false;
    const Paragraph& a = Layout().paragraphs[ci];
    if (a.kind != (horizontal ? ParaHText : ParaVText)) return false;
    const bool within = horizontal ? (u.right < a.box.right + 2 && u.left > a.box.left - 2)
                                   : (u.bottom < a.box.bottom + 2 && u.top > a.box.top - 2);
    return within || !IndexOverlapsOther(RectUnion(u, a.box), s, r, ci);
}

// A context paragraph whose edges are those of u and whose lines have R's
// size.
bool ContextAligned(const Rect& u, int32_t ci, int32_t h, int32_t m, bool horizontal) {
    const Paragraph& a = Layout().paragraphs[ci];
    const int32_t sa = FragmentSize(a, horizontal);
    if (horizontal)
        return std::abs(a.box.right - u.right) < 3 && std::abs(a.box.left - u.left) < 3 &&
               std::abs(sa - h) < m / 5;
    return std::abs(a.box.bottom - u.bottom) < 3 && std::abs(a.box.top - u.top) < 3 &&
           std::abs(sa - h) < m / 5;
}

}  // namespace

bool JoinFragment(int32_t s, const NearestSlots& x, int32_t side) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    const LayoutState& st = Layout();
    const bool horizontal = side == SideLeft || side == SideRight;
    const int32_t r = x.index[side];
    const int32_t g = x.gap[side];
    if (r < 0) return false;
    Paragraph& sp = ps[s];
    Paragraph& rp = ps[r];
    if (g >= 4 * st.charSizeTypical) return false;
    const Rect u = RectUnion(sp.box, rp.box);
    if (IndexOverlapsOther(u, s, r)) return false;

    const int32_t f = FragmentSize(sp, horizontal);
    const int32_t h = FragmentSize(rp, horizontal);
    const int32_t m = std::min(f, h);
    // The context: the paragraphs above and below (left and right for
    // vertical pieces).
    const int32_t ca = horizontal ? x.index[SideAbove] : x.index[SideLeft];
    const int32_t cb = horizontal ? x.index[SideBelow] : x.index[SideRight];
    if (!ContextAccepts(u, ca, s, r, horizontal) && !ContextAccepts(u, cb, s, r, horizontal))
        return false;

    bool accept = false;
    if (ca >= 0 && cb >= 0 &&
        (ContextAligned(u, ca, h, m, horizontal) || ContextAligned(u, cb, h, m, horizontal))) {
        const int32_t other = horizontal ? ParaVText : ParaHText;
        if (sp.kind == other || rp.kind == other)
            accept = std::abs(f - h) < m / 5;
        else
            accept = std::abs(f - h) < std::min(f, h) / 2;
    }
    if (!accept && sp.lineCount == 1 && rp.lineCount == 1) accept = true;
    if (!accept) {
        // The wider (taller) of the two is the measured box.
        bool agree;
        if (horizontal)
            agree = rp.box.Width() < sp.box.Width() ? RowsAgree(rp.box, sp.box, OppositeSide(side))
                                                    : RowsAgree(sp.box, rp.box, side);
        else
            agree = rp.box.Height() < sp.box.Height()
                        ? ColumnsAgree(rp.box, sp.box, OppositeSide(side))
                        : ColumnsAgree(sp.box, rp.box, side);
        if (!agree) return false;
        if (g >= m * 3 / 2) return false;
        const int32_t extentDiff = horizontal ? std::abs(sp.box.Width() - rp.box.Width())
                                              : std::abs(sp.box.Height() - rp.box.Height());
        if (g >= m && extentDiff < m) return false;
    }

    const int32_t lineKind = horizontal ? ParaHText : ParaVText;
    const Rect sBefore = sp.box, rBefore = rp.box;
    sp.box = u;
    rp.box = u;
    ParaIndex().Grew(s, sBefore);
    ParaIndex().Grew(r, rBefore);
    if (rp.kind == lineKind) {
        sp.kind = ParaRemoved;
    } else if (sp.kind == lineKind) {
        rp.kind = ParaRemoved;
    } else {
        if (rp.kind == ParaText) rp.kind = sp.kind;
        sp.kind = ParaRemoved;
    }
    return true;
}

void JoinNeighborFragments() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    bool changed = true;
    while (changed) {
        changed = false;
        ParaIndex().Build();
        for (int32_t i = 0; i < ps.count; ++i) {
            const int32_t kind = ps[i].kind;
            if (kind != ParaHText && kind != ParaVText && kind != ParaText) continue;
            const NearestSlots n = IndexFindNearest(ps[i].box, i, true);
            const bool fewLines = ps[i].lineCount <= 3;
            bool joined = false;
            if ((kind == ParaHText || kind == ParaText || (kind == ParaVText && fewLines)) &&
                (n.index[SideAbove] >= 0 || n.index[SideBelow] >= 0)) {
                NearestSlots x = n;
                SettleSlots(x, SideLeft, SideRight, ParaHText);
                const bool l = x.index[SideLeft] >= 0, r = x.index[SideRight] >= 0;
                if (l != r) joined = JoinFragment(i, x, l ? SideLeft : SideRight);
            }
            if (!joined && (kind == ParaVText || kind == ParaText || (kind == ParaHText && fewLines)) &&
                (n.index[SideLeft] >= 0 || n.index[SideRight] >= 0)) {
                NearestSlots x = n;
                SettleSlots(x, SideAbove, SideBelow, ParaVText);
                const bool a = x.index[SideAbove] >= 0, b = x.index[SideBelow] >= 0;
                if (a != b) joined = JoinFragment(i, x, a ? SideAbove : SideBelow);
            }
            if (joined) changed = true;
        }
        if (changed) CompactParagraphs();
    }
}

}  // namespace zs
