// pictures.cpp - the pictures of a page in the report: a thumbnail with the
// regions outlined in their kind's colour and dash pattern, a downscaled view
// of the page, and the page at full resolution for zooming in.
//
// Pictures are named after the result they show (its file's size and time),
// so running the report again over the same batch reuses them without
// reading a single page image, and a new layout run makes new ones.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include <leptonica/allheaders.h>

#include "atomic_file.h"
#include "image_io.h"
#include "png_writer.h"
#include "report_internal.h"

namespace zefseg_tool::report {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kThumbStroke = 2;  // pixels of a region outline in a thumbnail
constexpr const char* kPictureVersion = "1";  // bump when pictures are drawn differently

uint64_t Fnv1a(const std::string& text, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// "size:mtime" of a file, or "" when it cannot be read.
std::string Stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return std::to_string(static_cast<long long>(st.st_size)) + ":" +
           std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
}

// Formats a browser shows by itself, for which the original file serves as
// the full-resolution picture.
bool BrowserShows(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".bmp" ||
           ext == ".webp";
}

// The view of the page: grey or colour, its long side at most
// kViewLongSide.  Bilevel pages are averaged into grey over whole blocks of
// pixels (2 x 2, 3 x 3, ...), which keeps thin strokes visible and is much
// quicker than scaling by an arbitrary factor.
PixPtr ViewPicture(Pix* pix) {
    const int32_t longSide = std::max(pixGetWidth(pix), pixGetHeight(pix));
    if (pixGetDepth(pix) == 1) {
        if (longSide <= kViewLongSide) return PixPtr(pixConvert1To8(nullptr, pix, 255, 0));
        for (int32_t f : {2, 3, 4, 6, 8, 16}) {
            if (longSide / f > kViewLongSide) continue;
            switch (f) {
                case 2: return PixPtr(pixScaleToGray2(pix));
                case 3: return PixPtr(pixScaleToGray3(pix));
                case 4: return PixPtr(pixScaleToGray4(pix));
                case 6: return PixPtr(pixScaleToGray6(pix));
                case 8: return PixPtr(pixScaleToGray8(pix));
                default: return PixPtr(pixScaleToGray16(pix));
            }
        }
        return PixPtr(pixScaleToGray(pix, static_cast<float>(kViewLongSide) / longSide));
    }
    PixPtr base(pixGetDepth(pix) == 8 || pixGetDepth(pix) == 32 ? pixClone(pix)
                                                                  : pixConvertTo8(pix, 0));
    if (!base || longSide <= kViewLongSide) return base;
    const float s = static_cast<float>(kViewLongSide) / static_cast<float>(longSide);
    return PixPtr(pixScaleAreaMap(base.get(), s, s));
}

float FitScale(int32_t w, int32_t h, int32_t boxW, int32_t boxH) {
    const float s = std::min(static_cast<float>(boxW) / static_cast<float>(w),
                             static_cast<float>(boxH) / static_cast<float>(h));
    return std::min(1.0f, s);
}

// Paints one pixel run of an outline, following the kind's dash pattern by
// the distance walked along the outline.
void OutlineBox(Pix* pix, int32_t l, int32_t t, int32_t r, int32_t b, const KindStyle& k) {
    const int32_t w = pixGetWidth(pix), h = pixGetHeight(pix);
    const int32_t period = k.dash[0] + k.dash[1] + k.dash[2] + k.dash[3];
    auto inkAt = [&](int32_t along) {
        if (k.dash[1] == 0 && k.dash[3] == 0) return true;
        int32_t p = along % period;
        return p < k.dash[0] || (p >= k.dash[0] + k.dash[1] && p < k.dash[0] + k.dash[1] + k.dash[2]);
    };
    l_uint32 colour = 0;
    composeRGBPixel(k.r, k.g, k.b, &colour);
    auto put = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h) pixSetPixel(pix, x, y, colour);
    };
    r = std::max(r, l + 1);
    b = std::max(b, t + 1);
    int32_t along = 0;
    for (int32_t x = l; x < r; ++x, ++along) {  // top, then bottom, left to right
        if (!inkAt(along)) continue;
        for (int32_t s = 0; s < kThumbStroke; ++s) {
            put(x, t + s);
            put(x, b - 1 - s);
        }
    }
    along = 0;
    for (int32_t y = t; y < b; ++y, ++along) {  // left, then right, top down
        if (!inkAt(along)) continue;
        for (int32_t s = 0; s < kThumbStroke; ++s) {
            put(l + s, y);
            put(r - 1 - s, y);
        }
    }
}

