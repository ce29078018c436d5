// End-to-end tests of the zefseg executable under failure and hostile input
// (a full disk, outputs that would replace inputs, forged image headers,
// damaged files, killed runs, hostile file names), and of what a batch tells
// its user (resumed pages, the resolution used, blank pages, warnings).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tool_test_support.h"

using namespace tooltest;

namespace {

namespace fs = std::filesystem;

// How the tool is started: a limit on the size of any file it writes (the
// full disk: writes past it fail with EFBIG), what its stdin and stdout
// are, and its TMPDIR.
struct Start {
    // A negative value leaves the limit unset. Zero is a real limit under which no byte can be
    // written to a regular file.
    long fileSizeLimit = -1;
    // The default gives the tool an immediate end of file, so it cannot wait on the terminal of
    // the test run.
    std::string stdinFile = "/dev/null";
    std::string stdoutFile;  // empty: captured
    // When empty, the tool inherits the TMPDIR of the test process.
    std::string tmpDir;
};

// Forks, sets up the descriptors, environment and limit in the child alone, then runs the tool
// there. The parent waits for it to end and only then reads the captured files, which must happen
// before `dir` goes out of scope.
RunResult RunToolWith(const std::vector<std::string>& args, const Start& start) {
    TempDir dir;
    std::string outPath = start.stdoutFile.empty() ? dir / "stdout" : start.stdoutFile;
    std::string errPath = dir / "stderr";
    RunResult r;
    pid_t pid = fork();
    if (pid == 0) {
        // The redirections are opened before the size limit is set, but the limit still applies to
        // them: captured stdout and stderr are regular files too, so a low limit also cuts what
        // the test can read back.
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = ::open(start.stdinFile.c_str(), O_RDONLY);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        if (!start.tmpDir.empty()) ::setenv("TMPDIR", start.tmpDir.c_str(), 1);
        if (start.fileSizeLimit >= 0) {
            // An ignored signal stays ignored across exec, so the tool sees a failed write with
            // EFBIG. With the default action SIGXFSZ would kill it, and the test would see a
            // signal instead of the tool's own error handling.
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
            // Setting the hard limit as well as the soft one keeps an unprivileged tool from
            // raising it again. Processes the tool starts inherit it.
            struct rlimit lim {static_cast<rlim_t>(start.fileSizeLimit),
                               static_cast<rlim_t>(start.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        ExecProgram(ZEFSEG_TOOL_PATH, args);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        // A tool killed by a signal is reported the way a shell does it: SIGKILL (9) gives 137,
        // which cannot be mistaken for the exit codes 0, 1 and 2 that the tests expect.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // With a named stdout file `r.out` stays empty, and the caller reads the file itself. This
    // also avoids reading back a device such as /dev/full.
    if (start.stdoutFile.empty()) r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// A small page with text rows, a ruled table and a picture.
zstest::Page SmallPage(int seed = 0) {
    zstest::Page page(600, 450);
    // The seed moves the text by two pixels a step, so pages with different seeds differ in
    // content while keeping the same size and structure.
    page.TextBlock(30, 30 + seed * 2, 5, 16, 9, 12, 4, 20);
    // The rules lie at 250, 300, 350 and 400 across and at 30, 180 and 330 down, so they meet in a
    // closed table of three rows and two columns.
    for (int i = 0; i <= 3; ++i) page.HRule(30, 330, 250 + i * 50, 2);
    for (int i = 0; i <= 2; ++i) page.VRule(30 + i * 150, 250, 400, 2);
    page.FillRect({400, 250, 560, 400});
    return page;
}

// Writes SmallPage as a one-bit image and returns its path. A failed write is recorded as a test
// failure but does not stop the test, so the path comes back either way.
std::string WritePage(const TempDir& dir, const std::string& name, int format = IFF_PNG,
                      int seed = 0, int dpi = 0) {
    PixHolder pix(ToPix1(SmallPage(seed)));
    std::string path = dir / name;
    EXPECT_TRUE(WritePix(pix.pix, path, format, dpi));
    return path;
}

// Collects files and folders at any depth whose name starts with a dot, which is how the tests
// look for temporaries left behind. A missing folder or an error during the walk ends the loop
// without throwing, so an empty result does not prove that the folder exists.
std::vector<std::string> HiddenFiles(const std::string& folder) {
    std::vector<std::string> hidden;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string()[0] == '.') hidden.push_back(it->path().string());
    }
    return hidden;
}

// The CRC that PNG chunks carry, computed bit by bit with the reflected polynomial. It starts from
// all ones and is inverted at the end, so empty input gives 0.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out was set.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its numbers high byte first: 30000 is 0x7530 and becomes the bytes 00 00 75 30.
std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// ForgedPng relies on a correct checksum here, so that its header is believed and the declared
// size is what gets judged.
std::string PngChunk(const std::string& type, const std::string& data) {
    return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

// The header of an 8-bit grey PNG of w x h pixels with a few bytes of data.
std::string ForgedPng(uint32_t w, uint32_t h) {
    // Two sizes of four bytes and these five make the 13 bytes of an IHDR. The explicit length is
    // needed because the literal holds zero bytes, at which a plain C string would end.
    std::string ihdr = Be32(w) + Be32(h) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
           PngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           PngChunk("IEND", "");
}

// Appends the lowest `bytes` bytes of v, low byte first: 42 in two bytes becomes 2A 00.
void Le(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A G4 TIFF declaring w x h pixels, with 12 KB of strip data.
std::string ForgedG4Tiff(uint32_t w, uint32_t h) {
    // Type 3 is a 16-bit value and type 4 a 32-bit one. Either fits in the four-byte value field
    // of a directory entry.
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    // TIFF wants the entries in rising tag order, so a new one must go in its place. Tag 278, the
    // rows per strip, equals the height, which makes the image a single strip, and the 12000 of
    // tag 279 must match the filler appended at the end.
    const Entry entries[] = {{256, 4, w}, {257, 4, h},   {258, 3, 1},  {259, 3, 4},    {262, 3, 0},
                             {273, 4, 0}, {277, 3, 1},   {278, 4, h},  {279, 4, 12000}};
    const uint32_t n = sizeof entries / sizeof entries[0];
    // Header, entry count, entries and the next-directory offset come before the strip. With nine
    // entries that is 8 + 2 + 108 + 4 = 122.
    const uint32_t dataAt = 8 + 2 + n * 12 + 4;
    std::string t = "II";
    Le(t, 42, 2);
    Le(t, 8, 4);
    Le(t, n, 2);
    for (const Entry& e : entries) {
        Le(t, e.tag, 2);
        Le(t, e.type, 2);
        Le(t, 1, 4);
        // The zero listed for tag 273 is a placeholder, since the strip's offset depends on the
        // number of entries. Writing a 16-bit value as four little-endian bytes puts it in the
        // first two, where a reader expects it.
        Le(t, e.tag == 273 ? dataAt : e.value, 4);
    }
    // A next-directory offset of zero ends the chain, so the file has one page.
    Le(t, 0, 4);
    t += std::string(12000, '\x55');
    return t;
}

// Reads up to four bytes, low byte first, without a bounds check: the caller must make sure that
// `at + bytes` lies within the string.
uint32_t GetLe(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set all
    // the higher bits of the result.
    for (int i = 0; i < bytes; ++i) v |= uint32_t{static_cast<unsigned char>(s[at + i])} << (8 * i);
    return v;
}

// Overwrites four bytes in place, so the file keeps its length and the offsets stored elsewhere in
// it stay right. The four bytes must already exist.
void PutLe(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// The value of a tag in the first directory of a little-endian TIFF file.
uint32_t TiffTag(const std::string& t, uint16_t tag) {
    // Bytes 4 to 7 of the header hold the offset of the first directory, which starts with a
    // two-byte count followed by entries of 12 bytes.
    const uint32_t ifd = GetLe(t, 4, 4);
    const uint32_t n = GetLe(t, ifd, 2);
    for (uint32_t k = 0; k < n; ++k) {
        const size_t e = ifd + 2 + 12 * k;
        // The value field sits 8 bytes into an entry, after tag, type and count. It holds the
        // value itself only when that fits in four bytes; for a longer list it holds an offset. An
        // absent tag gives 0.
        if (GetLe(t, e, 2) == tag) return GetLe(t, e + 8, 4);
    }
    return 0;
}

// Replaces any file already at the path. The stream is a temporary, destroyed at the end of the
// statement, so the bytes are flushed and the file is closed before the function returns.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Processes other than `except` whose command line holds `marker`; with
// `parent`, only its children (not, say, the helper process a leak checker
// starts inside a worker).
int ProcessesWith(const std::string& marker, pid_t except, pid_t parent = 0) {
    int n = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = ::readdir(proc)) {
        // Entries that are not processes, such as "self", convert to 0 and are skipped.
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0 || pid == except) continue;
        std::string stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
        // The second field of stat is the program name in parentheses, which may itself hold
        // spaces and parentheses. Searching for the last one finds the true end of the name.
        size_t close = stat.rfind(')');
        // In "12 (name) S 7 ..." the state is two characters after the parenthesis and the
        // parent's id four. A process that has exited but was not yet reaped is in state Z and
        // does not count as running. A process that vanished since the listing may leave nothing
        // to parse.
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
        if (parent != 0 && std::atoi(stat.c_str() + close + 4) != parent) continue;
        // The arguments are separated by zero bytes here, so a marker is found only if it lies
        // within a single argument.
        std::string cmd = ReadFile("/proc/" + std::string(e->d_name) + "/cmdline");
        if (cmd.find(marker) != std::string::npos) ++n;
    }
    ::closedir(proc);
    return n;
}

// Starts the tool in the background with stdout and stderr to /dev/null.
pid_t StartTool(const std::vector<std::string>& args, const std::string& tmpDir = "") {
    // Returns without waiting. The caller has to reap the process with waitpid, which also tells
    // it when the run has ended.
    pid_t pid = fork();
    if (pid == 0) {
        // Its own process group keeps signals sent to the test's group, such as Ctrl-C at a
        // terminal, from reaching the tool.
        setpgid(0, 0);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        if (!tmpDir.empty()) ::setenv("TMPDIR", tmpDir.c_str(), 1);
        ExecProgram(ZEFSEG_TOOL_PATH, args);
    }
    return pid;
}

}  // namespace

// ---------------------------------------------------------------------------
// A full disk
// ---------------------------------------------------------------------------

TEST(FullDisk, ImageResultsThatCannotBeWrittenFailAndLeaveNothing) {
    TempDir dir;
    for (const char* ext : {"tif", "pbm", "bmp", "png"}) {
        SCOPED_TRACE(ext);
        std::string out = dir / (std::string("out.") + ext);
        Start start;
        // The limit must be smaller than the sample page's result in each of the four formats, or
        // the write would succeed.
        start.fileSizeLimit = 4096;
        RunResult r = RunToolWith({"binarize", SamplePage(), "-o", out}, start);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(out));
    }
    // The empty listing also catches partial results left under a name other than the requested
    // one.
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
}

TEST(FullDisk, TextResultsTheIndexAndStandardOutputAreChecked) {
    TempDir dir;
    // A result larger than the disk allows: the page fails, the index says so.
    Start start;
    // This limit has to lie between two sizes: the result of the sample page must exceed it, while
    // the index of one page must fit, because the test reads that index to see the failure
    // recorded.
    start.fileSizeLimit = 64 * 1024;
    RunResult r = RunToolWith({"layout", SamplePage(), "--out-dir", dir / "big"}, start);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_FALSE(FileExists(dir / "big/sample-page.json"));
    EXPECT_EQ(ReadJsonFile(dir / "big/index.json")["pages"][0]["status"], "failed");
    EXPECT_TRUE(HiddenFiles(dir / "big").empty());

    // Small results that fit, and an index of eight pages that does not.
    std::vector<std::string> args = {"layout", "--out-dir", dir / "small", "-q"};
    for (int i = 0; i < 8; ++i) {
        args.push_back(WritePage(dir, "p" + std::to_string(i) + ".png", IFF_PNG, i % 3));
    }
    // The number must stay above the size of one page's result and below that of the eight-page
    // index. If either format grows or shrinks, it may have to move.
    start.fileSizeLimit = 2500;
    r = RunToolWith(args, start);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("index.json"), std::string::npos) << r.err;
    EXPECT_TRUE(HiddenFiles(dir / "small").empty());

    // Standard output on a full device.
    Start full;
    // The device opens normally, but writes to it fail with ENOSPC, so the error shows up only if
    // the tool checks its writes or the final flush.
    full.stdoutFile = "/dev/full";
    r = RunToolWith({"layout", dir / "p0.png"}, full);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// Outputs that would replace inputs or each other
// ---------------------------------------------------------------------------

TEST(OutputPlan, AnOutputThatIsAnInputOrAnotherOutputIsRefusedBeforeAnyPage) {
    TempDir dir;
    const std::string a = WritePage(dir, "a.png", IFF_PNG, 0);
    const std::string b = WritePage(dir, "b.png", IFF_PNG, 1);
    // This is the name that page b gets when several pages go to "out.png", which makes an input
    // collide with a derived output in the first case.
    const std::string outB = WritePage(dir, "out-b.png", IFF_PNG, 2);
    // The relative target is resolved from the link's own folder, so the link leads to a.png in
    // the same directory.
    ASSERT_EQ(0, ::symlink("a.png", (dir / "link.json").c_str()));
    // A hard link has a path of its own and no target to follow, so comparing resolved paths would
    // not reveal that it is the same file as a.png.
    ASSERT_EQ(0, ::link(a.c_str(), (dir / "hard.json").c_str()));
    std::map<std::string, std::string> before;
    // The contents are recorded before any run, so each case can show that a refusal left every
    // listed file as it was.
    for (const std::string& f : ListDir(dir.path())) before[f] = ReadFile(dir / f);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> named;  // both sides of the clash
    };
    const std::vector<Case> cases = {
        {{"binarize", a, b, outB, "-o", dir / "out.png"}, {"out-b.png", "input"}},
        {{"layout", a, "-o", a}, {"a.png", "input"}},
        {{"layout", a, "-o", dir / "x.png", "--overlay", dir / "./x.png"}, {"overlay", "output"}},
        {{"layout", a, "-o", dir / "link.json"}, {"link.json", "a.png"}},
        {{"layout", a, "-o", dir / "hard.json"}, {"hard.json", "a.png"}},
        {{"layout", a, "-o", dir.path() + "/../" + fs::path(dir.path()).filename().string() + "/a.png"},
         {"a.png", "input"}},
        {{"erase-lines", dir.path(), "--out-dir", dir.path()}, {"would overwrite", "a.png"}},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const auto& x : c.args) all += x + " ";
        SCOPED_TRACE(all);
        RunResult r = RunTool(c.args);
        // Exit code 2 stands for a command refused as a whole, against 1 for a page that failed.
        // Together with the empty stdout it shows that the clash was found before work began.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        for (const std::string& n : c.named) EXPECT_NE(r.err.find(n), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        for (const auto& [f, bytes] : before) EXPECT_EQ(ReadFile(dir / f), bytes) << f;
    }
}

TEST(OutputPlan, NamesThatWouldMeetAreMadeDistinct) {
    TempDir dir;
    ASSERT_EQ(0, ::mkdir((dir / "in").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir((dir / "in/a").c_str(), 0755));
    WritePage(dir, "in/a/b.png", IFF_PNG, 0);
    WritePage(dir, "in/a_b.png", IFF_PNG, 1);
    WritePage(dir, "in/index.png", IFF_PNG, 2);
    // a/b and a_b flatten alike in "out-NAME.png".
    RunResult r = RunTool({"binarize", dir / "in", "-r", "-o", dir / "flat/out.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Three pages must give three files. If a/b and a_b shared a name, one would replace the other
    // and only two would remain.
    EXPECT_EQ(ListDir(dir / "flat").size(), 3u);
    // A page named "index" does not take the batch index's name.
    r = RunTool({"layout", dir / "in", "-r", "--out-dir", dir / "res", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json index = ReadJsonFile(dir / "res/index.json");
    ASSERT_EQ(index["pages"].size(), 3u);
    // The set drops duplicates, so three entries mean that all three result names differ.
    std::set<std::string> results;
    for (const Json& p : index["pages"]) results.insert(p["result"].get<std::string>());
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(results.count("index.json"), 0u);
    // An output folder inside a recursive input is never read as input.
    for (int run = 0; run < 2; ++run) {
        // The second round is the telling one, since in/bin then holds the images of the first.
        // Reading them as input would raise the page count above 3.
        r = RunTool({"binarize", dir / "in", "-r", "--out-dir", dir / "in/bin", "-q",
                     "--overwrite"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadJsonFile(dir / "in/bin/index.json")["pages"].size(), 3u) << "run " << run;
    }
}

// ---------------------------------------------------------------------------
// Forged headers and large pages
// ---------------------------------------------------------------------------

TEST(PixelLimit, PagesAboveTheLimitAreRefusedFromTheirHeader) {
    TempDir dir;
    // 100000 x 100000 is ten thousand million pixels, declared by a file of 12122 bytes (122
    // before the strip and 12000 in it). The PNG declares 900 million in far fewer bytes.
    WriteBytes(dir / "bomb.tif", ForgedG4Tiff(100000, 100000));
    WriteBytes(dir / "bomb.png", ForgedPng(30000, 30000));
    ASSERT_LT(ReadFile(dir / "bomb.tif").size(), 13000u);
    for (const char* name : {"bomb.tif", "bomb.png"}) {
        SCOPED_TRACE(name);
        // The timeout bounds the test in case the tool starts to decode the page instead of
        // refusing it.
        RunResult r = RunTool({"layout", dir / name, "--timeout", "60"});
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--max-pixels"), std::string::npos) << r.err;
    }
    // The limit is the user's: the sample page has 7.9 million pixels.
    RunResult r = RunTool({"skew", SamplePage(), "--max-pixels", "5"});
    // The option counts in millions of pixels: 2400 x 3300 is 7.92 million, so 5 refuses the page
    // and 8 lets it through.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("2400 x 3300"), std::string::npos) << r.err;
    EXPECT_EQ(RunTool({"skew", SamplePage(), "--max-pixels", "8"}).exitCode, 0);
}

TEST(PixelLimit, WorkersStartOnlyWhileThePagesFitInMemory) {
    TempDir dir;
    auto maxWorkers = [&](const std::string& memory) {
        // The output folder serves as the marker because it appears on the tool's command line and
        // is particular to this run. "run-1" is also the start of "run-100000", which does no harm
        // because the first run has ended before the second starts.
        const std::string marker = dir / ("run-" + memory);
        std::vector<std::string> args = {"layout", "-j", "3", "--memory", memory, "--out-dir",
                                         marker, "-q", "--no-lines"};
        for (int i = 0; i < 3; ++i) args.push_back(SamplePage());
        pid_t pid = StartTool(args);
        int most = 0, status = 0;
        // With WNOHANG, waitpid returns 0 while the tool still runs, so the loop samples the
        // number of children until the end. The peak is a lower bound, since a short overlap can
        // fall between two samples.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            most = std::max(most, ProcessesWith(marker, pid, pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Holding workers back must not cost pages: all three still have to succeed under either
        // budget.
        EXPECT_EQ(ReadJsonFile(marker + "/index.json")["totals"]["ok"], 3);
        return most;
    };
    // A 1 MB budget holds no page: one runs at a time however many --jobs.
    EXPECT_EQ(maxWorkers("1"), 1);
    // Two are enough to show that pages ran side by side. Asking for all three would depend on a
    // sample hitting the moment when they overlap.
    EXPECT_GE(maxWorkers("100000"), 2);
}

// ---------------------------------------------------------------------------
// Damaged files
// ---------------------------------------------------------------------------

TEST(DamagedFiles, ABrokenTiffDirectoryFailsThePageWhereItBreaks) {
    TempDir dir;
    std::string tif = dir / "scan.tif";
    ASSERT_TRUE(WriteTiffPages({SmallPage(0), SmallPage(1), SmallPage(2)}, tif));
    std::string t = ReadFile(tif);
    // GetLe, PutLe and TiffTag assume little-endian files, so the test stops here if the writer
    // chose the other order.
    ASSERT_EQ(t.substr(0, 2), "II");
    const uint32_t ifd = GetLe(t, 4, 4);
    // The offset of the next directory follows the last entry: 2 bytes of count plus 12 for each
    // entry after the start of the directory.
    const uint32_t next = ifd + 2 + 12 * GetLe(t, ifd, 2);
    PutLe(t, next, static_cast<uint32_t>(t.size()) + 5000);  // page 2 points past the end
    WriteBytes(tif, t);
    RunResult r = RunTool({"layout", tif, "--out-dir", dir / "out", "-q"});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("scan.tif page 2"), std::string::npos) << r.err;
    Json index = ReadJsonFile(dir / "out/index.json");
    // Two entries, not three: the third page can be reached only through the second directory, so
    // the break is reported once, as page 2.
    ASSERT_EQ(index["pages"].size(), 2u);
    EXPECT_EQ(index["pages"][0]["status"], "ok");
    EXPECT_EQ(index["pages"][1]["status"], "failed");
    EXPECT_NE(index["pages"][1]["message"].get<std::string>().find("damaged"), std::string::npos);
}

TEST(DamagedFiles, DecoderComplaintsBecomeThePagesWarnings) {
    TempDir dir;
    std::string tif = WritePage(dir, "scan.tif", IFF_TIFF_G4);
    std::string t = ReadFile(tif);
    // Both tags are read as plain values, which holds only while the page is stored as a single
    // strip.
    const uint32_t at = TiffTag(t, 273), size = TiffTag(t, 279);
    // Leaves room for the damage: 24 bytes written from the middle of more than 100 stay inside
    // the strip, so the directory is not touched.
    ASSERT_GT(size, 100u);
    for (uint32_t i = at + size / 2; i < at + size / 2 + 24; ++i) t[i] = (i % 2) ? '\xff' : '\0';
    WriteBytes(tif, t);
    RunResult r = RunTool({"layout", tif, "--out-dir", dir / "out", "-q"});
    // The damaged strip must not fail the page: it still counts as done, and the complaint travels
    // as a warning in the result, the index, stderr and the report.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json model = ReadJsonFile(dir / "out/scan.json");
    ASSERT_TRUE(model.contains("warnings")) << model.dump().substr(0, 400);
    EXPECT_NE(model["warnings"][0].get<std::string>().find("TIFF decoder"), std::string::npos);
    EXPECT_EQ(ReadJsonFile(dir / "out/index.json")["pages"][0]["summary"]["warnings"],
              model["warnings"]);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("scan.tif: warning: TIFF decoder"), std::string::npos) << r.err;
    // The report shows them on the page's card.
    ASSERT_EQ(RunTool({"report", dir / "out", "-q"}).exitCode, 0);
    EXPECT_NE(ReadFile(dir / "out/report/index.html").find("TIFF decoder"), std::string::npos);
}

TEST(DamagedFiles, TheReportShowsAnImageLibrarysWarningOnce) {
    TempDir dir;
    std::vector<std::string> args = {"layout", "--out-dir", dir / "out", "-q"};
    for (int i = 0; i < 3; ++i) {
        std::string png = WritePage(dir, "p" + std::to_string(i) + ".png", IFF_PNG, i);
        // A text chunk with a wrong checksum: libpng warns and reads on.
        std::string bytes = ReadFile(png);
        // Keyword, a zero byte and one character of text make 9 bytes. The length is given because
        // a C string would end at the zero byte.
        std::string bad = PngChunk("tEXt", std::string("Comment\0x", 9));
        // Changing the last byte spoils only the checksum. An XOR with a nonzero value always
        // gives a different byte.
        bad[bad.size() - 1] ^= 0x5a;
        // 33 is the end of the IHDR chunk: 8 bytes of signature, then 4 of length, 4 of type, 13
        // of data and 4 of checksum. IHDR has to stay the first chunk.
        bytes.insert(33, bad);
        WriteBytes(png, bytes);
        args.push_back(png);
    }
    RunResult r = RunTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // One line for the batch, however many pages gave the warning.
    EXPECT_LE(r.ErrLines().size(), 2u) << r.err;
    RunResult rep = RunTool({"report", dir / "out"});
    ASSERT_EQ(rep.exitCode, 0) << rep.err;
    std::vector<std::string> lines = rep.ErrLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("report of 3 pages"), std::string::npos) << rep.err;
    // Room for the closing line and one warning; a warning repeated for each of the three pages
    // would exceed it.
    EXPECT_LE(lines.size(), 2u) << rep.err;
}

// ---------------------------------------------------------------------------
// Runs that are killed, streams, messages
// ---------------------------------------------------------------------------

TEST(KilledRun, WorkersDieWithTheParentAndNoTemporaryStays) {
    TempDir dir;
    ASSERT_EQ(0, ::mkdir((dir / "tmp").c_str(), 0755));
    const std::string out = dir / "out";
    std::vector<std::string> args = {"layout", "--out-dir", out, "-j", "2", "-q"};
    // Enough pages that the run should still be under way when the third file appears and the kill
    // is sent.
    for (int i = 0; i < 30; ++i) args.push_back(SamplePage());
    pid_t pid = StartTool(args, dir / "tmp");
    ASSERT_GT(pid, 0);
    // Waits up to 8 seconds for three files, so that the kill lands in the middle of the batch and
    // not during start-up.
    for (int i = 0; i < 800 && ListDir(out).size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(ListDir(out).size(), 3u);
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so the parent gets no chance to clean up after itself or to stop
    // its workers. Reaping it here makes sure it is gone before the count starts.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    int left = 1;
    // Gives the workers up to 2 seconds to disappear. No parent is passed, because orphans are
    // handed to another process and would no longer match the killed one.
    for (int i = 0; i < 200 && (left = ProcessesWith(out, pid)) > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(left, 0) << "workers outlived their parent";
    EXPECT_EQ(ListDir(dir / "tmp"), std::vector<std::string>{});
    EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{});
    // The files that were finished must hold complete JSON; a result cut off by the kill would
    // fail to parse.
    for (const std::string& name : ListDir(out)) EXPECT_NO_THROW(ReadJsonFile(out + "/" + name));
}

TEST(Streams, EachPageIsWrittenAsSoonAsThePagesBeforeItAre) {
    std::vector<std::string> args = {"layout", "--no-lines"};
    for (int i = 0; i < 8; ++i) args.push_back(SamplePage());
    // The parent has to close its copy of the write end after the fork. While it stays open, the
    // read loop would never see end of file and the test would hang.
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 2);
        ExecProgram(ZEFSEG_TOOL_PATH, args);
    }
    ::close(fds[1]);
    std::string text;
    // The zero time point means that no full line has arrived yet.
    Clock::time_point first{};
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<size_t>(n));
        // A page counts as arrived at its newline, not at its first bytes, since a read can return
        // part of a line.
        if (first == Clock::time_point{} && text.find('\n') != std::string::npos) first = Clock::now();
    }
    const Clock::time_point end = Clock::now();
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // One line for each page: the output is a sequence of JSON documents, each on its own line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    EXPECT_NO_THROW(Json::parse(text.substr(0, text.find('\n'))));
    // The first page arrives about an eighth of the way through the run,
    // not with the last one.
    ASSERT_NE(first, Clock::time_point{});
    // The limit of 60 percent leaves ample room above the ideal eighth for start-up and uneven
    // page times, yet fails if the output is held back until the end.
    EXPECT_LT((first - start).count(), (end - start).count() * 6 / 10)
        << "the whole stream came at the end";
}

TEST(Messages, ControlCharactersInNamesAreEscaped) {
    TempDir dir;
    // No such file is created, so the page fails and its name appears in the message. Printed raw,
    // the newline would start a second line that reads like the tool's own output, and the escape
    // sequence would clear the terminal.
    const std::string forged = dir / "a\nzefseg: all pages done\x1b[2J.png";
    RunResult r = RunTool({"layout", forged});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("a\\nzefseg: all pages done\\x1b[2J.png"), std::string::npos) << r.err;
}

