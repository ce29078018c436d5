// attach_loose_blocks.cpp - blocks that no chain reached join the lines
// they sit in.
//
// A punctuation mark, an accent or a broken character often has no link
// to its line (its links were pruned as too costly).  When such a loose
// block overlaps a line and lies within the line's row band (horizontal)
// or column band (vertical), it becomes a member of that line and the
// line's box takes it in.  A block may join several lines.
//
// A horizontal line's box takes the block in (also when its member list is
// full); a vertical line's box does not, so that the block changes neither
// the bands of later blocks nor the line's score.  A block reaching past
// the end of a column is then written out in the line's emitted box
// (EmittedBox), which covers every member: its ink stays inside a result.
#include <algorithm>

#include "lines/box_index.h"
#include "lines/line_core.h"
#include "lines/lines.h"

namespace zs {

namespace {

bool Overlaps(const Rect& q, const Rect& r) {
    return q.right >= r.left && r.right >= q.left && q.bottom >= r.top && r.bottom >= q.top;
}

// Attaches block i (box q) to every candidate of `lines` whose band holds
// it; false when a member list cannot grow.
bool AttachToLines(int32_t i, const Rect& q, GrowArray<LineCandidate>& lines, BoxIndex& index,
                   uint8_t* flags, int32_t axis) {
    bool ok = true;
    index.ForEach(q, [&](int32_t k) {
        LineCandidate& r = lines[k];
        const bool inBand =
            axis == AxisHorizontal
                ? r.box.Height() + 2 >= std::max(r.box.bottom, q.bottom) - std::min(r.box.top, q.top)
                : r.box.Width() + 2 >= std::max(r.box.right, q.right) - std::min(r.box.left, q.left);
        if (!inBand || !Overlaps(r.box, q) || RegionsDiffer(r.box, q)) return true;
        if (axis == AxisHorizontal) {
            r.box = RectUnion(r.box, q);
            index.Grow(k, r.box);
        }
        if (r.memberCount < MaxLineMembers) {
            if (!AppendMember(r, i)) {
                ok = false;
                return false;
            }
            flags[i] = 1;
        }
        return true;
    });
    return ok;
}

}  // namespace

bool AttachLooseBlocks() {
    LayoutState& st = Layout();
    // Each block is compared with the candidates it may overlap; a box that
    // grows widens the index, so later blocks see it as it is then.
    BoxIndex hIndex, vIndex;
    hIndex.BuildFrom(st.hLines.count, [&](int32_t k) { return st.hLines[k].box; }, IndexShape::Grid);
    vIndex.BuildFrom(st.vLines.count, [&](int32_t k) { return st.vLines[k].box; }, IndexShape::Grid);
    for (int32_t i = 0; i < st.blocks.count; ++i) {
        if (st.inHLine[i] != 0 || st.inVLine[i] != 0) continue;
        const Rect q = st.blocks[i];
        if (!AttachToLines(i, q, st.hLines, hIndex, st.inHLine, AxisHorizontal)) return false;
        if (!AttachToLines(i, q, st.vLines, vIndex, st.inVLine, AxisVertical)) return false;
    }
    return true;
}

}  // namespace zs
