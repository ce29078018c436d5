// merge_para.cpp - placeholder: line records pass through unchanged.
#include "paragraphs/paragraphs.h"

namespace zs {
int32_t MergePara() {
    LayoutState& st = Layout();
    for (const RegionRecord& r : st.lineArray)
        if (st.outRegions.Append(r) < 0) return 0;
    st.lineArray.RemoveAll();
    return 1;
}
}  // namespace zs
