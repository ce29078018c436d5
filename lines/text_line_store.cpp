// text_line_store.cpp - the exports that hand out the text-line store of
// the last AutoLineInfo.
#include <cstring>

#include "core/core.h"
#include "zefseg32.h"

using namespace zs;

namespace {

// Both per-line exports look up their line here, so this is the one range check on a caller's
// index: with 3 lines stored, 0 to 2 give a pointer into the store itself and -1 or 3 give null.
const TextLine* LineAt(int32_t index) {
    const GrowArray<TextLine>& store = Layout().textLines;
    if (index < 0 || index >= store.count) return nullptr;
    return &store[index];
}

ZefsegRect ToPublic(const Rect& r) { return ZefsegRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

extern "C" {

ZEFSEG_API int32_t ZEFSEG_CALL GetTextLineCount(void) { return Layout().textLines.count; }

// Each output may be null when the caller doesn't want it; on a bad index none is written.
ZEFSEG_API int32_t ZEFSEG_CALL GetTextLineInfo(int32_t index, ZefsegRect* box, float* score,
                                               uint8_t* kind) {
    const TextLine* line = LineAt(index);
    if (line == nullptr) return ZEFSEG_INDEX_OUT_OF_RANGE;
    if (box != nullptr) *box = ToPublic(line->box);
    if (score != nullptr) *score = line->value;
    if (kind != nullptr) *kind = line->kind;
    return ZEFSEG_OK;
}

// The copy loop has no capacity to check against, so boxes must have room for every component; a
// first call with null boxes gets the count to allocate.
ZEFSEG_API int32_t ZEFSEG_CALL GetTextLineBlock(int32_t index, ZefsegRect* boxes,
                                                int32_t* count) {
    const TextLine* line = LineAt(index);
    if (line == nullptr) return ZEFSEG_INDEX_OUT_OF_RANGE;
    if (count != nullptr) *count = line->components.count;
    if (boxes != nullptr)
        for (int32_t i = 0; i < line->components.count; ++i)
            boxes[i] = ToPublic(line->components[i]);
    return ZEFSEG_OK;
}

}  // extern "C"
