// resolve_line_conflicts.cpp - settling blocks that a horizontal and a
// vertical reading both claim.
//
// A block may end up in a horizontal line and in a vertical line at once
// (characters of a text block line up both ways).  Every candidate gets a
// score for how line-like it is: elongated, with small gaps and little
// misalignment between its linked members, made of character-like blocks.
// The candidates that share blocks, directly or through each other, form a
// group; within a group one reading wins, the one whose candidates score
// better on average (a lone candidate against three or more of the other
// direction has its mean tripled, being the likelier reading), and the
// other direction's candidates of the group are dropped.
#include <algorithm>
#include <limits>

#include "lines/box_index.h"
#include "lines/line_core.h"

namespace zs {

namespace {

// For one direction: the candidates that list each block, in candidate
// order (the blocks' lists laid end to end).
struct BlockToLines {
    int32_t* start = nullptr;  // blockCount + 1 offsets into `lines`
    int32_t* lines = nullptr;
    ~BlockToLines() { Release(); }
    void Release() {
        ZsFree(start);
        ZsFree(lines);
        start = lines = nullptr;
    }
    // False without memory: the lookups then scan the candidates.
    bool Build(const GrowArray<LineCandidate>& cands, int32_t blockCount) {
        Release();
        if (!BoxIndexEnabled()) return false;
        int64_t total = 0;
        for (const LineCandidate& c : cands) total += c.memberCount;
        if (total > INT32_MAX - 1) return false;
        start = ZsAllocZeroed<int32_t>(static_cast<std::size_t>(blockCount) + 1);
        lines = ZsAllocArray<int32_t>(static_cast<std::size_t>(std::max<int64_t>(total, 1)));
        if (start == nullptr || lines == nullptr) {
            Release();
            return false;
        }
        for (const LineCandidate& c : cands)
            for (int32_t k = 0; k < c.memberCount; ++k) ++start[c.members[k] + 1];
        for (int32_t b = 0; b < blockCount; ++b) start[b + 1] += start[b];
        // Fill from the back so that each block's list ends up ascending.
        for (int32_t ci = cands.count - 1; ci >= 0; --ci) {
            const LineCandidate& c = cands[ci];
            for (int32_t k = c.memberCount - 1; k >= 0; --k) {
                const int32_t b = c.members[k];
                lines[--start[b + 1]] = ci;
            }
        }
        // start[b + 1] now holds the first slot of block b: shift down.
        for (int32_t b = 0; b < blockCount; ++b) start[b] = start[b + 1];
        start[blockCount] = static_cast<int32_t>(total);
        return true;
    }
};

// Working storage of the group search.
struct ConflictWork {
    BlockToLines hMap, vMap;
    int32_t* hMark = nullptr;  // candidate is in the current group's set
    int32_t* vMark = nullptr;
    int32_t token = 0;
    GrowArray<int32_t> hs, vs;
    ConflictWork() {
        hs.Init(16, 64);
        vs.Init(16, 64);
    }
    ~ConflictWork() {
        ZsFree(hMark);
        ZsFree(vMark);
        hs.RemoveAll();
        vs.RemoveAll();
    }
    bool Prepare() {
        LayoutState& st = Layout();
        ZsFree(hMark);
        ZsFree(vMark);
        hMark = ZsAllocZeroed<int32_t>(static_cast<std::size_t>(std::max(st.hLines.count, 1)));
        vMark = ZsAllocZeroed<int32_t>(static_cast<std::size_t>(std::max(st.vLines.count, 1)));
        token = 0;
        hMap.Build(st.hLines, st.blocks.count);
        vMap.Build(st.vLines, st.blocks.count);
        return hMark != nullptr && vMark != nullptr;
    }
};

// The first live candidate (lowest index) that lists the block, or -1.
int32_t FirstLiveWith(const GrowArray<LineCandidate>& cands, const BlockToLines& map,
                      int32_t block) {
    if (map.start != nullptr) {
        if (block < 0 || block >= Layout().blocks.count) return -1;
        for (int32_t k = map.start[block]; k < map.start[block + 1]; ++k)
            if (cands[map.lines[k]].memberCount > 0) return map.lines[k];
        return -1;
    }
    for (int32_t ci = 0; ci < cands.count; ++ci) {
        const LineCandidate& c = cands[ci];
        for (int32_t k = 0; k < c.memberCount; ++k)
            if (c.members[k] == block) return ci;
    }
    return -1;
}

// Adds to `to` the first live candidate of `other` for every member of
// the candidates from[done .. end); false when the set cannot grow.
bool Expand(const GrowArray<LineCandidate>& own, const GrowArray<int32_t>& from, int32_t done,
            int32_t end, const GrowArray<LineCandidate>& other, const BlockToLines& otherMap,
            GrowArray<int32_t>& to, int32_t* toMark, int32_t token, bool& added) {
    for (int32_t x = done; x < end; ++x) {
        const LineCandidate& c = own[from[x]];
        for (int32_t k = 0; k < c.memberCount; ++k) {
            const int32_t o = FirstLiveWith(other, otherMap, c.members[k]);
            if (o < 0 || toMark[o] == token) continue;
            if (to.Append(o) < 0) return false;
            toMark[o] = token;
            added = true;
        }
    }
    return true;
}

float MeanScore(const GrowArray<LineCandidate>& cands, const GrowArray<int32_t>& set) {
    float sum = 0.0f;
    for (int32_t x = 0; x < set.count; ++x) sum += cands[set[x]].score;
    return sum / static_cast<float>(set.count);
}

bool ResolveGroup(int32_t seedIndex, int32_t axis, ConflictWork& w) {
    LayoutState& st = Layout();
    ++w.token;
    w.hs.count = 0;
    w.vs.count = 0;
    GrowArray<int32_t>& seedSet = axis == AxisHorizontal ? w.hs : w.vs;
    int32_t* seedMark = axis == AxisHorizontal ? w.hMark : w.vMark;
    if (seedSet.Append(seedIndex) < 0) return false;
    seedMark[seedIndex] = w.token;

    int32_t hDone = 0, vDone = 0;
    for (;;) {
        bool added = false;
        const int32_t hEnd = w.hs.count;
        if (!Expand(st.hLines, w.hs, hDone, hEnd, st.vLines, w.vMap, w.vs, w.vMark, w.token, added))
            return false;
        hDone = hEnd;
        const int32_t vEnd = w.vs.count;
        if (!Expand(st.vLines, w.vs, vDone, vEnd, st.hLines, w.hMap, w.hs, w.hMark, w.token, added))
            return false;
        vDone = vEnd;
        if (!added) break;
    }
    if ((axis == AxisHorizontal ? w.vs.count : w.hs.count) == 0) return true;

    const int32_t h = w.hs.count, v = w.vs.count;
    float meanH = MeanScore(st.hLines, w.hs);
    float meanV = MeanScore(st.vLines, w.vs);
    if ((h == 1 && v != 1) || v >= 3 * h)
        meanV *= 3.0f;
    else if ((v == 1 && h != 1) || h >= 3 * v)
        meanH *= 3.0f;
    if (meanV < meanH) {
        for (int32_t x = 0; x < v; ++x) KillCandidate(st.vLines[w.vs[x]]);
    } else {
        for (int32_t x = 0; x < h; ++x) KillCandidate(st.hLines[w.hs[x]]);
    }
    return true;
}

}  // namespace

void ComputeLineFeatures(LineCandidate& c, int32_t axis, int32_t* stamp, int32_t token) {
    if (c.score != -1.0f) return;
    const LayoutState& st = Layout();
    const int32_t k = c.memberCount;
    for (int32_t x = 0; x < k; ++x) stamp[c.members[x]] = token;
    int32_t sumSize = 0, sumChar = 0, links = 0, sumGap = 0, sumAlign = 0;
    for (int32_t x = 0; x < k; ++x) {
        const Block& b = st.blocks[c.members[x]];
        sumSize += std::max(b.Width(), b.Height());
        sumChar += b.charScore;
        for (int32_t side : {axis, axis + 2}) {
            const NeighborSlot& slot = b.neighbors[side];
            if (slot.index < 0 || slot.index >= st.blocks.count || stamp[slot.index] != token)
                continue;
            links += 1;
            sumGap += slot.gap;
            sumAlign += slot.alignOffset;
        }
    }
    const int32_t shorter = std::min(c.box.Width(), c.box.Height());
    const int32_t longer = std::max(c.box.Width(), c.box.Height());
    const float inf = std::numeric_limits<float>::infinity();
    float elongation = 0.0f;
    if (shorter < st.charSizeMin) {
        if (links != 0) {
            const int32_t meanLinked = sumSize / links;
            elongation = meanLinked == 0 ? inf : static_cast<float>(longer) / meanLinked;
        }
    } else {
        elongation = shorter == 0 ? inf : static_cast<float>(longer) / shorter;
    }
    float gapRatio = 0.0f, alignRatio = 0.0f, charTerm = 0.0f;
    if (k > 0) {
        const float meanSize = static_cast<float>(sumSize) / static_cast<float>(k);
        if (links != 0) {
            gapRatio = static_cast<float>(sumGap) / static_cast<float>(links) / meanSize;
            alignRatio = static_cast<float>(sumAlign) / static_cast<float>(links) / meanSize;
        }
        charTerm = static_cast<float>(sumChar) / static_cast<float>(k) / 100.0f;
    }
    c.score = elongation - gapRatio - alignRatio + charTerm;
}

void ComputeLineFeatures(LineCandidate& c, int32_t axis) {
    int32_t* stamp =
        ZsAllocZeroed<int32_t>(static_cast<std::size_t>(std::max(Layout().blocks.count, 1)));
    if (stamp == nullptr) return;
    ComputeLineFeatures(c, axis, stamp, 1);
    ZsFree(stamp);
}

bool ResolveConflictGroup(int32_t seedIndex, int32_t axis) {
    ConflictWork w;
    if (!w.Prepare()) return false;
    return ResolveGroup(seedIndex, axis, w);
}

bool ResolveLineConflicts() {
    LayoutState& st = Layout();
    {
        int32_t* stamp =
            ZsAllocZeroed<int32_t>(static_cast<std::size_t>(std::max(st.blocks.count, 1)));
        if (stamp == nullptr) return false;
        int32_t token = 0;
        for (LineCandidate& c : st.hLines) ComputeLineFeatures(c, AxisHorizontal, stamp, ++token);
        for (LineCandidate& c : st.vLines) ComputeLineFeatures(c, AxisVertical, stamp, ++token);
        ZsFree(stamp);
    }
    for (int32_t axis : {AxisHorizontal, AxisVertical}) {
        ConflictWork w;
        if (!w.Prepare()) return false;
        const int32_t n = axis == AxisHorizontal ? st.hLines.count : st.vLines.count;
        for (int32_t i = 0; i < n; ++i)
            if (!ResolveGroup(i, axis, w)) return false;
        CompactCandidates(st.hLines);
        CompactCandidates(st.vLines);
    }
    const std::size_t n = static_cast<std::size_t>(st.blocks.count);
    std::fill(st.inHLine, st.inHLine + n, uint8_t{0});
    std::fill(st.inVLine, st.inVLine + n, uint8_t{0});
    for (const LineCandidate& c : st.hLines)
        for (int32_t k = 0; k < c.memberCount; ++k) st.inHLine[c.members[k]] = 1;
    for (const LineCandidate& c : st.vLines)
        for (int32_t k = 0; k < c.memberCount; ++k) st.inVLine[c.members[k]] = 1;
    return true;
}

}  // namespace zs
