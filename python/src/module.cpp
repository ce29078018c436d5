// module.cpp - the extension zefseg._zefseg: the ten exports of the library
// behind one lock, on pages packed in C++.
//
// The library keeps its working state in process-wide structures, so two
// calls must never overlap.  Every call below takes gLibraryLock for the
// whole exchange with the library (the call itself and the reads of the
// text-line store that belong to it) and gives up the interpreter lock
// while it waits and while the library works, so that other Python threads
// go on.  The interpreter lock is always released before gLibraryLock is
// taken; a thread that holds gLibraryLock and needs the interpreter (the
// progress callback) can therefore always get it.
//
// The extension links its own private copy of the library.  Two pieces of
// that copy's state would otherwise carry over from one page to the next:
// the skew estimate of the line assembly, which a page with too few long
// lines leaves at the previous page's value, and the text-direction
// switches, which a layout call without an option keeps.  Each call here
// starts them from their values at load (see StartFromLoadState), so a
// page gives the same result whatever pages the process analysed before:
// a batch worker's results do not depend on which pages it was handed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/layout_state.h"
#include "pipeline.h"
#include "pixels.h"
#include "zefseg32.h"

namespace py = pybind11;
using zefseg_py::Bitmap;
using zefseg_py::InkRule;
using zefseg_py::SampleView;

namespace {

std::mutex gLibraryLock;
thread_local bool tInsideLibrary = false;

// Runs `work` with the interpreter lock released and the library lock held.
template <typename Work>
auto Serialised(Work&& work) {
    if (tInsideLibrary)
        throw std::runtime_error(
            "zefseg was called from inside its own progress callback; the library cannot "
            "take a second call before the first returns");
    py::gil_scoped_release noGil;
    std::lock_guard<std::mutex> hold(gLibraryLock);
    struct Flag {
        Flag() { tInsideLibrary = true; }
        ~Flag() { tInsideLibrary = false; }
    } flag;
    return work();
}

// The text-direction option of AutoLayout: 1 horizontal only, 2 vertical
// only, anything else both.
void StartFromLoadState(int32_t option) {
    zs::LayoutState& st = zs::Layout();
    st.skewAngle = 0.0;
    st.allowHorizontalText = option != 2;
    st.allowVerticalText = option != 1;
}

// ---------------------------------------------------------------------------
// Arrays in
// ---------------------------------------------------------------------------

int32_t CheckedDimension(py::ssize_t n, const char* what) {
    if (n <= 0) throw py::value_error(std::string("the image has no ") + what);
    if (n > std::numeric_limits<int32_t>::max())
        throw py::value_error(std::string("the image is too large: ") + what + " above 2^31-1");
    return static_cast<int32_t>(n);
}

// A view of a numpy array of one-byte samples: 2-D (masks, grey) or
// H x W x 3 (RGB).
SampleView ViewOf(const py::array& a, int channels) {
    const py::dtype dt = a.dtype();
    if (dt.itemsize() != 1 || (dt.kind() != 'u' && dt.kind() != 'b'))
        throw py::type_error("expected a bool or uint8 array");
    if (channels == 1 && a.ndim() != 2)
        throw py::value_error("expected a 2-D array (height, width)");
    if (channels == 3 && (a.ndim() != 3 || a.shape(2) != 3))
        throw py::value_error("expected an array of shape (height, width, 3)");
    if (channels == 3 && a.strides(2) != 1)
        throw py::value_error("the colour channels of a pixel must be adjacent bytes");
    SampleView v;
    v.height = CheckedDimension(a.shape(0), "rows");
    v.width = CheckedDimension(a.shape(1), "columns");
    v.data = static_cast<const uint8_t*>(a.data());
    v.rowStep = a.strides(0);
    v.colStep = a.strides(1);
    return v;
}

InkRule RuleOf(int rule) {
    switch (rule) {
        case 0: return InkRule::NonZero;
        case 1: return InkRule::DarkerThan;
        case 2: return InkRule::RgbDarkerThan;
    }
    throw py::value_error("unknown ink rule");
}

std::unique_ptr<Bitmap> Pack(const py::array& a, int rule, int32_t threshold, bool plain) {
    InkRule r = RuleOf(rule);
    SampleView v = ViewOf(a, r == InkRule::RgbDarkerThan ? 3 : 1);
    py::gil_scoped_release noGil;  // `a` keeps the pixels alive meanwhile
    return plain ? zefseg_py::PackViewPlain(v, r, threshold) : zefseg_py::PackView(v, r, threshold);
}

std::unique_ptr<Bitmap> FromPacked(const py::buffer& data, int32_t width, int32_t height,
                                   py::ssize_t rowBytes) {
    py::buffer_info info = data.request();
    if (width <= 0 || height <= 0) throw py::value_error("the image is empty");
    if (rowBytes <= 0 || info.itemsize != 1 || info.size / rowBytes < height)
        throw py::value_error("the packed rows are shorter than the page");
    const uint8_t* bytes = static_cast<const uint8_t*>(info.ptr);
    py::gil_scoped_release noGil;
    return zefseg_py::FromPackedRows(bytes, width, height, static_cast<size_t>(rowBytes));
}

py::array_t<bool> ToMask(const Bitmap& page) {
    py::array_t<bool> out({static_cast<py::ssize_t>(page.height()),
                           static_cast<py::ssize_t>(page.width())});
    static_assert(sizeof(bool) == 1, "bool arrays hold one byte per pixel");
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.mutable_data());
    py::gil_scoped_release noGil;
    zefseg_py::UnpackBitmap(page, dst);
    return out;
}

