// merge_block.cpp - gluing the pieces of broken characters back together.
//
// Connected components split many characters: the dot of an i or j, an
// accent, a glyph broken by a light scan, the separate strokes of a CJK
// character.  Two passes put them back together, both only among the
// text-like blocks (kind above 3): first pieces that touch (within one
// pixel) and together still fit in one character cell, then pieces within
// two pixels of each other whose union is plausible as one character.
// A union that the classification rejects (large, sparse and no table) is
// made all the same and drops out with its pieces: that is the filter for
// large sparse shapes, the one the components themselves go through.
//
// Each pass sweeps the blocks in index order; block P takes, one after the
// other, the later blocks Q that pass the pair test, growing with each.
// Blocks are ordered by top, so the scan for P ends at the first block
// that starts below P.  Instead of stepping through every block of P's row
// band, the sweep asks a bucket grid for the blocks near P's current box;
// blocks outside that neighbourhood would fail the pair test anyway, so the
// merges come out exactly as those of a scan over every later block.  When
// P grows (on a halftone picture a dot cluster takes hundreds of dots one
// by one) only the ground its box newly reaches is searched, and the
// blocks found wait in index order, so a turn costs the cells of P's final
// neighbourhood once rather than once per merge.  The sweeps repeat while anything merges; since a pair test looks only at the
// two boxes, a sweep after the first needs to look only at the blocks that
// grew in the sweep before and at the blocks just before them.
#include <algorithm>
#include <functional>

#include "blocks/block_grid.h"
#include "blocks/blocks.h"

