// paragraph_index.cpp - the grid over the paragraph boxes and the queries
// the passes ask it: what meets a box, what lies nearest on each side.
#include "paragraphs/paragraph_index.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

namespace zs {

namespace {

constexpr int32_t kMinShift = 3;   // cells of 8 pixels at least
// Registrations allowed per record, and beyond that for the whole index.
constexpr int64_t kRegistrationsPerRecord = 32;
constexpr int64_t kSpareRegistrations = 1 << 16;
constexpr int32_t kMaxShift = 24;  // and 2^24 at most

// Cells about one paragraph each over a w x h extent, as a power of two.
int32_t CellShift(int64_t w, int64_t h, int64_t count) {
    if (count < 1) count = 1;
    // In floating point: a 20000 x 20000 page has 4e8 pixels.
    const double side = std::sqrt(static_cast<double>(w) * static_cast<double>(h) / static_cast<double>(count));
    int32_t shift = kMinShift;
    while (shift < kMaxShift && static_cast<double>(int64_t{1} << shift) < side) ++shift;
    return shift;
}

template <typename T>
bool GrowTo(T*& items, int64_t& capacity, int64_t want) {
    if (want <= capacity) return true;
    T* grown = ZsAllocArray<T>(static_cast<size_t>(want));
    if (grown == nullptr) return false;
    ZsFree(items);
    items = grown;
    capacity = want;
    return true;
}

ParagraphIndex gIndex, gLineIndex;

}  // namespace

ParagraphIndex& ParaIndex() { return gIndex; }
ParagraphIndex& LineIndex() { return gLineIndex; }

bool ParagraphIndex::Reserve(int32_t recordCount, int64_t cells) {
    if (recordCount > recordCapacity_) {
        // Grown all at once so that the passes of one call need few
        // allocations.
        const int32_t want = std::max(recordCount, 256);
        ZsFree(scanMarks);
        ZsFree(setMarks);
        ZsFree(heap);
        scanMarks = ZsAllocZeroed<int32_t>(static_cast<size_t>(want));
        setMarks = ZsAllocZeroed<int32_t>(static_cast<size_t>(want));
        heap = ZsAllocArray<int32_t>(static_cast<size_t>(want));
        scanMark_ = setMark_ = 0;
        if (scanMarks == nullptr || setMarks == nullptr || heap == nullptr) {
            Release();
            return false;
        }
        recordCapacity_ = want;
    }
    if (!GrowTo(head_, headCapacity_, std::max<int64_t>(cells, 256))) return false;
    // Most boxes cover a few cells; more nodes are taken as needed.
    return GrowTo(nodes_, nodeCapacity_, std::max<int64_t>(4 * static_cast<int64_t>(recordCount), 1024));
}

void ParagraphIndex::Release() {
    ZsFree(scanMarks);
    ZsFree(setMarks);
    ZsFree(heap);
    ZsFree(head_);
    ZsFree(nodes_);
    scanMarks = setMarks = heap = head_ = nullptr;
    nodes_ = nullptr;
    headCapacity_ = nodeCapacity_ = nodeCount_ = 0;
    recordCapacity_ = records = 0;
    scanMark_ = setMark_ = 0;
    ready_ = false;
}

bool ParagraphIndex::Register(int32_t id, int32_t c, int32_t r) {
    // Boxes that each cover much of the page (nested frames, say) would
    // need far more registrations than there are records; the passes then
    // do without the grid rather than take memory out of proportion.
    if (nodeCount_ >= nodeLimit_) return false;
    if (nodeCount_ == nodeCapacity_) {
        // Grow by half, keeping the nodes.
        const int64_t want = nodeCapacity_ + nodeCapacity_ / 2 + 1;
        if (want > INT32_MAX) return false;
        Node* grown = ZsAllocArray<Node>(static_cast<size_t>(want));
        if (grown == nullptr) return false;
        std::copy(nodes_, nodes_ + nodeCount_, grown);
        ZsFree(nodes_);
        nodes_ = grown;
        nodeCapacity_ = want;
    }
    int32_t& head = head_[Cell(c, r)];
    nodes_[nodeCount_] = Node{id, head};
    head = static_cast<int32_t>(nodeCount_++);
    return true;
}

bool ParagraphIndex::RegisterCells(int32_t id, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            if (!Register(id, c, r)) return false;
    return true;
}

bool ParagraphIndex::Build() {
    static_assert(offsetof(Paragraph, box) == 0, "a paragraph starts with its box");
    return BuildOver(FirstParagraphBox(), sizeof(Paragraph), Layout().paragraphs.count);
}

bool ParagraphIndex::BuildOver(const Rect* firstBox, size_t stride, int32_t count) {
    ready_ = false;
    boxes_ = firstBox;
    stride_ = stride;
    records = count;
    Rect e{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t id = 0; id < count; ++id) {
        const Rect& b = BoxOf(id);
        // The shortcuts of the passes hold for boxes with area; the
        // paragraphs of a page always have it (unions of ink boxes).
        if (b.right <= b.left || b.bottom <= b.top) return false;
        e = RectUnion(e, b);
    }
    if (count == 0) e = Rect{0, 0, 0, 0};
    extent_ = e;
    const int64_t w = static_cast<int64_t>(e.right) - e.left + 1, h = static_cast<int64_t>(e.bottom) - e.top + 1;
    shift_ = CellShift(w, h, count);
    cols_ = static_cast<int32_t>(((w - 1) >> shift_) + 1);
    rows_ = static_cast<int32_t>(((h - 1) >> shift_) + 1);
    originX_ = e.left;
    originY_ = e.top;
    const int64_t cells = static_cast<int64_t>(cols_) * rows_;
    if (!Reserve(count, cells)) {
        records = count;  // the scans still look at every record
        return false;
    }
    std::fill(head_, head_ + cells, -1);
    nodeCount_ = 0;
    nodeLimit_ = kRegistrationsPerRecord * static_cast<int64_t>(count) + kSpareRegistrations;
    for (int32_t id = 0; id < count; ++id) {
        const Rect& b = BoxOf(id);
        if (!RegisterCells(id, Col(b.left), Col(b.right), Row(b.top), Row(b.bottom))) return false;
    }
    ready_ = true;
    return true;
}

void ParagraphIndex::Grew(int32_t id, const Rect& before) {
    if (!ready_) return;
    const Rect& b = BoxOf(id);
    extent_ = RectUnion(extent_, b);
    const int32_t oc0 = Col(before.left), oc1 = Col(before.right), or0 = Row(before.top), or1 = Row(before.bottom);
    const int32_t nc0 = Col(b.left), nc1 = Col(b.right), nr0 = Row(b.top), nr1 = Row(b.bottom);
    bool ok = true;
    for (int32_t r = nr0; ok && r <= nr1; ++r) {
        if (r < or0 || r > or1) {
            ok = RegisterCells(id, nc0, nc1, r, r);
        } else {
            ok = RegisterCells(id, nc0, oc0 - 1, r, r) && RegisterCells(id, oc1 + 1, nc1, r, r);
        }
    }
    if (!ok) ready_ = false;
}

void CandidateScan::Begin(const Rect& window, int32_t after) {
    position_ = after;
    queued_ = 0;
    everything_ = !index_.Ready();
    if (everything_) return;
    mark_ = index_.NewScanMark();
    window_ = window;
    Discover(window);
}

void CandidateScan::Push(int32_t id) {
    index_.scanMarks[id] = mark_;
    index_.heap[queued_++] = id;
    std::push_heap(index_.heap, index_.heap + queued_, std::greater<int32_t>());
}

void CandidateScan::Take(int32_t id) {
    if (id > position_ && index_.scanMarks[id] != mark_) Push(id);
}

void CandidateScan::Discover(const Rect& range) {
    index_.ForEachMeeting(range, [&](int32_t id) {
        Take(id);
        return true;
    });
}

void CandidateScan::Widen(const Rect& w) {
    if (everything_ || !index_.Ready()) return;
    const Rect& o = window_;
    if (w.left <= o.left && w.top <= o.top && w.right >= o.right && w.bottom >= o.bottom) {
        // Only the ground the window newly covers.
        ForEachNewlyMet(index_, o, w, [&](int32_t id) {
            Take(id);
            return true;
        });
    } else {
        Discover(w);
    }
    window_ = w;
}

void CandidateScan::Offer(int32_t id) {
    if (everything_ || !index_.Ready()) return;
    Take(id);
}

int32_t CandidateScan::Next() {
    // An index that broke during the turn (memory) leaves every later
    // record to be looked at.
    if (!everything_ && !index_.Ready()) everything_ = true;
    if (everything_) {
        if (position_ + 1 >= index_.records) return -1;
        return ++position_;
    }
    if (queued_ == 0) return -1;
    std::pop_heap(index_.heap, index_.heap + queued_, std::greater<int32_t>());
    position_ = index_.heap[--queued_];
    return position_;
}

bool IndexOverlapsOther(const Rect& u, int32_t ex1, int32_t ex2, int32_t ex3) {
    ParagraphIndex& ix = ParaIndex();
    if (!ix.ReadyForParagraphs()) return OverlapsOther(u, ex1, ex2, ex3);
    const Paragraph* ps = Layout().paragraphs.items;
    return !ix.ForEachMeeting(u, [&](int32_t k) {
        if (k == ex1 || k == ex2 || k == ex3 || ps[k].kind == ParaRemoved) return true;
        return !StrictOverlap(u, ps[k].box);
    });
}

bool IndexProtrudesInto(const Rect& u, int32_t i, int32_t j) {
    ParagraphIndex& ix = ParaIndex();
    if (!ix.ReadyForParagraphs()) return ProtrudesInto(u, i, j);
    const Paragraph* ps = Layout().paragraphs.items;
    return !ix.ForEachMeeting(u, [&](int32_t k) {
        if (k == i || k == j || ps[k].kind == ParaRemoved) return true;
        return !(StrictOverlap(u, ps[k].box) && !Inside(ps[k].box, u));
    });
}

NearestSlots IndexFindNearest(const Rect& subject, int32_t self, bool textOnly) {
    if (!ParaIndex().ReadyForParagraphs()) return FindNearestParagraphs(subject, self, textOnly);
    const Paragraph* ps = Layout().paragraphs.items;
    NearestSlots n{{-1, -1, -1, -1}, {0, 0, 0, 0}};
    auto take = [&](int32_t k) {
        const int32_t kind = ps[k].kind;
        return k != self && kind != ParaRemoved && (!textOnly || (kind >= ParaHText && kind <= ParaText));
    };
    for (int32_t s = 0; s < 4; ++s) IndexNearestOnSide(subject, s, take, &n.index[s], &n.gap[s]);
    return n;
}

}  // namespace zs
