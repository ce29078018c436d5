// absorb_fragments.cpp - fragments beside a confident character.
//
// A character that looks like one (kind 6, character score 60 or more)
// often has pieces of a neighbour lying against it: the halves of a glyph
// broken by a light scan, the strokes of a CJK character.  For each such
// character S, in the order of the sweep along x (then along y), the blocks
// on its near side are gathered: those whose link on the facing side
// points at S, and those in S's row band no further from S than S's own
// nearest neighbour on that side.  One such block that lines up with S and
// makes a character-like union with it is merged into S; several blocks
// that are not all ordinary characters and together look like one
// character are merged with each other (not with S).  A union that the
// classification rejects (large, sparse and no table) is made all the same
// and drops out with its pieces, as such shapes do everywhere.
//
// The sweep visits the blocks by the position of their start edge; the
// near side of S is "end edges before S's start edge" (or "start edges
// after it").  Rather than stepping through all those edges of the whole
// page, the candidates are looked up where they can be: end edges within
// reach of S in the edge grids, plus the few blocks that grew or were
// relinked during the repairs (their edges or links no longer tell).  Each
// looked-up block is then tested exactly as in a full scan, and the
// candidates are taken in the order of the scan, so the merges are the
// same as those of a scan over every edge.
#include <algorithm>
#include <cstdlib>

#include "blocks/neighbor_sweep.h"

namespace zs {

namespace {

constexpr int32_t kMaxCandidates = 100;   // a crowd this large is left alone
constexpr int32_t kMaxAlignOffset = 4;    // pixels (exclusive)
constexpr float kPieceLikeness = 0.7f;    // one fragment and S
constexpr float kGroupLikeness = 0.6f;    // several fragments together
constexpr int32_t kColumnExtentSlack = 9; // pixels: width difference of a stacked group
constexpr int32_t kMinCell = 16;          // pixels

struct Candidate {
    int32_t pos;  // edge position in the sweep
    int32_t id;
};

// Working state of one fragment pass along one axis.
class FragmentSweep {
public:
    FragmentSweep(const NeighborSweep& sweep, RepairLog& log, int32_t ax)
        : sweep_(sweep), log_(log), blocks_(Layout().blocks), ax_(ax), back_(ax), fwd_(ax + 2),
          typ_(Layout().charSizeTypical), m_(Layout().charSizeMin) {}
    ~FragmentSweep() {
        ZsFree(stamp_);
        for (int32_t k = 0; k < 2; ++k) {
            ZsFree(relinkHead_[k]);
            ZsFree(relinkNext_[k]);
        }
    }
    bool Run();

private:
    bool Init();
    int32_t CurStart(const Block& b) const { return ax_ == 0 ? b.left : b.top; }
    int32_t CurEnd(const Block& b) const { return ax_ == 0 ? b.right : b.bottom; }
    int32_t CrossLo(const Block& b) const { return ax_ == 0 ? b.top : b.left; }
    int32_t CrossHi(const Block& b) const { return ax_ == 0 ? b.bottom : b.right; }
    bool CollectBefore(int32_t s);
    bool CollectAfter(int32_t s);
    template <typename Test>
    bool Consider(int32_t id, Test&& test);
    bool Absorb(int32_t a, int32_t s);
    bool AbsorbOne(int32_t a, int32_t s);
    bool AbsorbGroup(int32_t a, int32_t s);
    bool Grew(int32_t id);
    // The grown blocks whose box (as last grown) meets the range.
    template <typename Visit>
    void VisitGrown(int32_t a0, int32_t a1, int32_t c0, int32_t c1, Visit&& visit) const {
        const GrowArray<int32_t>& before = log_.grown;
        grownBefore_.ForRange(a0, a1, c0, c1, [&](const GridItem& item) {
            if (item.x <= a1 && item.x1 >= a0 && item.y0 <= c1 && item.y1 >= c0) visit(before[item.id]);
        });
        grown_.ForRange(a0, a1, c0, c1, [&](int32_t id, int32_t) { visit(id); });
    }
    void Relinked(int32_t s, int32_t side);

