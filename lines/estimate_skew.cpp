// estimate_skew.cpp - the page skew from the longest text lines.
//
// The three lines with the most members give three slopes, each measured
// between the centres of the line's first and last box along the line; the
// middle one of the three is taken as the skew of the page (radians; a
// positive angle is a line rising to the right, or a vertical line leaning
// to the right going down).  Vertical lines are used only when there are
// not three long horizontal ones; with neither the previous estimate stays.
#include <cmath>
#include <utility>

#include "lines/line_core.h"

namespace zs {

namespace {

constexpr int32_t kMinSkewMembers = 9;  // more than 8 members

// The indices of the (up to) three candidates with the most members of
// more than 8.  Among lines of equal size the earlier candidate comes
// first (the lines are in the order their seeds were found, top of the
// page first), so the choice does not depend on a sort.
int32_t LongestThree(const GrowArray<LineCandidate>& lines, int32_t best[3]) {
    int32_t found = 0;
    for (int32_t i = 0; i < lines.count; ++i) {
        const int32_t n = lines[i].memberCount;
        if (n < kMinSkewMembers) continue;
        int32_t pos = found < 3 ? found : 3;
        while (pos > 0 && lines[best[pos - 1]].memberCount < n) --pos;
        if (pos >= 3) continue;
        for (int32_t k = (found < 3 ? found : 2); k > pos; --k) best[k] = best[k - 1];
        best[pos] = i;
        if (found < 3) ++found;
    }
    return found;
}

// Slope of one line between its first and last box along the axis.  Of
// boxes that start at the same place the first listed counts as first and
// the last listed as last (a stable order by position).
double LineAngle(const LineCandidate& c, int32_t axis) {
    const GrowArray<Block>& blocks = Layout().blocks;
    int32_t first = c.members[0], last = c.members[0];
    auto pos = [&](int32_t m) {
        return axis == AxisHorizontal ? blocks[m].left : blocks[m].top;
    };
    for (int32_t k = 1; k < c.memberCount; ++k) {
        const int32_t m = c.members[k];
        if (pos(m) < pos(first)) first = m;
        if (pos(m) >= pos(last)) last = m;
    }
    const Block& a = blocks[first];
    const Block& b = blocks[last];
    const int32_t x0 = (a.left + a.right) / 2, y0 = (a.top + a.bottom) / 2;
    const int32_t x1 = (b.left + b.right) / 2, y1 = (b.top + b.bottom) / 2;
    int32_t dx, dy;
    if (axis == AxisHorizontal) {
        dx = x1 - x0 > 1 ? x1 - x0 : 1;
        dy = y0 - y1;
    } else {
        dx = y1 - y0 > 1 ? y1 - y0 : 1;
        dy = x1 - x0;
    }
    return Atan(static_cast<double>(dy) / static_cast<double>(dx));
}

}  // namespace

void EstimateSkewFromLines() {
    LayoutState& st = Layout();
    for (int32_t axis : {AxisHorizontal, AxisVertical}) {
        const GrowArray<LineCandidate>& lines = axis == AxisHorizontal ? st.hLines : st.vLines;
        int32_t best[3] = {-1, -1, -1};
        if (LongestThree(lines, best) < 3) continue;
        double a[3];
        for (int32_t k = 0; k < 3; ++k) a[k] = LineAngle(lines[best[k]], axis);
        // The middle of the three.
        if (a[0] > a[1]) std::swap(a[0], a[1]);
        if (a[1] > a[2]) std::swap(a[1], a[2]);
        if (a[0] > a[1]) std::swap(a[0], a[1]);
        st.skewAngle = a[1];
        return;
    }
}

}  // namespace zs
