// folder_input_test.cpp - a folder batch takes every file that is a page by
// its content (PDF and names without an extension included) and, with -v,
// lists what it left out and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <leptonica/allheaders.h>

#include "tool_test_support.h"

using namespace tooltest;

namespace {

bool HasLine(const RunResult& r, const std::string& text) {
    std::vector<std::string> lines = r.ErrLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace

TEST(FolderInput, PagesAreTakenByTheirContentAndTheRestIsListed) {
    TempDir dir;
    const std::string in = dir / "in";
    std::filesystem::create_directories(in + "/sub");
    zstest::Page page(400, 300);
    page.TextBlock(20, 20, 4, 10, 14, 18, 6, 30);
    PIX* pix = ToPix1(page);
    ASSERT_TRUE(WritePix(pix, in + "/page0001", IFF_TIFF_G4, 300));  // no extension
    ASSERT_TRUE(WritePix(pix, in + "/scan.PNG", IFF_PNG, 300));      // capital extension
    ASSERT_TRUE(WritePix(pix, in + "/sub/deeper.png", IFF_PNG, 300));
    pixDestroy(&pix);
    std::ofstream(in + "/notes.png") << "not a picture\n";  // an image name, not an image
    std::ofstream(in + "/readme.txt") << "hello\n";
    std::ofstream(in + "/empty.tif");

    RunResult r = RunTool({"layout", in, "--out-dir", dir / "out", "-v", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(FileExists(dir / "out/page0001.json")) << r.err;
    EXPECT_TRUE(FileExists(dir / "out/scan.json")) << r.err;
    EXPECT_FALSE(FileExists(dir / "out/notes.json"));
    EXPECT_TRUE(HasLine(r, "skipped " + in + "/notes.png: not an image or PDF file")) << r.err;
    EXPECT_TRUE(HasLine(r, "skipped " + in + "/readme.txt: not an image or PDF file")) << r.err;
    EXPECT_TRUE(HasLine(r, "skipped " + in + "/empty.tif: empty file")) << r.err;
    EXPECT_TRUE(HasLine(r, "skipped " + in + "/sub: a folder (-r looks inside)")) << r.err;

    // Without -v one line counts them; with -r the subfolder's page is taken.
    RunResult quiet = RunTool({"layout", in, "-r", "--out-dir", dir / "out2"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE(HasLine(quiet, "3 files in the folders are not a page (-v lists them)")) << quiet.err;
    EXPECT_TRUE(FileExists(dir / "out2/sub/deeper.json")) << quiet.err;
}
