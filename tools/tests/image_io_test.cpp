// Tests of reading pages and handing them to the library in its row form.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <leptonica/allheaders.h>

#include "analysis.h"
#include "batch.h"
#include "image_io.h"
#include "tool_test_support.h"

using namespace zefseg_tool;
using tooltest::PixHolder;
using tooltest::TempDir;

namespace {

// Tests one pixel of a packed row: byte x / 8, with the mask shifted down from the top bit, so x =
// 10 reads 0x20 of byte 1. Nothing checks the range, so callers keep x below the width and y below
// the height.
bool RowBit(const BilevelPage& page, int32_t x, int32_t y) {
    return (page.Row(y)[x / 8] & (0x80 >> (x % 8))) != 0;
}

}  // namespace

TEST(BilevelRows, LeftmostPixelIsTheTopBitOfTheFirstByte) {
    zstest::Page drawn = tooltest::AsymmetricPage();
    PixHolder pix(tooltest::ToPix1(drawn));
    BilevelPage page = PixToBilevel(pix.pix);
    ASSERT_EQ(page.width, drawn.width());
    ASSERT_EQ(page.height, drawn.height());
    // Rows are padded to whole 32-bit words: (203 + 31) / 32 is 7 words, so 28 bytes, although 26
    // would hold the 203 pixels.
    EXPECT_EQ(page.stride, (203 + 31) / 32 * 4);
    // The library's own reading of a row: byte x / 8, mask 0x80 >> (x % 8).
    EXPECT_EQ(page.Row(0)[0], 0x80);           // only column 0 in the top row's first byte
    EXPECT_EQ(page.Row(10)[0] & 0x01, 0x01);   // column 7
    EXPECT_EQ(page.Row(10)[1] & 0x80, 0x80);   // column 8
    EXPECT_EQ(page.Row(60)[3] & 0x01, 0x01);   // column 31
    EXPECT_EQ(page.Row(60)[4] & 0x80, 0x80);   // column 32
    for (int32_t y = 0; y < drawn.height(); ++y) {
        for (int32_t x = 0; x < drawn.width(); ++x) {
            ASSERT_EQ(RowBit(page, x, y), drawn.Get(x, y)) << "pixel " << x << "," << y;
        }
    }
}

TEST(BilevelRows, RowsMatchTheDrawingKitsOwnLayout) {
    // The kit draws in exactly the library's layout; the bytes must agree.
    zstest::Page drawn = tooltest::AsymmetricPage();
    PixHolder pix(tooltest::ToPix1(drawn));
    BilevelPage page = PixToBilevel(pix.pix);
    ASSERT_EQ(page.stride, drawn.stride());
    for (int32_t y = 0; y < drawn.height(); ++y) {
        ASSERT_EQ(0, std::memcmp(page.Row(y), drawn.row(y), static_cast<size_t>(page.stride)))
            << "row " << y;
    }
}

TEST(BilevelRows, BitsPastTheRightEdgeAreWhite) {
    // 45 columns need two words, so a row has 8 bytes and 19 padding bits: the low three of byte 5
    // and the whole of bytes 6 and 7.
    PixHolder pix(pixCreate(45, 3, 1));
    pixSetAll(pix.pix);  // also sets the padding bits of each word
    BilevelPage page = PixToBilevel(pix.pix);
    for (int32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(page.Row(y)[5], 0xF8) << "columns 40..44 ink, 45..47 not";
        EXPECT_EQ(page.Row(y)[6], 0);
        EXPECT_EQ(page.Row(y)[7], 0);
    }
    // Counting the padding as ink would give 64 * 3 = 192 here instead of 135.
    EXPECT_EQ(page.CountInk(), 45 * 3);
}

TEST(BilevelRows, RoundTripGivesTheSameImage) {
    zstest::Page drawn = tooltest::AsymmetricPage();
    PixHolder pix(tooltest::ToPix1(drawn));
    PixPtr back = BilevelToPix(PixToBilevel(pix.pix), 300);
    // pixEqual gives its verdict through this variable; its return value is only an error status.
    // It compares pixels and not resolution, hence the separate check on 300.
    l_int32 same = 0;
    pixEqual(pix.pix, back.get(), &same);
    EXPECT_TRUE(same);
    EXPECT_EQ(pixGetXRes(back.get()), 300);
}

TEST(RasterRows, GreyAndColourRowsKeepPixelPositions) {
    PixHolder rgb(pixCreate(5, 2, 32));
    pixSetAllArbitrary(rgb.pix, 0xffffff00);
    l_uint32 v = 0;
    composeRGBPixel(10, 20, 30, &v);
    pixSetPixel(rgb.pix, 3, 1, v);
    RasterPage colour = PixToRaster(rgb.pix, 24);
    EXPECT_EQ(colour.stride, 16);
    // Five 3-byte pixels take 15 bytes, padded to a stride of 16, so pixel 3 of row 1 starts at
    // byte 16 + 9 = 25.
    const uint8_t* px = colour.bytes.data() + colour.stride + 3 * 3;
    EXPECT_EQ(px[0], 30);  // blue first, as in a device-independent bitmap
    EXPECT_EQ(px[1], 20);
    EXPECT_EQ(px[2], 10);
    RasterPage grey = PixToRaster(rgb.pix, 8);
    EXPECT_EQ(grey.bytes[0], 255);
    // The bound leaves the grey weights open: a weighted mean of 10, 20 and 30 stays below 30 once
    // red or green counts at all, while a misplaced pixel would read the white 255.
    EXPECT_LT(grey.bytes[static_cast<size_t>(grey.stride) + 3], 30);
}

