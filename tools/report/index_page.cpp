// index_page.cpp - the report's first page: a card per page of the batch
// with its thumbnail, counts per kind, skew, time and, for a failed page,
// its message; and the controls that sort and filter the cards so that the
// odd pages come first.
//
// The cards carry their numbers in data- attributes and the script sorts
// and filters by them; the index holds no page's regions or lines, and the
// thumbnails load lazily, so a batch of thousands of pages opens at once.
#include <cstdio>
#include <sstream>

#include "html.h"
#include "report_internal.h"

namespace zefseg_tool::report {

// Builds the index page as one string and holds the HTML pieces that page views share with it: the
// head, the kind swatch, the legend and the time format. IndexHtml writes the head and the totals
// from the batch's JSON, then Controls, the legend and one Card per entry. Names, statuses and
// messages go through Html, and links through UrlPath and then Html. The kind keys of kKinds tie
// the parts together: Card writes them as data- attributes, and Controls offers the same keys for
// sorting and filtering, so a new key reaches both.
std::string FormatSeconds(double seconds) {
    if (seconds < 10) return Fixed(seconds, 2) + " s";
    if (seconds < 60) return Fixed(seconds, 1) + " s";
    // Round to whole seconds before splitting, so that minutes and seconds agree: 119.6 becomes
    // 120 and prints 2:00 min. There is no hour field, so 3725 prints 62:05 min.
    const long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld min", s / 60, s % 60);
    return buf;
}

// The title is escaped here, so callers pass it raw; assets is the path from the page to the
// report's folder, empty for the index and "../" for a page view, and is written as it is. The
// body is left for the caller to open.
std::string HtmlHead(const std::string& title, const std::string& assets) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"referrer\" content=\"no-referrer\">\n"
        "<meta name=\"generator\" content=\"zefseg " ZEFSEG_TOOL_VERSION "\">\n"
        "<title>";
    out += Html(title);
    out += "</title>\n<link rel=\"stylesheet\" href=\"" + assets + "assets/report.css\">\n</head>\n";
    return out;
}

// The kind indexes kKinds without a check, so it must lie in 0 to kKindCount - 1. The markup names
// no colour, only the k- class.
std::string KindSwatch(int kind) {
    return std::string("<svg class=\"swatch\" viewBox=\"0 0 28 12\" aria-hidden=\"true\">"
                       "<rect class=\"k-") +
           kKinds[kind].key + "\" x=\"1\" y=\"1\" width=\"26\" height=\"10\"></rect></svg>";
}

std::string LegendHtml(bool withLines) {
    std::string out = "<section class=\"legend\" aria-label=\"Legend\"><h2>Legend</h2><ul>\n";
    for (int k = 0; k < kKindCount; ++k) {
        out += "<li>" + KindSwatch(k) + Html(kKinds[k].label) + "</li>\n";
    }
    if (withLines) {
        out += "<li><svg class=\"swatch\" viewBox=\"0 0 28 12\" aria-hidden=\"true\"><rect "
               "class=\"line\" x=\"1\" y=\"3\" width=\"26\" height=\"6\"></rect></svg>Text line</li>\n";
    }
    out += "</ul></section>\n";
    return out;
}

