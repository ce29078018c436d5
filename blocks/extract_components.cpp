// extract_components.cpp - the 8-connected components of ink in an area.
//
// The area is read once, row by row.  Each row is cut into runs of ink,
// 64 pixels at a time with bit tricks (a paper word costs a few operations);
// each run is compared with the runs of the row above that it touches,
// diagonal contact included.  A run that touches nothing starts a new
// block, a run that touches one block joins it, and a run that touches
// several blocks glues them into the one created first: the other blocks
// are merged away and point at the block that took them over, so later
// runs that still carry their old label find the live block.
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

struct Run {
    int32_t start, end;  // columns [start, end)
    int32_t label;       // block that took the run (possibly merged away since)
};

// Reverses the bits of every byte of a word: pixel j of byte i moves to
// bit 8 i + j, so that bit k of the word is the k-th pixel from the left.
uint64_t PixelOrder(uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555u) | ((x & 0x5555555555555555u) << 1);
    x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((x & 0x0F0F0F0F0F0F0F0Fu) << 4);
    return x;
}

// 64 pixels of a row from byte b on, bit k the k-th pixel; bytes after
// `last` (beyond the area) are not read and count as paper.
uint64_t LoadPixels(const uint8_t* row, int32_t b, int32_t last) {
    uint64_t w = 0;
    if (b + 7 <= last) {
        std::memcpy(&w, row + b, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    } else {
        for (int32_t i = 0; b + i <= last; ++i) w |= static_cast<uint64_t>(row[b + i]) << (8 * i);
    }
    return PixelOrder(w);
}

// The runs of ink of a row between columns left and right, found 64
// pixels at a time: the word XOR itself shifted by one pixel has a bit
// wherever ink turns to paper or back, and its trailing zeros give the
// next such column.
int32_t RowRuns(const uint8_t* row, int32_t left, int32_t right, Run* out) {
    constexpr uint64_t kAll = ~uint64_t{0};
    int32_t n = 0;
    bool inRun = false;
    int32_t runStart = 0;
    uint64_t carry = 0;  // the last pixel of the word before, in bit 0
    const int32_t first = left >> 3, last = (right - 1) >> 3;
    for (int32_t b = first; b <= last; b += 8) {
        const int32_t base = b << 3;
        uint64_t w = LoadPixels(row, b, last);
        if (b == first) w &= kAll << (left - base);
        if (right - base < 64) w &= ~(kAll << (right - base));
        uint64_t turns = w ^ ((w << 1) | carry);
        carry = w >> 63;
        while (turns != 0) {
            const int32_t p = __builtin_ctzll(turns);  // turns is not 0
            turns &= turns - 1;
            if (!inRun) {
                runStart = base + p;
            } else {
                out[n++] = Run{runStart, base + p, -1};
            }
            inRun = !inRun;
        }
    }
    // Ink up to the area's right edge, when that edge ends a word.
    if (inRun) out[n++] = Run{runStart, right, -1};
    return n;
}

// A block while the scan builds it: its box, its ink, and the block it
// was merged into (itself while it is live).  Kept apart from the Block
// records, a quarter of their size, so that the scan's updates stay in
// the cache.
struct Part {
    int32_t left, top, right, bottom;
    int32_t pixelCount;
    int32_t parent;
};

// Working storage of the scan: the runs of the previous and the current
// row, and every block created so far.
struct ComponentScan {
    Run* above = nullptr;
    Run* current = nullptr;
    int32_t aboveCount = 0, currentCount = 0;
    GrowArray<Part> parts;

    ComponentScan() { parts.Init(10240, 1024); }
    ~ComponentScan() {
        ZsFree(above);
        ZsFree(current);
        parts.RemoveAll();
    }

    // The live block that block b now belongs to.  Merged-away blocks point
    // at a block of lower index, so the walk ends.
    int32_t Find(int32_t b) {
        Part* p = parts.items;
        while (p[b].parent != b) {
            p[b].parent = p[p[b].parent].parent;
            b = p[b].parent;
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

Block NewBlock(const Part& p) {
    Block b{};
    b.left = p.left;
    b.top = p.top;
    b.right = p.right;
    b.bottom = p.bottom;
    b.pixelCount = p.pixelCount;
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
int32_t Glue(ComponentScan& scan, int32_t a, int32_t b, int32_t y) {
    const int32_t keep = a < b ? a : b;
    const int32_t gone = a < b ? b : a;
    Part& k = scan.parts[keep];
    const Part& g = scan.parts[gone];
    if (g.left < k.left) k.left = g.left;
    if (g.top < k.top) k.top = g.top;
    if (g.right > k.right) k.right = g.right;
    k.bottom = y + 1;
    k.pixelCount += g.pixelCount;
    scan.parts[gone].parent = keep;
    return keep;
}

// Processes the runs of row y of the area.  False when memory runs out.
bool ScanRow(ComponentScan& scan, const Rect& area, int32_t y) {
    const LayoutState& st = Layout();
    const uint8_t* row = st.imageRows[y];
    const uint8_t* below = y + 1 < area.bottom ? st.imageRows[y + 1] : nullptr;
    const int32_t runs = RowRuns(row, area.left, area.right, scan.current);
    int32_t kept = 0;
    int32_t j = 0;  // first run above that can still touch a run of this row
    for (int32_t r = 0; r < runs; ++r) {
        const int32_t s = scan.current[r].start, e = scan.current[r].end;
        // Runs above that touch [s, e) with 8-connectivity cover a column
        // from s - 1 to e.
        while (j < scan.aboveCount && scan.above[j].end < s) ++j;
        int32_t owner = -1;
        int32_t k = j;
        for (; k < scan.aboveCount && scan.above[k].start <= e; ++k) {
            const int32_t m = scan.Find(scan.above[k].label);
            if (owner < 0) {
                Part& b = scan.parts[m];
                if (s < b.left) b.left = s;
                if (e > b.right) b.right = e;
                b.pixelCount += e - s;
                b.bottom = y + 1;
                owner = m;
            } else if (m != owner) {
                owner = Glue(scan, owner, m, y);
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
            owner = scan.parts.count;
            if (!AppendGrowing(scan.parts, Part{s, y, e, y + 1, e - s, owner})) return false;
        }
        scan.current[kept++] = Run{s, e, owner};
    }
    scan.currentCount = kept;
    Run* t = scan.above;
    scan.above = scan.current;
    scan.current = t;
    scan.aboveCount = scan.currentCount;
    return true;
}

}  // namespace

bool ExtractComponents(const Rect& pageArea) {
    LayoutState& st = Layout();
    GrowArray<Block>& blocks = st.blocks;
    blocks.SetSize(0);
    // The area must lie on the page; the driver cuts it to the page, and so
    // does this scan, so that no row or byte outside the page is read.
    Rect area = pageArea;
    if (area.left < 0) area.left = 0;
    if (area.top < 0) area.top = 0;
    if (area.right > st.imageWidth) area.right = st.imageWidth;
    if (area.bottom > st.imageHeight) area.bottom = st.imageHeight;
    const int32_t width = area.right - area.left;
    if (width <= 0 || area.bottom <= area.top) return true;
    ComponentScan scan;
    // A row of w columns holds at most (w + 1) / 2 runs.
    const std::size_t maxRuns = static_cast<std::size_t>(width) / 2 + 1;
    scan.above = ZsAllocArray<Run>(maxRuns);
    scan.current = ZsAllocArray<Run>(maxRuns);
    if (scan.above == nullptr || scan.current == nullptr) return false;
    for (int32_t y = area.top; y < area.bottom; ++y)
        if (!ScanRow(scan, area, y)) return false;
    // The live blocks, in the order they were created; merged-away parts
    // and specks are dropped.
    for (int32_t i = 0; i < scan.parts.count; ++i) {
        const Part& p = scan.parts[i];
        if (p.parent != i) continue;
        const int64_t area64 = static_cast<int64_t>(p.right - p.left) * static_cast<int64_t>(p.bottom - p.top);
        if (area64 < kMinBoxArea) continue;
        if (!AppendGrowing(blocks, NewBlock(p))) return false;
    }
    return true;
}

}  // namespace zs
