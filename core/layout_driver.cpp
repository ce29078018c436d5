// layout_driver.cpp - the bodies of AutoLayout and AutoLineInfo.
//
// The driver loads the page into the layout state, scales the lengths from
// the resolution, allocates the region map and runs the analysis steps in
// their fixed order, stopping at the first one that fails (they fail only
// when memory runs out).  The layout body then converts the final regions
// into the caller's records.
#include "core/layout_driver.h"

#include <algorithm>
#include <cstdio>

#include "blocks/blocks.h"
#include "lines/lines.h"
#include "paragraphs/paragraphs.h"

namespace zs {

namespace {

// Runs one step between its trace markers; the first three opening
// markers of the layout keep their historical spelling.
template <typename Step>
auto Traced(const char* opening, const char* name, Step&& step) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%s();", opening, name);
    Trace(kTraceLogPath, text);
    auto result = step();
    std::snprintf(text, sizeof text, "END: %s();", name);
    Trace(kTraceLogPath, text);
    return result;
}

constexpr const char* kBegin = "BEGIN: ";
constexpr const char* kBeginOld = "BEGEIN: ";

// The front of the pipeline shared by both bodies: components, merged
// blocks, neighbour links, the content check and the link costs.
bool RunFront(const Rect& area, bool textLineForm) {
    LayoutState& st = Layout();
    const char* b1 = kBeginOld;
    if (!Traced(b1, "GetAllBlock", [&] { return GetAllBlock(area, textLineForm); })) return false;
    if (!Traced(b1, "MergeBlock", [] { return MergeBlock(); })) return false;
    if (!Traced(b1, "CalcAllNeighbor", [] { return CalcAllNeighbor(1); })) return false;
    if (!Traced(kBegin, "CalcAllNeighbor", [] { return CalcAllNeighbor(0); })) return false;
    NormalizeNeighborIndices();
    st.pageContentKind = 0;
    const int32_t content = Traced(kBegin, "CheckContent", [] { return CheckContent(); });
    if (content < 0) return false;
    st.pageContentKind = content;
    return Traced(kBegin, "CalculateNNCS", [] { return CalculateNNCS(); });
}

uint8_t ExportedKind(const RegionRecord& r, int32_t charSizeMax) {
    switch (r.kind) {
        case KindTable: return Table;
        case KindHLine: return HorizontalText;
        case KindVLine: return VerticalText;
        case KindChar:
            return (r.box.Width() < charSizeMax + 2 && r.box.Height() < charSizeMax + 2)
                       ? HorizontalText
                       : NonText;
        default: return NonText;
    }
}

// Copies lineArray, as the paragraphs are about to receive it, to whoever
// asked for the line entries of this run.
void CollectLineEntries() {
    LayoutState& st = Layout();
    if (st.lineEntrySink == nullptr) return;
    for (const RegionRecord& r : st.lineArray) {
        if (st.lineEntrySink->Append(r) < 0) {
            st.lineEntrySinkFull = true;
            return;
        }
    }
}

}  // namespace

bool ClipToPage(Rect& area, int32_t width, int32_t height) {
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, width);
    area.bottom = std::min(area.bottom, height);
    return area.left < area.right && area.top < area.bottom;
}

int32_t RunLayout(LayoutParams& params) {
    LayoutState& st = Layout();
    st.imageRows = params.rows;
    st.imageHeight = params.height;
    st.imageWidth = params.width;
    ScaleThresholds(std::max(params.xDpi, params.yDpi));

    Rect area{0, 0, params.width, params.height};
    if (params.area != nullptr)
        area = Rect{params.area->left, params.area->top, params.area->right, params.area->bottom};
    params.regionCount = 0;
    st.blocks.RemoveAll();
    st.inputRegions.RemoveAll();
    // An area outside the page is clipped; nothing of it left, no region.
    if (!ClipToPage(area, params.width, params.height)) return 0;
    if (!AllocateRegionMap()) return 4;

    if (!RunFront(area, false)) return 4;
    if (!Traced(kBegin, "MergeLine", [] { return MergeLine(); })) return 4;
    Traced(kBegin, "MergeLineSegment", [] { MergeLineSegment(); return 0; });
    if (!Traced(kBegin, "GraphFormProcess", [] { return GraphFormProcess(); })) return 4;
    Traced(kBegin, "RemoveRegionWithText", [] { RemoveRegionWithText(); return 0; });
    CollectLineEntries();
    if (!Traced(kBegin, "MergePara", [] { return MergePara(); })) return 4;
    Traced(kBegin, "FinalizeRegions", [] { FinalizeRegions(); return 0; });
    if (params.mode == 2) Traced(kBegin, "MergeRowBands", [] { return MergeRowBands(); });

    const int32_t n = std::min(st.outRegions.count, std::max(params.regionCapacity, 0));
    for (int32_t i = 0; i < n; ++i) {
        const RegionRecord& r = st.outRegions[i];
        LayoutRegion& out = params.regions[i];
        out.left = r.box.left;
        out.top = r.box.top;
        out.right = r.box.right;
        out.bottom = r.box.bottom;
        out.kind = ExportedKind(r, st.charSizeMax);
    }
    params.regionCount = n;
    return 0;
}

int32_t RunLineInfo(const uint8_t* const* rows, int32_t width, int32_t height, Rect area,
                    int32_t dpi) {
    LayoutState& st = Layout();
    ClearTextLines();
    st.imageWidth = width;
    st.imageHeight = height;
    st.imageRows = rows;
    ScaleThresholds(dpi);
    st.inputRegions.RemoveAll();
    if (!ClipToPage(area, width, height)) return 0;
    if (!AllocateRegionMap()) return 1;
    st.blocks.RemoveAll();
    if (!RunFront(area, true)) {
        ReleaseCallStorage();
        return 4;
    }
    const int32_t r = BuildTextLines(st.textLines);
    ReleaseCallStorage();
    return r == 1 ? 0 : 4;
}

}  // namespace zs
