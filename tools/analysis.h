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

namespace zefseg_tool {

enum class Command { Layout, Lines, Skew, Deskew, EraseLines, CheckText, Binarize };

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
};

// Where one page comes from and where its images go.
struct PageTask {
    std::string path;
    int32_t pageIndex = 0;  // 0 first
    int32_t pageCount = 1;
    std::string imageOutput;    // deskew, erase-lines, binarize
    std::string overlayOutput;  // layout, lines; empty for none
};

// Runs the subcommand on one page and returns its result model.  Throws
// ToolError (or std::exception) on failure.
Json AnalysePage(const PageTask& task, const AnalysisOptions& options);

// The resolution handed to the library: --dpi, else the file's, else 300.
int32_t ChooseDpi(const LoadedPage& page, int32_t dpiOption, std::string* source);

// Region kind names of the library, and the ground-truth vocabulary.
const char* RegionKindName(int32_t kind);
const char* LineKindName(int32_t kind);

}  // namespace zefseg_tool
