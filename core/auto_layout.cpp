// auto_layout.cpp - the exports of the layout pipeline: AutoLayout,
// AutoLineInfo and AutoDetectSkewAngle.
#include "core/core.h"
#include "core/layout_driver.h"
#include "zefseg32.h"

using namespace zs;

namespace {

// The text-direction option: 1 horizontal text only, 2 vertical only.
void SetDirectionSwitches(const int32_t* option) {
    // Without an option the switches keep whatever an earlier call left in the shared LayoutState.
    if (option == nullptr) return;
    LayoutState& st = Layout();
    // Both are switched on first, so a value other than 1 or 2 allows both directions and no
    // earlier restriction lingers.
    st.allowVerticalText = true;
    st.allowHorizontalText = true;
    if (*option == 1) st.allowVerticalText = false;
    if (*option == 2) st.allowHorizontalText = false;
}

}  // namespace

extern "C" {

ZEFSEG_API int32_t ZEFSEG_CALL AutoLayout(LayoutParams* params) {
    if (params == nullptr) return ZEFSEG_FAILED;
    // This return comes before anything is written: regionCount and the direction switches stay as
    // they were.
    if (params->bitsPerPixel != 1) return ZEFSEG_UNSUPPORTED_DEPTH;
    SetDirectionSwitches(params->options);
    // A null regions array passes as long as regionCapacity is not positive.
    if (params->rows == nullptr || params->width <= 0 || params->height <= 0 ||
        (params->regions == nullptr && params->regionCapacity > 0)) {
        params->regionCount = 0;
        return ZEFSEG_FAILED;
    }
    int32_t r = GuardedExport(ZEFSEG_FAILED, [&] { return RunLayout(*params); });
    // GuardedExport turns an exception into a return code, so this release runs after a failed
    // layout too.
    ReleaseCallStorage();
    if (r != ZEFSEG_OK) params->regionCount = 0;
    return r;
}

ZEFSEG_API int32_t ZEFSEG_CALL AutoLineInfo(const uint8_t* const* rows, int32_t width,
                                            int32_t height, int32_t left, int32_t top,
                                            int32_t right, int32_t bottom, int32_t dpi) {
    if (rows == nullptr || width <= 0 || height <= 0) {
        ClearTextLines();
        return ZEFSEG_FAILED;
    }
    int32_t r = GuardedExport(ZEFSEG_FAILED, [&] {
        return RunLineInfo(rows, width, height, Rect{left, top, right, bottom}, dpi);
    });
    ReleaseCallStorage();
    return r;
}

ZEFSEG_API double ZEFSEG_CALL AutoDetectSkewAngle(void) { return Layout().skewAngle; }

}  // extern "C"

namespace zs {

// Lends a local array to the shared state as lineEntrySink for one AutoLayout call, then copies
// its contents out. On failure, entries is left empty.
int32_t AutoLayoutWithLineEntries(LayoutParams* params, std::vector<RegionRecord>& entries) {
    entries.clear();
    LayoutState& st = Layout();
    GrowArray<RegionRecord> collected;
    collected.Init(1024, 1024);
    st.lineEntrySink = &collected;
    st.lineEntrySinkFull = false;
    int32_t r = AutoLayout(params);
    // The sink points at a local, so it must be unhooked before returning or the shared state
    // would keep a dangling pointer.
    st.lineEntrySink = nullptr;
    if (r == ZEFSEG_OK && st.lineEntrySinkFull) r = ZEFSEG_FAILED;
    if (r == ZEFSEG_OK) {
        // Growing the vector can throw; the guard turns that into ZEFSEG_FAILED.
        r = GuardedExport(ZEFSEG_FAILED, [&] {
            entries.assign(collected.begin(), collected.end());
            return ZEFSEG_OK;
        });
        if (r != ZEFSEG_OK) entries.clear();
    }
    collected.RemoveAll();
    return r;
}

}  // namespace zs
