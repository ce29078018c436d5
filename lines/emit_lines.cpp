// emit_lines.cpp - writing the lines and the leftover blocks to lineArray.
//
// Every surviving candidate becomes one entry.  Its kind says what its
// shape suggests: a horizontal or vertical text line, or, for shapes that
// are no plausible line, a rule (very elongated), a small mark or a
// character-sized item.  Every block that belongs to no line follows with
// its own kind.
#include <algorithm>

#include "lines/line_core.h"
#include "lines/lines.h"

namespace zs {

uint8_t ClassifyLineShape(int32_t length, int32_t thickness, uint8_t defaultKind) {
    const LayoutState& st = Layout();
    const int32_t m = st.charSizeMin;
    const int32_t t = st.charSizeTypical;
    const int32_t lo = std::min(length, thickness);
    const int32_t hi = std::max(length, thickness);
    if (lo > 0 ? hi / lo > 50 : hi > 0) return KindRule;
    if (length < m / 2 || thickness < m / 2 ||
        ((length < m || thickness < m) && length < 4 * thickness))
        return KindSmall;
    if (thickness < t / 2 || length < 2 * thickness) return KindChar;
    return defaultKind;
}

Rect EmittedBox(const LineCandidate& c) {
    const GrowArray<Block>& blocks = Layout().blocks;
    Rect box = c.box;
    for (int32_t k = 0; k < c.memberCount; ++k) box = RectUnion(box, blocks[c.members[k]]);
    return box;
}

bool EmitLines() {
    LayoutState& st = Layout();
    // The kind follows the candidate's own box.
    for (const LineCandidate& c : st.hLines) {
        const RegionRecord r{EmittedBox(c), ClassifyLineShape(c.box.Width(), c.box.Height(), KindHLine)};
        if (st.lineArray.Append(r) < 0) return false;
    }
    for (const LineCandidate& c : st.vLines) {
        const RegionRecord r{EmittedBox(c), ClassifyLineShape(c.box.Height(), c.box.Width(), KindVLine)};
        if (st.lineArray.Append(r) < 0) return false;
    }
    for (int32_t i = 0; i < st.blocks.count; ++i) {
        if (st.inHLine[i] != 0 || st.inVLine[i] != 0) continue;
        const Block& b = st.blocks[i];
        if (st.lineArray.Append(RegionRecord{Rect{b.left, b.top, b.right, b.bottom}, b.kind}) < 0)
            return false;
    }
    return true;
}

}  // namespace zs
