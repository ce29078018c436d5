// analysis.cpp - the library calls behind each subcommand.
//
// A page is read, binarised when it is grey or colour, converted to the
// library's rows, and handed to the export the subcommand names.  What comes
// back is written into the page's result model: boxes as [left, top, right,
// bottom] with right and bottom exclusive, angles in degrees, kinds both by
// the library's own name and in the vocabulary of layout ground truth
// (text / table / image, direction h or v).
#include "analysis.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <leptonica/allheaders.h>

#include "atomic_file.h"
#include "core/layout_driver.h"
#include "ocr.h"
#include "overlay.h"
#include "page_mapping.h"
#include "separators.h"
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

// An image result into its file, or onto standard output.
void WriteImageResult(Pix* pix, const PageTask& task) {
    if (task.imageOutput == "-") {
        WriteStdout(EncodeImage(pix, "page" + task.imageType));
    } else {
        WriteImage(pix, task.imageOutput);
    }
}

// Rounds to a few decimals so that results read well and compare stably.
double Rounded(double v, int decimals) {
    double f = std::pow(10.0, decimals);
    double r = std::round(v * f) / f;
    return r == 0.0 ? 0.0 : r;  // no "-0.0"
}

// The page as the library will see it, with the facts the result reports.
struct PreparedPage {
    LoadedPage loaded;  // as read: the input's grid, on which results are given
    int32_t dpi = kDefaultDpi;  // the input's resolution
    std::string dpiSource;
    int32_t analysisDpi = kDefaultDpi;  // the resolution handed to the library
    LoadedPage turned;  // the page after --rotate (empty pix when not turned)
    BilevelPage bilevel;  // empty until MakeBilevel()
    std::vector<uint8_t*> rows;
    PageMapping mapping;
    Json preparation;  // what the preparation did; null when the command has none
    std::optional<double> skewDetectorDeg;  // 1-bit skew measured while preparing
    bool skewMeasured = false;

    // The page the analysis starts from: the turned one, or the one read.
    const LoadedPage& Source() const { return turned.pix ? turned : loaded; }
    std::vector<std::string> warnings;

    // The binarised page in the library's rows (made on first use).
    void MakeBilevel(const BinarizeOptions& options) {
        if (!rows.empty()) return;
        if (Source().depth == PageDepth::Bilevel) {
            SetBilevel(PixToBilevel(Source().pix.get()));  // as read: no copy to binarise
            return;
        }
        PixPtr pix = Binarize(Source(), options, dpi);
        SetBilevel(PixToBilevel(pix.get()));
    }
    void SetBilevel(BilevelPage page) {
        bilevel = std::move(page);
        rows = bilevel.RowPointers();
        std::string ink = InkWarning(bilevel.CountInk(), int64_t{bilevel.width} * bilevel.height);
        if (!ink.empty()) warnings.push_back(ink);
    }
    const uint8_t* const* ConstRows() const { return rows.data(); }
};

PreparedPage Prepare(LoadedPage loaded, const AnalysisOptions& options, bool needBilevel) {
    PreparedPage p;
    p.loaded = std::move(loaded);
    p.warnings = p.loaded.warnings;
    p.dpi = ChooseDpi(p.loaded, options.dpi, &p.dpiSource);
    p.analysisDpi = p.dpi;
    if (options.quarterTurns != 0) {
        p.turned.pix = TurnPage(p.loaded.pix.get(), options.quarterTurns);
        p.turned.depth = p.loaded.depth;
        p.turned.fileBits = p.loaded.fileBits;
    }
    const Pix* src = p.Source().pix.get();
    p.mapping = PageMapping::Identity(pixGetWidth(p.loaded.pix.get()),
                                      pixGetHeight(p.loaded.pix.get()));
    p.mapping.quarterTurns = options.quarterTurns;
    p.mapping.turnedWidth = p.mapping.analysedWidth = pixGetWidth(const_cast<Pix*>(src));
    p.mapping.turnedHeight = p.mapping.analysedHeight = pixGetHeight(const_cast<Pix*>(src));
    if (needBilevel) p.MakeBilevel(options.binarize);
    return p;
}

