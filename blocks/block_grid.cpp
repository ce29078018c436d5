// block_grid.cpp - storage of the bucket grid over block boxes.
#include "blocks/block_grid.h"

#include <cmath>

namespace zs {

int32_t GridCellSize(int64_t w, int64_t h, int64_t count) {
    constexpr int64_t kMinCell = 8;        // pixels
    constexpr int64_t kMaxCell = 1 << 20;  // pixels
    if (count < 1) count = 1;
    // Area per item, computed in 64 bits: a 20000 x 20000 page already has
    // 4e8 pixels.
    const double perItem = static_cast<double>(w) * static_cast<double>(h) / static_cast<double>(count);
    int64_t cell = static_cast<int64_t>(std::sqrt(perItem));
    if (cell < kMinCell) cell = kMinCell;
    if (cell > kMaxCell) cell = kMaxCell;
    return static_cast<int32_t>(cell);
}

void BlockGrid::OccupiedCols(int32_t r0, int32_t r1, int32_t& first, int32_t& last) const {
    if (itemCount_ == 0) {
        first = 0;
        last = -1;
        return;
    }
    first = cols_;
    last = -1;
    for (int32_t r = r0; r <= r1; ++r) {
        if (rowFirst_[r] < first) first = rowFirst_[r];
        if (rowLast_[r] > last) last = rowLast_[r];
    }
}

bool BlockGrid::AllocateCells(int64_t cells) {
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
    if (registrations > INT32_MAX) {
        Release();
        return false;
    }
    items_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(registrations > 0 ? registrations : 1));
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
    start_ = items_ = rowFirst_ = rowLast_ = nullptr;
    itemCount_ = 0;
    cols_ = rows_ = 0;
}

}  // namespace zs
