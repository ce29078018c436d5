// formats.cpp - writers of the result model in the exchange formats of OCR
// pipelines.
//
// PAGE-XML describes one page per file with polygons; a box becomes the four
// corners of its pixels, last column and row included (right - 1, bottom - 1).
// ALTO describes one or more pages with HPOS, VPOS, WIDTH and HEIGHT in
// pixels.  Both carry the reading order the library gave: PAGE in a
// ReadingOrder of RegionRefIndexed, ALTO in a ReadingOrder OrderedGroup of
// ElementRef, and the blocks themselves are written in that order too.
// Neither format has a field for the library's line scores or component
// boxes; those stay in the JSON.  A line's baseline goes to PAGE's Baseline
// and ALTO's BASELINE, both as "x1,y1 x2,y2".
#include "formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include <pugixml.hpp>

namespace zefseg_tool {



namespace {

// The page image as the XML file should name it: relative to the folder the
// XML is written to (so that the XML resolves from its own place), as typed
// when it goes to standard output, and with "#page=N" for a page of a
// multi-page file when `withPage`.
std::string ImageReference(const Json& page, const std::string& xmlPath, bool withPage) {
    namespace fs = std::filesystem;
    std::string image = page.value("image", "");
    if (!xmlPath.empty() && xmlPath != "-" && !image.empty() && image != "-") {
        std::error_code ec;
        fs::path img = fs::absolute(image, ec).lexically_normal();
        fs::path dir = fs::absolute(xmlPath, ec).lexically_normal().parent_path();
        fs::path rel = img.lexically_relative(dir);
        if (!ec && !rel.empty()) image = rel.generic_string();
    }
    if (withPage && page.value("pages", 1) > 1) {
        image += "#page=" + std::to_string(page.value("page", 1));
    }
    return image;
}

constexpr const char* kPageNamespace =
    "http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15";
constexpr const char* kAltoNamespace = "http://www.loc.gov/standards/alto/ns-v4#";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

struct Rect {
    int32_t l, t, r, b;
};

Rect RectOf(const Json& bbox) {
    return Rect{bbox.at(0).get<int32_t>(), bbox.at(1).get<int32_t>(), bbox.at(2).get<int32_t>(),
                bbox.at(3).get<int32_t>()};
}

std::string Points(const Json& bbox) {
    Rect r = RectOf(bbox);
    int32_t x1 = std::max(r.l, r.r - 1), y1 = std::max(r.t, r.b - 1);
    std::ostringstream s;
    s << r.l << ',' << r.t << ' ' << x1 << ',' << r.t << ' ' << x1 << ',' << y1 << ' ' << r.l
      << ',' << y1;
    return s.str();
}

// A polyline of the result model ([[x, y], ...]) as "x1,y1 x2,y2 ...".
std::string PolylinePoints(const Json& points) {
    std::ostringstream s;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) s << ' ';
        s << points[i].at(0).get<int32_t>() << ',' << points[i].at(1).get<int32_t>();
    }
    return s.str();
}

// The outline of an item: its exact polygon when it has one (a box of a
// straightened page, mapped back), else the corners of its box.
std::string Outline(const Json& item) {
    const Json& polygon = item.value("polygon", Json());
    if (polygon.is_array() && polygon.size() >= 3) return PolylinePoints(polygon);
    return Points(item.at("bbox"));
}

std::string ToString(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

pugi::xml_document NewDocument() {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return doc;
}

// Lines the result does not place in a region (the lines subcommand) are
// gathered into one region per direction, since both formats keep lines
// inside text blocks.
std::vector<Json> RegionsWithLooseLines(const Json& page) {
    std::vector<Json> regions;
    for (const auto& r : page.value("regions", Json::array())) regions.push_back(r);
    std::map<std::string, Json> loose;  // direction -> region
    const Json& lines = page.value("lines", Json::array());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].value("region", Json()).is_null()) continue;
        std::string dir = lines[i].value("direction", "h");
        Json& reg = loose[dir];
        Rect lr = RectOf(lines[i].at("bbox"));
        if (reg.is_null()) {
            reg = {{"id", "lines_" + dir}, {"type", "text"}, {"direction", dir},
                   {"bbox", Json::array({lr.l, lr.t, lr.r, lr.b})}, {"lines", Json::array()}};
        } else {
            Rect u = RectOf(reg["bbox"]);
            reg["bbox"] = Json::array({std::min(u.l, lr.l), std::min(u.t, lr.t),
                                       std::max(u.r, lr.r), std::max(u.b, lr.b)});
        }
        reg["lines"].push_back(i);
    }
    for (auto& [dir, reg] : loose) {
        reg["order"] = regions.size();
        regions.push_back(reg);
    }
    return regions;
}

