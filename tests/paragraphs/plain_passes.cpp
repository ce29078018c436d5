// plain_passes.cpp - the paragraph passes in their plain form: every pair
// of paragraphs in array order, every helper a scan over the whole array.
// The passes of the library look only at the paragraphs near a box; these
// copies are what they must agree with, record for record.
#include "plain_passes.h"

#include <algorithm>
#include <cstdlib>

#include "paragraphs/paragraphs.h"
#include "textcheck/textcheck.h"

namespace plain {

using namespace zs;

// ---------------------------------------------------------------------
// merge_paragraphs.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace merging {


namespace {

// Spans overlap here only when an end of one lies strictly inside the
// other; identical spans do not count.
bool EndsInside(int32_t s0, int32_t s1, int32_t t0, int32_t t1) {
    return (s0 < t0 && t0 < s1) || (s0 < t1 && t1 < s1) || (t0 < s0 && s0 < t1) ||
           (t0 < s1 && s1 < t1);
}

constexpr int32_t kThirdReach = 4;  // pixels a third paragraph may reach past the union

// Whether the third paragraphs that the union u overlaps may be swallowed
// with it; their indices go to `third` (room for every paragraph).
bool ThirdsAcceptable(const Rect& u, int32_t i, int32_t j, int32_t qKind, int32_t c,
                      int32_t* third, int32_t* thirdCount) {
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    int32_t n = 0;
    for (int32_t k = 0; k < ps.count; ++k) {
        const Paragraph& o = ps[k];
        if (k == i || k == j || o.kind == ParaRemoved || !StrictOverlap(u, o.box)) continue;
        if (o.box.left < u.left - kThirdReach || o.box.right > u.right + kThirdReach ||
            o.box.top < u.top - kThirdReach || o.box.bottom > u.bottom + kThirdReach)
            return false;
        if (o.kind != qKind && o.kind != ParaText) return false;
        const int32_t ck = MeanSize(o);
        if (std::abs(c - ck) >= std::min(c, ck) / 2) return false;
        third[n++] = k;
    }
    *thirdCount = n;
    return true;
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
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < ps.count; ++i) {
            if (ps[i].kind != ParaHText && ps[i].kind != ParaVText) continue;
            const int32_t c = MeanSize(ps[i]);
            const int32_t d = Spacing(ps[i]);
            for (int32_t j = 0; j < ps.count; ++j) {
                if (j == i) continue;
                if (ps[j].kind != ps[i].kind && ps[j].kind != ParaText) continue;
                if (TryStack(i, j, c, d, third)) changed = true;
            }
        }
        if (changed) CompactParagraphs();
    }
    ZsFree(third);
    return true;
}

}  // namespace merging

// ---------------------------------------------------------------------
// join_small_paragraphs.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace small {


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
                if (j == i || !TakesPart(ps[j]) || !small::MayJoin(ps[i], ps[j])) continue;
                Paragraph& p = ps[i];
                Paragraph& q = ps[j];
                const int32_t side = RelativeSide(p.box, q.box);
                if (side < 0) continue;
                const int32_t kind = small::JoinedKind(p, q, side, SideGap(side, p.box, q.box));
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

}  // namespace small

// ---------------------------------------------------------------------
// absorb_loose_regions.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace loose {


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
    const NearestSlots n = FindNearestParagraphs(r.box, -1, false);
    SideEntry e[4];
    for (int32_t s = 0; s < 4; ++s) e[s] = SideEntry{n.index[s], n.gap[s], s};
    SortByGap(e);
    for (const SideEntry& entry : e) {
        if (entry.index < 0) break;
        Paragraph& s = ps[entry.index];
        if (s.kind != ParaHText && s.kind != ParaVText) continue;
        if (!TakesMark(r, s, entry.side, entry.gap)) continue;
        const Rect u = RectUnion(r.box, s.box);
        if (OverlapsOther(u, entry.index)) continue;
        s.box = u;
        return true;
    }
    return false;
}

