// pdf_input.cpp - PDF pages as page images, through poppler.
//
// poppler's C++ interface opens the file, counts and renders its pages; it
// says nothing about what a page is made of.  To tell a scanned page (one
// image over the whole page) from any other, the page is first played
// through poppler's core drawing interface into a probe that only notes what
// would be painted: images with their pixel size and placement, and whether
// anything else visible (text, strokes, fills other than white, masks) is
// drawn.  Invisible text, as OCR layers put over scans, does not count.  The
// probe decodes the first image itself (poppler's decoders: CCITT, JBIG2,
// JPEG, Flate...) and turns it to the page's orientation.  A scanned page is
// that image, pixel for pixel, at its resolution over the page; 1-bit scans
// stay 1-bit.  Rendering it would resample it (poppler's scaler shifts
// columns even at one image pixel per device pixel).  Other pages are
// rendered at the resolution asked for.
#include "pdf_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <leptonica/allheaders.h>

// poppler's core interface (Debian libpoppler-private-dev).
#include <poppler/GfxState.h>
#include <poppler/GlobalParams.h>
#include <poppler/OutputDev.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/goo/GooString.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

namespace zefseg_tool {

namespace {

constexpr int32_t kDefaultRenderDpi = 300;
// A scan's own resolution is believed between these; outside them the page
// is rendered at the resolution asked for.
constexpr double kMinScanDpi = 50.0;
constexpr double kMaxScanDpi = 4800.0;
// The image must reach this share of the page's width and height.
constexpr double kScanCover = 0.9;

// Where the image's pixel (i, j) lands on the page (device space, y down),
// for an image drawn upright or turned by a quarter: the unit square's
// corner (0,1) is the image's first pixel.
struct Placement {
    bool turned = false;   // the image's rows run down the page's columns
    bool flipX = false, flipY = false;
    int32_t outWidth = 0, outHeight = 0;

    void Map(int32_t i, int32_t j, int32_t w, int32_t h, int32_t* x, int32_t* y) const {
        const int32_t across = turned ? j : i, acrossSize = turned ? h : w;
        const int32_t down = turned ? i : j, downSize = turned ? w : h;
        *x = flipX ? acrossSize - 1 - across : across;
        *y = flipY ? downSize - 1 - down : down;
    }
};

// Notes what a page would paint, painting nothing, and keeps the pixels of
// the first image drawn upright or turned by a quarter.
class PageProbe : public OutputDev {
public:
    int images = 0;
    bool other = false;  // anything else visible drawn
    double pageWidth = 0, pageHeight = 0;
    // The first image: its pixel size, colour, place on the page and its
    // pixels turned to the page's orientation (null when drawn at a slant).
    int imageWidth = 0, imageHeight = 0;
    bool imageBilevel = false, imageGrey = false;
    double deviceWidth = 0, deviceHeight = 0;  // its extent on the page, in points
    PixPtr pixels;

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }

    void startPage(int, GfxState* state, XRef*) override {
        pageWidth = state->getPageWidth();
        pageHeight = state->getPageHeight();
    }
    void stroke(GfxState*) override { other = true; }
    void fill(GfxState* state) override { NoteFill(state); }
    void eoFill(GfxState* state) override { NoteFill(state); }
    void drawChar(GfxState* state, double, double, double, double, double, double, CharCode, int,
                  const Unicode*, int) override {
        if ((state->getRender() & 3) != 3) other = true;  // 3: neither filled nor stroked
    }
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override {
        other = true;
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override {
        if (images++ > 0 || other || maskColors != nullptr) {
            other = other || maskColors != nullptr;
            OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate,
                                 maskColors, inlineImg);
            return;
        }
        imageWidth = width;
        imageHeight = height;
        imageBilevel = colorMap->getNumPixelComps() == 1 && colorMap->getBits() == 1;
        imageGrey = colorMap->getNumPixelComps() == 1 && colorMap->getBits() > 1;
        Placement place;
        if (!Place(state->getCTM(), width, height, &place)) {
            OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors,
                                 inlineImg);
            return;
        }
        ReadPixels(str, width, height, colorMap, place);
    }
    void drawMaskedImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*,
                         int, int, bool, bool) override {
        other = true;
    }
    void drawSoftMaskedImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool,
                             Stream*, int, int, GfxImageColorMap*, bool) override {
        other = true;
    }

