// tool_test_support.h - running the zefseg executable from the tests, and
// writing drawn pages as image files the way scanners and pipelines do.
#pragma once

#include <string>
#include <vector>

#include <leptonica/allheaders.h>

#include "model.h"
#include "page.h"

namespace tooltest {

using zefseg_tool::Json;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    // The non-empty lines of stderr.
    std::vector<std::string> ErrLines() const;
};

// Runs the tool with these arguments (no shell), capturing both streams.
RunResult RunTool(const std::vector<std::string>& args);

// Runs a program by path.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// In a forked child: replaces the process with `program` and `args` (exit
// 127 when it cannot be started).  For tests that set up the child's
// streams, limits or process group themselves before running the tool.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args);

Json ParseJson(const std::string& text);
Json ReadJsonFile(const std::string& path);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& path);  // sorted leaf names

// The folder beside the project with the ground-truth pages and the scoring
// script (ZEFSEG_SHARED_DIR, else ../shared); empty when absent.
std::string SharedDir();
// The PAGE-XML and ALTO schemas, kept with these tests; empty when absent.
std::string SchemaPath(const std::string& name);
// CI=true (or 1): a test that lacks what it needs fails instead of skipping.
bool InCi();
std::string SamplePage();
bool HaveXmllint();
// Validates with xmllint --nonet --schema; returns "" or xmllint's complaint.
std::string ValidateXml(const std::string& file, const std::string& schema);

// Writes `text` to DIR/name; returns the path.
std::string SaveText(const TempDir& dir, const std::string& name, const std::string& text);
// Expects `file` valid against the schema of that name (kept with these
// tests); skips (fails under CI=true) without the schema or xmllint.
void ExpectValidXml(const std::string& file, const std::string& schemaName);

// Drawn pages as Leptonica images, pixel by pixel (independent of the tool's
// own conversion): 1-bit with 1 = ink, or 8-bit grey with ink 0 and paper 255.
PIX* ToPix1(const zstest::Page& page);
PIX* ToPix8(const zstest::Page& page);
// Owns a Leptonica image for as long as a test needs it.
struct PixHolder {
    explicit PixHolder(PIX* p) : pix(p) {}
    ~PixHolder() { pixDestroy(&pix); }
    PixHolder(const PixHolder&) = delete;
    PixHolder& operator=(const PixHolder&) = delete;
    PIX* pix;
};
// Writes with a Leptonica format (IFF_PNG, IFF_TIFF_G4, ...); true on success.
bool WritePix(PIX* pix, const std::string& path, int format, int dpi = 0);
// Writes the pages as one bilevel (G4) TIFF file, one directory a page, in
// order; true on success.
bool WriteTiffPages(const std::vector<zstest::Page>& pages, const std::string& path);
// Reads a 1-bit image back as a page (1 = ink); a page of 0 x 0 on failure.
zstest::Page ReadPage(const std::string& path);

// An asymmetric page: distinct marks at the left edge, at byte and word
// boundaries and at the right edge, so that any mirroring, byte swap or bit
// shift of the rows changes it.
zstest::Page AsymmetricPage();

// Tests whose result depends on an export that still returns a placeholder
// skip with this note, unless ZEFSEG_STRICT_TOOL_TESTS=1 makes them fail.
bool StrictLibraryTests();

}  // namespace tooltest

// Skips (or, in strict mode, fails) a test whose result waits for an export.
#define WAITS_FOR(exportName, placeholderSeen)                                          \
    do {                                                                                \
        if (placeholderSeen) {                                                          \
            if (::tooltest::StrictLibraryTests()) {                                     \
                FAIL() << exportName << " still gives a placeholder result";            \
            }                                                                           \
            GTEST_SKIP() << "waits for " << exportName << " (placeholder result)";      \
        }                                                                               \
    } while (0)

// Skips a test that lacks something it needs, saying what (the reason shows
// in the run's summary of skipped tests); under CI=true it fails instead.
#define SKIP_UNLESS(available, why)                                                     \
    do {                                                                                \
        if (!(available)) {                                                             \
            if (::tooltest::InCi()) {                                                   \
                FAIL() << (why) << " (CI=true: a test may not skip)";                   \
            }                                                                           \
            GTEST_SKIP() << (why);                                                      \
        }                                                                               \
    } while (0)
