// peers_main.cpp - the library beside what users would otherwise pick, on
// the same drawn pages in the same run:
//
//   AutoLayout        Tesseract's layout analysis alone
//                     (TessBaseAPI::AnalyseLayout, automatic segmentation,
//                     no orientation detection, no recognition)
//   AutoDetect 1-bit  Leptonica's pixFindSkew
//   AutoEraseLine     Leptonica's morphological rule removal: openings with
//                     a long horizontal and a long vertical brick, their
//                     union subtracted from the page (pixOpenBrick, and the
//                     composite DWA form pixOpenCompBrickDwa as a second,
//                     faster peer)
//
// Each pair is timed in alternating rounds (ours, theirs, ours, ...) so
// that a change of load on a shared machine falls on both, and the medians
// of the process CPU time give the ratio ours / theirs.  Tesseract is held
// to one thread (OMP_THREAD_LIMIT=1; the program restarts itself with it
// set), as the library runs on one core.
//
// Usage: zefseg_peers [--dpi=300[,150,600]] [--pages=dense,noisy,...]
//                     [--rounds=N] [--csv=FILE]
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "suite_heap.h"
#include "suite_pages.h"
#include "zefseg32.h"

namespace {

using zsbench::Kind;

constexpr int32_t kRegionSlots = 1 << 16;
constexpr double kRoundBudgetSeconds = 1.5;  // per pair and page, beyond the minimum rounds

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// A Leptonica image of the page: the same bits, Leptonica's 32-bit words
// hold the leftmost pixel in their most significant bit.
PIX* ToPix(const zstest::Page& page, int32_t dpi) {
    PIX* pix = pixCreate(page.width(), page.height(), 1);
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int32_t y = 0; y < page.height(); ++y)
        std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(wpl), page.row(y),
                    static_cast<size_t>(wpl) * 4);
    pixEndianByteSwap(pix);
    pixSetResolution(pix, dpi, dpi);
    return pix;
}

// One timed contestant: an optional untimed preparation and the call.
struct Contestant {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> run;
};

struct Result {
    double oursMs = 0, peerMs = 0;
    int rounds = 0;
};

double TimeOnce(Contestant& c) {
    if (c.prepare) c.prepare();
    const double t0 = CpuSeconds();
    c.run();
    return CpuSeconds() - t0;
}

Result Race(Contestant& ours, Contestant& peer, int minRounds) {
    TimeOnce(ours);  // warm caches and lazily built state
    TimeOnce(peer);
    std::vector<double> a, b;
    const double start = CpuSeconds();
    for (int r = 0; r < 50; ++r) {
        a.push_back(TimeOnce(ours));
        b.push_back(TimeOnce(peer));
        if (static_cast<int>(a.size()) >= minRounds && CpuSeconds() - start > kRoundBudgetSeconds) break;
    }
    return {Median(a) * 1e3, Median(b) * 1e3, static_cast<int>(a.size())};
}

// The brick length for rule removal: a rule is a run of at least a sixth
// of an inch, odd so that the brick has a centre.
int32_t BrickLength(int32_t dpi) { return (dpi / 6) | 1; }

struct Row {
    std::string page;
    int32_t dpi;
    std::string exportName, peerName;
    Result r;
    double target;  // the ratio the export should stay under, or 0
};

class Peers {
public:
    Peers() {
        api_.InitForAnalysePage();
        api_.SetVariable("debug_file", "/dev/null");  // no "Detected N diacritics" per page
        api_.SetPageSegMode(tesseract::PSM_AUTO_ONLY);
        regions_.resize(kRegionSlots);
    }
    ~Peers() { api_.End(); }

