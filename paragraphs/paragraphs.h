// paragraphs.h - what paragraph assembly offers the driver: lines into
// paragraphs, pictures and tables in `outRegions`, the final filtering and
// reading order, and the row-band consolidation of mode 2.
//
// The steps below the driver's three calls are declared here too, so that
// each can be run on its own over a hand-made `paragraphs` array.  They
// all work on Layout().paragraphs and Layout().looseRegions and read the
// page through Layout().imageRows.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// 1 on success, 0 when memory runs out.
int32_t MergePara();

// Drops small regions, settles the last kinds and sorts into reading order.
void FinalizeRegions();

// Fuses all regions that share rows into horizontal bands; returns 0.
int32_t MergeRowBands();

// ---------------------------------------------------------------------
// Paragraph records and shared helpers (paragraph_helpers.cpp).
// ---------------------------------------------------------------------

// Paragraph kinds beyond the block kinds they come from: a picture is a
// large block, text of undetermined orientation a character-sized record.
inline constexpr int32_t ParaRemoved = KindRemoved;
inline constexpr int32_t ParaPicture = KindLarge;
inline constexpr int32_t ParaRule = KindRule;
inline constexpr int32_t ParaTable = KindTable;
inline constexpr int32_t ParaHText = KindHLine;
inline constexpr int32_t ParaVText = KindVLine;
inline constexpr int32_t ParaText = KindChar;

// Mean size of the member lines across the reading direction.
inline int32_t MeanSize(const Paragraph& p) { return p.sizeSum / (p.lineCount > 0 ? p.lineCount : 1); }
// Mean gap between consecutive lines, 0 when no gap was ever added.  (A
// paragraph with a gap sum has at least two lines; the divisor is kept at
// 1 or more all the same.)
inline int32_t MeanGap(const Paragraph& p) {
    return p.gapSum != 0 ? p.gapSum / (p.lineCount > 2 ? p.lineCount - 1 : 1) : 0;
}
// The line pitch to expect: the mean gap, or the line size without one.
inline int32_t Spacing(const Paragraph& p) { return p.gapSum != 0 ? MeanGap(p) : MeanSize(p); }

// Size of one line record across the reading direction `orientation`
// (4 horizontal, 5 vertical, or any other kind code).
int32_t LineSize(const RegionRecord& line, int32_t orientation);

// Boxes sharing at least one pixel inside both (borders excluded).
inline bool StrictOverlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// Boxes overlapping or touching.
inline bool InclusiveOverlap(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
// Box `inner` lies within `outer` (shared edges allowed).
inline bool Inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}
// Box `inner` lies within `outer` widened by `margin` on every side.
inline bool InsideWidened(const Rect& inner, const Rect& outer, int32_t margin) {
    return inner.left >= outer.left - margin && inner.right <= outer.right + margin &&
           inner.top >= outer.top - margin && inner.bottom <= outer.bottom + margin;
}
// Area of a box in 64 bits: a page of 20000 x 20000 pixels has areas up to
// 4e8, and sums or multiples of them overflow 32 bits.
inline int64_t Area(const Rect& r) { return static_cast<int64_t>(r.Width()) * r.Height(); }

// The nearest paragraph on each side of a box: slot s holds the index of
// the paragraph lying on side s (-1 for none) and its gap.
struct NearestSlots {
    int32_t index[4];
    int32_t gap[4];
};
// Tests every live paragraph other than `self` (-1: none excluded) in array
// order; a strictly smaller gap replaces the slot, so ties keep the lowest
// index.  textOnly restricts the search to kinds 4, 5 and 6.
NearestSlots FindNearestParagraphs(const Rect& subject, int32_t self, bool textOnly);

// Removes the paragraphs of kind 0, keeping the order of the others.
void CompactParagraphs();

// Some live paragraph other than the excluded ones (-1 entries ignored)
// strictly overlaps u.
bool OverlapsOther(const Rect& u, int32_t ex1, int32_t ex2 = -1, int32_t ex3 = -1);
// Some live paragraph other than i and j strictly overlaps u without lying
// inside it.
bool ProtrudesInto(const Rect& u, int32_t i, int32_t j);

// MeasureTextLines on the box, with the scratch buffers: the statistics of
// its ink bands (rows when horizontal).  False when a buffer cannot be had.
struct LineRunStats;
bool MeasureBox(LineRunStats* stats, const Rect& box, bool horizontal);

// The ink bands of the box (rows when horizontal) have the expected mean
// length and a small spread.  False when the measurement cannot be made.
bool LineFits(const Rect& box, int32_t expected, bool horizontal);

