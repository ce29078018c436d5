// join_small_paragraphs.cpp - single lines, characters, table pieces and
// pictures joined to what lies right next to them.
//
// A character that line grouping left alone belongs to the one-line
// paragraph it touches; two characters one above the other start a
// vertical line, side by side a horizontal one.  Pieces of one table touch
// each other, and a picture swallows a character-sized fleck beside it.
// A join never makes a box that overlaps a third paragraph.
//
// A paragraph joins P only when their union overlaps no third paragraph,
// so it can only be the single paragraph nearest to P on its side (the
// grid over the boxes finds it, however far, and no further than the
// rules let a paragraph lie): a turn looks at four paragraphs at most,
// and again after each join.  A paragraph that a join has made a line
// goes on taking what lies along it in the same turn.
#include <algorithm>
#include <cstdlib>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

// Single-line text, characters, tables and pictures take part.
bool TakesPart(const Paragraph& p) {
    if (p.kind == ParaRemoved || p.kind == ParaRule) return false;
    if ((p.kind == ParaHText || p.kind == ParaVText) && p.lineCount != 1) return false;
    return true;
}

}  // namespace

int32_t JoinedKind(const Paragraph& p, const Paragraph& q, int32_t side, int32_t a) {
    const LayoutState& st = Layout();
    const int32_t pw = p.box.Width(), ph = p.box.Height();
    const int32_t qw = q.box.Width(), qh = q.box.Height();
    const int32_t m = std::min(pw, qw), m2 = std::min(ph, qh);
    const int32_t dh = std::abs(ph - qh), dw = std::abs(pw - qw);
    const bool aboveOrBelow = side == SideAbove || side == SideBelow;

    if (p.kind == ParaPicture) return (q.kind == ParaText && a < std::min(qw, qh)) ? ParaPicture : -1;
    if (p.kind == ParaTable) return (q.kind == ParaTable && a <= 1) ? ParaTable : -1;
    if (q.kind == ParaTable) return -1;
    switch (p.kind) {
        case ParaText:
            if (aboveOrBelow) {
                if (!((q.kind == ParaText && a < 2 * m) || (q.kind == ParaHText && dw < m / 2)))
                    return -1;
                if (pw > 4 * ph && qw > 4 * qh && st.allowHorizontalText) return ParaHText;
                if (pw < 2 * ph && qw < 2 * qh && st.allowVerticalText) return ParaVText;
                return ParaText;
            }
            if (!((q.kind == ParaText && a < 2 * m2) || (q.kind == ParaVText && dh < m2 / 2)))
                return -1;
            if (ph > 4 * pw && qh > 4 * qw && st.allowVerticalText) return ParaVText;
            if (ph < 2 * pw && qh < 2 * qw && st.allowHorizontalText) return ParaHText;
            return ParaText;
        case ParaHText:
            if (aboveOrBelow || !st.allowHorizontalText) return -1;
            if ((q.kind == ParaText && a < m2 && qh < ph + 2) || (q.kind == ParaHText && a < m2) ||
                (q.kind == ParaVText && a < m2 / 2 && dh < m2 / 2))
                return ParaHText;
            return -1;
        case ParaVText:
            if (!aboveOrBelow || !st.allowVerticalText) return -1;
            if ((q.kind == ParaText && a < m && qw < pw + 2) || (q.kind == ParaVText && a < m) ||
                (q.kind == ParaHText && a < m / 2 && dw < m / 2))
                return ParaVText;
            return -1;
        default: return -1;
    }
}

bool MayJoin(const Paragraph& p, const Paragraph& q) {
    // Separation along each axis; negative when the spans share a pixel,
    // which is when Q can lie above or below (dx) or beside (dy) P.
    const int32_t dx = std::max(q.box.left - p.box.right, p.box.left - q.box.right);
    const int32_t dy = std::max(q.box.top - p.box.bottom, p.box.top - q.box.bottom);
    int32_t bound;  // the gap must stay below this (pixels)
    switch (p.kind) {
        case ParaPicture:
            if (q.kind != ParaText) return false;
            bound = std::min(q.box.Width(), q.box.Height());
            break;
        case ParaTable:
            if (q.kind != ParaTable) return false;
            bound = 2;
            break;
        case ParaText:
            // A line above or below (vertical text beside) joins at any
            // distance when its size fits.
            if (q.kind == ParaHText) return dx < 0;
            if (q.kind == ParaVText) return dy < 0;
            if (q.kind != ParaText) return false;
            bound = 2 * std::max(p.box.Width(), p.box.Height());
            break;
        case ParaHText:
            if (q.kind != ParaText && q.kind != ParaHText && q.kind != ParaVText) return false;
            bound = p.box.Height();
            break;
        case ParaVText:
            if (q.kind != ParaText && q.kind != ParaHText && q.kind != ParaVText) return false;
            bound = p.box.Width();
            break;
        default: return false;
    }
    return dx < bound || dy < bound;
}

