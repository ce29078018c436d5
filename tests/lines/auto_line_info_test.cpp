// AutoLineInfo end to end on drawn pages: the lines of rows and columns of
// blobs with all their components, the direction switches left by
// AutoLayout, the skew of the longest lines, the store and its getters, bad
// arguments and memory exhaustion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/memory.h"
#include "page.h"
#include "zefseg32.h"

namespace {

using zstest::Box;
using zstest::Page;

constexpr double kPi = 3.14159265358979323846;

// Analyses the whole page and returns only the status. The lines found go to the library's store,
// which Store() reads back.
int32_t RunLineInfo(const Page& page, int32_t dpi = 300) {
    return AutoLineInfo(page.rows(), page.width(), page.height(), 0, 0, page.width(),
                        page.height(), dpi);
}

// Sets the direction switches through AutoLayout on a blank page.
void SetDirections(int32_t option) {
    Page blank(64, 64);
    LayoutParams p{};
    p.width = blank.width();
    p.height = blank.height();
    p.bitsPerPixel = 1;
    p.rows = blank.rows();
    p.xDpi = p.yDpi = 300;
    // Option 0 allows both directions and 1 only horizontal lines. The region list stays null with
    // capacity 0, since only the switches matter here.
    p.options = &option;
    ASSERT_EQ(AutoLayout(&p), ZEFSEG_OK);
}

struct StoredLine {
    Box box;
    float value;
    uint8_t kind;
    std::vector<Box> components;
};

// Copies the library's store through its getters, so the result stays valid when a later call
// replaces the store. The checks are non-fatal because a function that returns a value cannot use
// the fatal ones.
std::vector<StoredLine> Store() {
    std::vector<StoredLine> out;
    for (int32_t i = 0; i < GetTextLineCount(); ++i) {
        StoredLine line{};
        ZefsegRect r{};
        EXPECT_EQ(GetTextLineInfo(i, &r, &line.value, &line.kind), ZEFSEG_OK);
        line.box = Box{r.left, r.top, r.right, r.bottom};
        int32_t n = -1;
        // A null box pointer asks only for the number of components. The second call passes no
        // capacity, so the buffer must already have room for all n of them.
        EXPECT_EQ(GetTextLineBlock(i, nullptr, &n), ZEFSEG_OK);
        // If the count was never written, n is still -1, and converting that to size_t would ask
        // for an enormous vector.
        std::vector<ZefsegRect> boxes(static_cast<size_t>(std::max(n, 0)));
        int32_t again = -1;
        EXPECT_EQ(GetTextLineBlock(i, boxes.data(), &again), ZEFSEG_OK);
        EXPECT_EQ(again, n);
        for (const ZefsegRect& b : boxes) line.components.push_back(Box{b.left, b.top, b.right, b.bottom});
        out.push_back(line);
    }
    return out;
}

bool Near(const Box& a, const Box& b, int32_t tol) {
    return std::abs(a.left - b.left) <= tol && std::abs(a.top - b.top) <= tol &&
           std::abs(a.right - b.right) <= tol && std::abs(a.bottom - b.bottom) <= tol;
}

// 40 rows of 24 blobs of 18 x 18 pixels, 7 apart, rows 44 apart (or the
// same turned into columns).
struct BlobPage {
    Page page{1400, 2000};
    std::vector<Box> lines;
    std::vector<std::vector<Box>> blobs;
    explicit BlobPage(bool vertical) {
        if (vertical) page = Page(2000, 1400);
        // The last line starts at 100 + 44 * 39 = 1816 and is 18 pixels thick, so all 40 fit in
        // the 2000 pixels across the lines.
        for (int32_t k = 0; k < 40; ++k) {
            std::vector<Box> row;
            const Box line = vertical ? page.TextColumn(100 + 44 * k, 100, 24, 18, 18, 7, &row, k)
                                      : page.TextRow(100, 100 + 44 * k, 24, 18, 18, 7, &row, k);
            lines.push_back(line);
            blobs.push_back(row);
        }
    }
};

// The drawn line (index) whose box the stored one matches within 2 pixels.
int32_t MatchLine(const BlobPage& p, const Box& box) {
    // Drawn lines lie 44 pixels apart and the tolerance is 2, so a box can match no more than one
    // of them and the first match is enough.
    for (size_t k = 0; k < p.lines.size(); ++k)
        if (Near(p.lines[k], box, 2)) return static_cast<int32_t>(k);
    return -1;
}

// Checks a one-to-one match between stored and drawn lines. Each stored line must match a drawn
// one and carry all its blobs; the tally in found then shows drawn lines that were missed or
// stored twice.
void ExpectOneLinePerDrawnLine(const BlobPage& p, uint8_t kind) {
    ASSERT_EQ(RunLineInfo(p.page), ZEFSEG_OK);
    const std::vector<StoredLine> store = Store();
    std::vector<int32_t> found(p.lines.size(), 0);
    for (const StoredLine& line : store) {
        const int32_t k = MatchLine(p, line.box);
        ASSERT_GE(k, 0) << "stray line " << zstest::ToString(line.box);
        ++found[k];
        EXPECT_EQ(line.kind, kind);
        EXPECT_GT(line.value, 0.0f);
        // Every blob of the line is listed.
        ASSERT_EQ(line.components.size(), p.blobs[k].size()) << k;
        for (const Box& blob : p.blobs[k]) {
            bool listed = false;
            for (const Box& c : line.components) listed = listed || Near(c, blob, 2);
            EXPECT_TRUE(listed) << "line " << k << " misses " << zstest::ToString(blob);
        }
    }
    // A tally of 0 is a missed line, and 2 or more means that it was stored repeatedly.
    for (size_t k = 0; k < found.size(); ++k) EXPECT_EQ(found[k], 1) << "drawn line " << k;
}

TEST(AutoLineInfo, FindsEveryRowOfBlobsAsOneHorizontalLine) {
    // The switches live in the library and outlast a test, so each test sets them itself and does
    // not depend on the order of running.
    SetDirections(0);
    ExpectOneLinePerDrawnLine(BlobPage(false), 4);
}

TEST(AutoLineInfo, FindsEveryColumnOfBlobsAsOneVerticalLine) {
    SetDirections(0);
    ExpectOneLinePerDrawnLine(BlobPage(true), 5);
}

TEST(AutoLineInfo, AfterHorizontalOnlyLayoutBuildsNoVerticalLine) {
    const BlobPage columns(true);
    SetDirections(1);
    ASSERT_EQ(RunLineInfo(columns.page), ZEFSEG_OK);
    for (const StoredLine& line : Store()) {
        EXPECT_NE(line.kind, 5);
        // No line runs down a column.
        EXPECT_LT(line.box.Height(), 3 * 18) << zstest::ToString(line.box);
    }
    // The switches stay until the next AutoLayout changes them.
    ASSERT_EQ(RunLineInfo(columns.page), ZEFSEG_OK);
    for (const StoredLine& line : Store()) EXPECT_NE(line.kind, 5);
    SetDirections(0);
    ASSERT_EQ(RunLineInfo(columns.page), ZEFSEG_OK);
    // The counter-check: the same page gives all 40 columns once both directions are allowed, so
    // their absence above comes from the switch and not from the page.
    int32_t vertical = 0;
    for (const StoredLine& line : Store()) vertical += line.kind == 5;
    EXPECT_EQ(vertical, 40);
}

// Every ink pixel of the page lies in the box of some stored line, and
// every line's box holds its components.
void ExpectAllInkCovered(const Page& page) {
    const std::vector<StoredLine> store = Store();
    for (const StoredLine& line : store)
        for (const Box& c : line.components)
            EXPECT_EQ(zstest::Union(line.box, c), line.box)
                << zstest::ToString(c) << " outside " << zstest::ToString(line.box);
    int64_t uncovered = 0;
    for (int32_t y = 0; y < page.height(); ++y)
        for (int32_t x = 0; x < page.width(); ++x) {
            if (!page.Get(x, y)) continue;
            bool in = false;
            for (const StoredLine& line : store)
                in = in || (line.box.left <= x && x < line.box.right && line.box.top <= y &&
                            y < line.box.bottom);
            // Uncovered pixels are counted and checked once at the end, so a missed blob gives one
            // failure instead of hundreds.
            uncovered += in ? 0 : 1;
        }
    EXPECT_EQ(uncovered, 0);
}

TEST(AutoLineInfo, RuleHangingBelowAColumnIsCoveredByTheColumnsLine) {
    SetDirections(0);
    // A column of blobs whose last blob is open at the bottom ("n"), and a
    // thin rule starting right under it, inside the column's band without
    // touching its ink: the rule has no links, so it joins the column as a
    // loose block, and the column's line must take in its box.
    Page page(400, 1200);
    std::vector<Box> blobs;
    // For 20 blobs the seed is 4 - 19 % 8 + 8 = 9, and the last blob gets 9 + 19 = 28, which
    // leaves 4 when divided by 8. Adding 8 keeps the seed positive for any count.
    const int32_t count = 20, seed = 4 - (count - 1) % 8 + 8;  // last shape 4
    const Box column = page.TextColumn(100, 100, count, 18, 18, 7, &blobs, seed);
    page.VRule(108, column.bottom, column.bottom + 300, 3);
    ASSERT_EQ(RunLineInfo(page), ZEFSEG_OK);
    bool ruleListed = false;
    for (const StoredLine& line : Store()) {
        if (line.kind != 5) continue;
        // The blobs are 18 pixels tall, so a height of 300 singles out the rule.
        for (const Box& c : line.components) ruleListed = ruleListed || c.Height() == 300;
        if (ruleListed) {
            EXPECT_EQ(line.box.bottom, column.bottom + 300);
        }
    }
    // Without this the check on the bottom edge would pass unnoticed if no vertical line had
    // listed the rule.
    EXPECT_TRUE(ruleListed);
    ExpectAllInkCovered(page);
}

TEST(AutoLineInfo, EveryInkPixelOfAPageOfTextLiesInALine) {
    SetDirections(0);
    Page page(1000, 900);
    page.TextBlock(40, 40, 8, 30, 16, 22, 6, 40);
    for (int32_t k = 0; k < 4; ++k) page.TextColumn(800 + 40 * k, 40, 20, 22, 18, 6, nullptr, k);
    page.DottedGlyph(Box{40, 500, 52, 530});  // a dot of 4 x 4, kept as a component
    // A lone square of 6 x 6, away from the text, must end up in a line as well.
    page.FillRect(Box{300, 600, 306, 606});
    ASSERT_EQ(RunLineInfo(page), ZEFSEG_OK);
    ExpectAllInkCovered(page);
}

TEST(AutoDetectSkewAngle, ReturnsTheSkewOfTheLongestLines) {
    SetDirections(0);
    // 32 long lines of blobs, turned by a known angle (positive: rising to
    // the right).
    Page straight(2600, 2600);
    // A row is 80 * 16 + 79 * 7 = 1833 pixels long. At least 300 blank pixels remain on each side,
    // which leaves room for the turned rows.
    for (int32_t k = 0; k < 32; ++k) straight.TextRow(300, 400 + 56 * k, 80, 16, 20, 7, nullptr, k);
    for (double degrees : {-3.0, -1.7, -0.4, 0.0, 0.9, 2.2, 3.0}) {
        const Page page = straight.Rotated(degrees);
        ASSERT_EQ(RunLineInfo(page), ZEFSEG_OK) << degrees;
        // The estimate is in radians. The tolerance of 0.005 is about 0.29 degrees, less than the
        // smallest step between neighbouring angles (0.4 degrees, or 0.007), so the value has to
        // follow each page.
        EXPECT_NEAR(AutoDetectSkewAngle(), degrees * kPi / 180.0, 0.005) << degrees;
    }
}

TEST(AutoDetectSkewAngle, PageWithoutLongLinesKeepsThePreviousEstimate) {
    SetDirections(0);
    Page page(2600, 2600);
    for (int32_t k = 0; k < 32; ++k) page.TextRow(300, 400 + 56 * k, 80, 16, 20, 7, nullptr, k);
    ASSERT_EQ(RunLineInfo(page.Rotated(1.5)), ZEFSEG_OK);
    const double before = AutoDetectSkewAngle();
    Page few(600, 400);
    // One row of five blobs is only 5 * 16 + 4 * 7 = 108 pixels long.
    few.TextRow(50, 50, 5, 16, 20, 7);
    ASSERT_EQ(RunLineInfo(few), ZEFSEG_OK);
    // Exact equality is intended: the old value must be kept, not measured again.
    EXPECT_EQ(AutoDetectSkewAngle(), before);
}

TEST(AutoLineInfo, SingleCharacterIsALineOfItsOwnAndBlankAreaGivesNone) {
    SetDirections(0);
    Page page(300, 300);
    page.Glyph(Box{100, 100, 120, 124}, 1);
    ASSERT_EQ(RunLineInfo(page), ZEFSEG_OK);
    const std::vector<StoredLine> store = Store();
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].box, (Box{100, 100, 120, 124}));
    // A line of one character has the value 0, whereas the rows and columns of blobs above must
    // have a positive one.
    EXPECT_EQ(store[0].value, 0.0f);
    ASSERT_EQ(store[0].components.size(), 1u);
    EXPECT_EQ(store[0].components[0], store[0].box);
    // The area ends at x = 90, left of the glyph at 100. Finding nothing is still a success, and
    // the line of the previous call must be gone.
    ASSERT_EQ(AutoLineInfo(page.rows(), 300, 300, 0, 0, 90, 300, 300), ZEFSEG_OK);
    EXPECT_EQ(GetTextLineCount(), 0);
}

