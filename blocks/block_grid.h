// block_grid.h - a bucket grid over block boxes, used inside the block
// steps to find the blocks near a box without looking at the whole page.
//
// The page is cut into square cells; every item is registered in the cells
// its closed extent [x0, x1] x [y0, y1] covers, cell by cell in item order.
// A query visits the cells of a range and hands out the items registered
// there (an item may come more than once); the caller tests each item
// exactly, so the grid only decides which items are worth a look.  The
// cell size follows the density of the items, so the grid has about as many
// cells as items and its memory grows with the number of blocks, not with
// the page area.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// One registration: the item, where its extent starts along x (for the
// edge grids, the edge position itself) and its extent along y, so that
// queries can test an item without reading its block.
struct GridItem {
    int32_t id;
    int32_t x, x1;  // for the edge grids both the edge position
    int32_t y0, y1;
};

// A GrowArray owned by a scope: released however the scope is left (the
// table checker behind a reclassification may throw).
template <typename T>
struct ScopedArray : GrowArray<T> {
    ScopedArray(int32_t initial, int32_t step) { this->Init(initial, step); }
    ~ScopedArray() { this->RemoveAll(); }
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;
};

class BlockGrid {
public:
    BlockGrid() = default;
    ~BlockGrid() { Release(); }
    BlockGrid(const BlockGrid&) = delete;
    BlockGrid& operator=(const BlockGrid&) = delete;

    // Registers the items id = 0 .. count - 1 for which extent(id, x0, x1,
    // y0, y1) returns true.  False when memory runs out.
    template <typename Extent>
    bool Build(int32_t count, Extent&& extent);

    bool Empty() const { return itemCount_ == 0; }
    int32_t Col(int32_t x) const { return Clamp((static_cast<int64_t>(x) - xMin_) >> shift_, cols_); }
    int32_t Row(int32_t y) const { return Clamp((static_cast<int64_t>(y) - yMin_) >> shift_, rows_); }
    int32_t Cols() const { return cols_; }
    // Columns holding any item in the rows r0 .. r1 (first > last: none).
    void OccupiedCols(int32_t r0, int32_t r1, int32_t& first, int32_t& last) const;
    const GridItem* CellBegin(int32_t c, int32_t r) const { return items_ + start_[Cell(c, r)]; }
    const GridItem* CellEnd(int32_t c, int32_t r) const { return items_ + start_[Cell(c, r) + 1]; }

    // Calls visit(item) for every registration in a cell that meets the
    // closed range [x0, x1] x [y0, y1].
    template <typename Visit>
    void ForRange(int32_t x0, int32_t x1, int32_t y0, int32_t y1, Visit&& visit) const;

private:
    static int32_t Clamp(int64_t v, int32_t n) {
        return v < 0 ? 0 : (v >= n ? n - 1 : static_cast<int32_t>(v));
    }
    int64_t Cell(int32_t c, int32_t r) const { return static_cast<int64_t>(r) * cols_ + c; }
    bool AllocateCells(int64_t cells);        // zeroed offsets and row bounds
    bool AllocateItems(int64_t registrations);
    void Release();

    int32_t xMin_ = 0, yMin_ = 0, shift_ = 0, cols_ = 0, rows_ = 0;  // cells of 1 << shift_ pixels
    int64_t itemCount_ = 0;
    int32_t* start_ = nullptr;    // cells + 1 offsets into items_
    GridItem* items_ = nullptr;   // registrations, cell by cell
    int32_t* rowFirst_ = nullptr; // per row: first and last occupied column
    int32_t* rowLast_ = nullptr;
};

// Blocks whose box grows while a step runs, in square cells over their
// current box.  A block is added again each time it grows, with a tag (the
// sweep it grew in, say); old entries stay and only cost a look, and the
// last entry of a block holds its current box, since boxes only grow.
class GrowingCells {
public:
    GrowingCells() { nodes_.Init(256, 256); }
    ~GrowingCells() {
        ZsFree(head_);
        nodes_.RemoveAll();
    }
    GrowingCells(const GrowingCells&) = delete;
    GrowingCells& operator=(const GrowingCells&) = delete;

