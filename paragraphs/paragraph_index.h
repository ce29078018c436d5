// paragraph_index.h - a grid over the paragraph boxes, so that the passes of
// paragraph assembly look only at the paragraphs that lie near a box.
//
// The page is cut into square cells, about one paragraph per cell, and
// every paragraph (removed ones too, they keep their boxes) is registered
// in the cells its box covers.  Boxes only grow while the paragraphs are
// assembled, so a box that grows is registered in the cells it newly
// covers, and the cells of a paragraph are always those of its present
// box.  The index only decides which paragraphs are worth a look: every
// answer is the one a scan over the whole array gives, in the same order.
//
// When the index cannot be had (memory ran out, a box without area, where
// the geometric shortcuts below do not hold, or boxes so large and so many
// that registering them would take memory out of proportion to their
// number) the passes look at every paragraph in array order instead, with
// the same results.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "paragraphs/paragraphs.h"

namespace zs {

class ParagraphIndex {
public:
    ParagraphIndex() = default;
    ~ParagraphIndex() { Release(); }
    ParagraphIndex(const ParagraphIndex&) = delete;
    ParagraphIndex& operator=(const ParagraphIndex&) = delete;

    // Registers every record of Layout().paragraphs.  False (and not
    // ready) when memory runs out, some box has no area or the boxes would
    // need too many registrations.
    bool Build();
    // The same over any array of records that start with their box
    // (line records, say), `stride` bytes apart.
    bool BuildOver(const Rect* firstBox, size_t stride, int32_t count);
    // Whether the index is built over the paragraphs as they are now: a
    // compaction moves them, and the index is then no longer ready.
    bool ReadyForParagraphs() const {
        return ready_ && boxes_ == FirstParagraphBox() && records == Layout().paragraphs.count;
    }
    static const Rect* FirstParagraphBox() {
        const GrowArray<Paragraph>& ps = Layout().paragraphs;
        return ps.count > 0 ? &ps.items[0].box : nullptr;
    }
    void Invalidate() { ready_ = false; }
    // Releases the storage; the index is not ready afterwards.
    void Release();
    bool Ready() const { return ready_; }
    // Paragraph id's box has grown from `before` to its present box.  When
    // the new cells cannot be registered the index stops being ready.
    void Grew(int32_t id, const Rect& before);

    // Calls visit(id) once for every record whose box meets the closed
    // range [left, right] x [top, bottom], in no particular order, until
    // visit returns false.  False when stopped.  Only when ready.
    template <typename Visit>
    bool ForEachMeeting(const Rect& range, Visit&& visit) const;

    const Rect& BoxOf(int32_t id) const {
        return *reinterpret_cast<const Rect*>(reinterpret_cast<const char*>(boxes_) + stride_ * static_cast<size_t>(id));
    }
    // The extent of every box registered so far.
    const Rect& Extent() const { return extent_; }
    // Side of the square cells in pixels.
    int32_t CellSide() const { return int32_t{1} << shift_; }

    // Marks for the candidate scan and for sets of paragraphs, one entry
    // per record; a new mark value per use clears them all at once.
    int32_t NewScanMark() { return ++scanMark_; }
    int32_t NewSetMark() { return ++setMark_; }
    int32_t* scanMarks = nullptr;
    int32_t* setMarks = nullptr;
    int32_t* heap = nullptr;  // room for every record
    int32_t records = 0;

private:
    struct Node {
        int32_t id, next;
    };
    int32_t Col(int32_t x) const { return Clamp((static_cast<int64_t>(x) - originX_) >> shift_, cols_); }
    int32_t Row(int32_t y) const { return Clamp((static_cast<int64_t>(y) - originY_) >> shift_, rows_); }
    static int32_t Clamp(int64_t v, int32_t n) {
        return v < 0 ? 0 : (v >= n ? n - 1 : static_cast<int32_t>(v));
    }
    int64_t Cell(int32_t c, int32_t r) const { return static_cast<int64_t>(r) * cols_ + c; }
    bool Register(int32_t id, int32_t c, int32_t r);
    bool RegisterCells(int32_t id, int32_t c0, int32_t c1, int32_t r0, int32_t r1);
    bool Reserve(int32_t recordCount, int64_t cells);