// A measurement as an attribute value: four decimals at most, no trailing
// zeros (pugixml would print every digit of the double).
std::string Decimal(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// "p1" for the first page.
std::string AltoPageId(size_t index) {
    std::string id("p");
    id += std::to_string(index + 1);
    return id;
}

// What the recogniser read, where the result has it: PAGE's TextEquiv with
// its confidence.
void AppendTextEquiv(pugi::xml_node node, const Json& item) {
    if (!item.contains("text") || !item["text"].is_string()) return;
    pugi::xml_node equiv = node.append_child("TextEquiv");
    if (item.value("confidence", Json()).is_number()) {
        equiv.append_attribute("conf") = Decimal(item["confidence"].get<double>()).c_str();
    }
    equiv.append_child("Unicode").text() = item["text"].get_ref<const std::string&>().c_str();
}

std::string TypeOf(const Json& region) { return region.value("type", "other"); }

bool IsVertical(const Json& region) {
    return region.value("direction", Json()) == "v";
}

// Separators lie between the regions of the reading order, not in it.
bool IsOrdered(const Json& region) { return TypeOf(region) != "separator"; }

// The thin rectangle a separator covers, from its end points and its
// thickness, as PAGE points.
std::string SeparatorPoints(const Json& r) {
    const Json& ends = r.value("ends", Json());
    if (!ends.is_array() || ends.size() != 2) return Outline(r);
    const double x1 = ends[0].at(0).get<double>(), y1 = ends[0].at(1).get<double>();
    const double x2 = ends[1].at(0).get<double>(), y2 = ends[1].at(1).get<double>();
    const double len = std::hypot(x2 - x1, y2 - y1);
    const double half = std::max(0.5, r.value("thickness", 1.0) / 2.0);
    const double nx = len > 0 ? -(y2 - y1) / len * half : 0.0;
    const double ny = len > 0 ? (x2 - x1) / len * half : half;
    auto at = [](double v) { return static_cast<long>(std::lround(std::max(0.0, v))); };
    std::ostringstream s;
    s << at(x1 + nx) << ',' << at(y1 + ny) << ' ' << at(x2 + nx) << ',' << at(y2 + ny) << ' '
      << at(x2 - nx) << ',' << at(y2 - ny) << ' ' << at(x1 - nx) << ',' << at(y1 - ny);
    return s.str();
}

}  // namespace

const char* FormatName(OutputFormat format) {
    switch (format) {
        case OutputFormat::Json: return "json";
        case OutputFormat::Page: return "page";
        case OutputFormat::Alto: return "alto";
        case OutputFormat::Hocr: return "hocr";
        case OutputFormat::Text: return "text";
    }
    return "json";
}

const char* FormatExtension(OutputFormat format) {
    switch (format) {
        case OutputFormat::Json: return ".json";
        case OutputFormat::Page: return ".page.xml";
        case OutputFormat::Alto: return ".alto.xml";
        case OutputFormat::Hocr: return ".hocr";
        case OutputFormat::Text: return ".txt";
    }
    return ".json";
}

std::string TimestampUtc() {
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        long long v = std::strtoll(epoch, &end, 10);
        if (end != epoch && *end == '\0' && v >= 0) now = static_cast<std::time_t>(v);
    }
    std::tm tm {};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string RenderJson(const std::vector<Json>& pages) {
    if (pages.size() == 1) return pages[0].dump(2) + "\n";
    std::string out;
    for (const auto& p : pages) out += p.dump() + "\n";
    return out;
}