ZefsegRect BoxOf(const py::object& box) {
    py::sequence s = py::reinterpret_borrow<py::sequence>(box);
    if (s.size() != 4) throw py::value_error("a box is (left, top, right, bottom)");
    return ZefsegRect{s[0].cast<int32_t>(), s[1].cast<int32_t>(), s[2].cast<int32_t>(),
                      s[3].cast<int32_t>()};
}

py::array_t<int32_t> BoxArray(const std::vector<ZefsegRect>& boxes, size_t first, size_t n) {
    py::array_t<int32_t> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(4)});
    if (n) std::memcpy(out.mutable_data(), &boxes[first], n * sizeof(ZefsegRect));
    return out;
}

// ---------------------------------------------------------------------------
// The exports
// ---------------------------------------------------------------------------

// AutoLayout; the regions come back as rows (left, top, right, bottom, kind)
// in reading order.  A full output array is retried with a larger one, so
// no region is ever cut off.
py::tuple Layout(Bitmap& page, int32_t xDpi, int32_t yDpi, uint32_t mode, int32_t option,
                 const py::object& area) {
    std::optional<ZefsegRect> box;
    if (!area.is_none()) box = BoxOf(area);
    struct Result {
        int32_t status = ZEFSEG_OK;
        std::vector<LayoutRegion> regions;
        double skew = 0.0;
    };
    Result res = Serialised([&] {
        Result r;
        const int64_t pixels = static_cast<int64_t>(page.width()) * page.height();
        int64_t capacity = 4096;
        for (;;) {
            r.regions.resize(static_cast<size_t>(capacity));
            StartFromLoadState(option);
            LayoutParams p{};
            p.width = page.width();
            p.height = page.height();
            p.bitsPerPixel = 1;
            p.rows = page.rows();
            p.xDpi = xDpi;
            p.yDpi = yDpi;
            p.area = box ? &*box : nullptr;
            p.regionCapacity = static_cast<int32_t>(capacity);
            p.regions = r.regions.data();
            p.mode = mode;
            p.options = &option;
            r.status = AutoLayout(&p);
            r.skew = AutoDetectSkewAngle();
            const int32_t found = r.status == ZEFSEG_OK ? p.regionCount : 0;
            if (found < capacity || capacity >= pixels ||
                capacity >= std::numeric_limits<int32_t>::max() / 2) {
                r.regions.resize(static_cast<size_t>(found < 0 ? 0 : found));
                return r;
            }
            capacity *= 4;
        }
    });
    py::array_t<int32_t> out({static_cast<py::ssize_t>(res.regions.size()),
                              static_cast<py::ssize_t>(5)});
    auto o = out.mutable_unchecked<2>();
    for (size_t i = 0; i < res.regions.size(); ++i) {
        const LayoutRegion& g = res.regions[i];
        const auto k = static_cast<py::ssize_t>(i);
        o(k, 0) = g.left;
        o(k, 1) = g.top;
        o(k, 2) = g.right;
        o(k, 3) = g.bottom;
        o(k, 4) = g.kind;
    }
    return py::make_tuple(res.status, out, res.skew);
}

