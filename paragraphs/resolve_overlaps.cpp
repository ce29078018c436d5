// resolve_overlaps.cpp - paragraphs that overlap or lie inside another.
//
// After the merges some boxes still overlap.  A picture swallows the
// pictures, rules and mostly covered text it overlaps, unless its grown
// box would cut into a third paragraph.  Two overlapping text paragraphs
// become one (with the kind of the larger), together with whatever else
// the union covers, unless they only graze each other and the union would
// cut into a third paragraph.  A table keeps its box and clears out the
// paragraphs that lie inside it; of two nested tables the inner one goes.
// Finally any paragraph lying within another (give or take two pixels) is
// dropped.
//
// Only overlapping boxes interact, so a paragraph's turn looks only at the
// paragraphs that meet its box, and the collections and the clearing look
// only at what meets the union or the table (the grid over the boxes finds
// them, in array order).
#include <algorithm>

#include "paragraphs/paragraph_index.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

int64_t IntersectionArea(const Rect& a, const Rect& b) {
    const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

bool IsText(int32_t kind) { return kind == ParaHText || kind == ParaVText; }

// Calls visit(k) for every paragraph (removed ones too) that may meet
// range, each once: from the grid when it is ready, else all of them.
template <typename Visit>
void ForEachMeeting(const Rect& range, Visit&& visit) {
    ParagraphIndex& ix = ParaIndex();
    if (ix.ReadyForParagraphs()) {
        ix.ForEachMeeting(range, [&](int32_t k) {
            visit(k);
            return true;
        });
        return;
    }
    for (int32_t k = 0; k < Layout().paragraphs.count; ++k) visit(k);
}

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
        std::max(aQ, aR) <= 10 * small && IndexProtrudesInto(u, i, j))
        return;
    q.box = u;
    int32_t n = 0;
    int64_t others = 0;
    ForEachMeeting(u, [&](int32_t k) {
        if (k == i || k == j) return;
        const Paragraph& o = ps[k];
        if (o.kind == ParaRemoved || o.kind == ParaTable || !StrictOverlap(u, o.box)) return;
        collected[n++] = k;
        others += Area(o.box);
    });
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
    ForEachMeeting(t, [&](int32_t k) {
        if (k == i || k == j) return;
        Paragraph& o = ps[k];
        if (o.kind != ParaRemoved && o.kind != ParaTable && Inside(o.box, t)) o.kind = ParaRemoved;
    });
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
        if (!IndexProtrudesInto(u, i, j)) {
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
    ParagraphIndex& ix = ParaIndex();
    ix.Build();
    CandidateScan scan(ix);
    // Every ordered pair, paragraphs removed during the sweep included;
    // only boxes that meet can overlap.
    for (int32_t i = 0; i < ps.count; ++i) {
        scan.Begin(ps[i].box, -1);
        for (int32_t j = scan.Next(); j >= 0; j = scan.Next()) {
            if (j == i) continue;
            const Rect before = ps[i].box;
            ResolvePair(i, j, collected);
            if (ps[i].box == before) continue;
            ix.Grew(i, before);
            scan.Widen(ps[i].box);
        }
    }
    ZsFree(collected);
    CompactParagraphs();
    return true;
}

void DropContainedParagraphs() {
    GrowArray<Paragraph>& ps = Layout().paragraphs;
    ParaIndex().Build();
    for (int32_t i = 0; i < ps.count; ++i) {
        if (ps[i].kind == ParaRemoved) continue;
        // What lies within P's box widened by two pixels meets it.
        ForEachMeeting(Around(ps[i].box, 2), [&](int32_t j) {
            if (j == i || ps[j].kind == ParaRemoved) return;
            if (InsideWidened(ps[j].box, ps[i].box, 2)) ps[j].kind = ParaRemoved;
        });
    }
    CompactParagraphs();
}

}  // namespace zs
