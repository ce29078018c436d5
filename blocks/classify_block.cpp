// classify_block.cpp - what a block looks like on the page.
//
// A block is judged by its size against the character sizes of the page:
// much larger than the largest character it is a picture, a drawing, a
// rule or (when the table checker recognises ruling lines in a large
// sparse box) a table; at character size it is a character, a dot, or a
// thin stroke (the stem of an l, a hyphen).  The character likeness of a
// box says how close it comes to a square of one of the page's font sizes.
#include "blocks/blocks.h"
#include "table/table.h"

#include <algorithm>
#include <cstdlib>

namespace zs {

namespace {

constexpr int32_t kRuleAspect = 49;     // longer / shorter side above this: a rule
constexpr int32_t kSparseInkShare = 5;  // less than a fifth of the box inked: sparse

// Kinds of a block larger than 1.5 times the largest character.
uint8_t LargeKind(const Block& block, bool useTableChecker, int32_t h, int32_t w) {
    const LayoutState& st = Layout();
    const int32_t m = st.charSizeMin;
    const int64_t big = st.charSizeMax;
    if (h <= m || w <= m) return KindRule;
    if (std::max(h, w) / std::min(h, w) > kRuleAspect) return KindRule;
    // Box area in 64 bits: w x h passes 32 bits on pages beyond 46340 pixels.
    const int64_t area = static_cast<int64_t>(h) * w;
    if (!(big * big < area && block.pixelCount < area / kSparseInkShare)) return KindLarge;
    if (!useTableChecker) return KindRemoved;
    CTableChecker checker;
    switch (checker.Check(st.imageRows, st.imageWidth, st.imageHeight, 1, block.left, block.top,
                          block.right, block.bottom)) {
        case 1: return KindTable;
        case 0: return KindRemoved;
        default: return KindLarge;
    }
}

// Kinds of a block no larger than 1.5 times the largest character.
uint8_t SmallKind(int32_t h, int32_t w) {
    const LayoutState& st = Layout();
    const int32_t m = st.charSizeMin;
    if (st.charSizeMax == m) return KindChar;
    if (h < m) return w < m ? KindSmall : KindThinH;
    if (h < m + 2 && 3 * h < w) return KindThinH;
    if (w < m || (w < m + 2 && 3 * w < h)) return KindThinV;
    return KindChar;
}

}  // namespace

void ClassifyBlock(Block& block, bool useTableChecker) {
    const int32_t h = block.Height(), w = block.Width();
    const int32_t limit = (3 * Layout().charSizeMax) / 2;
    block.kind = (h > limit || w > limit) ? LargeKind(block, useTableChecker, h, w) : SmallKind(h, w);
}

float CharLikeness(const Rect& box) {
    const LayoutState& st = Layout();
    const float w = static_cast<float>(box.Width());
    const float h = static_cast<float>(box.Height());
    float c = 10000000.0f, d = 10000000.0f;
    for (int32_t i = 0; i < st.sizePeakCount; ++i) {
        // A peak of 0 comes from a page whose blocks are all too large to
        // be characters; it measures nothing (and would divide by zero).
        if (st.sizePeaks[i] <= 0) continue;
        const float s = static_cast<float>(st.sizePeaks[i]);
        c = std::min(c, std::abs(w - s) / s);
        d = std::min(d, std::abs(h - s) / s);
    }
    const float e = std::min(c, d);
    const float f = e > 1.0f ? 0.0f : 1.0f - e;
    const float r = std::min(w, h) / std::max(w, h);
    return (0.7f * r + 0.3f) * f;
}

bool CrossesRegions(const Rect& box) {
    const LayoutState& st = Layout();
    const int32_t W = st.regionMapWidth, H = st.regionMapHeight;
    const int32_t x0 = std::min(std::max(box.left + 5, 5), W - 1);
    const int32_t x1 = std::min(std::max(std::min(box.right, W - 1) - 5, 0), W - 1);
    const int32_t y0 = std::min(std::max(box.top + 5, 5), H - 1);
    const int32_t y1 = std::min(std::max(std::min(box.bottom, H - 1) - 5, 0), H - 1);
    const int32_t id = RegionId(x0, y0);
    return !(RegionId(x1, y0) == id && RegionId(x0, y1) == id && RegionId(x1, y1) == id);
}

}  // namespace zs
