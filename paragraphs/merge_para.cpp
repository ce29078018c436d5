// merge_para.cpp - text lines into paragraphs, pictures and tables.
//
// The lines and leftover blocks of lineArray are grouped into paragraphs,
// which are then merged, consolidated, reclassified from their ink and
// settled as text, tables or pictures, in a fixed order of steps; the
// paragraphs and the loose marks no paragraph took go to outRegions.
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

bool AppendOutput() {
    LayoutState& st = Layout();
    for (const Paragraph& p : st.paragraphs) {
        const RegionRecord r{p.box, static_cast<uint8_t>(p.kind & 0xFF)};
        if (st.outRegions.Append(r) < 0) return false;
    }
    for (const RegionRecord& r : st.looseRegions)
        if (st.outRegions.Append(r) < 0) return false;
    return true;
}

bool RunSteps() {
    if (!SplitLineArray()) return false;
    if (!GroupLines()) return false;
    if (!MergeParagraphs()) return false;
    JoinSmallParagraphs();
    if (!FirstConsolidationRound()) return false;
    JoinNeighborFragments();
    if (!ReclassifyParagraphs()) return false;
    if (!SecondConsolidationRound()) return false;
    FinishPictures();
    return AppendOutput();
}

}  // namespace

bool FirstConsolidationRound() {
    AbsorbLooseRegions();
    StackParagraphs();
    if (!ResolveOverlaps()) return false;
    DropContainedParagraphs();
    return ExtendParagraphs();
}

bool SecondConsolidationRound() {
    AbsorbLooseRegions();
    StackParagraphs();
    JoinAlongLines();
    StackParagraphs();
    ResolveOverlaps();  // when memory runs out it is left out
    DropContainedParagraphs();
    return ExtendParagraphs();
}

int32_t MergePara() {
    // The working arrays are members of the layout state, so that the
    // driver's release of the call's storage frees them too; they are
    // released here on every path all the same.
    LayoutState& st = Layout();
    const bool ok = RunSteps();
    // The working arrays live for this call only, whatever its outcome.
    st.lineArray.RemoveAll();
    st.paragraphs.RemoveAll();
    st.looseRegions.RemoveAll();
    ReleaseScratch();
    return ok ? 1 : 0;
}

}  // namespace zs
