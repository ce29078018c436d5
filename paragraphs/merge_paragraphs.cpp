// merge_paragraphs.cpp - stacking paragraphs of one orientation.
//
// A block of text often comes out of line grouping in pieces: a line a
// little wider than the others, or a paragraph broken where one line was
// missing.  Two paragraphs of the same orientation whose lines have the
// same size, that overlap across the lines and follow each other at the
// line pitch, are one block when the union is still regular text and
// swallows nothing foreign.
//
// A paragraph's turn looks only at the paragraphs within a line pitch of it
// across its lines (the grid over the boxes finds them, in array order),
// since no other one passes the gap test.
#include <algorithm>
#include <cstdlib>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

// Spans overlap here only when an end of one lies strictly inside the
// other; identical spans do not count.
bool EndsInside(int32_t s0, int32_t s1, int32_t t0, int32_t t1) {
    return (s0 < t0 && t0 < s1) || (s0 < t1 && t1 < s1) || (t0 < s0 && s0 < t1) ||
           (t0 < s1 && s1 < t1);
}

constexpr int32_t kThirdReach = 4;  // pixels a third paragraph may reach past the union

// Whether third paragraph o (index k) may be swallowed with the union u.
bool ThirdAcceptable(const Rect& u, const Paragraph& o, int32_t qKind, int32_t c) {
    if (o.box.left < u.left - kThirdReach || o.box.right > u.right + kThirdReach ||
        o.box.top < u.top - kThirdReach || o.box.bottom > u.bottom + kThirdReach)
        return false;
    if (o.kind != qKind && o.kind != ParaText) return false;
    const int32_t ck = MeanSize(o);
    return std::abs(c - ck) < std::min(c, ck) / 2;
}

// Whether the third paragraphs that the union u overlaps may be swallowed
// with it; their indices go to `third` (room for every paragraph), in no
// particular order.
bool ThirdsAcceptable(const Rect& u, int32_t i, int32_t j, int32_t qKind, int32_t c,
                      int32_t* third, int32_t* thirdCount) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    int32_t n = 0;
    auto look = [&](int32_t k) {
        const Paragraph& o = ps[k];
        if (k == i || k == j || o.kind == ParaRemoved || !StrictOverlap(u, o.box)) return true;
        if (!ThirdAcceptable(u, o, qKind, c)) return false;
        third[n++] = k;
        return true;
    };
    ParagraphIndex& ix = ParaIndex();
    if (ix.ReadyForParagraphs()) {
        if (!ix.ForEachMeeting(u, look)) return false;
    } else {
        for (int32_t k = 0; k < ps.count; ++k)
            if (!look(k)) return false;
    }
    *thirdCount = n;
    return true;
}

// The paragraphs that may stack onto Q lie within c + 10 of it across its
// lines (the gap limit) and share its extent along them.
Rect StackReach(const Paragraph& q, int32_t c) {
    const int32_t e = std::max(c + 10, 0);
    if (q.kind == ParaHText) return Rect{q.box.left, q.box.top - e, q.box.right, q.box.bottom + e};
    return Rect{q.box.left - e, q.box.top, q.box.right + e, q.box.bottom};
}

// Tries to stack R (index j) onto Q (index i); true when merged.
bool TryStack(int32_t i, int32_t j, int32_t c, int32_t d, int32_t* third) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    Paragraph& q = ps[i];
    Paragraph& r = ps[j];
    const bool horizontal = q.kind == ParaHText;
    const int32_t t = r.kind == ParaText ? (horizontal ? r.box.Height() : r.box.Width()) : MeanSize(r);
    const int32_t u = Spacing(r);
    const int32_t v = (r.kind == ParaText || c < t) ? c : t;
    if (horizontal ? !EndsInside(q.box.left, q.box.right, r.box.left, r.box.right)
                   : !EndsInside(q.box.top, q.box.bottom, r.box.top, r.box.bottom))
        return false;
    if (std::abs(c - t) > v / 2) return false;
    const int32_t o = horizontal ? std::max(r.box.top - q.box.bottom, q.box.top - r.box.bottom)
                                 : std::max(r.box.left - q.box.right, q.box.left - r.box.right);
    if (o < -1 || o > c + 10 || o > t + 10) return false;
    if (horizontal) {
        if ((d != 0 && std::abs(o - d) > d) || (u != 0 && std::abs(o - u) > u)) return false;
    } else {
        if ((d != 0 && std::abs(o - d) >= d) || (u != 0 && std::abs(o - u) >= u)) return false;
    }
    const Rect un = RectUnion(q.box, r.box);
    int32_t thirdCount = 0;
    if (!ThirdsAcceptable(un, i, j, q.kind, c, third, &thirdCount)) return false;
    if (!LineFits(un, MeanSize(q), horizontal)) return false;

    q.box = un;
    q.lineCount += r.lineCount;
    q.sizeSum += r.sizeSum;
    q.gapSum += o + r.gapSum;
    r.kind = ParaRemoved;
    for (int32_t n = 0; n < thirdCount; ++n) {
        Paragraph& k = ps[third[n]];
        q.lineCount += k.lineCount;
        q.sizeSum += k.sizeSum;
        q.gapSum += o + k.gapSum;
        k.kind = ParaRemoved;
    }
    return true;
}

}  // namespace

bool MergeParagraphs() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    int32_t* third = ZsAllocArray<int32_t>(static_cast<size_t>(std::max(ps.count, 1)));
    if (third == nullptr) return false;
    ParagraphIndex& ix = ParaIndex();
    CandidateScan scan(ix);
    bool changed = true;
    while (changed) {
        changed = false;
        ix.Build();
        for (int32_t i = 0; i < ps.count; ++i) {
            if (ps[i].kind != ParaHText && ps[i].kind != ParaVText) continue;
            const int32_t c = MeanSize(ps[i]);
            const int32_t d = Spacing(ps[i]);
            scan.Begin(StackReach(ps[i], c), -1);
            for (int32_t j = scan.Next(); j >= 0; j = scan.Next()) {
                if (j == i) continue;
                if (ps[j].kind != ps[i].kind && ps[j].kind != ParaText) continue;
                const Rect before = ps[i].box;
                if (!TryStack(i, j, c, d, third)) continue;
                changed = true;
                ix.Grew(i, before);
                scan.Widen(StackReach(ps[i], c));
            }
        }
        if (changed) CompactParagraphs();
    }
    ZsFree(third);
    return true;
}

}  // namespace zs