// The detector's angle for a page of any depth, in its own sign (positive
// when lines descend to the right); empty when no angle was found.
std::optional<double> DetectSkew(int32_t width, int32_t height, ZefsegRows rows,
                                 int32_t bitsPerPixel) {
    SkewParams params{};
    params.width = width;
    params.height = height;
    params.rows = rows;
    params.bitsPerPixel = bitsPerPixel;
    params.angle = std::numeric_limits<double>::quiet_NaN();
    int32_t status = AutoDetect(&params);
    if (status == ZEFSEG_OK && std::isfinite(params.angle)) return params.angle;
    if (status != ZEFSEG_OK && status != ZEFSEG_NO_ANGLE) {
        throw ToolError("skew detection failed (library status " + std::to_string(status) + ")");
    }
    return std::nullopt;
}

// Skew of the page's 1-bit rows, as DetectSkew gives it.
std::optional<double> BilevelSkew(PreparedPage& p) {
    return DetectSkew(p.bilevel.width, p.bilevel.height, p.ConstRows(), 1);
}

// The drift of a line of `detectorDeg` over the full width, the correction
// the shear takes: lines descending to the right need the right side raised.
double DriftFor(double detectorDeg, int32_t width) {
    return width * std::tan(detectorDeg * kPi / 180.0);
}

// The shear that straightens lines of `detectorDeg` across the page, in
// whole rows; INT32_MAX when it is beyond counting.
int32_t ShearFor(double detectorDeg, int32_t width) {
    double drift = DriftFor(detectorDeg, width);
    if (!std::isfinite(drift) || std::fabs(drift) > 2e9) return INT32_MAX;
    return static_cast<int32_t>(std::lround(drift));
}

// Shears the page's rows by `shift` rows across its width.  Throws ToolError.
void ShearRows(const BilevelPage& page, uint8_t** rows, int32_t shift) {
    ShearParams params{page.width, page.height, rows, shift};
    int32_t status = AdjustSkew(&params);
    if (status != ZEFSEG_OK) {
        throw ToolError("shearing failed (library status " + std::to_string(status) + ")");
    }
}

Json ResampleStep(PreparedPage& p, const AnalysisOptions& options) {
    Json step;
    const bool wanted = p.dpi < kLowestKeptDpi || p.dpi > kHighestKeptDpi;
    if (!options.prepare.resample || !wanted) {
        step["done"] = false;
        step["reason"] = !options.prepare.resample
                             ? "not asked for"
                             : "the page's resolution is analysed as it is";
        p.MakeBilevel(options.binarize);
        return step;
    }
    const double factor = static_cast<double>(kAnalysisDpi) / p.dpi;
    // Enlarged, text already large in pixels would come out larger than the
    // layout's lengths handle: measured on the page's own binarisation,
    // which is kept when the page is analysed as it is.
    if (factor > 1.0) {
        PixPtr own;
        Pix* ownBits = p.Source().pix.get();
        if (p.Source().depth != PageDepth::Bilevel) {
            own = Binarize(p.Source(), options.binarize, p.dpi);
            ownBits = own.get();
        }
        const int32_t textHeight = TextHeight(ownBits);
        const auto enlarged = static_cast<int32_t>(std::lround(textHeight * factor));
        step["text_height_px"] = textHeight;
        step["text_height_resampled_px"] = enlarged;
        if (enlarged > kLargestResampledText) {
            step["done"] = false;
            step["reason"] = "the text is already large in pixels (" +
                             std::to_string(textHeight) + " px high, " +
                             std::to_string(enlarged) + " px at " +
                             std::to_string(kAnalysisDpi) + " dpi, above " +
                             std::to_string(kLargestResampledText) + ")";
            p.SetBilevel(PixToBilevel(ownBits));
            return step;
        }
    }
    std::string why;
    PixPtr resampled = ResamplePage(p.Source(), factor, &why);
    if (!resampled) {
        step["done"] = false;
        step["reason"] = why;
        p.MakeBilevel(options.binarize);
        return step;
    }
    LoadedPage work;
    work.pix = std::move(resampled);
    work.depth = p.Source().depth == PageDepth::Colour ? PageDepth::Colour : PageDepth::Grey;
    // A 1-bit page interpolated through grey is cut back at mid-grey; grey
    // and colour pages are binarised as asked, at the new resolution.
    BinarizeOptions binarize = options.binarize;
    if (p.Source().depth == PageDepth::Bilevel) {
        binarize.method = BinarizeMethod::Fixed;
        binarize.threshold = 128;
    }
    binarize.enlarged = factor;
    PixPtr bits = Binarize(work, binarize, kAnalysisDpi);
    p.SetBilevel(PixToBilevel(bits.get()));
    p.analysisDpi = kAnalysisDpi;
    p.mapping.analysedWidth = p.bilevel.width;
    p.mapping.analysedHeight = p.bilevel.height;
    step["done"] = true;
    step["from_dpi"] = p.dpi;
    step["to_dpi"] = kAnalysisDpi;
    step["factor"] = Rounded(factor, 4);
    step["width"] = p.bilevel.width;
    step["height"] = p.bilevel.height;
    step["binarization"] = DescribeBinarization(work, binarize);
    return step;
}

