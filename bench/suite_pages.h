// suite_pages.h - the drawn pages of the benchmark suite: the kinds of page
// users feed the library (dense text, two columns under a heading, a ruled
// form, a large table, vertical text, a blank sheet) and the two worst
// cases they produce (a noisy scan with hundreds of thousands of specks, a
// dark halftone picture over most of the sheet), each drawn on A4 at any
// resolution with every length scaled to it, so that the same page is seen
// at 150, 300 and 600 dpi.  Two more series show cost growth: dense text on
// larger and larger sheets at 300 dpi, and A4 text under more and more
// specks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page.h"

namespace zsbench {

// The kinds of page, in the order the reports list them.
enum class Kind { Dense, TwoColumn, Form, Table, Vertical, Blank, Skewed, Noisy, Halftone };

// Short names used in benchmark names and the CSV ("dense", "noisy", ...).
const char* KindName(Kind kind);
const std::vector<Kind>& AllKinds();
// True for the pages of ordinary text whose cost must grow no faster than
// their area.
bool IsTextKind(Kind kind);

// Paper sizes of the size series, A6 to A2.
struct Paper {
    const char* name;
    int32_t widthMm, heightMm;
};
const std::vector<Paper>& Papers();

// One drawn page and what the reports need to know of it.
struct SuitePage {
    std::string name;  // "dense", "dense-A3", "noisy-100k", ...
    int32_t dpi = 300;
    zstest::Page page{0, 0};
    int64_t components = 0;  // 8-connected ink components
    int64_t inkPixels = 0;

    // Bytes of the page as a bilevel image with 32-bit aligned rows.
    int64_t BilevelBytes() const {
        return static_cast<int64_t>(page.stride()) * page.height();
    }
};

// The page of a kind on A4 at a resolution, drawn on first use and kept.
const SuitePage& GetPage(Kind kind, int32_t dpi);
// Dense one-column text on a paper of the size series, at 300 dpi.
const SuitePage& GetSizedPage(const Paper& paper);
// The dense A4 300 dpi page under `specks` specks and small marks.
const SuitePage& GetSpeckledPage(int32_t specks);
// The speck counts of the speck series.
const std::vector<int32_t>& SpeckCounts();

// Drawing without the cache (the page alone), for programs that want one
// page and no more.
zstest::Page DrawPage(Kind kind, int32_t dpi);

// Number of 8-connected ink components of a page.
int64_t CountComponents(const zstest::Page& page);

}  // namespace zsbench
