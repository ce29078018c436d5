// stack_paragraphs.cpp - a paragraph continued right below (or beside) it.
//
// Two pieces of one column of text follow each other at about the line
// pitch, have lines of about the same size and share at least one side
// edge (a ragged right edge still has a straight left one).  They are
// stacked unless something foreign lies near their union; paragraphs of
// the same text inside it are allowed when the blank rows between the
// lines of each piece stay where they were, that is when the union does
// not reach into the lines of another column.
//
// A paragraph's turn looks only at the later paragraphs within one and a
// half lines of it across its lines and half a line along them, and at
// what lies within two pixels of a union (the grid over the boxes finds
// them, in array order).
#include <algorithm>
#include <cstdlib>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

constexpr int32_t kBlankInk = 6;   // pixels: rows (columns) below this are blank
constexpr int32_t kNear = 2;       // pixels around the union that must stay clear

// The blank rows (columns) of paragraph box p counted within the profile
// of the union v and within p's own profile differ by less than the limit.
bool BandsAgree(const Rect& v, const Rect& p, bool horizontal) {
    const int32_t n = horizontal ? p.Height() : p.Width();
    const int32_t* unionInk = horizontal ? BoxRowProfile(Rect{v.left, p.top, v.right, p.bottom}, 0)
                                         : BoxColumnProfile(Rect{p.left, v.top, p.right, v.bottom}, 0);
    if (unionInk == nullptr) return false;
    int32_t blankUnion = 0;
    for (int32_t k = 0; k < n; ++k) blankUnion += unionInk[k] < kBlankInk ? 1 : 0;
    const int32_t* ownInk = horizontal ? BoxRowProfile(p, 0) : BoxColumnProfile(p, 0);
    if (ownInk == nullptr) return false;
    int32_t blankOwn = 0;
    for (int32_t k = 0; k < n; ++k) blankOwn += ownInk[k] < kBlankInk ? 1 : 0;
    return std::abs(blankUnion - blankOwn) < std::max(n / 20, 2);
}

// O lies within two pixels of box u.
bool Near(const Rect& o, const Rect& u) {
    return o.right > u.left - kNear && o.left < u.right + kNear && o.bottom > u.top - kNear &&
           o.top < u.bottom + kNear;
}

// A rule along the text (an underline) does not stand in the way.
bool AlongRule(const Paragraph& o, bool horizontal) {
    return o.kind == ParaRule && (horizontal ? o.box.Height() < o.box.Width() : o.box.Width() < o.box.Height());
}

// O, lying near the union u of a paragraph of kind `kind`, lets the stack
// be made: it lies inside u (give or take the margin) and is of the same
// text.
bool Compatible(const Paragraph& o, const Rect& u, int32_t kind) {
    return InsideWidened(o.box, u, kNear) && (o.kind == kind || o.kind == ParaText);
}

// What lies near P during its turn.  Once P has taken a paragraph, every
// live paragraph near its box is compatible with it (or a rule along the
// text), since anything else would have blocked the stack; a union with
// the next paragraph Q then needs a look only at the ground it adds.
struct Surroundings {
    bool settled = false;    // P has taken a paragraph in this turn
    Rect box{};              // P's box since then
    int32_t compatible = 0;  // compatible paragraphs other than P near it
};

