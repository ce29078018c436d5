// page_mapping.cpp - taking the analysed page's geometry back to the input.
//
// AdjustSkew moves every column up by a drift growing across the page and
// every row left by the matching drift growing towards the top: analysed
// pixel (x, y) comes from (x + R(y), y + C(x)) of the page before the shear,
// with C and R straight staircases.  Taken as the straight lines they
// follow, the shear is the affine map
//     X = x + r0 + r1 * y,   Y = y + c0 + c1 * x,
// which moves the points of a box onto a parallelogram, exact to the step
// of a stair.
#include "page_mapping.h"

#include <algorithm>
#include <cmath>

namespace zefseg_tool {

namespace {

struct ShearLines {
    double c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};

// The straight lines of AdjustSkew's column and row offsets for a shift of
// `a` rows across a page of w x h (the row drift truncated, as the shear
// truncates it).
ShearLines LinesOf(int32_t a, int32_t w, int32_t h) {
    ShearLines s;
    if (a == 0 || w <= 0 || h <= 0) return s;
    const double m = std::fabs(static_cast<double>(a));
    const double rowDrift =
        static_cast<double>(std::llabs(static_cast<long long>(a) * h / w));
    if (a > 0) {
        s.c1 = m / w;
        s.r0 = rowDrift;
        s.r1 = -rowDrift / h;
    } else {
        s.c0 = m;
        s.c1 = -m / w;
        s.r1 = rowDrift / h;
    }
    return s;
}

int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v + 1e-9)); }
int32_t Ceil(double v) { return static_cast<int32_t>(std::ceil(v - 1e-9)); }

bool IsBox(const Json& j) {
    return j.is_array() && j.size() == 4 &&
           std::all_of(j.begin(), j.end(), [](const Json& v) { return v.is_number(); });
}

struct MappedBox {
    Json bbox;
    Json polygon;
};

MappedBox MapBox(const Json& box, const PageMapping& m) {
    const double l = box[0].get<double>(), t = box[1].get<double>();
    const double r = box[2].get<double>(), b = box[3].get<double>();
    MappedBox out;
    if (m.shear == 0) {
        // Along a quarter turn or a resampling a box stays a box; its
        // corners are pixel edges, rounded outwards so that every pixel of
        // the box stays inside.
        PointF p0 = m.ToInput({l, t}), p1 = m.ToInput({r, b});
        int32_t bl = std::clamp(Floor(std::min(p0.x, p1.x)), 0, m.inputWidth);
        int32_t bt = std::clamp(Floor(std::min(p0.y, p1.y)), 0, m.inputHeight);
        int32_t br = std::clamp(Ceil(std::max(p0.x, p1.x)), bl, m.inputWidth);
        int32_t bb = std::clamp(Ceil(std::max(p0.y, p1.y)), bt, m.inputHeight);
        out.bbox = Json::array({bl, bt, br, bb});
        return out;
    }
    // A sheared box: its corner pixels (last column and row included, as in
    // PAGE) taken back one by one; the box is the bounding box of that
    // polygon.
    const double x1 = std::max(l, r - 1), y1 = std::max(t, b - 1);
    const PointF corners[4] = {{l, t}, {x1, t}, {x1, y1}, {l, y1}};
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, xm = INT32_MIN, ym = INT32_MIN;
    out.polygon = Json::array();
    for (const PointF& c : corners) {
        PointF p = m.ToInput(c);
        const int32_t px = std::clamp<int32_t>(static_cast<int32_t>(std::lround(p.x)), 0,
                                               std::max(0, m.inputWidth - 1));
        const int32_t py = std::clamp<int32_t>(static_cast<int32_t>(std::lround(p.y)), 0,
                                               std::max(0, m.inputHeight - 1));
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        xm = std::max(xm, px);
        ym = std::max(ym, py);
        out.polygon.push_back(Json::array({px, py}));
    }
    out.bbox = Json::array({x0, y0, xm + 1, ym + 1});
    return out;
}

