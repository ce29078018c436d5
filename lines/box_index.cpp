// box_index.cpp - a bounding-box tree over the boxes of a list.
//
// The boxes are split in halves by the position of their centres along the
// wider spread, down to leaves of a few boxes; every node keeps the union of
// the boxes below it, so a query descends only into nodes its box touches.
// A box that grows widens its leaf and the nodes above it.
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
    count_ = 0;
}

bool BoxIndex::Build(const Rect* boxes, int32_t n) {
    Release();
    count_ = n > 0 ? n : 0;
    if (count_ == 0) return true;
    if (!gIndexEnabled) return false;
    const std::size_t un = static_cast<std::size_t>(count_);
    boxes_ = ZsAllocArray<Rect>(un);
    order_ = ZsAllocArray<int32_t>(un);
    leafOf_ = ZsAllocArray<int32_t>(un);
    removed_ = ZsAllocZeroed<uint8_t>(un);
    // Halving ranges of more than kLeafSize boxes leaves at most n / 2
    // leaves, so 2n + 1 nodes are always enough.
    nodes_ = ZsAllocArray<Node>(2 * un + 1);
    if (boxes_ == nullptr || order_ == nullptr || leafOf_ == nullptr || removed_ == nullptr ||
        nodes_ == nullptr) {
        Release();
        count_ = n;
        return false;
    }
    for (int32_t i = 0; i < count_; ++i) {
        boxes_[i] = boxes[i];
        order_[i] = i;
    }
    BuildRange(0, count_, -1);
    return true;
}

int32_t BoxIndex::BuildRange(int32_t lo, int32_t hi, int32_t parent) {
    const int32_t id = nodeCount_++;
    Node& node = nodes_[id];
    node.parent = parent;
    node.live = hi - lo;
    node.box = boxes_[order_[lo]];
    // Spread of the centres (kept doubled, as sums, to stay exact).
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int32_t k = lo; k < hi; ++k) {
        const Rect& b = boxes_[order_[k]];
        node.box = RectUnion(node.box, b);
        const int64_t cx = int64_t{b.left} + b.right;
        const int64_t cy = int64_t{b.top} + b.bottom;
        minX = std::min(minX, cx);
        maxX = std::max(maxX, cx);
        minY = std::min(minY, cy);
        maxY = std::max(maxY, cy);
    }
    if (hi - lo <= kLeafSize) {
        node.lo = lo;
        node.hi = hi;
        node.left = node.right = -1;
        for (int32_t k = lo; k < hi; ++k) leafOf_[order_[k]] = id;
        return id;
    }
    const bool alongX = (maxX - minX) >= (maxY - minY);
    const Rect* boxes = boxes_;
    // A strict total order (centre, then index): the halves are the same
    // on every platform.
    auto before = [boxes, alongX](int32_t a, int32_t b) {
        const Rect& ra = boxes[a];
        const Rect& rb = boxes[b];
        const int64_t ka = alongX ? int64_t{ra.left} + ra.right : int64_t{ra.top} + ra.bottom;
        const int64_t kb = alongX ? int64_t{rb.left} + rb.right : int64_t{rb.top} + rb.bottom;
        return ka != kb ? ka < kb : a < b;
    };
    const int32_t mid = lo + (hi - lo) / 2;
    std::nth_element(order_ + lo, order_ + mid, order_ + hi, before);
    nodes_[id].lo = -1;
    nodes_[id].hi = -1;
    const int32_t l = BuildRange(lo, mid, id);
    const int32_t r = BuildRange(mid, hi, id);
    nodes_[id].left = l;
    nodes_[id].right = r;
    return id;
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
