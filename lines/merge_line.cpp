// merge_line.cpp - blocks become text lines.
//
// After the neighbour links have been costed and pruned, MergeLine follows
// them: chains of linked blocks become horizontal and vertical line
// candidates, which are cleaned and merged, take in the loose blocks beside
// them, and are settled where both directions claim the same blocks.  The
// longest lines give the page skew.  What survives is written to lineArray,
// one entry per line and one per block that belongs to no line, and the
// blocks themselves are released: from here on the layout works on lines.
#include "lines/line_core.h"
#include "lines/lines.h"

namespace zs {

bool CreateLineFlags() {
    LayoutState& st = Layout();
    ZsFree(st.inHLine);
    ZsFree(st.inVLine);
    const std::size_t n = static_cast<std::size_t>(st.blocks.count > 0 ? st.blocks.count : 1);
    st.inHLine = ZsAllocZeroed<uint8_t>(n);
    st.inVLine = ZsAllocZeroed<uint8_t>(n);
    if (st.inHLine != nullptr && st.inVLine != nullptr) return true;
    ZsFree(st.inHLine);
    ZsFree(st.inVLine);
    st.inHLine = st.inVLine = nullptr;
    return false;
}

void ReleaseLineWork() {
    LayoutState& st = Layout();
    ZsFree(st.inHLine);
    ZsFree(st.inVLine);
    st.inHLine = st.inVLine = nullptr;
    ReleaseLineCandidates(st.hLines);
    ReleaseLineCandidates(st.vLines);
    st.blocks.RemoveAll();
}

int32_t RunLineCore() {
    LayoutState& st = Layout();
    if (!BuildChains()) return 0;
    DropRegionCrossingLines();
    if (!MergeOverlappingLines(st.hLines, st.hLines, 0) ||
        !MergeOverlappingLines(st.hLines, st.vLines, 1) ||
        !MergeOverlappingLines(st.vLines, st.vLines, 2) ||
        !MergeOverlappingLines(st.vLines, st.hLines, 3))
        return 0;
    if (!AttachLooseBlocks()) return 0;
    if (!ResolveLineConflicts()) return 0;
    if (!AttachLooseBlocks()) return 0;
    EstimateSkewFromLines();
    if (!EmitLines()) return 0;
    return 1;
}

int32_t MergeLine() {
    if (!CreateLineFlags()) {
        ReleaseLineWork();
        return 0;
    }
    const int32_t r = RunLineCore();
    ReleaseLineWork();
    return r;
}

}  // namespace zs