// Whether anything near the union u of P (index i) and Q (index n) keeps
// them from being stacked.  *compatible receives the number of compatible
// paragraphs near u other than P and Q (when not blocked).
bool StackBlocked(const Rect& u, int32_t i, int32_t n, const Surroundings& around, int32_t* compatible) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    const Paragraph& p = ps[i];
    const bool horizontal = p.kind == ParaHText;
    ParagraphIndex& ix = ParaIndex();
    const bool settled = around.settled && ix.ReadyForParagraphs();
    int32_t count = 0;
    bool blocked = false;
    // False (stop) once some paragraph blocks the stack.  Once settled,
    // the paragraphs near P's box were counted before.
    auto look = [&](int32_t k) {
        const Paragraph& o = ps[k];
        if (k == i || k == n || o.kind == ParaRemoved || !Near(o.box, u) || AlongRule(o, horizontal)) return true;
        if (settled && Near(o.box, around.box)) return true;
        if (!Compatible(o, u, p.kind)) {
            blocked = true;
            return false;
        }
        ++count;
        return true;
    };
    if (settled) {
        // Q itself may be one of those counted.
        const Paragraph& q = ps[n];
        const bool counted = Near(q.box, around.box) && !AlongRule(q, horizontal) && Compatible(q, around.box, p.kind);
        count = around.compatible - (counted ? 1 : 0);
        const int32_t mark = ix.NewSetMark();
        ForEachNewlyMet(ix, Around(around.box, kNear), Around(u, kNear), [&](int32_t k) {
            if (ix.setMarks[k] == mark) return true;
            ix.setMarks[k] = mark;
            return look(k);
        });
    } else if (ix.ReadyForParagraphs()) {
        ix.ForEachMeeting(Around(u, kNear), look);
    } else {
        for (int32_t k = 0; k < ps.count; ++k)
            if (!look(k)) break;
    }
    if (blocked) return true;
    *compatible = count;
    if (count == 0) return false;
    return !(BandsAgree(u, p.box, horizontal) && BandsAgree(u, ps[n].box, horizontal));
}

bool TryStack(int32_t i, int32_t n, int32_t b, int32_t c, Surroundings& around) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    Paragraph& p = ps[i];
    Paragraph& q = ps[n];
    const bool horizontal = p.kind == ParaHText;
    const int32_t g = q.kind == ParaText ? (horizontal ? q.box.Height() : q.box.Width()) : MeanSize(q);
    const int32_t l = std::min(b, g) / 2;
    if (horizontal) {
        if (std::abs(p.box.left - q.box.left) > l && std::abs(p.box.right - q.box.right) > l)
            return false;
    } else {
        if (std::abs(p.box.top - q.box.top) > l && std::abs(p.box.bottom - q.box.bottom) > l)
            return false;
    }
    if (std::abs(b - g) > std::min(b, g)) return false;
    const int32_t t = horizontal ? std::max(p.box.top - q.box.bottom, q.box.top - p.box.bottom)
                                 : std::max(p.box.left - q.box.right, q.box.left - p.box.right);
    if (t <= 0 || t > b * 3 / 2 || (c != 0 && std::abs(t - c) >= c)) return false;
    const Rect u = RectUnion(p.box, q.box);
    int32_t compatible = 0;
    if (StackBlocked(u, i, n, around, &compatible)) return false;
    p.lineCount += q.lineCount;
    p.sizeSum += q.sizeSum;
    p.gapSum += t + q.gapSum;
    p.box = u;
    q.kind = ParaRemoved;
    around = Surroundings{true, u, compatible};
    return true;
}

// The later paragraphs that may be stacked on P lie within one and a half
// of its lines across them (the gap limit) and half a line along them
// (one side edge must align).
Rect StackReach(const Paragraph& p, int32_t b) {
    const int32_t along = std::max(b / 2, 0), across = std::max(b * 3 / 2, 0);
    if (p.kind == ParaHText)
        return Rect{p.box.left - along, p.box.top - across, p.box.right + along, p.box.bottom + across};
    return Rect{p.box.left - across, p.box.top - along, p.box.right + across, p.box.bottom + along};
}

}  // namespace

void StackParagraphs() {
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
            // P's line size and gap as its turn begins.
            const int32_t b = MeanSize(ps[i]);
            const int32_t c = MeanGap(ps[i]);
            scan.Begin(StackReach(ps[i], b), i);
            Surroundings around;
            for (int32_t n = scan.Next(); n >= 0; n = scan.Next()) {
                if (ps[n].kind != kind && ps[n].kind != ParaText) continue;
                const Rect before = ps[i].box;
                if (!TryStack(i, n, b, c, around)) continue;
                changed = true;
                ix.Grew(i, before);
                scan.Widen(StackReach(ps[i], b));
            }
        }
        if (changed) CompactParagraphs();
    }
}

}  // namespace zs
