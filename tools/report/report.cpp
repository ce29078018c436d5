// report.cpp - writing OUT/report from a finished (or interrupted) batch.
//
// The batch index names every page, its status, message, time and result
// file.  Each page's pictures and view are made on a pool of threads (the
// image library and the JSON reader keep no shared state between pages);
// the index page comes last, when every card's thumbnail size is known.
// Pictures and views left from an earlier report that no page uses any more
// are removed, so the folder always describes the batch as it is.
#include "report.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "atomic_file.h"
#include "messages.h"
#include "html.h"
#include "report_internal.h"

namespace zefseg_tool::report {

namespace fs = std::filesystem;

namespace {

std::string Str(const Json& j, const char* key) {
    const Json& v = j.value(key, Json());
    return v.is_string() ? v.get<std::string>() : std::string();
}

int32_t Int(const Json& j, const char* key, int32_t fallback) {
    const Json& v = j.value(key, Json());
    return v.is_number_integer() ? v.get<int32_t>() : fallback;
}

std::string PageFileName(size_t i, size_t count) {
    const int width = std::max<int>(4, static_cast<int>(std::to_string(count).size()));
    std::string n = std::to_string(i + 1);
    return "pages/p" + std::string(static_cast<size_t>(std::max<int>(0, width - static_cast<int>(n.size()))), '0') +
           n + ".html";
}

std::vector<Entry> ReadEntries(const Json& index, const std::string& outDir) {
    std::vector<Entry> entries;
    const Json& pages = index.value("pages", Json::array());
    if (!pages.is_array()) return entries;
    for (const auto& p : pages) {
        if (!p.is_object()) continue;
        Entry e;
        e.index = entries.size();
        e.name = Str(p, "name");
        e.input = Str(p, "input");
        e.page = Int(p, "page", 1);
        e.pageCount = Int(p, "page_count", 1);
        e.status = Str(p, "status");
        e.message = Str(p, "message");
        const Json& seconds = p.value("seconds", Json());
        e.seconds = seconds.is_number() ? seconds.get<double>() : 0.0;
        e.result = Str(p, "result");
        // Results stay inside the out-dir: a hand-edited index cannot send
        // the report reading elsewhere.
        const fs::path rel = fs::path(e.result).lexically_normal();
        if (rel.is_absolute() || (!rel.empty() && *rel.begin() == "..")) e.result.clear();
        if (!e.result.empty()) e.resultFile = (fs::path(outDir) / rel).string();
        e.summary = p.value("summary", Json::object());
        if (e.summary.is_object() && e.summary.contains("warnings") &&
            e.summary["warnings"].is_array()) {
            for (const Json& w : e.summary["warnings"]) {
                if (!w.is_string()) continue;
                e.note += (e.note.empty() ? "warning: " : "; ") + w.get<std::string>();
            }
        }
        if (e.name.empty()) e.name = e.input.empty() ? "page " + std::to_string(e.index + 1) : e.input;
        entries.push_back(std::move(e));
    }
    for (Entry& e : entries) e.pageFile = PageFileName(e.index, entries.size());
    return entries;
}

void ReadModel(Entry& e) {
    if (e.resultFile.empty() || fs::path(e.resultFile).extension() != ".json") {
        if (!e.result.empty()) e.note = "boxes are drawn from JSON results only";
        return;
    }
    std::ifstream in(e.resultFile, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        e.note = "the result file cannot be read";
        return;
    }
    // The component boxes of the lines (and the recognised words) are most
    // of a result and the report shows none of them: they are skipped as
    // they are read.
    auto skipComponents = [](int, Json::parse_event_t event, Json& parsed) {
        return !(event == Json::parse_event_t::key &&
                 (parsed == "components" || parsed == "words"));
    };
    try {
        e.model = Json::parse(text, skipComponents);
        if (!e.model.is_object()) throw std::runtime_error("not an object");
    } catch (const std::exception&) {
        e.model = Json();
        e.note = "the result file is not a page result";
    }
}

// The CSS variables of each kind, ahead of the style sheet.
std::string KindStyles() {
    std::string css = "/* Region kinds: colour and dash pattern (written by zefseg). */\n";
    for (const KindStyle& k : kKinds) {
        css += std::string(".k-") + k.key + " { --kind: " + k.colour + "; --dash: " + k.dashes +
               "; }\n";
    }
    css += std::string(":root { --line: ") + kLineColour + "; }\n\n";
    return css;
}

void WriteAssets(const std::string& reportDir) {
    MakeDirectories(reportDir + "/assets");
    WriteFileAtomic(reportDir + "/assets/report.css", KindStyles() + kReportCss);
    WriteFileAtomic(reportDir + "/assets/index.js", kIndexJs);
    WriteFileAtomic(reportDir + "/assets/page.js", kPageJs);
}

void PreparePage(std::vector<Entry>& entries, size_t i, const std::string& reportDir,
                 const std::string& title) {
    Entry& e = entries[i];
    ReadModel(e);
    FillCounts(e);
    try {
        MakePictures(e, reportDir);
    } catch (const std::exception& ex) {
        e.note = std::string("no pictures: ") + ex.what();
    }
    // The model is needed only by this page's own view.
    WriteFileAtomic(reportDir + "/" + e.pageFile, PageViewHtml(entries, i, title));
    e.model = Json();
}

// Removes our own files that no page of this report uses.
void RemoveStale(const std::string& reportDir, const std::vector<Entry>& entries) {
    std::set<std::string> keep;
    for (const Entry& e : entries) {
        for (const std::string* f : {&e.thumb, &e.view, &e.full, &e.pageFile}) {
            if (!f->empty()) keep.insert(*f);
        }
    }
    for (const char* folder : {"img", "pages"}) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(fs::path(reportDir) / folder, ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string leaf = it->path().filename().string();
            const std::string rel = std::string(folder) + "/" + leaf;
            const bool ours = folder[0] == 'i' ? leaf.size() == 22 && leaf.ends_with(".png")
                                               : leaf.starts_with("p") && leaf.ends_with(".html");
            std::error_code rc;
            if (ours && !keep.count(rel)) fs::remove(it->path(), rc);
        }
    }
}

// While the pages are read, what the image libraries print (libpng's
// warnings about a colour profile, say, the same for every page of a
// scanner) is held back, and shown once per distinct line at the end.
class HeldStderr {
public:
    HeldStderr() {
        try {
            scratch_ = ScratchFile();
        } catch (const std::exception&) {
            return;
        }
        std::fflush(stderr);
        saved_ = ::dup(2);
        if (saved_ >= 0) ::dup2(scratch_, 2);
    }
    ~HeldStderr() { Release(); }
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;