// AutoLineInfo and the text-line store read under the same lock: the lines
// come back as (box, score, kind, component boxes).
py::tuple Lines(Bitmap& page, const py::object& area, int32_t dpi, int32_t option) {
    ZefsegRect box{0, 0, page.width(), page.height()};
    if (!area.is_none()) box = BoxOf(area);
    struct Line {
        ZefsegRect box;
        float score;
        uint8_t kind;
        size_t first, count;
    };
    struct Result {
        int32_t status = ZEFSEG_OK;
        double skew = 0.0;
        std::vector<Line> lines;
        std::vector<ZefsegRect> components;
    };
    Result res = Serialised([&] {
        Result r;
        StartFromLoadState(option);
        r.status = AutoLineInfo(page.rows(), page.width(), page.height(), box.left, box.top,
                                box.right, box.bottom, dpi);
        r.skew = AutoDetectSkewAngle();
        const int32_t n = GetTextLineCount();
        r.lines.reserve(static_cast<size_t>(n > 0 ? n : 0));
        for (int32_t i = 0; i < n; ++i) {
            Line line{};
            if (GetTextLineInfo(i, &line.box, &line.score, &line.kind) != ZEFSEG_OK) break;
            int32_t count = 0;
            if (GetTextLineBlock(i, nullptr, &count) != ZEFSEG_OK || count < 0) count = 0;
            line.first = r.components.size();
            line.count = static_cast<size_t>(count);
            r.components.resize(line.first + line.count);
            if (count > 0 &&
                GetTextLineBlock(i, r.components.data() + line.first, &count) != ZEFSEG_OK) {
                r.components.resize(line.first);
                line.count = 0;
            }
            r.lines.push_back(line);
        }
        return r;
    });
    py::list lines;
    for (const Line& l : res.lines) {
        lines.append(py::make_tuple(py::make_tuple(l.box.left, l.box.top, l.box.right, l.box.bottom),
                                    l.score, l.kind, BoxArray(res.components, l.first, l.count)));
    }
    return py::make_tuple(res.status, lines, res.skew);
}

py::tuple DetectBilevel(Bitmap& page) {
    std::pair<int32_t, double> r = Serialised([&] {
        SkewParams p{};
        p.width = page.width();
        p.height = page.height();
        p.bitsPerPixel = 1;
        p.rows = page.rows();
        p.angle = 0.0;
        int32_t status = AutoDetect(&p);
        return std::make_pair(status, p.angle);
    });
    return py::make_tuple(r.first, r.second);
}

// The progress callback of the grey and colour detector reaches Python
// through this per-thread slot: the C callback carries no context but an
// integer.  The first exception the Python callable raises stops further
// calls and is raised again once the library has returned.
struct ProgressSlot {
    py::object callable;
    std::optional<py::error_already_set> error;
};
thread_local ProgressSlot* tProgress = nullptr;

void ProgressTrampoline(int32_t stage, int32_t step, int32_t /*userData*/) {
    ProgressSlot* slot = tProgress;
    if (slot == nullptr || slot->error) return;
    py::gil_scoped_acquire gil;
    try {
        slot->callable(stage, step);
    } catch (py::error_already_set& e) {
        slot->error.emplace(std::move(e));
    }
}

// AutoDetect on grey (H x W) or RGB (H x W x 3) samples.  The rows are
// handed over in place when their pixels are adjacent, copied otherwise.
py::tuple DetectSamples(const py::array& a, const py::object& progress) {
    const bool colour = a.ndim() == 3;
    SampleView v = ViewOf(a, colour ? 3 : 1);
    const ptrdiff_t pixelBytes = colour ? 3 : 1;
    std::unique_ptr<uint8_t[]> copy;
    std::vector<const uint8_t*> rows(static_cast<size_t>(v.height));
    if (v.colStep == pixelBytes) {
        for (int32_t y = 0; y < v.height; ++y) rows[y] = v.data + y * v.rowStep;
    } else {
        const size_t rowBytes = static_cast<size_t>(v.width) * static_cast<size_t>(pixelBytes);
        copy.reset(new uint8_t[rowBytes * static_cast<size_t>(v.height)]);
        for (int32_t y = 0; y < v.height; ++y) {
            uint8_t* dst = copy.get() + rowBytes * static_cast<size_t>(y);
            for (int32_t x = 0; x < v.width; ++x)
                std::memcpy(dst + x * pixelBytes, v.data + y * v.rowStep + x * v.colStep,
                            static_cast<size_t>(pixelBytes));
            rows[y] = dst;
        }
    }
    ProgressSlot slot;
    if (!progress.is_none()) slot.callable = progress;
    std::pair<int32_t, double> r = Serialised([&] {
        SkewParams p{};
        p.width = v.width;
        p.height = v.height;
        p.bitsPerPixel = colour ? 24 : 8;
        p.rows = rows.data();
        p.angle = 0.0;
        p.progress = progress.is_none() ? nullptr : &ProgressTrampoline;
        tProgress = &slot;
        int32_t status = AutoDetect(&p);
        tProgress = nullptr;
        return std::make_pair(status, p.angle);
    });
    if (slot.error) {
        py::error_already_set e = std::move(*slot.error);
        slot.error.reset();
        throw e;
    }
    return py::make_tuple(r.first, r.second);
}

