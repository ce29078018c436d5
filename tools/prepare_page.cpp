// prepare_page.cpp - the steps of page preparation that change the page's
// grid: quarter turns and resampling; and the names of the steps.
#include <cmath>
#include <sstream>

#include <leptonica/allheaders.h>

#include "prepare.h"

namespace zefseg_tool {

namespace {

// Pages narrower or lower than this have too few pixels to interpolate;
// resampled pages above kMaxResampledPixels would not fit the library's
// working maps of a page comfortably (an A0 sheet at 300 dpi is 1.4e8).
constexpr int32_t kMinResampledSide = 16;
constexpr double kMaxResampledPixels = 268435456.0;  // 2^28

}  // namespace

PrepareSteps ParsePrepareSteps(const std::string& text) {
    if (text == "all") return PrepareSteps{};
    if (text == "none") return PrepareSteps::None();
    PrepareSteps steps = PrepareSteps::None();
    std::stringstream in(text);
    std::string item;
    bool any = false;
    while (std::getline(in, item, ',')) {
        if (item == "resample") {
            steps.resample = true;
        } else if (item == "deskew") {
            steps.deskew = true;
        } else if (item == "borders") {
            steps.borders = true;
        } else {
            throw ToolError("unknown preparation step \"" + item +
                            "\" (all, none, or a list of resample, deskew, borders)");
        }
        any = true;
    }
    if (!any) throw ToolError("--prepare needs all, none, or a list of resample, deskew, borders");
    return steps;
}

std::string PrepareStepsName(const PrepareSteps& steps) {
    if (steps.resample && steps.deskew && steps.borders) return "all";
    std::string out;
    for (auto [on, name] : {std::pair{steps.resample, "resample"}, std::pair{steps.deskew, "deskew"},
                            std::pair{steps.borders, "borders"}}) {
        if (!on) continue;
        if (!out.empty()) out += ',';
        out += name;
    }
    return out.empty() ? "none" : out;
}

bool StraighteningHolds(double measuredDeg, std::optional<double> residualDeg) {
    if (!residualDeg) return true;
    const double residual = std::fabs(*residualDeg);
    return residual <= kDeskewResidualDeg && residual < std::fabs(measuredDeg) / 2;
}

PixPtr TurnPage(Pix* pix, int32_t quarterTurns) {
    PixPtr out(pixRotateOrth(pix, quarterTurns & 3));
    if (!out) throw ToolError("cannot turn the page (out of memory)");
    pixCopyResolution(out.get(), pix);
    if ((quarterTurns & 1) != 0) {
        pixSetResolution(out.get(), pixGetYRes(pix), pixGetXRes(pix));
    }
    return out;
}

PixPtr ResamplePage(const LoadedPage& page, double factor, std::string* why) {
    Pix* src = page.pix.get();
    const int32_t w = pixGetWidth(src), h = pixGetHeight(src);
    const double nw = std::floor(w * factor + 0.5), nh = std::floor(h * factor + 0.5);
    if (w < kMinResampledSide || h < kMinResampledSide || nw < kMinResampledSide ||
        nh < kMinResampledSide) {
        *why = "the page is too small to resample (" + std::to_string(w) + " x " +
               std::to_string(h) + " pixels)";
        return nullptr;
    }
    if (nw * nh > kMaxResampledPixels) {
        std::ostringstream s;
        s << "the page is too large to resample (it would be " << static_cast<int64_t>(nw)
          << " x " << static_cast<int64_t>(nh) << " pixels)";
        *why = s.str();
        return nullptr;
    }
    // 1-bit pages are interpolated as grey: paper white, ink black.
    PixPtr grey;
    if (page.depth == PageDepth::Bilevel) {
        grey.reset(pixConvert1To8(nullptr, src, 255, 0));
        if (!grey) {
            *why = "out of memory";
            return nullptr;
        }
        src = grey.get();
    }
    // Leptonica interpolates linearly when enlarging and averages with a
    // low-pass filter when reducing.
    PixPtr out(pixScale(src, static_cast<float>(factor), static_cast<float>(factor)));
    if (!out) {
        *why = "out of memory";
        return nullptr;
    }
    return out;
}

}  // namespace zefseg_tool
