/*
 * zefseg32.h - page-layout analysis for OCR: the public C interface.
 *
 * Ten functions form the whole interface of the library:
 *
 *   Layout         AutoLayout
 *   Text lines     AutoLineInfo, GetTextLineCount, GetTextLineInfo,
 *                  GetTextLineBlock
 *   Skew           AutoDetect, AutoDetectSkewAngle, AdjustSkew
 *   Ruling lines   AutoEraseLine
 *   Text check     CheckAutoText
 *
 * Pages are handed over as an array of row pointers, top row first.  In a
 * bilevel page (1 bit per pixel) a set bit is ink and the most significant
 * bit of each byte is the leftmost pixel; a row holds at least
 * (width + 7) / 8 bytes, and AutoEraseLine needs the full 32-bit aligned row
 * of ((width + 31) / 32) * 4 bytes.  Grey (8 bits) and colour (24 bits)
 * pages are accepted by AutoDetect only.
 *
 * Boxes are half open: right and bottom lie one past the last column and
 * row, so width = right - left and height = bottom - top.
 *
 * Threads: the library keeps its working state in process-wide structures
 * and takes no lock.  Every call must be serialised by the caller, calls
 * from different threads included; run several processes for parallelism.
 *
 * Memory: the caller owns every buffer passed in or out.  The library keeps
 * between calls only the text-line store, the skew estimate of the last
 * layout run, the two text-direction switches and the ruling lines of the
 * last table check.
 */
#ifndef ZEFSEG32_H
#define ZEFSEG32_H

#include <stdint.h>

/* Calling convention of the exports: the callee-cleans convention on
 * 32-bit Windows, the platform's default everywhere else. */
#if defined(_WIN32) && !defined(_WIN64)
#define ZEFSEG_CALL __stdcall
#else
#define ZEFSEG_CALL
#endif

/* Calling convention of the progress callback (SkewParams.progress): the
 * C convention, the caller removing the arguments, on 32-bit Windows
 * whatever default a client's compiler is set to; declare the callback
 * function with it:
 *     static void ZEFSEG_CALLBACK OnProgress(int32_t stage, int32_t step,
 *                                            int32_t userData);
 * Empty elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define ZEFSEG_CALLBACK __cdecl
#else
#define ZEFSEG_CALLBACK
#endif

/* Symbol visibility of the exports. */
#if defined(_WIN32)
#if defined(ZEFSEG_BUILDING_DLL)
#define ZEFSEG_API __declspec(dllexport)
#elif defined(ZEFSEG_STATIC)
#define ZEFSEG_API
#else
#define ZEFSEG_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ZEFSEG_API __attribute__((visibility("default")))
#else
#define ZEFSEG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------- */
/* Status codes                                                           */
/* ---------------------------------------------------------------------- */

#define ZEFSEG_OK 0                  /* success */
#define ZEFSEG_INDEX_OUT_OF_RANGE (-1) /* GetTextLineInfo, GetTextLineBlock */
#define ZEFSEG_NO_PAGE_MAP 1         /* AutoLineInfo: working map not allocated */
#define ZEFSEG_UNSUPPORTED_DEPTH 2   /* AutoLayout, AutoDetect */
#define ZEFSEG_SHEAR_OUT_OF_RANGE 3  /* AdjustSkew */
#define ZEFSEG_FAILED 4              /* out of memory, a failed step, no verdict */
#define ZEFSEG_NO_ANGLE 29           /* AutoDetect: no angle found;
                                        CheckAutoText: verdict from proportions */

/* ---------------------------------------------------------------------- */
/* Records                                                                */
/* ---------------------------------------------------------------------- */

/* The row pointers of a page that an export only reads.  A C program
 * passes its page as uint8_t ** (the natural type of an array of row
 * pointers) without a cast; C does not turn that into a pointer to const
 * rows implicitly, so in C the rows are declared uint8_t *const *.  In C++
 * both uint8_t ** and const uint8_t *const * pages convert to it.  The
 * export never writes through it, whichever the language; the exports that
 * change the page in place (AdjustSkew, AutoEraseLine) take uint8_t **. */
#ifdef __cplusplus
typedef const uint8_t* const* ZefsegRows;
#else
typedef uint8_t* const* ZefsegRows;
#endif

