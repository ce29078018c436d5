// formats.h - the page result model written as JSON, PAGE-XML and ALTO.
#pragma once

#include <string>
#include <vector>

#include "model.h"

namespace zefseg_tool {

enum class OutputFormat { Json, Page, Alto, Hocr, Text };

const char* FormatName(OutputFormat format);
// File name ending of a result in an output folder.
const char* FormatExtension(OutputFormat format);

// One page: the model pretty-printed.  Several: one compact object per line
// (JSON Lines), in page order.
std::string RenderJson(const std::vector<Json>& pages);

// PAGE 2019-07-15 document of one page: TextRegion (with its TextLines),
// TableRegion, ImageRegion in reading order, and a ReadingOrder.  The image
// is named relative to xmlPath, the file the document goes to ("" or "-":
// standard output, the path as typed), with "#page=N" for a page of a
// multi-page file.  Where the result has recognised text, each TextRegion,
// TextLine and Word carries a TextEquiv with its confidence.
std::string RenderPageXml(const Json& page, const std::string& xmlPath = "");

// ALTO 4.4 document of one or more pages, measured in pixels: TextBlock (with
// its TextLines), ComposedBlock TYPE="table", Illustration, and an
// OrderedGroup per page in the ReadingOrder.  sourceImageInformation names
// the image as RenderPageXml does (the page only for a one-page document).
// Recognised words become String (with WC) and SP elements.
std::string RenderAlto(const std::vector<Json>& pages, const std::string& xmlPath = "");

// hOCR 1.2 (XHTML) of one or more pages with recognised text: ocr_page,
// ocr_carea per text region, ocr_par, ocr_line, ocrx_word with bbox and
// x_wconf, in reading order.
std::string RenderHocr(const std::vector<Json>& pages);

// The recognised text in reading order: regions separated by an empty line,
// pages by a form feed.
std::string RenderText(const std::vector<Json>& pages);

// Any of the formats (PAGE-XML: the first page), for the file at `path`.
std::string RenderPages(OutputFormat format, const std::vector<Json>& pages,
                        const std::string& path = "");

// Current time (or SOURCE_DATE_EPOCH, for reproducible files) as xsd:dateTime.
std::string TimestampUtc();

}  // namespace zefseg_tool
