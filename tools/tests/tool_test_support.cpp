// tool_test_support.cpp - process running, files and drawn fixtures for the
// tool's tests.
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tooltest {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X's in place, so the
    // template is copied to a writable buffer that ends in a NUL.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zefseg-tooltest-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The path is empty when mkdtemp failed, and then there is nothing to remove. The error_code
    // overload reports a failed removal in ec instead of throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::vector<std::string> RunResult::ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Runs a program to its end and collects both output streams. They go to files, not pipes, so a
// child that writes a lot cannot block on a full pipe while the parent sits in waitpid. The files
// are read before dir is destroyed on return.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempDir dir;
    std::string outPath = dir / "stdout", errPath = dir / "stderr";
    RunResult r;
    pid_t pid = fork();
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A program that reads standard input meets end of file at once instead of waiting on the
        // terminal.
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        // Does not return: it either replaces the child or ends it, so the child never reaches the
        // parent's code below or the removal of dir.
        ExecProgram(program, args);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        // A death by signal is reported as a shell does it: signal 9 gives 137, while a normal
        // exit keeps its own code.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// Call this only in a forked child, since it ends the process when execv fails. The argv entries
// point into program and args without copying them. _exit skips the exit handlers and stdio
// buffers inherited from the parent, which would otherwise run or be flushed twice.
void ExecProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

RunResult RunTool(const std::vector<std::string>& args) {
    return RunProgram(ZEFSEG_TOOL_PATH, args);
}

Json ParseJson(const std::string& text) { return Json::parse(text); }

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, the same as an
// empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Json ReadJsonFile(const std::string& path) { return Json::parse(ReadFile(path)); }

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // A directory that cannot be opened gives an end iterator, hence an empty list. The iteration
    // order is unspecified, so the names are sorted to let tests compare them.
    for (const auto& e : fs::directory_iterator(path, ec)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string SharedDir() {
    const char* env = std::getenv("ZEFSEG_SHARED_DIR");
    // The environment wins over the path built in. If it names something that is no directory the
    // result is empty, with no second try at the built-in path.
    std::string dir = env && *env ? env : ZEFSEG_TOOL_SHARED_DIR;
    std::error_code ec;
    return fs::is_directory(dir, ec) ? dir : std::string();
}

std::string SchemaPath(const std::string& name) {
    std::string p = std::string(ZEFSEG_TOOL_SCHEMA_DIR) + "/" + name;
    return FileExists(p) ? p : "";
}

bool InCi() {
    const char* v = std::getenv("CI");
    if (!v) return false;
    std::string s(v);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF. "TRUE" and "Yes" count as well.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s == "true" || s == "1" || s == "yes";
}

std::string SamplePage() { return ZEFSEG_SAMPLE_PAGE; }

bool HaveXmllint() { return FileExists("/usr/bin/xmllint"); }

std::string ValidateXml(const std::string& file, const std::string& schema) {
    RunResult r = RunProgram("/usr/bin/xmllint", {"--nonet", "--noout", "--schema", schema, file});
    // An empty string means valid, so comparing the result with "" prints xmllint's messages when
    // a test fails.
    return r.exitCode == 0 ? "" : r.err;
}

std::string SaveText(const TempDir& dir, const std::string& name, const std::string& text) {
    std::string path = dir / name;
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the path is returned.
    std::ofstream(path) << text;
    return path;
}

void ExpectValidXml(const std::string& file, const std::string& schemaName) {
    std::string schema = SchemaPath(schemaName);
    SKIP_UNLESS(!schema.empty(), "schema " + schemaName + " not found");
    SKIP_UNLESS(HaveXmllint(), "xmllint not installed (Debian package libxml2-utils)");
    EXPECT_EQ(ValidateXml(file, schema), "");
}

// pixCreate clears the image, so only ink needs setting. The caller owns the result and must
// destroy it.
PIX* ToPix1(const zstest::Page& page) {
    PIX* pix = pixCreate(page.width(), page.height(), 1);
    for (int32_t y = 0; y < page.height(); ++y) {
        for (int32_t x = 0; x < page.width(); ++x) {
            if (page.Get(x, y)) pixSetPixel(pix, x, y, 1);
        }
    }
    return pix;
}

PIX* ToPix8(const zstest::Page& page) {
    PIX* pix = pixCreate(page.width(), page.height(), 8);
    for (int32_t y = 0; y < page.height(); ++y) {
        for (int32_t x = 0; x < page.width(); ++x) {
            // Grey levels run the other way from 1-bit pixels: ink is 0 and paper 255.
            pixSetPixel(pix, x, y, page.Get(x, y) ? 0 : 255);
        }
    }
    return pix;
}

bool WritePix(PIX* pix, const std::string& path, int format, int dpi) {
    // A dpi of zero or less leaves the resolution of the image as it is.
    if (dpi > 0) pixSetResolution(pix, dpi, dpi);
    return pixWrite(path.c_str(), pix, format) == 0;
}

bool WriteTiffPages(const std::vector<zstest::Page>& pages, const std::string& path) {
    for (size_t i = 0; i < pages.size(); ++i) {
        PixHolder pix(ToPix1(pages[i]));
        // The first page creates or truncates the file and later ones append. With three pages the
        // modes are "w", "a", "a".
        if (pixWriteTiff(path.c_str(), pix.pix, IFF_TIFF_G4, i == 0 ? "w" : "a") != 0) return false;
    }
    return !pages.empty();
}

zstest::Page ReadPage(const std::string& path) {
    PIX* pix = pixRead(path.c_str());
    // An unreadable image comes back as a 0 x 0 page, which callers can test for.
    if (!pix) return zstest::Page(0, 0);
    if (pixGetDepth(pix) != 1) {
        // Values below 128 become ink, so a page drawn by ToPix8 reads back unchanged. The
        // conversion makes a new image, and the one read is freed here.
        PIX* b = pixConvertTo1(pix, 128);
        pixDestroy(&pix);
        pix = b;
    }
    zstest::Page page(pixGetWidth(pix), pixGetHeight(pix));
    for (int32_t y = 0; y < page.height(); ++y) {
        for (int32_t x = 0; x < page.width(); ++x) {
            l_uint32 v = 0;
            pixGetPixel(pix, x, y, &v);
            if (v) page.Set(x, y);
        }
    }
    pixDestroy(&pix);
    return page;
}

// The marks differ on each side, so a mirrored or turned copy cannot equal the original. Right and
// bottom bounds are exclusive: {7, 10, 9, 12} inks columns 7 and 8, the last bit of one byte and
// the first of the next.
zstest::Page AsymmetricPage() {
    // 203 x 141: neither side a multiple of 8 or 32.
    zstest::Page page(203, 141);
    page.FillRect({0, 0, 1, 40});        // leftmost column, top only
    page.FillRect({7, 10, 9, 12});       // across the first byte boundary
    page.FillRect({31, 60, 33, 61});     // across the first word boundary
    page.FillRect({202, 100, 203, 141}); // rightmost column, bottom only
    page.FillRect({20, 120, 90, 124});   // a bar low on the left
    page.FillRect({150, 20, 154, 70});   // a post high on the right
    page.Set(100, 0);                    // top row
    page.Set(101, 140);                  // bottom row
    return page;
}

bool StrictLibraryTests() {
    const char* v = std::getenv("ZEFSEG_STRICT_TOOL_TESTS");
    // Only the exact value "1" counts, unlike the looser reading in InCi.
    return v && std::string(v) == "1";
}

}  // namespace tooltest