/* A box: right and bottom one past the last column and row. */
typedef struct ZefsegRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} ZefsegRect;

/* Kind of a result region of AutoLayout (the kind byte of LayoutRegion). */
typedef enum RegionKind {
    HorizontalText = 0, /* a block of horizontal text lines, or one character */
    VerticalText = 1,   /* a block of vertical text lines (top to bottom)     */
    Table = 2,          /* a table or form drawn with ruling lines            */
    NonText = 3         /* picture, drawing, rule, noise or anything else     */
} RegionKind;

/* One result region (20 bytes).  Bytes 17 to 19 are never written. */
typedef struct LayoutRegion {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint8_t kind; /* a RegionKind value */
    uint8_t unused[3];
} LayoutRegion;

/* Argument of AutoLayout (48 bytes on 32-bit builds). */
typedef struct LayoutParams {
    int32_t width;               /* in:  page width in pixels                   */
    int32_t height;              /* in:  page height in pixels                  */
    uint32_t bitsPerPixel;       /* in:  must be 1                              */
    ZefsegRows rows;             /* in:  `height` row pointers, 1 bit per pixel */
    int32_t xDpi;                /* in:  horizontal resolution                  */
    int32_t yDpi;                /* in:  vertical resolution                    */
    const ZefsegRect* area;      /* in:  part of the page to analyse, or NULL   */
    int32_t regionCount;         /* out: regions written (input value ignored)  */
    int32_t regionCapacity;      /* in:  LayoutRegion slots at `regions`        */
    LayoutRegion* regions;       /* out: the regions in reading order           */
    uint32_t mode;               /* in:  2 adds the row-band consolidation      */
    const int32_t* options;      /* in:  text-direction option, or NULL         */
} LayoutParams;

/* Progress callback of the grey and colour skew detector: stage, step and
 * the caller's userData.  Uses the C calling convention (ZEFSEG_CALLBACK). */
typedef void(ZEFSEG_CALLBACK* ZefsegProgress)(int32_t stage, int32_t step, int32_t userData);

/* Argument of AutoDetect (48 bytes on 32-bit builds). */
typedef struct SkewParams {
    int32_t width;              /* in:  image width in pixels                  */
    int32_t height;             /* in:  image height in pixels                 */
    int32_t bitsPerPixel;       /* in:  1, 8 or 24                             */
    ZefsegRows rows;            /* in:  `height` row pointers                  */
    int32_t reserved[4];        /* not read                                    */
    double angle;               /* out: skew angle in degrees                  */
    uint32_t userData;          /* in:  handed back unchanged to `progress`    */
    ZefsegProgress progress;    /* in:  progress callback or NULL (8/24 bits)  */
} SkewParams;

/* Argument of AdjustSkew (16 bytes on 32-bit builds). */
typedef struct ShearParams {
    int32_t width;      /* in: image width in pixels                          */
    int32_t height;     /* in: image height in pixels                         */
    uint8_t** rows;     /* in/out: `height` row pointers of a 1-bit image     */
    int32_t shift;      /* in: vertical displacement in rows across the full
                               width; its sign gives the direction            */
} ShearParams;

/* Argument of CheckAutoText (32 bytes on 32-bit builds). */
typedef struct CheckTextParams {
    int32_t width;              /* in: page width, or 0 when not known (below) */
    int32_t height;             /* in: page height, or 0 when not known        */
    ZefsegRows rows;            /* in: row pointers of a 1-bit image           */
    int32_t left;               /* in: the box examined                        */
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t result;             /* out: 1 horizontal text, 0 vertical text     */
} CheckTextParams;

#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZEFSEG_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZEFSEG_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
#define ZEFSEG_STATIC_ASSERT(c, m)
#endif

#if (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4) || \
    (defined(_WIN32) && !defined(_WIN64))
#include <stddef.h>
/* Client programs of the 32-bit library are compiled against these exact
 * layouts; keep them. */