namespace zs {

namespace {

constexpr int32_t kTouchReach = 1;  // pixels: boxes this close touch
constexpr int32_t kNearReach = 2;   // pixels: boxes this close are nearby
constexpr float kOneCharacter = 0.9f;

enum class Pair { Skip, Merge, Stop };

Pair TouchingPair(const Block& p, const Block& q) {
    if (q.top >= p.bottom) return Pair::Stop;  // no later block can touch P
    if (!(q.left <= p.right + kTouchReach && p.left <= q.right + kTouchReach &&
          p.top <= q.bottom + kTouchReach))
        return Pair::Skip;
    const Rect u = RectUnion(p, q);
    const int32_t m = Layout().charSizeMax;
    return (u.Width() <= m && u.Height() <= m && !CrossesRegions(u)) ? Pair::Merge : Pair::Skip;
}

Pair NearbyPair(const Block& p, const Block& q) {
    if (p.bottom + kNearReach < q.top) return Pair::Stop;
    if (!(q.left <= p.right + kNearReach && p.left <= q.right + kNearReach &&
          q.top <= p.bottom + kNearReach && p.top <= q.bottom + kNearReach))
        return Pair::Skip;
    // Side by side or one above the other; corner to corner is not merged.
    if ((p.right < q.left || q.right < p.left) && (p.bottom < q.top || q.bottom < p.top))
        return Pair::Skip;
    const Rect u = RectUnion(p, q);
    const int32_t pw = p.Width(), ph = p.Height(), qw = q.Width(), qh = q.Height();
    const int32_t half = Layout().charSizeTypical / 2;
    const bool abut = u.Width() <= pw + qw && u.Height() <= ph + qh;
    const bool twoSmall = pw <= half && ph <= half && qw <= half && qh <= half;
    return (abut || twoSmall || CharLikeness(u) > kOneCharacter) ? Pair::Merge : Pair::Skip;
}

// Working storage of one pass.  The blocks are registered once, with the
// boxes they have when the pass begins; a block that grows is added to
// `grown` with its new box (tagged with the sweep), so the two together
// find every block near a box.  Merged-away blocks stay in place (kind 0)
// until the pass ends, so that the registrations keep their indices.
struct PassState {
    BlockGrid grid;
    GrowingCells grown;
    int32_t* stamp = nullptr;
    int32_t stampNow = 0;
    ScopedArray<int32_t> near{64, 64};  // candidates of P's turn, a min-heap of indices
    ~PassState() { ZsFree(stamp); }
};

// The closed range of pixels within `reach` of a box.
Rect Reach(const Rect& box, int32_t reach) {
    return Rect{box.left - reach, box.top - reach, box.right + reach, box.bottom + reach};
}

// Pushes onto the candidate heap every block after `after` that is
// registered in the cells over `strip` and whose box (as registered) meets
// `window`, the closed range around P's box; each block once per turn.
// False when memory runs out.
bool Discover(PassState& s, const GrowArray<Block>& blocks, const Rect& window, const Rect& strip,
              int32_t after) {
    bool ok = true;
    auto push = [&](int32_t id) {
        s.stamp[id] = s.stampNow;
        if (ok && s.near.Append(id) < 0) ok = false;
        if (ok) std::push_heap(s.near.begin(), s.near.end(), std::greater<int32_t>());
    };
    s.grid.ForRange(strip.left, strip.right, strip.top, strip.bottom, [&](const GridItem& item) {
        const int32_t id = item.id;
        // Boxes (as registered) further than the reach fail the pair test.
        if (id <= after || item.x > window.right || item.x1 < window.left || item.y0 > window.bottom ||
            item.y1 < window.top)
            return;
        if (s.stamp[id] != s.stampNow && blocks[id].kind > KindTable) push(id);
    });
    s.grown.ForRange(strip.left, strip.right, strip.top, strip.bottom, [&](int32_t id, int32_t) {
        if (id > after && s.stamp[id] != s.stampNow && blocks[id].kind > KindTable) push(id);
    });
    return ok;
}

// After P's box grew from the range `was` to the range `now` around it,
// looks for candidates in the part of `now` outside `was` only: a block
// registered in `was` was found before.  False when memory runs out.
bool DiscoverGrowth(PassState& s, const GrowArray<Block>& blocks, const Rect& was, const Rect& now,
                    int32_t after) {
    bool ok = true;
    if (now.top < was.top) ok = Discover(s, blocks, now, Rect{now.left, now.top, now.right, was.top - 1}, after);
    if (ok && now.bottom > was.bottom)
        ok = Discover(s, blocks, now, Rect{now.left, was.bottom + 1, now.right, now.bottom}, after);
    if (ok && now.left < was.left)
        ok = Discover(s, blocks, now, Rect{now.left, was.top, was.left - 1, was.bottom}, after);
    if (ok && now.right > was.right)
        ok = Discover(s, blocks, now, Rect{was.right + 1, was.top, now.right, was.bottom}, after);
    return ok;
}

// P takes the blocks that pass the pair test, in index order, growing with
// each.  The candidates are the blocks after P within reach of its box;
// when the box grows, the blocks within reach of the new part join them,
// and the scan goes on after the block just taken, as a scan over every
// later block would.  False when memory runs out.
template <typename Test>
bool GrowBlock(PassState& s, GrowArray<Block>& blocks, int32_t p, int32_t reach, Test test,
               bool& merged) {
    Block& P = blocks[p];
    s.near.count = 0;
    ++s.stampNow;
    Rect window = Reach(P, reach);
    if (!Discover(s, blocks, window, window, p)) return false;
    while (s.near.count > 0) {
        std::pop_heap(s.near.begin(), s.near.end(), std::greater<int32_t>());
        const int32_t q = s.near[--s.near.count];
        Block& Q = blocks[q];
        if (Q.kind <= KindTable) continue;
        const Pair r = test(P, Q);
        if (r == Pair::Stop) return true;
        if (r == Pair::Skip) continue;
        static_cast<Rect&>(P) = RectUnion(P, Q);
        P.pixelCount += Q.pixelCount;
        ClassifyBlock(P, true);
        Q.kind = KindRemoved;
        merged = true;
        // Large, a table or rejected (kind 0, dropped with all it took):
        // P takes nothing more.
        if (P.kind <= KindTable) return true;
        // P has grown: the blocks near its new part join the candidates.
        const Rect grownWindow = Reach(P, reach);
        if (!DiscoverGrowth(s, blocks, window, grownWindow, q)) return false;
        window = grownWindow;
    }
    return true;
}

bool InitPass(PassState& s, const GrowArray<Block>& blocks) {
    const std::size_t n = static_cast<std::size_t>(blocks.count);
    s.stamp = ZsAllocZeroed<int32_t>(n);
    if (s.stamp == nullptr) return false;
    Rect extent{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int32_t textLike = 0;
    for (const Block& b : blocks) {
        if (b.kind <= KindTable) continue;
        ++textLike;
        extent = RectUnion(extent, b);
    }
    if (textLike == 0) extent = Rect{0, 0, 0, 0};
    // Merged boxes are unions of text-like boxes: they stay in the extent.
    const int32_t shift = GridCellShift(static_cast<int64_t>(extent.Width()) + 1,
                                        static_cast<int64_t>(extent.Height()) + 1, textLike);
    return s.grown.Init(extent, shift) &&
           s.grid.Build(blocks.count, [&](int32_t id, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) {
               const Block& b = blocks[id];
               if (b.kind <= KindTable) return false;
               x0 = b.left;
               x1 = b.right;
               y0 = b.top;
               y1 = b.bottom;
               return true;
           });
}

// The blocks a sweep after the first must look at: those that grew in
// the last sweep and those before them within reach of their new boxes.
// A pair test depends only on the two boxes,
// so any other block meets exactly the blocks it met in the last sweep and
// takes none of them.  Sorted by index.  False when memory runs out.
bool BlocksToRevisit(PassState& s, const GrowArray<Block>& blocks, const GrowArray<int32_t>& grew,
                     int32_t reach, GrowArray<int32_t>& todo) {
    todo.count = 0;
    ++s.stampNow;
    bool ok = true;
    auto take = [&](int32_t id) {
        if (s.stamp[id] == s.stampNow || blocks[id].kind <= KindTable) return;
        s.stamp[id] = s.stampNow;
        if (ok && todo.Append(id) < 0) ok = false;
    };
    for (int32_t q : grew) {
        const Block& Q = blocks[q];
        if (Q.kind <= KindTable) continue;
        take(q);
        const int32_t x0 = Q.left - reach, x1 = Q.right + reach, y0 = Q.top - reach, y1 = Q.bottom + reach;
        s.grid.ForRange(x0, x1, y0, y1, [&](const GridItem& item) {
            if (item.id < q && item.x <= x1 && item.x1 >= x0 && item.y0 <= y1 && item.y1 >= y0) take(item.id);
        });
        s.grown.ForRange(x0, x1, y0, y1, [&](int32_t id, int32_t) {
            if (id < q) take(id);
        });
    }
    std::sort(todo.begin(), todo.end());
    return ok;
}

// Repeats sweeps until one merges nothing; after the first, a sweep looks
// only at the blocks that may merge.
template <typename Test>
bool MergePass(GrowArray<Block>& blocks, int32_t reach, Test test) {
    if (blocks.count == 0) return true;
    PassState s;
    if (!InitPass(s, blocks)) return false;
    ScopedArray<int32_t> grewLast(256, 256), grewNow(256, 256), todo(256, 256);
    bool ok = true, mergedAny = false;
    for (int32_t sweep = 1; ok; ++sweep) {
        grewNow.count = 0;
        if (sweep > 1) ok = BlocksToRevisit(s, blocks, grewLast, reach, todo);
        const int32_t steps = sweep == 1 ? blocks.count : todo.count;
        for (int32_t i = 0; ok && i < steps; ++i) {
            const int32_t p = sweep == 1 ? i : todo[i];
            const Block& P = blocks[p];
            if (P.kind <= KindTable) continue;
            bool took = false;
            ok = GrowBlock(s, blocks, p, reach, test, took);
            if (!ok || !took) continue;
            ok = s.grown.Add(p, sweep, P.left, P.right, P.top, P.bottom) && grewNow.Append(p) >= 0;
        }
        if (!ok || grewNow.count == 0) break;
        mergedAny = true;
        std::swap(grewLast.items, grewNow.items);
        std::swap(grewLast.count, grewNow.count);
        std::swap(grewLast.capacity, grewNow.capacity);
    }
    // Dropping the merged-away blocks after every sweep or once at the end
    // leaves the same blocks in the same order.
    if (ok && mergedAny) blocks.RemoveKind(KindRemoved);
    return ok;
}

}  // namespace

bool MergeTouching(GrowArray<Block>& blocks) { return MergePass(blocks, kTouchReach, TouchingPair); }

bool MergeNearby(GrowArray<Block>& blocks) { return MergePass(blocks, kNearReach, NearbyPair); }

bool MergeBlock() {
    LayoutState& st = Layout();
    try {
        if (!MergeTouching(st.blocks)) return false;
        if (!MergeNearby(st.blocks)) return false;
        if (!SizeStatistics()) return false;
        for (Block& b : st.blocks) b.charScore = static_cast<int32_t>(CharLikeness(b) * 100.0f);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace zs
