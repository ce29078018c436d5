// ocr_formats.cpp - the recognised page as hOCR and as plain text.
//
// hOCR is XHTML whose elements carry their role in `class` and their
// geometry in `title`: an ocr_page per page, an ocr_carea per text region
// with one ocr_par, an ocr_line per line and an ocrx_word per word, each
// with its "bbox x0 y0 x1 y1" (right and bottom exclusive, as Tesseract
// writes them) and the words with "x_wconf" (0 to 100).  Elements follow
// the reading order of the regions and the order of the lines in them.
#include <algorithm>
#include <cmath>
#include <sstream>

#include <pugixml.hpp>

#include "formats.h"
#include "ocr.h"

namespace zefseg_tool {

namespace {

std::string BboxTitle(const Json& bbox) {
    std::ostringstream s;
    s << "bbox " << bbox.at(0).get<int32_t>() << ' ' << bbox.at(1).get<int32_t>() << ' '
      << bbox.at(2).get<int32_t>() << ' ' << bbox.at(3).get<int32_t>();
    return s.str();
}

int Percent(const Json& item) {
    return static_cast<int>(std::lround(item.value("confidence", 0.0) * 100.0));
}

void Add(pugi::xml_node node, const char* name, const std::string& value) {
    node.append_attribute(name) = value.c_str();
}

}  // namespace

std::string RenderHocr(const std::vector<Json>& pages) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    doc.append_child(pugi::node_doctype)
        .set_value("html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                   "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"");
    pugi::xml_node html = doc.append_child("html");
    html.append_attribute("xmlns") = "http://www.w3.org/1999/xhtml";
    html.append_attribute("xml:lang") = "en";
    html.append_attribute("lang") = "en";
    pugi::xml_node head = html.append_child("head");
    head.append_child("title").text() =
        pages.empty() ? "" : pages[0].value("image", "").c_str();
    pugi::xml_node meta = head.append_child("meta");
    Add(meta, "http-equiv", "Content-Type");
    Add(meta, "content", "text/html;charset=utf-8");
    std::string system = "zefseg";
    if (!pages.empty()) {
        system += " " + pages[0].value("tool", Json::object()).value("version", "");
        const Json& ocr = pages[0].value("ocr", Json::object());
        if (ocr.contains("engine_version")) {
            system += " with tesseract " + ocr.value("engine_version", "");
        }
    }
    meta = head.append_child("meta");
    Add(meta, "name", "ocr-system");
    Add(meta, "content", system);
    meta = head.append_child("meta");
    Add(meta, "name", "ocr-capabilities");
    Add(meta, "content", "ocr_page ocr_carea ocr_par ocr_line ocrx_word ocrp_wconf");
    pugi::xml_node body = html.append_child("body");

    for (size_t k = 0; k < pages.size(); ++k) {
        const Json& page = pages[k];
        const std::string p = std::to_string(k + 1);
        pugi::xml_node pageDiv = body.append_child("div");
        Add(pageDiv, "class", "ocr_page");
        Add(pageDiv, "id", "page_" + p);
        Json pageBox = Json::array({0, 0, page.value("width", 0), page.value("height", 0)});
        // The image name as a quoted hOCR string: quotes and backslashes
        // escaped.
        std::string image;
        for (char c : page.value("image", "")) {
            if (c == '"' || c == '\\') image += '\\';
            image += c;
        }
        Add(pageDiv, "title",
            "image \"" + image + "\"; " + BboxTitle(pageBox) + "; ppageno " + std::to_string(k));
        const Json& lines = page.value("lines", Json::array());
        // A paragraph's lang is one language: the first model of those it
        // was read with (Tesseract's own hOCR names one too).
        const Json& ocr = page.value("ocr", Json::object());
        auto firstModel = [](const std::string& list) { return list.substr(0, list.find('+')); };
        const std::string lang = firstModel(ocr.value("lang", ""));
        const std::string verticalLang = firstModel(ocr.value("vertical_lang", ""));
        int block = 0, lineNo = 0, wordNo = 0;
        for (const Json& region : page.value("regions", Json::array())) {
            if (region.value("type", "") != "text") continue;
            const std::string b = p + "_" + std::to_string(++block);
            const bool vertical = region.value("direction", Json()) == "v";
            // hOCR nests boxes: the area holds its lines even where a line
            // reaches past the region's box by a pixel or two.
            Json box = region.at("bbox");
            for (const Json& index : region.value("lines", Json::array())) {
                const Json& lb = lines.at(index.get<size_t>()).at("bbox");
                for (size_t c = 0; c < 4; ++c) {
                    int32_t v = lb.at(c).get<int32_t>(), u = box.at(c).get<int32_t>();
                    box[c] = c < 2 ? std::min(u, v) : std::max(u, v);
                }
            }
            pugi::xml_node area = pageDiv.append_child("div");
            Add(area, "class", "ocr_carea");
            Add(area, "id", "block_" + b);
            Add(area, "title", BboxTitle(box));
            pugi::xml_node par = area.append_child("p");
            Add(par, "class", "ocr_par");
            Add(par, "id", "par_" + b);
            const std::string& parLang = vertical ? verticalLang : lang;
            if (!parLang.empty()) Add(par, "lang", parLang);
            Add(par, "title", BboxTitle(box));
            for (const Json& index : region.value("lines", Json::array())) {
                const Json& line = lines.at(index.get<size_t>());
                pugi::xml_node span = par.append_child("span");
                Add(span, "class", "ocr_line");
                Add(span, "id", "line_" + p + "_" + std::to_string(++lineNo));
                Add(span, "title",
                    BboxTitle(line.at("bbox")) + (vertical ? "; textangle 90" : ""));
                for (const Json& word : line.value("words", Json::array())) {
                    pugi::xml_node w = span.append_child("span");
                    Add(w, "class", "ocrx_word");
                    Add(w, "id", "word_" + p + "_" + std::to_string(++wordNo));
                    Add(w, "title",
                        BboxTitle(word.at("bbox")) + "; x_wconf " + std::to_string(Percent(word)));
                    w.text() = word.value("text", "").c_str();
                }
            }
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

std::string RenderText(const std::vector<Json>& pages) {
    std::string out;
    for (size_t k = 0; k < pages.size(); ++k) {
        if (k > 0) out += '\f';
        std::string text = PageText(pages[k]);
        if (!text.empty()) out += text + "\n";
    }
    return out;
}

}  // namespace zefseg_tool