namespace {

// How far from P (in pixels) a paragraph on `side` may lie and still join
// it by the rules of JoinedKind: -1 when none joins on that side, INT32_MAX
// when the rule sets no limit in P's terms (a line taken by undetermined
// text at any distance, a fleck whose own size bounds its gap to a
// picture).
int32_t SideReach(const Paragraph& p, int32_t side) {
    const bool across = side == SideAbove || side == SideBelow;
    switch (p.kind) {
        case ParaPicture:
        case ParaText: return INT32_MAX;
        case ParaTable: return 1;
        case ParaHText: return across ? -1 : p.box.Height();
        case ParaVText: return across ? p.box.Width() : -1;
        default: return -1;
    }
}

// Whether o, a live paragraph other than P, stands between P and any
// paragraph lying further out on `side` (it shares P's columns, or rows,
// and reaches back past P's far edge), and how near it lies: the greater
// the key, the nearer.
bool Between(const Rect& p, const Rect& o, int32_t side, int64_t* key) {
    switch (side) {
        case SideAbove:
            *key = o.bottom;
            return o.left < p.right && p.left < o.right && o.top < p.bottom;
        case SideBelow:
            *key = -static_cast<int64_t>(o.top);
            return o.left < p.right && p.left < o.right && o.bottom > p.top;
        case SideLeft:
            *key = o.right;
            return o.top < p.bottom && p.top < o.bottom && o.left < p.right;
        default:
            *key = -static_cast<int64_t>(o.left);
            return o.top < p.bottom && p.top < o.bottom && o.right > p.left;
    }
}

// The only paragraph on `side` of P (index i), within `reach` pixels, that
// may join it, or -1.  A paragraph Q there joins only when no other
// paragraph overlaps their union; every paragraph that stands between P
// and the far end of Q does, so Q must be the single nearest of them.
int32_t SideCandidate(int32_t i, int32_t side, int32_t reach) {
    ParagraphIndex& ix = ParaIndex();
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    const Rect p = ps[i].box;
    const Rect& e = ix.Extent();
    for (int64_t d = std::min<int64_t>(ix.CellSide(), reach);; d = std::min<int64_t>(2 * d, reach)) {
        // The range reaches d pixels out, or past every box.
        Rect range = p;
        bool last = d >= reach;
        switch (side) {
            case SideAbove:
                last = last || p.top - d <= e.top;
                range.top = static_cast<int32_t>(std::max<int64_t>(p.top - d, std::min(e.top, p.top)));
                break;
            case SideBelow:
                last = last || p.bottom + d >= e.bottom;
                range.bottom = static_cast<int32_t>(std::min<int64_t>(p.bottom + d, std::max(e.bottom, p.bottom)));
                break;
            case SideLeft:
                last = last || p.left - d <= e.left;
                range.left = static_cast<int32_t>(std::max<int64_t>(p.left - d, std::min(e.left, p.left)));
                break;
            default:
                last = last || p.right + d >= e.right;
                range.right = static_cast<int32_t>(std::min<int64_t>(p.right + d, std::max(e.right, p.right)));
                break;
        }
        // Every paragraph between P and the depth of the range lies in it.
        int32_t best = -1;
        int64_t bestKey = 0;
        bool tie = false;
        ix.ForEachMeeting(range, [&](int32_t k) {
            int64_t key = 0;
            if (k == i || ps[k].kind == ParaRemoved || !Between(p, ps[k].box, side, &key)) return true;
            if (best < 0 || key > bestKey) {
                best = k;
                bestKey = key;
                tie = false;
            } else if (key == bestKey) {
                tie = true;
            }
            return true;
        });
        if (best >= 0) return tie ? -1 : best;
        if (last) return -1;
    }
}

// Offers P (index i), in its present box and kind, the paragraphs that may
// join it: at most one on each side.
void OfferCandidates(CandidateScan& scan, int32_t i) {
    if (!ParaIndex().ReadyForParagraphs()) return;
    const Paragraph& p = Layout().paragraphs[i];
    for (int32_t side = 0; side < 4; ++side) {
        const int32_t reach = SideReach(p, side);
        if (reach < 0) continue;
        const int32_t q = SideCandidate(i, side, reach);
        if (q >= 0) scan.Offer(q);
    }
}

}  // namespace

void JoinSmallParagraphs() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    ParagraphIndex& ix = ParaIndex();
    CandidateScan scan(ix);
    const Rect nowhere{0, 0, -1, -1};
    bool changed = true;
    while (changed) {
        changed = false;
        ix.Build();
        for (int32_t i = 0; i < ps.count; ++i) {
            if (!TakesPart(ps[i])) continue;
            scan.Begin(nowhere, -1);
            OfferCandidates(scan, i);
            for (int32_t j = scan.Next(); j >= 0; j = scan.Next()) {
                // P's kind and box change with each join of its turn, and
                // the turn goes on in them, even where P, now a line of
                // more than one, would not start a turn.
                if (j == i || !TakesPart(ps[j]) || !MayJoin(ps[i], ps[j])) continue;
                Paragraph& p = ps[i];
                Paragraph& q = ps[j];
                const int32_t side = RelativeSide(p.box, q.box);
                if (side < 0) continue;
                const int32_t kind = JoinedKind(p, q, side, SideGap(side, p.box, q.box));
                if (kind < 0) continue;
                const Rect u = RectUnion(p.box, q.box);
                if (IndexOverlapsOther(u, i, j)) continue;
                const Rect before = p.box;
                p.box = u;
                p.kind = kind;
                q.kind = ParaRemoved;
                changed = true;
                ix.Grew(i, before);
                OfferCandidates(scan, i);
            }
        }
        if (changed) CompactParagraphs();
    }
}

}  // namespace zs
