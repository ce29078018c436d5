// pipeline.cpp - the page pipeline of the zefseg tool inside the extension:
// zefseg.analyse and zefseg.batch read, prepare, lay out and describe a page
// through the very code the command line runs, so that both give the same
// result model, byte for byte.
#include "pipeline.h"

#include <cstring>
#include <limits>

#include <leptonica/allheaders.h>

#include "formats.h"

namespace zefseg_py {

using zefseg_tool::Json;

namespace {

// The match is exact, so an empty or differently cased name also throws. The module turns
// ToolError into PipelineError for Python.
zefseg_tool::BinarizeMethod MethodOf(const std::string& name) {
    if (name == "sauvola") return zefseg_tool::BinarizeMethod::Sauvola;
    if (name == "otsu") return zefseg_tool::BinarizeMethod::Otsu;
    throw zefseg_tool::ToolError("binarize must be 'otsu' or 'sauvola', not '" + name + "'");
}

}  // namespace

// Pipeline calls this before it takes gLibraryLock, so bad options fail without waiting for a
// running page. A missing key takes the default written beside it.
zefseg_tool::AnalysisOptions OptionsFromJson(const std::string& text) {
    Json j = Json::parse(text);
    zefseg_tool::AnalysisOptions o;
    const std::string command = j.value("command", "layout");
    // An unknown command falls back to Layout here, whereas unknown binarize and line_form values
    // throw.
    o.command = command == "lines" ? zefseg_tool::Command::Lines
                : command == "ocr" ? zefseg_tool::Command::Ocr
                                   : zefseg_tool::Command::Layout;
    if (o.command == zefseg_tool::Command::Ocr) {
        o.ocr.lang = j.value("lang", "eng");
        o.ocr.level = j.value("level", "line") == "region" ? zefseg_tool::OcrLevel::Region
                                                          : zefseg_tool::OcrLevel::Line;
        o.ocr.layout = j.value("ocr_layout", "zefseg") == "tesseract"
                           ? zefseg_tool::OcrLayout::Tesseract
                           : zefseg_tool::OcrLayout::Zefseg;
    }
    o.dpi = j.value("dpi", 0);
    // A null threshold counts as absent. A number takes precedence over "binarize", which is then
    // not even read, so a wrong method name goes unreported.
    if (j.contains("threshold") && !j["threshold"].is_null()) {
        o.binarize.method = zefseg_tool::BinarizeMethod::Fixed;
        o.binarize.threshold = j["threshold"].get<int32_t>();
    } else {
        o.binarize.method = MethodOf(j.value("binarize", "otsu"));
    }
    o.mode = j.value("mode", 0u);
    const std::string dir = j.value("direction", "both");
    // Pipeline casts this value to the integer option of StartFromLoadState, where 1 switches
    // vertical text off and 2 switches horizontal text off. The numeric values of the enumerators
    // therefore matter.
    o.directions = dir == "horizontal" ? zefseg_tool::Directions::Horizontal
                   : dir == "vertical" ? zefseg_tool::Directions::Vertical
                                       : zefseg_tool::Directions::Both;
    o.withLines = j.value("lines", true);
    const std::string form = j.value("line_form", "whole");
    if (form != "whole" && form != "pieces") {
        throw zefseg_tool::ToolError("line_form must be 'whole' or 'pieces', not '" + form + "'");
    }
    o.lineForm = form == "pieces" ? zefseg_tool::LineForm::Pieces : zefseg_tool::LineForm::Whole;
    o.prepare = zefseg_tool::ParsePrepareSteps(j.value("prepare", "all"));
    // Degrees become quarter turns by integer division: 270 gives 3, while 45 gives 0.
    o.quarterTurns = j.value("rotate", 0) / 90;
    if (j.contains("area") && j["area"].is_array()) {
        const Json& a = j["area"];
        o.area = zefseg_tool::Box{a.at(0).get<int32_t>(), a.at(1).get<int32_t>(),
                                  a.at(2).get<int32_t>(), a.at(3).get<int32_t>()};
    }
    o.toolName = j.value("tool", "zefseg");
    return o;
}

// count_pages calls this without gLibraryLock, so it can run while another thread is analysing a
// page.
int32_t PageCount(const std::string& path) { return zefseg_tool::CountPages(path).pages; }

std::string AnalyseFile(const std::string& path, int32_t index, int32_t count,
                        const zefseg_tool::AnalysisOptions& options) {
    zefseg_tool::PageTask task;
    task.path = path;
    task.pageIndex = index;
    task.pageCount = count;
    return zefseg_tool::RenderJson({zefseg_tool::AnalysePage(task, options)});
}

zefseg_tool::LoadedPage PageOfBitmap(const Bitmap& page, int32_t dpi) {
    zefseg_tool::BilevelPage bits(page.width(), page.height());
    // Only the bytes that hold pixels are copied, because the two row strides need not agree: a
    // 10-pixel row copies (10 + 7) / 8 = 2 bytes, although Bitmap pads it to 4.
    const size_t rowBytes = static_cast<size_t>((page.width() + 7) / 8);
    for (int32_t y = 0; y < page.height(); ++y) std::memcpy(bits.Row(y), page.row(y), rowBytes);
    zefseg_tool::LoadedPage out;
    out.pix = zefseg_tool::BilevelToPix(bits, dpi);
    out.depth = zefseg_tool::PageDepth::Bilevel;
    out.fileBits = 1;
    out.fileXRes = out.fileYRes = dpi;
    return out;
}

zefseg_tool::LoadedPage PageOfSamples(const SampleView& v, bool colour, int32_t dpi) {
    zefseg_tool::PixPtr pix(pixCreate(v.width, v.height, colour ? 32 : 8));
    // pixCreate returns null when it fails; pybind11 raises bad_alloc as MemoryError.
    if (!pix) throw std::bad_alloc();
    const l_int32 wpl = pixGetWpl(pix.get());
    l_uint32* data = pixGetData(pix.get());
    for (int32_t y = 0; y < v.height; ++y) {
        // Leptonica pads rows to 32-bit words, so 10 grey pixels take 3 words. The product is
        // formed in size_t so that a large page cannot overflow 32 bits.
        l_uint32* line = data + static_cast<size_t>(y) * static_cast<size_t>(wpl);
        // Steps are in bytes and may be negative or leave gaps, as in a flipped or sliced numpy
        // array, so pixels are fetched one by one.
        const uint8_t* src = v.data + y * v.rowStep;
        for (int32_t x = 0; x < v.width; ++x) {
            const uint8_t* px = src + x * v.colStep;
            if (colour) {
                composeRGBPixel(px[0], px[1], px[2], line + x);
            } else {
                // Leptonica keeps the leftmost pixel in the high byte of each word. On a
                // little-endian machine a plain byte copy would reverse every group of four
                // pixels; the macro handles this.
                SET_DATA_BYTE(line, x, *px);
            }
        }
    }
    if (dpi > 0) pixSetResolution(pix.get(), dpi, dpi);
    zefseg_tool::LoadedPage out;
    out.pix = std::move(pix);
    out.depth = colour ? zefseg_tool::PageDepth::Colour : zefseg_tool::PageDepth::Grey;
    // This is the depth of the samples handed in, not of the pix, which uses 32 bits for colour.
    out.fileBits = colour ? 24 : 8;
    out.fileXRes = out.fileYRes = dpi;
    return out;
}

// The page is taken by value and moved on, since it owns its pix. The name fills the place of a
// file path in the task.
std::string AnalyseMemory(zefseg_tool::LoadedPage page, const std::string& name,
                          const zefseg_tool::AnalysisOptions& options) {
    zefseg_tool::PageTask task;
    task.path = name;
    return zefseg_tool::RenderJson({zefseg_tool::AnalyseLoadedPage(std::move(page), task, options)});
}

}  // namespace zefseg_py