Json DeskewStep(PreparedPage& p, const AnalysisOptions& options) {
    Json step;
    p.skewDetectorDeg = BilevelSkew(p);
    p.skewMeasured = true;
    step["done"] = false;
    step["measured_deg"] =
        p.skewDetectorDeg ? Json(Rounded(-*p.skewDetectorDeg, 4)) : Json(nullptr);
    step["threshold_deg"] = kDeskewThresholdDeg;
    if (!options.prepare.deskew) {
        step["reason"] = "not asked for";
    } else if (options.area) {
        step["reason"] = "an area is given: the page is analysed as it lies";
    } else if (!p.skewDetectorDeg) {
        step["reason"] = "no skew found";
    } else if (std::fabs(*p.skewDetectorDeg) < kDeskewThresholdDeg) {
        step["reason"] = "below the threshold";
    } else {
        int32_t shift = ShearFor(*p.skewDetectorDeg, p.bilevel.width);
        if (shift == 0 || shift == INT32_MAX || std::abs(shift) > p.bilevel.height) {
            step["reason"] = shift == 0 ? "the shear rounds to no shift"
                                        : "the skew is too large to straighten by shearing";
        } else {
            const std::vector<uint8_t> level = p.bilevel.bits;
            ShearRows(p.bilevel, p.rows.data(), shift);
            const std::optional<double> residual = BilevelSkew(p);
            step["residual_deg"] = residual ? Json(Rounded(-*residual, 4)) : Json(nullptr);
            if (StraighteningHolds(*p.skewDetectorDeg, residual)) {
                p.mapping.shear = shift;
                step["done"] = true;
                step["shift"] = shift;
            } else {
                p.bilevel.bits = level;
                p.rows = p.bilevel.RowPointers();
                step["reason"] = "the straightened page does not measure level";
            }
        }
    }
    return step;
}

// Prepares the page for the layout or the lines: turn, resolution, borders,
// skew, each as the options ask; the result's "preparation" says what was
// done.
PreparedPage PrepareForAnalysis(LoadedPage loaded, const AnalysisOptions& options) {
    PreparedPage p = Prepare(std::move(loaded), options, false);
    Json prep;
    prep["steps"] = PrepareStepsName(options.prepare);
    prep["rotate"] = options.quarterTurns * 90;
    prep["resample"] = ResampleStep(p, options);
    if (options.prepare.borders) {
        Json borders = WhitenBorders(p.bilevel);
        p.rows = p.bilevel.RowPointers();
        // Their boxes as everything else: on the input's grid.
        for (Json& b : borders["boxes"]) b = MapBoxOnInput(b, p.mapping);
        prep["borders"] = std::move(borders);
    } else {
        prep["borders"] = {{"done", false}, {"reason", "not asked for"}};
    }
    prep["deskew"] = DeskewStep(p, options);
    prep["analysed"] = {{"width", p.bilevel.width},
                        {"height", p.bilevel.height},
                        {"dpi", LibraryDpi(p.analysisDpi)}};
    p.preparation = std::move(prep);
    return p;
}

void PutWarnings(Json& j, const PreparedPage& p) {
    if (!p.warnings.empty()) j["warnings"] = p.warnings;
}

Json PageHeader(const PageTask& task, const AnalysisOptions& options, const PreparedPage& p) {
    Json j;
    j["image"] = task.displayName.empty() ? task.path : task.displayName;
    j["page"] = task.pageIndex + 1;
    j["pages"] = task.pageCount;
    j["width"] = pixGetWidth(p.loaded.pix.get());
    j["height"] = pixGetHeight(p.loaded.pix.get());
    j["dpi"] = p.dpi;
    j["dpi_source"] = p.dpiSource;
    j["library_dpi"] = LibraryDpi(p.analysisDpi);
    j["bits_per_pixel"] = p.loaded.fileBits;
    j["colour"] = DepthName(p.loaded.depth);
    j["binarization"] = DescribeBinarization(p.loaded, options.binarize);
    j["command"] = CommandName(options.command);
    j["tool"] = {{"name", options.toolName}, {"version", ZEFSEG_TOOL_VERSION}};
    if (!p.preparation.is_null()) j["preparation"] = p.preparation;
    PutWarnings(j, p);
    return j;
}

