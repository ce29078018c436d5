// pipeline.h - the tool's page pipeline as the extension calls it.
#pragma once

#include <string>

#include "analysis.h"
#include "pixels.h"

namespace zefseg_py {

// The options of zefseg.analyse as a JSON object: command ("layout" or
// "lines"), dpi (0: from the file, else 300), threshold (null: binarize,
// "otsu" or "sauvola"), mode, direction, lines, line_form ("whole" or
// "pieces"), prepare, rotate, area, tool.
// Throws ToolError or nlohmann's exceptions on bad values.
zefseg_tool::AnalysisOptions OptionsFromJson(const std::string& text);

int32_t PageCount(const std::string& path);

// Page `index` (0 first) of an image file: the result model as JSON text,
// exactly as `zefseg layout` writes it.
std::string AnalyseFile(const std::string& path, int32_t index, int32_t count,
                        const zefseg_tool::AnalysisOptions& options);

// Pages in memory: a packed bilevel page, or grey (1 byte) or RGB (3 bytes)
// samples; `dpi` 0 when unknown.
zefseg_tool::LoadedPage PageOfBitmap(const Bitmap& page, int32_t dpi);
zefseg_tool::LoadedPage PageOfSamples(const SampleView& samples, bool colour, int32_t dpi);
std::string AnalyseMemory(zefseg_tool::LoadedPage page, const std::string& name,
                          const zefseg_tool::AnalysisOptions& options);

}  // namespace zefseg_py
