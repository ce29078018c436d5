// box_index.cpp - a bounding-box tree over the boxes of a list.
//
// The boxes are ordered along a Z-shaped curve through their centres, so
// that neighbours on the page are neighbours in the order; runs of a few
// boxes form the leaves and every node above joins two neighbouring nodes
// and keeps the union of the boxes below it, so a query descends only into
// nodes its box touches.  A box that grows widens its leaf and the nodes
// above it.
#include "lines/box_index.h"

#include <algorithm>

namespace zs {

namespace {
bool gIndexEnabled = true;
}  // namespace

void SetBoxIndexEnabled(bool enabled) { gIndexEnabled = enabled; }
bool BoxIndexEnabled() { return gIndexEnabled; }

void BoxIndex::Release() {
    ZsFree(boxes_);
    ZsFree(order_);
    ZsFree(leafOf_);
    ZsFree(removed_);
    ZsFree(nodes_);
    boxes_ = nullptr;
    order_ = nullptr;
    leafOf_ = nullptr;
    removed_ = nullptr;
    nodes_ = nullptr;
    nodeCount_ = 0;
    root_ = -1;
    count_ = 0;
}

namespace {

Rect Enclose(const Rect& a, const Rect& b) {
    return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Spreads the low 16 bits of v to the even bits of the result.
uint32_t SpreadBits(uint32_t v) {
    v &= 0xFFFFu;
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

// The shift that brings offsets of up to `span` below 65536.
int32_t ShiftTo16Bits(int64_t span) {
    int32_t s = 0;
    while ((span >> s) > 0xFFFF) ++s;
    return s;
}

}  // namespace

bool BoxIndex::Build(const Rect* boxes, int32_t n) {
    Release();
    count_ = n > 0 ? n : 0;
    if (count_ == 0) return true;
    if (!gIndexEnabled) return false;
    const std::size_t un = static_cast<std::size_t>(count_);
    const std::size_t leaves = (un + kLeafSize - 1) / kLeafSize;
    boxes_ = ZsAllocArray<Rect>(un);
    order_ = ZsAllocArray<int32_t>(un);
    leafOf_ = ZsAllocArray<int32_t>(un);
    removed_ = ZsAllocZeroed<uint8_t>(un);
    // Each level above the leaves has half as many nodes, rounded up: at
    // most 2 x leaves in all, plus one per level for the odd nodes.
    nodes_ = ZsAllocArray<Node>(2 * leaves + kMaxDepth);
    SplitKey* keys = ZsAllocArray<SplitKey>(2 * un);
    if (boxes_ == nullptr || order_ == nullptr || leafOf_ == nullptr || removed_ == nullptr ||
        nodes_ == nullptr || keys == nullptr) {
        ZsFree(keys);
        Release();
        count_ = n;
        return false;
    }
    for (int32_t i = 0; i < count_; ++i) boxes_[i] = boxes[i];
    SortAlongCurve(keys);
    ZsFree(keys);
    BuildBottomUp();
    return true;
}

// Orders the boxes along a Z-shaped curve through their centres, so that
// boxes close on the page are close in the order (ties keep the index
// order; the order is the same on every platform).
void BoxIndex::SortAlongCurve(SplitKey* keys) {
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int32_t i = 0; i < count_; ++i) {
        const Rect& b = boxes_[i];
        const int64_t cx = int64_t{b.left} + b.right, cy = int64_t{b.top} + b.bottom;
        minX = std::min(minX, cx);
        maxX = std::max(maxX, cx);
        minY = std::min(minY, cy);
        maxY = std::max(maxY, cy);
    }
    SplitKey* a = keys;
    SplitKey* tmp = keys + count_;
    const int32_t sx = ShiftTo16Bits(maxX - minX), sy = ShiftTo16Bits(maxY - minY);
    for (int32_t i = 0; i < count_; ++i) {
        const Rect& b = boxes_[i];
        const uint32_t x = static_cast<uint32_t>((int64_t{b.left} + b.right - minX) >> sx);
        const uint32_t y = static_cast<uint32_t>((int64_t{b.top} + b.bottom - minY) >> sy);
        a[i] = SplitKey{SpreadBits(x) | (SpreadBits(y) << 1), i};
    }
    // Stable radix sort by the 32-bit curve position, 8 bits at a time.
    for (int32_t shift = 0; shift < 32; shift += 8) {
        int32_t start[257] = {};
        for (int32_t i = 0; i < count_; ++i) ++start[((a[i].key >> shift) & 0xFFu) + 1];
        for (int32_t d = 0; d < 256; ++d) start[d + 1] += start[d];
        for (int32_t i = 0; i < count_; ++i) tmp[start[(a[i].key >> shift) & 0xFFu]++] = a[i];
        std::swap(a, tmp);
    }
    for (int32_t i = 0; i < count_; ++i) order_[i] = a[i].index;
}

// Leaves take runs of kLeafSize boxes in curve order; each level above
// pairs neighbouring nodes of the level below, up to a single root.
void BoxIndex::BuildBottomUp() {
    nodeCount_ = 0;
    for (int32_t lo = 0; lo < count_; lo += kLeafSize) {
        const int32_t hi = std::min(count_, lo + kLeafSize);
        Node& leaf = nodes_[nodeCount_];
        leaf.box = boxes_[order_[lo]];
        for (int32_t k = lo; k < hi; ++k) {
            leaf.box = Enclose(leaf.box, boxes_[order_[k]]);
            leafOf_[order_[k]] = nodeCount_;
        }
        leaf.lo = lo;
        leaf.hi = hi;
        leaf.left = leaf.right = leaf.parent = -1;
        leaf.live = hi - lo;
        ++nodeCount_;
    }
    int32_t levelStart = 0, levelEnd = nodeCount_;
    while (levelEnd - levelStart > 1) {
        for (int32_t k = levelStart; k < levelEnd; k += 2) {
            Node& up = nodes_[nodeCount_];
            up.lo = up.hi = -1;
            up.parent = -1;
            up.left = k;
            up.right = k + 1 < levelEnd ? k + 1 : -1;
            up.box = nodes_[k].box;
            up.live = nodes_[k].live;
            nodes_[k].parent = nodeCount_;
            if (up.right >= 0) {
                up.box = Enclose(up.box, nodes_[up.right].box);
                up.live += nodes_[up.right].live;
                nodes_[up.right].parent = nodeCount_;
            }
            ++nodeCount_;
        }
        levelStart = levelEnd;
        levelEnd = nodeCount_;
    }
    root_ = nodeCount_ - 1;
}

void BoxIndex::Grow(int32_t i, const Rect& box) {
    if (nodes_ == nullptr || i < 0 || i >= count_) return;
    boxes_[i] = RectUnion(boxes_[i], box);
    const Rect grown = boxes_[i];
    for (int32_t id = leafOf_[i]; id >= 0; id = nodes_[id].parent) {
        Node& node = nodes_[id];
        const Rect u = RectUnion(node.box, grown);
        if (u == node.box) break;  // the nodes above enclose it already
        node.box = u;
    }
}

void BoxIndex::Remove(int32_t i) {
    if (nodes_ == nullptr || i < 0 || i >= count_ || removed_[i] != 0) return;
    removed_[i] = 1;
    for (int32_t id = leafOf_[i]; id >= 0; id = nodes_[id].parent) --nodes_[id].live;
}

int32_t BoxIndex::CollectAfter(const Rect& q, int32_t after, int32_t* out) const {
    int32_t n = 0;
    ForEach(q, [&](int32_t i) {
        if (i > after) out[n++] = i;
        return true;
    });
    std::sort(out, out + n);
    return n;
}

void OrderedWalk::Start(const Rect& q, int32_t after) {
    last_ = after;
    pos_ = 0;
    hitCount_ = 0;
    if (!index_.indexed()) {
        scanAll_ = true;
        pos_ = after + 1;
        return;
    }
    if (!hitsTried_) {
        hitsTried_ = true;
        hits_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(std::max(index_.size(), 1)));
    }
    if (hits_ == nullptr) {
        scanAll_ = true;
        pos_ = after + 1;
        return;
    }
    scanAll_ = false;
    hitCount_ = index_.CollectAfter(q, after, hits_);
}

int32_t OrderedWalk::Next() {
    if (scanAll_) {
        if (pos_ >= index_.size()) return -1;
        last_ = pos_++;
        return last_;
    }
    if (pos_ >= hitCount_) return -1;
    last_ = hits_[pos_++];
    return last_;
}

}  // namespace zs