private:
    // A white fill on white paper paints nothing.
    void NoteFill(GfxState* state) {
        GfxRGB rgb;
        state->getFillRGB(&rgb);
        if (rgb.r != gfxColorComp1 || rgb.g != gfxColorComp1 || rgb.b != gfxColorComp1) {
            other = true;
        }
    }

    // How the unit square is drawn (device space at 72 dpi, y down); false
    // for a slanted placement.
    bool Place(const double* m, int width, int height, Placement* place) {
        const double ex = std::hypot(m[0], m[1]), ey = std::hypot(m[2], m[3]);
        if (ex <= 0 || ey <= 0) return false;
        const double tilt = 1e-3;
        if (std::fabs(m[1]) < tilt * ex && std::fabs(m[2]) < tilt * ey) {
            // Image x along page x, image rows (v falling) along page y.
            deviceWidth = std::fabs(m[0]);
            deviceHeight = std::fabs(m[3]);
            place->flipX = m[0] < 0;
            place->flipY = m[3] > 0;
            place->outWidth = width;
            place->outHeight = height;
        } else if (std::fabs(m[0]) < tilt * ex && std::fabs(m[3]) < tilt * ey) {
            // Image x along page y, image rows along page x.
            place->turned = true;
            deviceWidth = std::fabs(m[2]);
            deviceHeight = std::fabs(m[1]);
            place->flipX = m[2] > 0;
            place->flipY = m[1] < 0;
            place->outWidth = height;
            place->outHeight = width;
        } else {
            return false;
        }
        return true;
    }

    void ReadPixels(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                    const Placement& place) {
        const int depth = imageBilevel ? 1 : imageGrey ? 8 : 32;
        PIX* pix = pixCreate(place.outWidth, place.outHeight, depth);
        if (!pix) {
            other = true;  // no room: the page is rendered instead
            return;
        }
        pixels.reset(pix);
        if (depth == 1) pixSetAll(pix);  // black, cleared where the image is light
        l_uint32* data = pixGetData(pix);
        const l_int32 wpl = pixGetWpl(pix);
        ImageStream image(str, width, colorMap->getNumPixelComps(), colorMap->getBits());
        image.reset();
        const int comps = colorMap->getNumPixelComps();
        for (int j = 0; j < height; ++j) {
            const unsigned char* line = image.getLine();
            if (!line) break;  // a short stream: the rest stays as set above
            for (int i = 0; i < width; ++i) {
                int32_t x = 0, y = 0;
                place.Map(i, j, width, height, &x, &y);
                l_uint32* row = data + static_cast<size_t>(y) * static_cast<size_t>(wpl);
                const unsigned char* px = line + static_cast<size_t>(i) * comps;
                if (depth == 32) {
                    GfxRGB rgb;
                    colorMap->getRGB(px, &rgb);
                    composeRGBPixel(colToByte(rgb.r), colToByte(rgb.g), colToByte(rgb.b),
                                    row + x);
                    continue;
                }
                GfxGray gray;
                colorMap->getGray(px, &gray);
                const int g = colToByte(gray);
                if (depth == 8) {
                    SET_DATA_BYTE(row, x, g);
                } else if (g >= 128) {
                    CLEAR_DATA_BIT(row, x);
                }
            }
        }
        image.close();
    }
};

// How a page comes in: its own image, or rendered.
struct RenderPlan {
    double xDpi = kDefaultRenderDpi, yDpi = kDefaultRenderDpi;
    PixPtr scan;  // the page's one image, at its own resolution
};

// Keeps poppler's messages about damaged files off the terminal: the tool
// reports one line per file itself.
void QuietPoppler() {
    static bool done = false;
    if (done) return;
    done = true;
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
}

std::unique_ptr<poppler::document> OpenDocument(const std::string& path) {
    QuietPoppler();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc) throw ToolError("cannot read the PDF file (damaged, or not a PDF)");
    if (doc->is_locked()) throw ToolError("the PDF file is locked with a password");
    return doc;
}