// For b beside a (side 2: right of a, side 0: left of a): nothing lies
// between the boxes, and the rows that are blank within b are nearly the
// rows that are blank over the whole span of both.  ColumnsAgree: the same
// for b above (side 1) or below (side 3) a, with columns.
bool RowsAgree(const Rect& a, const Rect& b, int32_t side);
bool ColumnsAgree(const Rect& a, const Rect& b, int32_t side);

// Scratch profile buffers shared by the steps, grown on demand and kept
// for the whole MergePara call so that the passes do not allocate in their
// inner loops.  Null when memory runs out.  ReleaseScratch also releases
// the grid over the paragraph boxes (paragraph_index.h).
int32_t* ScratchBuffer(int32_t slot, int32_t entries);
inline constexpr int32_t kScratchSlots = 3;
void ReleaseScratch();

// The row (column) profile of a box into scratch slot `slot`; null when
// the buffer cannot be had.  Boxes with no rows (columns) give a buffer
// with no entries filled.
int32_t* BoxRowProfile(const Rect& box, int32_t slot);
int32_t* BoxColumnProfile(const Rect& box, int32_t slot);

// ---------------------------------------------------------------------
// The steps of MergePara, in the order they run.
// ---------------------------------------------------------------------

// Moves the loose marks (kinds 7, 8, 9) of lineArray into looseRegions,
// dropping the smallest.  Cannot fail in practice: false when looseRegions
// cannot grow.
bool SplitLineArray();
// Groups the lines of lineArray into paragraphs; empties lineArray.
bool GroupLines();

// Stacks paragraphs of the same orientation line over line.
bool MergeParagraphs();
// Joins single lines, tables and pictures to an adjacent fragment.
void JoinSmallParagraphs();
// The kind of the join of P with Q lying on side `side` of it at gap a, or
// -1 when they do not join.
int32_t JoinedKind(const Paragraph& p, const Paragraph& q, int32_t side, int32_t a);
// A quick test before the side is worked out: false only when JoinedKind
// cannot accept the pair, because every rule that could apply limits the
// gap and Q lies at least that far from P along both axes, or because Q
// lies on no side where a rule without a limit applies.
bool MayJoin(const Paragraph& p, const Paragraph& q);
// Joins pieces of one text block lying side by side (or one above the
// other for vertical text).
void JoinNeighborFragments();
// One fragment join of JoinNeighborFragments: S (index s) with the
// paragraph in slot `side` of the settled neighbour slots x.  True when
// joined.
bool JoinFragment(int32_t s, const NearestSlots& x, int32_t side);

// The consolidation rounds.  False when memory runs out.
bool FirstConsolidationRound();
bool SecondConsolidationRound();
// Attaches the loose marks to the paragraphs that contain, border or
// overlap them.
void AbsorbLooseRegions();
// Stacks a paragraph on the one right above or below it (left or right
// for vertical text) when their edges and line pitch agree.
void StackParagraphs();
// Joins a paragraph with a piece lying along its lines.
void JoinAlongLines();
// Settles overlapping paragraphs: pictures swallow what they overlap, text
// paragraphs fuse, tables clear what lies inside them.  False when memory
// runs out.
bool ResolveOverlaps();
// Removes paragraphs lying within another.
void DropContainedParagraphs();
// Lets text paragraphs of three lines or more swallow the neighbours that
// continue them.  False when memory runs out.
bool ExtendParagraphs();
// Longest run of blank entries (5 pixels or fewer) that ink follows.
int32_t BlankRun(const int32_t* profile, int32_t n);

// Sets each paragraph's kind from the ink bands of its box.  False when
// memory runs out.
bool ReclassifyParagraphs();
// The ink bands of a profile (smoothed in place): their number, the total
// length of the gaps between them and the longest band.
struct BandStats {
    int32_t bands;
    int32_t gaps;
    int32_t longest;
};
BandStats ProfileBands(int32_t* profile, int32_t n);

// Final kinds, merged pictures and lines taken into pictures.
void FinishPictures();
// Kind 6 becomes horizontal text when character-sized, a picture
// otherwise; the leftover kinds become pictures.
int32_t NormalizedKind(int32_t kind, const Rect& box);
void NormalizeKinds(GrowArray<Paragraph>& records);
void NormalizeKinds(GrowArray<RegionRecord>& records);
void MergePictures();
void AbsorbLinesIntoPictures();

// Comparison for the reading-order sort of outRegions records: negative
// when a comes first.  Not transitive for some layouts.
int ReadingOrder(const void* a, const void* b);

}  // namespace zs
