// kinds.h - how each kind of region looks in the report.
//
// The colours are Okabe and Ito's palette, told apart by people with the
// common forms of colour blindness; each kind also has its own dash pattern,
// so the overlay reads even in grey.  The same table styles the SVG overlay
// (through CSS variables written into every page), the legend and the
// outlines drawn into the thumbnails.
#pragma once

#include <cstdint>
#include <string>

#include "model.h"

namespace zefseg_tool::report {

struct KindStyle {
    const char* key;    // "text-h", also the CSS class suffix and index field
    const char* label;  // for people
    const char* colour;  // #rrggbb
    uint8_t r, g, b;
    const char* dashes;  // SVG stroke-dasharray in screen pixels; "none" for solid
    int32_t dash[4];     // the same pattern for the thumbnails: on, off, on, off
};

inline constexpr KindStyle kKinds[] = {
    {"text-h", "Horizontal text", "#0072b2", 0x00, 0x72, 0xb2, "none", {1, 0, 1, 0}},
    {"text-v", "Vertical text", "#009e73", 0x00, 0x9e, 0x73, "7 4", {5, 3, 5, 3}},
    {"table", "Table", "#d55e00", 0xd5, 0x5e, 0x00, "12 4 3 4", {8, 3, 2, 3}},
    {"image", "Non-text", "#cc79a7", 0xcc, 0x79, 0xa7, "3 3", {2, 2, 2, 2}},
    {"other", "Other", "#000000", 0x00, 0x00, 0x00, "14 4 3 4 3 4", {9, 3, 2, 3}},
};
inline constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

// Text lines: sky blue, thin and solid.
inline constexpr const char* kLineColour = "#56b4e9";

// The kind of a region of the result model, as an index into kKinds.
inline int KindOf(const Json& region) {
    const std::string type = region.value("type", "other");
    if (type == "text") return region.value("direction", Json()) == "v" ? 1 : 0;
    if (type == "table") return 2;
    if (type == "image") return 3;
    return 4;
}

}  // namespace zefseg_tool::report