// Plays page `index` through the probe.  Called while a poppler::document
// is open, which keeps poppler's global settings in place.
RenderPlan PlanPage(const std::string& path, int32_t index, int32_t renderDpi) {
    RenderPlan plan;
    plan.xDpi = plan.yDpi = renderDpi > 0 ? renderDpi : kDefaultRenderDpi;
    if (!globalParams) return plan;
    PDFDoc doc(std::make_unique<GooString>(path.c_str()));
    if (!doc.isOk() || index + 1 > doc.getNumPages()) return plan;
    PageProbe probe;
    // The crop box at 72 dpi, with the page's own rotation: the frame the
    // C++ interface renders.
    doc.displayPage(&probe, index + 1, 72.0, 72.0, 0, false, true, false);
    if (probe.images != 1 || probe.other || !probe.pixels || probe.pageWidth <= 0 ||
        probe.pageHeight <= 0) {
        return plan;
    }
    if (probe.deviceWidth < kScanCover * probe.pageWidth ||
        probe.deviceHeight < kScanCover * probe.pageHeight) {
        return plan;
    }
    const double xDpi = pixGetWidth(probe.pixels.get()) * 72.0 / probe.deviceWidth;
    const double yDpi = pixGetHeight(probe.pixels.get()) * 72.0 / probe.deviceHeight;
    if (xDpi < kMinScanDpi || yDpi < kMinScanDpi || xDpi > kMaxScanDpi || yDpi > kMaxScanDpi) {
        return plan;
    }
    plan.xDpi = xDpi;
    plan.yDpi = yDpi;
    plan.scan = std::move(probe.pixels);
    return plan;
}

PixPtr Checked(PIX* pix) {
    if (!pix) throw ToolError("out of memory for the PDF page");
    return PixPtr(pix);
}

// A colour rendering (poppler's 0xAARRGGBB words on opaque white paper) as
// 32-bit colour, or as 8-bit grey when every pixel is grey.
PixPtr ColourToPix(const poppler::image& img) {
    const int w = img.width(), h = img.height(), stride = img.bytes_per_row();
    const char* data = img.const_data();
    bool allGrey = true;
    PixPtr pix = Checked(pixCreate(w, h, 32));
    l_uint32* out = pixGetData(pix.get());
    const l_int32 wpl = pixGetWpl(pix.get());
    for (int y = 0; y < h; ++y) {
        l_uint32* line = out + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < w; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x), 4);
            const int r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
            allGrey = allGrey && r == g && g == b;
            composeRGBPixel(r, g, b, line + x);
        }
    }
    if (!allGrey) return pix;
    return Checked(pixConvertRGBToLuminance(pix.get()));
}

}  // namespace

bool IsPdfFile(const std::string& path) {
    // The header may follow up to 1024 bytes of anything.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[1024 + 5];
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const char kMagic[] = "%PDF-";
    return std::search(head, head + n, kMagic, kMagic + 5) != head + n;
}

int32_t CountPdfPages(const std::string& path) {
    std::unique_ptr<poppler::document> doc = OpenDocument(path);
    int n = doc->pages();
    if (n < 1) throw ToolError("the PDF file has no pages");
    return n;
}

LoadedPage LoadPdfPage(const std::string& path, int32_t index, int32_t renderDpi) {
    std::unique_ptr<poppler::document> doc = OpenDocument(path);
    if (index < 0 || index >= doc->pages()) {
        throw ToolError("the PDF file has no page " + std::to_string(index + 1));
    }
    std::unique_ptr<poppler::page> page(doc->create_page(index));
    if (!page) throw ToolError("cannot read page " + std::to_string(index + 1) + " of the PDF");
    RenderPlan plan = PlanPage(path, index, renderDpi);

    LoadedPage out;
    if (plan.scan) {
        out.pix = std::move(plan.scan);
    } else {
        poppler::page_renderer renderer;
        renderer.set_paper_color(0xffffffff);
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_image_format(poppler::image::format_argb32);
        poppler::image img = renderer.render_page(page.get(), plan.xDpi, plan.yDpi);
        if (!img.is_valid() || img.width() <= 0 || img.height() <= 0) {
            throw ToolError("cannot render page " + std::to_string(index + 1) + " of the PDF");
        }
        out.pix = ColourToPix(img);
    }
    const int32_t depth = pixGetDepth(out.pix.get());
    out.depth = depth == 1 ? PageDepth::Bilevel : depth == 8 ? PageDepth::Grey : PageDepth::Colour;
    out.fileBits = depth == 32 ? 24 : depth;
    out.fileXRes = static_cast<int32_t>(std::lround(plan.xDpi));
    out.fileYRes = static_cast<int32_t>(std::lround(plan.yDpi));
    pixSetResolution(out.pix.get(), out.fileXRes, out.fileYRes);
    return out;
}

}  // namespace zefseg_tool
