// frame_line.cpp - the ruling-line detector of an area.
//
// Both finders search the area, one for horizontal and one for vertical
// lines.  The page skew is then read from what they found and lines that
// disagree with it are dropped; broken pieces of one line are joined, and
// the skew is read and applied once more so that it describes the joined
// lines.
#include <algorithm>

#include "frameline/frameline.h"

namespace zs::frameline {

namespace {
constexpr int32_t kDefaultJoinDistance = 50;  // pixels, without a character size
}  // namespace

CFrameLine::CFrameLine() = default;

CFrameLine::~CFrameLine() { spans.RemoveAll(); }

int32_t CFrameLine::Detect(RasterImage* img, int32_t areaLeft, int32_t areaTop,
                           int32_t areaRight, int32_t areaBottom) {
    if (img == nullptr || img->rows == nullptr || img->pixels == nullptr) return -1;
    image = img;
    left = areaLeft;
    top = areaTop;
    right = areaRight;
    bottom = areaBottom;
    detected = false;
    // Grey contrast, both sizes estimated, thickness limit 14 pixels, short
    // chains dropped, no gap filling, skew filter on, bridges of up to 15
    // scan lines.
    config = FinderConfig{30, 0, 0, 14, 1, 0, 0, 15};
    horizontal.config = config;
    vertical.config = config;
    horizontal.direction = kHorizontal;
    vertical.direction = kVertical;
    if (horizontal.Run(image, left, top, right, bottom) != 0) return -1;
    if (vertical.Run(image, left, top, right, bottom) != 0) return -1;
    for (int32_t pass = 0; pass < 2; ++pass) {
        pageSkew = EstimateSkew();
        skewComputed = true;
        if (config.skipSkewFilter == 0) {
            horizontal.SkewFilter(pageSkew);
            vertical.SkewFilter(pageSkew);
        }
        if (pass == 0) {
            const int32_t t = horizontal.sizeAlongScan == 0
                                  ? kDefaultJoinDistance
                                  : std::max(horizontal.sizeAlongScan, horizontal.sizeAlongRun);
            JoinSegments(t);
        }
    }
    detected = true;
    return 0;
}

}  // namespace zs::frameline
