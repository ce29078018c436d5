// formats.h - the page result model written as JSON, PAGE-XML and ALTO.
#pragma once

#include <string>
#include <vector>

#include "model.h"

namespace zefseg_tool {

enum class OutputFormat { Json, Page, Alto };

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
// multi-page file.
std::string RenderPageXml(const Json& page, const std::string& xmlPath = "");

// ALTO 4.4 document of one or more pages, measured in pixels: TextBlock (with
// its TextLines), ComposedBlock TYPE="table", Illustration, and an
// OrderedGroup per page in the ReadingOrder.  sourceImageInformation names
// the image as RenderPageXml does (the page only for a one-page document).
std::string RenderAlto(const std::vector<Json>& pages, const std::string& xmlPath = "");

// Current time (or SOURCE_DATE_EPOCH, for reproducible files) as xsd:dateTime.
std::string TimestampUtc();

}  // namespace zefseg_tool
