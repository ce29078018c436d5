// extend_paragraphs.cpp - an established paragraph swallows what continues
// it.
//
// A paragraph of three lines or more knows its line size and pitch well.
// The neighbour right above or below it (within one and a half line
// pitches) is taken in, with everything the union then overlaps, when the
// union keeps the paragraph's edges, does not grow back past the
// paragraph itself, is not cut by a long blank column (two columns of a
// page) or a blank band taller than a line, and still measures as regular
// lines of the paragraph's size.  Neighbours along the lines (the end of
// a line, a word set apart) are taken in the same way when they stay
// within the paragraph's rows.  Vertical text is extended with the axes
// exchanged.
//
// The neighbours and what a union overlaps come from the grid over the
// paragraph boxes, with the answers of a scan over every paragraph.
#include <algorithm>
#include <cstdlib>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

constexpr int32_t kBlankInk = 5;  // pixels: entries of this much ink or less are blank

// The neighbour F (index f) of Q (index i) and what their union covers.
struct Extension {
    int32_t f;
    Rect u0;        // union of Q and F
    Rect u;         // grown union
    int32_t* list;  // the paragraphs swallowed besides F
    int32_t count;
};

// Grows e.u until it strictly overlaps no paragraph (removed ones
// included) that is not yet listed.
void GrowUnion(int32_t i, Extension& e) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    ParagraphIndex& ix = ParaIndex();
    if (!ix.ReadyForParagraphs()) {
        bool added = true;
        while (added) {
            added = false;
            for (int32_t k = 0; k < ps.count; ++k) {
                if (k == i || k == e.f || !StrictOverlap(e.u, ps[k].box)) continue;
                bool listed = false;
                for (int32_t n = 0; n < e.count && !listed; ++n) listed = e.list[n] == k;
                if (listed) continue;
                e.list[e.count++] = k;
                e.u = RectUnion(e.u, ps[k].box);
                added = true;
            }
        }
        return;
    }
    // The same closure from the grid: what overlaps the union as it grows,
    // until a look at the grown union finds nothing new.
    const int32_t mark = ix.NewSetMark();
    bool added = true;
    while (added) {
        added = false;
        const Rect range = e.u;
        ix.ForEachMeeting(range, [&](int32_t k) {
            if (k == i || k == e.f || ix.setMarks[k] == mark || !StrictOverlap(e.u, ps[k].box)) return true;
            ix.setMarks[k] = mark;
            e.list[e.count++] = k;
            e.u = RectUnion(e.u, ps[k].box);
            added = true;
            return true;
        });
    }
}

// Whether the swallowed boxes hold a blank column longer than a line of
// Q (two columns of a page) or a blank band taller than one.  For
// vertical text the rows and columns change places like everything else.
bool ProfileGapAllows(const Paragraph& q, const Extension& e, bool horizontal) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    Rect l = ps[e.f].box;
    bool singleLines = ps[e.f].lineCount == 1;
    for (int32_t n = 0; n < e.count; ++n) {
        l = RectUnion(l, ps[e.list[n]].box);
        singleLines = singleLines && ps[e.list[n]].lineCount == 1;
    }
    if (InclusiveOverlap(l, q.box) || singleLines) return true;
    const int32_t b = MeanSize(q);
    const int32_t* along = horizontal ? BoxColumnProfile(l, 0) : BoxRowProfile(l, 0);
    if (along == nullptr) return false;
    if (BlankRun(along, horizontal ? l.Width() : l.Height()) > b) return false;
    const int32_t* across = horizontal ? BoxRowProfile(l, 0) : BoxColumnProfile(l, 0);
    if (across == nullptr) return false;
    return BlankRun(across, horizontal ? l.Height() : l.Width()) <= b;
}

void Swallow(int32_t i, const Extension& e) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    const Rect before = ps[i].box;
    ps[i].box = e.u;
    ParaIndex().Grew(i, before);
    ps[e.f].kind = ParaRemoved;
    for (int32_t n = 0; n < e.count; ++n) ps[e.list[n]].kind = ParaRemoved;
}

// Starts the extension of Q by neighbour f.
Extension Begin(int32_t i, int32_t f, int32_t* list) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    const Rect u = RectUnion(ps[i].box, ps[f].box);
    Extension e{f, u, u, list, 0};
    GrowUnion(i, e);
    return e;
}

