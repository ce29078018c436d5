// Tests of the overlay picture: the page's size, a colour per region kind,
// the reading-order labels.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include "overlay.h"
#include "tool_test_support.h"

using namespace zefseg_tool;

namespace {

Json Region(const char* id, const char* type, Json direction, Json bbox, int order) {
    return {{"id", id}, {"type", type}, {"direction", direction}, {"bbox", bbox},
            {"order", order}, {"lines", Json::array()}};
}

void Rgb(PIX* pix, int x, int y, int* r, int* g, int* b) {
    l_uint32 v = 0;
    pixGetPixel(pix, x, y, &v);
    extractRGBValues(v, r, g, b);
}

}  // namespace

TEST(Overlay, BoxesInTheColourOfTheirKindOverAPageOfTheSameSize) {
    tooltest::TempDir dir;
    PIX* page = pixCreate(1000, 800, 1);
    Json model = {{"regions", Json::array({Region("r1", "text", "h", {50, 50, 450, 350}, 0),
                                           Region("r2", "text", "v", {500, 50, 950, 350}, 1),
                                           Region("r3", "table", nullptr, {50, 400, 450, 750}, 2),
                                           Region("r4", "image", nullptr, {500, 400, 950, 750}, 3)})},
                  {"lines", Json::array()}};
    WriteOverlay(page, model, dir / "o.png");
    pixDestroy(&page);
    PIX* o = pixRead((dir / "o.png").c_str());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(pixGetWidth(o), 1000);
    EXPECT_EQ(pixGetHeight(o), 800);
    struct Probe {
        int x, y;
        bool blue, green, orange, magenta;
    };
    // A point on the bottom edge of each box, away from the label.
    const Probe probes[] = {{300, 349, true, false, false, false},
                            {800, 349, false, true, false, false},
                            {300, 749, false, false, true, false},
                            {800, 749, false, false, false, true}};
    for (const Probe& p : probes) {
        int r = 0, g = 0, b = 0;
        Rgb(o, p.x, p.y, &r, &g, &b);
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(p.blue, b > 200 && r < 50);
        EXPECT_EQ(p.green, g > 120 && r < 50 && b < 100);
        EXPECT_EQ(p.orange, r > 200 && g > 80 && g < 160 && b < 50);
        EXPECT_EQ(p.magenta, r > 150 && b > 150 && g < 50);
    }
    // Inside a box, away from its edges, the page shows through (tinted).
    int r = 0, g = 0, b = 0;
    Rgb(o, 250, 250, &r, &g, &b);
    EXPECT_GT(r + g + b, 600);
    // The label of the first region sits in its top-left corner: dark strokes
    // of the digit on white.
    int dark = 0;
    for (int y = 52; y < 80; ++y) {
        for (int x = 52; x < 80; ++x) {
            Rgb(o, x, y, &r, &g, &b);
            dark += (r + g + b) < 400;
        }
    }
    EXPECT_GT(dark, 5);
    pixDestroy(&o);
}
