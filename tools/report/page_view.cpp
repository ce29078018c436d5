// page_view.cpp - the view of one page: its picture with an SVG overlay of
// the regions (outlined in their kind's colour and dashes, numbered in
// reading order) and the text lines, a switch per layer, the facts of the
// page, and a table of its regions.
//
// The overlay is written out as SVG elements, one per region and per line,
// in the page's own pixel coordinates (the SVG's viewBox is the page), so it
// lines up at every zoom and shows even with scripts off.  The script only
// adds hovering, zoom, layer switches and keys.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "html.h"
#include "report_internal.h"

namespace zefseg_tool::report {

namespace {

// Writes the HTML view of one page from its Entry. PageViewHtml sets the order: pager, toolbar,
// picture with Overlay, Facts, the page's text, legend, RegionTable, and last PageData as embedded
// JSON. A region is known by its place in the model's array: Overlay and RegionTable write it as
// data-r, and PageData keeps the same order, so none of the three may renumber regions on its own.
// Boxes are left, top, right, bottom in page pixels, read through ReadBox. An entry whose model is
// not an object counts as an empty one, so its page is still written.
struct BoxValues {
    int64_t l = 0, t = 0, r = 0, b = 0;
};

// On false the output keeps what it held, so callers must not draw it. A missing bbox arrives here
// as null and fails the array test. Fractions are cut off, not rounded: 10.7 becomes 10.
bool ReadBox(const Json& bbox, BoxValues* out) {
    if (!bbox.is_array() || bbox.size() != 4) return false;
    for (const auto& v : bbox) {
        if (!v.is_number()) return false;
    }
    out->l = bbox[0].get<int64_t>();
    out->t = bbox[1].get<int64_t>();
    out->r = bbox[2].get<int64_t>();
    out->b = bbox[3].get<int64_t>();
    return true;
}

std::string BoxText(const BoxValues& b) {
    return std::to_string(b.l) + ", " + std::to_string(b.t) + ", " + std::to_string(b.r) + ", " +
           std::to_string(b.b);
}

// Right and bottom are exclusive: l = 100 and r = 300 give width 200. The floor of 1 keeps an
// empty or reversed box visible, as SVG draws nothing for zero width and allows no negative one.
void RectAttrs(std::ostringstream& out, const BoxValues& b) {
    out << " x=\"" << b.l << "\" y=\"" << b.t << "\" width=\"" << std::max<int64_t>(1, b.r - b.l)
        << "\" height=\"" << std::max<int64_t>(1, b.b - b.t) << "\"";
}

// The model counts order from 0 and people from 1: order 0 gives "1". Without an integer order the
// place in the array stands in, so index 4 gives "5".
std::string Ordinal(const Json& region, size_t fallback) {
    const Json& order = region.value("order", Json());
    return std::to_string((order.is_number_integer() ? order.get<int64_t>()
                                                     : static_cast<int64_t>(fallback)) + 1);
}

// The data the script shows on hover: a lean copy of the model.
Json PageData(const Entry& e) {
    Json data;
    data["name"] = e.name;
    data["width"] = e.width;
    data["height"] = e.height;
    Json regions = Json::array();
    // This is a copy: mixing the member with a temporary makes a new value, which the const
    // reference keeps alive to the end of the function.
    const Json& model = e.model.is_object() ? e.model : Json::object();
    const Json& found = model.value("regions", Json::array());
    for (size_t i = 0; i < found.size(); ++i) {
        const Json& r = found[i];
        const int kind = KindOf(r);
        // Absent fields become null, or 0 for the line count, so the script finds the same keys in
        // every region. Only the number of a region's lines is stored, as the lines follow in
        // their own array.
        regions.push_back({{"id", r.value("id", Json())},
                           {"kind", kKinds[kind].label},
                           {"key", kKinds[kind].key},
                           {"library_kind", r.value("kind", Json())},
                           {"bbox", r.value("bbox", Json())},
                           {"order", r.value("order", Json())},
                           {"lines", r.value("lines", Json::array()).size()},
                           {"text", r.value("text", Json())}});
    }
    Json lines = Json::array();
    for (const auto& l : model.value("lines", Json::array())) {
        lines.push_back({{"id", l.value("id", Json())},
                         {"bbox", l.value("bbox", Json())},
                         {"direction", l.value("direction", Json())},
                         {"region", l.value("region", Json())},
                         {"score", l.value("score", Json())},
                         {"kind", l.value("kind", Json())},
                         {"text", l.value("text", Json())}});
    }
    data["regions"] = std::move(regions);
    data["lines"] = std::move(lines);
    return data;
}

void Overlay(std::ostringstream& out, const Entry& e) {
    const Json& model = e.model.is_object() ? e.model : Json::object();
    const Json& regions = model.value("regions", Json::array());
    const Json& lines = model.value("lines", Json::array());
    // A page without a known size still needs a viewBox, and a zero side would switch off drawing.
    const int32_t w = std::max(1, e.width), h = std::max(1, e.height);
    // Without "none" the browser would keep the ratio and leave margins whenever the element's
    // shape differs a little from the page's, which would shift the boxes.
    out << "<svg id=\"overlay\" class=\"overlay\" viewBox=\"0 0 " << w << " " << h
        << "\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" << regions.size()
        << " regions and " << lines.size() << " text lines\">\n";
    out << "<g id=\"layer-regions\" class=\"layer\">\n";
    for (size_t i = 0; i < regions.size(); ++i) {
        BoxValues b;
        if (!ReadBox(regions[i].value("bbox", Json()), &b)) continue;
        out << "<rect class=\"region k-" << kKinds[KindOf(regions[i])].key << "\" data-r=\"" << i
            << "\"";
        RectAttrs(out, b);
        out << "></rect>\n";
    }
    out << "</g>\n<g id=\"layer-lines\" class=\"layer\">\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        BoxValues b;
        if (!ReadBox(lines[i].value("bbox", Json()), &b)) continue;
        out << "<rect class=\"line\" data-l=\"" << i << "\"";
        RectAttrs(out, b);
        out << "></rect>\n";
    }
    // Reading-order numbers: a label in the region's top-left corner, sized
    // to the page so that it reads at the fitted zoom.
    const int64_t font = std::max<int64_t>(12, std::max(w, h) / 70);  // page pixels
    // The numbers come last because later SVG elements paint over earlier ones; the group's font
    // size applies to each label in it.
    out << "</g>\n<g id=\"layer-order\" class=\"layer\" font-size=\"" << font << "\">\n";
    for (size_t i = 0; i < regions.size(); ++i) {
        BoxValues b;
        if (!ReadBox(regions[i].value("bbox", Json()), &b)) continue;
        const std::string number = Ordinal(regions[i], i);
        // The width is estimated as six tenths of the font size per character plus half a size of
        // padding. On a page whose longer side is 3508 pixels the font is 3508 / 70 = 50, so "12"
        // gets 30 * 2 + 25 = 85 wide and 50 * 5 / 4 = 62 high.
        const int64_t labelW = font * 6 / 10 * static_cast<int64_t>(number.size()) + font / 2;
        const int64_t labelH = font * 5 / 4;
        out << "<g class=\"order k-" << kKinds[KindOf(regions[i])].key << "\" data-r=\"" << i
            << "\"><rect x=\"" << b.l << "\" y=\"" << b.t << "\" width=\"" << labelW
            << "\" height=\"" << labelH << "\"></rect><text x=\"" << b.l + labelW / 2
            << "\" y=\"" << b.t + font << "\">" << number << "</text></g>\n";
    }
    out << "</g>\n</svg>\n";
}

void RegionTable(std::ostringstream& out, const Entry& e) {
    const Json& model = e.model.is_object() ? e.model : Json::object();
    const Json& regions = model.value("regions", Json::array());
    if (regions.empty()) {
        // The first text means that the model holds no regions, the second that there is no model
        // to look in.
        out << "<p class=\"none\">" << (e.model.is_object() ? "No regions." : "No regions to show.")
            << "</p>\n";
        return;
    }
    out << "<table class=\"regions\" id=\"region-table\">\n<thead><tr><th scope=\"col\">#</th>"
           "<th scope=\"col\">Kind</th><th scope=\"col\">Box (l, t, r, b)</th>"
           "<th scope=\"col\">Size</th><th scope=\"col\">Lines</th></tr></thead>\n<tbody>\n";
    for (size_t i = 0; i < regions.size(); ++i) {
        const Json& r = regions[i];
        BoxValues b;
        const bool box = ReadBox(r.value("bbox", Json()), &b);
        const int kind = KindOf(r);
        // A row is written even when the box could not be read, with blank cells, so the table
        // also lists regions that the overlay leaves out. The tabindex lets the keyboard reach
        // each row.
        out << "<tr data-r=\"" << i << "\" tabindex=\"0\"><td>" << Ordinal(r, i) << "</td><td>"
            << KindSwatch(kind) << Html(kKinds[kind].label) << "</td><td>"
            << (box ? BoxText(b) : "") << "</td><td>"
            << (box ? std::to_string(b.r - b.l) + " × " + std::to_string(b.b - b.t) : "")
            << "</td><td>" << r.value("lines", Json::array()).size() << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

void Facts(std::ostringstream& out, const Entry& e) {
    out << "<dl class=\"facts\">\n";
    out << "<dt>Status</dt><dd><span class=\"status s-" << Html(e.status) << "\">"
        << Html(e.status) << "</span></dd>\n";
    if (!e.message.empty()) out << "<dt>Message</dt><dd class=\"message\">" << Html(e.message) << "</dd>\n";
    if (e.width > 0) {
        out << "<dt>Size</dt><dd>" << e.width << " × " << e.height << " px";
        // The test also guards the next line: on a const object, [] needs a key that exists.
        // dump() then writes the number as JSON does, 300 and not 300.000000.
        if (e.model.is_object() && e.model.value("dpi", Json()).is_number()) {
            out << ", " << e.model["dpi"].dump() << " dpi";
        }
        out << "</dd>\n";
    }
    out << "<dt>Skew</dt><dd>" << (e.skew ? Fixed(*e.skew, 2) + "°" : "none found") << "</dd>\n";
    out << "<dt>Time</dt><dd>" << FormatSeconds(e.seconds) << "</dd>\n";
    out << "<dt>Regions</dt><dd>" << e.regions;
    for (int k = 0; k < kKindCount; ++k) {
        if (e.kinds[static_cast<size_t>(k)] == 0) continue;
        out << " <span class=\"count\">" << KindSwatch(k) << e.kinds[static_cast<size_t>(k)] << " "
            << Html(kKinds[k].label) << "</span>";
    }
    out << "</dd>\n<dt>Lines</dt><dd>" << e.lines << "</dd>\n";
    out << "<dt>Image</dt><dd class=\"path\">" << Html(e.input);
    // The number is printed as it is, so e.page has to count from 1, unlike a region's order.
    if (e.pageCount > 1) out << ", page " << e.page << " of " << e.pageCount;
    out << "</dd>\n";
    if (!e.result.empty()) {
        // The result path starts at the folder that holds the report: one ../ leaves the page's
        // folder, the second the report's. fullHref below has no prefix, so it starts at the
        // page's own folder.
        out << "<dt>Result</dt><dd><a href=\"../../" << Html(UrlPath(e.result)) << "\">"
            << Html(e.result) << "</a></dd>\n";
    }
    if (!e.fullHref.empty()) {
        out << "<dt>Full size</dt><dd><a id=\"full-link\" href=\"" << Html(UrlPath(e.fullHref))
            << "\">the page at full resolution</a></dd>\n";
    }
    if (!e.note.empty()) out << "<dt>Note</dt><dd class=\"note\">" << Html(e.note) << "</dd>\n";
    out << "</dl>\n";
}

}  // namespace

std::string PageViewHtml(const std::vector<Entry>& entries, size_t i, const std::string& title) {
    const Entry& e = entries[i];
    std::ostringstream out;
    out << HtmlHead(e.name + " — " + title, "../");
    out << "<body class=\"page-view\">\n<header class=\"bar\">\n<nav class=\"pager\" "
           "aria-label=\"Pages\">\n<a id=\"to-index\" href=\"../index.html\">All pages</a>\n";
    auto neighbour = [&](const char* id, const char* rel, const char* label, bool has, size_t k) {
        if (has) {
            // pageFile is relative to the index, but page views link to each other from inside
            // their own folder, so the six characters of the folder prefix are cut. A pageFile
            // shorter than six makes substr throw.
            out << "<a id=\"" << id << "\" rel=\"" << rel << "\" href=\""
                << Html(UrlPath(entries[k].pageFile.substr(6))) << "\">" << label << "</a>\n";
        } else {
            out << "<span id=\"" << id << "\" class=\"disabled\">" << label << "</span>\n";
        }
    };
    // For the first page i - 1 wraps to a huge number, but has is false then and k is not used.
    neighbour("prev", "prev", "← Previous", i > 0, i - 1);
    out << "<span class=\"position\" id=\"position\">" << i + 1 << " / " << entries.size()
        << "</span>\n";
    neighbour("next", "next", "Next →", i + 1 < entries.size(), i + 1);
    out << "</nav>\n<h1 id=\"page-name\">" << Html(e.name) << "</h1>\n<span class=\"status s-"
        << Html(e.status) << "\">" << Html(e.status) << "</span>\n</header>\n";

    out << "<main class=\"view\">\n<section class=\"stage-wrap\" aria-label=\"Page\">\n";
    // Each data-layer names the id of the element it switches: page-img below and the three groups
    // of Overlay. Renaming an id means changing it here too.
    out << "<div class=\"toolbar\" role=\"toolbar\" aria-label=\"Layers and zoom\">\n"
           "<fieldset class=\"layers\"><legend>Layers</legend>\n"
           "<label><input type=\"checkbox\" id=\"show-image\" data-layer=\"page-img\" checked> "
           "Page <kbd>i</kbd></label>\n"
           "<label><input type=\"checkbox\" id=\"show-regions\" data-layer=\"layer-regions\" "
           "checked> Regions <kbd>r</kbd></label>\n"
           "<label><input type=\"checkbox\" id=\"show-order\" data-layer=\"layer-order\" checked> "
           "Reading order <kbd>o</kbd></label>\n"
           "<label><input type=\"checkbox\" id=\"show-lines\" data-layer=\"layer-lines\" checked> "
           "Text lines <kbd>l</kbd></label>\n</fieldset>\n"
           "<div class=\"zoom\"><button type=\"button\" id=\"zoom-out\" title=\"Zoom out (−)\">−"
           "</button><button type=\"button\" id=\"zoom-fit\" title=\"Fit (0)\">Fit</button>"
           "<button type=\"button\" id=\"zoom-full\" title=\"Full resolution (1)\">100%</button>"
           "<button type=\"button\" id=\"zoom-in\" title=\"Zoom in (+)\">+</button>"
           "<output id=\"zoom-level\"></output></div>\n</div>\n";
    // The aspect ratio gives the canvas the page's shape before the picture has loaded, or when
    // there is none, so the overlay keeps its proportions.
    out << "<div class=\"stage\" id=\"stage\">\n<div class=\"canvas\" id=\"canvas\" data-w=\""
        << std::max(1, e.width) << "\" data-h=\"" << std::max(1, e.height)
        << "\" style=\"aspect-ratio: " << std::max(1, e.width) << " / " << std::max(1, e.height)
        << "\">\n";
    if (!e.view.empty()) {
        out << "<img id=\"page-img\" src=\"../" << Html(UrlPath(e.view)) << "\" data-view=\"../"
            << Html(UrlPath(e.view)) << "\" data-full=\"" << Html(UrlPath(e.fullHref))
            << "\" data-view-width=\"" << e.viewW << "\" width=\"" << e.viewW << "\" height=\""
            << e.viewH << "\" alt=\"The page " << Html(e.name) << "\">\n";
    } else {
        out << "<div id=\"page-img\" class=\"no-image\">" << Html(e.note.empty() ? "No image" : e.note)
            << "</div>\n";
    }
    Overlay(out, e);
    out << "</div>\n</div>\n<div id=\"tooltip\" class=\"tooltip\" role=\"tooltip\" hidden></div>\n"
           "</section>\n";

    out << "<aside class=\"side\">\n";
    Facts(out, e);
    out << "<section class=\"hover-info\" aria-live=\"polite\"><h2>Under the pointer</h2>"
           "<div id=\"info\" class=\"info\">Point at a region or a line.</div></section>\n";
    // The text read from the page (zefseg ocr), in reading order.
    const Json& model = e.model.is_object() ? e.model : Json::object();
    if (model.contains("text") && model["text"].is_string()) {
        // A reference into model, so a long text is not copied; model outlives it. An empty text
        // still gets a panel, a missing one does not.
        const std::string& text = model["text"].get_ref<const std::string&>();
        out << "<section class=\"text-panel\"><h2>Text</h2>\n<pre id=\"page-text\" "
               "class=\"page-text\">"
            << (text.empty() ? std::string("(no text)") : Html(text)) << "</pre></section>\n";
    }
    out << LegendHtml(true);
    out << "<section><h2>Regions in reading order</h2>\n";
    RegionTable(out, e);
    out << "</section>\n<p class=\"keys\"><kbd>←</kbd> <kbd>→</kbd> or <kbd>p</kbd> <kbd>n</kbd> "
           "previous and next page · <kbd>+</kbd> <kbd>−</kbd> <kbd>0</kbd> <kbd>1</kbd> zoom · "
           "<kbd>i</kbd> <kbd>r</kbd> <kbd>o</kbd> <kbd>l</kbd> layers · <kbd>Esc</kbd> all "
           "pages</p>\n</aside>\n</main>\n";
    // The browser does not decode character references inside a script element, so Html would
    // spoil the JSON and ScriptJson is used. The data must come before page.js, which runs as soon
    // as it is parsed.
    out << "<script id=\"page-data\" type=\"application/json\">" << ScriptJson(PageData(e))
        << "</script>\n<script src=\"../assets/page.js\"></script>\n</body>\n</html>\n";
    return out.str();
}

}  // namespace zefseg_tool::report