PixPtr Thumbnail(Pix* view, const Entry& e) {
    const int32_t vw = pixGetWidth(view), vh = pixGetHeight(view);
    const float s = FitScale(vw, vh, kThumbBox, kThumbBox);
    // Halving by 2 x 2 averages is cheap; the last step takes the rest.
    PixPtr small(pixClone(view));
    float left = s;
    while (small && left <= 0.5f) {
        small.reset(pixScaleAreaMap2(small.get()));
        left *= 2.0f;
    }
    if (small && left < 1.0f) small.reset(pixScaleAreaMap(small.get(), left, left));
    if (!small) return nullptr;
    PixPtr colour(pixConvertTo32(small.get()));
    if (!colour || e.model.is_null() || e.width <= 0 || e.height <= 0) return colour;
    const double sx = static_cast<double>(pixGetWidth(colour.get())) / e.width;
    const double sy = static_cast<double>(pixGetHeight(colour.get())) / e.height;
    for (const auto& region : e.model.value("regions", Json::array())) {
        const Json& box = region.value("bbox", Json());
        if (!box.is_array() || box.size() != 4 || !box[0].is_number()) continue;
        auto at = [&](size_t i, double scale) {
            return static_cast<int32_t>(std::floor(box[i].get<double>() * scale));
        };
        OutlineBox(colour.get(), at(0, sx), at(1, sy), at(2, sx), at(3, sy),
                   kKinds[KindOf(region)]);
    }
    return colour;
}

void WritePng(Pix* pix, const std::string& path) { WriteFileAtomic(path, EncodePng(pix)); }

// True when the pictures of this key are already there; reads their sizes.
bool FindPictures(Entry& e, const std::string& reportDir, bool needFull) {
    const std::string thumb = "img/" + e.key + "-t.png", view = "img/" + e.key + "-v.png",
                      full = "img/" + e.key + "-f.png";
    if (!ReadPngSize(reportDir + "/" + thumb, &e.thumbW, &e.thumbH)) return false;
    if (!ReadPngSize(reportDir + "/" + view, &e.viewW, &e.viewH)) return false;
    const bool haveFull = fs::exists(reportDir + "/" + full);
    if (needFull && !haveFull) return false;
    e.thumb = thumb;
    e.view = view;
    if (haveFull) e.full = full;
    return true;
}

}  // namespace

void FillCounts(Entry& e) {
    e.kinds.fill(0);
    const Json& m = e.model;
    if (m.is_object()) {
        const Json& regions = m.value("regions", Json::array());
        for (const auto& r : regions) ++e.kinds[static_cast<size_t>(KindOf(r))];
        e.regions = static_cast<int32_t>(regions.size());
        e.lines = static_cast<int32_t>(m.value("lines", Json::array()).size());
        const Json& skew = m.value("skew_deg", Json());
        if (skew.is_number()) e.skew = skew.get<double>();
        if (m.value("width", Json()).is_number_integer()) e.width = m["width"].get<int32_t>();
        if (m.value("height", Json()).is_number_integer()) e.height = m["height"].get<int32_t>();
        return;
    }
    const Json& s = e.summary;
    if (!s.is_object()) return;
    const Json& types = s.value("region_types", Json::object());
    if (types.is_object()) {
        for (int k = 0; k < kKindCount; ++k) {
            const Json& v = types.value(kKinds[k].key, Json());
            if (v.is_number_integer()) e.kinds[static_cast<size_t>(k)] = v.get<int32_t>();
        }
    }
    if (s.value("regions", Json()).is_number_integer()) e.regions = s["regions"].get<int32_t>();
    if (s.value("lines", Json()).is_number_integer()) e.lines = s["lines"].get<int32_t>();
    if (s.value("skew_deg", Json()).is_number()) e.skew = s["skew_deg"].get<double>();
    if (s.value("width", Json()).is_number_integer()) e.width = s["width"].get<int32_t>();
    if (s.value("height", Json()).is_number_integer()) e.height = s["height"].get<int32_t>();
}

