// image_io.cpp - reading scans with Leptonica, binarising them, and moving
// bilevel pages between Leptonica's memory layout and the library's rows.
//
// Leptonica keeps a 1-bit row as 32-bit words whose most significant bit is
// the leftmost pixel, with 1 = black.  The library takes bytes, most
// significant bit leftmost, set bit = ink.  The pixel order agrees within a
// word, but on a little-endian machine the four bytes of each word lie in
// memory in the opposite order, so the rows are converted word by word rather
// than copied.
#include "image_io.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <leptonica/allheaders.h>
#include <tiffio.h>

#include "atomic_file.h"
#include "messages.h"
#include "pdf_input.h"

namespace zefseg_tool {

namespace fs = std::filesystem;

void PixDeleter::operator()(Pix* pix) const {
    if (pix) pixDestroy(&pix);
}

namespace {

PixPtr Own(PIX* pix) { return PixPtr(pix); }

std::string LowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// libtiff and libpng print their complaints straight to stderr; while the
// tool probes a file it keeps them off the user's terminal.
class StderrSilencer {
public:
    StderrSilencer() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && devnull >= 0) ::dup2(devnull, 2);
        if (devnull >= 0) ::close(devnull);
    }
    ~StderrSilencer() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    StderrSilencer(const StderrSilencer&) = delete;
    StderrSilencer& operator=(const StderrSilencer&) = delete;

private:
    int saved_ = -1;
};

// libtiff reports damaged data (a strip cut short, "Premature EOL") as
// warnings and decodes on; Leptonica turns its plain handlers off, so they
// are caught through the extended ones, into the page being read on this
// thread.
struct Complaints {
    std::string first;
    int64_t count = 0;
    std::string Summary() const {
        if (count == 0) return "";
        return "TIFF decoder: " + first +
               (count > 1 ? " (and " + std::to_string(count - 1) + " more complaints)" : "") +
               ": the page may be damaged";
    }
};

thread_local Complaints* tTiffComplaints = nullptr;

void CollectTiffComplaint(thandle_t, const char* module, const char* fmt, va_list ap) {
    if (!tTiffComplaints) return;
    if (tTiffComplaints->count++ > 0) return;
    char buf[400];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    tTiffComplaints->first = (module ? std::string(module) + ": " : std::string()) + buf;
}

struct TiffComplaints {
    explicit TiffComplaints(Complaints* sink) {
        static const bool installed = [] {
            TIFFSetWarningHandlerExt(CollectTiffComplaint);
            TIFFSetErrorHandlerExt(CollectTiffComplaint);
            return true;
        }();
        (void)installed;
        tTiffComplaints = sink;
    }
    ~TiffComplaints() { tTiffComplaints = nullptr; }
    TiffComplaints(const TiffComplaints&) = delete;
    TiffComplaints& operator=(const TiffComplaints&) = delete;
};

void CheckReadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        throw ToolError(std::string("cannot open: ") + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) throw ToolError("is a folder, not an image");
    if (st.st_size == 0) throw ToolError("empty file");
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ToolError(std::string("cannot open: ") + std::strerror(errno));
    std::fclose(f);
}

int32_t FileFormat(const std::string& path) {
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormat(path.c_str(), &format) != 0 || format == IFF_UNKNOWN) {
        throw ToolError("not an image file in a known format");
    }
    return format;
}

// 8-bit grey copy of any page (colour by luminance).
PixPtr GreyOf(Pix* pix) {
    PixPtr grey = Own(pixGetDepth(pix) == 32 ? pixConvertRGBToLuminance(pix)
                                              : pixConvertTo8(pix, 0));
    if (!grey) throw ToolError("cannot convert the page to grey");
    return grey;
}

}  // namespace

BilevelPage::BilevelPage(int32_t w, int32_t h)
    : width(w), height(h), stride((w + 31) / 32 * 4),
      bits(static_cast<size_t>(stride) * static_cast<size_t>(h), 0) {}

std::vector<uint8_t*> BilevelPage::RowPointers() {
    std::vector<uint8_t*> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = Row(y);
    return rows;
}

