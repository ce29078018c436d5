// image_io.h - page images in and out of the zefseg tool.
//
// Scans arrive in whatever the scanner or the OCR pipeline wrote: PNG, TIFF
// (CCITT G4 and multi-page files included), PNM, JPEG, BMP.  Leptonica reads
// them; this file turns a page into the row form the library takes (1 bit per
// pixel, most significant bit leftmost, set bit = ink, 32-bit aligned rows),
// binarising grey and colour pages on the way, and writes 1-bit pages back.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct Pix;

namespace zefseg_tool {

// A failure that ends the work on one page; the message names no file (the
// caller adds it).
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PixDeleter {
    void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// A bilevel page in the library's row form.
struct BilevelPage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;         // bytes per row: (width + 31) / 32 * 4
    std::vector<uint8_t> bits;  // top row first

    BilevelPage() = default;
    BilevelPage(int32_t w, int32_t h);
    uint8_t* Row(int32_t y) { return bits.data() + static_cast<size_t>(y) * stride; }
    const uint8_t* Row(int32_t y) const { return bits.data() + static_cast<size_t>(y) * stride; }
    bool Get(int32_t x, int32_t y) const { return (Row(y)[x >> 3] & (0x80u >> (x & 7))) != 0; }
    std::vector<uint8_t*> RowPointers();
    int64_t CountInk() const;
};

// A grey (8 bits) or colour (24 bits, blue-green-red) page for the skew
// detector, rows of `stride` bytes.
struct RasterPage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 8;
    int32_t stride = 0;
    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> RowPointers() const;
};

enum class PageDepth { Bilevel, Grey, Colour };

const char* DepthName(PageDepth depth);

// One page as read from its file.
struct LoadedPage {
    PixPtr pix;            // as read (any depth, colour map removed)
    PageDepth depth = PageDepth::Bilevel;
    int32_t fileBits = 1;  // bits per pixel of the file (24 for colour)
    int32_t fileXRes = 0;  // resolution the file states, 0 when none
    int32_t fileYRes = 0;
    // What the decoder complained of while reading the page (a damaged
    // strip, say): the page may not be what was scanned.
    std::vector<std::string> warnings;
};

// How grey and colour pages become bilevel.
enum class BinarizeMethod { Otsu, Sauvola, Fixed };

struct BinarizeOptions {
    BinarizeMethod method = BinarizeMethod::Otsu;
    int32_t threshold = 128;  // grey level for Fixed: darker pixels are ink
    // How much the page was enlarged from its scan before binarisation
    // (resampling); Otsu's paper tiles then cover the same piece of paper
    // as on the scan's own grid.
    double enlarged = 1.0;
};

std::string DescribeBinarization(const LoadedPage& page, const BinarizeOptions& options);

// Silences Leptonica's own messages: the tool reports failures itself, one
// line per file.
void QuietImageLibrary();

// The pages of an image file (several for TIFF and PDF).  A TIFF file whose
// chain of page directories breaks off has one page more than can be read:
// the page where it breaks, reported as failed rather than dropped.
struct PageCount {
    int32_t pages = 1;
    int32_t readable = 1;  // pages before the break (all of them when none)
};

// Throws ToolError when the file cannot be opened or is not an image.
PageCount CountPages(const std::string& path);

// The largest page the tool decodes by default, in pixels: 150 million lets
// an A2 page scanned at 600 dpi through (9921 x 14031 = 139 million) and
// refuses the forged headers of decompression bombs before a byte of them
// is decoded.  A colour page of this size takes about 2 GB to analyse.
constexpr int64_t kDefaultMaxPixels = 150'000'000;

// What a page's header says, read without decoding the page.
struct ImageHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 1;  // as decoded: 1, 8 or 32
    int64_t Pixels() const { return int64_t{width} * height; }
};

// Reads the header of page `index`.  Throws ToolError when it cannot be
// read, or when the page has more than `maxPixels` pixels (0: no limit).
// pagesKnown, when not -1, is the file's page count from CountPages (saves
// counting again).
ImageHeader ReadPageHeader(const std::string& path, int32_t index, int64_t maxPixels,
                           int32_t pagesKnown = -1);

// Bytes of memory the analysis of such a page needs at most, roughly (the
// decoded page, its grey and bilevel copies and the library's working maps).
int64_t EstimatePageMemory(const ImageHeader& header);

// Reads page `index` (0 first) of a file, after checking its header against
// `maxPixels`.  A PDF page that is not one scanned image is rendered at
// renderDpi (0: 300).  Throws ToolError.
LoadedPage LoadPage(const std::string& path, int32_t index, int32_t renderDpi = 0,
                    int64_t maxPixels = kDefaultMaxPixels);

// The bilevel page the layout analysis sees (ink = 1).
PixPtr Binarize(const LoadedPage& page, const BinarizeOptions& options, int32_t dpi);

// 1-bit Leptonica image (1 = black) <-> library rows.
BilevelPage PixToBilevel(Pix* pix);
PixPtr BilevelToPix(const BilevelPage& page, int32_t dpi);

// Grey or colour rows for the skew detector (bitsPerPixel 8 or 24).
RasterPage PixToRaster(Pix* pix, int32_t bitsPerPixel);

// Encodes an image in memory; the format follows the extension of `name`:
// .png, .tif/.tiff (G4 for 1-bit), .pbm/.pnm, .bmp, .jpg/.jpeg (8-bit
// grey for 1-bit pages).  Throws ToolError.
std::string EncodeImage(Pix* pix, const std::string& name);

// Encodes an image and writes it through WriteFileAtomic.  Throws ToolError.
void WriteImage(Pix* pix, const std::string& path);

// True when the extension names an image format the tool writes.
bool IsWritableImageName(const std::string& path);

// True when the file is an image or a PDF by its content (whatever its
// name); otherwise false with the reason in *whyNot.
bool IsPageFile(const std::string& path, std::string* whyNot);

}  // namespace zefseg_tool
