// analysis.h - one page through the library, for each subcommand of the tool.
//
// Each function reads its page, hands it to the library in the row form the
// library takes, and returns the page's result as a JSON document (the
// tool's result model, documented in the README).  The PAGE-XML and ALTO
// writers and the overlay work from that same model, so every output of a
// page says the same thing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model.h"

#include "image_io.h"
#include "ocr.h"
#include "prepare.h"

namespace zefseg_tool {

enum class Command { Layout, Lines, Skew, Deskew, EraseLines, CheckText, Binarize, Ocr };

const char* CommandName(Command command);

// A half-open box, as the library's boxes: right and bottom one past the
// last column and row.
struct Box {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Parses "l,t,r,b"; throws ToolError with a reason.
Box ParseBox(const std::string& text);

// Text directions the analysis may find, as the option values of AutoLayout.
enum class Directions : int32_t { Both = 0, Horizontal = 1, Vertical = 2 };

// The text lines of the layout's regions: whole lines (the layout's line
// entries through the row step) or AutoLineInfo's pieces.
enum class LineForm { Whole, Pieces };

struct AnalysisOptions {
    Command command = Command::Layout;
    int32_t dpi = 0;  // 0: from the file, else 300
    BinarizeOptions binarize;
    std::optional<Box> area;
    uint32_t mode = 0;
    Directions directions = Directions::Both;
    bool withLines = true;         // layout: text lines of every text region
    LineForm lineForm = LineForm::Whole;  // layout: which lines
    int32_t skewDepth = 0;         // skew, deskew: 0 from the image, else 1, 8 or 24
    std::optional<double> angle;   // deskew: skew in degrees instead of measuring
    std::vector<Box> boxes;        // check-text
    PrepareSteps prepare;          // layout, lines: page preparation before the analysis
    int32_t quarterTurns = 0;      // layout, lines, skew: clockwise turns of the input first
    bool withSeparators = true;    // layout: ruling lines as separator regions
    std::string toolName = "zefseg";  // the "tool" of the result
    OcrOptions ocr;                // ocr: languages, level, whose layout
};

// Where one page comes from and where its images go.
struct PageTask {
    std::string path;
    int32_t pageIndex = 0;  // 0 first
    int32_t pageCount = 1;
    std::string imageOutput;    // deskew, erase-lines, binarize; "-" for standard output
    std::string overlayOutput;  // layout, lines; empty for none
    std::string displayName;    // the input as the user named it ("-": stdin); empty: path
    std::string imageType = ".png";  // format of an image result on standard output
    int64_t maxPixels = kDefaultMaxPixels;  // larger pages are refused before decoding
};

// Runs the subcommand on one page and returns its result model.  Throws
// ToolError (or std::exception) on failure.
Json AnalysePage(const PageTask& task, const AnalysisOptions& options);

// The same for a page already in memory (task.path only names it in the
// result); the Python package hands its arrays in this way.
Json AnalyseLoadedPage(LoadedPage page, const PageTask& task, const AnalysisOptions& options);

// The resolution handed to the library: --dpi, else the file's, else 300.
int32_t ChooseDpi(const LoadedPage& page, int32_t dpiOption, std::string* source);

// The resolution the library works at for a given one: it takes values
// outside 100..1000 dpi as 300.
int32_t LibraryDpi(int32_t dpi);

// A warning for a bilevel page with no ink, or nearly all ink (a threshold
// that does not suit the page, an inverted scan); empty when the page looks
// like a page.
std::string InkWarning(int64_t inkPixels, int64_t pixels);

// Region kind names of the library, and the ground-truth vocabulary.
const char* RegionKindName(int32_t kind);
const char* LineKindName(int32_t kind);

}  // namespace zefseg_tool