int64_t BilevelPage::CountInk() const {
    // Eight bytes at a time, counted in the register: without a popcount
    // instruction the builtin is a call, and a 300 dpi page has a million
    // bytes, most of them paper.
    int64_t n = 0;
    size_t i = 0;
    auto count = [](uint64_t v) {  // bits set, by halving sums
        v -= (v >> 1) & 0x5555555555555555u;
        v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
        v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        return static_cast<int64_t>((v * 0x0101010101010101u) >> 56);
    };
    for (; i + 8 <= bits.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bits.data() + i, sizeof word);
        if (word != 0) n += count(word);
    }
    for (; i < bits.size(); ++i) n += count(bits[i]);
    return n;
}

std::vector<const uint8_t*> RasterPage::RowPointers() const {
    std::vector<const uint8_t*> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] = bytes.data() + static_cast<size_t>(y) * stride;
    }
    return rows;
}

const char* DepthName(PageDepth depth) {
    switch (depth) {
        case PageDepth::Bilevel: return "bilevel";
        case PageDepth::Grey: return "grey";
        case PageDepth::Colour: return "colour";
    }
    return "bilevel";
}

void QuietImageLibrary() {
    setMsgSeverity(L_SEVERITY_NONE);
    setLeptDebugOK(0);
}

namespace {

// Follows the chain of page directories of a TIFF file without decoding
// anything: the number of directories reached, and whether the chain ends
// properly (a zero offset) rather than in a pointer out of the file, a
// directory cut short or a loop.
struct TiffChain {
    int32_t directories = 0;
    bool broken = false;
};

TiffChain WalkTiffChain(const std::string& path) {
    TiffChain chain;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return chain;
    struct stat st {};
    ::fstat(fd, &st);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    auto read = [&](uint64_t at, size_t n, uint8_t* out) {
        return at + n <= size && ::pread(fd, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    };
    uint8_t head[16] = {};
    bool little = true, big = false;
    auto value = [&](const uint8_t* p, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t{p[little ? i : n - 1 - i]} << (8 * i);
        return v;
    };
    if (!read(0, 8, head)) {
        ::close(fd);
        chain.broken = true;
        return chain;
    }
    little = head[0] == 'I';
    big = value(head + 2, 2) == 43;
    uint64_t next = big ? (read(8, 8, head + 8) ? value(head + 8, 8) : 1) : value(head + 4, 4);
    const size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, offsetBytes = big ? 8 : 4;
    std::vector<uint64_t> seen;
    while (next != 0) {
        uint8_t buf[8] = {};
        if (next < 8 || std::find(seen.begin(), seen.end(), next) != seen.end() ||
            !read(next, countBytes, buf)) {
            chain.broken = true;
            break;
        }
        seen.push_back(next);
        const uint64_t entries = value(buf, countBytes);
        const uint64_t after = next + countBytes + entries * entryBytes;
        if (entries == 0 || entries > 4096 || !read(after, offsetBytes, buf)) {
            chain.broken = true;
            break;
        }
        ++chain.directories;
        next = value(buf, offsetBytes);
    }
    ::close(fd);
    return chain;
}

}  // namespace

PageCount CountPages(const std::string& path) {
    CheckReadable(path);
    if (IsPdfFile(path)) {
        const int32_t n = CountPdfPages(path);
        return {n, n};
    }
    StderrSilencer quiet;
    int32_t format = FileFormat(path);
    if (!L_FORMAT_IS_TIFF(format)) return {};
    FILE* f = fopenReadStream(path.c_str());
    if (!f) throw ToolError("cannot open");
    l_int32 n = 0;
    l_ok bad = tiffGetCount(f, &n);
    std::fclose(f);
    TiffChain chain = WalkTiffChain(path);
    if ((bad || n < 1) && chain.directories == 0) throw ToolError("corrupt TIFF file");
    PageCount count;
    count.readable = bad ? 0 : n;
    count.pages = std::max<int32_t>(count.readable, chain.directories);
    if (chain.broken || count.pages > count.readable) {
        count.pages = std::max(count.pages, count.readable + 1);
    }
    return count;
}

namespace {

void CheckPixels(int64_t w, int64_t h, int64_t maxPixels) {
    if (maxPixels <= 0 || w * h <= maxPixels) return;
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "the page is %lld x %lld pixels (%.0f million), above the limit of %.0f "
                  "million (--max-pixels)",
                  static_cast<long long>(w), static_cast<long long>(h),
                  static_cast<double>(w * h) / 1e6, static_cast<double>(maxPixels) / 1e6);
    throw ToolError(buf);
}

}  // namespace

