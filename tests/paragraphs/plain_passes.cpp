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
            if (!TakesPart(ps[i])) continue;
            for (int32_t j = 0; j < ps.count; ++j) {
                // P's kind and box change with each join of its turn; the
                // turn goes on in them whatever they are.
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
// stack_paragraphs.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace stack {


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

}  // namespace stack

// ---------------------------------------------------------------------
// resolve_overlaps.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace overlaps {


namespace {

int64_t IntersectionArea(const Rect& a, const Rect& b) {
    const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

bool IsText(int32_t kind) { return kind == ParaHText || kind == ParaVText; }

// Text paragraphs i and j overlap: they fuse unless they barely touch and
// the union would cut into a third paragraph.  `collected` has room for
// every paragraph.
void FuseText(int32_t i, int32_t j, int64_t x, int64_t aQ, int64_t aR, int32_t* collected) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    Paragraph& q = ps[i];
    Paragraph& r = ps[j];
    const int64_t small = std::min(aQ, aR);
    const Rect u = RectUnion(q.box, r.box);
    // Areas reach 4e8 on a 20000 x 20000 page: ten of them, and their
    // sums, are compared in 64 bits.
    if (static_cast<double>(x) <= 0.8 * static_cast<double>(small) &&
        std::max(aQ, aR) <= 10 * small && ProtrudesInto(u, i, j))
        return;
    q.box = u;
    int32_t n = 0;
    int64_t others = 0;
    for (int32_t k = 0; k < ps.count; ++k) {
        if (k == i || k == j) continue;
        const Paragraph& o = ps[k];
        if (o.kind == ParaRemoved || o.kind == ParaTable || !StrictOverlap(u, o.box)) continue;
        collected[n++] = k;
        others += Area(o.box);
    }
    if (q.kind != r.kind && aR > aQ + others) q.kind = r.kind;
    r.kind = ParaRemoved;
    // What the fused box covers goes with the pair.  A paragraph that the
    // union only cuts into stays: removing it would take its lines off the
    // page (a large block of text grazed by a small pair would vanish);
    // the later pairs of the sweep settle it with the fused box.
    for (int32_t k = 0; k < n; ++k) {
        Paragraph& o = ps[collected[k]];
        if (Inside(o.box, q.box)) o.kind = ParaRemoved;
    }
}

// Every paragraph other than i and j that lies inside table t is dropped.
void ClearTable(const Rect& t, int32_t i, int32_t j) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (int32_t k = 0; k < ps.count; ++k) {
        if (k == i || k == j) continue;
        Paragraph& o = ps[k];
        if (o.kind != ParaRemoved && o.kind != ParaTable && Inside(o.box, t)) o.kind = ParaRemoved;
    }
}

void ResolvePair(int32_t i, int32_t j, int32_t* collected) {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    Paragraph& q = ps[i];
    Paragraph& r = ps[j];
    if (!StrictOverlap(q.box, r.box)) return;
    const int64_t x = IntersectionArea(q.box, r.box);
    const int64_t aQ = Area(q.box), aR = Area(r.box);
    const int64_t small = std::min(aQ, aR);

    if (q.kind == ParaPicture &&
        (r.kind == ParaPicture || r.kind == ParaRule ||
         (IsText(r.kind) && static_cast<double>(x) > 0.6 * static_cast<double>(small)))) {
        const Rect u = RectUnion(q.box, r.box);
        if (!ProtrudesInto(u, i, j)) {
            q.box = u;
            r.kind = ParaRemoved;
        }
    }
    const bool qTable = q.kind == ParaTable, rTable = r.kind == ParaTable;
    if (!qTable && !rTable) {
        if (IsText(q.kind) && IsText(r.kind)) FuseText(i, j, x, aQ, aR, collected);
    } else if (qTable && rTable) {
        if (Inside(r.box, q.box) && r.box.left >= q.box.left)
            r.kind = ParaRemoved;
        else if (Inside(q.box, r.box))
            q.kind = ParaRemoved;
    } else {
        ClearTable(qTable ? q.box : r.box, i, j);
    }
}

}  // namespace

