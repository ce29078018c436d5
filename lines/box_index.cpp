// box_index.cpp - a bounding-box tree or a grid of cells over the boxes of
// a list.
//
// Tree: the boxes are ordered along a Z-shaped curve through their
// centres, so that neighbours on the page are neighbours in the order; runs
// of a few boxes form the leaves and every node above joins two
// neighbouring nodes and keeps the union of the boxes below it, so a query
// descends only into nodes its box touches.  A box that grows widens its
// leaf and the nodes above it.
//
// Grid: the page is cut into cells of about the mean box size and every
// box is filed in each cell it covers, so a query reads only the cells
// under its box, however large the page.  A box that grows is filed in the
// cells it has grown into.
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
    ZsFree(cellHead_);
    ZsFree(linkBox_);
    ZsFree(linkNext_);
    ZsFree(span_);
    ZsFree(wide_);
    ZsFree(wideList_);
    cellHead_ = linkBox_ = linkNext_ = wideList_ = nullptr;
    span_ = nullptr;
    wide_ = nullptr;
    linkCount_ = linkRoom_ = 0;
    cols_ = rows_ = 0;
    wideCount_ = 0;
    gridLost_ = false;
    bounds_ = Rect{};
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

bool BoxIndex::Build(const Rect* boxes, int32_t n, IndexShape shape) {
    Release();
    count_ = n > 0 ? n : 0;
    if (count_ == 0) return true;
    if (!gIndexEnabled) return false;
    if (shape == IndexShape::Grid) {
        boxes_ = ZsAllocArray<Rect>(static_cast<std::size_t>(count_));
        removed_ = ZsAllocZeroed<uint8_t>(static_cast<std::size_t>(count_));
        GridOutcome outcome = GridOutcome::NoMemory;
        if (boxes_ != nullptr && removed_ != nullptr) {
            for (int32_t i = 0; i < count_; ++i) boxes_[i] = boxes[i];
            outcome = BuildGrid();
        }
        if (outcome == GridOutcome::Built) return true;
        Release();
        count_ = n;
        if (outcome == GridOutcome::NoMemory) return false;
        // Crowded: built as a tree below.
    }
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
    if (cellHead_ != nullptr && i >= 0 && i < count_) {
        boxes_[i] = RectUnion(boxes_[i], box);
        bounds_ = RectUnion(bounds_, boxes_[i]);
        if (!gridLost_) GrowInGrid(i);
        return;
    }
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
    if (cellHead_ != nullptr && i >= 0 && i < count_) {
        removed_[i] = 1;
        return;
    }
    if (nodes_ == nullptr || i < 0 || i >= count_ || removed_[i] != 0) return;
    removed_[i] = 1;
    for (int32_t id = leafOf_[i]; id >= 0; id = nodes_[id].parent) --nodes_[id].live;
}

// The grid is laid over the boxes as built.  Its cells take the mean
// width and height of the boxes, so that a box lies in a few cells and a
// cell holds a few boxes; on a sparse page the cells are widened until
// there are not many more of them than twice the boxes.
BoxIndex::GridOutcome BoxIndex::BuildGrid() {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    int64_t sumW = 0, sumH = 0;
    for (int32_t i = 0; i < count_; ++i) {
        const Rect& b = boxes_[i];
        minX = std::min<int64_t>(minX, b.left);
        minY = std::min<int64_t>(minY, b.top);
        maxX = std::max<int64_t>(maxX, b.right);
        maxY = std::max<int64_t>(maxY, b.bottom);
        sumW += std::max<int64_t>(int64_t{b.right} - b.left, 0) + 1;
        sumH += std::max<int64_t>(int64_t{b.bottom} - b.top, 0) + 1;
        bounds_ = i == 0 ? b : RectUnion(bounds_, b);
    }
    originX_ = minX;
    originY_ = minY;
    cellW_ = std::max<int64_t>(sumW / count_, 1);
    cellH_ = std::max<int64_t>(sumH / count_, 1);
    const int64_t spanX = maxX - minX + 1, spanY = maxY - minY + 1;
    const int64_t limit = 2 * int64_t{count_} + 64;
    for (;;) {
        const int64_t cols = (spanX + cellW_ - 1) / cellW_, rows = (spanY + cellH_ - 1) / cellH_;
        if (cols * rows <= limit) {
            cols_ = static_cast<int32_t>(cols);
            rows_ = static_cast<int32_t>(rows);
            break;
        }
        if (cols >= rows)
            cellW_ *= 2;
        else
            cellH_ *= 2;
    }
    const std::size_t un = static_cast<std::size_t>(count_);
    span_ = ZsAllocArray<CellSpan>(un);
    wide_ = ZsAllocZeroed<uint8_t>(un);
    wideList_ = ZsAllocArray<int32_t>(un);
    cellHead_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
    if (span_ == nullptr || wide_ == nullptr || wideList_ == nullptr || cellHead_ == nullptr)
        return GridOutcome::NoMemory;
    for (int64_t c = 0; c < int64_t{cols_} * rows_; ++c) cellHead_[c] = -1;
    int64_t links = 0;
    for (int32_t i = 0; i < count_; ++i) {
        span_[i] = SpanOf(boxes_[i]);
        const CellSpan& sp = span_[i];
        const int64_t cells = int64_t{sp.x1 - sp.x0 + 1} * (sp.y1 - sp.y0 + 1);
        if (cells <= kMaxCellsPerBox) links += cells;
    }
    linkRoom_ = links + links / 4 + 16;
    if (linkRoom_ > INT32_MAX) return GridOutcome::Crowded;
    linkBox_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(linkRoom_));
    linkNext_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(linkRoom_));
    if (linkBox_ == nullptr || linkNext_ == nullptr) return GridOutcome::NoMemory;
    for (int32_t i = 0; i < count_; ++i) {
        const CellSpan& sp = span_[i];
        if (int64_t{sp.x1 - sp.x0 + 1} * (sp.y1 - sp.y0 + 1) > kMaxCellsPerBox) {
            wide_[i] = 1;
            wideList_[wideCount_++] = i;
        } else {
            AddToCells(i, sp, nullptr);  // room was counted above
        }
    }
    if (wideCount_ > kMaxWide) return GridOutcome::Crowded;
    for (int64_t c = 0; c < int64_t{cols_} * rows_; ++c) {
        int32_t boxesHere = 0;
        for (int32_t l = cellHead_[c]; l >= 0; l = linkNext_[l])
            if (++boxesHere > kCrowdedCell) return GridOutcome::Crowded;
    }
    return GridOutcome::Built;
}