void MakePictures(Entry& e, const std::string& reportDir) {
    std::string stamp = e.resultFile.empty() ? "" : Stamp(e.resultFile);
    if (stamp.empty()) stamp = Stamp(e.input);
    const bool originalIsFull = BrowserShows(e.input) && e.pageCount == 1;
    if (originalIsFull) {
        std::error_code ec;
        const fs::path pagesDir = fs::absolute(fs::path(reportDir) / "pages", ec);
        const fs::path original = fs::absolute(e.input, ec);
        if (!ec) e.fullHref = original.lexically_relative(pagesDir).generic_string();
    }
    if (!stamp.empty()) {
        char key[17];
        std::snprintf(key, sizeof key, "%016llx",
                      static_cast<unsigned long long>(Fnv1a(
                          std::string(kPictureVersion) + "\n" + e.input + "\n" +
                          std::to_string(e.page) + "\n" + stamp)));
        e.key = key;
    }
    // Without a result the key follows the input; a page that was never
    // read (no such file) has nothing to show.
    if (!e.key.empty() && FindPictures(e, reportDir, false)) {
        if (e.full.empty() && !originalIsFull) e.full = e.view;
        if (e.fullHref.empty()) e.fullHref = "../" + e.full;
        return;
    }
    if (e.key.empty()) {
        e.note = "the page image cannot be read";
        return;
    }
    LoadedPage page;
    try {
        page = LoadPage(e.input, e.page - 1);
    } catch (const std::exception& ex) {
        e.note = std::string("the page image cannot be read: ") + ex.what();
        return;
    }
    Pix* pix = page.pix.get();
    const int32_t w = pixGetWidth(pix), h = pixGetHeight(pix);
    if (e.width <= 0 || e.height <= 0) {
        e.width = w;
        e.height = h;
    }
    PixPtr view = ViewPicture(pix);
    if (!view) {
        e.note = "the page image cannot be scaled";
        return;
    }
    PixPtr thumb = Thumbnail(view.get(), e);
    if (!thumb) {
        e.note = "the page image cannot be scaled";
        return;
    }
    const std::string base = "img/" + e.key;
    WritePng(thumb.get(), reportDir + "/" + base + "-t.png");
    // A bilevel page averaged into grey has only a few levels: 4 bits hold
    // them and halve the work of compressing the view.
    WriteFileAtomic(reportDir + "/" + base + "-v.png",
                    EncodePng(view.get(), pixGetDepth(pix) == 1 ? 4 : 8));
    e.thumb = base + "-t.png";
    e.view = base + "-v.png";
    e.thumbW = pixGetWidth(thumb.get());
    e.thumbH = pixGetHeight(thumb.get());
    e.viewW = pixGetWidth(view.get());
    e.viewH = pixGetHeight(view.get());
    if (originalIsFull) return;
    if (pixGetWidth(view.get()) < w) {
        // Formats the browser cannot show (TIFF, PNM, pages of multi-page
        // files) get a full-resolution PNG of their own.
        WritePng(pix, reportDir + "/" + base + "-f.png");
        e.full = base + "-f.png";
    } else {
        e.full = e.view;
    }
    e.fullHref = "../" + e.full;
}

}  // namespace zefseg_tool::report
