// finalize_regions.cpp - the result regions, filtered and in reading order.
//
// Text regions smaller than a character and other regions smaller than a
// small mark are noise and go.  The last undetermined kinds are settled
// as in picture finishing, and the regions are sorted the way a reader
// takes them: rows from top to bottom, horizontal text from left to
// right, vertical text (and anything beside it) from right to left.
#include <cstdlib>

#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

bool TooSmall(const RegionRecord& r) {
    const LayoutState& st = Layout();
    const int32_t w = r.box.Width(), h = r.box.Height();
    if (r.kind == KindHLine || r.kind == KindVLine || r.kind == KindChar) {
        const int64_t t = st.charSizeTypical;
        return w < st.len10 || h < st.len10 || Area(r.box) < t * t;
    }
    return w < st.len20 || h < st.len20 || (w < st.len40 && h < st.len40);
}

}  // namespace

int ReadingOrder(const void* pa, const void* pb) {
    const RegionRecord& a = *static_cast<const RegionRecord*>(pa);
    const RegionRecord& b = *static_cast<const RegionRecord*>(pb);
    constexpr int kAFirst = -1, kBFirst = 1;
    const bool vertical = a.kind == KindVLine || b.kind == KindVLine;
    switch (RelativeSide(a.box, b.box)) {
        case SideAbove: return kBFirst;
        case SideBelow: return kAFirst;
        case SideLeft: return vertical ? kAFirst : kBFirst;
        case SideRight: return vertical ? kBFirst : kAFirst;
        default: break;
    }
    // Diagonal or overlapping: by rows first, then by columns.
    if (a.box.bottom < b.box.top) return kAFirst;
    if (b.box.bottom < a.box.top) return kBFirst;
    if (vertical) return a.box.right < b.box.left ? kBFirst : kAFirst;
    return a.box.right < b.box.left ? kAFirst : kBFirst;
}

void FinalizeRegions() {
    GrowArray<RegionRecord>& out = Layout().outRegions;
    for (RegionRecord& r : out)
        if (TooSmall(r)) r.kind = KindRemoved;
    out.RemoveKind(KindRemoved);
    NormalizeKinds(out);
    // The comparison is not transitive for some layouts; the C library's
    // sort stays within the array whatever it answers.
    if (out.count > 1)
        std::qsort(out.items, static_cast<size_t>(out.count), sizeof(RegionRecord), ReadingOrder);
}

}  // namespace zs
