// pdf_input.h - pages of PDF files (through poppler).
//
// Scanned books and office scans mostly arrive as PDF: every page of the
// file is a page to analyse.  A page that is one scanned image and nothing
// else visible is that image, pixel for pixel, at its own resolution and
// depth; any other page (text, drawings, several images) is rendered at the resolution
// asked for, 300 dpi by default.
#pragma once

#include <cstdint>
#include <string>

#include "image_io.h"

namespace zefseg_tool {

// True when the file's content is a PDF document (by its header, whatever
// its name).
bool IsPdfFile(const std::string& path);

// The number of pages.  Throws ToolError for a damaged or locked file.
int32_t CountPdfPages(const std::string& path);

// Page `index` (0 first).  renderDpi is the resolution for pages that are
// not one scanned image (0: 300).  The page's fileXRes/fileYRes are the
// resolution it came at.  Throws ToolError.
LoadedPage LoadPdfPage(const std::string& path, int32_t index, int32_t renderDpi);

}  // namespace zefseg_tool