TEST(TextLineStore, GettersRefuseOutOfRangeIndicesAndWriteNothing) {
    SetDirections(0);
    ASSERT_EQ(RunLineInfo(BlobPage(false).page), ZEFSEG_OK);
    const int32_t n = GetTextLineCount();
    ASSERT_GT(n, 0);
    for (int32_t index : {-1, n, n + 5, INT32_MIN}) {
        // Every output starts with a recognisable value, so a getter that writes before it checks
        // the index is caught.
        ZefsegRect box{1, 2, 3, 4};
        float score = 7.5f;
        uint8_t kind = 99;
        int32_t count = 1234;
        ZefsegRect boxes[1] = {{5, 6, 7, 8}};
        EXPECT_EQ(GetTextLineInfo(index, &box, &score, &kind), ZEFSEG_INDEX_OUT_OF_RANGE);
        EXPECT_EQ(GetTextLineBlock(index, boxes, &count), ZEFSEG_INDEX_OUT_OF_RANGE);
        EXPECT_EQ(box.left, 1);
        EXPECT_EQ(box.bottom, 4);
        EXPECT_EQ(score, 7.5f);
        EXPECT_EQ(kind, 99);
        EXPECT_EQ(count, 1234);
        EXPECT_EQ(boxes[0].left, 5);
    }
    // Null outputs are skipped, the others written.
    float score = -1.0f;
    EXPECT_EQ(GetTextLineInfo(n - 1, nullptr, &score, nullptr), ZEFSEG_OK);
    EXPECT_GT(score, 0.0f);
    // With both outputs null the call only confirms that the index is valid.
    EXPECT_EQ(GetTextLineBlock(n - 1, nullptr, nullptr), ZEFSEG_OK);
}

