/* row_arguments.c - a client of every export that takes a page, compiled
 * as C11 and as C++17 with every warning an error: a page kept as
 * uint8_t ** goes to every export without a cast, and (C++ only, with
 * READ_ONLY_PAGE) a page of const rows goes to every export that only
 * reads it. */
#include <stddef.h>
#include <stdint.h>

#include "zefseg32.h"

#ifdef READ_ONLY_PAGE
typedef const uint8_t* const* Page;
#else
typedef uint8_t** Page;
#endif

int32_t UseEveryExport(Page rows, int32_t width, int32_t height);

int32_t UseEveryExport(Page rows, int32_t width, int32_t height) {
    LayoutRegion regions[16];
    LayoutParams layout;
    SkewParams skew;
    CheckTextParams check;
    int32_t status = 0;

    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = 1;
    layout.rows = rows;
    layout.xDpi = layout.yDpi = 300;
    layout.area = NULL;
    layout.regionCount = 0;
    layout.regionCapacity = 16;
    layout.regions = regions;
    layout.mode = 1;
    layout.options = NULL;
    status |= AutoLayout(&layout);

    status |= AutoLineInfo(rows, width, height, 0, 0, width, height, 300);

    skew.width = width;
    skew.height = height;
    skew.bitsPerPixel = 1;
    skew.rows = rows;
    skew.userData = 0;
    skew.progress = NULL;
    status |= AutoDetect(&skew);

    check.width = width;
    check.height = height;
    check.rows = rows;
    check.left = check.top = 0;
    check.right = width;
    check.bottom = height;
    status |= CheckAutoText(&check);

#ifndef READ_ONLY_PAGE
    {
        ShearParams shear;
        shear.width = width;
        shear.height = height;
        shear.rows = rows;
        shear.shift = 1;
        status |= AdjustSkew(&shear);
        status |= AutoEraseLine(rows, width, height, 0, 0, 0, width - 1, height - 1);
    }
#endif
    return status;
}
