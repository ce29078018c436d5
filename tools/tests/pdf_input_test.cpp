// pdf_input_test.cpp - PDF pages: scans come back pixel for pixel at their
// own resolution (also turned by the page's rotation), other pages are
// rendered at the resolution asked for, and every page of the file counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>

#include "image_io.h"
#include "pdf_input.h"
#include "tool_test_support.h"

using namespace zefseg_tool;
using namespace tooltest;

namespace {

const char* const kImg2Pdf = "/usr/bin/img2pdf";

// True when two images have the same size and pixels (any depth, compared
// as they are).
bool SamePixels(PIX* a, PIX* b) {
    l_int32 same = 0;
    return pixEqual(a, b, &same) == 0 && same == 1;
}

zstest::Page TextPage() {
    zstest::Page page(1203, 1441);  // sides that are no multiple of 8 or 32
    page.TextBlock(60, 80, 12, 24, 18, 22, 8, 40);
    page.FillRect({0, 0, 3, 300});           // marks at the edges: any flip or turn shows
    page.FillRect({1150, 1400, 1203, 1441});
    return page;
}

// Builds a PDF with img2pdf from image files; false (with the reason in the
// test log) when img2pdf fails.
bool Img2Pdf(const std::vector<std::string>& images, const std::string& pdf,
             const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), images.begin(), images.end());
    args.push_back("-o");
    args.push_back(pdf);
    RunResult r = RunProgram(kImg2Pdf, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0;
}

// A one-page PDF written by hand: a 1-bit image of `w` x `h` pixels (a bar
// across its top half) drawn over the whole page at `dpi`, followed by the
// extra content `more`.
std::string HandmadePdf(int w, int h, int dpi, const std::string& more) {
    const int rowBytes = (w + 7) / 8;
    std::string pixels(static_cast<size_t>(rowBytes) * h, '\xff');  // 1 = white
    for (int y = h / 4; y < h / 2; ++y) {
        for (int x = w / 8; x < w - w / 8; ++x) {
            pixels[static_cast<size_t>(y) * rowBytes + x / 8] &= static_cast<char>(~(0x80 >> (x % 8)));
        }
    }
    const double pw = w * 72.0 / dpi, ph = h * 72.0 / dpi;
    char cm[128];
    std::snprintf(cm, sizeof cm, "q %.4f 0 0 %.4f 0 0 cm /Im1 Do Q\n", pw, ph);
    const std::string content = std::string(cm) + more;
    char box[96];
    std::snprintf(box, sizeof box, "[0 0 %.4f %.4f]", pw, ph);
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
            " /Resources << /XObject << /Im1 5 0 R >> /Font << /F1 6 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
            std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Length " +
            std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A drawn 1-bit page written as a.png at 300 dpi, for img2pdf to wrap.
class PdfScans : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS(FileExists(kImg2Pdf), "img2pdf not installed (Debian package img2pdf)");
        ASSERT_TRUE(WritePix(page_.pix, dir_ / "a.png", IFF_PNG, 300));
    }
    TempDir dir_;
    PixHolder page_{ToPix1(TextPage())};
};

}  // namespace

TEST_F(PdfScans, ScannedPagesComeBackPixelForPixelAtTheirOwnResolution) {
    const TempDir& dir = dir_;
    PIX* bilevel = page_.pix;
    PixHolder grey(ToPix8(AsymmetricPage()));
    ASSERT_TRUE(WritePix(grey.pix, dir / "b.png", IFF_PNG, 200));
    // No extension: the file is a PDF by its content.
    ASSERT_TRUE(Img2Pdf({dir / "a.png", dir / "b.png"}, dir / "scans"));
    ASSERT_TRUE(IsPdfFile(dir / "scans"));
    EXPECT_FALSE(IsPdfFile(dir / "a.png"));
    ASSERT_EQ(CountPages(dir / "scans").pages, 2);

    LoadedPage first = LoadPage(dir / "scans", 0, 150);  // --dpi does not resample a scan
    EXPECT_EQ(first.depth, PageDepth::Bilevel);
    EXPECT_EQ(first.fileBits, 1);
    EXPECT_EQ(first.fileXRes, 300);
    EXPECT_EQ(first.fileYRes, 300);
    EXPECT_TRUE(SamePixels(first.pix.get(), bilevel));

    LoadedPage second = LoadPage(dir / "scans", 1);
    EXPECT_EQ(second.depth, PageDepth::Grey);
    EXPECT_EQ(second.fileBits, 8);
    EXPECT_EQ(second.fileXRes, 200);
    EXPECT_TRUE(SamePixels(second.pix.get(), grey.pix));

    EXPECT_THROW(LoadPage(dir / "scans", 2), ToolError);
}