ImageHeader ReadPageHeader(const std::string& path, int32_t index, int64_t maxPixels,
                           int32_t pagesKnown) {
    if (IsPdfFile(path)) {
        // Sized as an A4 colour page at 300 dpi for the memory plan.
        ImageHeader a4;
        a4.width = 2480;
        a4.height = 3508;
        a4.bitsPerPixel = 32;
        return a4;
    }
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0, res = 0;
    l_ok bad = 1;
    {
        StderrSilencer quiet;
        if (findFileFormat(path.c_str(), &format) == 0 && L_FORMAT_IS_TIFF(format)) {
            // Asked for a page past the last one, Leptonica's header reader
            // leaves the file open: count first.
            l_int32 n = pagesKnown;
            if (n < 0) {
                n = 0;
                FILE* f = fopenReadStream(path.c_str());
                if (f && tiffGetCount(f, &n) != 0) n = 0;
                if (f) std::fclose(f);
            }
            if (index >= n) {
                // The chain of page directories breaks before this page.
                throw ToolError("the TIFF file breaks off at this page (a damaged page "
                                "directory): it and any pages after it cannot be read");
            }
            bad = readHeaderTiff(path.c_str(), index, &w, &h, &bps, &spp, &res, &cmap, &format);
        } else {
            bad = pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap);
        }
    }
    if (bad || w <= 0 || h <= 0) {
        throw ToolError(index > 0 ? "cannot read the header of page " + std::to_string(index + 1)
                                  : std::string("cannot read the image header (corrupt or "
                                                "unsupported file)"));
    }
    ImageHeader header;
    header.width = w;
    header.height = h;
    const int32_t bits = std::max(1, bps) * std::max(1, spp);
    header.bitsPerPixel = bits == 1 && !cmap ? 1 : bits <= 8 || cmap ? 8 : 32;
    CheckPixels(w, h, maxPixels);
    return header;
}

int64_t EstimatePageMemory(const ImageHeader& header) {
    // Per pixel: the decoded page, and for the analysis the bilevel page in
    // two layouts and the library's maps (about 1 byte), for grey pages also
    // a grey copy and the binariser's background maps (4 bytes), for colour
    // ones their conversions (8 bytes); plus the process itself.  Measured
    // peaks of a worker on a 2400 x 3300 page: 12 MB bilevel, 53 MB grey,
    // 101 MB colour; this gives 26, 56 and 111 MB.
    const int64_t pixels = header.Pixels();
    const int64_t decoded = pixels * header.bitsPerPixel / 8;
    const int64_t working = header.bitsPerPixel == 1 ? pixels
                            : header.bitsPerPixel == 8 ? pixels * 4
                                                       : pixels * 8;
    return decoded + working + (int64_t{16} << 20);
}

