// report_internal.h - what the parts of the report writer share: one entry
// per page of the batch, filled in as its pictures and view are made.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kinds.h"
#include "model.h"

struct Pix;

namespace zefseg_tool::report {

// Longest side of the picture in a page view, and the box a thumbnail fits
// in (pixels).  The view is sharp on a large screen; zooming past it loads
// the page at full resolution.
constexpr int32_t kViewLongSide = 1800;
constexpr int32_t kThumbBox = 320;

struct Entry {
    // From the batch index.
    size_t index = 0;         // position in the batch
    std::string name;         // the page's name in the batch (may hold folders)
    std::string input;        // the image file, as the batch was given it
    int32_t page = 1;         // 1 first, of pageCount
    int32_t pageCount = 1;
    std::string status;       // "ok", "failed", "not run", ...
    std::string message;
    double seconds = 0;
    std::string result;       // result file relative to the out-dir; empty for none
    std::string resultFile;   // the same file as the tool opens it
    Json summary;

    // From the result file (layout and lines results in JSON).
    Json model;               // null when there is none
    std::string note;         // why the view lacks something, for people

    // Counts per kind (kKinds order), lines, skew.
    std::array<int32_t, kKindCount> kinds{};
    int32_t regions = 0;
    int32_t lines = 0;
    std::optional<double> skew;
    int32_t width = 0, height = 0;  // the page in pixels; 0 when unknown

    // Pictures, relative to the report folder; empty when none could be made.
    std::string key;          // names this page's pictures
    std::string thumb, view, full;
    std::string fullHref;     // from a page view: full resolution (the original or ours)
    int32_t thumbW = 0, thumbH = 0, viewW = 0, viewH = 0;

    std::string pageFile;     // "pages/p0001.html"
};

// The model's counts and sizes, else the index summary's.
void FillCounts(Entry& e);

// Makes (or finds from an earlier report) the thumbnail, the view picture and
// the full-resolution picture of one page.  Sets the picture fields, or a
// note when the page's image cannot be read.
void MakePictures(Entry& e, const std::string& reportDir);

// The page view's HTML.
std::string PageViewHtml(const std::vector<Entry>& entries, size_t i, const std::string& title);

// The index's HTML.
std::string IndexHtml(const std::vector<Entry>& entries, const Json& index,
                      const std::string& outDirName);

// Shared pieces of both pages.
std::string HtmlHead(const std::string& title, const std::string& assets);
std::string LegendHtml(bool withLines);
std::string KindSwatch(int kind);
std::string FormatSeconds(double seconds);

// Embedded assets (report_assets.cpp, generated from tools/report/assets).
extern const char* const kReportCss;
extern const char* const kIndexJs;
extern const char* const kPageJs;

}  // namespace zefseg_tool::report