std::string RenderPages(OutputFormat format, const std::vector<Json>& pages,
                        const std::string& path) {
    switch (format) {
        case OutputFormat::Json: return RenderJson(pages);
        case OutputFormat::Page:
            return pages.empty() ? std::string() : RenderPageXml(pages[0], path);
        case OutputFormat::Alto: return RenderAlto(pages, path);
        case OutputFormat::Hocr: return RenderHocr(pages);
        case OutputFormat::Text: return RenderText(pages);
    }
    return RenderJson(pages);
}

std::string RenderPageXml(const Json& page, const std::string& xmlPath) {
    pugi::xml_document doc = NewDocument();
    pugi::xml_node root = doc.append_child("PcGts");
    root.append_attribute("xmlns") = kPageNamespace;
    root.append_attribute("xmlns:xsi") = kXsiNamespace;
    root.append_attribute("xsi:schemaLocation") =
        (std::string(kPageNamespace) + " " + kPageNamespace + "/pagecontent.xsd").c_str();

    std::string stamp = TimestampUtc();
    pugi::xml_node meta = root.append_child("Metadata");
    meta.append_child("Creator").text() =
        ("zefseg " + page.value("tool", Json::object()).value("version", "")).c_str();
    meta.append_child("Created").text() = stamp.c_str();
    meta.append_child("LastChange").text() = stamp.c_str();

    pugi::xml_node p = root.append_child("Page");
    p.append_attribute("imageFilename") = ImageReference(page, xmlPath, true).c_str();
    p.append_attribute("imageWidth") = page.value("width", 0);
    p.append_attribute("imageHeight") = page.value("height", 0);
    if (page.value("dpi_source", "") != "default") {
        p.append_attribute("imageXResolution") = page.value("dpi", 0);
        p.append_attribute("imageYResolution") = page.value("dpi", 0);
        p.append_attribute("imageResolutionUnit") = "PPI";
    }
    // PAGE's orientation is the clockwise turn that corrects the skew; lines
    // rising to the right (positive skew) need just that.
    const Json& skew = page.value("skew_deg", Json());
    if (skew.is_number() && skew.get<double>() != 0.0) {
        p.append_attribute("orientation") = Decimal(skew.get<double>()).c_str();
    }

    std::vector<Json> regions = RegionsWithLooseLines(page);
    if (!regions.empty()) {
        pugi::xml_node group = p.append_child("ReadingOrder").append_child("OrderedGroup");
        group.append_attribute("id") = "ro_regions";
        group.append_attribute("caption") = "Regions reading order";
        int index = 0;
        for (const auto& r : regions) {
            if (!IsOrdered(r)) continue;
            pugi::xml_node ref = group.append_child("RegionRefIndexed");
            ref.append_attribute("index") = index++;
            ref.append_attribute("regionRef") = r.value("id", "").c_str();
        }
    }
    const Json& lines = page.value("lines", Json::array());
    for (const auto& r : regions) {
        std::string type = TypeOf(r);
        const char* element = type == "text"    ? "TextRegion"
                              : type == "table" ? "TableRegion"
                              : type == "image" ? "ImageRegion"
                              : type == "separator" ? "SeparatorRegion"
                                                : "UnknownRegion";
        pugi::xml_node reg = p.append_child(element);
        reg.append_attribute("id") = r.value("id", "").c_str();
        if (type == "text") {
            // Vertical text reads top to bottom, its lines (columns) right
            // to left.
            bool vertical = IsVertical(r);
            reg.append_attribute("readingDirection") = vertical ? "top-to-bottom" : "left-to-right";
            reg.append_attribute("textLineOrder") = vertical ? "right-to-left" : "top-to-bottom";
        }
        reg.append_child("Coords").append_attribute("points") =
            (type == "separator" ? SeparatorPoints(r) : Outline(r)).c_str();
        if (type != "text") continue;
        for (const auto& li : r.value("lines", Json::array())) {
            const Json& line = lines.at(li.get<size_t>());
            pugi::xml_node tl = reg.append_child("TextLine");
            tl.append_attribute("id") = line.value("id", "").c_str();
            tl.append_child("Coords").append_attribute("points") = Outline(line).c_str();
            if (line.contains("baseline")) {
                tl.append_child("Baseline").append_attribute("points") =
                    PolylinePoints(line["baseline"]).c_str();
            }
            const Json& words = line.value("words", Json::array());
            for (size_t w = 0; w < words.size(); ++w) {
                pugi::xml_node word = tl.append_child("Word");
                word.append_attribute("id") =
                    (line.value("id", "") + "_w" + std::to_string(w)).c_str();
                word.append_child("Coords").append_attribute("points") =
                    Outline(words[w]).c_str();
                AppendTextEquiv(word, words[w]);
            }
            AppendTextEquiv(tl, line);
        }
        AppendTextEquiv(reg, r);
    }
    return ToString(doc);
}