// Across the lines: the neighbour on side `side` (above or below for
// horizontal text, left or right for vertical).
bool ExtendAcross(int32_t i, const NearestSlots& n, int32_t side, bool horizontal, int32_t* list) {
    const LayoutState& st = Layout();
    const GrowArray<Paragraph>& ps = st.paragraphs;
    const int32_t f = n.index[side];
    if (f < 0) return false;
    const Paragraph& q = ps[i];
    if (n.gap[side] >= Spacing(q) * 3 / 2) return false;
    if (horizontal && ps[f].kind == ParaTable) return false;
    const int32_t t = st.charSizeTypical;
    const int32_t cmin = st.charSizeMin;
    const Extension e = Begin(i, f, list);
    const Rect& u = e.u;
    const Rect& u0 = e.u0;
    if (horizontal) {
        if (ps[f].kind == ParaRule) {
            if (!(std::abs(u.left - q.box.left) < t && std::abs(u.right - q.box.right) < t)) return false;
        } else if (std::abs(u.left - u0.left) >= t && std::abs(u.right - u0.right) >= t) {
            return false;
        }
        if (side == SideAbove ? u.bottom >= q.box.bottom + cmin : u.top <= q.box.top - cmin) return false;
    } else {
        if (ps[f].kind == ParaRule) {
            if (!(std::abs(u.top - q.box.top) < t && std::abs(u.bottom - q.box.bottom) < t)) return false;
        } else if (std::abs(u.top - u0.top) >= t && std::abs(u.bottom - u0.bottom) >= t) {
            return false;
        }
        if (side == SideLeft ? u.right >= q.box.right + cmin : u.left <= q.box.left - cmin) return false;
    }
    if (!ProfileGapAllows(q, e, horizontal)) return false;
    if (!LineFits(u, MeanSize(q), horizontal)) return false;
    Swallow(i, e);
    return true;
}

// Along the lines: the neighbour on side `side` (left or right for
// horizontal text, above or below for vertical).
bool ExtendAlong(int32_t i, const NearestSlots& n, int32_t side, bool horizontal, int32_t* list) {
    const LayoutState& st = Layout();
    const GrowArray<Paragraph>& ps = st.paragraphs;
    const int32_t f = n.index[side];
    if (f < 0) return false;
    const Paragraph& q = ps[i];
    const int32_t b = MeanSize(q);
    if (n.gap[side] > b) return false;
    if (horizontal && ps[f].kind == ParaTable) return false;
    const int32_t cmin = st.charSizeMin;
    const Extension e = Begin(i, f, list);
    const Rect& u = e.u;
    const Rect& qb = q.box;
    if (horizontal) {
        if (std::abs(u.top - qb.top) >= cmin || std::abs(u.bottom - qb.bottom) >= cmin) return false;
        if (side == SideLeft ? !(u.left > qb.left - 4 * b && u.right == qb.right)
                             : !(u.right < qb.right + 4 * b && u.left == qb.left))
            return false;
    } else {
        if (std::abs(u.left - qb.left) >= cmin || std::abs(u.right - qb.right) >= cmin) return false;
        if (side == SideAbove ? !(u.top > qb.top - 4 * b && u.bottom == qb.bottom)
                              : !(u.bottom < qb.bottom + 4 * b && u.top == qb.top))
            return false;
    }
    if (!ProfileGapAllows(q, e, horizontal)) return false;
    if (!LineFits(u, b, horizontal)) return false;
    Swallow(i, e);
    return true;
}

// One paragraph's turn; true when it grew.
bool ExtendOne(int32_t i, int32_t* list) {
    const bool horizontal = Layout().paragraphs[i].kind == ParaHText;
    bool grew = false;
    // Both tries of a step use the same neighbour slots; a neighbour taken
    // by the first keeps its slot in the second.
    NearestSlots n = IndexFindNearest(Layout().paragraphs[i].box, i, false);
    const int32_t a1 = horizontal ? SideAbove : SideLeft;
    const int32_t a2 = horizontal ? SideBelow : SideRight;
    grew |= ExtendAcross(i, n, a1, horizontal, list);
    grew |= ExtendAcross(i, n, a2, horizontal, list);
    n = IndexFindNearest(Layout().paragraphs[i].box, i, false);
    const int32_t b1 = horizontal ? SideLeft : SideAbove;
    const int32_t b2 = horizontal ? SideRight : SideBelow;
    grew |= ExtendAlong(i, n, b1, horizontal, list);
    grew |= ExtendAlong(i, n, b2, horizontal, list);
    return grew;
}

}  // namespace

int32_t BlankRun(const int32_t* profile, int32_t n) {
    int32_t longest = 0, run = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (profile[k] <= kBlankInk) {
            ++run;
        } else {
            longest = std::max(longest, run);
            run = 0;
        }
    }
    return longest;
}

bool ExtendParagraphs() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    int32_t* list = ZsAllocArray<int32_t>(static_cast<size_t>(std::max(ps.count, 1)));
    if (list == nullptr) return false;
    bool grew = true;
    while (grew) {
        grew = false;
        ParaIndex().Build();
        for (int32_t i = 0; i < ps.count; ++i) {
            const Paragraph& q = ps[i];
            if ((q.kind != ParaHText && q.kind != ParaVText) || q.lineCount <= 2) continue;
            if (ExtendOne(i, list)) grew = true;
        }
        if (grew) CompactParagraphs();
    }
    ZsFree(list);
    return true;
}

}  // namespace zs
