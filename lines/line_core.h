// line_core.h - the steps of text-line assembly inside the lines folder:
// chains of linked blocks become line candidates (hLines, vLines), which are
// cleaned, merged, given their loose blocks, settled against each other and
// written out.  Each step works on Layout(); they are declared here so that
// each can be run on its own over hand-made blocks.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// Axis of a chain or candidate: along the left/right links (0) or the
// above/below links (1).
inline constexpr int32_t AxisHorizontal = 0;
inline constexpr int32_t AxisVertical = 1;

// ---------------------------------------------------------------------
// Member lists of line candidates (line_candidates.cpp).
//
// A candidate may list up to MaxLineMembers blocks.  Its list grows in
// steps (8, 16, ... up to MaxLineMembers entries) instead of taking room
// for all of them up front, so a page of many short lines does not hold
// 8 KB per line; the entries and the cap are the same either way.  A dead
// candidate (memberCount 0) holds no list.
// ---------------------------------------------------------------------

// Room held by a list of `count` members.
int32_t MemberCapacity(int32_t count);
// Appends one member (the caller keeps memberCount below the cap); false
// when the list cannot grow.
bool AppendMember(LineCandidate& c, int32_t block);
// Makes room for `count` members in all; false when it cannot.
bool ReserveMembers(LineCandidate& c, int32_t count);
// Marks a candidate dead and releases its list; its box stays.
void KillCandidate(LineCandidate& c);
// Drops the dead candidates, keeping the order of the others.
void CompactCandidates(GrowArray<LineCandidate>& lines);

// ---------------------------------------------------------------------
// The core sequence (merge_line.cpp runs it).
// ---------------------------------------------------------------------

// Creates the zeroed per-block flag arrays inHLine and inVLine; false
// (with nothing left allocated) when memory runs out.
bool CreateLineFlags();
// Releases the flags, both candidate arrays and the storage of `blocks`.
void ReleaseLineWork();
// The steps from BuildChains to EmitLines; 1 on success, 0 on failure.
int32_t RunLineCore();

// chains.cpp
bool BuildChains();
// -1 failure, 0 retry (a large block was cut out of the links), 1 done.
int32_t CollectChain(int32_t seed, GrowArray<int32_t>& chain, int32_t axis);
// Index of the new candidate, or -1 when storage cannot be obtained.
int32_t AddLineCandidate(GrowArray<LineCandidate>& lines, const GrowArray<int32_t>& chain,
                         uint8_t* flags);

// merge_overlapping_lines.cpp
void DropRegionCrossingLines();
// mode 0: hLines with hLines, 1: hLines take vLines, 2: vLines with
// vLines, 3: vLines take hLines.  False when a member list cannot grow.
bool MergeOverlappingLines(GrowArray<LineCandidate>& a, GrowArray<LineCandidate>& b,
                           int32_t mode);

// attach_loose_blocks.cpp; false when a member list cannot grow.
bool AttachLooseBlocks();

// resolve_line_conflicts.cpp
bool ResolveLineConflicts();
void ComputeLineFeatures(LineCandidate& c, int32_t axis);
// Shared with ResolveLineConflicts: `stamp` has one int per block and
// `token` is new for each call.
void ComputeLineFeatures(LineCandidate& c, int32_t axis, int32_t* stamp, int32_t token);
bool ResolveConflictGroup(int32_t seedIndex, int32_t axis);

// estimate_skew.cpp
void EstimateSkewFromLines();

// emit_lines.cpp
bool EmitLines();
// The box a line is written out with: its candidate's box and the box of
// every member.  A loose block attached to a vertical line may reach past
// the column, whose box stays as it is for every test and score; the line
// written out still holds all of the block's ink.
Rect EmittedBox(const LineCandidate& c);

}  // namespace zs