    // Cells of 1 << shift pixels over the extent (x along, y across); any
    // earlier entries are dropped.
    bool Init(const Rect& extent, int32_t shift);
    // The box spans [x0, x1] x [y0, y1]; false when memory runs out.
    bool Add(int32_t id, int32_t tag, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
    // Calls visit(id, tag) for every entry whose box meets [x0, x1] x [y0, y1].
    template <typename Visit>
    void ForRange(int32_t x0, int32_t x1, int32_t y0, int32_t y1, Visit&& visit) const {
        if (nodes_.count == 0 || x0 > x1 || y0 > y1) return;
        for (int32_t r = Row(y0); r <= Row(y1); ++r)
            for (int32_t c = Col(x0); c <= Col(x1); ++c)
                for (int32_t n = head_[static_cast<std::size_t>(r) * cols_ + c]; n >= 0; n = nodes_[n].next) {
                    const Node& node = nodes_[n];
                    if (node.x0 <= x1 && node.x1 >= x0 && node.y0 <= y1 && node.y1 >= y0) visit(node.id, node.tag);
                }
    }

private:
    struct Node {
        int32_t id, tag, next;
        int32_t x0, x1, y0, y1;  // the box when added
    };
    static int32_t Clamp(int64_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : static_cast<int32_t>(v)); }
    int32_t Col(int32_t x) const { return Clamp((static_cast<int64_t>(x) - extent_.left) >> shift_, cols_); }
    int32_t Row(int32_t y) const { return Clamp((static_cast<int64_t>(y) - extent_.top) >> shift_, rows_); }
    Rect extent_;
    int32_t shift_ = 0, cols_ = 0, rows_ = 0;  // cells of 1 << shift_ pixels
    int32_t* head_ = nullptr;
    GrowArray<Node> nodes_;
};

// Side of the square cells for `count` items spread over a w x h extent:
// about one item per cell, at least 8 pixels, as a power of two (the
// shift that gives it).
int32_t GridCellShift(int64_t w, int64_t h, int64_t count);

template <typename Extent>
bool BlockGrid::Build(int32_t count, Extent&& extent) {
    Release();
    // First pass: the extent of all items, to place the cells.
    int64_t n = 0;
    int32_t xMin = INT32_MAX, yMin = INT32_MAX, xMax = INT32_MIN, yMax = INT32_MIN;
    for (int32_t id = 0; id < count; ++id) {
        int32_t x0, x1, y0, y1;
        if (!extent(id, x0, x1, y0, y1)) continue;
        ++n;
        if (x0 < xMin) xMin = x0;
        if (x1 > xMax) xMax = x1;
        if (y0 < yMin) yMin = y0;
        if (y1 > yMax) yMax = y1;
    }
    if (n == 0) return true;
    xMin_ = xMin;
    yMin_ = yMin;
    shift_ = GridCellShift(static_cast<int64_t>(xMax) - xMin + 1, static_cast<int64_t>(yMax) - yMin + 1, n);
    cols_ = static_cast<int32_t>(((static_cast<int64_t>(xMax) - xMin) >> shift_) + 1);
    rows_ = static_cast<int32_t>(((static_cast<int64_t>(yMax) - yMin) >> shift_) + 1);
    // Second pass: count the registrations per cell.
    const int64_t cells = static_cast<int64_t>(cols_) * rows_;
    if (!AllocateCells(cells)) return false;
    int64_t registrations = 0;
    for (int32_t id = 0; id < count; ++id) {
        int32_t x0, x1, y0, y1;
        if (!extent(id, x0, x1, y0, y1)) continue;
        const int32_t c0 = Col(x0), c1 = Col(x1), r0 = Row(y0), r1 = Row(y1);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) ++start_[Cell(c, r) + 1];
        registrations += static_cast<int64_t>(c1 - c0 + 1) * (r1 - r0 + 1);
    }
    if (!AllocateItems(registrations)) return false;
    for (int64_t i = 0; i < cells; ++i) start_[i + 1] += start_[i];
    // Third pass: fill the cells; start_[cell] runs ahead while filling and
    // is moved back afterwards.
    for (int32_t id = 0; id < count; ++id) {
        int32_t x0, x1, y0, y1;
        if (!extent(id, x0, x1, y0, y1)) continue;
        const int32_t c0 = Col(x0), c1 = Col(x1), r0 = Row(y0), r1 = Row(y1);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) items_[start_[Cell(c, r)]++] = GridItem{id, x0, x1, y0, y1};
    }
    for (int64_t i = cells; i > 0; --i) start_[i] = start_[i - 1];
    start_[0] = 0;
    for (int32_t r = 0; r < rows_; ++r) {
        rowFirst_[r] = cols_;
        rowLast_[r] = -1;
        for (int32_t c = 0; c < cols_; ++c) {
            if (start_[Cell(c, r)] == start_[Cell(c, r) + 1]) continue;
            if (rowFirst_[r] == cols_) rowFirst_[r] = c;
            rowLast_[r] = c;
        }
    }
    itemCount_ = n;
    return true;
}

template <typename Visit>
void BlockGrid::ForRange(int32_t x0, int32_t x1, int32_t y0, int32_t y1, Visit&& visit) const {
    if (itemCount_ == 0 || x0 > x1 || y0 > y1) return;
    const int32_t c0 = Col(x0), c1 = Col(x1), r0 = Row(y0), r1 = Row(y1);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            const GridItem* end = CellEnd(c, r);
            for (const GridItem* p = CellBegin(c, r); p != end; ++p) visit(*p);
        }
}

}  // namespace zs
