// layout_state.h - the process-wide state of the layout analysis.
//
// One LayoutState lives from library load to unload; every analysis step
// reads and writes it through Layout().  What a call of AutoLayout or
// AutoLineInfo builds is released by ReleaseCallStorage before the call
// returns; only the text-line store, skewAngle and the two text-direction
// switches survive a call.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/grow_array.h"
#include "core/records.h"

namespace zs {

struct LayoutState {
    // The page of the current call (the caller's rows, read only).
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    const uint8_t* const* imageRows = nullptr;

    // Lengths scaled from the resolution: 10, 250, 20 and 40 pixels at 300 dpi.
    int32_t len10 = 10;
    int32_t len250 = 250;
    int32_t len20 = 20;
    int32_t len40 = 40;

    // Character-size statistics of the current blocks.
    int32_t charSizeMin = 0;
    int32_t charSizeTypical = 0;
    int32_t charSizeMax = 0;
    int32_t* sizePeaks = nullptr;  // peak sizes of the size histogram, ascending
    int32_t sizePeakCount = 0;

    int32_t pageContentKind = 0;  // 0 none, 1 rows of marks, 2 columns of marks

    // Region map: one 16-bit region id per pixel in two byte planes per row.
    uint8_t* regionMap = nullptr;
    int32_t regionMapWidth = 0;
    int32_t regionMapHeight = 0;
    // Whoever paints ids into the map sets this.  The layout itself never
    // paints, so its every id is 0 and the map is not read at all: on a
    // large sheet the reads would fault in pages of zeros one by one.
    bool regionMapPainted = false;

    bool allowHorizontalText = true;
    bool allowVerticalText = true;

    double skewAngle = 0.0;  // radians, from the longest text lines

    GrowArray<Block> blocks;
    GrowArray<Block> inputRegions;
    GrowArray<RegionRecord> lineArray;
    GrowArray<RegionRecord> outRegions;

    // Text-line assembly (one call of the line core).
    GrowArray<LineCandidate> hLines;
    GrowArray<LineCandidate> vLines;
    uint8_t* inHLine = nullptr;
    uint8_t* inVLine = nullptr;

    // Paragraph assembly (one call of MergePara).
    GrowArray<Paragraph> paragraphs;
    GrowArray<RegionRecord> looseRegions;

    // The text-line store of the last AutoLineInfo.
    GrowArray<TextLine> textLines;

    // Where a layout run hands its line entries (lineArray as the
    // paragraphs receive it), when someone asks for them; null otherwise.
    // Set only for the duration of one run; collecting changes nothing in
    // the run itself.
    GrowArray<RegionRecord>* lineEntrySink = nullptr;
    bool lineEntrySinkFull = false;  // an entry could not be copied: memory ran out

    LayoutState();
    ~LayoutState();
    LayoutState(const LayoutState&) = delete;
    LayoutState& operator=(const LayoutState&) = delete;
};

// The process-wide state, constructed when the library is loaded.
extern LayoutState gLayoutState;
inline LayoutState& Layout() { return gLayoutState; }

// Sets len10, len250, len20 and len40 from the resolution (taken as 300
// below 100 or above 1000 dpi).
void ScaleThresholds(int32_t dpi);

// Recomputes charSizeMin, charSizeTypical, charSizeMax and sizePeaks from
// `blocks`; false only when memory runs out.
bool SizeStatistics();

// Allocates the zero-filled region map for the current page; false when
// memory runs out.
bool AllocateRegionMap();
// The region id of a pixel of the region map.
int32_t RegionId(int32_t x, int32_t y);

// Frees everything a layout or line call built.
void ReleaseCallStorage();

// Releases every member list of a candidate array and empties it.
void ReleaseLineCandidates(GrowArray<LineCandidate>& lines);

// Empties the text-line store, releasing every line's components.
void ClearTextLines();

// Trace hook of the layout driver: announces the start and end of each
// step.  It writes nothing and returns 0.
int32_t Trace(const char* logPath, const char* text);
inline constexpr const char* kTraceLogPath = "c:\\layout_log.txt";

}  // namespace zs