ZEFSEG_STATIC_ASSERT(sizeof(LayoutParams) == 48, "LayoutParams size");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, width) == 0, "LayoutParams.width");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, height) == 4, "LayoutParams.height");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, bitsPerPixel) == 8, "LayoutParams.bitsPerPixel");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, rows) == 12, "LayoutParams.rows");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, xDpi) == 16, "LayoutParams.xDpi");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, yDpi) == 20, "LayoutParams.yDpi");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, area) == 24, "LayoutParams.area");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, regionCount) == 28, "LayoutParams.regionCount");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, regionCapacity) == 32, "LayoutParams.regionCapacity");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, regions) == 36, "LayoutParams.regions");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, mode) == 40, "LayoutParams.mode");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutParams, options) == 44, "LayoutParams.options");
ZEFSEG_STATIC_ASSERT(sizeof(LayoutRegion) == 20, "LayoutRegion size");
ZEFSEG_STATIC_ASSERT(offsetof(LayoutRegion, kind) == 16, "LayoutRegion.kind");
ZEFSEG_STATIC_ASSERT(sizeof(SkewParams) == 48, "SkewParams size");
ZEFSEG_STATIC_ASSERT(offsetof(SkewParams, width) == 0, "SkewParams.width");
ZEFSEG_STATIC_ASSERT(offsetof(SkewParams, height) == 4, "SkewParams.height");
ZEFSEG_STATIC_ASSERT(offsetof(SkewParams, bitsPerPixel) == 8, "SkewParams.bitsPerPixel");
ZEFSEG_STATIC_ASSERT(offsetof(SkewParams, rows) == 12, "SkewParams.rows");
ZEFSEG_STATIC_ASSERT(offsetof(SkewParams, reserved) == 16, "SkewParams.reserved");
ZEFSEG_STATIC_ASSERT(offsetof(SkewParams, angle) == 32, "SkewParams.angle");
ZEFSEG_STATIC_ASSERT(offsetof(SkewParams, userData) == 40, "SkewParams.userData");
ZEFSEG_STATIC_ASSERT(offsetof(SkewParams, progress) == 44, "SkewParams.progress");
ZEFSEG_STATIC_ASSERT(sizeof(ShearParams) == 16, "ShearParams size");
ZEFSEG_STATIC_ASSERT(offsetof(ShearParams, rows) == 8, "ShearParams.rows");
ZEFSEG_STATIC_ASSERT(offsetof(ShearParams, shift) == 12, "ShearParams.shift");
ZEFSEG_STATIC_ASSERT(sizeof(CheckTextParams) == 32, "CheckTextParams size");
ZEFSEG_STATIC_ASSERT(offsetof(CheckTextParams, rows) == 8, "CheckTextParams.rows");
ZEFSEG_STATIC_ASSERT(offsetof(CheckTextParams, left) == 12, "CheckTextParams.left");
ZEFSEG_STATIC_ASSERT(offsetof(CheckTextParams, top) == 16, "CheckTextParams.top");
ZEFSEG_STATIC_ASSERT(offsetof(CheckTextParams, right) == 20, "CheckTextParams.right");
ZEFSEG_STATIC_ASSERT(offsetof(CheckTextParams, bottom) == 24, "CheckTextParams.bottom");
ZEFSEG_STATIC_ASSERT(offsetof(CheckTextParams, result) == 28, "CheckTextParams.result");
#endif
ZEFSEG_STATIC_ASSERT(sizeof(LayoutRegion) == 20, "LayoutRegion size");
ZEFSEG_STATIC_ASSERT(sizeof(ZefsegRect) == 16, "ZefsegRect size");

/* ---------------------------------------------------------------------- */
/* Exports                                                                */
/* ---------------------------------------------------------------------- */

/*
 * AutoLayout - segment a bilevel page into typed regions in reading order.
 *
 *   params [in/out]  the page, the area, the resolution and the output
 *                    array (LayoutParams above).
 *
 * Returns ZEFSEG_OK with params->regionCount set to the number of regions
 * written (at most regionCapacity; the first regions of the reading order
 * are kept), ZEFSEG_UNSUPPORTED_DEPTH when bitsPerPixel is not 1 (nothing
 * written, the text-direction switches unchanged), ZEFSEG_FAILED when
 * working memory ran out (regionCount 0).
 *
 * Notes:
 *  1. The resolution is max(xDpi, yDpi); values outside 100..1000 dpi are
 *     taken as 300.
 *  2. *options, when given, sets the text-direction switches: 1 horizontal
 *     text only, 2 vertical text only, any other value both.  A NULL
 *     options keeps the switches of the previous call (both on at load).
 *     AutoLineInfo uses the same switches.
 *  3. Horizontal text reads left to right, vertical text right to left,
 *     rows top to bottom.
 *  4. Bad arguments: a NULL params returns ZEFSEG_FAILED; NULL rows or a
 *     width or height of 0 or less returns ZEFSEG_FAILED with regionCount
 *     0; a NULL regions with a positive regionCapacity returns
 *     ZEFSEG_FAILED with regionCount 0; a regionCapacity of 0 or less
 *     runs the analysis and returns ZEFSEG_OK with regionCount 0.  An area
 *     reaching outside the page is clipped to the page; an area that is
 *     empty or inverted after clipping gives ZEFSEG_OK and no region.
 */
