// merge_row_bands.cpp - regions sharing rows fused into horizontal bands.
//
// For callers that read a page band by band, every region except the
// pictures is merged with every other region whose rows it shares, tables
// included, into one band of horizontal text.  The bands keep the order
// in which they formed.
#include "paragraphs/paragraphs.h"

namespace zs {

int32_t MergeRowBands() {
    GrowArray<RegionRecord>& out = Layout().outRegions;
    bool merged = true;
    while (merged) {
        merged = false;
        for (int32_t i = 0; i < out.count; ++i) {
            for (int32_t j = 0; j < out.count; ++j) {
                RegionRecord& a = out[i];
                RegionRecord& b = out[j];
                if (a.kind == KindRemoved || a.kind == KindLarge) break;
                if (j == i || b.kind == KindRemoved || b.kind == KindLarge) continue;
                if (a.box.top > b.box.bottom || b.box.top > a.box.bottom) continue;
                a.box = RectUnion(a.box, b.box);
                a.kind = KindHLine;
                b.kind = KindRemoved;
                merged = true;
            }
        }
        if (merged) out.RemoveKind(KindRemoved);
    }
    return 0;
}

}  // namespace zs