// The area as the library's box (half open) on the analysed page, clipped
// to it; the whole page without --area.  The area is given on the input's
// grid and follows the turn and the resampling.
Box AreaOnPage(const AnalysisOptions& options, const PreparedPage& p) {
    const BilevelPage& page = p.bilevel;
    Box a{0, 0, page.width, page.height};
    if (options.area) {
        PointF c0 = p.mapping.FromInput({static_cast<double>(options.area->left),
                                         static_cast<double>(options.area->top)});
        PointF c1 = p.mapping.FromInput({static_cast<double>(options.area->right),
                                         static_cast<double>(options.area->bottom)});
        auto at = [](double v) { return static_cast<int32_t>(std::lround(v)); };
        a.left = std::clamp(at(std::min(c0.x, c1.x)), 0, page.width);
        a.right = std::clamp(at(std::max(c0.x, c1.x)), 0, page.width);
        a.top = std::clamp(at(std::min(c0.y, c1.y)), 0, page.height);
        a.bottom = std::clamp(at(std::max(c0.y, c1.y)), 0, page.height);
    }
    return a;
}

// AutoLayout's parameters for the prepared page, over `area` (null: the
// whole page) with the direction option, without room for regions.
LayoutParams LayoutParamsFor(const PreparedPage& p, ZefsegRect* area, int32_t* option) {
    LayoutParams params{};
    params.width = p.bilevel.width;
    params.height = p.bilevel.height;
    params.bitsPerPixel = 1;
    params.rows = p.ConstRows();
    params.xDpi = params.yDpi = p.analysisDpi;
    params.area = area;
    params.regionCapacity = 0;
    params.regions = nullptr;
    params.options = option;
    return params;
}

// AutoLayout sets the text-direction switches (which AutoLineInfo also
// obeys) before it looks at the page; over an empty area it looks at
// nothing, so this is the cheap way to set them.
void SetTextDirections(PreparedPage& p, Directions directions) {
    ZefsegRect nowhere{0, 0, 0, 0};
    int32_t option = static_cast<int32_t>(directions);
    LayoutParams params = LayoutParamsFor(p, &nowhere, &option);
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
                                  area.top, area.right, area.bottom, p.analysisDpi);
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
    if (m.depth == 1) {
        if (!p.skewMeasured) {
            p.MakeBilevel(options.binarize);
            p.skewDetectorDeg = BilevelSkew(p);
            p.skewMeasured = true;
        }
        m.detectorDeg = p.skewDetectorDeg;
        return m;
    }
    RasterPage raster = PixToRaster(p.Source().pix.get(), m.depth);
    std::vector<const uint8_t*> rasterRows = raster.RowPointers();
    m.detectorDeg = DetectSkew(raster.width, raster.height, rasterRows.data(), m.depth);
    return m;
}

// The result model speaks of skew as layout ground truth does: positive when
// lines rise to the right.  The library's detector counts the other way.
void PutSkew(Json& j, const SkewMeasure& m) {
    j["skew_deg"] = m.detectorDeg ? Json(Rounded(-*m.detectorDeg, 4)) : Json(nullptr);
    j["skew_depth"] = m.depth;
}

// Recognition reads the page the layout saw.  Where it saw the grey or
// colour page on its own grid (neither resampled nor straightened), the
// recogniser gets the grey strokes of the ink the layout saw, on white
// paper: its line reader is trained on grey, but a threshold of its own,
// taken from one cut-out line of paper and show-through, reads worse than
// the page's.  Otherwise it reads the prepared 1-bit page.
void RecogniseLayout(Json& j, PreparedPage& p, const OcrOptions& ocr) {
    PixPtr bits = BilevelToPix(p.bilevel, p.analysisDpi);
    Pix* source = p.Source().pix.get();
    if (p.Source().depth != PageDepth::Bilevel && !p.mapping.Resampled() && p.mapping.shear == 0 &&
        pixGetWidth(source) == p.bilevel.width && pixGetHeight(source) == p.bilevel.height) {
        RecognisePage(j, source, p.analysisDpi, ocr, bits.get());
    } else {
        RecognisePage(j, bits.get(), p.analysisDpi, ocr);
    }
}