    void Release() {
        if (saved_ < 0) {
            if (scratch_ >= 0) ::close(scratch_);
            scratch_ = -1;
            return;
        }
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
        std::istringstream in(ReadAllFrom(scratch_));
        ::close(scratch_);
        scratch_ = -1;
        std::vector<std::string> order;
        std::map<std::string, size_t> times;
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            if (times[line]++ == 0) order.push_back(line);
        }
        for (const std::string& line : order) {
            std::string text = "zefseg report: " + Printable(line) +
                               (times[line] > 1 ? " (" + std::to_string(times[line]) + " times)" : "") +
                               "\n";
            std::fputs(text.c_str(), stderr);
        }
    }

private:
    int scratch_ = -1;
    int saved_ = -1;
};

}  // namespace

int WriteReport(const ReportOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    const std::string indexPath = (fs::path(options.outDir) / "index.json").string();
    Json index;
    {
        std::ifstream in(indexPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zefseg report: %s: no batch index here (write one with "
                         "zefseg layout ... --out-dir %s)\n", Printable(indexPath).c_str(),
                         Printable(options.outDir).c_str());
            return 1;
        }
        try {
            index = Json::parse(in);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zefseg report: %s: not a batch index (%s)\n",
                         Printable(indexPath).c_str(), e.what());
            return 1;
        }
    }
    if (!index.is_object()) {
        std::fprintf(stderr, "zefseg report: %s: not a batch index\n", Printable(indexPath).c_str());
        return 1;
    }
    const std::string reportDir = (fs::path(options.outDir) / "report").string();
    std::string outName = fs::path(options.outDir).lexically_normal().filename().string();
    if (outName.empty() || outName == ".") {
        std::error_code ec;
        outName = fs::absolute(options.outDir, ec).lexically_normal().parent_path().filename().string();
    }
    std::vector<Entry> entries = ReadEntries(index, options.outDir);
    const std::string title = index.value("command", "layout") + " report of " + outName;
    try {
        MakeDirectories(reportDir + "/img");
        MakeDirectories(reportDir + "/pages");
        WriteAssets(reportDir);

        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::string failure;
        auto work = [&]() {
            for (size_t i = next++; i < entries.size() && !failed; i = next++) {
                try {
                    PreparePage(entries, i, reportDir, title);
                } catch (const std::exception& e) {
                    // A view that cannot be written means the disk is full
                    // or the folder is gone: no use going on.
                    if (!failed.exchange(true)) failure = e.what();
                }
            }
        };
        const size_t threads = std::clamp<size_t>(static_cast<size_t>(std::max(1, options.jobs)), 1,
                                                  std::max<size_t>(1, entries.size()));
        HeldStderr held;
        std::vector<std::thread> pool;
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        held.Release();
        if (failed) throw std::runtime_error(failure);

        WriteFileAtomic(reportDir + "/index.html", IndexHtml(entries, index, outName));
        RemoveStale(reportDir, entries);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zefseg report: %s\n", Printable(e.what()).c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!options.quiet) {
        std::fprintf(stderr, "zefseg: report of %s in %s/index.html (%.2f s)\n",
                     Count(entries.size(), "page", "pages").c_str(), Printable(reportDir).c_str(),
                     seconds);
    }
    return 0;
}

}  // namespace zefseg_tool::report