TEST(TextLineStore, AutoLayoutLeavesTheStoreAlone) {
    SetDirections(0);
    const BlobPage rows(false);
    ASSERT_EQ(RunLineInfo(rows.page), ZEFSEG_OK);
    const std::vector<StoredLine> before = Store();
    std::vector<LayoutRegion> regions(64);
    LayoutParams p{};
    p.width = rows.page.width();
    p.height = rows.page.height();
    p.bitsPerPixel = 1;
    p.rows = rows.page.rows();
    p.xDpi = p.yDpi = 300;
    // The page has content and there is room for regions, so AutoLayout does real work before the
    // store is compared.
    p.regionCapacity = 64;
    p.regions = regions.data();
    ASSERT_EQ(AutoLayout(&p), ZEFSEG_OK);
    const std::vector<StoredLine> after = Store();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].box, before[i].box);
        EXPECT_EQ(after[i].components, before[i].components);
    }
}

TEST(AutoLineInfo, BadArgumentsFailCleanlyAndAreaIsClippedToThePage) {
    SetDirections(0);
    const BlobPage rows(false);
    const Page& page = rows.page;
    const int32_t w = page.width(), h = page.height();
    struct Case {
        const char* what;
        bool nullRows;
        int32_t width, height, left, top, right, bottom, dpi;
        int32_t result;
        bool lines;  // the store holds lines afterwards
    } cases[] = {
        {"null rows", true, w, h, 0, 0, w, h, 300, ZEFSEG_FAILED, false},
        {"zero width", false, 0, h, 0, 0, w, h, 300, ZEFSEG_FAILED, false},
        {"negative height", false, w, -1, 0, 0, w, h, 300, ZEFSEG_FAILED, false},
        {"empty area", false, w, h, 500, 500, 500, 900, 300, ZEFSEG_OK, false},
        {"inverted area", false, w, h, 900, 900, 100, 100, 300, ZEFSEG_OK, false},
        {"area beside the page", false, w, h, w + 10, 0, w + 500, h, 300, ZEFSEG_OK, false},
        {"area over the edges", false, w, h, -500, -500, w + 500, h + 500, 300, ZEFSEG_OK, true},
        {"resolution out of range", false, w, h, 0, 0, w, h, 5000, ZEFSEG_OK, true},
        {"negative resolution", false, w, h, 0, 0, w, h, -300, ZEFSEG_OK, true},
    };
    for (const Case& c : cases) {
        // The store is filled again before each case, so an empty store afterwards shows that the
        // call itself cleared it, even when it failed on its arguments.
        ASSERT_EQ(RunLineInfo(page), ZEFSEG_OK);
        ASSERT_GT(GetTextLineCount(), 0);
        EXPECT_EQ(AutoLineInfo(c.nullRows ? nullptr : page.rows(), c.width, c.height, c.left, c.top,
                               c.right, c.bottom, c.dpi),
                  c.result)
            << c.what;
        EXPECT_EQ(GetTextLineCount() > 0, c.lines) << c.what;
        // An area over the edges and an odd resolution must still give all 40 lines, not just
        // some.
        if (c.lines) {
            EXPECT_EQ(GetTextLineCount(), 40) << c.what;
        }
    }
}

