// page_mapping.h - from the page the library analysed back to the input
// image's pixel grid.
//
// Before the layout the page may be turned by quarter turns, resampled to
// another resolution and straightened by a shear.  Every box, polygon and
// line the analysis finds lies on that prepared page; the mapping takes
// each of them back through the same steps in reverse, so that the result
// describes the image the user gave.  Boxes stay boxes as long as no shear
// is involved; after a shear a box becomes a parallelogram, written as a
// polygon beside its bounding box.
#pragma once

#include <cstdint>

#include "model.h"

namespace zefseg_tool {

struct PointF {
    double x = 0.0, y = 0.0;
};

struct PageMapping {
    // The input image.
    int32_t inputWidth = 0, inputHeight = 0;
    // Clockwise quarter turns applied to the input first (0 to 3).
    int32_t quarterTurns = 0;
    // Size after the turn, and after resampling (the analysed page's size).
    int32_t turnedWidth = 0, turnedHeight = 0;
    int32_t analysedWidth = 0, analysedHeight = 0;
    // AdjustSkew's shift on the analysed page (0: not sheared).
    int32_t shear = 0;

    // A mapping that changes nothing on a page of this size.
    static PageMapping Identity(int32_t width, int32_t height);

    bool Resampled() const {
        return analysedWidth != turnedWidth || analysedHeight != turnedHeight;
    }
    bool IsIdentity() const { return quarterTurns == 0 && !Resampled() && shear == 0; }

    // A point of the analysed page (pixel edges: x from 0 to width) on the
    // input's grid.
    PointF ToInput(PointF p) const;
    // The other way, through the turn and the resampling (not a shear).
    PointF FromInput(PointF p) const;
};

// Maps every geometric item of a result model in place: each "bbox" (and
// its "polygon" when there is one), the "components" boxes of lines, and
// point lists ("ends" of separators, "baseline", "polygon"), and the
// recognised "words" of lines with their boxes.  After a shear
// every mapped box also gets a "polygon" beside it, the exact sheared box;
// its "bbox" is the bounding box of that polygon.  A model of an identity
// mapping is left untouched.
// One box [l, t, r, b] mapped: the bounding box on the input's grid.
Json MapBoxOnInput(const Json& box, const PageMapping& mapping);

void MapModel(Json& model, const PageMapping& mapping);

}  // namespace zefseg_tool