    const NeighborSweep& sweep_;
    RepairLog& log_;
    GrowArray<Block>& blocks_;
    const int32_t ax_, back_, fwd_, typ_, m_;
    int32_t* stamp_ = nullptr;
    int32_t now_ = 0;
    // relinkHead_[k][t]: first block whose back (k 0) or forward (k 1) slot
    // was pointed at t during this pass; relinkNext_[k] chains them.
    int32_t* relinkHead_[2] = {nullptr, nullptr};
    int32_t* relinkNext_[2] = {nullptr, nullptr};
    BlockGrid grownBefore_;  // blocks grown before this pass, with their boxes then
    GrowingCells grown_;     // blocks grown during this pass, with their new boxes
    ScopedArray<Candidate> candidates_{128, 128};
};

bool FragmentSweep::Init() {
    const std::size_t n = static_cast<std::size_t>(sweep_.count > 0 ? sweep_.count : 1);
    stamp_ = ZsAllocZeroed<int32_t>(n);
    for (int32_t k = 0; k < 2; ++k) {
        relinkHead_[k] = ZsAllocArray<int32_t>(n);
        relinkNext_[k] = ZsAllocArray<int32_t>(n);
        if (relinkHead_[k] == nullptr || relinkNext_[k] == nullptr) return false;
        std::fill(relinkHead_[k], relinkHead_[k] + n, -1);
    }
    if (stamp_ == nullptr) return false;
    // Grown boxes are unions of boxes that had edges, so they stay inside
    // the extent of those.  About one cell per block, and no cell smaller
    // than a character.
    Rect extent{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int32_t withEdges = 0;
    for (int32_t id = 0; id < sweep_.count; ++id) {
        if (!sweep_.hasEdges[id]) continue;
        ++withEdges;
        extent.left = std::min(extent.left, sweep_.Start(ax_, id));
        extent.right = std::max(extent.right, sweep_.End(ax_, id));
        extent.top = std::min(extent.top, sweep_.CrossLo(ax_, id));
        extent.bottom = std::max(extent.bottom, sweep_.CrossHi(ax_, id));
    }
    if (withEdges == 0) extent = Rect{0, 0, 0, 0};
    int32_t shift = GridCellShift(static_cast<int64_t>(extent.Width()) + 1,
                                  static_cast<int64_t>(extent.Height()) + 1, withEdges);
    while (shift < 20 && (int32_t{1} << shift) < std::max(kMinCell, typ_)) ++shift;
    if (!grown_.Init(extent, shift)) return false;
    const GrowArray<int32_t>& before = log_.grown;
    return grownBefore_.Build(before.count, [&](int32_t i, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) {
        const Block& b = blocks_[before[i]];
        x0 = CurStart(b);
        x1 = CurEnd(b);
        y0 = CrossLo(b);
        y1 = CrossHi(b);
        return true;
    });
}

// Tests one looked-up block (once per collection) and keeps it as a
// candidate when the test passes.
template <typename Test>
bool FragmentSweep::Consider(int32_t id, Test&& test) {
    if (stamp_[id] == now_) return true;
    stamp_[id] = now_;
    if (!sweep_.hasEdges[id] || blocks_[id].kind == KindRemoved) return true;
    int32_t pos;
    if (!test(id, pos)) return true;
    return candidates_.Append(Candidate{pos, id}) >= 0;
}

// The candidates on the near side of S: end edges before S's start edge,
// nearest first.
bool FragmentSweep::CollectBefore(int32_t s) {
    candidates_.count = 0;
    ++now_;
    const Block& S = blocks_[s];
    const int32_t gap = S.neighbors[back_].gap;
    const int32_t start = sweep_.Start(ax_, s);
    auto test = [&](int32_t id, int32_t& pos) {
        pos = sweep_.End(ax_, id);
        if (pos >= start) return false;
        const Block& H = blocks_[id];
        const NeighborSlot& link = H.neighbors[fwd_];
        const bool linked = link.index == s && link.gap <= typ_;
        return linked || (CrossMeets(ax_, H, S) && SideGap(fwd_, H, S) <= gap);
    };
    bool ok = true;
    auto visit = [&](int32_t id) { ok = ok && Consider(id, test); };
    // Unchanged blocks: linked to S (so within typ of S's edges as taken,
    // and sharing rows with S's box as taken) or no further than `gap`
    // from S's box now.
    const int32_t lo = std::min(CurStart(S) - gap, start - typ_);
    const int32_t c0 = CrossLo(S), c1 = CrossHi(S);
    sweep_.axis[ax_].ends.ForRange(lo, start - 1, c0, c1, [&](const GridItem& item) {
        if (item.x >= lo && item.x < start && item.y0 <= c1 && item.y1 >= c0) visit(item.id);
    });
    // Grown blocks: they start before S's start edge and now reach at
    // least to S's box less `gap`, so their box meets the stretch between.
    const int32_t reach = CurStart(S) - gap;
    VisitGrown(std::min(reach, start), std::max(reach, start), CrossLo(S), CrossHi(S), visit);
    for (int32_t id = relinkHead_[1][s]; id >= 0; id = relinkNext_[1][id]) visit(id);
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
        return a.pos != b.pos ? a.pos > b.pos : a.id > b.id;
    });
    return ok;
}

// The candidates on the far side of S: start edges after S's, nearest first.
bool FragmentSweep::CollectAfter(int32_t s) {
    candidates_.count = 0;
    ++now_;
    const Block& S = blocks_[s];
    const int32_t gap = S.neighbors[fwd_].gap;
    const int32_t start = sweep_.Start(ax_, s);
    auto test = [&](int32_t id, int32_t& pos) {
        pos = sweep_.Start(ax_, id);
        if (pos < start || (pos == start && id < s)) return false;
        if (id == s) return false;
        const Block& H = blocks_[id];
        const NeighborSlot& link = H.neighbors[back_];
        const bool linked = link.index == s && link.gap <= typ_;
        return linked || (CrossMeets(ax_, H, S) && SideGap(back_, H, S) <= gap);
    };
    bool ok = true;
    auto visit = [&](int32_t id) { ok = ok && Consider(id, test); };
    const int32_t hi = std::max(CurEnd(S) + gap, sweep_.End(ax_, s) + typ_);
    const int32_t c0 = CrossLo(S), c1 = CrossHi(S);
    sweep_.axis[ax_].starts.ForRange(start, hi, c0, c1, [&](const GridItem& item) {
        if (item.x >= start && item.x <= hi && item.y0 <= c1 && item.y1 >= c0) visit(item.id);
    });
    // Grown blocks: they end after S's start edge and now start no later
    // than S's box plus `gap`.
    const int32_t reach = CurEnd(S) + gap;
    VisitGrown(std::min(reach, start), std::max(reach, start), CrossLo(S), CrossHi(S), visit);
    for (int32_t id = relinkHead_[0][s]; id >= 0; id = relinkNext_[0][id]) visit(id);
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.id < b.id;
    });
    return ok;
}

