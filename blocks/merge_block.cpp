// merge_block.cpp - gluing the pieces of broken characters back together.
//
// Connected components split many characters: the dot of an i or j, an
// accent, a glyph broken by a light scan, the separate strokes of a CJK
// character.  Two passes put them back together, both only among the
// text-like blocks (kind above 3): first pieces that touch (within one
// pixel) and together still fit in one character cell, then pieces within
// two pixels of each other whose union is plausible as one character.
//
// Each pass sweeps the blocks in index order; block P takes, one after the
// other, the later blocks Q that pass the pair test, growing with each.
// Blocks are ordered by top, so the scan for P ends at the first block
// that starts below P.  Instead of stepping through every block of P's row
// band, the sweep asks a bucket grid for the blocks near P's current box;
// blocks outside that neighbourhood would fail the pair test anyway, so the
// merges come out exactly as those of a scan over every later block.
#include <algorithm>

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

// Working storage of one sweep.
struct SweepState {
    BlockGrid grid;
    int32_t* stamp = nullptr;
    int32_t stampNow = 0;
    GrowArray<int32_t> near;
    SweepState() { near.Init(64, 64); }
    ~SweepState() {
        ZsFree(stamp);
        near.RemoveAll();
    }
};

// The blocks after `after` registered near P's box (reach pixels around
// it), in index order.  False when memory runs out.
bool NearBlocks(SweepState& s, const Block& p, int32_t after, int32_t reach) {
    s.near.count = 0;
    ++s.stampNow;
    bool ok = true;
    s.grid.ForRange(p.left - reach, p.right + reach, p.top - reach, p.bottom + reach,
                    [&](int32_t id) {
                        if (id <= after || s.stamp[id] == s.stampNow) return;
                        s.stamp[id] = s.stampNow;
                        if (ok && s.near.Append(id) < 0) ok = false;
                    });
    std::sort(s.near.begin(), s.near.end());
    return ok;
}

// P takes the blocks that pass the pair test, in index order, growing with
// each.  False when memory runs out.
template <typename Test>
bool GrowBlock(SweepState& s, GrowArray<Block>& blocks, int32_t p, int32_t reach, Test test,
               bool& merged) {
    Block& P = blocks[p];
    int32_t after = p;
    for (;;) {
        if (!NearBlocks(s, P, after, reach)) return false;
        bool grew = false;
        for (int32_t q : s.near) {
            Block& Q = blocks[q];
            if (Q.kind <= KindTable) continue;
            const Pair r = test(P, Q);
            if (r == Pair::Stop) return true;
            if (r == Pair::Skip) continue;
            const Rect u = RectUnion(P, Q);
            P.left = u.left;
            P.top = u.top;
            P.right = u.right;
            P.bottom = u.bottom;
            P.pixelCount += Q.pixelCount;
            Q.kind = KindRemoved;
            merged = true;
            ClassifyBlock(P, true);
            if (P.kind <= KindTable) return true;
            // P has grown: look again around its new box, from Q on.
            after = q;
            grew = true;
            break;
        }
        if (!grew) return true;
    }
}

// Repeats sweeps until one merges nothing.
template <typename Test>
bool MergePass(GrowArray<Block>& blocks, int32_t reach, Test test) {
    for (;;) {
        if (blocks.count == 0) return true;
        SweepState s;
        const bool built = s.grid.Build(blocks.count, [&](int32_t id, int32_t& x0, int32_t& x1,
                                                          int32_t& y0, int32_t& y1) {
            const Block& b = blocks[id];
            if (b.kind <= KindTable) return false;
            x0 = b.left;
            x1 = b.right;
            y0 = b.top;
            y1 = b.bottom;
            return true;
        });
        if (!built) return false;
        s.stamp = ZsAllocZeroed<int32_t>(static_cast<std::size_t>(blocks.count));
        if (s.stamp == nullptr) return false;
        bool merged = false;
        for (int32_t p = 0; p < blocks.count; ++p) {
            if (blocks[p].kind <= KindTable) continue;
            if (!GrowBlock(s, blocks, p, reach, test, merged)) return false;
        }
        if (!merged) return true;
        blocks.RemoveKind(KindRemoved);
    }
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
