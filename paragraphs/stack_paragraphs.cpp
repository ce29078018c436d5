// stack_paragraphs.cpp - a paragraph continued right below (or beside) it.
//
// Two pieces of one column of text follow each other at about the line
// pitch, have lines of about the same size and share at least one side
// edge (a ragged right edge still has a straight left one).  They are
// stacked unless something foreign lies near their union; paragraphs of
// the same text inside it are allowed when the blank rows between the
// lines of each piece stay where they were, that is when the union does
// not reach into the lines of another column.
#include <algorithm>
#include <cstdlib>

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

// Whether anything near the union u of P (index i) and Q (index n) keeps
// them from being stacked.
bool StackBlocked(const Rect& u, int32_t i, int32_t n) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    const Paragraph& p = ps[i];
    const bool horizontal = p.kind == ParaHText;
    bool compatibleInside = false;
    for (int32_t k = 0; k < ps.count; ++k) {
        const Paragraph& o = ps[k];
        if (k == i || k == n || o.kind == ParaRemoved) continue;
        if (!(o.box.right > u.left - kNear && o.box.left < u.right + kNear &&
              o.box.bottom > u.top - kNear && o.box.top < u.bottom + kNear))
            continue;
        // A rule along the text (an underline) does not stand in the way.
        if (o.kind == ParaRule &&
            (horizontal ? o.box.Height() < o.box.Width() : o.box.Width() < o.box.Height()))
            continue;
        if (!InsideWidened(o.box, u, kNear)) return true;
        if (o.kind != p.kind && o.kind != ParaText) return true;
        compatibleInside = true;
    }
    if (!compatibleInside) return false;
    return !(BandsAgree(u, p.box, horizontal) && BandsAgree(u, ps[n].box, horizontal));
}

bool TryStack(int32_t i, int32_t n, int32_t b, int32_t c) {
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
    if (StackBlocked(u, i, n)) return false;
    p.lineCount += q.lineCount;
    p.sizeSum += q.sizeSum;
    p.gapSum += t + q.gapSum;
    p.box = u;
    q.kind = ParaRemoved;
    return true;
}

}  // namespace

void StackParagraphs() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < ps.count; ++i) {
            const int32_t kind = ps[i].kind;
            if (kind != ParaHText && kind != ParaVText) continue;
            // P's line size and gap as its turn begins.
            const int32_t b = MeanSize(ps[i]);
            const int32_t c = MeanGap(ps[i]);
            for (int32_t n = i + 1; n < ps.count; ++n) {
                if (ps[n].kind != kind && ps[n].kind != ParaText) continue;
                if (TryStack(i, n, b, c)) changed = true;
            }
        }
        if (changed) CompactParagraphs();
    }
}

}  // namespace zs
