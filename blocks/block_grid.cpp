// block_grid.cpp - storage of the bucket grid over block boxes.
#include "blocks/block_grid.h"

#include <cmath>

namespace zs {

// Sizes and allocates two bucket grids: one filled in counted passes over a fixed set of items,
// one that takes entries while a step runs. The shift is the smallest from 3 to 20 whose cell side
// reaches the square root of the area per item: 100 x 100 pixels with 25 items give side 20, so
// shift 5. BlockGrid gets its offsets before its items, since counting into the offsets yields the
// number of registrations. GrowingCells chains entries from one head per cell, so Init must
// succeed before Add.
int32_t GridCellShift(int64_t w, int64_t h, int64_t count) {
    constexpr int32_t kMinShift = 3;   // cells of 8 pixels at least
    constexpr int32_t kMaxShift = 20;  // and 2^20 at most
    if (count < 1) count = 1;
    // Area per item in floating point: a 20000 x 20000 page already has
    // 4e8 pixels.
    const double perItem = static_cast<double>(w) * static_cast<double>(h) / static_cast<double>(count);
    const double side = std::sqrt(perItem);
    int32_t shift = kMinShift;
    while (shift < kMaxShift && static_cast<double>(int64_t{1} << shift) < side) ++shift;
    return shift;
}

void BlockGrid::OccupiedCols(int32_t r0, int32_t r1, int32_t& first, int32_t& last) const {
    if (itemCount_ == 0) {
        first = 0;
        last = -1;
        return;
    }
    // Starts as an empty range and widens over the rows: rows holding 2..3 and 7..7 give 2..7,
    // though 4..6 are empty there.
    first = cols_;
    last = -1;
    for (int32_t r = r0; r <= r1; ++r) {
        if (rowFirst_[r] < first) first = rowFirst_[r];
        if (rowLast_[r] > last) last = rowLast_[r];
    }
}

bool BlockGrid::AllocateCells(int64_t cells) {
    // Build counts cell k in slot k + 1, so a running sum over the zeroed array leaves each cell's
    // start offset.
    start_ = ZsAllocZeroed<int32_t>(static_cast<std::size_t>(cells) + 1);
    rowFirst_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(rows_));
    rowLast_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(rows_));
    if (start_ == nullptr || rowFirst_ == nullptr || rowLast_ == nullptr) {
        Release();
        return false;
    }
    return true;
}

bool BlockGrid::AllocateItems(int64_t registrations) {
    // The offsets into items_ are int32_t and could not address more.
    if (registrations > INT32_MAX) {
        Release();
        return false;
    }
    items_ = ZsAllocArray<GridItem>(static_cast<std::size_t>(registrations > 0 ? registrations : 1));
    if (items_ == nullptr) {
        Release();
        return false;
    }
    return true;
}

void BlockGrid::Release() {
    ZsFree(start_);
    ZsFree(items_);
    ZsFree(rowFirst_);
    ZsFree(rowLast_);
    // Build and the destructor call this again after a failure, so stale pointers would be freed
    // twice.
    start_ = rowFirst_ = rowLast_ = nullptr;
    items_ = nullptr;
    itemCount_ = 0;
    cols_ = rows_ = 0;
}

bool GrowingCells::Init(const Rect& extent, int32_t shift) {
    nodes_.count = 0;
    extent_ = extent;
    shift_ = shift;
    // Both edges are inclusive: a span of 16 at shift 3 needs 3 columns.
    cols_ = static_cast<int32_t>(((static_cast<int64_t>(extent.right) - extent.left) >> shift) + 1);
    rows_ = static_cast<int32_t>(((static_cast<int64_t>(extent.bottom) - extent.top) >> shift) + 1);
    const std::size_t cells = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
    ZsFree(head_);
    head_ = ZsAllocArray<int32_t>(cells);
    if (head_ == nullptr) return false;
    // Node 0 is a valid entry, so -1 ends a chain.
    for (std::size_t i = 0; i < cells; ++i) head_[i] = -1;
    return true;
}

bool GrowingCells::Add(int32_t id, int32_t tag, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    // Boxes beyond the extent clamp to the border cells, as queries do, and are still found.
    for (int32_t r = Row(y0); r <= Row(y1); ++r)
        for (int32_t c = Col(x0); c <= Col(x1); ++c) {
            int32_t& head = head_[static_cast<std::size_t>(r) * cols_ + c];
            // Grow by half when full: a noisy page adds tens of thousands.
            if (nodes_.count == nodes_.capacity && !nodes_.Reserve(nodes_.capacity + nodes_.capacity / 2))
                return false;
            // The new node links to the old head, so a cell's latest entry is visited first.
            if (nodes_.Append(Node{id, tag, head, x0, x1, y0, y1}) < 0) return false;
            head = nodes_.count - 1;
        }
    return true;
}

}  // namespace zs
