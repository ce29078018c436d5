// graph_form_process.cpp - the form-graphics step and the removal of
// frames around text.
//
// The form-graphics step keeps its place between the line joining and the
// paragraphs and has nothing to do.  A large block that encloses more than
// four text lines of one direction is no picture but a frame or a tinted
// box around text: it is dropped, and the lines inside it stay.
#include <algorithm>

#include "lines/box_index.h"
#include "lines/lines.h"

namespace zs {

namespace {

constexpr int32_t kFrameSizeFactor = 5;  // frames are larger than 5 character sizes both ways
constexpr int32_t kFrameMaxLines = 4;    // more lines than this make a frame

bool Contains(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

int32_t GraphFormProcess() { return 1; }

void RemoveRegionWithText() {
    LayoutState& st = Layout();
    GrowArray<RegionRecord>& entries = st.lineArray;
    const int32_t limit = kFrameSizeFactor * st.charSizeTypical;
    BoxIndex index;
    bool built = false;
    for (int32_t i = 0; i < entries.count; ++i) {
        const RegionRecord& q = entries[i];
        if (q.kind != KindLarge || std::min(q.box.Width(), q.box.Height()) <= limit) continue;
        if (!built) {
            // Only pages with such a block need the index; boxes do not
            // change here, entries only die.
            index.BuildFrom(entries.count, [&](int32_t k) { return entries[k].box; });
            built = true;
        }
        int32_t h = 0, v = 0;
        index.ForEach(q.box, [&](int32_t k) {
            const RegionRecord& r = entries[k];
            if (!Contains(q.box, r.box)) return true;
            if (r.kind == KindHLine) ++h;
            if (r.kind == KindVLine) ++v;
            return true;
        });
        if (std::max(h, v) > kFrameMaxLines) entries[i].kind = KindRemoved;
    }
    entries.RemoveKind(KindRemoved);
}

}  // namespace zs
