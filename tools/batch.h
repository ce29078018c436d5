// batch.h - many pages through the tool: input expansion, output naming,
// worker processes, progress, and the index of a batch.
//
// The library keeps process-wide state and must not be called from two
// threads, so pages run in worker processes: every page in a fresh fork of
// the tool, at most --jobs of them at a time.  A fresh process per page also
// means a page's result never depends on the pages before it, and a page
// that crashes the analysis is reported as failed while the batch goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis.h"
#include "formats.h"

namespace zefseg_tool {

struct BatchOptions {
    std::vector<std::string> inputs;  // files and folders
    bool recursive = false;           // descend into subfolders of folder inputs
    std::string output;               // -o; empty or "-" for standard output
                                      // (image subcommands: "-" writes the image there)
    std::string outDir;               // --out-dir; one result per page
    OutputFormat format = OutputFormat::Json;
    std::string overlay;              // --overlay FILE
    std::string imageExtension = ".png";  // image results in an output folder
    int jobs = 1;
    double timeoutSeconds = 0;        // per page; 0 for none
    bool quiet = false;               // no progress bar
    bool verbose = false;             // a summary line per page on stderr
    bool overwrite = false;           // --out-dir: redo pages whose result is already there
    int64_t maxPixels = 0;            // refuse larger pages before decoding; 0: no limit
    int64_t memoryBytes = 0;          // budget of the running workers; 0: from the machine
    std::vector<std::string> commandLine;  // recorded in the index
};

// True for the subcommands whose result is an image file.
bool WritesImage(Command command);

// Runs every page; returns the process exit code (0 when every page
// succeeded, 1 when any failed, 2 when the arguments cannot work together,
// 130 when interrupted).
int RunBatch(const BatchOptions& batch, const AnalysisOptions& analysis);

// The name a result gets when several pages share one -o or --overlay path:
// "out.png" for page name "scan-p002" becomes "out-scan-p002.png".
std::string PerPageName(const std::string& path, const std::string& pageName);

}  // namespace zefseg_tool