TEST(Binarization, DarkPixelsBecomeInkWithEveryMethod) {
    zstest::Page drawn(400, 300);
    drawn.TextBlock(40, 40, 6, 20, 10, 14, 5, 30);
    PixHolder grey(tooltest::ToPix8(drawn));
    LoadedPage page;
    page.pix.reset(pixClone(grey.pix));
    page.depth = PageDepth::Grey;
    for (BinarizeMethod m : {BinarizeMethod::Otsu, BinarizeMethod::Sauvola, BinarizeMethod::Fixed}) {
        BinarizeOptions o;
        o.method = m;
        PixPtr bin = Binarize(page, o, 300);
        ASSERT_EQ(pixGetDepth(bin.get()), 1);
        BilevelPage b = PixToBilevel(bin.get());
        int64_t wrong = 0;
        for (int32_t y = 0; y < drawn.height(); ++y) {
            for (int32_t x = 0; x < drawn.width(); ++x) wrong += RowBit(b, x, y) != drawn.Get(x, y);
        }
        // Sauvola may thin the inside of large blots; text strokes survive.
        EXPECT_LE(wrong, drawn.CountInk() / 50) << "method " << static_cast<int>(m);
    }
}

TEST(PageFiles, MultiPageTiffCountsAndReadsEachPage) {
    TempDir dir;
    std::string path = dir / "three.tif";
    std::vector<zstest::Page> pages;
    for (int i = 0; i < 3; ++i) {
        // The widths 100, 110 and 120 differ so that the width alone tells below whether the right
        // page was read for an index.
        pages.emplace_back(100 + 10 * i, 80);
        pages.back().FillRect({i * 10, 5, i * 10 + 5, 70});
    }
    ASSERT_TRUE(tooltest::WriteTiffPages(pages, path));
    EXPECT_EQ(CountPages(path).pages, 3);
    EXPECT_EQ(CountPages(path).readable, 3);
    for (int i = 0; i < 3; ++i) {
        LoadedPage page = LoadPage(path, i);
        EXPECT_EQ(pixGetWidth(page.pix.get()), 100 + 10 * i);
        EXPECT_EQ(page.depth, PageDepth::Bilevel);
    }
    EXPECT_THROW(LoadPage(path, 3), ToolError);
}

TEST(PageFiles, UnreadableFilesThrowWithAReason) {
    TempDir dir;
    std::string junk = dir / "junk.png";
    {
        // The inner block closes the stream, so the bytes are in the file before CountPages opens
        // it.
        std::ofstream out(junk);
        out << "this is not an image at all";
    }
    EXPECT_THROW(CountPages(junk), ToolError);
    EXPECT_THROW(LoadPage(dir / "missing.png", 0), ToolError);
    EXPECT_THROW(LoadPage(dir.path(), 0), ToolError);
    try {
        LoadPage(junk, 0);
        // Reached only when nothing was thrown; FAIL also leaves the test. A different exception
        // type passes the catch below and fails the test too.
        FAIL();
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("image"), std::string::npos) << e.what();
    }
}

TEST(PageFiles, ResolutionComesFromOptionThenFileThenDefault) {
    LoadedPage page;
    std::string source;
    // The two resolutions differ so that the test shows which one is taken: 240, the vertical and
    // larger one. An option of 0 counts as not given.
    page.fileXRes = 200;
    page.fileYRes = 240;
    EXPECT_EQ(ChooseDpi(page, 150, &source), 150);
    EXPECT_EQ(source, "option");
    EXPECT_EQ(ChooseDpi(page, 0, &source), 240);
    EXPECT_EQ(source, "file");
    page.fileXRes = page.fileYRes = 0;
    EXPECT_EQ(ChooseDpi(page, 0, &source), 300);
    EXPECT_EQ(source, "default");
}

TEST(Arguments, BoxesParseOrExplain) {
    zefseg_tool::Box b = ParseBox("1,2,30,40");
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.right, 30);
    EXPECT_EQ(b.bottom, 40);
    // Besides a wrong count and non-numbers, these cover a right edge left of the left one (10 to
    // 5), a box of no height (2 to 2), a negative edge and trailing characters after the last
    // number.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,b,c,d", "10,2,5,40", "1,2,30,2",
                            "-1,0,5,5", "1,2,30,40x"}) {
        EXPECT_THROW(ParseBox(bad), ToolError) << bad;
    }
}

TEST(Arguments, PerPageNamesKeepFolderAndEnding) {
    EXPECT_EQ(PerPageName("out/ov.png", "scan-p002"), "out/ov-scan-p002.png");
    EXPECT_EQ(PerPageName("res.page.xml", "a"), "res-a.page.xml");
    EXPECT_EQ(PerPageName("plain", "a"), "plain-a");
    // The pages of scan.tif into scan.page.xml do not repeat the name; a
    // page merely starting like the output does.
    EXPECT_EQ(PerPageName("d/scan.page.xml", "scan-p002"), "d/scan-p002.page.xml");
    // Both page names begin with "out-", but what follows is not a plain page number: "a" has none
    // and "p1x" goes on after the digit. So the output's stem is kept in front of the whole name.
    EXPECT_EQ(PerPageName("out.png", "out-a"), "out-out-a.png");
    EXPECT_EQ(PerPageName("out.png", "out-p1x"), "out-out-p1x.png");
}
