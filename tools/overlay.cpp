// overlay.cpp - region and line boxes drawn over the page, for looking at a
// result.  Line widths and label sizes grow with the page so that a 300 dpi
// A4 scan and a small screenshot both read at a glance; the reading-order
// numbers are small, half transparent, and sit outside the text where there
// is room, so that they hide no region's first words.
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

// Leptonica's bitmap font whose line is at most `height` pixels (its
// smallest, 17 pixels, on small pages).
L_BMF* LabelFont(int32_t height) {
    int32_t size = 4;
    for (int32_t s = 6; s <= 20; s += 2) {
        L_BMF* probe = bmfCreate(nullptr, s);
        const bool fits = probe && probe->lineheight <= height;
        bmfDestroy(&probe);
        if (!fits) break;
        size = s;
    }
    return bmfCreate(nullptr, size);
}

bool Overlaps(const Json& bbox, int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t l = bbox.at(0), t = bbox.at(1), r = bbox.at(2), b = bbox.at(3);
    return x < r && x + w > l && y < b && y + h > t;
}

// Where a label of w x h goes for region `self`: just outside a corner of
// its box (above the top-left, left of it, above the top-right, below the
// bottom-left), on the page and clear of every region; inside the top-left
// corner when no such place is free.
void PlaceLabel(const Json& regions, size_t self, int32_t w, int32_t h, int32_t pageW,
                int32_t pageH, int32_t* x, int32_t* y) {
    const Json& box = regions[self].at("bbox");
    const int32_t l = box.at(0), t = box.at(1), r = box.at(2), b = box.at(3);
    const int32_t candidates[][2] = {{l, t - h}, {l - w, t}, {r - w, t - h}, {l, b}};
    for (const auto& c : candidates) {
        if (c[0] < 0 || c[1] < 0 || c[0] + w > pageW || c[1] + h > pageH) continue;
        bool clear = true;
        for (const auto& other : regions) {
            clear = clear && !Overlaps(other.at("bbox"), c[0], c[1], w, h);
        }
        if (clear) {
            *x = c[0];
            *y = c[1];
            return;
        }
    }
    *x = std::clamp(l, 0, std::max(0, pageW - w));
    *y = std::clamp(t, 0, std::max(0, pageH - h));
}

// The reading-order number, small, on a half-transparent white ground: the
// page shows through the label and the digits.
void DrawLabel(Pix* pix, Pix* mask, int32_t x, int32_t y, const Colour& colour) {
    const int32_t w = pixGetWidth(mask), h = pixGetHeight(mask);
    BoxPtr back(boxCreate(x, y, w, h));
    pixBlendInRect(pix, back.box, 0xffffff00, 0.55f);
    const float ink = 0.8f;  // the digits' share of each pixel
    for (int32_t dy = 0; dy < h && y + dy < static_cast<int32_t>(pixGetHeight(pix)); ++dy) {
        for (int32_t dx = 0; dx < w && x + dx < static_cast<int32_t>(pixGetWidth(pix)); ++dx) {
            l_uint32 on = 0;
            pixGetPixel(mask, dx, dy, &on);
            if (!on) continue;
            l_uint32 v = 0;
            pixGetPixel(pix, x + dx, y + dy, &v);
            l_int32 r = 0, g = 0, b = 0;
            extractRGBValues(v, &r, &g, &b);
            auto mix = [ink](l_int32 under, l_uint8 over) {
                return static_cast<l_int32>(std::lround(ink * over + (1.0f - ink) * under));
            };
            composeRGBPixel(mix(r, colour.r), mix(g, colour.g), mix(b, colour.b), &v);
            pixSetPixel(pix, x + dx, y + dy, v);
        }
    }
}

// The digits of `text` as a 1-bit picture, `pad` pixels clear of them on
// every side.
PixPtr LabelMask(L_BMF* font, const std::string& text, int32_t pad) {
    l_int32 width = 0;
    if (!font || bmfGetStringWidth(font, text.c_str(), &width) != 0) return nullptr;
    PixPtr line(pixCreate(width + 2 * pad, font->lineheight + 2 * pad, 1));
    if (!line) return nullptr;
    l_int32 overflow = 0;
    pixSetTextline(line.get(), font, text.c_str(), 1, pad, pad + font->baselinetab['0'], nullptr,
                   &overflow);
    // The font's line has room for ascenders and descenders: keep the rows
    // of the digits.
    BOX* ink = nullptr;
    if (pixClipToForeground(line.get(), nullptr, &ink) != 0 || !ink) return line;
    l_int32 bx = 0, by = 0, bw = 0, bh = 0;
    boxGetGeometry(ink, &bx, &by, &bw, &bh);
    boxDestroy(&ink);
    BoxPtr rows(boxCreate(0, std::max(0, by - pad), pixGetWidth(line.get()), bh + 2 * pad));
    PixPtr tight(pixClipRectangle(line.get(), rows.box, nullptr));
    return tight ? std::move(tight) : std::move(line);
}

}  // namespace

void WriteOverlay(Pix* page, const Json& model, const std::string& path) {
    PixPtr canvas(pixConvertTo32(page));
    if (!canvas) throw ToolError("cannot draw the overlay");
    const int32_t longSide = std::max(pixGetWidth(page), pixGetHeight(page));
    const int32_t regionWidth = std::max(2, longSide / 700);  // pixels
    const int32_t lineWidth = std::max(1, regionWidth / 2);   // pixels
    // Digits smaller than body text: about 0.08 inch tall on a 300 dpi A4
    // or letter page (its font's line of 42 pixels, digits of 24).
    const int32_t labelHeight = std::max(17, longSide / 75);

    for (const auto& line : model.value("lines", Json::array())) {
        BoxPtr b(MakeBox(line.at("bbox")));
        Colour c = LineColour(line);
        pixRenderBoxArb(canvas.get(), b.box, lineWidth, c.r, c.g, c.b);
    }
    L_BMF* font = LabelFont(labelHeight);
    const Json& regions = model.value("regions", Json::array());
    for (const auto& region : regions) {
        BoxPtr b(MakeBox(region.at("bbox")));
        Colour c = RegionColour(region.value("type", ""), region.value("direction",
                                                                      Json()));
        pixBlendInRect(canvas.get(), b.box, Pixel(c), 0.10f);
        pixRenderBoxArb(canvas.get(), b.box, regionWidth, c.r, c.g, c.b);
    }
    // The labels after every box, so that no box is drawn over a label.
    const int32_t pageW = pixGetWidth(page), pageH = pixGetHeight(page);
    for (size_t k = 0; k < regions.size(); ++k) {
        const Json& region = regions[k];
        if (!region.contains("order") || !region["order"].is_number_integer()) continue;
        PixPtr mask = LabelMask(font, std::to_string(region["order"].get<int32_t>() + 1), 2);
        if (!mask) continue;
        int32_t x = 0, y = 0;
        PlaceLabel(regions, k, pixGetWidth(mask.get()), pixGetHeight(mask.get()), pageW, pageH,
                   &x, &y);
        DrawLabel(canvas.get(), mask.get(), x, y,
                  RegionColour(region.value("type", ""), region.value("direction", Json())));
    }
    bmfDestroy(&font);
    WriteImage(canvas.get(), path);
}

}  // namespace zefseg_tool
