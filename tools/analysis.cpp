// analysis.cpp - the library calls behind each subcommand.
//
// A page is read, binarised when it is grey or colour, converted to the
// library's rows, and handed to the export the subcommand names.  What comes
// back is written into the page's result model: boxes as [left, top, right,
// bottom] with right and bottom exclusive, angles in degrees, kinds both by
// the library's own name and in the vocabulary of layout ground truth
// (text / table / image, direction h or v).
#include "analysis.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <leptonica/allheaders.h>

#include "core/layout_driver.h"
#include "overlay.h"
#include "text_lines.h"
#include "zefseg32.h"

namespace zefseg_tool {



namespace {

constexpr int32_t kDefaultDpi = 300;            // dots per inch when nothing says otherwise
constexpr int32_t kFirstRegionCapacity = 8192;  // regions; grown when a page fills it
constexpr double kPi = 3.14159265358979323846;

Json BoxJson(int32_t l, int32_t t, int32_t r, int32_t b) { return Json::array({l, t, r, b}); }
Json BoxJson(const Box& b) { return BoxJson(b.left, b.top, b.right, b.bottom); }
Json BoxJson(const ZefsegRect& b) { return BoxJson(b.left, b.top, b.right, b.bottom); }

// Rounds to a few decimals so that results read well and compare stably.
double Rounded(double v, int decimals) {
    double f = std::pow(10.0, decimals);
    double r = std::round(v * f) / f;
    return r == 0.0 ? 0.0 : r;  // no "-0.0"
}

// The page as the library will see it, with the facts the result reports.
struct PreparedPage {
    LoadedPage loaded;
    int32_t dpi = kDefaultDpi;
    std::string dpiSource;
    BilevelPage bilevel;  // empty until Bilevel() is asked for
    std::vector<uint8_t*> rows;