LoadedPage LoadPage(const std::string& path, int32_t index, int32_t renderDpi,
                    int64_t maxPixels) {
    CheckReadable(path);
    if (IsPdfFile(path)) {
        // A PDF page's size is known only once poppler has it: checked then.
        LoadedPage page = LoadPdfPage(path, index, renderDpi);
        CheckPixels(pixGetWidth(page.pix.get()), pixGetHeight(page.pix.get()), maxPixels);
        return page;
    }
    int32_t format = FileFormat(path);
    ReadPageHeader(path, index, maxPixels);
    PixPtr pix;
    Complaints complaints;
    if (L_FORMAT_IS_TIFF(format)) {
        TiffComplaints collect(&complaints);
        pix = Own(pixReadTiff(path.c_str(), index));
    } else if (index == 0) {
        pix = Own(pixRead(path.c_str()));
    }
    if (!pix) {
        throw ToolError(index > 0 ? "cannot decode page " + std::to_string(index + 1)
                                  : std::string("cannot decode the image (corrupt or "
                                                "unsupported file)"));
    }
    if (pixGetWidth(pix.get()) <= 0 || pixGetHeight(pix.get()) <= 0) {
        throw ToolError("the image has no pixels");
    }

    LoadedPage page;
    if (complaints.count > 0) page.warnings.push_back(complaints.Summary());
    page.fileXRes = std::max<int32_t>(0, pixGetXRes(pix.get()));
    page.fileYRes = std::max<int32_t>(0, pixGetYRes(pix.get()));
    page.fileBits = pixGetDepth(pix.get());
    if (page.fileBits == 32) page.fileBits = pixGetSpp(pix.get()) == 4 ? 32 : 24;

    // Transparent parts of a page are paper.
    if (pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
        pix = Own(pixAlphaBlendUniform(pix.get(), 0xffffff00));
        if (!pix) throw ToolError("cannot flatten the transparent image");
    }
    if (PIXCMAP* cmap = pixGetColormap(pix.get())) {
        l_int32 colour = 0;
        pixcmapHasColor(cmap, &colour);
        int type = colour ? REMOVE_CMAP_TO_FULL_COLOR
                          : (pixGetDepth(pix.get()) == 1 ? REMOVE_CMAP_TO_BINARY
                                                         : REMOVE_CMAP_TO_GRAYSCALE);
        pix = Own(pixRemoveColormap(pix.get(), type));
        if (!pix) throw ToolError("cannot read the colour map");
    }
    switch (pixGetDepth(pix.get())) {
        case 1: page.depth = PageDepth::Bilevel; break;
        case 32: page.depth = PageDepth::Colour; break;
        default: {
            page.depth = PageDepth::Grey;
            if (pixGetDepth(pix.get()) != 8) {
                pix = Own(pixConvertTo8(pix.get(), 0));
                if (!pix) throw ToolError("cannot convert the page to 8-bit grey");
            }
        }
    }
    page.pix = std::move(pix);
    return page;
}

std::string DescribeBinarization(const LoadedPage& page, const BinarizeOptions& options) {
    if (page.depth == PageDepth::Bilevel) return "none";
    switch (options.method) {
        case BinarizeMethod::Otsu: return "otsu";
        case BinarizeMethod::Sauvola: return "sauvola";
        case BinarizeMethod::Fixed: return "threshold " + std::to_string(options.threshold);
    }
    return "otsu";
}

PixPtr Binarize(const LoadedPage& page, const BinarizeOptions& options, int32_t dpi) {
    Pix* src = page.pix.get();
    if (page.depth == PageDepth::Bilevel) return Own(pixCopy(nullptr, src));
    PixPtr grey = GreyOf(src);
    const int32_t w = pixGetWidth(grey.get());
    const int32_t h = pixGetHeight(grey.get());
    PIX* out = nullptr;
    switch (options.method) {
        case BinarizeMethod::Fixed:
            out = pixThresholdToBinary(grey.get(), options.threshold);
            break;
        case BinarizeMethod::Sauvola: {
            // A window of about a twentieth of an inch each side of the pixel
            // spans a few strokes of body text: 15 pixels at 300 dpi.
            // The resolution is taken within 50..1200 dpi: a forged --dpi
            // must not ask for a window of gigabytes.
            int32_t half = std::max(2, std::clamp(dpi, 50, 1200) / 20);
            half = std::min({half, (w - 3) / 2, (h - 3) / 2});
            if (half >= 2) {
                // Tiles of about 1000 pixels keep the integral images small.
                int32_t nx = std::clamp(w / 1000, 1, std::max(1, w / (half + 2) - 1));
                int32_t ny = std::clamp(h / 1000, 1, std::max(1, h / (half + 2) - 1));
                pixSauvolaBinarizeTiled(grey.get(), half, 0.34f, nx, ny, nullptr, &out);
            }
            if (out) break;
            [[fallthrough]];  // a page too small for the window: plain Otsu
        }
        case BinarizeMethod::Otsu: {
            // The paper is first flattened to white (background estimated in
            // tiles of 10 x 15 pixels, so a dark book edge, uneven lighting or
            // yellowed paper do not drag the threshold), then Otsu's threshold
            // of the flattened page is taken low in the valley of its
            // histogram (score fraction 0.1), which keeps faint show-through
            // out.  These are Leptonica's suggested values for scans.
            //
            // On a page enlarged from its scan the tiles (and the paper
            // pixels a tile needs) are enlarged with it, so that the page
            // binarises as its scan would, whatever the grid: tiles of a
            // fixed size in pixels cover less paper there, strokes fill
            // more of each, and the paper estimate follows the ink.  On a
            // woodblock spread resampled from 115 to 300 dpi the layout
            // then ran a drawing and its text into one region (pixel F1
            // 0.04 against 0.49 with enlarged tiles).
            //
            // Leptonica's pixOtsuThreshOnBackgroundNorm in its steps: over
            // the page as one tile, its Otsu pass would copy the flattened
            // page three times on the way to the histogram.
            const double scale = std::clamp(options.enlarged, 1.0, 64.0);
            const auto tile = [scale](int32_t side) {
                return static_cast<l_int32>(std::lround(side * scale));
            };
            const auto paper = static_cast<l_int32>(std::lround(50 * scale * scale));
            if (w >= 16 && h >= 16) {
                PixPtr flat = Own(pixBackgroundNorm(grey.get(), nullptr, nullptr, tile(10),
                                                    tile(15), 100, paper, 255, 2, 2));
                NUMA* histogram = flat ? pixGetGrayHistogram(flat.get(), 1) : nullptr;
                l_int32 cut = 0;
                if (histogram && numaSplitDistribution(histogram, 0.1f, &cut, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr) == 0) {
                    out = pixThresholdToBinary(flat.get(), cut);
                }
                numaDestroy(&histogram);
            }
            if (!out) {
                // A page too small to estimate its paper: one Otsu threshold.
                pixOtsuAdaptiveThreshold(grey.get(), w, h, 0, 0, 0.1f, nullptr, &out);
            }
            break;
        }
    }
    if (!out) throw ToolError("binarisation failed");
    pixCopyResolution(out, src);
    return Own(out);
}