bool FragmentSweep::Grew(int32_t id) {
    const Block& b = blocks_[id];
    return log_.NoteGrown(id) && grown_.Add(id, 0, CurStart(b), CurEnd(b), CrossLo(b), CrossHi(b));
}

void FragmentSweep::Relinked(int32_t s, int32_t side) {
    const int32_t target = blocks_[s].neighbors[side].index;
    if (target < 0) return;
    const int32_t k = side == back_ ? 0 : 1;
    relinkNext_[k][s] = relinkHead_[k][target];
    relinkHead_[k][target] = s;
}

// The extent of a box across side a: its height beside it, its width above
// or below it.
int32_t ExtentAcross(int32_t a, const Rect& r) { return (a == 0 || a == 2) ? r.Height() : r.Width(); }

// One fragment q on side `a`-facing of S: merged into S when it lies close,
// has S's extent, lines up with it and the union looks like a character.
bool FragmentSweep::AbsorbOne(int32_t a, int32_t s) {
    const int32_t q = candidates_[0].id;
    Block& Q = blocks_[q];
    Block& S = blocks_[s];
    if (!(Q.neighbors[a].gap < m_ / 2 && std::abs(ExtentAcross(a, Q) - ExtentAcross(a, S)) < m_ &&
          AlignOffset(a, Q, S) < kMaxAlignOffset))
        return true;
    const Rect u = RectUnion(Q, S);
    if (!(CharLikeness(u) >= kPieceLikeness)) return true;
    static_cast<Rect&>(S) = u;  // S's pixel count stays as it was
    ClassifyBlock(S, true);
    if (!Grew(s)) return false;
    Q.kind = KindRemoved;
    const int32_t o = OppositeSide(a);
    S.neighbors[o] = Q.neighbors[o];
    Relinked(s, o);
    return true;
}