// The layout's regions; with `entries`, also the line entries the layout
// built its paragraphs from.
std::vector<LayoutRegion> RunLayout(PreparedPage& p, const AnalysisOptions& options,
                                    const Box& area, std::vector<LineEntryBox>* entries = nullptr) {
    int32_t option = static_cast<int32_t>(options.directions);
    ZefsegRect libArea{area.left, area.top, area.right, area.bottom};
    for (int32_t capacity = kFirstRegionCapacity;; capacity *= 4) {
        std::vector<LayoutRegion> regions(static_cast<size_t>(capacity));
        LayoutParams params = LayoutParamsFor(p, options.area ? &libArea : nullptr, &option);
        params.regionCapacity = capacity;
        params.regions = regions.data();
        params.mode = options.mode;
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

// The --area as given, on the input page; null without one.
Json AreaJson(const AnalysisOptions& options, const PreparedPage& p) {
    if (!options.area) return Json(nullptr);
    Box a = *options.area;
    a.left = std::clamp(a.left, 0, p.mapping.inputWidth);
    a.right = std::clamp(a.right, 0, p.mapping.inputWidth);
    a.top = std::clamp(a.top, 0, p.mapping.inputHeight);
    a.bottom = std::clamp(a.bottom, 0, p.mapping.inputHeight);
    return BoxJson(a);
}

Json Layout(LoadedPage loaded, const PageTask& task, const AnalysisOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    PreparedPage p = PrepareForAnalysis(std::move(loaded), options);
    Json j = PageHeader(task, options, p);
    Box area = AreaOnPage(options, p);
    j["area"] = AreaJson(options, p);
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
    SkewMeasure skew;
    skew.detectorDeg = p.skewDetectorDeg;
    PutSkew(j, skew);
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
    if (wholeLines) {
        // A row the layout left in two regions: its later piece names the
        // line it continues, and the text in reading order follows it there.
        for (const RowContinuation& c : FindSplitRows(whole)) {
            const size_t from = regions[c.region]["lines"][c.line].get<size_t>();
            const size_t to = regions[c.nextRegion]["lines"][c.nextLine].get<size_t>();
            lines[to]["continues"] = lines[from]["id"];
        }
    }
    if (options.withSeparators) {
        AddSeparators(regions, p.bilevel, LibraryDpi(p.analysisDpi), found, area);
    }
    j["regions"] = std::move(regions);
    j["lines"] = std::move(lines);
    if (options.command == Command::Ocr) {
        const double layoutSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        RecogniseLayout(j, p, options.ocr);
        j["ocr"]["seconds"]["layout"] = std::round(layoutSeconds * 10000.0) / 10000.0;
    }
    MapModel(j, p.mapping);
    if (!task.overlayOutput.empty()) WriteOverlay(p.loaded.pix.get(), j, task.overlayOutput);
    return j;
}

Json Lines(LoadedPage loaded, const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = PrepareForAnalysis(std::move(loaded), options);
    Json j = PageHeader(task, options, p);
    Box area = AreaOnPage(options, p);
    j["area"] = AreaJson(options, p);
    if (options.directions != Directions::Both) SetTextDirections(p, options.directions);
    RunLineInfo(p, area);
    Json lines = Json::array();
    ReadTextLines(lines, nullptr, nullptr);
    j["regions"] = Json::array();
    j["lines"] = std::move(lines);
    MapModel(j, p.mapping);
    if (!task.overlayOutput.empty()) WriteOverlay(p.loaded.pix.get(), j, task.overlayOutput);
    return j;
}

Json Skew(LoadedPage loaded, const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(std::move(loaded), options, false);
    Json j = PageHeader(task, options, p);
    SkewMeasure m = MeasureSkew(p, options);
    PutSkew(j, m);
    j["rotate"] = options.quarterTurns * 90;
    PutWarnings(j, p);
    j["detector_angle_deg"] = m.detectorDeg ? Json(Rounded(*m.detectorDeg, 4)) : Json(nullptr);
    return j;
}

Json Deskew(LoadedPage loaded, const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(std::move(loaded), options, true);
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
    double drift = DriftFor(detectorDeg, p.bilevel.width);
    if (!std::isfinite(drift) || std::fabs(drift) > p.bilevel.height) {
        throw ToolError("the skew is too large to straighten by shearing");
    }
    int32_t shift = static_cast<int32_t>(std::lround(drift));
    j["shift"] = shift;
    j["sheared"] = shift != 0;
    if (shift != 0) {
        std::vector<uint8_t*> rows = p.bilevel.RowPointers();
        ShearRows(p.bilevel, rows.data(), shift);
    }
    WriteImageResult(BilevelToPix(p.bilevel, p.dpi).get(), task);
    j["output"] = task.imageOutput;
    return j;
}

Json EraseLines(LoadedPage loaded, const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(std::move(loaded), options, true);
    Json j = PageHeader(task, options, p);
    Box area = AreaOnPage(options, p);
    j["area"] = AreaJson(options, p);
    int64_t before = p.bilevel.CountInk();
    if (area.right > area.left && area.bottom > area.top) {
        // This export takes its area inclusive: first and last column and row.
        AutoEraseLine(p.rows.data(), p.bilevel.width, p.bilevel.height, 0, area.left, area.top,
                      area.right - 1, area.bottom - 1);
    }
    j["erased_pixels"] = before - p.bilevel.CountInk();
    WriteImageResult(BilevelToPix(p.bilevel, p.dpi).get(), task);
    j["output"] = task.imageOutput;
    return j;
}

Json CheckText(LoadedPage loaded, const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(std::move(loaded), options, true);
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

Json BinarizeOnly(LoadedPage loaded, const PageTask& task, const AnalysisOptions& options) {
    // With preparation the image is the page the layout would see: turned,
    // resampled, without borders, straightened.
    const bool prepared = options.quarterTurns != 0 || options.prepare.resample ||
                          options.prepare.deskew || options.prepare.borders;
    PreparedPage p = prepared ? PrepareForAnalysis(std::move(loaded), options)
                              : Prepare(std::move(loaded), options, true);
    Json j = PageHeader(task, options, p);
    j["ink_pixels"] = p.bilevel.CountInk();
    WriteImageResult(BilevelToPix(p.bilevel, p.analysisDpi).get(), task);
    j["output"] = task.imageOutput;
    return j;
}

// The recogniser's own page segmentation on the page as read, for
// comparison with ours.
Json OwnLayoutOcr(LoadedPage loaded, const PageTask& task, const AnalysisOptions& options) {
    PreparedPage p = Prepare(std::move(loaded), options, false);
    Json j = PageHeader(task, options, p);
    RecogniseWithOwnLayout(j, p.loaded.pix.get(), p.dpi, options.ocr);
    j["ocr"]["seconds"]["layout"] = 0.0;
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
        case Command::Ocr: return "ocr";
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

int32_t LibraryDpi(int32_t dpi) { return dpi >= 100 && dpi <= 1000 ? dpi : kDefaultDpi; }

std::string InkWarning(int64_t inkPixels, int64_t pixels) {
    // Under one pixel in ten thousand is no text at all; over nineteen in
    // twenty is a page turned black.
    if (pixels <= 0) return "";
    if (inkPixels * 10000 < pixels) {
        return inkPixels == 0 ? "the black-and-white page has no ink: nothing to analyse "
                                "(try another --binarize or --threshold)"
                              : "the black-and-white page has almost no ink (" +
                                    std::to_string(inkPixels) +
                                    " pixels; try another --binarize or --threshold)";
    }
    if (inkPixels * 20 > pixels * 19) {
        return "the black-and-white page is nearly all ink (" +
               std::to_string(inkPixels * 100 / pixels) +
               "% of its pixels; an inverted scan, or a --threshold too high)";
    }
    return "";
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
    return AnalyseLoadedPage(LoadPage(task.path, task.pageIndex, options.dpi, task.maxPixels), task,
                             options);
}

Json AnalyseLoadedPage(LoadedPage page, const PageTask& task, const AnalysisOptions& options) {
    if (!page.pix) throw ToolError("no page");
    switch (options.command) {
        case Command::Layout: return Layout(std::move(page), task, options);
        case Command::Lines: return Lines(std::move(page), task, options);
        case Command::Skew: return Skew(std::move(page), task, options);
        case Command::Deskew: return Deskew(std::move(page), task, options);
        case Command::EraseLines: return EraseLines(std::move(page), task, options);
        case Command::CheckText: return CheckText(std::move(page), task, options);
        case Command::Binarize: return BinarizeOnly(std::move(page), task, options);
        case Command::Ocr:
            return options.ocr.layout == OcrLayout::Tesseract
                       ? OwnLayoutOcr(std::move(page), task, options)
                       : Layout(std::move(page), task, options);
    }
    throw ToolError("unknown command");
}

}  // namespace zefseg_tool