// Attaches r to the first paragraph it overlaps whose union with it
// overlaps no other; true when attached.
bool AttachToOverlapping(const RegionRecord& r) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (int32_t k = 0; k < ps.count; ++k) {
        Paragraph& p = ps[k];
        if (p.kind == ParaRemoved || !StrictOverlap(p.box, r.box)) continue;
        const Rect u = RectUnion(p.box, r.box);
        if (OverlapsOther(u, k)) continue;
        p.box = u;
        return true;
    }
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

}  // namespace

void AbsorbLooseRegions() {
    LayoutState& st = Layout();
    GrowArray<RegionRecord>& loose = st.looseRegions;
    const GrowArray<Paragraph>& ps = st.paragraphs;
    for (RegionRecord& r : loose) {
        for (const Paragraph& p : ps) {
            if (p.kind != ParaRemoved && Inside(r.box, p.box)) {
                r.kind = KindRemoved;
                break;
            }
        }
    }
    loose.RemoveKind(KindRemoved);
    AttachInPasses(AttachToNeighbor);
    AttachInPasses(AttachToOverlapping);
}

}  // namespace loose

// ---------------------------------------------------------------------
// The ink tests beside and above a box, measuring every row (column) of
// the span, as they were.
// ---------------------------------------------------------------------
namespace helpers {

namespace {

constexpr int32_t kBlankInk = 6;

int32_t BlankEntries(const int32_t* profile, int32_t n) {
    int32_t blank = 0;
    for (int32_t k = 0; k < n; ++k) blank += profile[k] < kBlankInk ? 1 : 0;
    return blank;
}

bool AnyInk(const int32_t* profile, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
        if (profile[k] != 0) return true;
    return false;
}

}  // namespace

bool RowsAgree(const Rect& a, const Rect& b, int32_t side) {
    const int32_t y0 = std::min(a.top, b.top), y1 = std::max(a.bottom, b.bottom);
    const int32_t n = y1 - y0;
    if (n <= 0) return false;
    const Rect between = side == SideRight ? Rect{a.right, y0, b.left, y1} : Rect{b.right, y0, a.left, y1};
    const Rect span = side == SideRight ? Rect{a.left, y0, b.right, y1} : Rect{b.left, y0, a.right, y1};
    if (between.Width() > 0) {
        const int32_t* gapInk = BoxRowProfile(between, 0);
        if (gapInk == nullptr || AnyInk(gapInk, n)) return false;
    }
    const Rect own{b.left, y0, b.right, y1};
    const int32_t* ownInk = BoxRowProfile(own, 0);
    if (ownInk == nullptr) return false;
    const int32_t l = own.Width() > 0 ? BlankEntries(ownInk, n) : n;
    const int32_t* allInk = BoxRowProfile(span, 0);
    if (allInk == nullptr) return false;
    const int32_t m = span.Width() > 0 ? BlankEntries(allInk, n) : n;
    return std::abs(l - m) < std::max(n / 15, 2);
}

bool ColumnsAgree(const Rect& a, const Rect& b, int32_t side) {
    const int32_t x0 = std::min(a.left, b.left), x1 = std::max(a.right, b.right);
    const int32_t n = x1 - x0;
    if (n <= 0) return false;
    const Rect between = side == SideBelow ? Rect{x0, a.bottom, x1, b.top} : Rect{x0, b.bottom, x1, a.top};
    const Rect span = side == SideBelow ? Rect{x0, a.top, x1, b.bottom} : Rect{x0, b.top, x1, a.bottom};
    if (between.Height() > 0) {
        const int32_t* gapInk = BoxColumnProfile(between, 0);
        if (gapInk == nullptr || AnyInk(gapInk, n)) return false;
    }
    const Rect own{x0, b.top, x1, b.bottom};
    const int32_t* ownInk = BoxColumnProfile(own, 0);
    if (ownInk == nullptr) return false;
    const int32_t l = own.Height() > 0 ? BlankEntries(ownInk, n) : n;
    const int32_t* allInk = BoxColumnProfile(span, 0);
    if (allInk == nullptr) return false;
    const int32_t m = span.Height() > 0 ? BlankEntries(allInk, n) : n;
    return std::abs(l - m) < std::max(n / 15, 2);
}

}  // namespace helpers

}  // namespace plain