ZEFSEG_API int32_t ZEFSEG_CALL AutoLayout(LayoutParams* params);

/*
 * AutoLineInfo - find the text lines of an area of a bilevel page and keep
 * them in the library's text-line store.
 *
 *   rows    [in]  row pointers of a 1-bit page of width x height pixels
 *   left, top, right, bottom [in]  the area to analyse
 *   dpi     [in]  resolution of both axes (outside 100..1000 taken as 300)
 *
 * Returns ZEFSEG_OK, ZEFSEG_NO_PAGE_MAP when the working map of the page
 * could not be allocated, ZEFSEG_FAILED when a step ran out of memory.
 * The store is emptied first, whatever happens next; read it with
 * GetTextLineCount, GetTextLineInfo and GetTextLineBlock.
 *
 * Notes:
 *  1. The text-direction switches left by the last AutoLayout apply.
 *  2. Bad arguments: NULL rows or a width or height of 0 or less returns
 *     ZEFSEG_FAILED with an empty store.  The area is clipped to the page;
 *     an area that is empty or inverted after clipping gives ZEFSEG_OK and
 *     an empty store.
 */
ZEFSEG_API int32_t ZEFSEG_CALL AutoLineInfo(ZefsegRows rows, int32_t width, int32_t height,
                                            int32_t left, int32_t top, int32_t right,
                                            int32_t bottom, int32_t dpi);

/*
 * GetTextLineCount - the number of lines in the text-line store (0 before
 * the first AutoLineInfo).
 */
ZEFSEG_API int32_t ZEFSEG_CALL GetTextLineCount(void);

/*
 * GetTextLineInfo - one line of the store.
 *
 *   index [in]   0 .. GetTextLineCount() - 1
 *   box   [out]  the line's bounding box
 *   score [out]  how line-like it is (higher is better; 0 for a single
 *                component)
 *   kind  [out]  4 horizontal line, 5 vertical line; 2 (rule-like), 6
 *                (character-sized) or 7 (small) when the shape says
 *                otherwise; the component's own kind for a single component
 *
 * Returns ZEFSEG_OK, or ZEFSEG_INDEX_OUT_OF_RANGE with nothing written.
 * A NULL output pointer is skipped; the others are written.
 */
ZEFSEG_API int32_t ZEFSEG_CALL GetTextLineInfo(int32_t index, ZefsegRect* box, float* score,
                                               uint8_t* kind);

/*
 * GetTextLineBlock - the component boxes of one line of the store.
 *
 *   index [in]   0 .. GetTextLineCount() - 1
 *   boxes [out]  room for all component boxes, or NULL to learn the count
 *   count [out]  the number of component boxes
 *
 * Returns ZEFSEG_OK, or ZEFSEG_INDEX_OUT_OF_RANGE with nothing written.
 * Call once with boxes NULL to learn the count, then again with a buffer.
 * A NULL count is skipped.
 */
ZEFSEG_API int32_t ZEFSEG_CALL GetTextLineBlock(int32_t index, ZefsegRect* boxes,
                                                int32_t* count);