namespace {

// A word of 32 pixels between Leptonica's order (leftmost pixel in the most
// significant bit of a native word) and the library's bytes (leftmost pixel
// in the first byte's top bit): the same swap both ways.
uint32_t BigEndian(uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(word);
    return word;
}

}  // namespace

BilevelPage PixToBilevel(Pix* pix) {
    if (!pix || pixGetDepth(pix) != 1) throw ToolError("internal: page is not bilevel");
    BilevelPage page(pixGetWidth(pix), pixGetHeight(pix));
    const l_int32 wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    const int32_t words = page.stride / 4;
    // Bits past the right edge of the page are not pixels: keep them white.
    const int32_t tailBits = page.width % 32;
    const uint32_t tailMask = tailBits == 0 ? 0xffffffffu : ~(0xffffffffu >> tailBits);
    for (int32_t y = 0; y < page.height; ++y) {
        const l_uint32* line = data + static_cast<size_t>(y) * static_cast<size_t>(wpl);
        uint8_t* row = page.Row(y);
        for (int32_t k = 0; k < words; ++k) {
            const uint32_t word = BigEndian(k == words - 1 ? line[k] & tailMask : line[k]);
            std::memcpy(row + 4 * k, &word, sizeof word);
        }
    }
    return page;
}

PixPtr BilevelToPix(const BilevelPage& page, int32_t dpi) {
    PixPtr pix = Own(pixCreate(page.width, page.height, 1));
    if (!pix) throw ToolError("out of memory");
    const l_int32 wpl = pixGetWpl(pix.get());
    l_uint32* data = pixGetData(pix.get());
    const int32_t words = page.stride / 4;
    const int32_t tailBits = page.width % 32;
    const uint32_t tailMask = tailBits == 0 ? 0xffffffffu : ~(0xffffffffu >> tailBits);
    for (int32_t y = 0; y < page.height; ++y) {
        l_uint32* line = data + static_cast<size_t>(y) * static_cast<size_t>(wpl);
        const uint8_t* row = page.Row(y);
        for (int32_t k = 0; k < words; ++k) {
            uint32_t word;
            std::memcpy(&word, row + 4 * k, sizeof word);
            word = BigEndian(word);
            line[k] = k == words - 1 ? word & tailMask : word;
        }
    }
    if (dpi > 0) pixSetResolution(pix.get(), dpi, dpi);
    return pix;
}

