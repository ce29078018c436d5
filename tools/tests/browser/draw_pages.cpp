// draw_pages.cpp - writes the drawn pages the browser tests of the report
// lay out: a page with every kind of region, and a small page for batches of
// a thousand copies.
// Usage: zs_report_draw_pages mixed.png small.png
#include <cstdio>

#include <leptonica/allheaders.h>

#include "page.h"

namespace {

// Horizontal text, two columns of vertical text, a ruled table and a solid
// picture: every kind the layout reports.
zstest::Page MixedPage() {
    zstest::Page page(1200, 900);
    page.TextBlock(60, 60, 8, 24, 18, 24, 8, 40);
    page.TextColumn(1080, 60, 16, 26, 22, 10);
    page.TextColumn(1030, 60, 16, 26, 22, 10);
    for (int i = 0; i <= 4; ++i) page.HRule(60, 660, 480 + i * 80, 3);
    for (int i = 0; i <= 3; ++i) page.VRule(60 + i * 200, 480, 800, 3);
    page.FillRect({760, 480, 1000, 780});
    return page;
}

// A few lines of text and a picture on a small page: quick to lay out.
zstest::Page SmallPage() {
    zstest::Page page(400, 300);
    page.TextBlock(30, 30, 4, 20, 14, 18, 6, 14);
    page.FillRect({260, 180, 370, 270});
    return page;
}

bool Write(const zstest::Page& page, const char* path) {
    PIX* pix = pixCreate(page.width(), page.height(), 1);
    if (!pix) return false;
    for (int32_t y = 0; y < page.height(); ++y) {
        for (int32_t x = 0; x < page.width(); ++x) {
            if (page.Get(x, y)) pixSetPixel(pix, x, y, 1);
        }
    }
    pixSetResolution(pix, 300, 300);
    const bool ok = pixWrite(path, pix, IFF_PNG) == 0;
    pixDestroy(&pix);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s mixed.png small.png\n", argv[0]);
        return 2;
    }
    if (!Write(MixedPage(), argv[1]) || !Write(SmallPage(), argv[2])) {
        std::fprintf(stderr, "cannot write the pages\n");
        return 1;
    }
    return 0;
}
