// overlay.cpp - region and line boxes drawn over the page, for looking at a
// result.  Line widths and label sizes grow with the page so that a 300 dpi
// A4 scan and a small screenshot both read at a glance.
#include "overlay.h"

#include <algorithm>
#include <cmath>

#include <leptonica/allheaders.h>

#include "image_io.h"

namespace zefseg_tool {

namespace {

struct Colour {
    l_uint8 r, g, b;
};

// One colour per region kind, and a lighter one for the lines inside.
Colour RegionColour(const std::string& type, const Json& direction) {
    if (type == "text") {
        return direction == "v" ? Colour{0, 150, 60} : Colour{0, 90, 230};
    }
    if (type == "table") return Colour{230, 120, 0};
    if (type == "image") return Colour{200, 0, 180};
    return Colour{120, 120, 120};
}

Colour LineColour(const Json& line) {
    if (line.value("region", Json()).is_null()) return Colour{220, 30, 30};
    return line.value("direction", "h") == std::string("v") ? Colour{90, 200, 130}
                                                            : Colour{110, 170, 255};
}

l_uint32 Pixel(const Colour& c) {
    l_uint32 v = 0;
    composeRGBPixel(c.r, c.g, c.b, &v);
    return v;
}

struct BoxPtr {
    BOX* box;
    explicit BoxPtr(BOX* b) : box(b) {}
    ~BoxPtr() { boxDestroy(&box); }
    BoxPtr(const BoxPtr&) = delete;
    BoxPtr& operator=(const BoxPtr&) = delete;
};

BOX* MakeBox(const Json& bbox) {
    int32_t l = bbox.at(0), t = bbox.at(1), r = bbox.at(2), b = bbox.at(3);
    return boxCreate(l, t, std::max(1, r - l), std::max(1, b - t));
}

// The reading-order number in a white label at the region's corner.
void DrawLabel(Pix* pix, L_BMF* font, const std::string& text, int32_t x, int32_t y,
               int32_t scale, const Colour& colour) {
    l_int32 width = 0;
    if (!font || bmfGetStringWidth(font, text.c_str(), &width) != 0) return;
    const int32_t pad = 2;
    PixPtr mask(pixCreate(width + 2 * pad, font->lineheight + 2 * pad, 1));
    if (!mask) return;
    l_int32 overflow = 0;
    pixSetTextline(mask.get(), font, text.c_str(), 1, pad, pad + font->baselinetab['0'], nullptr,
                   &overflow);
    PixPtr big(scale > 1 ? pixExpandReplicate(mask.get(), scale) : pixClone(mask.get()));
    if (!big) return;
    BoxPtr back(boxCreate(x, y, pixGetWidth(big.get()), pixGetHeight(big.get())));
    pixSetInRectArbitrary(pix, back.box, 0xffffff00);
    pixRenderBoxArb(pix, back.box, std::max(1, scale / 2), colour.r, colour.g, colour.b);
    pixPaintThroughMask(pix, big.get(), x, y, Pixel(colour));
}

}  // namespace

void WriteOverlay(Pix* page, const Json& model, const std::string& path) {
    PixPtr canvas(pixConvertTo32(page));
    if (!canvas) throw ToolError("cannot draw the overlay");
    const int32_t longSide = std::max(pixGetWidth(page), pixGetHeight(page));
    const int32_t regionWidth = std::max(2, longSide / 700);  // pixels
    const int32_t lineWidth = std::max(1, regionWidth / 2);   // pixels
    const int32_t labelScale = std::max(1, longSide / 900);   // font magnification

    for (const auto& line : model.value("lines", Json::array())) {
        BoxPtr b(MakeBox(line.at("bbox")));
        Colour c = LineColour(line);
        pixRenderBoxArb(canvas.get(), b.box, lineWidth, c.r, c.g, c.b);
    }
    L_BMF* font = bmfCreate(nullptr, 10);
    for (const auto& region : model.value("regions", Json::array())) {
        BoxPtr b(MakeBox(region.at("bbox")));
        Colour c = RegionColour(region.value("type", ""), region.value("direction",
                                                                      Json()));
        pixBlendInRect(canvas.get(), b.box, Pixel(c), 0.10f);
        pixRenderBoxArb(canvas.get(), b.box, regionWidth, c.r, c.g, c.b);
        if (region.contains("order") && region["order"].is_number_integer()) {
            int32_t order = region["order"].get<int32_t>() + 1;
            DrawLabel(canvas.get(), font, std::to_string(order), region["bbox"][0].get<int32_t>(),
                      region["bbox"][1].get<int32_t>(), labelScale, c);
        }
    }
    bmfDestroy(&font);
    WriteImage(canvas.get(), path);
}

}  // namespace zefseg_tool
