// extract_components.cpp - the 8-connected components of ink in an area.
//
// The area is read once, row by row.  Each row is cut into runs of ink
// (found a machine word or a byte at a time, paper bytes skipped whole);
// each run is compared with the runs of the row above that it touches,
// diagonal contact included.  A run that touches nothing starts a new
// block, a run that touches one block joins it, and a run that touches
// several blocks glues them into the one created first: the other blocks
// are marked as merged away (kind 7) and point at the block that took them
// over, so later runs that still carry their old label find the live block.
// A run of one or two pixels with no ink around it above or below is a
// speck and never becomes a block.  At the end every merged-away part and
// every block whose box covers less than 16 pixels is dropped.
//
// A component's block is the one created for its first run, so the blocks
// come out ordered by the row (then the column) of their first pixel: the
// later steps rely on this order by top.
#include <bit>
#include <cstring>

#include "blocks/blocks.h"

namespace zs {

namespace {

constexpr int64_t kMinBoxArea = 16;  // pixels: smaller boxes are specks

// The first ink pixel at or after x, before end; end when there is none.
// Reads only the bytes that hold columns x .. end - 1.
int32_t NextInk(const uint8_t* row, int32_t x, int32_t end) {
    if (x >= end) return end;
    int32_t b = x >> 3;
    const int32_t last = (end - 1) >> 3;
    uint32_t v = row[b] & (0xFFu >> (x & 7));
    while (v == 0) {
        ++b;
        // Whole paper words at a time while eight bytes remain.
        while (b + 7 <= last) {
            uint64_t w;
            std::memcpy(&w, row + b, 8);
            if (w != 0) break;
            b += 8;
        }
        if (b > last) return end;
        v = row[b];
    }
    const int32_t p = (b << 3) + std::countl_zero(static_cast<uint8_t>(v));
    return p < end ? p : end;
}

// The first paper pixel at or after x, before end; end when there is none.
int32_t NextPaper(const uint8_t* row, int32_t x, int32_t end) {
    if (x >= end) return end;
    int32_t b = x >> 3;
    const int32_t last = (end - 1) >> 3;
    uint32_t v = ~static_cast<uint32_t>(row[b]) & (0xFFu >> (x & 7));
    while (v == 0) {
        ++b;
        while (b + 7 <= last) {
            uint64_t w;
            std::memcpy(&w, row + b, 8);
            if (w != ~uint64_t{0}) break;
            b += 8;
        }
        if (b > last) return end;
        v = ~static_cast<uint32_t>(row[b]) & 0xFFu;
    }
    const int32_t p = (b << 3) + std::countl_zero(static_cast<uint8_t>(v));
    return p < end ? p : end;
}

struct Run {
    int32_t start, end;  // columns [start, end)
    int32_t label;       // block that took the run (possibly merged away since)
};

// Working storage of the scan: the runs of the previous and the current
// row, and for every block created the block it was merged into (itself
// while it is live).
struct ComponentScan {
    Run* above = nullptr;
    Run* current = nullptr;
    int32_t aboveCount = 0, currentCount = 0;
    GrowArray<int32_t> parent;

    ComponentScan() { parent.Init(10240, 1024); }
    ~ComponentScan() {
        ZsFree(above);
        ZsFree(current);
        parent.RemoveAll();
    }

