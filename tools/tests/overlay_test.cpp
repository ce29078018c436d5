// Tests of the overlay picture: the page's size, a colour per region kind,
// the reading-order labels (small, outside the text where there is room,
// the page showing through).
#include <gtest/gtest.h>

#include <algorithm>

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

// The box of the pixels a label changed: those that differ from the same
// overlay drawn without reading-order numbers.
struct Changed {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom exclusive
    bool Any() const { return right >= 0; }
};

Changed LabelPixels(PIX* page, Json model) {
    tooltest::TempDir dir;
    WriteOverlay(page, model, dir / "with.png");
    for (auto& r : model["regions"]) r.erase("order");
    WriteOverlay(page, model, dir / "without.png");
    PIX* a = pixRead((dir / "with.png").c_str());
    PIX* b = pixRead((dir / "without.png").c_str());
    Changed c;
    for (int y = 0; a && b && y < static_cast<int>(pixGetHeight(a)); ++y) {
        for (int x = 0; x < static_cast<int>(pixGetWidth(a)); ++x) {
            l_uint32 va = 0, vb = 0;
            pixGetPixel(a, x, y, &va);
            pixGetPixel(b, x, y, &vb);
            if (va == vb) continue;
            c.left = std::min(c.left, x);
            c.top = std::min(c.top, y);
            c.right = std::max(c.right, x + 1);
            c.bottom = std::max(c.bottom, y + 1);
        }
    }
    pixDestroy(&a);
    pixDestroy(&b);
    return c;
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
    pixDestroy(&o);
}

TEST(Overlay, ReadingOrderNumbersAreSmallAndOutsideTheTextWhereThereIsRoom) {
    struct Case {
        const char* name;
        Json bbox;       // the one region
        Json neighbour;  // another region, or null
        int left, top, right, bottom;  // where the label must lie
    } cases[] = {
        // Room above the top-left corner: the label sits there.
        {"above", {200, 200, 700, 600}, nullptr, 200, 150, 300, 200},
        // The page's top edge: left of the corner.
        {"left", {200, 0, 700, 600}, nullptr, 100, 0, 200, 60},
        // Above and left are taken by a neighbour: above the top-right corner.
        {"above right", {200, 200, 700, 600}, {0, 0, 450, 260}, 600, 150, 700, 200},
        // A region over the whole page: inside its top-left corner.
        {"inside", {0, 0, 1000, 800}, nullptr, 0, 0, 100, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PIX* page = pixCreate(1000, 800, 1);
        Json regions = Json::array({Region("r1", "text", "h", c.bbox, 0)});
        if (!c.neighbour.is_null()) {
            // Unnumbered, so that only the first region's label is drawn.
            regions.push_back(Region("r2", "image", nullptr, c.neighbour, 1));
            regions.back().erase("order");
        }
        Json model = {{"regions", regions}, {"lines", Json::array()}};
        Changed label = LabelPixels(page, model);
        pixDestroy(&page);
        ASSERT_TRUE(label.Any());
        EXPECT_GE(label.left, c.left);
        EXPECT_GE(label.top, c.top);
        EXPECT_LE(label.right, c.right);
        EXPECT_LE(label.bottom, c.bottom);
        // Small: well under the old three text lines (about 50 pixels here).
        EXPECT_LE(label.bottom - label.top, 20);
    }
}

TEST(Overlay, TheLabelLetsThePageShowThrough) {
    // A page all ink: under a label the black still shows, only lightened.
    PIX* page = pixCreate(600, 500, 1);
    pixSetAll(page);
    Json model = {{"regions", Json::array({Region("r1", "text", "h", {100, 100, 500, 400}, 0)})},
                  {"lines", Json::array()}};
    tooltest::TempDir dir;
    WriteOverlay(page, model, dir / "o.png");
    Changed label = LabelPixels(page, model);
    pixDestroy(&page);
    ASSERT_TRUE(label.Any());
    PIX* o = pixRead((dir / "o.png").c_str());
    ASSERT_NE(o, nullptr);
    int lightest = 0, darkest = 255 * 3;
    for (int y = label.top; y < label.bottom; ++y) {
        for (int x = label.left; x < label.right; ++x) {
            int r = 0, g = 0, b = 0;
            Rgb(o, x, y, &r, &g, &b);
            lightest = std::max(lightest, r + g + b);
            darkest = std::min(darkest, r + g + b);
        }
    }
    pixDestroy(&o);
    EXPECT_LT(lightest, 3 * 200);  // no opaque white ground
    EXPECT_GT(lightest, 3 * 60);   // but lighter than the ink
    EXPECT_GT(darkest, 0);         // and the digits let some ink through too
}