/*
 * AutoDetect - measure the skew angle of a 1-, 8- or 24-bit page.
 *
 *   params [in/out]  the page; params->angle receives the angle in degrees.
 *
 * Returns ZEFSEG_OK with the angle written (1-bit pages: also 0.0 when the
 * sampled windows agree on no angle), ZEFSEG_NO_ANGLE with nothing written
 * when the grey or colour detector found no angle or when working memory
 * ran out (any depth), ZEFSEG_UNSUPPORTED_DEPTH for any other depth
 * (nothing written).
 *
 * Notes:
 *  1. A positive angle means text lines that descend from left to right
 *     (y grows downward).
 *  2. The result is the same on every run: the sampled windows come from a
 *     generator re-seeded at every call.
 *  3. AutoDetect does not change the value of AutoDetectSkewAngle.
 *  4. progress, when given, is called by the grey and colour path only.
 *  5. Bad arguments: a NULL params returns ZEFSEG_UNSUPPORTED_DEPTH; NULL
 *     rows or a width or height of 0 or less returns ZEFSEG_NO_ANGLE with
 *     nothing written.
 */
ZEFSEG_API int32_t ZEFSEG_CALL AutoDetect(SkewParams* params);

/*
 * AutoDetectSkewAngle - the skew, in radians, that the text-line assembly
 * of the last AutoLayout or AutoLineInfo estimated from its longest lines;
 * 0.0 until one has.  A run that finds too few long lines leaves the value
 * as it was.  A positive angle means horizontal lines rising to the right.
 */
ZEFSEG_API double ZEFSEG_CALL AutoDetectSkewAngle(void);

/*
 * AdjustSkew - straighten a bilevel page in place by shearing it.
 *
 *   params [in/out]  the page and the shift: the vertical displacement in
 *                    rows across the full page width.
 *
 * Returns ZEFSEG_OK, ZEFSEG_SHEAR_OUT_OF_RANGE when shift is 0 or its
 * magnitude exceeds height, ZEFSEG_FAILED when working memory ran out.
 *
 * Notes:
 *  1. Only the first (width + 7) / 8 bytes of each row are read or written.
 *  2. Bad arguments: a NULL params, NULL rows, or a width or height of 0
 *     or less returns ZEFSEG_SHEAR_OUT_OF_RANGE and changes nothing.
 */
ZEFSEG_API int32_t ZEFSEG_CALL AdjustSkew(ShearParams* params);

/*
 * AutoEraseLine - erase the horizontal and vertical ruling lines inside an
 * area of a bilevel page, in place, keeping the characters that touch or
 * cross them.
 *
 *   rows      [in/out]  row pointers; each row must hold the full 32-bit
 *                       aligned ((width + 31) / 32) * 4 bytes
 *   width, height [in]  page size in pixels
 *   reserved  [in]      not read
 *   left, top, right, bottom [in]  the area, INCLUSIVE: first and last
 *                       column and row.  A right equal to width or a
 *                       bottom equal to height is taken as the last column
 *                       or row, so the whole page may be given either way.
 *
 * Always returns ZEFSEG_OK.  When no line is found, when the area lies
 * outside the page or is inverted, or when working memory runs out, the
 * rows come back unchanged.
 * Bad arguments: NULL rows or a width or height of 0 or less change
 * nothing.
 */
ZEFSEG_API int32_t ZEFSEG_CALL AutoEraseLine(uint8_t** rows, int32_t width, int32_t height,
                                             int32_t reserved, int32_t left, int32_t top,
                                             int32_t right, int32_t bottom);

/*
 * CheckAutoText - decide whether the text in a box runs horizontally or
 * vertically.
 *
 *   params [in/out]  rows and box; params->result receives 1 for
 *                    horizontal text and 0 for vertical text.
 *
 * Returns ZEFSEG_OK when the verdict came from the text measurements,
 * ZEFSEG_NO_ANGLE when the box was shrunk too far and the verdict came
 * from its proportions alone, ZEFSEG_FAILED when no verdict was reached
 * (result not written).
 *
 * Notes:
 *  1. width and height, when both are positive, are the page size, and the
 *     box is clipped to the page; when either is 0 or less the page size is
 *     unknown and the box must lie inside the page.
 *  2. Bad arguments: a NULL params or NULL rows, or a box that is empty or
 *     inverted (after clipping), returns ZEFSEG_FAILED with result not
 *     written.
 *  3. The layout lengths of the library are reset to their 300 dpi values;
 *     the next AutoLayout or AutoLineInfo sets them again.
 */
ZEFSEG_API int32_t ZEFSEG_CALL CheckAutoText(CheckTextParams* params);

#ifdef __cplusplus
}
#endif

#endif /* ZEFSEG32_H */