    // The live block that block b now belongs to.  Merged-away blocks point
    // at a block of lower index, so the walk ends.
    int32_t Find(int32_t b) {
        int32_t* p = parent.items;
        while (p[b] != b) {
            p[b] = p[p[b]];
            b = p[b];
        }
        return b;
    }
};

// Grows an array by half its size when full, so that pages with hundreds
// of thousands of blocks do not reallocate a thousand times.
template <typename T>
bool AppendGrowing(GrowArray<T>& array, const T& item) {
    if (array.count == array.capacity && !array.Reserve(array.capacity + array.capacity / 2))
        return false;
    return array.Append(item) >= 0;
}

Block NewBlock(int32_t s, int32_t e, int32_t y) {
    Block b{};
    b.left = s;
    b.top = y;
    b.right = e;
    b.bottom = y + 1;
    b.pixelCount = e - s;
    b.kind = KindRemoved;
    b.charScore = 0;
    for (NeighborSlot& slot : b.neighbors) {
        slot.index = -1;
        slot.gap = -1;
        slot.alignOffset = -1;
        slot.cost = 0.0f;
    }
    return b;
}

// Glues two blocks that meet at a run of row y: the one created later
// goes into the earlier one.  Returns the block kept.
int32_t Glue(ComponentScan& scan, GrowArray<Block>& blocks, int32_t a, int32_t b, int32_t y) {
    const int32_t keep = a < b ? a : b;
    const int32_t gone = a < b ? b : a;
    Block& k = blocks[keep];
    Block& g = blocks[gone];
    const Rect u = RectUnion(k, g);
    k.left = u.left;
    k.top = u.top;
    k.right = u.right;
    k.bottom = y + 1;
    k.pixelCount += g.pixelCount;
    g.kind = KindSmall;
    scan.parent[gone] = keep;
    return keep;
}

// Processes the runs of row y of the area.  False when memory runs out.
bool ScanRow(ComponentScan& scan, GrowArray<Block>& blocks, const Rect& area, int32_t y) {
    const LayoutState& st = Layout();
    const uint8_t* row = st.imageRows[y];
    const uint8_t* below = y + 1 < area.bottom ? st.imageRows[y + 1] : nullptr;
    scan.currentCount = 0;
    int32_t j = 0;  // first run above that can still touch a run of this row
    for (int32_t x = area.left;;) {
        const int32_t s = NextInk(row, x, area.right);
        if (s >= area.right) break;
        const int32_t e = NextPaper(row, s + 1, area.right);
        x = e + 1;
        // Runs above that touch [s, e) with 8-connectivity cover a column
        // from s - 1 to e.
        while (j < scan.aboveCount && scan.above[j].end < s) ++j;
        int32_t owner = -1;
        int32_t k = j;
        for (; k < scan.aboveCount && scan.above[k].start <= e; ++k) {
            const int32_t m = scan.Find(scan.above[k].label);
            if (owner < 0) {
                Block& b = blocks[m];
                if (s < b.left) b.left = s;
                if (e > b.right) b.right = e;
                b.pixelCount += e - s;
                b.bottom = y + 1;
                owner = m;
            } else if (m != owner) {
                owner = Glue(scan, blocks, owner, m, y);
            }
        }
        // The last run above may reach past e and touch the next run too.
        if (k > j) j = k - 1;
        if (owner < 0) {
            // A short run alone: kept only when ink follows right below it.
            if (e - s <= 2) {
                const int32_t from = s - 1 > 0 ? s - 1 : 0;
                const int32_t to = e + 1 < area.right ? e + 1 : area.right;
                if (below == nullptr || NextInk(below, from, to) >= to) continue;
            }
            owner = blocks.count;
            if (!AppendGrowing(blocks, NewBlock(s, e, y))) return false;
            if (!AppendGrowing(scan.parent, owner)) return false;
        }
        scan.current[scan.currentCount++] = Run{s, e, owner};
    }
    Run* t = scan.above;
    scan.above = scan.current;
    scan.current = t;
    scan.aboveCount = scan.currentCount;
    return true;
}

}  // namespace

bool ExtractComponents(const Rect& area) {
    LayoutState& st = Layout();
    GrowArray<Block>& blocks = st.blocks;
    blocks.SetSize(0);
    const int32_t width = area.right - area.left;
    if (width <= 0 || area.bottom <= area.top) return true;
    ComponentScan scan;
    // A row of w columns holds at most (w + 1) / 2 runs.
    const std::size_t maxRuns = static_cast<std::size_t>(width) / 2 + 1;
    scan.above = ZsAllocArray<Run>(maxRuns);
    scan.current = ZsAllocArray<Run>(maxRuns);
    if (scan.above == nullptr || scan.current == nullptr) return false;
    for (int32_t y = area.top; y < area.bottom; ++y)
        if (!ScanRow(scan, blocks, area, y)) return false;
    for (Block& b : blocks)
        if (b.kind != KindSmall &&
            static_cast<int64_t>(b.Width()) * static_cast<int64_t>(b.Height()) < kMinBoxArea)
            b.kind = KindSmall;
    blocks.RemoveKind(KindSmall);
    return true;
}

}  // namespace zs
