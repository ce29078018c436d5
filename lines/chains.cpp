// chains.cpp - the first step of line assembly: chains of linked blocks.
//
// Every block that is not yet part of a horizontal line seeds a chain: the
// blocks reachable from it along the left and right neighbour links (the
// links that survived the cost pruning), in breadth-first order.  The same
// is done along the above/below links for vertical lines.  A chain that
// mixes ordinary characters with blocks more than twice their size (a
// heading letter, a picture fragment) is cleaned first: a single large
// block is cut out of the links so that it cannot glue two lines together,
// several large ones are dropped from the chain, and a chain seeded by a
// large block keeps only the blocks of its size.  Every chain of two or
// more blocks becomes a line candidate.
#include <algorithm>

#include "lines/line_core.h"

namespace zs {

namespace {

// Blocks of one chain whose sizes lie within 2 pixels of the running mean.
struct SizeCluster {
    int32_t sum;
    int32_t count;
    int32_t Mean() const { return sum / count; }
};

int32_t BlockSize(const Block& b) { return std::max(b.Width(), b.Height()); }

// The neighbour of `block` on side `side`, or -1.
int32_t LinkedBlock(const Block& block, int32_t side, int32_t blockCount) {
    const int32_t n = block.neighbors[side].index;
    return (n >= 0 && n < blockCount) ? n : -1;
}

// Working storage of the chain step, kept from one seed to the next so
// that a page of thousands of blocks does not allocate per block.
struct ChainWork {
    int32_t* mark = nullptr;  // chain membership, valid while `token` is current
    int32_t token = 0;
    GrowArray<SizeCluster> clusters;
    GrowArray<int32_t> clusterOf;  // cluster of each chain entry
    GrowArray<uint8_t> inLarge;    // entry belongs to the cluster of large blocks
    GrowArray<int32_t> chain;
    ChainWork() {
        clusters.Init(8, 8);
        clusterOf.Init(256, 256);
        inLarge.Init(256, 256);
        chain.Init(256, 256);
    }
    ~ChainWork() {
        ZsFree(mark);
        clusters.RemoveAll();
        clusterOf.RemoveAll();
        inLarge.RemoveAll();
        chain.RemoveAll();
    }
    bool Prepare() {
        mark = ZsAllocZeroed<int32_t>(static_cast<std::size_t>(std::max(Layout().blocks.count, 1)));
        return mark != nullptr;
    }
};

// Appends every block reachable from the seed along the axis; false when
// the chain cannot grow.
bool GatherChain(int32_t seed, GrowArray<int32_t>& chain, int32_t axis, ChainWork& w) {
    GrowArray<Block>& blocks = Layout().blocks;
    ++w.token;
    if (chain.Append(seed) < 0) return false;
    w.mark[seed] = w.token;
    const int32_t sides[2] = {axis, axis + 2};
    for (int32_t k = 0; k < chain.count; ++k) {
        for (int32_t side : sides) {
            const int32_t n = LinkedBlock(blocks[chain[k]], side, blocks.count);
            if (n < 0 || w.mark[n] == w.token) continue;
            if (chain.Append(n) < 0) return false;
            w.mark[n] = w.token;
        }
    }
    return true;
}

// Cuts block b out of the links of the axis: its own links, the facing
// links of its neighbours, and the links of the ordinary chain entries
// that point at it.
void CutOutOfAxis(int32_t b, const GrowArray<int32_t>& chain, const uint8_t* inLarge,
                  int32_t axis) {
    GrowArray<Block>& blocks = Layout().blocks;
    const int32_t sides[2] = {axis, axis + 2};
    for (int32_t side : sides) {
        if (blocks[b].neighbors[side].index == -1) continue;
        const int32_t n = LinkedBlock(blocks[b], side, blocks.count);
        if (n >= 0) blocks[n].neighbors[OppositeSide(side)].index = -1;
        blocks[b].neighbors[side].index = -1;
    }
    for (int32_t k = 0; k < chain.count; ++k) {
        if (inLarge[k] != 0) continue;
        Block& e = blocks[chain[k]];
        for (int32_t side : sides)
            if (e.neighbors[side].index == b) e.neighbors[side].index = -1;
    }
}

// Sorts the chain entries into size clusters; returns the cluster with the
// most blocks (`common`) and the one with the largest mean (`large`), or
// false when memory runs out.
bool ClusterSizes(const GrowArray<int32_t>& chain, ChainWork& w, int32_t& common,
                  int32_t& large) {
    const GrowArray<Block>& blocks = Layout().blocks;
    w.clusters.count = 0;
    if (w.clusterOf.SetSize(chain.count) < 0) return false;
    for (int32_t k = 0; k < chain.count; ++k) {
        const int32_t size = BlockSize(blocks[chain[k]]);
        int32_t found = -1;
        for (int32_t c = 0; c < w.clusters.count && found < 0; ++c) {
            const int32_t mean = w.clusters[c].Mean();
            if (mean - 3 < size && size < mean + 3) found = c;
        }
        if (found >= 0) {
            w.clusters[found].sum += size;
            w.clusters[found].count += 1;
        } else {
            found = w.clusters.Append(SizeCluster{size, 1});
            if (found < 0) return false;
        }
        w.clusterOf[k] = found;
    }
    common = 0;
    large = 0;
    for (int32_t c = 1; c < w.clusters.count; ++c) {
        if (w.clusters[c].count > w.clusters[common].count) common = c;
        if (w.clusters[c].Mean() > w.clusters[large].Mean()) large = c;
    }
    return true;
}

int32_t CollectChainWith(int32_t seed, GrowArray<int32_t>& chain, int32_t axis, ChainWork& w) {
    if (!GatherChain(seed, chain, axis, w)) return -1;
    if (chain.count == 1) return 1;

    int32_t common = 0, large = 0;
    if (!ClusterSizes(chain, w, common, large)) return -1;
    if (common == large || w.clusters[common].Mean() * 2 >= w.clusters[large].Mean()) return 1;

    // The chain mixes ordinary blocks with blocks more than twice their size.
    if (w.inLarge.SetSize(chain.count) < 0) return -1;
    uint8_t* inLarge = w.inLarge.items;
    for (int32_t k = 0; k < chain.count; ++k) inLarge[k] = w.clusterOf[k] == large ? 1 : 0;
    int32_t kept = 1;  // the seed always stays
    if (inLarge[0] != 0) {
        // A large seed keeps only the blocks of its size.
        for (int32_t k = 1; k < chain.count; ++k)
            if (inLarge[k] != 0) chain[kept++] = chain[k];
    } else if (w.clusters[large].count == 1) {
        // One large block: cut it out of the links and collect again.
        int32_t b = -1;
        for (int32_t k = 1; k < chain.count && b < 0; ++k)
            if (inLarge[k] != 0) b = chain[k];
        CutOutOfAxis(b, chain, inLarge, axis);
        chain.count = 0;
        return 0;
    } else {
        // Several large blocks: the chain drops them.
        for (int32_t k = 1; k < chain.count; ++k)
            if (inLarge[k] == 0) chain[kept++] = chain[k];
    }
    chain.count = kept;
    return 1;
}

// Adds the chain as one candidate, or, when it is longer than a candidate
// can list, as several.  A chain longer than MaxLineMembers blocks is cut
// into pieces of equal length (each well over one block, so each is a
// real candidate) along the line: the blocks are ranked by their position
// along the axis and each piece takes a run of neighbouring ranks, keeping
// the chain order inside the piece.  Every block of the chain is listed
// and flagged, so none of them is lost or seeds the same chain again.
bool AddChain(GrowArray<LineCandidate>& lines, const GrowArray<int32_t>& chain, uint8_t* flags,
              int32_t axis) {
    if (chain.count <= MaxLineMembers) return AddLineCandidate(lines, chain, flags) >= 0;
    const GrowArray<Block>& blocks = Layout().blocks;
    const int32_t n = chain.count;
    const int32_t pieces = (n + MaxLineMembers - 1) / MaxLineMembers;
    GrowArray<int32_t> ranked, pieceOf, part;
    ranked.Init(n, 64);
    pieceOf.Init(n, 64);
    part.Init(MaxLineMembers, 64);
    bool ok = ranked.SetSize(n) >= 0 && pieceOf.SetSize(n) >= 0;
    if (ok) {
        for (int32_t k = 0; k < n; ++k) ranked[k] = k;
        auto key = [&](int32_t k) {
            const Block& b = blocks[chain[k]];
            return axis == AxisHorizontal ? b.left : b.top;
        };
        std::sort(ranked.begin(), ranked.end(), [&](int32_t a, int32_t b) {
            return key(a) != key(b) ? key(a) < key(b) : a < b;
        });
        for (int32_t r = 0; r < n; ++r)
            pieceOf[ranked[r]] = static_cast<int32_t>(int64_t{r} * pieces / n);
        for (int32_t p = 0; p < pieces && ok; ++p) {
            part.count = 0;
            for (int32_t k = 0; k < n && ok; ++k)
                if (pieceOf[k] == p) ok = part.Append(chain[k]) >= 0;
            ok = ok && AddLineCandidate(lines, part, flags) >= 0;
        }
    }
    ranked.RemoveAll();
    pieceOf.RemoveAll();
    part.RemoveAll();
    return ok;
}

// One chain along the axis from block i; false on memory failure.
bool ChainFrom(int32_t i, int32_t axis, ChainWork& w) {
    LayoutState& st = Layout();
    w.chain.count = 0;
    int32_t r = CollectChainWith(i, w.chain, axis, w);
    if (r == 0) r = CollectChainWith(i, w.chain, axis, w);
    if (r < 0) return false;
    if (w.chain.count <= 1) return true;
    GrowArray<LineCandidate>& lines = axis == AxisHorizontal ? st.hLines : st.vLines;
    uint8_t* flags = axis == AxisHorizontal ? st.inHLine : st.inVLine;
    return AddChain(lines, w.chain, flags, axis);
}

}  // namespace

int32_t CollectChain(int32_t seed, GrowArray<int32_t>& chain, int32_t axis) {
    ChainWork w;
    if (!w.Prepare()) return -1;
    return CollectChainWith(seed, chain, axis, w);
}

int32_t AddLineCandidate(GrowArray<LineCandidate>& lines, const GrowArray<int32_t>& chain,
                         uint8_t* flags) {
    const GrowArray<Block>& blocks = Layout().blocks;
    LineCandidate c{};
    c.memberCount = 0;
    c.members = nullptr;
    c.score = -1.0f;
    const int32_t n = std::min(chain.count, MaxLineMembers);
    if (n <= 0) return -1;
    if (!ReserveMembers(c, n)) return -1;
    c.box = blocks[chain[0]];
    for (int32_t k = 0; k < n; ++k) {
        c.members[k] = chain[k];
        c.box = RectUnion(c.box, blocks[chain[k]]);
    }
    c.memberCount = n;
    const int32_t index = lines.Append(c);
    if (index < 0) {
        ZsFree(c.members);
        return -1;
    }
    for (int32_t k = 0; k < n; ++k) flags[chain[k]] = 1;
    return index;
}

bool BuildChains() {
    LayoutState& st = Layout();
    ChainWork w;
    if (!w.Prepare()) return false;
    for (int32_t i = 0; i < st.blocks.count; ++i) {
        if (st.inHLine[i] == 0 && st.allowHorizontalText && !ChainFrom(i, AxisHorizontal, w))
            return false;
        if (st.inVLine[i] == 0 && st.allowVerticalText && !ChainFrom(i, AxisVertical, w))
            return false;
    }
    return true;
}

}  // namespace zs
