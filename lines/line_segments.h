// line_segments.h - the passes that join pieces of text lines in
// lineArray, and the searches they share.  Every pass works on
// Layout().lineArray; they are declared here so that each can be run on its
// own over hand-made entries.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "lines/box_index.h"

namespace zs {

// An index over the live entries of lineArray, kept current by the passes
// as boxes grow and entries die.
class EntryIndex {
public:
    // Indexes lineArray as it is now; dead entries are left out.
    void Rebuild();
    // Entry i's box has grown.
    void Grew(int32_t i);
    // Entry i has died.
    void Died(int32_t i);
    const BoxIndex& boxes() const { return boxes_; }

private:
    BoxIndex boxes_;
};

// The nearest live entry on each side (0 left, 1 above, 2 right, 3 below)
// of an entry, with its gap; index -1 where there is none.
struct NearestEntries {
    int32_t index[4];
    int32_t gap[4];
};

// True when some live entry other than i and j, not of kind 7, 8 or 9,
// overlaps u without containing it: joining i and j into u would swallow
// part of it.
bool UnionBlocked(const Rect& u, int32_t i, int32_t j);
bool UnionBlocked(const Rect& u, int32_t i, int32_t j, const EntryIndex& index);

// The nearest entries beside each entry, remembered between joins.  A
// pass that weighs an entry against many pieces in turn asks each time
// which entries lie above and below (or left and right of) both; the
// answers only change when something is joined, so they are kept until
// then.  Without room for the memo every question is searched afresh.
class NearestMemo {
public:
    NearestMemo(int32_t n, const EntryIndex& index);
    ~NearestMemo();
    NearestMemo(const NearestMemo&) = delete;
    NearestMemo& operator=(const NearestMemo&) = delete;

    // An entry grew or died: every remembered answer may be stale.
    void Forget() { ++epoch_; }
    // The nearest live entry on `side` of entry i, or -1.
    int32_t Near(int32_t i, int32_t side);
    // Whether entries i and j share their nearest entry on side a or on
    // side b.
    bool ShareNeighbour(int32_t i, int32_t j, int32_t a, int32_t b);

private:
    const EntryIndex& index_;
    int32_t* stamp_ = nullptr;  // epoch of each remembered answer, 4 per entry
    int32_t* near_ = nullptr;
    int32_t epoch_ = 0;
};

// UnionBlocked for the unions of one entry (the one a pass grows) with the
// pieces beside it.  The live entries touching that entry's box are kept
// as the box grows, so that a test reads only those and the entries beside
// the piece, not every entry along a long line.  Without an index or room
// it asks UnionBlocked.
class UnionTest {
public:
    UnionTest(const EntryIndex& index, int32_t n);
    ~UnionTest();
    UnionTest(const UnionTest&) = delete;
    UnionTest& operator=(const UnionTest&) = delete;

    // Entry i is the one whose unions are tested from now on.
    void Focus(int32_t i);
    // UnionBlocked(u, i, j) for the entry i in focus.
    bool Blocked(const Rect& u, int32_t j);

private:
    const EntryIndex& index_;
    int32_t* touching_ = nullptr;  // live entries touching box_ when found
    int32_t count_ = 0;
    int32_t focus_ = -1;
    bool ready_ = false;
    Rect box_{};  // the focus entry's box when touching_ was brought up to date
};

NearestEntries FindNearestEntries(int32_t i);
NearestEntries FindNearestEntries(int32_t i, const EntryIndex& index);
// The nearest live entry on one side of entry i alone (as in
// FindNearestEntries), or -1.
int32_t NearestEntryOnSide(int32_t i, int32_t side, const EntryIndex& index);

// merge_line_segment.cpp
void MergeOverlappingEntries();
// One pass; true when it joined anything (the dead entries then remain
// until the caller compacts).
bool JoinLinePieces();

// merge_short_rows.cpp (pages of rows or columns of small marks)
void MergeShortRows();
void MergeShortColumns();

// absorb_thin_rules.cpp
void AbsorbThinRows();
void AbsorbThinColumns();
// Merges every pair of overlapping live entries, giving the merged entry
// `kind`, until none overlap.
void MergeAllOverlapping(uint8_t kind);

}  // namespace zs