bool ResolveOverlaps() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    int32_t* collected = ZsAllocArray<int32_t>(static_cast<size_t>(std::max(ps.count, 1)));
    if (collected == nullptr) return false;
    // Every ordered pair, paragraphs removed during the sweep included.
    for (int32_t i = 0; i < ps.count; ++i)
        for (int32_t j = 0; j < ps.count; ++j)
            if (i != j) ResolvePair(i, j, collected);
    ZsFree(collected);
    CompactParagraphs();
    return true;
}

void DropContainedParagraphs() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (int32_t i = 0; i < ps.count; ++i) {
        if (ps[i].kind == ParaRemoved) continue;
        for (int32_t j = 0; j < ps.count; ++j) {
            if (j == i || ps[j].kind == ParaRemoved) continue;
            if (InsideWidened(ps[j].box, ps[i].box, 2)) ps[j].kind = ParaRemoved;
        }
    }
    CompactParagraphs();
}

}  // namespace overlaps

// ---------------------------------------------------------------------
// join_neighbor_fragments.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace fragments {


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
    return within || !OverlapsOther(RectUnion(u, a.box), s, r, ci);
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
    if (OverlapsOther(u, s, r)) return false;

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
    sp.box = u;
    rp.box = u;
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
        for (int32_t i = 0; i < ps.count; ++i) {
            const int32_t kind = ps[i].kind;
            if (kind != ParaHText && kind != ParaVText && kind != ParaText) continue;
            const NearestSlots n = FindNearestParagraphs(ps[i].box, i, true);
            const bool fewLines = ps[i].lineCount <= 3;
            bool joined = false;
            if ((kind == ParaHText || kind == ParaText || (kind == ParaVText && fewLines)) &&
                (n.index[SideAbove] >= 0 || n.index[SideBelow] >= 0)) {
                NearestSlots x = n;
                SettleSlots(x, SideLeft, SideRight, ParaHText);
                const bool l = x.index[SideLeft] >= 0, r = x.index[SideRight] >= 0;
                if (l != r) joined = fragments::JoinFragment(i, x, l ? SideLeft : SideRight);
            }
            if (!joined && (kind == ParaVText || kind == ParaText || (kind == ParaHText && fewLines)) &&
                (n.index[SideLeft] >= 0 || n.index[SideRight] >= 0)) {
                NearestSlots x = n;
                SettleSlots(x, SideAbove, SideBelow, ParaVText);
                const bool a = x.index[SideAbove] >= 0, b = x.index[SideBelow] >= 0;
                if (a != b) joined = fragments::JoinFragment(i, x, a ? SideAbove : SideBelow);
            }
            if (joined) changed = true;
        }
        if (changed) CompactParagraphs();
    }
}

}  // namespace fragments

// ---------------------------------------------------------------------
// join_along_lines.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace along {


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
    for (int32_t k = 0; k < ps.count; ++k) {
        const Paragraph& o = ps[k];
        if (k == i || k == j || o.kind == ParaRemoved || !StrictOverlap(u, o.box)) continue;
        if (o.kind == ParaRule &&
            (horizontal ? o.box.Height() < o.box.Width() : o.box.Width() < o.box.Height()))
            continue;
        return true;
    }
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
        const NearestSlots np = FindNearestParagraphs(p.box, i, true);
        const NearestSlots nr = FindNearestParagraphs(r.box, j, true);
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
    p.box = un;
    r.kind = ParaRemoved;
    return true;
}

}  // namespace

void JoinAlongLines() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < ps.count; ++i) {
            const int32_t kind = ps[i].kind;
            if (kind != ParaHText && kind != ParaVText) continue;
            const int32_t b = MeanSize(ps[i]);
            const int32_t cp = MeanGap(ps[i]);
            for (int32_t j = 0; j < ps.count; ++j) {
                if (j == i || (ps[j].kind != kind && ps[j].kind != ParaText)) continue;
                if (TryJoin(i, j, b, cp)) changed = true;
            }
        }
        if (changed) CompactParagraphs();
    }
}

}  // namespace along

// ---------------------------------------------------------------------
// extend_paragraphs.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace extend {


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
    ps[i].box = e.u;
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
    NearestSlots n = FindNearestParagraphs(Layout().paragraphs[i].box, i, false);
    const int32_t a1 = horizontal ? SideAbove : SideLeft;
    const int32_t a2 = horizontal ? SideBelow : SideRight;
    grew |= ExtendAcross(i, n, a1, horizontal, list);
    grew |= ExtendAcross(i, n, a2, horizontal, list);
    n = FindNearestParagraphs(Layout().paragraphs[i].box, i, false);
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

}  // namespace extend