TEST(AutoLineInfo, AreaLimitsTheLinesFound) {
    SetDirections(0);
    const BlobPage rows(false);
    // Rows 10 to 19 only.
    const int32_t top = rows.lines[10].top - 5, bottom = rows.lines[19].bottom + 5;
    // The area runs from 540 - 5 = 535 to 954 + 5 = 959. Row 9 ends at 514 and row 20 starts at
    // 980, so the margin of 5 touches neither.
    ASSERT_EQ(AutoLineInfo(rows.page.rows(), rows.page.width(), rows.page.height(), 0, top,
                           rows.page.width(), bottom, 300),
              ZEFSEG_OK);
    const std::vector<StoredLine> store = Store();
    ASSERT_EQ(store.size(), 10u);
    // Comparing by index also checks the order: the store must list these rows from top to bottom.
    for (size_t k = 0; k < store.size(); ++k)
        EXPECT_TRUE(Near(store[k].box, rows.lines[10 + k], 2)) << k;
}

TEST(AutoLineInfo, StoreIsEmptiedFirstEvenWhenTheCallRunsOutOfMemory) {
    SetDirections(0);
    // The store of a first page (rows in the top half) must never be seen
    // after a call on a second page (rows in the bottom half) that fails.
    Page first(1400, 2000), second(1400, 2000);
    for (int32_t k = 0; k < 12; ++k) first.TextRow(100, 100 + 44 * k, 24, 18, 18, 7, nullptr, k);
    for (int32_t k = 0; k < 12; ++k) second.TextRow(100, 1200 + 44 * k, 24, 18, 18, 7, nullptr, k);
    // An undisturbed run gives the line count that every later successful run must reach.
    ASSERT_EQ(RunLineInfo(second), ZEFSEG_OK);
    const int32_t expected = GetTextLineCount();
    bool sawFailure = false;
    // Each round allows one more allocation than the last, so the failure moves through every
    // allocation point of the call in turn.
    for (long allowed = 0; allowed < 100000; ++allowed) {
        // Refilling from the first page puts lines in the store that would be recognised if they
        // survived: they start at 584 or above, those of the second page at 1200 or below.
        ASSERT_EQ(RunLineInfo(first), ZEFSEG_OK);
        ASSERT_GT(GetTextLineCount(), 0);
        const long live = zs::AllocHook().liveBlocks;
        zs::AllocHookArm(allowed);
        const int32_t r = RunLineInfo(second);
        // Read before the reset below, while the hook still holds the figures of this run.
        const bool injected = zs::AllocHook().failuresInjected > 0;
        zs::AllocHookReset();
        ASSERT_TRUE(r == ZEFSEG_OK || r == ZEFSEG_NO_PAGE_MAP || r == ZEFSEG_FAILED) << r;
        if (r == ZEFSEG_NO_PAGE_MAP) {
            EXPECT_EQ(GetTextLineCount(), 0);
        }
        for (const StoredLine& line : Store()) ASSERT_GE(line.box.top, 1200) << allowed;
        if (r != ZEFSEG_OK) sawFailure = true;
        // A run may lose an allocation and still report success, but then its result must be
        // complete.
        if (r == ZEFSEG_OK) {
            EXPECT_EQ(GetTextLineCount(), expected) << allowed;
        }
        // Only the store remains allocated.
        int64_t storeBlocks = GetTextLineCount() > 0 ? 1 : 0;
        for (int32_t i = 0; i < GetTextLineCount(); ++i) storeBlocks += 1;
        EXPECT_LE(zs::AllocHook().liveBlocks, live + storeBlocks) << allowed;
        // Once a run finishes without an injected failure, a larger allowance would change
        // nothing.
        if (!injected) break;
    }
    // Makes sure that the loop really met a failing call and did not pass on successes alone.
    EXPECT_TRUE(sawFailure);
}

}  // namespace