// AdjustSkew on a copy: the caller's page stays as it was.
py::tuple Shear(const Bitmap& page, int32_t shift) {
    std::unique_ptr<Bitmap> out = page.Clone();
    int32_t status = Serialised([&] {
        ShearParams p{};
        p.width = out->width();
        p.height = out->height();
        p.rows = out->rows();
        p.shift = shift;
        return AdjustSkew(&p);
    });
    return py::make_tuple(status, std::move(out));
}

// AutoEraseLine on a copy, over an inclusive area.
py::tuple EraseLines(const Bitmap& page, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) {
    std::unique_ptr<Bitmap> out = page.Clone();
    int32_t status = Serialised([&] {
        return AutoEraseLine(out->rows(), out->width(), out->height(), 0, left, top, right,
                             bottom);
    });
    return py::make_tuple(status, std::move(out));
}

py::tuple CheckText(Bitmap& page, const py::object& boxArg) {
    ZefsegRect box = BoxOf(boxArg);
    std::pair<int32_t, int32_t> r = Serialised([&] {
        CheckTextParams p{};
        p.width = page.width();
        p.height = page.height();
        p.rows = page.rows();
        p.left = box.left;
        p.top = box.top;
        p.right = box.right;
        p.bottom = box.bottom;
        p.result = -1;
        int32_t status = CheckAutoText(&p);
        return std::make_pair(status, p.result);
    });
    return py::make_tuple(r.first, r.second);
}

// ---------------------------------------------------------------------------
// The page pipeline (the tool's): a result model as JSON text
// ---------------------------------------------------------------------------

template <typename Work>
std::string Pipeline(const std::string& optionsJson, Work&& work) {
    zefseg_tool::AnalysisOptions options = zefseg_py::OptionsFromJson(optionsJson);
    return Serialised([&] {
        StartFromLoadState(static_cast<int32_t>(options.directions));
        // A missing model is an error before the page is read; the engines
        // load once per process.
        if (options.command == zefseg_tool::Command::Ocr) zefseg_tool::StartRecogniser(options.ocr);
        return work(options);
    });
}

std::string AnalyseFile(const std::string& path, int32_t index, int32_t count,
                        const std::string& optionsJson) {
    return Pipeline(optionsJson, [&](const zefseg_tool::AnalysisOptions& o) {
        return zefseg_py::AnalyseFile(path, index, count, o);
    });
}

std::string AnalyseBitmap(const Bitmap& page, int32_t dpi, const std::string& name,
                          const std::string& optionsJson) {
    return Pipeline(optionsJson, [&](const zefseg_tool::AnalysisOptions& o) {
        return zefseg_py::AnalyseMemory(zefseg_py::PageOfBitmap(page, dpi), name, o);
    });
}

std::string AnalyseSamples(const py::array& a, int32_t dpi, const std::string& name,
                           const std::string& optionsJson) {
    const bool colour = a.ndim() == 3;
    SampleView v = ViewOf(a, colour ? 3 : 1);  // `a` keeps the pixels alive meanwhile
    return Pipeline(optionsJson, [&](const zefseg_tool::AnalysisOptions& o) {
        return zefseg_py::AnalyseMemory(zefseg_py::PageOfSamples(v, colour, dpi), name, o);
    });
}

}  // namespace

