// prepare_page.cpp - the steps of page preparation that change the page's
// grid: quarter turns and resampling; and the names of the steps.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include <leptonica/allheaders.h>

#include "prepare.h"

namespace zefseg_tool {

namespace {

// Pages narrower or lower than this have too few pixels to interpolate;
// resampled pages above kMaxResampledPixels would not fit the library's
// working maps of a page comfortably (an A0 sheet at 300 dpi is 1.4e8).
constexpr int32_t kMinResampledSide = 16;
constexpr double kMaxResampledPixels = 268435456.0;  // 2^28

// Letters lower than this (in pixels) are specks to the text-size measure;
// with fewer letters than kMinLetters the page has no measurable text size.
constexpr int32_t kMinLetterHeight = 3;
constexpr size_t kMinLetters = 20;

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

int32_t TextHeight(Pix* bits) {
    Boxa* boxes = pixConnCompBB(bits, 8);
    if (boxes == nullptr) return 0;
    const int32_t pageW = pixGetWidth(bits), pageH = pixGetHeight(bits);
    // (height, ink) of each component of letter size.
    std::vector<std::pair<int32_t, int64_t>> letters;
    int64_t ink = 0;
    const int32_t n = boxaGetCount(boxes);
    for (int32_t i = 0; i < n; ++i) {
        Box* box = boxaGetBox(boxes, i, L_CLONE);
        l_int32 x = 0, y = 0, w = 0, h = 0, count = 0;
        boxGetGeometry(box, &x, &y, &w, &h);
        // Specks are no letters; rules are long and thin; frames, pictures
        // and borders are larger than a tenth of the page.
        const bool letter = h >= kMinLetterHeight && w >= 2 && w <= pageW / 10 &&
                            h <= pageH / 10 && w <= 8 * h && h <= 8 * w;
        if (letter && pixCountPixelsInRect(bits, box, &count, nullptr) == 0 && count > 0) {
            letters.emplace_back(h, count);
            ink += count;
        }
        boxDestroy(&box);
    }
    boxaDestroy(&boxes);
    if (letters.size() < kMinLetters) return 0;
    // The median weighted by ink: the strokes and dots that break off a
    // letter and the specks beside the text weigh little against whole
    // letters.
    std::sort(letters.begin(), letters.end());
    int64_t seen = 0;
    for (const auto& [h, count] : letters) {
        seen += count;
        if (2 * seen >= ink) return h;
    }
    return letters.back().first;
}

}  // namespace zefseg_tool