// Several fragments: merged with each other into the first one when they
// are not all ordinary characters and together look like one character.
bool FragmentSweep::AbsorbGroup(int32_t a, int32_t s) {
    const Block& S = blocks_[s];
    Rect u = blocks_[candidates_[0].id];
    bool ordinary = true;
    for (const Candidate& c : candidates_) {
        const Block& b = blocks_[c.id];
        u = RectUnion(u, b);
        if (std::abs(typ_ - ExtentAcross(a, b)) > m_) ordinary = false;
    }
    if (ordinary) return true;
    const bool across = a == 0 || a == 2;
    const bool inside = across ? (u.top >= S.top && u.bottom <= S.bottom)
                               : (u.left >= S.left && u.right <= S.right);
    const int32_t diff = std::abs(ExtentAcross(a, u) - ExtentAcross(a, S));
    const bool tooDifferent = across ? diff >= m_ / 2 : diff > kColumnExtentSlack;
    if (!inside && tooDifferent) return true;
    if (!(CharLikeness(u) > kGroupLikeness)) return true;
    const int32_t q = candidates_[0].id;
    Block& Q = blocks_[q];
    static_cast<Rect&>(Q) = u;
    ClassifyBlock(Q, true);
    if (!Grew(q)) return false;
    const int32_t o = OppositeSide(a);
    blocks_[s].neighbors[o].index = NeighborIndex(q);
    Relinked(s, o);
    for (int32_t i = 1; i < candidates_.count; ++i) {
        Block& b = blocks_[candidates_[i].id];
        Q.pixelCount += b.pixelCount;
        b.kind = KindRemoved;
    }
    return true;
}

// a: the side of the candidates on which S lies.  False when memory runs out.
bool FragmentSweep::Absorb(int32_t a, int32_t s) {
    if (candidates_.count == 0 || candidates_.count >= kMaxCandidates) return true;
    return candidates_.count == 1 ? AbsorbOne(a, s) : AbsorbGroup(a, s);
}

bool FragmentSweep::Run() {
    if (!Init()) return false;
    const NeighborSweep::Axis& axis = sweep_.axis[ax_];
    for (int32_t i = 0; i < axis.orderCount; ++i) {
        const int32_t s = axis.order[i];
        if (blocks_[s].kind != KindChar || blocks_[s].charScore < kConfidentScore) continue;
        if (blocks_[s].neighbors[back_].gap <= typ_)
            if (!CollectBefore(s) || !Absorb(fwd_, s)) return false;
        if (blocks_[s].neighbors[fwd_].gap <= typ_)
            if (!CollectAfter(s) || !Absorb(back_, s)) return false;
    }
    return true;
}

}  // namespace

bool FragmentPass(const NeighborSweep& sweep, RepairLog& log, int32_t ax) {
    FragmentSweep pass(sweep, log, ax);
    return pass.Run();
}

}  // namespace zs
