// merge_line.cpp - placeholder: every block becomes a line record.
#include "lines/lines.h"

namespace zs {
int32_t MergeLine() {
    LayoutState& st = Layout();
    for (const Block& b : st.blocks) {
        RegionRecord r{Rect{b.left, b.top, b.right, b.bottom}, b.kind};
        if (st.lineArray.Append(r) < 0) {
            st.blocks.RemoveAll();
            return 0;
        }
    }
    st.blocks.RemoveAll();
    return 1;
}
int32_t BuildTextLines(GrowArray<TextLine>&) {
    Layout().blocks.RemoveAll();
    return 1;
}
}  // namespace zs