// The cells a box covers; parts beyond the grid fall to its border cells.
BoxIndex::CellSpan BoxIndex::SpanOf(const Rect& b) const {
    auto cell = [](int64_t v, int64_t origin, int64_t size, int32_t n) {
        const int64_t c = (v - origin) / size;  // truncation keeps the order of v
        return static_cast<int32_t>(c < 0 ? 0 : (c >= n ? n - 1 : c));
    };
    // A box given with its corners swapped still covers the cells between them.
    const int32_t l = std::min(b.left, b.right), r = std::max(b.left, b.right);
    const int32_t t = std::min(b.top, b.bottom), u = std::max(b.top, b.bottom);
    return CellSpan{cell(l, originX_, cellW_, cols_), cell(t, originY_, cellH_, rows_),
                    cell(r, originX_, cellW_, cols_), cell(u, originY_, cellH_, rows_)};
}

// Files box i in the cells of `span`, leaving out those of `skip` (the
// cells it lies in already).  False when the links cannot grow.
bool BoxIndex::AddToCells(int32_t i, const CellSpan& span, const CellSpan* skip) {
    for (int32_t cy = span.y0; cy <= span.y1; ++cy) {
        for (int32_t cx = span.x0; cx <= span.x1; ++cx) {
            if (skip != nullptr && cx >= skip->x0 && cx <= skip->x1 && cy >= skip->y0 && cy <= skip->y1)
                continue;
            if (linkCount_ == linkRoom_) {
                const int64_t room = 2 * linkRoom_;
                if (room > INT32_MAX) return false;  // links are counted in 32 bits
                int32_t* b = static_cast<int32_t*>(ZsRealloc(linkBox_, static_cast<std::size_t>(room) * sizeof(int32_t)));
                if (b == nullptr) return false;
                linkBox_ = b;
                int32_t* nx = static_cast<int32_t*>(ZsRealloc(linkNext_, static_cast<std::size_t>(room) * sizeof(int32_t)));
                if (nx == nullptr) return false;
                linkNext_ = nx;
                linkRoom_ = room;
            }
            // New links go in front: a walk under way in this cell does
            // not meet them.
            const int64_t cell = static_cast<int64_t>(cy) * cols_ + cx;
            linkBox_[linkCount_] = i;
            linkNext_[linkCount_] = cellHead_[cell];
            cellHead_[cell] = static_cast<int32_t>(linkCount_);
            ++linkCount_;
        }
    }
    return true;
}

// Box i has grown: file it in the cells it has grown into, or move it to
// the plain list once it covers too many.
void BoxIndex::GrowInGrid(int32_t i) {
    if (wide_[i] != 0) return;
    const CellSpan old = span_[i];
    const CellSpan now = SpanOf(boxes_[i]);
    if (now.x0 == old.x0 && now.y0 == old.y0 && now.x1 == old.x1 && now.y1 == old.y1) return;
    if (int64_t{now.x1 - now.x0 + 1} * (now.y1 - now.y0 + 1) > kMaxCellsPerBox) {
        wide_[i] = 1;
        wideList_[wideCount_++] = i;
        return;
    }
    if (!AddToCells(i, now, &old)) {
        gridLost_ = true;  // from now on every query reads every box
        return;
    }
    span_[i] = now;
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

int32_t BoxIndex::CollectNew(const Rect& grown, const Rect& old, int32_t after, int32_t* out) const {
    int32_t n = 0;
    ForEachAround(grown, old, [&](int32_t i) {
        if (i > after) out[n++] = i;
        return true;
    });
    std::sort(out, out + n);
    return n;
}

void OrderedWalk::Start(const Rect& q, int32_t after) {
    box_ = q;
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

void OrderedWalk::Regrow(const Rect& q) {
    const bool encloses = q.left <= box_.left && q.top <= box_.top && box_.right <= q.right &&
                          box_.bottom <= q.bottom;
    if (scanAll_ || !index_.indexed() || !encloses) {
        Start(q, last_);
        return;
    }
    if (!freshTried_) {
        freshTried_ = true;
        fresh_ = ZsAllocArray<int32_t>(static_cast<std::size_t>(std::max(index_.size(), 1)));
    }
    if (fresh_ == nullptr) {
        Start(q, last_);
        return;
    }
    // The entries still to come touch the old box, the new ones only the
    // grown part: two ascending lists without common entries.
    const int32_t kept = hitCount_ - pos_;
    std::copy(hits_ + pos_, hits_ + hitCount_, hits_);
    const int32_t added = index_.CollectNew(q, box_, last_, fresh_);
    int32_t a = kept - 1, b = added - 1;
    for (int32_t w = kept + added - 1; b >= 0; --w) {
        if (a >= 0 && hits_[a] > fresh_[b])
            hits_[w] = hits_[a--];
        else
            hits_[w] = fresh_[b--];
    }
    pos_ = 0;
    hitCount_ = kept + added;
    box_ = q;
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