PYBIND11_MODULE(_zefseg, m) {
    m.doc() = "Low-level binding of libzefseg32; use the zefseg package instead.";
    // The pipeline reports its failures itself; Leptonica keeps quiet.
    zefseg_tool::QuietImageLibrary();

    py::class_<Bitmap, std::unique_ptr<Bitmap>>(m, "Bitmap", py::buffer_protocol(),
        "A bilevel page packed for the library: rows of bits, most significant bit "
        "leftmost, set bit = ink, each row padded to 32-bit words.  Immutable.")
        .def_property_readonly("width", &Bitmap::width)
        .def_property_readonly("height", &Bitmap::height)
        .def_property_readonly("stride", &Bitmap::stride, "bytes per row")
        .def("to_mask", &ToMask, "The page as a (height, width) bool array, True = ink.")
        .def_buffer([](Bitmap& b) {
            return py::buffer_info(b.data(), 1, py::format_descriptor<uint8_t>::format(), 2,
                                   {static_cast<py::ssize_t>(b.height()),
                                    static_cast<py::ssize_t>(b.stride())},
                                   {static_cast<py::ssize_t>(b.stride()), py::ssize_t{1}},
                                   /*readonly=*/true);
        });

    m.def("pack", [](const py::array& a, int rule, int32_t threshold) {
        return Pack(a, rule, threshold, false);
    }, py::arg("array"), py::arg("rule"), py::arg("threshold"),
    "Packs a bool/uint8 array (rule 0 non-zero ink, 1 grey below threshold, 2 RGB luma "
    "below threshold) into a Bitmap.");
    m.def("pack_plain", [](const py::array& a, int rule, int32_t threshold) {
        return Pack(a, rule, threshold, true);
    }, py::arg("array"), py::arg("rule"), py::arg("threshold"),
    "pack() one pixel at a time: the reference of the fast path.");
    m.def("from_packed", &FromPacked, py::arg("data"), py::arg("width"), py::arg("height"),
          py::arg("row_bytes"), "A Bitmap from packed rows (MSB leftmost, set bit ink).");

    m.def("auto_layout", &Layout, py::arg("page"), py::arg("x_dpi"), py::arg("y_dpi"),
          py::arg("mode"), py::arg("option"), py::arg("area"),
          "AutoLayout: (status, int32 rows (l, t, r, b, kind), skew estimate in radians).");
    m.def("auto_line_info", &Lines, py::arg("page"), py::arg("area"), py::arg("dpi"),
          py::arg("option"),
          "AutoLineInfo and the line store: (status, [(box, score, kind, boxes)], skew).");
    m.def("auto_detect_bilevel", &DetectBilevel, py::arg("page"),
          "AutoDetect at 1 bit: (status, degrees).");
    m.def("auto_detect_samples", &DetectSamples, py::arg("array"), py::arg("progress"),
          "AutoDetect at 8 (H, W) or 24 (H, W, 3) bits: (status, degrees).");
    m.def("adjust_skew", &Shear, py::arg("page"), py::arg("shift"),
          "AdjustSkew on a copy: (status, sheared Bitmap).");
    m.def("auto_erase_line", &EraseLines, py::arg("page"), py::arg("left"), py::arg("top"),
          py::arg("right"), py::arg("bottom"),
          "AutoEraseLine on a copy over an inclusive area: (status, Bitmap).");
    static py::exception<zefseg_tool::ToolError> pipelineError(m, "PipelineError",
                                                                PyExc_ValueError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const zefseg_tool::ToolError& e) {
            pipelineError(e.what());
        }
    });
    m.def("start_recogniser", [](const std::string& lang, const std::string& layout) {
        zefseg_tool::OcrOptions o;
        o.lang = lang;
        o.layout = layout == "tesseract" ? zefseg_tool::OcrLayout::Tesseract
                                         : zefseg_tool::OcrLayout::Zefseg;
        Serialised([&] { zefseg_tool::StartRecogniser(o); });
    }, py::arg("lang"), py::arg("layout"),
          "Loads the Tesseract models of `lang` (once per process); PipelineError naming the "
          "Debian package when one is not installed.");
    m.def("count_pages", [](const std::string& path) {
        py::gil_scoped_release noGil;
        return zefseg_py::PageCount(path);
    }, py::arg("path"), "Pages of an image file (several only for TIFF).");
    m.def("analyse_file", &AnalyseFile, py::arg("path"), py::arg("index"), py::arg("count"),
          py::arg("options"),
          "The tool's page pipeline on page `index` of a file: the result model as JSON text.");
    m.def("analyse_bitmap", &AnalyseBitmap, py::arg("page"), py::arg("dpi"), py::arg("name"),
          py::arg("options"), "The page pipeline on a packed bilevel page.");
    m.def("analyse_samples", &AnalyseSamples, py::arg("samples"), py::arg("dpi"),
          py::arg("name"), py::arg("options"),
          "The page pipeline on grey (H, W) or RGB (H, W, 3) uint8 samples.");
    m.def("check_auto_text", &CheckText, py::arg("page"), py::arg("box"),
          "CheckAutoText: (status, result 1 horizontal / 0 vertical).");
}
