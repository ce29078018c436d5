// Tests of the growable array, the box helpers, owned rasters and the
// window-sampling sequence.
#include <gtest/gtest.h>

#include "core/core.h"

using namespace zs;

namespace {

// Pins the exact results of the core helpers: capacity, order and failure behaviour of GrowArray,
// side numbering and gaps of boxes, layout and copying of RasterImage, and the sequence of
// WindowsRand. The tests are independent; the array ones share Item and MakeArray, and those still
// holding storage at the end free it with RemoveAll. Failures are forced through the allocation
// hook, which is reset before the test ends.
struct Item {
    int32_t value;
    // RemoveKind selects elements by this member.
    uint8_t kind;
};

// Init allocates nothing, so the array can be returned by value without two copies owning one
// buffer.
GrowArray<Item> MakeArray(int32_t initial, int32_t step) {
    GrowArray<Item> a;
    a.Init(initial, step);
    return a;
}

TEST(GrowArray, SetSizeZeroOnEmptyArrayAllocatesNothing) {
    auto a = MakeArray(1024, 1024);
    EXPECT_EQ(a.SetSize(0), 0);
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.capacity, 0);
}

TEST(GrowArray, FirstAllocationTakesTheInitialCapacity) {
    auto a = MakeArray(1024, 1024);
    EXPECT_EQ(a.SetSize(5), 5);
    EXPECT_EQ(a.capacity, 1024);
    EXPECT_EQ(a.count, 5);
    a.RemoveAll();
}

TEST(GrowArray, ReserveGrowsByAtLeastOneStep) {
    auto a = MakeArray(4, 10);
    ASSERT_TRUE(a.Reserve(1));
    EXPECT_EQ(a.capacity, 10);  // max(1, 0 + 10), then max with 4
    ASSERT_TRUE(a.Reserve(12));
    EXPECT_EQ(a.capacity, 20);  // capacity + growBy beats 12
    // Here the request wins: 50 is more than 20 + 10.
    ASSERT_TRUE(a.Reserve(50));
    EXPECT_EQ(a.capacity, 50);
    a.RemoveAll();
}

TEST(GrowArray, InsertAtEndAppendsAndAtZeroShiftsEverything) {
    auto a = MakeArray(2, 2);
    Item one{1, 1}, two{2, 1}, zero{0, 1};
    EXPECT_EQ(a.Append(one), 0);
    EXPECT_EQ(a.InsertAt(a.count, &two, 1), 1);
    // The third element exceeds the capacity of 2, so this insert has to grow the buffer and shift
    // both elements.
    EXPECT_EQ(a.InsertAt(0, &zero, 1), 0);
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a[0].value, 0);
    EXPECT_EQ(a[1].value, 1);
    EXPECT_EQ(a[2].value, 2);
    a.RemoveAll();
}

TEST(GrowArray, RemoveKindKeepsOrderAndReleasesWhenEmpty) {
    auto a = MakeArray(4, 4);
    for (int32_t i = 0; i < 6; ++i) a.Append(Item{i, static_cast<uint8_t>(i % 2)});
    a.RemoveKind(1);
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a[0].value, 0);
    EXPECT_EQ(a[1].value, 2);
    EXPECT_EQ(a[2].value, 4);
    // Removing the last elements also frees the buffer, so no RemoveAll is needed here.
    a.RemoveKind(0);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.items, nullptr);
}

TEST(GrowArray, FailedGrowthLeavesTheArrayAsItWas) {
    auto a = MakeArray(2, 2);
    a.Append(Item{7, 0});
    Item* before = a.items;
    AllocHookArm(0);
    Item more[3] = {{1, 0}, {2, 0}, {3, 0}};
    // One element plus three exceeds the capacity of 2, so growth is attempted and refused; -1
    // reports it, where success would give the index of the first new element.
    EXPECT_EQ(a.Append(more, 3), -1);
    EXPECT_EQ(a.SetSize(10), -1);
    AllocHookReset();
    // The old buffer must stay in place until a new one has been obtained.
    EXPECT_EQ(a.items, before);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.capacity, 2);
    EXPECT_EQ(a[0].value, 7);
    a.RemoveAll();
}

TEST(Geometry, SidesAndGaps) {
    Rect a{10, 10, 20, 20};
    // Sides count 0 left, 1 top, 2 right, 3 bottom. Boxes that share an edge coordinate already
    // lie beside each other.
    EXPECT_EQ(RelativeSide(a, Rect{0, 12, 10, 18}), 0);
    EXPECT_EQ(RelativeSide(a, Rect{12, 0, 18, 10}), 1);
    EXPECT_EQ(RelativeSide(a, Rect{20, 12, 30, 18}), 2);
    EXPECT_EQ(RelativeSide(a, Rect{12, 20, 18, 30}), 3);
    EXPECT_EQ(RelativeSide(a, Rect{0, 0, 10, 10}), -1);  // only a diagonal corner
    EXPECT_EQ(RelativeSide(a, a), -1);
    EXPECT_EQ(SideGap(2, a, Rect{25, 10, 30, 20}), 5);
    EXPECT_EQ(SideGap(1, a, Rect{10, 0, 20, 8}), 2);
    EXPECT_LE(SideGap(0, a, Rect{15, 10, 30, 20}), 0);
    EXPECT_EQ(OppositeSide(0), 2);
    EXPECT_EQ(OppositeSide(3), 1);
    // A number outside 0 to 3 gives 0; plain (side + 2) % 4 would give 1 for 7.
    EXPECT_EQ(OppositeSide(7), 0);
    EXPECT_EQ(RectUnion(a, Rect{0, 15, 12, 40}), (Rect{0, 10, 20, 40}));
}

TEST(RasterImage, StrideIsWholeWordsAndDepthIsChecked) {
    RasterImage img;
    // Ten pixels take 2 bytes at one bit and 30 at 24 bits, rounded up to multiples of four: 4 and
    // 32.
    EXPECT_EQ(img.Create(10, 1, 1, 300), 1);
    EXPECT_EQ(img.stride, 4);
    EXPECT_EQ(img.Create(10, 1, 24, 300), 1);
    EXPECT_EQ(img.stride, 32);
    // The refused depth also drops the raster made by the call before, leaving the image empty.
    EXPECT_EQ(img.Create(10, 1, 4, 300), 2);
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.rows, nullptr);
}

TEST(RasterImage, MissingRowTableIsAFailure) {
    RasterImage img;
    AllocHookArm(1);  // the pixel buffer succeeds, the row table fails
    EXPECT_EQ(img.Create(64, 64, 1, 300), 3);
    AllocHookReset();
    // The pixel buffer that was obtained must be given back, so no half-built image remains.
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.rows, nullptr);
}

TEST(RasterImage, CopyDuplicatesThePixels) {
    RasterImage a;
    ASSERT_EQ(a.Create(40, 3, 1, 300), 1);
    a.rows[2][1] = 0x5A;
    RasterImage b(a);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_NE(b.pixels, a.pixels);
    // Reading through the copy's row table shows that it has one of its own, matching its pixels.
    EXPECT_EQ(b.rows[2][1], 0x5A);
    RasterImage empty;
    RasterImage c(empty);
    EXPECT_EQ(c.pixels, nullptr);
}

TEST(WindowsRand, SeedZeroGivesTheRuntimeSequence) {
    WindowsRand r(0);
    // Exact values, because a generator with merely similar output would sample different windows.
    const int32_t expected[] = {38, 7719, 21238, 2437, 8855};
    for (int32_t v : expected) EXPECT_EQ(r.Next(), v);
}

}  // namespace