// ---------------------------------------------------------------------
// finish_pictures.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace pictures {


namespace {

// Pictures that take part in merging: larger than the smallest character
// and not a mere stroke.
bool MergeablePicture(const Paragraph& p) {
    const int32_t cmin = Layout().charSizeMin;
    const int32_t w = p.box.Width(), h = p.box.Height();
    if (p.kind != ParaPicture || w <= cmin || h <= cmin) return false;
    return std::max(w, h) / std::min(w, h) < 50;
}

// Whether picture P takes the one-line paragraph l that overlaps it.
bool PictureTakes(const Paragraph& p, const Paragraph& l) {
    if (Inside(l.box, p.box)) return true;
    // Measured along the line: columns for horizontal and undetermined
    // lines, rows for vertical ones.
    // A line that cannot be measured (memory ran out) stays a line.
    LineRunStats s{};
    if (!MeasureBox(&s, l.box, l.kind == ParaVText)) return false;
    return !((s.meanGap != 0 || s.runCount != 1) && s.maxRun >= Layout().len10);
}

}  // namespace

int32_t NormalizedKind(int32_t kind, const Rect& box) {
    const int32_t limit = Layout().charSizeMax + 2;
    switch (kind) {
        case ParaText: return (box.Width() < limit && box.Height() < limit) ? ParaHText : ParaPicture;
        case KindRemoved:
        case KindRule:
        case KindSmall:
        case KindThinV:
        case KindThinH: return ParaPicture;
        default: return kind;
    }
}

void NormalizeKinds(GrowArray<Paragraph>& records) {
    for (Paragraph& p : records) p.kind = pictures::NormalizedKind(p.kind, p.box);
}

void NormalizeKinds(GrowArray<RegionRecord>& records) {
    for (RegionRecord& r : records) r.kind = static_cast<uint8_t>(pictures::NormalizedKind(r.kind, r.box));
}

void MergePictures() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (int32_t i = 0; i < ps.count; ++i) {
        if (!MergeablePicture(ps[i])) continue;
        for (int32_t j = 0; j < ps.count; ++j) {
            if (j == i || !MergeablePicture(ps[j])) continue;
            if (!InclusiveOverlap(ps[i].box, ps[j].box)) continue;
            ps[i].box = RectUnion(ps[i].box, ps[j].box);
            ps[j].kind = ParaRemoved;
        }
    }
    CompactParagraphs();
}

void AbsorbLinesIntoPictures() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    for (int32_t i = 0; i < ps.count; ++i) {
        if (ps[i].kind != ParaPicture) continue;
        for (int32_t j = 0; j < ps.count; ++j) {
            const Paragraph& l = ps[j];
            if (j == i || (l.kind != ParaHText && l.kind != ParaVText && l.kind != ParaText)) continue;
            if (l.lineCount > 1 || !InclusiveOverlap(ps[i].box, l.box)) continue;
            if (!PictureTakes(ps[i], l)) continue;
            ps[i].box = RectUnion(ps[i].box, l.box);
            ps[j].kind = ParaRemoved;
        }
    }
    CompactParagraphs();
}

void FinishPictures() {
    pictures::NormalizeKinds(Layout().paragraphs);
    MergePictures();
    AbsorbLinesIntoPictures();
    MergePictures();
    AbsorbLinesIntoPictures();
}

}  // namespace pictures