TEST(Messages, NumbersOutsideWhatTheyMeanAreRefusedOrTold) {
    TempDir dir;
    // The resolution of 72 dpi is stored in the file and lies below the range that the later
    // checks are about.
    const std::string page = WritePage(dir, "p.png", IFF_PNG, 0, 72);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"layout", page, "--timeout", "nan"},
          std::vector<std::string>{"layout", page, "--timeout", "inf"},
          std::vector<std::string>{"layout", page, "--mode", "7"}}) {
        RunResult r = RunTool(bad);
        EXPECT_EQ(r.exitCode, 2) << bad[2] << " " << bad[3];
        EXPECT_EQ(r.ErrLines().size(), 1u) << r.err;
    }
    // The library works at 300 dpi for a page outside 100..1000 dpi: the
    // result and -v say so.
    RunResult r = RunTool({"layout", page, "-v"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = ParseJson(r.out);
    EXPECT_EQ(j["dpi"], 72);
    EXPECT_EQ(j["library_dpi"], 300);
    EXPECT_NE(r.err.find("72 dpi (analysed as 300 dpi)"), std::string::npos) << r.err;
    // A resolution inside the range is used as given.
    EXPECT_EQ(ParseJson(RunTool({"skew", page, "--dpi", "600"}).out)["library_dpi"], 600);
    // A resolution past any scanner gives Sauvola's window of the largest
    // one, not one of gigabytes.
    PixHolder grey(ToPix8(SmallPage()));
    ASSERT_TRUE(WritePix(grey.pix, dir / "g.png", IFF_PNG));
    RunResult huge = RunTool({"binarize", dir / "g.png", "--binarize", "sauvola", "--dpi",
                              "100000", "-o", dir / "huge.png"});
    RunResult most = RunTool({"binarize", dir / "g.png", "--binarize", "sauvola", "--dpi",
                              "1200", "-o", dir / "most.png"});
    ASSERT_EQ(huge.exitCode, 0) << huge.err;
    ASSERT_EQ(most.exitCode, 0) << most.err;
    // Equal images show that 100000 dpi was treated like 1200 dpi.
    EXPECT_TRUE(ReadPage(dir / "huge.png") == ReadPage(dir / "most.png"));
    // A timeout below a second is told as such.
    RunResult t = RunTool({"layout", SamplePage(), "--timeout", "0.001"});
    EXPECT_NE(t.err.find("timed out after 0.001 s"), std::string::npos) << t.err;
}

TEST(Messages, ABlankOrBlackBinarisationIsWarnedOf) {
    TempDir dir;
    PixHolder grey(ToPix8(SmallPage()));
    // The sum is capped at 255, so white stays 255 while black ink rises to 100. A threshold of 50
    // then lies below both levels and finds nothing to call ink.
    pixAddConstantGray(grey.pix, 100);  // ink at level 100, paper white
    ASSERT_TRUE(WritePix(grey.pix, dir / "g.png", IFF_PNG));
    zstest::Page black(400, 300);
    // Inks 295 of 300 rows, about 98 percent, so the page is nearly but not wholly black.
    black.FillRect({0, 0, 400, 295});
    PixHolder dark(ToPix1(black));
    ASSERT_TRUE(WritePix(dark.pix, dir / "black.png", IFF_PNG));
    struct Case {
        std::vector<std::string> args;
        const char* words;
    };
    const Case cases[] = {{{"layout", dir / "g.png", "--threshold", "50"}, "no ink"},
                          {{"lines", dir / "black.png"}, "nearly all ink"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        RunResult r = RunTool(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Json j = ParseJson(r.out);
        ASSERT_TRUE(j.contains("warnings"));
        EXPECT_NE(j["warnings"][0].get<std::string>().find(c.words), std::string::npos);
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    }
    // The same grey page without the forced threshold gives no warning, so the one above came from
    // the threshold and not from the image.
    RunResult fine = RunTool({"layout", dir / "g.png"});
    EXPECT_FALSE(ParseJson(fine.out).contains("warnings"));
    EXPECT_TRUE(fine.err.empty()) << fine.err;
}

// ---------------------------------------------------------------------------
// Resuming, standard input and output, naming
// ---------------------------------------------------------------------------

TEST(Resume, PagesDoneByAnEarlierRunAreSkippedUnlessOverwritten) {
    TempDir dir;
    const std::string a = WritePage(dir, "a.png", IFF_PNG, 0);
    const std::string b = WritePage(dir, "b.png", IFF_PNG, 1);
    const std::string out = dir / "out";
    ASSERT_EQ(RunTool({"layout", a, b, "--out-dir", out, "-q"}).exitCode, 0);
    // b changes after its result was written.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause before this gives b.png a modification time clearly later than its result, so b
    // has to be redone while a can be skipped.
    WritePage(dir, "b.png", IFF_PNG, 2);
    RunResult r = RunTool({"layout", a, b, "--out-dir", out, "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("1 page of 2 already done"), std::string::npos) << r.err;
    Json index = ReadJsonFile(out + "/index.json");
    EXPECT_EQ(index["totals"]["skipped"], 1);
    // A skipped page counts as ok too, so the totals overlap: 2 ok includes the 1 skipped.
    EXPECT_EQ(index["totals"]["ok"], 2);
    EXPECT_EQ(index["pages"][0]["skipped"], true);
    EXPECT_EQ(index["pages"][0]["status"], "ok");
    // The index entry of a skipped page must still carry its full summary, although the page was
    // not analysed in this run.
    EXPECT_EQ(index["pages"][0]["summary"]["width"], 600);
    EXPECT_EQ(index["pages"][1]["skipped"], false);
    // Another subcommand into the same folder redoes everything.
    r = RunTool({"lines", a, b, "--out-dir", out, "-q"});
    EXPECT_EQ(ReadJsonFile(out + "/index.json")["totals"]["skipped"], 0) << r.err;
    // The results of the same subcommand now exist, so only --overwrite keeps these pages from
    // being skipped.
    r = RunTool({"lines", a, b, "--out-dir", out, "-q", "--overwrite"});
    EXPECT_EQ(ReadJsonFile(out + "/index.json")["totals"]["skipped"], 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(StandardStreams, PagesComeFromStdinAndImagesGoToStdout) {
    TempDir dir;
    const std::string a = WritePage(dir, "a.tif", IFF_TIFF_G4, 0);
    Start in;
    in.stdinFile = a;
    RunResult piped = RunToolWith({"layout", "-"}, in);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    Json fromStdin = ParseJson(piped.out);
    Json fromFile = ParseJson(RunTool({"layout", a}).out);
    EXPECT_EQ(fromStdin["image"], "-");
    // The image name differs between the two runs, so the regions are compared and not the whole
    // documents.
    EXPECT_EQ(fromStdin["regions"], fromFile["regions"]);
    // -o - writes the image itself, and nothing else, to standard output.
    Start both = in;
    both.stdoutFile = dir / "piped.tif";
    RunResult bin = RunToolWith({"binarize", "-", "-o", "-", "--image-format", "tif"}, both);
    ASSERT_EQ(bin.exitCode, 0) << bin.err;
    // Comparing pixels with the original page also proves that nothing else was mixed into the
    // stream, and the "II" below shows that it is a TIFF.
    EXPECT_TRUE(ReadPage(dir / "piped.tif") == SmallPage(0));
    EXPECT_EQ(ReadFile(dir / "piped.tif").substr(0, 2), "II");
    // Several pages cannot share standard output as images.
    EXPECT_EQ(RunTool({"binarize", a, a, "-o", "-"}).exitCode, 2);
    // Standard input can be read only once, so naming it twice is refused as a usage error.
    EXPECT_EQ(RunToolWith({"layout", "-", "-"}, in).exitCode, 2);
}

TEST(Naming, PerPageNamesOverlaysAndVersion) {
    TempDir dir;
    std::string tif = dir / "scan.tif";
    ASSERT_TRUE(WriteTiffPages({SmallPage(0), SmallPage(1)}, tif));
    // The pages of scan.tif into scan.page.xml: scan-p001.page.xml.
    RunResult r = RunTool({"layout", tif, "--format", "page", "-o", dir / "scan.page.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(FileExists(dir / "scan-p001.page.xml"));
    EXPECT_TRUE(FileExists(dir / "scan-p002.page.xml"));
    // An overlay named without a folder goes into --out-dir, and the index
    // points at it.
    r = RunTool({"layout", tif, "--out-dir", dir / "out", "--overlay", "ov.png", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json index = ReadJsonFile(dir / "out/index.json");
    for (const Json& p : index["pages"]) {
        const std::string ov = p["overlay"].get<std::string>();
        // The overlay path is relative to the folder of the index and must not climb out of it, so
        // the output folder can be moved as a whole.
        EXPECT_EQ(ov.find(".."), std::string::npos) << ov;
        EXPECT_TRUE(FileExists(dir / ("out/" + ov))) << ov;
    }
    // This path is relative to the working directory of the test, where the overlay must not have
    // landed.
    EXPECT_FALSE(FileExists("ov-scan-p001.png"));
    RunResult v = RunTool({"-V"});
    EXPECT_EQ(v.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(v.out.rfind("zefseg ", 0), 0u) << v.out;
}
