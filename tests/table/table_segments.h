// table_segments.h - hand-made ruling lines for the table-checker tests.
#pragma once

#include <cstdint>

#include "table/table.h"

namespace tabletest {

// A horizontal rule from x1 to x2 at y, and a vertical one from y1 to y2
// at x, as the line detector reports them.
inline zs::LineSegment HLine(int32_t x1, int32_t x2, int32_t y, double thickness = 2.0) {
    zs::LineSegment s{};
    s.x1 = x1;
    s.y1 = y;
    s.x2 = x2;
    s.y2 = y;
    s.thickness = thickness;
    s.score = 0.95;
    return s;
}

inline zs::LineSegment VLine(int32_t x, int32_t y1, int32_t y2, double thickness = 2.0) {
    zs::LineSegment s{};
    s.x1 = x;
    s.y1 = y1;
    s.x2 = x;
    s.y2 = y2;
    s.thickness = thickness;
    s.score = 0.95;
    return s;
}

inline zs::LineSegment Segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    zs::LineSegment s{};
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    s.thickness = 2.0;
    s.score = 0.95;
    return s;
}

// A grid of `rows` horizontal and `cols` vertical rules spanning the box
// from (x0, y0) to (x1, y1), evenly spaced.
inline void Grid(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rows, int32_t cols,
                 zs::SegmentList& h, zs::SegmentList& v) {
    for (int32_t i = 0; i < rows; ++i) h.push_back(HLine(x0, x1, y0 + (y1 - y0) * i / (rows - 1)));
    for (int32_t j = 0; j < cols; ++j) v.push_back(VLine(x0 + (x1 - x0) * j / (cols - 1), y0, y1));
}

// Sets the page's typical character size for one test and restores it.
class TypicalSize {
public:
    explicit TypicalSize(int32_t typ) : saved_(zs::Layout().charSizeTypical) {
        zs::Layout().charSizeTypical = typ;
    }
    ~TypicalSize() { zs::Layout().charSizeTypical = saved_; }

private:
    int32_t saved_;
};

}  // namespace tabletest