// ---------------------------------------------------------------------
// group_lines.cpp as it was, every pair in array order.
// ---------------------------------------------------------------------
namespace grouping {


bool SplitLineArray() {
    LayoutState& st = Layout();
    GrowArray<RegionRecord>& lines = st.lineArray;
    const int64_t minArea = (static_cast<int64_t>(st.charSizeMin) * st.charSizeMin) / 4;
    int32_t kept = 0;
    for (int32_t i = 0; i < lines.count; ++i) {
        const RegionRecord r = lines[i];
        if (r.kind == KindSmall || r.kind == KindThinV || r.kind == KindThinH) {
            const int32_t w = r.box.Width(), h = r.box.Height();
            if (w >= 4 && h >= 4 && Area(r.box) >= minArea && st.looseRegions.Append(r) < 0)
                return false;
            continue;
        }
        lines[kept++] = r;
    }
    lines.count = kept;
    return true;
}

namespace {

// The kind a line gives the paragraph it starts: a text line shorter than
// one and a half characters has no orientation yet.
int32_t SeedKind(const RegionRecord& line) {
    const int32_t shortLine = Layout().charSizeTypical * 3 / 2;  // pixels
    if (line.kind == KindHLine && line.box.Width() < shortLine) return ParaText;
    if (line.kind == KindVLine && line.box.Height() < shortLine) return ParaText;
    return line.kind;
}

// Whether candidate c continues paragraph p, started by seed line l, as its
// next line; *gap receives the gap to it.
bool ContinuesBlock(const Paragraph& p, const RegionRecord& l, const RegionRecord& c,
                    int32_t* gap) {
    const int32_t k = Spacing(p);
    const Rect& pb = p.box;
    const Rect& cb = c.box;
    int32_t t, e;
    if (l.kind == KindHLine) {
        t = std::min(l.box.Height(), cb.Height());
        if (std::abs(pb.left - cb.left) > t / 2 || std::abs(pb.right - cb.right) > t / 2 ||
            std::abs(l.box.Height() - cb.Height()) > t / 2)
            return false;
        e = std::max(cb.top - pb.bottom, pb.top - cb.bottom);
    } else {
        // Vertical lines line up with the seed itself, not with the block.
        t = std::min(l.box.Width(), cb.Width());
        if (std::abs(l.box.top - cb.top) > t / 2 || std::abs(l.box.bottom - cb.bottom) > t / 2 ||
            std::abs(l.box.Width() - cb.Width()) > t / 2)
            return false;
        e = std::max(pb.left - cb.right, cb.left - pb.right);
    }
    if (e <= 0 || e > t + 10 || std::abs(e - k) >= k) return false;
    *gap = e;
    return true;
}

void JoinLine(Paragraph& p, const RegionRecord& c, int32_t orientation, int32_t gap) {
    p.lineCount += 1;
    p.sizeSum += LineSize(c, orientation);
    p.gapSum += gap;
    p.box = RectUnion(p.box, c.box);
}

// Offers candidate c to paragraph p; true when p took it.
bool OfferLine(Paragraph& p, const RegionRecord& l, const RegionRecord& c) {
    int32_t gap = 0;
    if (ContinuesBlock(p, l, c, &gap)) {
        JoinLine(p, c, l.kind, gap);
        return true;
    }
    if (!StrictOverlap(c.box, p.box)) return false;
    // An overlapping line that sticks out of the block counts as one more
    // line at the usual pitch; one within it only rounds the box off.
    constexpr int32_t kReach = 4;  // pixels
    const Rect& pb = p.box;
    const Rect& cb = c.box;
    if (cb.left < pb.left - kReach || cb.right > pb.right + kReach || cb.top < pb.top - kReach ||
        cb.bottom > pb.bottom + kReach)
        JoinLine(p, c, l.kind, Spacing(p));
    else
        p.box = RectUnion(p.box, c.box);
    return true;
}

}  // namespace

bool GroupLines() {
    LayoutState& st = Layout();
    GrowArray<RegionRecord>& lines = st.lineArray;
    const int32_t n = lines.count;
    uint8_t* used = ZsAllocZeroed<uint8_t>(static_cast<size_t>(std::max(n, 1)));
    if (used == nullptr) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (used[i] != 0) continue;
        const RegionRecord l = lines[i];
        Paragraph p{l.box, SeedKind(l), LineSize(l, l.kind), 0, 1};
        used[i] = 1;
        if (l.kind == KindHLine || l.kind == KindVLine) {
            // Passes over the later lines until one adds nothing; a line
            // taken in only to round the box off counts as added, since
            // the grown box may reach the next line.
            bool added = true;
            while (added) {
                added = false;
                for (int32_t j = i + 1; j < n; ++j) {
                    if (used[j] != 0) continue;
                    const RegionRecord& c = lines[j];
                    if (c.kind != l.kind && c.kind != KindChar) continue;
                    if (OfferLine(p, l, c)) {
                        used[j] = 1;
                        added = true;
                    }
                }
            }
        }
        if (st.paragraphs.Append(p) < 0) {
            ZsFree(used);
            return false;
        }
    }
    ZsFree(used);
    lines.RemoveAll();
    return true;
}

}  // namespace grouping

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
