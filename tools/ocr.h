// ocr.h - text recognition through the layout: each text line of each text
// region, in reading order, handed to Tesseract.
//
// The layout gives regions in reading order and, inside each text region,
// its lines in their order; recognition adds what was read to that same
// result model:
//   page    "ocr" (engine, languages, level, notes, timing) and "text";
//   region  "text" (its lines joined by line breaks) and "confidence";
//   line    "text", "confidence" and "words" ([{text, bbox, confidence}]),
//           or a "note" when the recogniser could not take the line.
// Confidences are fractions from 0 to 1.  Boxes are on the image handed in,
// the page the analysis saw, so that the page's mapping back to the input
// takes words along with lines and regions.
//
// Models come from where the Debian packages tesseract-ocr-LANG put them
// (/usr/share/tesseract-ocr/5/tessdata, or $TESSDATA_PREFIX); nothing is
// downloaded.  One engine per language set is loaded per process and reused
// for every line and page; the tool loads it before its workers fork, so a
// batch loads each model once.
#pragma once

#include <string>

#include "model.h"

struct Pix;

namespace zefseg_tool {

// What is handed to the recogniser: every line of a region on its own, or
// the region as one block.
enum class OcrLevel { Line, Region };

// Whose layout the recogniser reads through: ours, or Tesseract's own page
// segmentation (for comparing the two).
enum class OcrLayout { Zefseg, Tesseract };

struct OcrOptions {
    std::string lang = "eng";  // as Tesseract takes it: "deu", "Fraktur+deu", "jpn"
    OcrLevel level = OcrLevel::Line;
    OcrLayout layout = OcrLayout::Zefseg;
};

// The models for horizontal and for vertical text.  Vertical text is read
// with the vertical models of the languages that have one installed
// ("eng+jpn" gives "jpn_vert"), else with the languages as given.
struct OcrLanguages {
    std::string horizontal;
    std::string vertical;
    std::string page;  // Tesseract's own layout: both sets, so that it can read either
};

// The folder of the models: $TESSDATA_PREFIX when set, else Debian's.
std::string TessdataDir();

// The Debian package that installs a model: "tesseract-ocr-deu",
// "tesseract-ocr-jpn-vert", "tesseract-ocr-script-frak" for "Fraktur".
std::string ModelPackage(const std::string& model);

// Checks that every model of `lang` is installed; throws ToolError with one
// message naming the packages to install when some are not.
OcrLanguages ResolveLanguages(const std::string& lang);

// Loads the engines `options` needs (once per process).  Throws ToolError.
void StartRecogniser(const OcrOptions& options);

// Reads the text regions of `page` (their lines, or whole regions where
// they have no lines or the level says so) from `image`, the page the
// layout's boxes lie on, at `dpi`.  A page without text regions gets empty
// text.  `ink`, when given beside a grey or colour image, is the page's
// 1-bit ink on the same grid: only the ink's grey strokes are handed over,
// on white paper.  Throws ToolError when the engine cannot start.
void RecognisePage(Json& page, Pix* image, int dpi, const OcrOptions& options,
                   Pix* ink = nullptr);

// Tesseract's own page segmentation and recognition of the whole image:
// replaces the page's regions and lines by Tesseract's blocks, lines and
// words, in its reading order, in the same model.
void RecogniseWithOwnLayout(Json& page, Pix* image, int dpi, const OcrOptions& options);

// The page's text in reading order: regions separated by an empty line,
// lines by line breaks.  A line that "continues" a line of another region
// (a row the layout left in two regions side by side) is read at the end of
// that line, joined by a space, and left out of its own region's text.
std::string PageText(const Json& page);

}  // namespace zefseg_tool