Json MapPoints(const Json& points, const PageMapping& m) {
    Json out = Json::array();
    for (const Json& pt : points) {
        if (!pt.is_array() || pt.size() != 2) {
            out.push_back(pt);
            continue;
        }
        PointF p = m.ToInput({pt[0].get<double>(), pt[1].get<double>()});
        out.push_back(Json::array({static_cast<int32_t>(std::lround(p.x)),
                                   static_cast<int32_t>(std::lround(p.y))}));
    }
    return out;
}

// One item (region, line, separator): its box, its polygon and point lists,
// its components.  The polygon of a mapped box goes right after the box.
void MapItem(Json& item, const PageMapping& m) {
    if (!item.is_object()) return;
    const bool sheared = m.shear != 0;
    Json mapped = Json::object();
    for (auto it = item.begin(); it != item.end(); ++it) {
        const std::string& key = it.key();
        Json& value = it.value();
        if (key == "bbox" && IsBox(value)) {
            MappedBox b = MapBox(value, m);
            mapped["bbox"] = std::move(b.bbox);
            if (sheared && !item.contains("polygon")) mapped["polygon"] = std::move(b.polygon);
        } else if (key == "words" && value.is_array()) {
            // Recognised words of a line, each with its box.
            for (Json& word : value) MapItem(word, m);
            mapped["words"] = std::move(value);
        } else if (key == "components" && value.is_array()) {
            Json comps = Json::array();
            for (const Json& c : value) comps.push_back(IsBox(c) ? MapBox(c, m).bbox : c);
            mapped["components"] = std::move(comps);
        } else if ((key == "polygon" || key == "baseline" || key == "ends") && value.is_array()) {
            mapped[key] = MapPoints(value, m);
        } else {
            mapped[key] = std::move(value);
        }
    }
    item = std::move(mapped);
}

}  // namespace

PageMapping PageMapping::Identity(int32_t width, int32_t height) {
    PageMapping m;
    m.inputWidth = m.turnedWidth = m.analysedWidth = width;
    m.inputHeight = m.turnedHeight = m.analysedHeight = height;
    return m;
}

PointF PageMapping::ToInput(PointF p) const {
    if (shear != 0) {
        ShearLines s = LinesOf(shear, analysedWidth, analysedHeight);
        p = PointF{p.x + s.r0 + s.r1 * p.y, p.y + s.c0 + s.c1 * p.x};
    }
    if (Resampled()) {
        p.x = p.x * turnedWidth / analysedWidth;
        p.y = p.y * turnedHeight / analysedHeight;
    }
    switch (quarterTurns & 3) {
        case 1: return PointF{p.y, inputHeight - p.x};
        case 2: return PointF{inputWidth - p.x, inputHeight - p.y};
        case 3: return PointF{inputWidth - p.y, p.x};
        default: return p;
    }
}

PointF PageMapping::FromInput(PointF p) const {
    switch (quarterTurns & 3) {
        case 1: p = PointF{inputHeight - p.y, p.x}; break;
        case 2: p = PointF{inputWidth - p.x, inputHeight - p.y}; break;
        case 3: p = PointF{p.y, inputWidth - p.x}; break;
        default: break;
    }
    if (Resampled()) {
        p.x = p.x * analysedWidth / turnedWidth;
        p.y = p.y * analysedHeight / turnedHeight;
    }
    return p;
}

Json MapBoxOnInput(const Json& box, const PageMapping& mapping) {
    return IsBox(box) ? MapBox(box, mapping).bbox : box;
}

void MapModel(Json& model, const PageMapping& mapping) {
    if (mapping.IsIdentity()) return;
    for (const char* list : {"regions", "lines"}) {
        if (!model.contains(list) || !model[list].is_array()) continue;
        for (Json& item : model[list]) MapItem(item, mapping);
    }
}

}  // namespace zefseg_tool