std::string RenderAlto(const std::vector<Json>& pages, const std::string& xmlPath) {
    pugi::xml_document doc = NewDocument();
    pugi::xml_node root = doc.append_child("alto");
    root.append_attribute("xmlns") = kAltoNamespace;
    root.append_attribute("xmlns:xlink") = "http://www.w3.org/1999/xlink";
    root.append_attribute("xmlns:xsi") = kXsiNamespace;
    root.append_attribute("xsi:schemaLocation") =
        (std::string(kAltoNamespace) + " http://www.loc.gov/alto/v4/alto-4-4.xsd").c_str();
    root.append_attribute("SCHEMAVERSION") = "4.4";

    pugi::xml_node desc = root.append_child("Description");
    desc.append_child("MeasurementUnit").text() = "pixel";
    if (!pages.empty()) {
        // One page of a multi-page file names its page; several pages of a
        // file are told apart by PHYSICAL_IMG_NR.
        desc.append_child("sourceImageInformation").append_child("fileName").text() =
            ImageReference(pages[0], xmlPath, pages.size() == 1).c_str();
    }
    pugi::xml_node proc = desc.append_child("Processing");
    proc.append_attribute("ID") = "zefseg";
    proc.append_child("processingCategory").text() = "contentGeneration";
    proc.append_child("processingDateTime").text() = TimestampUtc().c_str();
    pugi::xml_node sw = proc.append_child("processingSoftware");
    sw.append_child("softwareName").text() = "zefseg";
    if (!pages.empty()) {
        sw.append_child("softwareVersion").text() =
            pages[0].value("tool", Json::object()).value("version", "").c_str();
    }

    std::vector<std::vector<Json>> regionsOfPage;
    bool anyRegion = false;
    for (const auto& page : pages) {
        regionsOfPage.push_back(RegionsWithLooseLines(page));
        anyRegion = anyRegion || !regionsOfPage.back().empty();
    }
    // Element IDs are unique across the document: the page number leads.
    auto blockId = [](size_t pageNo, const Json& r) {
        return AltoPageId(pageNo) + "_" + r.value("id", "");
    };
    if (anyRegion) {
        pugi::xml_node order = root.append_child("ReadingOrder");
        for (size_t k = 0; k < pages.size(); ++k) {
            if (regionsOfPage[k].empty()) continue;
            pugi::xml_node group = order.append_child("OrderedGroup");
            group.append_attribute("ID") = (AltoPageId(k) + "_ro").c_str();
            for (const auto& r : regionsOfPage[k]) {
                if (!IsOrdered(r)) continue;
                pugi::xml_node ref = group.append_child("ElementRef");
                ref.append_attribute("ID") = (blockId(k, r) + "_ref").c_str();
                ref.append_attribute("REF") = blockId(k, r).c_str();
            }
        }
    }

    auto place = [](pugi::xml_node n, const Json& bbox) {
        Rect r = RectOf(bbox);
        n.append_attribute("HPOS") = r.l;
        n.append_attribute("VPOS") = r.t;
        n.append_attribute("WIDTH") = r.r - r.l;
        n.append_attribute("HEIGHT") = r.b - r.t;
    };
    // The exact outline of an item of a straightened page, beside its box.
    auto shape = [](pugi::xml_node n, const Json& item) {
        const Json& polygon = item.value("polygon", Json());
        if (!polygon.is_array() || polygon.size() < 3) return;
        n.append_child("Shape").append_child("Polygon").append_attribute("POINTS") =
            PolylinePoints(polygon).c_str();
    };
    const bool oneFile = std::all_of(pages.begin(), pages.end(), [&](const Json& p) {
        return p.value("image", "") == pages[0].value("image", "");
    });
    pugi::xml_node layout = root.append_child("Layout");
    for (size_t k = 0; k < pages.size(); ++k) {
        const Json& page = pages[k];
        pugi::xml_node p = layout.append_child("Page");
        p.append_attribute("ID") = AltoPageId(k).c_str();
        // Pages of one image file keep their number in it (a page that
        // failed leaves its gap); pages of several files are counted.
        p.append_attribute("PHYSICAL_IMG_NR") =
            oneFile ? page.value("page", static_cast<int>(k + 1)) : static_cast<int>(k + 1);
        p.append_attribute("HEIGHT") = page.value("height", 0);
        p.append_attribute("WIDTH") = page.value("width", 0);
        pugi::xml_node space = p.append_child("PrintSpace");
        place(space, Json::array({0, 0, page.value("width", 0), page.value("height", 0)}));
        const Json& lines = page.value("lines", Json::array());
        for (const auto& r : regionsOfPage[k]) {
            std::string type = TypeOf(r);
            std::string id = blockId(k, r);
            if (type == "text") {
                bool vertical = IsVertical(r);
                pugi::xml_node block = space.append_child("TextBlock");
                block.append_attribute("ID") = id.c_str();
                place(block, r.at("bbox"));
                block.append_attribute("BASEDIRECTION") = vertical ? "ttb" : "ltr";
                shape(block, r);
                int n = 0;
                for (const auto& li : r.value("lines", Json::array())) {
                    const Json& line = lines.at(li.get<size_t>());
                    pugi::xml_node tl = block.append_child("TextLine");
                    tl.append_attribute("ID") = (id + "_l" + std::to_string(n++)).c_str();
                    place(tl, line.at("bbox"));
                    shape(tl, line);
                    if (line.contains("baseline")) {
                        tl.append_attribute("BASELINE") = PolylinePoints(line["baseline"]).c_str();
                    }
                    const Json& words = line.value("words", Json::array());
                    for (size_t w = 0; w < words.size(); ++w) {
                        if (w > 0) {
                            // The space between two words of a line.
                            Rect a = RectOf(words[w - 1].at("bbox")), b = RectOf(words[w].at("bbox"));
                            pugi::xml_node sp = tl.append_child("SP");
                            if (!vertical && b.l > a.r) {
                                sp.append_attribute("HPOS") = a.r;
                                sp.append_attribute("VPOS") = std::min(a.t, b.t);
                                sp.append_attribute("WIDTH") = b.l - a.r;
                            }
                        }
                        pugi::xml_node str = tl.append_child("String");
                        str.append_attribute("ID") =
                            (id + "_l" + std::to_string(n - 1) + "_w" + std::to_string(w)).c_str();
                        place(str, words[w].at("bbox"));
                        str.append_attribute("CONTENT") = words[w].value("text", "").c_str();
                        str.append_attribute("WC") =
                            Decimal(words[w].value("confidence", 0.0)).c_str();
                        shape(str, words[w]);
                    }
                    if (words.empty()) {
                        // A line holds at least one String; without text it
                        // is one empty String over the whole line.
                        pugi::xml_node str = tl.append_child("String");
                        place(str, line.at("bbox"));
                        str.append_attribute("CONTENT") = "";
                    }
                }
            } else if (type == "table") {
                pugi::xml_node block = space.append_child("ComposedBlock");
                block.append_attribute("ID") = id.c_str();
                place(block, r.at("bbox"));
                block.append_attribute("TYPE") = "table";
                shape(block, r);
            } else if (type == "separator") {
                pugi::xml_node block = space.append_child("GraphicalElement");
                block.append_attribute("ID") = id.c_str();
                place(block, r.at("bbox"));
            } else {
                pugi::xml_node block = space.append_child("Illustration");
                block.append_attribute("ID") = id.c_str();
                place(block, r.at("bbox"));
                shape(block, r);
            }
        }
    }
    return ToString(doc);
}

}  // namespace zefseg_tool
