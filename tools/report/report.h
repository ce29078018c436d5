// report.h - a browsable report of a batch: OUT/report/index.html with a
// card per page, and a view of each page with its regions and lines drawn
// over it.  Plain files that any browser opens from disk, no server and no
// network: the data each page needs is written into the page itself.
#pragma once

#include <string>

namespace zefseg_tool::report {

struct ReportOptions {
    std::string outDir;  // a folder written by --out-dir: index.json and the results
    int jobs = 1;        // pages prepared at once (threads)
    bool quiet = false;  // no closing line on stderr
};

// Writes OUT/report from OUT/index.json, the result files beside it and the
// input images they name.  A page whose image or result cannot be read gets
// a card and a view that say so; the report goes on.  Returns 0, or 1 after
// printing a one-line reason when there is no batch to report on.
int WriteReport(const ReportOptions& options);

}  // namespace zefseg_tool::report
