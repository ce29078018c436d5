// check_content.cpp - pages covered with rows or columns of small solid marks.
//
// Some pages are not text at all but long, parallel rows (or columns) of
// small filled dots or boxes: answer sheets, dot patterns, tick boxes.  A
// mark is a block of 6 to 20 pixels each way with at least 60% ink.  From
// every mark the neighbour links are followed both ways while they lead to
// marks of about the same size no further apart than twice their height
// (width, for columns); a run of 20 marks or more is a group.  When six
// groups that each span a fifth of the page width (a sixth of its height)
// lie side by side somewhere on the page, the page is a pattern of marks.
#include <algorithm>
#include <cstdlib>

#include "blocks/block_grid.h"
#include "blocks/blocks.h"

namespace zs {

namespace {

constexpr int32_t kMarkMin = 6;         // pixels
constexpr int32_t kMarkMax = 20;        // pixels
constexpr float kMarkDensity = 0.6f;    // share of the box inked
constexpr int32_t kWidthSlack = 7;      // pixels: this much wider ends a run
constexpr int32_t kHeightSlack = 6;     // pixels: more than this ends a run
constexpr int32_t kMinGroupMarks = 20;  // marks in a run that make a group
constexpr int32_t kParallelGroups = 6;  // groups side by side that make a pattern

// One end of a group's span along the page, for counting how many groups
// cover a column (row) of the page.
struct SpanEdge {
    int32_t pos;
    int32_t delta;  // +1 where a span starts, -1 one past where it ends
};

int CompareSpanEdges(const void* a, const void* b) {
    const SpanEdge& x = *static_cast<const SpanEdge*>(a);
    const SpanEdge& y = *static_cast<const SpanEdge*>(b);
    if (x.pos != y.pos) return x.pos < y.pos ? -1 : 1;
    return x.delta < y.delta ? -1 : (x.delta > y.delta ? 1 : 0);  // ends first
}

}  // namespace

bool IsMark(const Block& b) {
    const int32_t w = b.Width(), h = b.Height();
    if (w < kMarkMin || w > kMarkMax || h < kMarkMin || h > kMarkMax) return false;
    return static_cast<float>(b.pixelCount) / static_cast<float>(w * h) >= kMarkDensity;
}

bool SimilarMarks(const Block& a, const Block& b, bool vertical) {
    if (std::abs(a.Width() - b.Width()) >= kWidthSlack) return false;
    if (std::abs(a.Height() - b.Height()) > kHeightSlack) return false;
    if (!vertical)
        return 2 * std::max(a.Height(), b.Height()) >=
               std::max(a.left, b.left) - std::min(a.right, b.right);
    return 2 * std::max(a.Width(), b.Width()) >= std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
}

bool CollectRun(int32_t start, bool vertical, GrowArray<int32_t>& run) {
    const GrowArray<Block>& blocks = Layout().blocks;
    run.count = 0;
    if (run.Append(start) < 0) return false;
    const int32_t back = vertical ? SideAbove : SideLeft;
    // The links of the neighbour search point strictly away from the block
    // along their side, so neither walk can come back.
    for (int32_t side : {back, back + 2}) {
        int32_t cur = start;
        for (;;) {
            const int32_t n = blocks[cur].neighbors[side].index;
            if (n < 0 || n >= blocks.count) break;
            if (!IsMark(blocks[n]) || !SimilarMarks(blocks[cur], blocks[n], vertical)) break;
            if (run.Append(n) < 0) return false;
            cur = n;
        }
    }
    return true;
}

int32_t MaxParallelRuns(const MarkGroup* groups, int32_t count, bool vertical) {
    const LayoutState& st = Layout();
    const int32_t size = vertical ? st.imageHeight : st.imageWidth;
    const int32_t minSpan = vertical ? st.imageHeight / 6 : st.imageWidth / 5;
    // The most groups that cover one column x (row y) of the page, 0 <= x
    // < size, strictly inside their span: the deepest overlap of the spans
    // [first + 1, last - 1] cut to the page.
    SpanEdge* edges = ZsAllocArray<SpanEdge>(2 * static_cast<std::size_t>(count > 0 ? count : 1));
    if (edges == nullptr) return -1;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const MarkGroup& g = groups[i];
        if (g.last - g.first < minSpan) continue;
        const int32_t from = std::max(g.first + 1, 0);
        const int32_t to = std::min(g.last - 1, size - 1);
        if (from > to) continue;
        edges[n++] = SpanEdge{from, +1};
        edges[n++] = SpanEdge{to + 1, -1};
    }
    std::qsort(edges, static_cast<std::size_t>(n), sizeof(SpanEdge), CompareSpanEdges);
    int32_t depth = 0, best = 0;
    for (int32_t i = 0; i < n; ++i) {
        depth += edges[i].delta;
        best = std::max(best, depth);
    }
    ZsFree(edges);
    return best;
}

int32_t ScanMarkRuns(bool vertical) {
    const GrowArray<Block>& blocks = Layout().blocks;
    uint8_t* visited = ZsAllocZeroed<uint8_t>(static_cast<std::size_t>(blocks.count > 0 ? blocks.count : 1));
    ScopedArray<int32_t> run(64, 256);
    ScopedArray<MarkGroup> groups(16, 64);
    int32_t result = -1;
    bool ok = visited != nullptr;
    for (int32_t i = 0; ok && i < blocks.count; ++i) {
        if (visited[i]) continue;
        visited[i] = 1;
        if (!IsMark(blocks[i])) continue;
        if (!CollectRun(i, vertical, run)) {
            ok = false;
            break;
        }
        if (run.count < kMinGroupMarks) continue;
        // Sorted along the axis, the run starts at its first box and ends
        // at its last; the walks give every box of a run its own position.
        MarkGroup g{INT32_MAX, 0};
        int32_t lastStart = INT32_MIN;
        for (int32_t m : run) {
            visited[m] = 1;
            const Block& b = blocks[m];
            const int32_t s = vertical ? b.top : b.left;
            g.first = std::min(g.first, s);
            if (s > lastStart) {
                lastStart = s;
                g.last = vertical ? b.bottom : b.right;
            }
        }
        ok = groups.Append(g) >= 0;
    }
    if (ok) {
        const int32_t parallel = MaxParallelRuns(groups.items, groups.count, vertical);
        if (parallel >= 0) result = parallel >= kParallelGroups ? 1 : 0;
    }
    ZsFree(visited);
    return result;
}

int32_t CheckContent() {
    // Without memory for a scan there is no answer, and the columns are
    // not looked at in place of rows that could not be.
    const int32_t rows = ScanMarkRuns(false);
    if (rows != 0) return rows == 1 ? 1 : -1;
    const int32_t columns = ScanMarkRuns(true);
    if (columns != 0) return columns == 1 ? 2 : -1;
    return 0;
}

}  // namespace zs
