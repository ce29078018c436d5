// png_writer.h - quick PNG files of the report's page pictures.
//
// The report writes two or three pictures per page and must stay cheap next
// to the layout run itself, so it encodes PNG directly with zlib's fastest
// level and no row filters: on a scanned page, mostly paper, that is several
// times faster than a general image writer and the files stay small.
#pragma once

#include <cstdint>
#include <string>

struct Pix;

namespace zefseg_tool::report {

// Encodes a Leptonica image as PNG: 1 bit (1 = black, written as black on
// white), 8 bit grey, or 32 bit colour (written as 24-bit RGB).  Other
// depths are converted first.  With greyBits 4, 8-bit grey is written with
// its 16 most significant levels.  Throws ToolError.
std::string EncodePng(Pix* pix, int greyBits = 8);

// Width and height from a PNG file's header; false when it is not a PNG.
bool ReadPngSize(const std::string& path, int32_t* width, int32_t* height);

}  // namespace zefseg_tool::report