RasterPage PixToRaster(Pix* pix, int32_t bitsPerPixel) {
    RasterPage page;
    page.width = pixGetWidth(pix);
    page.height = pixGetHeight(pix);
    page.bitsPerPixel = bitsPerPixel;
    if (bitsPerPixel == 8) {
        PixPtr grey = GreyOf(pix);
        page.stride = (page.width + 3) & ~3;
        page.bytes.assign(static_cast<size_t>(page.stride) * static_cast<size_t>(page.height), 0);
        const l_int32 wpl = pixGetWpl(grey.get());
        for (int32_t y = 0; y < page.height; ++y) {
            l_uint32* line = pixGetData(grey.get()) + static_cast<size_t>(y) * wpl;
            uint8_t* row = page.bytes.data() + static_cast<size_t>(y) * page.stride;
            for (int32_t x = 0; x < page.width; ++x) row[x] = GET_DATA_BYTE(line, x);
        }
        return page;
    }
    PixPtr rgb = Own(pixConvertTo32(pix));
    if (!rgb) throw ToolError("cannot convert the page to colour");
    page.stride = (page.width * 3 + 3) & ~3;
    page.bytes.assign(static_cast<size_t>(page.stride) * static_cast<size_t>(page.height), 0);
    const l_int32 wpl = pixGetWpl(rgb.get());
    for (int32_t y = 0; y < page.height; ++y) {
        l_uint32* line = pixGetData(rgb.get()) + static_cast<size_t>(y) * wpl;
        uint8_t* row = page.bytes.data() + static_cast<size_t>(y) * page.stride;
        for (int32_t x = 0; x < page.width; ++x) {
            l_int32 r = 0, g = 0, b = 0;
            extractRGBValues(line[x], &r, &g, &b);
            row[3 * x + 0] = static_cast<uint8_t>(b);
            row[3 * x + 1] = static_cast<uint8_t>(g);
            row[3 * x + 2] = static_cast<uint8_t>(r);
        }
    }
    return page;
}

namespace {

int32_t WriteFormatFor(const std::string& path, int32_t depth) {
    std::string ext = LowerExtension(path);
    if (ext == ".png") return IFF_PNG;
    if (ext == ".tif" || ext == ".tiff") return depth == 1 ? IFF_TIFF_G4 : IFF_TIFF_ZIP;
    if (ext == ".pbm" || ext == ".pgm" || ext == ".ppm" || ext == ".pnm") return IFF_PNM;
    if (ext == ".bmp") return IFF_BMP;
    if (ext == ".jpg" || ext == ".jpeg") return IFF_JFIF_JPEG;
    return IFF_UNKNOWN;
}

}  // namespace

bool IsWritableImageName(const std::string& path) {
    return WriteFormatFor(path, 1) != IFF_UNKNOWN;
}

bool IsPageFile(const std::string& path, std::string* whyNot) {
    try {
        CheckReadable(path);
    } catch (const ToolError& e) {
        *whyNot = e.what();
        return false;
    }
    if (IsPdfFile(path)) return true;
    StderrSilencer quiet;
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormat(path.c_str(), &format) != 0 || format == IFF_UNKNOWN ||
        format == IFF_PS || format == IFF_LPDF) {
        *whyNot = "not an image or PDF file (by its content)";
        return false;
    }
    return true;
}

std::string EncodeImage(Pix* pix, const std::string& name) {
    int32_t format = WriteFormatFor(name, pixGetDepth(pix));
    if (format == IFF_UNKNOWN) {
        throw ToolError("cannot write " + Printable(name) +
                        ": unknown image type (use .png, .tif, .pbm, .bmp or .jpg)");
    }
    PixPtr converted;
    if (format == IFF_JFIF_JPEG && pixGetDepth(pix) == 1) {
        converted = Own(pixConvertTo8(pix, 0));
        if (!converted) throw ToolError("out of memory");
        pix = converted.get();
    }
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMem(&data, &size, pix, format) != 0 || !data) {
        if (data) lept_free(data);
        throw ToolError("cannot encode " + Printable(name));
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return bytes;
}

void WriteImage(Pix* pix, const std::string& path) { WriteFileAtomic(path, EncodeImage(pix, path)); }

}  // namespace zefseg_tool