TEST_F(PdfScans, APagesRotationTurnsItsScan) {
    const TempDir& dir = dir_;
    const PixHolder& page = page_;
    for (int turns : {1, 2, 3}) {
        SCOPED_TRACE(turns * 90);
        std::string pdf = dir / ("r" + std::to_string(turns) + ".pdf");
        ASSERT_TRUE(Img2Pdf({dir / "a.png"}, pdf, {"--rotation", std::to_string(turns * 90)}));
        LoadedPage loaded = LoadPage(pdf, 0);
        // A page rotated by 90 degrees shows its content turned clockwise.
        PixHolder expected(turns == 2 ? pixRotate180(nullptr, page.pix)
                                      : pixRotateOrth(page.pix, turns));
        EXPECT_EQ(loaded.depth, PageDepth::Bilevel);
        EXPECT_TRUE(SamePixels(loaded.pix.get(), expected.pix));
    }
}

TEST(PdfInput, OnlyAPageThatIsOneImageIsTakenAsAScan) {
    // 400 x 200 pixels at 100 dpi: a page of 4 x 2 inches.
    struct Case {
        const char* name;
        std::string more;  // content drawn after the image
        bool scan;
    } cases[] = {
        {"image alone", "", true},
        {"with an invisible text layer", "BT /F1 12 Tf 3 Tr 10 10 Td (hidden) Tj ET\n", true},
        {"with a white fill", "1 g 0 0 20 20 re f\n", true},
        {"with a stroked line", "0 G 2 w 10 10 m 200 10 l S\n", false},
        {"with a black fill", "0 g 10 100 30 30 re f\n", false},
        {"with a second image", "q 20 0 0 20 0 0 cm /Im1 Do Q\n", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / "page.pdf";
        std::ofstream(path, std::ios::binary) << HandmadePdf(400, 200, 100, c.more);
        LoadedPage page = LoadPage(path, 0, 150);
        if (c.scan) {
            EXPECT_EQ(page.depth, PageDepth::Bilevel);
            EXPECT_EQ(page.fileXRes, 100);
            EXPECT_EQ(pixGetWidth(page.pix.get()), 400);
            EXPECT_EQ(pixGetHeight(page.pix.get()), 200);
        } else {
            // Rendered at the resolution asked for: 4 x 2 inches at 150 dpi.
            EXPECT_NE(page.depth, PageDepth::Bilevel);
            EXPECT_EQ(page.fileXRes, 150);
            EXPECT_EQ(pixGetWidth(page.pix.get()), 600);
            EXPECT_EQ(pixGetHeight(page.pix.get()), 300);
        }
        // The bar across the image's top half is dark, the bottom is paper.
        PixHolder grey(pixConvertTo8(page.pix.get(), 0));
        const int w = pixGetWidth(grey.pix), h = pixGetHeight(grey.pix);
        l_uint32 bar = 255, paper = 0;
        pixGetPixel(grey.pix, w / 2, h * 3 / 8, &bar);
        pixGetPixel(grey.pix, w / 2, h * 3 / 4, &paper);
        EXPECT_LT(bar, 64u);
        EXPECT_GT(paper, 192u);
    }
    // Without --dpi a drawn page is rendered at 300 dpi.
    std::ofstream(dir / "drawn.pdf", std::ios::binary) << HandmadePdf(400, 200, 100, "0 G 1 w 0 0 m 9 9 l S\n");
    LoadedPage drawn = LoadPage(dir / "drawn.pdf", 0);
    EXPECT_EQ(drawn.fileXRes, 300);
    EXPECT_EQ(pixGetWidth(drawn.pix.get()), 1200);
}

TEST(PdfInput, DamagedFilesAreRefusedWithAReason) {
    TempDir dir;
    std::string pdf = HandmadePdf(64, 64, 100, "");
    std::ofstream(dir / "cut.pdf", std::ios::binary) << pdf.substr(0, 40);
    EXPECT_THROW(CountPages(dir / "cut.pdf"), ToolError);
    EXPECT_THROW(LoadPage(dir / "cut.pdf", 0), ToolError);
}

TEST_F(PdfScans, TheToolLaysOutEveryPageOfAPdf) {
    const TempDir& dir = dir_;
    ASSERT_TRUE(Img2Pdf({dir / "a.png", dir / "a.png"}, dir / "book.pdf"));
    RunResult r = RunTool({"layout", dir / "book.pdf", "--out-dir", dir / "out", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int n : {1, 2}) {
        Json j = ReadJsonFile(dir / ("out/book-p00" + std::to_string(n) + ".json"));
        EXPECT_EQ(j["page"], n);
        EXPECT_EQ(j["pages"], 2);
        EXPECT_EQ(j["width"], 1203);
        EXPECT_EQ(j["dpi"], 300);
        EXPECT_EQ(j["dpi_source"], "file");
        EXPECT_EQ(j["binarization"], "none");
        EXPECT_FALSE(j["regions"].empty());
    }
}