namespace {

void Card(std::ostringstream& out, const Entry& e) {
    const std::string href = Html(UrlPath(e.pageFile));
    // The data- values are plain numbers, finer than the text shown: a skew of 1.23456 is stored
    // as 1.2346 and shown as 1.23°. With no skew the attribute is empty, which keeps it apart from
    // a measured 0. A status with a space, like the "not run" of the filter, yields two classes,
    // s-not and run.
    out << "<li class=\"card s-" << Html(e.status) << "\" data-i=\"" << e.index
        << "\" data-status=\"" << Html(e.status) << "\" data-seconds=\"" << Fixed(e.seconds, 3)
        << "\" data-regions=\"" << e.regions << "\" data-lines=\"" << e.lines << "\" data-skew=\""
        << (e.skew ? Fixed(*e.skew, 4) : "") << "\"";
    for (int k = 0; k < kKindCount; ++k) {
        out << " data-" << kKinds[k].key << "=\"" << e.kinds[static_cast<size_t>(k)] << "\"";
    }
    // The picture links to the same page as the name below it, so it is kept out of the tab order
    // and hidden from screen readers.
    out << " data-name=\"" << Html(e.name) << "\">\n<a class=\"thumb\" href=\"" << href
        << "\" tabindex=\"-1\" aria-hidden=\"true\">";
    if (!e.thumb.empty()) {
        // The width and height let the browser keep the room free before a lazy picture arrives.
        out << "<img loading=\"lazy\" decoding=\"async\" src=\"" << Html(UrlPath(e.thumb))
            << "\" width=\"" << e.thumbW << "\" height=\"" << e.thumbH << "\" alt=\"\">";
    } else {
        out << "<span class=\"no-image\">No image</span>";
    }
    out << "</a>\n<div class=\"card-body\">\n<a class=\"name\" href=\"" << href << "\">"
        << Html(e.name) << "</a>\n";
    if (e.status != "ok") {
        out << "<span class=\"status s-" << Html(e.status) << "\">" << Html(e.status) << "</span>\n";
    }
    out << "<ul class=\"counts\">";
    for (int k = 0; k < kKindCount; ++k) {
        const int32_t n = e.kinds[static_cast<size_t>(k)];
        // This relies on "other" being the last row of kKinds; the remaining kinds keep an item
        // even at zero, marked by its class.
        if (n == 0 && k == kKindCount - 1) continue;  // "other" only when there is some
        out << "<li class=\"" << (n == 0 ? "zero" : "") << "\" title=\"" << Html(kKinds[k].label)
            << "\">" << KindSwatch(k) << "<span class=\"n\">" << n << "</span> "
            << "<span class=\"what\">" << Html(kKinds[k].label) << "</span></li>";
    }
    out << "</ul>\n<p class=\"facts\"><span>" << e.lines << " lines</span> <span>skew "
        << (e.skew ? Fixed(*e.skew, 2) + "°" : "none") << "</span> <span>"
        << FormatSeconds(e.seconds) << "</span></p>\n";
    if (!e.message.empty()) out << "<p class=\"message\">" << Html(e.message) << "</p>\n";
    if (!e.note.empty()) out << "<p class=\"note\">" << Html(e.note) << "</p>\n";
    out << "</div>\n</li>\n";
}

void Controls(std::ostringstream& out, size_t pages) {
    out << "<section class=\"controls\" aria-label=\"Sort and filter\">\n"
           "<label>Sort <select id=\"sort\">\n"
           "<option value=\"unusual\">Failures, then the most unusual</option>\n"
           "<option value=\"batch\">Batch order</option>\n"
           "<option value=\"slowest\">Slowest first</option>\n"
           "<option value=\"fastest\">Fastest first</option>\n"
           "<option value=\"regions-desc\">Most regions</option>\n"
           "<option value=\"regions-asc\">Fewest regions</option>\n";
    for (int k = 0; k < kKindCount; ++k) {
        out << "<option value=\"" << kKinds[k].key << "\">Most " << Html(kKinds[k].label)
            << "</option>\n";
    }
    out << "<option value=\"lines-desc\">Most lines</option>\n"
           "<option value=\"lines-asc\">Fewest lines</option>\n"
           "<option value=\"skew\">Largest skew</option>\n"
           "<option value=\"name\">Name</option>\n</select></label>\n"
           "<label>Show <select id=\"status\">\n<option value=\"all\">All pages</option>\n"
           "<option value=\"failed\">Failed</option>\n<option value=\"ok\">Succeeded</option>\n"
           "<option value=\"not run\">Not run</option>\n</select></label>\n"
           "<fieldset class=\"kinds\"><legend>With</legend>\n";
    for (int k = 0; k < kKindCount; ++k) {
        out << "<label><input type=\"checkbox\" data-kind=\"" << kKinds[k].key << "\"> "
            << KindSwatch(k) << Html(kKinds[k].label) << "</label>\n";
    }
    // No filter is set at first, so the count starts as, say, 40 of 40 pages.
    out << "<label><input type=\"checkbox\" id=\"no-regions\"> no regions</label>\n</fieldset>\n"
           "<label>Slower than <input id=\"min-seconds\" type=\"number\" min=\"0\" step=\"0.1\" "
           "size=\"5\"> s</label>\n"
           "<label>Name <input id=\"search\" type=\"search\" placeholder=\"part of a name\"></label>\n"
           "<output id=\"shown\" aria-live=\"polite\">"
        << pages << " of " << pages << " pages</output>\n</section>\n";
}

}  // namespace

std::string IndexHtml(const std::vector<Entry>& entries, const Json& index,
                      const std::string& outDirName) {
    std::ostringstream out;
    // A missing command falls back to "layout", but index itself must be a JSON object, since
    // value() throws on other types.
    const std::string command = index.value("command", "layout");
    out << HtmlHead(command + " report of " + outDirName, "");
    out << "<body class=\"index\">\n<header class=\"bar\">\n<h1>" << Html(command)
        << " of <span class=\"path\">" << Html(outDirName) << "</span></h1>\n<p class=\"totals\">";
    const Json& totals = index.value("totals", Json::object());
    // A missing or non-integer count becomes 0, so a batch that lacks the key still gets its line
    // of totals.
    auto total = [&](const char* key) {
        const Json& v = totals.value(key, Json());
        return v.is_number_integer() ? v.get<int64_t>() : 0;
    };
    out << "<span>" << entries.size() << " pages</span> <span class=\"s-ok\">" << total("ok")
        << " ok</span> <span class=\"s-failed\">" << total("failed")
        << " failed</span>";
    if (total("not_run") > 0) out << " <span class=\"s-not\">" << total("not_run") << " not run</span>";
    const Json& seconds = index.value("seconds", Json());
    if (seconds.is_number()) out << " <span>" << FormatSeconds(seconds.get<double>()) << " in all</span>";
    const Json& started = index.value("started", Json());
    if (started.is_string()) out << " <span>started " << Html(started.get<std::string>()) << "</span>";
    // A missing flag counts as complete; only an explicit false shows the warning.
    if (!index.value("complete", true)) out << " <span class=\"s-failed\">incomplete batch</span>";
    out << "</p>\n</header>\n<main>\n";
    Controls(out, entries.size());
    out << LegendHtml(false);
    out << "<ol class=\"cards\" id=\"cards\">\n";
    for (const Entry& e : entries) Card(out, e);
    // The script comes after the cards, so they are in the document when it runs.
    out << "</ol>\n<p class=\"empty\" id=\"empty\" hidden>No page matches.</p>\n</main>\n"
           "<script src=\"assets/index.js\"></script>\n</body>\n</html>\n";
    return out.str();
}

}  // namespace zefseg_tool::report