    void RunPage(Kind kind, int32_t dpi, int minRounds, std::vector<Row>& rows) {
        const zsbench::SuitePage& sp = zsbench::GetPage(kind, dpi);
        const zstest::Page& page = sp.page;
        PIX* pix = ToPix(page, dpi);
        const std::string name = sp.name;

        Contestant layout{"AutoLayout", nullptr, [&] {
                              int32_t both = 0;
                              LayoutParams lp{};
                              lp.width = page.width();
                              lp.height = page.height();
                              lp.bitsPerPixel = 1;
                              lp.rows = page.rows();
                              lp.xDpi = lp.yDpi = dpi;
                              lp.regionCapacity = kRegionSlots;
                              lp.regions = regions_.data();
                              lp.mode = 1;
                              lp.options = &both;
                              AutoLayout(&lp);
                          }};
        Contestant tess{"tesseract AnalyseLayout", nullptr, [&] {
                            api_.SetImage(pix);
                            tesseract::PageIterator* it = api_.AnalyseLayout();
                            delete it;
                            api_.Clear();
                        }};
        rows.push_back({name, dpi, layout.name, tess.name, Race(layout, tess, minRounds), 0.10});

        Contestant detect{"AutoDetect 1-bit", nullptr, [&] {
                              SkewParams sk{};
                              sk.width = page.width();
                              sk.height = page.height();
                              sk.bitsPerPixel = 1;
                              sk.rows = page.rows();
                              AutoDetect(&sk);
                          }};
        Contestant findSkew{"pixFindSkew", nullptr, [&] {
                                l_float32 angle = 0, conf = 0;
                                pixFindSkew(pix, &angle, &conf);
                            }};
        rows.push_back({name, dpi, detect.name, findSkew.name, Race(detect, findSkew, minRounds), 0.35});

        zstest::Page work = page;
        Contestant erase{"AutoEraseLine",
                         [&] { std::memcpy(work.row(0), page.row(0), static_cast<size_t>(sp.BilevelBytes())); },
                         [&] {
                             AutoEraseLine(work.mutableRows(), page.width(), page.height(), 0, 0, 0,
                                           page.width() - 1, page.height() - 1);
                         }};
        const int32_t len = BrickLength(dpi);
        Contestant morph{"morphological removal (pixOpenBrick)", nullptr, [&] { MorphRemove(pix, len, false); }};
        rows.push_back({name, dpi, erase.name, morph.name, Race(erase, morph, minRounds), 0.35});
        Contestant dwa{"morphological removal (pixOpenCompBrickDwa)", nullptr,
                       [&] { MorphRemove(pix, len, true); }};
        rows.push_back({name, dpi, erase.name, dwa.name, Race(erase, dwa, minRounds), 0.0});
        pixDestroy(&pix);
    }

private:
    // Opens with a long horizontal and a long vertical brick, joins the two
    // and subtracts them: what is left is the page without its rules.
    static void MorphRemove(PIX* pix, int32_t len, bool dwa) {
        PIX* h = dwa ? pixOpenCompBrickDwa(nullptr, pix, len, 1) : pixOpenBrick(nullptr, pix, len, 1);
        PIX* v = dwa ? pixOpenCompBrickDwa(nullptr, pix, 1, len) : pixOpenBrick(nullptr, pix, 1, len);
        pixOr(h, h, v);
        PIX* out = pixSubtract(nullptr, pix, h);
        pixDestroy(&out);
        pixDestroy(&v);
        pixDestroy(&h);
    }

    tesseract::TessBaseAPI api_;
    std::vector<LayoutRegion> regions_;
};

std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) if (!item.empty()) out.push_back(item);
    return out;
}

bool Value(const char* arg, const char* key, std::string* out) {
    const size_t n = std::strlen(key);
    if (std::strncmp(arg, key, n) != 0) return false;
    *out = arg + n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // OpenMP reads its limit when the library loads: restart with it set.
    if (std::getenv("OMP_THREAD_LIMIT") == nullptr) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
        std::perror("restart with OMP_THREAD_LIMIT=1");
    }
    std::vector<int32_t> dpis = {300};
    std::vector<Kind> kinds = zsbench::AllKinds();
    int minRounds = 5;
    std::string csvPath, value;
    for (int i = 1; i < argc; ++i) {
        if (Value(argv[i], "--dpi=", &value)) {
            dpis.clear();
            for (const std::string& d : Split(value)) dpis.push_back(std::atoi(d.c_str()));
        } else if (Value(argv[i], "--pages=", &value)) {
            kinds.clear();
            for (const std::string& p : Split(value))
                for (Kind k : zsbench::AllKinds())
                    if (p == zsbench::KindName(k)) kinds.push_back(k);
        } else if (Value(argv[i], "--rounds=", &value)) {
            minRounds = std::max(1, std::atoi(value.c_str()));
        } else if (Value(argv[i], "--csv=", &value)) {
            csvPath = value;
        } else {
            std::fprintf(stderr, "usage: %s [--dpi=300,...] [--pages=dense,...] [--rounds=N] [--csv=FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    HeapUseWarm();  // both sides reuse a warm heap, as the suite's timings do
    setMsgSeverity(L_SEVERITY_NONE);  // Leptonica's warnings on blank pages
    Peers peers;
    std::vector<Row> rows;
    std::printf("%-9s %4s  %-17s %-44s %10s %10s %7s %7s\n", "page", "dpi", "export", "peer", "ours ms",
                "peer ms", "ratio", "target");
    for (int32_t dpi : dpis)
        for (Kind kind : kinds) {
            const size_t first = rows.size();
            peers.RunPage(kind, dpi, minRounds, rows);
            for (size_t i = first; i < rows.size(); ++i) {
                const Row& r = rows[i];
                char target[16] = "-";
                if (r.target > 0) std::snprintf(target, sizeof target, "%.2f", r.target);
                std::printf("%-9s %4d  %-17s %-44s %10.3f %10.3f %7.3f %7s\n", r.page.c_str(), r.dpi,
                            r.exportName.c_str(), r.peerName.c_str(), r.r.oursMs, r.r.peerMs,
                            r.r.oursMs / r.r.peerMs, target);
            }
            std::fflush(stdout);
        }
    if (!csvPath.empty()) {
        FILE* f = std::fopen(csvPath.c_str(), "w");
        if (f == nullptr) {
            std::perror(csvPath.c_str());
            return 1;
        }
        std::fprintf(f, "page,dpi,export,peer,ours_ms,peer_ms,ratio,target_ratio,rounds\n");
        for (const Row& r : rows)
            std::fprintf(f, "%s,%d,%s,%s,%.4f,%.4f,%.4f,%.2f,%d\n", r.page.c_str(), r.dpi, r.exportName.c_str(),
                         r.peerName.c_str(), r.r.oursMs, r.r.peerMs, r.r.oursMs / r.r.peerMs, r.target,
                         r.r.rounds);
        std::fclose(f);
    }
    return 0;
}