    bool ready_ = false;
    const Rect* boxes_ = nullptr;  // the box of record 0
    size_t stride_ = 0;            // bytes from one record to the next
    int32_t originX_ = 0, originY_ = 0, shift_ = 3, cols_ = 0, rows_ = 0;
    Rect extent_{0, 0, 0, 0};
    int32_t* head_ = nullptr;  // per cell: first node, -1 for none
    int64_t headCapacity_ = 0;
    Node* nodes_ = nullptr;
    int64_t nodeCount_ = 0, nodeCapacity_ = 0, nodeLimit_ = 0;
    int32_t recordCapacity_ = 0;
    int32_t scanMark_ = 0, setMark_ = 0;
};

// The index of the present MergePara call over the paragraphs (its
// storage is kept between the passes and released with the scratch
// buffers), and the one over the line records that line grouping uses.
ParagraphIndex& ParaIndex();
ParagraphIndex& LineIndex();

// The candidates of one paragraph's turn in a pass that offers it the
// other paragraphs in array order: those whose boxes meet a window around
// it, each once, in increasing index order.  The window may change during
// the turn (the paragraph grows or changes kind); a record whose index
// the scan has passed is not offered again, as in a scan over the array.
// Without a ready index every record after the position is offered.
class CandidateScan {
public:
    explicit CandidateScan(ParagraphIndex& index) : index_(index) {}
    // Begins a turn with the records after `after` meeting `window`.
    void Begin(const Rect& window, int32_t after);
    // The window is now `window`: the records meeting it join.
    void Widen(const Rect& window);
    // Offers one record found otherwise (a nearest paragraph, say).
    void Offer(int32_t id);
    // The next candidate, -1 when there are none left.
    int32_t Next();

private:
    void Discover(const Rect& range);
    void Take(int32_t id);
    void Push(int32_t id);
    ParagraphIndex& index_;
    Rect window_{0, 0, 0, 0};
    int32_t position_ = -1;  // last record handed out
    int32_t mark_ = 0;
    int32_t queued_ = 0;     // heap entries
    bool everything_ = false;
};

// The closed range within `by` pixels of a box (by >= 0).
inline Rect Around(const Rect& box, int32_t by) {
    return Rect{box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// Calls visit(id) for the records meeting the part of the closed range
// `now` that lies outside the closed range `was` (inside it), until visit
// returns false; a record may come more than once.  Only when ready.
template <typename Visit>
bool ForEachNewlyMet(const ParagraphIndex& ix, const Rect& was, const Rect& now, Visit&& visit) {
    if (now.top < was.top && !ix.ForEachMeeting(Rect{now.left, now.top, now.right, was.top - 1}, visit))
        return false;
    if (now.bottom > was.bottom &&
        !ix.ForEachMeeting(Rect{now.left, was.bottom + 1, now.right, now.bottom}, visit))
        return false;
    if (now.left < was.left && !ix.ForEachMeeting(Rect{now.left, was.top, was.left - 1, was.bottom}, visit))
        return false;
    if (now.right > was.right && !ix.ForEachMeeting(Rect{was.right + 1, was.top, now.right, was.bottom}, visit))
        return false;
    return true;
}

// The same answers as OverlapsOther, ProtrudesInto and
// FindNearestParagraphs, from the index when it is ready.
bool IndexOverlapsOther(const Rect& u, int32_t ex1, int32_t ex2 = -1, int32_t ex3 = -1);
bool IndexProtrudesInto(const Rect& u, int32_t i, int32_t j);
NearestSlots IndexFindNearest(const Rect& subject, int32_t self, bool textOnly);
// The nearest record on one side with the filter `take(id)`: slot index
// and gap of FindNearestParagraphs for that side alone.
template <typename Take>
void IndexNearestOnSide(const Rect& subject, int32_t side, Take&& take, int32_t* index, int32_t* gap);

template <typename Visit>
bool ParagraphIndex::ForEachMeeting(const Rect& range, Visit&& visit) const {
    if (range.left > range.right || range.top > range.bottom) return true;
    const int32_t c0 = Col(range.left), c1 = Col(range.right), r0 = Row(range.top), r1 = Row(range.bottom);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            for (int32_t n = head_[Cell(c, r)]; n >= 0; n = nodes_[n].next) {
                const int32_t id = nodes_[n].id;
                const Rect& b = BoxOf(id);
                if (b.left > range.right || b.right < range.left || b.top > range.bottom || b.bottom < range.top)
                    continue;
                // Handed out in one cell only: the first cell of the range
                // that the box covers.
                if (c != (Col(b.left) > c0 ? Col(b.left) : c0) || r != (Row(b.top) > r0 ? Row(b.top) : r0))
                    continue;
                if (!visit(id)) return false;
            }
    return true;
}

template <typename Take>
void IndexNearestOnSide(const Rect& subject, int32_t side, Take&& take, int32_t* index, int32_t* gap) {
    *index = -1;
    *gap = 0;
    ParagraphIndex& ix = ParaIndex();
    const GrowArray<Paragraph>& ps = Layout().paragraphs;
    auto consider = [&](int32_t id) {
        if (!take(id) || RelativeSide(subject, ps[id].box) != side) return;
        const int32_t g = SideGap(side, subject, ps[id].box);
        if (*index < 0 || g < *gap || (g == *gap && id < *index)) {
            *index = id;
            *gap = g;
        }
    };
    if (!ix.ReadyForParagraphs()) {
        for (int32_t k = 0; k < ps.count; ++k) consider(k);
        return;
    }
    // A strip along the side, deepened until it holds a paragraph on that
    // side: every paragraph on that side within the strip's depth lies in
    // it, so the nearest one found is the nearest of all.  The strip stops
    // growing once it reaches past every box.
    const Rect& e = ix.Extent();
    for (int64_t d = ix.CellSide();; d *= 2) {
        Rect strip = subject;
        bool last = false;
        switch (side) {
            case SideLeft:
                last = subject.left - d <= e.left;
                strip.left = last ? std::min(e.left, subject.left) : static_cast<int32_t>(subject.left - d);
                strip.right = subject.left;
                break;
            case SideAbove:
                last = subject.top - d <= e.top;
                strip.top = last ? std::min(e.top, subject.top) : static_cast<int32_t>(subject.top - d);
                strip.bottom = subject.top;
                break;
            case SideRight:
                last = subject.right + d >= e.right;
                strip.right = last ? std::max(e.right, subject.right) : static_cast<int32_t>(subject.right + d);
                strip.left = subject.right;
                break;
            default:
                last = subject.bottom + d >= e.bottom;
                strip.bottom = last ? std::max(e.bottom, subject.bottom) : static_cast<int32_t>(subject.bottom + d);
                strip.top = subject.bottom;
                break;
        }
        ix.ForEachMeeting(strip, [&](int32_t id) {
            consider(id);
            return true;
        });
        if (*index >= 0 || last) return;
    }
}

}  // namespace zs
