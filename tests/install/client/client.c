/* client.c - a C program using the installed library: lays out a drawn
 * page with one block of text lines and prints what it found. */
#include <stdio.h>
#include <string.h>

#include <zefseg32.h>

enum { kWidth = 640, kHeight = 480, kStride = kWidth / 8 };

int main(void) {
    static unsigned char pixels[kHeight * kStride];
    uint8_t* rows[kHeight]; /* as most C programs keep a page: uint8_t ** */
    LayoutRegion regions[64];
    LayoutParams p;
    int32_t bothDirections = 0;
    int y, x;

    /* Ten lines of 12-pixel "glyphs" with 6-pixel gaps (1 = ink, MSB first). */
    for (y = 0; y < 10; ++y) {
        int top = 60 + y * 30, r;
        for (r = top; r < top + 16; ++r) {
            for (x = 48; x < 560; ++x) {
                if ((x - 48) % 18 < 12) pixels[r * kStride + x / 8] |= (unsigned char)(0x80 >> (x % 8));
            }
        }
    }
    for (y = 0; y < kHeight; ++y) rows[y] = pixels + y * kStride;
    memset(&p, 0, sizeof p);
    p.width = kWidth;
    p.height = kHeight;
    p.bitsPerPixel = 1;
    p.rows = rows;
    p.xDpi = p.yDpi = 300;
    p.regionCapacity = 64;
    p.regions = regions;
    p.mode = 1;
    p.options = &bothDirections;
    if (AutoLayout(&p) != ZEFSEG_OK) {
        fprintf(stderr, "AutoLayout failed\n");
        return 1;
    }
    printf("regions %d\n", (int)p.regionCount);
    return p.regionCount > 0 ? 0 : 1;
}