    // The binarised page in the library's rows (made on first use).
    void MakeBilevel(const BinarizeOptions& options) {
        if (!rows.empty()) return;
        PixPtr pix = Binarize(loaded, options, dpi);
        bilevel = PixToBilevel(pix.get());
        rows = bilevel.RowPointers();
    }
    const uint8_t* const* ConstRows() const { return rows.data(); }
};

PreparedPage Prepare(const PageTask& task, const AnalysisOptions& options, bool needBilevel) {
    PreparedPage p;
    p.loaded = LoadPage(task.path, task.pageIndex, options.dpi);
    p.dpi = ChooseDpi(p.loaded, options.dpi, &p.dpiSource);
    if (needBilevel) p.MakeBilevel(options.binarize);
    return p;
}

Json PageHeader(const PageTask& task, const AnalysisOptions& options, const PreparedPage& p) {
    Json j;
    j["image"] = task.path;
    j["page"] = task.pageIndex + 1;
    j["pages"] = task.pageCount;
    j["width"] = pixGetWidth(p.loaded.pix.get());
    j["height"] = pixGetHeight(p.loaded.pix.get());
    j["dpi"] = p.dpi;
    j["dpi_source"] = p.dpiSource;
    j["bits_per_pixel"] = p.loaded.fileBits;
    j["colour"] = DepthName(p.loaded.depth);
    j["binarization"] = DescribeBinarization(p.loaded, options.binarize);
    j["command"] = CommandName(options.command);
    j["tool"] = {{"name", "zefseg"}, {"version", ZEFSEG_TOOL_VERSION}};
    return j;
}

// The area as the library's box (half open), clipped to the page; the whole
// page without --area.
Box AreaOnPage(const AnalysisOptions& options, const BilevelPage& page) {
    Box a{0, 0, page.width, page.height};
    if (options.area) {
        a = *options.area;
        a.left = std::clamp(a.left, 0, page.width);
        a.right = std::clamp(a.right, 0, page.width);
        a.top = std::clamp(a.top, 0, page.height);
        a.bottom = std::clamp(a.bottom, 0, page.height);
    }
    return a;
}

// AutoLayout sets the text-direction switches (which AutoLineInfo also
// obeys) before it looks at the page; over an empty area it looks at
// nothing, so this is the cheap way to set them.
void SetTextDirections(PreparedPage& p, Directions directions) {
    ZefsegRect nowhere{0, 0, 0, 0};
    int32_t option = static_cast<int32_t>(directions);
    LayoutParams params{};
    params.width = p.bilevel.width;
    params.height = p.bilevel.height;
    params.bitsPerPixel = 1;
    params.rows = p.ConstRows();
    params.xDpi = params.yDpi = p.dpi;
    params.area = &nowhere;
    params.regionCapacity = 0;
    params.regions = nullptr;
    params.options = &option;
    AutoLayout(&params);
}

const char* LineDirection(int32_t kind, const ZefsegRect& box, const char* regionDirection) {
    if (kind == 4) return "h";
    if (kind == 5) return "v";
    if (regionDirection) return regionDirection;
    return (box.bottom - box.top) > (box.right - box.left) ? "v" : "h";
}

// Reads the text-line store after AutoLineInfo into `lines`; returns the
// indices of the lines added.
Json ReadTextLines(Json& lines, const char* regionId, const char* regionDirection) {
    Json added = Json::array();
    const int32_t count = GetTextLineCount();
    for (int32_t i = 0; i < count; ++i) {
        ZefsegRect box{};
        float score = 0.0f;
        uint8_t kind = 0;
        if (GetTextLineInfo(i, &box, &score, &kind) != ZEFSEG_OK) continue;
        int32_t n = 0;
        Json components = Json::array();
        if (GetTextLineBlock(i, nullptr, &n) == ZEFSEG_OK && n > 0) {
            std::vector<ZefsegRect> boxes(static_cast<size_t>(n));
            int32_t again = n;
            if (GetTextLineBlock(i, boxes.data(), &again) == ZEFSEG_OK) {
                for (int32_t k = 0; k < std::min(n, again); ++k) {
                    components.push_back(BoxJson(boxes[static_cast<size_t>(k)]));
                }
            }
        }
        Json line;
        std::string id = (regionId ? std::string(regionId) : std::string("l")) + "_l" +
                         std::to_string(added.size());
        line["id"] = id;
        line["bbox"] = BoxJson(box);
        line["direction"] = LineDirection(kind, box, regionDirection);
        line["region"] = regionId ? Json(regionId) : Json(nullptr);
        line["score"] = Rounded(static_cast<double>(score), 4);
        line["kind"] = LineKindName(kind);
        line["kind_code"] = kind;
        line["components"] = std::move(components);
        added.push_back(lines.size());
        lines.push_back(std::move(line));
    }
    return added;
}

// The row step over the layout's text regions: the whole lines of each
// region of `found` (none for the others).
std::vector<std::vector<WholeLine>> WholeLinesOfRegions(PreparedPage& p,
                                                        const std::vector<LayoutRegion>& found,
                                                        const std::vector<LineEntryBox>& entries) {
    std::vector<TextRegionBox> text;
    std::vector<size_t> indexOf;
    for (size_t i = 0; i < found.size(); ++i) {
        const LayoutRegion& r = found[i];
        if (r.kind != HorizontalText && r.kind != VerticalText) continue;
        text.push_back(TextRegionBox{Box{r.left, r.top, r.right, r.bottom}, r.kind == VerticalText});
        indexOf.push_back(i);
    }
    std::vector<std::vector<WholeLine>> ofText =
        FindWholeLines(InkRows{p.ConstRows(), p.bilevel.width, p.bilevel.height}, text, entries);
    std::vector<std::vector<WholeLine>> out(found.size());
    for (size_t k = 0; k < text.size(); ++k) out[indexOf[k]] = std::move(ofText[k]);
    return out;
}

// Writes a region's whole lines into `lines`; returns their indices.
Json WholeLinesJson(Json& lines, const std::vector<WholeLine>& found, const std::string& regionId) {
    Json added = Json::array();
    for (const WholeLine& w : found) {
        Json line;
        line["id"] = regionId + "_l" + std::to_string(added.size());
        line["bbox"] = BoxJson(w.box);
        line["direction"] = w.vertical ? "v" : "h";
        line["region"] = regionId;
        line["kind"] = LineKindName(w.vertical ? 5 : 4);
        line["kind_code"] = w.vertical ? 5 : 4;
        if (w.hasBaseline) {
            line["baseline"] = Json::array({Json::array({w.baseline[0], w.baseline[1]}),
                                            Json::array({w.baseline[2], w.baseline[3]})});
        }
        Json components = Json::array();
        for (const Box& c : w.components) components.push_back(BoxJson(c));
        line["components"] = std::move(components);
        added.push_back(lines.size());
        lines.push_back(std::move(line));
    }
    return added;
}

void RunLineInfo(PreparedPage& p, const Box& area) {
    int32_t status = AutoLineInfo(p.ConstRows(), p.bilevel.width, p.bilevel.height, area.left,
                                  area.top, area.right, area.bottom, p.dpi);
    if (status != ZEFSEG_OK) {
        throw ToolError("text-line extraction failed (library status " +
                        std::to_string(status) + ")");
    }
}

// Skew on the page's own depth (or the forced one), in the library's sign:
// positive when lines descend to the right.  Empty when no angle was found.
struct SkewMeasure {
    int32_t depth = 1;
    std::optional<double> detectorDeg;
};

SkewMeasure MeasureSkew(PreparedPage& p, const AnalysisOptions& options) {
    SkewMeasure m;
    m.depth = options.skewDepth;
    if (m.depth == 0) {
        m.depth = p.loaded.depth == PageDepth::Bilevel ? 1
                  : p.loaded.depth == PageDepth::Grey  ? 8
                                                       : 24;
    }
    SkewParams params{};
    RasterPage raster;
    std::vector<const uint8_t*> rasterRows;
    if (m.depth == 1) {
        p.MakeBilevel(options.binarize);
        params.width = p.bilevel.width;
        params.height = p.bilevel.height;
        params.rows = p.ConstRows();
    } else {
        raster = PixToRaster(p.loaded.pix.get(), m.depth);
        rasterRows = raster.RowPointers();
        params.width = raster.width;
        params.height = raster.height;
        params.rows = rasterRows.data();
    }
    params.bitsPerPixel = m.depth;
    params.angle = std::numeric_limits<double>::quiet_NaN();
    int32_t status = AutoDetect(&params);
    if (status == ZEFSEG_OK && std::isfinite(params.angle)) {
        m.detectorDeg = params.angle;
    } else if (status != ZEFSEG_OK && status != ZEFSEG_NO_ANGLE) {
        throw ToolError("skew detection failed (library status " + std::to_string(status) +
                        ")");
    }
    return m;
}

// The result model speaks of skew as layout ground truth does: positive when
// lines rise to the right.  The library's detector counts the other way.
void PutSkew(Json& j, const SkewMeasure& m) {
    j["skew_deg"] = m.detectorDeg ? Json(Rounded(-*m.detectorDeg, 4)) : Json(nullptr);
    j["skew_depth"] = m.depth;
}

// The layout's regions; with `entries`, also the line entries the layout
// built its paragraphs from.
std::vector<LayoutRegion> RunLayout(PreparedPage& p, const AnalysisOptions& options,
                                    const Box& area, std::vector<LineEntryBox>* entries = nullptr) {
    int32_t option = static_cast<int32_t>(options.directions);
    ZefsegRect libArea{area.left, area.top, area.right, area.bottom};
    for (int32_t capacity = kFirstRegionCapacity;; capacity *= 4) {
        std::vector<LayoutRegion> regions(static_cast<size_t>(capacity));
        LayoutParams params{};
        params.width = p.bilevel.width;
        params.height = p.bilevel.height;
        params.bitsPerPixel = 1;
        params.rows = p.ConstRows();
        params.xDpi = params.yDpi = p.dpi;
        params.area = options.area ? &libArea : nullptr;
        params.regionCapacity = capacity;
        params.regions = regions.data();
        params.mode = options.mode;
        params.options = &option;
        std::vector<zs::RegionRecord> records;
        int32_t status = entries ? zs::AutoLayoutWithLineEntries(&params, records)
                                 : AutoLayout(&params);
        if (status != ZEFSEG_OK) {
            throw ToolError("layout analysis failed (library status " + std::to_string(status) +
                            ")");
        }
        // A full array may have lost the end of the reading order: run again
        // with room to spare.
        if (params.regionCount < capacity || capacity >= (1 << 22)) {
            regions.resize(static_cast<size_t>(std::max(0, params.regionCount)));
            if (entries) {
                entries->clear();
                for (const zs::RegionRecord& e : records) {
                    entries->push_back(LineEntryBox{
                        Box{e.box.left, e.box.top, e.box.right, e.box.bottom}, e.kind});
                }
            }
            return regions;
        }
    }
}

Json Layout(const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(task, options, true);
    Json j = PageHeader(task, options, p);
    Box area = AreaOnPage(options, p.bilevel);
    j["area"] = options.area ? BoxJson(area) : Json(nullptr);
    j["mode"] = options.mode;
    j["directions"] = options.directions == Directions::Both         ? "both"
                      : options.directions == Directions::Horizontal ? "horizontal"
                                                                     : "vertical";

    const bool wholeLines = options.withLines && options.lineForm == LineForm::Whole;
    std::vector<LineEntryBox> entries;
    std::vector<LayoutRegion> found = RunLayout(p, options, area, wholeLines ? &entries : nullptr);
    // The layout run's own estimate (radians, positive rising to the right)
    // must be read before AutoLineInfo replaces it.
    double layoutSkew = AutoDetectSkewAngle();
    PutSkew(j, MeasureSkew(p, options));
    j["layout_skew_deg"] = Rounded(layoutSkew * 180.0 / kPi, 4);

    std::vector<std::vector<WholeLine>> whole;
    if (wholeLines) whole = WholeLinesOfRegions(p, found, entries);

    Json regions = Json::array();
    Json lines = Json::array();
    for (size_t i = 0; i < found.size(); ++i) {
        const LayoutRegion& r = found[i];
        Json reg;
        std::string id("r");
        id += std::to_string(i + 1);
        reg["id"] = id;
        const char* direction = nullptr;
        switch (r.kind) {
            case HorizontalText: reg["type"] = "text"; direction = "h"; break;
            case VerticalText: reg["type"] = "text"; direction = "v"; break;
            case Table: reg["type"] = "table"; break;
            case NonText: reg["type"] = "image"; break;
            default: reg["type"] = "other"; break;
        }
        reg["direction"] = direction ? Json(direction) : Json(nullptr);
        reg["kind"] = RegionKindName(r.kind);
        reg["kind_code"] = r.kind;
        reg["bbox"] = BoxJson(r.left, r.top, r.right, r.bottom);
        reg["order"] = i;
        reg["lines"] = Json::array();
        if (wholeLines && direction) {
            reg["lines"] = WholeLinesJson(lines, whole[i], id);
        } else if (options.withLines && direction) {
            // Lines of a region follow the region's direction.
            SetTextDirections(p, r.kind == VerticalText ? Directions::Vertical
                                                        : Directions::Horizontal);
            RunLineInfo(p, Box{r.left, r.top, r.right, r.bottom});
            reg["lines"] = ReadTextLines(lines, id.c_str(), direction);
        }
        regions.push_back(std::move(reg));
    }
    j["regions"] = std::move(regions);
    j["lines"] = std::move(lines);
    if (!task.overlayOutput.empty()) WriteOverlay(p.loaded.pix.get(), j, task.overlayOutput);
    return j;
}

Json Lines(const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(task, options, true);
    Json j = PageHeader(task, options, p);
    Box area = AreaOnPage(options, p.bilevel);
    j["area"] = options.area ? BoxJson(area) : Json(nullptr);
    if (options.directions != Directions::Both) SetTextDirections(p, options.directions);
    RunLineInfo(p, area);
    Json lines = Json::array();
    ReadTextLines(lines, nullptr, nullptr);
    j["regions"] = Json::array();
    j["lines"] = std::move(lines);
    if (!task.overlayOutput.empty()) WriteOverlay(p.loaded.pix.get(), j, task.overlayOutput);
    return j;
}

Json Skew(const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(task, options, false);
    Json j = PageHeader(task, options, p);
    SkewMeasure m = MeasureSkew(p, options);
    PutSkew(j, m);
    j["detector_angle_deg"] = m.detectorDeg ? Json(Rounded(*m.detectorDeg, 4)) : Json(nullptr);
    return j;
}

Json Deskew(const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(task, options, true);
    Json j = PageHeader(task, options, p);
    double detectorDeg = 0.0;
    if (options.angle) {
        detectorDeg = -*options.angle;  // given as skew: positive rising to the right
        j["skew_deg"] = Rounded(*options.angle, 4);
        j["skew_source"] = "option";
    } else {
        SkewMeasure m = MeasureSkew(p, options);
        PutSkew(j, m);
        j["skew_source"] = "measured";
        detectorDeg = m.detectorDeg.value_or(0.0);
    }
    // The drift of a text line across the full width, the correction the
    // shear takes: lines descending to the right need the right side raised.
    double drift = p.bilevel.width * std::tan(detectorDeg * kPi / 180.0);
    if (!std::isfinite(drift) || std::fabs(drift) > p.bilevel.height) {
        throw ToolError("the skew is too large to straighten by shearing");
    }
    int32_t shift = static_cast<int32_t>(std::lround(drift));
    j["shift"] = shift;
    j["sheared"] = shift != 0;
    if (shift != 0) {
        std::vector<uint8_t*> rows = p.bilevel.RowPointers();
        ShearParams params{p.bilevel.width, p.bilevel.height, rows.data(), shift};
        int32_t status = AdjustSkew(&params);
        if (status != ZEFSEG_OK) {
            throw ToolError("shearing failed (library status " + std::to_string(status) + ")");
        }
    }
    WriteImage(BilevelToPix(p.bilevel, p.dpi).get(), task.imageOutput);
    j["output"] = task.imageOutput;
    return j;
}

Json EraseLines(const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(task, options, true);
    Json j = PageHeader(task, options, p);
    Box area = AreaOnPage(options, p.bilevel);
    j["area"] = options.area ? BoxJson(area) : Json(nullptr);
    int64_t before = p.bilevel.CountInk();
    if (area.right > area.left && area.bottom > area.top) {
        // This export takes its area inclusive: first and last column and row.
        AutoEraseLine(p.rows.data(), p.bilevel.width, p.bilevel.height, 0, area.left, area.top,
                      area.right - 1, area.bottom - 1);
    }
    j["erased_pixels"] = before - p.bilevel.CountInk();
    WriteImage(BilevelToPix(p.bilevel, p.dpi).get(), task.imageOutput);
    j["output"] = task.imageOutput;
    return j;
}

Json CheckText(const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(task, options, true);
    Json j = PageHeader(task, options, p);
    Json results = Json::array();
    for (const Box& b : options.boxes) {
        CheckTextParams params{};
        params.width = p.bilevel.width;
        params.height = p.bilevel.height;
        params.rows = p.ConstRows();
        params.left = b.left;
        params.top = b.top;
        params.right = b.right;
        params.bottom = b.bottom;
        params.result = -1;
        int32_t status = CheckAutoText(&params);
        Json r;
        r["bbox"] = BoxJson(b);
        if (status == ZEFSEG_OK || status == ZEFSEG_NO_ANGLE) {
            r["direction"] = params.result == 1 ? "h" : "v";
            r["result"] = params.result;
            r["verdict"] = status == ZEFSEG_OK ? "measured" : "proportions";
        } else {
            r["direction"] = nullptr;
            r["result"] = nullptr;
            r["verdict"] = "none";
        }
        results.push_back(std::move(r));
    }
    j["boxes"] = std::move(results);
    return j;
}

Json BinarizeOnly(const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(task, options, true);
    Json j = PageHeader(task, options, p);
    j["ink_pixels"] = p.bilevel.CountInk();
    WriteImage(BilevelToPix(p.bilevel, p.dpi).get(), task.imageOutput);
    j["output"] = task.imageOutput;
    return j;
}

}  // namespace

const char* CommandName(Command command) {
    switch (command) {
        case Command::Layout: return "layout";
        case Command::Lines: return "lines";
        case Command::Skew: return "skew";
        case Command::Deskew: return "deskew";
        case Command::EraseLines: return "erase-lines";
        case Command::CheckText: return "check-text";
        case Command::Binarize: return "binarize";
    }
    return "layout";
}

Box ParseBox(const std::string& text) {
    Box b;
    int32_t* fields[4] = {&b.left, &b.top, &b.right, &b.bottom};
    const char* s = text.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(s, &end, 10);
        if (end == s || errno != 0 || v < 0 || v > std::numeric_limits<int32_t>::max()) {
            throw ToolError("box \"" + text + "\" is not four pixel positions l,t,r,b");
        }
        *fields[i] = static_cast<int32_t>(v);
        s = end;
        if (i < 3) {
            if (*s != ',') throw ToolError("box \"" + text + "\" is not l,t,r,b");
            ++s;
        }
    }
    if (*s != '\0') throw ToolError("box \"" + text + "\" is not l,t,r,b");
    if (b.right <= b.left || b.bottom <= b.top) {
        throw ToolError("box \"" + text + "\" is empty (right and bottom are exclusive)");
    }
    return b;
}

