// build_text_lines.cpp - the text lines of AutoLineInfo and their store.
//
// AutoLineInfo runs the same line assembly as the layout and, instead of
// going on to paragraphs, records every line with the boxes of its
// components: the horizontal lines, the vertical lines, then every block
// that belongs to no line as a line of its own.  The store keeps them until
// the next AutoLineInfo.
#include "lines/line_core.h"
#include "lines/lines.h"

namespace zs {

namespace {

// Appends one line with `n` component boxes read through box(k); false
// when the store or the line's list cannot grow (nothing is then added).
template <typename BoxAt>
bool RecordLine(GrowArray<TextLine>& store, const Rect& box, uint8_t kind, float value, int32_t n,
                BoxAt boxAt) {
    TextLine line{};
    line.box = box;
    line.kind = kind;
    line.value = value;
    line.components.Init(n > 0 ? n : 1, 16);
    if (line.components.SetSize(n) < 0) return false;
    for (int32_t k = 0; k < n; ++k) line.components[k] = boxAt(k);
    if (store.Append(line) < 0) {
        line.components.RemoveAll();
        return false;
    }
    return true;
}

Rect BlockBox(int32_t i) {
    const Block& b = Layout().blocks[i];
    return Rect{b.left, b.top, b.right, b.bottom};
}

// Records what the line core left.  When the store cannot grow, recording
// stops there: the lines recorded so far stay, each complete with its
// components, and the call reports the failure.
bool RecordLines(GrowArray<TextLine>& store) {
    const LayoutState& st = Layout();
    for (int32_t axis : {AxisHorizontal, AxisVertical}) {
        const GrowArray<LineCandidate>& lines = axis == AxisHorizontal ? st.hLines : st.vLines;
        for (const LineCandidate& c : lines) {
            if (c.memberCount == 0) continue;  // dropped by a step the failure cut short
            const uint8_t kind = axis == AxisHorizontal
                                     ? ClassifyLineShape(c.box.Width(), c.box.Height(), KindHLine)
                                     : ClassifyLineShape(c.box.Height(), c.box.Width(), KindVLine);
            if (!RecordLine(store, EmittedBox(c), kind, c.score, c.memberCount,
                            [&](int32_t k) { return BlockBox(c.members[k]); }))
                return false;
        }
    }
    for (int32_t i = 0; i < st.blocks.count; ++i) {
        if (st.inHLine[i] != 0 || st.inVLine[i] != 0) continue;
        if (!RecordLine(store, BlockBox(i), st.blocks[i].kind, 0.0f, 1,
                        [&](int32_t) { return BlockBox(i); }))
            return false;
    }
    return true;
}

}  // namespace

int32_t BuildTextLines(GrowArray<TextLine>& store) {
    if (!CreateLineFlags()) {
        ReleaseLineWork();
        return 0;
    }
    int32_t r = RunLineCore();
    if (!RecordLines(store)) r = 0;
    ReleaseLineWork();
    return r;
}

}  // namespace zs
