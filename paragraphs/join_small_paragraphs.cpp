// join_small_paragraphs.cpp - single lines, characters, table pieces and
// pictures joined to what lies right next to them.
//
// A character that line grouping left alone belongs to the one-line
// paragraph it touches; two characters one above the other start a
// vertical line, side by side a horizontal one.  Pieces of one table touch
// each other, and a picture swallows a character-sized fleck beside it.
// A join never makes a box that overlaps a third paragraph.
#include <algorithm>
#include <cstdlib>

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

void JoinSmallParagraphs() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < ps.count; ++i) {
            for (int32_t j = 0; j < ps.count; ++j) {
                // P's kind and box change with each join of its turn.
                if (!TakesPart(ps[i])) break;
                if (j == i || !TakesPart(ps[j]) || !MayJoin(ps[i], ps[j])) continue;
                Paragraph& p = ps[i];
                Paragraph& q = ps[j];
                const int32_t side = RelativeSide(p.box, q.box);
                if (side < 0) continue;
                const int32_t kind = JoinedKind(p, q, side, SideGap(side, p.box, q.box));
                if (kind < 0) continue;
                const Rect u = RectUnion(p.box, q.box);
                if (OverlapsOther(u, i, j)) continue;
                p.box = u;
                p.kind = kind;
                q.kind = ParaRemoved;
                changed = true;
            }
        }
        if (changed) CompactParagraphs();
    }
}

}  // namespace zs