int32_t ChooseDpi(const LoadedPage& page, int32_t dpiOption, std::string* source) {
    if (dpiOption > 0) {
        *source = "option";
        return dpiOption;
    }
    int32_t fileDpi = std::max(page.fileXRes, page.fileYRes);
    if (fileDpi > 0) {
        *source = "file";
        return fileDpi;
    }
    *source = "default";
    return kDefaultDpi;
}

const char* RegionKindName(int32_t kind) {
    switch (kind) {
        case HorizontalText: return "HorizontalText";
        case VerticalText: return "VerticalText";
        case Table: return "Table";
        case NonText: return "NonText";
    }
    return "Unknown";
}

const char* LineKindName(int32_t kind) {
    switch (kind) {
        case 1: return "large";
        case 2: return "rule";
        case 3: return "table";
        case 4: return "horizontal";
        case 5: return "vertical";
        case 6: return "character";
        case 7: return "small";
        case 8: return "vertical-stroke";
        case 9: return "horizontal-stroke";
    }
    return "other";
}

Json AnalysePage(const PageTask& task, const AnalysisOptions& options) {
    switch (options.command) {
        case Command::Layout: return Layout(task, options);
        case Command::Lines: return Lines(task, options);
        case Command::Skew: return Skew(task, options);
        case Command::Deskew: return Deskew(task, options);
        case Command::EraseLines: return EraseLines(task, options);
        case Command::CheckText: return CheckText(task, options);
        case Command::Binarize: return BinarizeOnly(task, options);
    }
    throw ToolError("unknown command");
}

}  // namespace zefseg_tool
