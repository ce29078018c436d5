// separators.cpp - ruling lines as separator regions.
//
// Newspapers and journals mark columns and sections with ruling lines; the
// frame-line detector finds them (with their thickness and exact end points)
// for the library's table checker.  The layout itself reports none, so the
// page pipeline runs the detector once more over the analysed area and
// writes what it finds.  It looks only between the layout's regions: the
// regions' own ink is cleared from a copy of the page first, which spares
// the detector the strokes of the letters (most of its work on a page of
// text) and keeps underlines, table rules and the lines of pictures, which
// belong to their regions, out of the separators.
#include "separators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frameline/frameline.h"

namespace zefseg_tool {

namespace {

bool Inside(const LayoutRegion& r, double x, double y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// True when the middle of the line lies in a table or a picture, whose own
// rules those are.
bool BelongsToRegion(const zs::LineSegment& s, const std::vector<LayoutRegion>& layout) {
    const double mx = 0.5 * (s.x1 + s.x2), my = 0.5 * (s.y1 + s.y2);
    return std::any_of(layout.begin(), layout.end(), [&](const LayoutRegion& r) {
        return (r.kind == Table || r.kind == NonText) && Inside(r, mx, my);
    });
}

// Clears the pixels x0 <= x < x1 of a row: whole bytes at once, bit by bit
// only at the ends.
void ClearColumns(uint8_t* row, int32_t x0, int32_t x1) {
    if (x1 <= x0) return;
    const int32_t first = x0 >> 3, last = (x1 - 1) >> 3;
    const uint8_t head = static_cast<uint8_t>(0xffu >> (x0 & 7));          // x0 to its byte's end
    const uint8_t tail = static_cast<uint8_t>(0xffu << (7 - ((x1 - 1) & 7)));  // its byte's start to x1
    if (first == last) {
        row[first] = static_cast<uint8_t>(row[first] & ~(head & tail));
        return;
    }
    row[first] = static_cast<uint8_t>(row[first] & ~head);
    std::memset(row + first + 1, 0, static_cast<size_t>(last - first - 1));
    row[last] = static_cast<uint8_t>(row[last] & ~tail);
}

Json SeparatorJson(const zs::LineSegment& s, const char* direction, size_t number,
                   const BilevelPage& page) {
    const int32_t half = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(s.thickness / 2)));
    const int32_t l = std::clamp(std::min(s.x1, s.x2) - half, 0, page.width);
    const int32_t t = std::clamp(std::min(s.y1, s.y2) - half, 0, page.height);
    const int32_t r = std::clamp(std::max(s.x1, s.x2) + half + 1, l, page.width);
    const int32_t b = std::clamp(std::max(s.y1, s.y2) + half + 1, t, page.height);
    Json j;
    std::string id = "s";
    id += std::to_string(number);
    j["id"] = id;
    j["type"] = "separator";
    j["direction"] = direction;
    j["kind"] = "Separator";
    j["kind_code"] = nullptr;
    j["bbox"] = Json::array({l, t, r, b});
    j["order"] = nullptr;
    j["lines"] = Json::array();
    j["ends"] = Json::array({Json::array({s.x1, s.y1}), Json::array({s.x2, s.y2})});
    j["thickness"] = std::round(s.thickness * 100.0) / 100.0;
    return j;
}

}  // namespace

void AddSeparators(Json& regions, const BilevelPage& page, int32_t dpi,
                   const std::vector<LayoutRegion>& layout, const Box& area) {
    const double shortest = std::max(dpi, 1) / 2.0;
    if (area.right - area.left < 2 || area.bottom - area.top < 2) return;
    BilevelPage between = page;
    for (const LayoutRegion& r : layout) {
        const int32_t l = std::clamp(r.left, 0, page.width), rt = std::clamp(r.right, l, page.width);
        for (int32_t y = std::clamp(r.top, 0, page.height); y < std::clamp(r.bottom, 0, page.height);
             ++y) {
            ClearColumns(between.Row(y), l, rt);
        }
    }
    std::vector<uint8_t*> rows = between.RowPointers();
    zs::CLineDetector& detector = zs::LineDetector();
    int32_t status = 2;
    try {
        status = detector.Update(rows.data(), page.width, page.height, 1, area.left, area.top,
                                 area.right - 1, area.bottom - 1);
    } catch (const std::bad_alloc&) {
        status = 2;
    }
    if (status != 0) return;  // no lines could be found: none are written
    size_t number = 1;
    for (int pass = 0; pass < 2; ++pass) {
        const auto& list = pass == 0 ? detector.horizontalLines : detector.verticalLines;
        for (int32_t i = 0; i < static_cast<int32_t>(list.size()); ++i) {
            const zs::LineSegment& s = list[i];
            const double length = std::hypot(static_cast<double>(s.x2) - s.x1,
                                             static_cast<double>(s.y2) - s.y1);
            if (length < shortest || BelongsToRegion(s, layout)) continue;
            regions.push_back(SeparatorJson(s, pass == 0 ? "h" : "v", number++, page));
        }
    }
}

}  // namespace zefseg_tool
