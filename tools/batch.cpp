// batch.cpp - running the pages of a batch in worker processes.
//
// The parent plans the pages (folders expanded, multi-page TIFF files
// counted, every page's header checked against the pixel limit, every output
// name fixed and checked against the inputs and the other outputs), then
// forks one worker per page, as many at once as --jobs and the memory the
// pages need allow.  A worker sends its stderr to an anonymous scratch file
// (image-library chatter never reaches the terminal, and its warnings become
// the page's), runs the analysis, writes its image results through the
// checked path, and leaves its result model in a second scratch file.
// Scratch files have no name, so nothing is left behind whatever kills the
// run, and workers die with the parent.  The parent writes the text
// results, streams the pages of a single output in input order as they
// complete, keeps the progress bar, reports failures one line each, and
// keeps OUT/index.json up to date.
#include "batch.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "atomic_file.h"
#include "image_io.h"
#include "messages.h"

namespace zefseg_tool {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

namespace {

// Turns the inputs into one Job per page and brings each Job to a final status. Run calls Plan,
// SkipDone, RunJobs, CloseStream and, with an output folder, WriteIndex, in that order. RunJobs
// forks workers and gives each ended one to Collect, which passes the Job on to Finished for
// counting, reporting and streaming; pages that are skipped or fail before a worker starts go to
// Finished directly. A worker reads its Job from the forked copy of memory and answers through the
// Job's scratch descriptors. jobs_ keeps input order, and the rest of the code refers to pages by
// their index in it.
volatile std::sig_atomic_t gInterrupted = 0;

// A handler may do little more than set a flag of this type. RunJobs tests the flag between its
// steps and does the killing and waiting outside the handler.
void OnInterrupt(int) { gInterrupted = 1; }

// States of a page in the index: "pending" (not started yet) and "running"
// appear only while the batch runs; "not run" is a page an interrupt
// stopped.
enum class JobStatus { Pending, Running, Ok, Failed, NotRun };

// These words are stored in index.json, and SkipDone compares the stored status with "ok", so a
// changed word would stop a later run from recognising finished pages.
const char* StatusName(JobStatus s) {
    switch (s) {
        case JobStatus::Pending: return "pending";
        case JobStatus::Running: return "running";
        case JobStatus::Ok: return "ok";
        case JobStatus::Failed: return "failed";
        case JobStatus::NotRun: return "not run";
    }
    return "pending";
}

// One page of one input. Plan fills the input fields and the name, PlanOutputs the paths, and the
// launching and collecting code the rest. An empty path means that the page has no output of that
// kind.
struct Job {
    std::string input;       // the file as given or found in a folder ("-": stdin)
    std::string source;      // the path to read it from
    int32_t page = 0;        // 0 first
    int32_t pageCount = 1;
    std::string name;        // output name without extension, may hold folders
    std::string resultPath;  // text result in the output folder
    std::string imagePath;   // image result (deskew, erase-lines, binarize); "-": stdout
    std::string overlayPath;
    std::string planError;   // known before running: missing, unreadable or too large
    // CanLaunch adds these up. It stays 0 for a page whose header could not be read, which fails
    // without a worker.
    int64_t memory = 0;      // estimated bytes the worker needs

    JobStatus status = JobStatus::Pending;
    // Goes together with status Ok, but the model stays null, so code that handles Ok pages has to
    // test this first.
    bool skipped = false;    // result kept from an earlier run
    std::string message;
    // The worker's own measure if its envelope arrived, else the time since the fork; a skipped
    // page keeps the value from the old index.
    double seconds = 0;
    Json model;              // kept until streamed
    Json summary;
    pid_t pid = -1;
    // -1 stands for not open. The parent holds them from Launch until the worker has ended,
    // because that is when it reads what the worker left; imageFd is opened just for an image
    // meant for standard output.
    int modelFd = -1, logFd = -1, imageFd = -1;
    Clock::time_point started;
};

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the unsigned char: bytes
    // above 127 may be negative as plain char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The page as it is named in messages: "scan.tif" or "scan.tif page 3".
std::string Describe(const Job& job) {
    std::string in = job.input == "-" ? "standard input" : job.input;
    if (job.pageCount > 1) return in + " page " + std::to_string(job.page + 1);
    return in;
}

std::string PageSuffix(int32_t page, int32_t count) {
    // Padding makes names sort in page order: page index 0 of 12 gives "-p001", and index 6 of
    // 1200 gives "-p0007". PerPageName recognises this "-p" and digits form, so the two must
    // change together.
    int width = std::max<int>(3, static_cast<int>(std::to_string(count).size()));
    std::string n = std::to_string(page + 1);
    return "-p" + std::string(static_cast<size_t>(std::max<int>(0, width - static_cast<int>(n.size()))), '0') + n;
}

// Used where the page name becomes part of one file name: "sub/a" turns into "sub_a". Different
// names can flatten to the same text, which is why Plan reserves the flat form too.
std::string FlatName(const std::string& name) {
    std::string s = name;
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

// Elapsed and remaining time on the progress bar.
std::string ClockTime(double seconds) {
    // Rounds to the nearest second before splitting, so 59.6 shows as 1:00 and not 0:60; 3725
    // shows as 1:02:05.
    long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600) {
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    }
    return buf;
}

struct InputFile {
    std::string path;
    std::string name;  // relative name without extension
    // Set for a folder that could not be read or held no pages. Plan then skips the page count and
    // copies it to planError, so the folder is reported like a failed page.
    std::string error;
};

// The same file or folder, however spelled: a symbolic link, "a/../b", a
// hard link.  Files that exist compare by device and inode, others by their
// path with every existing link resolved.
struct Identity {
    std::string canonical;
    dev_t dev = 0;
    ino_t ino = 0;
    bool exists = false;

    explicit Identity(const std::string& path) {
        std::error_code ec;
        // weakly_canonical also accepts a path whose last parts do not exist yet, which is the
        // usual case for an output.
        canonical = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            exists = true;
            dev = st.st_dev;
            ino = st.st_ino;
        }
    }
    bool operator==(const Identity& o) const {
        // Device and inode are needed for hard links, whose paths differ even when resolved. If
        // either file is missing there is no inode to compare, and the resolved paths decide.
        if (exists && o.exists) return dev == o.dev && ino == o.ino;
        return canonical == o.canonical;
    }
};

bool Inside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    // Compares whole path components, so /a/bc is not inside /a/b. A folder counts as inside
    // itself, since all of its components match.
    auto [fe, pe] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return fe == f.end();
}

// The files to analyse; the files of folders that are left out go to
// `skipped`, each with the reason.
std::vector<InputFile> ExpandInputs(const BatchOptions& batch, std::vector<std::string>* skipped) {
    std::vector<InputFile> files;
    for (const std::string& in : batch.inputs) {
        std::error_code ec;
        // Anything that is not a folder is taken as named, without the content test that folder
        // entries get; a missing or unreadable file becomes an error of its page in Plan. The
        // output name of a/scan.tif is "scan".
        if (in == "-" || !fs::is_directory(in, ec)) {
            files.push_back({in, in == "-" ? "stdin" : fs::path(in).stem().string(), ""});
            continue;
        }
        std::vector<fs::path> found;
        auto consider = [&](const fs::directory_entry& e) {
            std::string leaf = e.path().filename().string();
            if (leaf.empty() || leaf[0] == '.') return;  // hidden, or our own temporaries
            std::error_code fe;
            if (e.is_directory(fe)) {
                // In a recursive run the iterator enters the folder by itself, so there is nothing
                // to report.
                if (!batch.recursive) skipped->push_back(e.path().string() + ": a folder (-r looks inside)");
                return;
            }
            // Pages are taken by their content: scans come as page0001,
            // as .pdf and as names without an extension.
            std::string whyNot = "not a regular file";
            if (e.is_regular_file(fe) && IsPageFile(e.path().string(), &whyNot)) {
                found.push_back(e.path());
            } else {
                skipped->push_back(e.path().string() + ": " + whyNot);
            }
        };
        // The output folder is left out just when it lies strictly below the input folder. If the
        // two are the same, or the input lies inside the output folder, leaving it out could drop
        // the very pages asked for.
        if (batch.recursive) {
            // The output folder inside an input folder holds this tool's own
            // results, never pages to read.
            const bool outInside = !batch.outDir.empty() && Inside(batch.outDir, in) &&
                                   !Inside(in, batch.outDir);
            // Stepping with increment(ec) records an error in ec instead of throwing, and the loop
            // then ends. The test after the loop relies on ec still holding that error.
            for (auto it = fs::recursive_directory_iterator(
                     in, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                std::error_code de;
                if (outInside && it->is_directory(de) && Identity(it->path().string()) == Identity(batch.outDir)) {
                    // Must come before the next increment, which is the step that would enter the
                    // folder.
                    it.disable_recursion_pending();
                    continue;
                }
                consider(*it);
            }
        } else {
            for (auto it = fs::directory_iterator(in, ec);
                 !ec && it != fs::directory_iterator(); it.increment(ec)) {
                consider(*it);
            }
        }
        // A folder that fails partway gives one entry with the error, and the pages found up to
        // then are not added.
        if (ec) {
            files.push_back({in, fs::path(in).filename().string(), "cannot read folder: " +
                                                                     ec.message()});
            continue;
        }
        // Directory order is unspecified. Sorting gives the same page order and the same "-2"
        // style names on every run over the same files, and SkipDone finds earlier results by
        // those names.
        std::sort(found.begin(), found.end());
        if (found.empty()) {
            files.push_back({in, fs::path(in).filename().string(), "no image files in folder"});
        }
        for (const fs::path& p : found) {
            // Keeps the subfolders: scans/a/b.tif below the input scans gets the name "a/b", and
            // with an output folder the result lands in its subfolder a.
            fs::path rel = p.lexically_relative(in);
            files.push_back({p.string(), (rel.parent_path() / rel.stem()).generic_string(), ""});
        }
    }
    return files;
}

// The per-page summary the index keeps (for reports built from it).
Json Summarize(const Json& model) {
    // Copies short values and counts instead of whole regions and lines, so the index stays small
    // for a long batch. Keys that the model lacks are left out, not set to null.
    Json s = Json::object();
    for (const char* key : {"width", "height", "dpi", "library_dpi", "skew_deg", "shift",
                            "erased_pixels", "ink_pixels", "output", "warnings"}) {
        if (model.contains(key)) s[key] = model[key];
    }
    if (model.contains("regions")) {
        Json counts = Json::object();
        for (const auto& r : model["regions"]) {
            std::string key = r.value("type", "other");
            // Text regions are counted by direction. "v" gives "text-v", and any other value, a
            // missing or null direction included, gives "text-h".
            if (key == "text") key += r.value("direction", Json()) == "v" ? "-v" : "-h";
            counts[key] = counts.value(key, 0) + 1;
        }
        s["regions"] = model["regions"].size();
        s["region_types"] = counts;
    }
    if (model.contains("lines")) s["lines"] = model["lines"].size();
    if (model.contains("text") && model["text"].is_string()) {
        size_t characters = 0;  // code points of the UTF-8 text
        for (unsigned char c : model["text"].get_ref<const std::string&>()) {
            // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9,
            // and just the C3 adds one.
            characters += (c & 0xC0) != 0x80;
        }
        s["characters"] = characters;
    }
    if (model.contains("boxes")) s["boxes"] = model["boxes"];
    return s;
}

std::string SummaryLine(const Job& job, const Json& model) {
    std::ostringstream out;
    out << Describe(job) << ": " << model.value("width", 0) << "x" << model.value("height", 0)
        << " px, " << model.value("dpi", 0) << " dpi";
    // Shown only where the two values differ, as for a page of 1200 dpi that the library treats as
    // 300.
    if (model.contains("library_dpi") && model["library_dpi"] != model.value("dpi", Json())) {
        out << " (analysed as " << model["library_dpi"].get<int>() << " dpi)";
    }
    if (model.contains("skew_deg") && model["skew_deg"].is_number()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", model["skew_deg"].get<double>());
        out << ", skew " << buf << " deg";
    }
    if (model.contains("regions") && (model["command"] == "layout" || model["command"] == "ocr")) {
        Json s = Summarize(model);
        out << ", " << s["regions"].get<size_t>() << " regions";
        if (!s["region_types"].empty()) {
            out << " (";
            bool first = true;
            for (auto& [k, v] : s["region_types"].items()) {
                out << (first ? "" : ", ") << v.get<int>() << " " << k;
                first = false;
            }
            out << ")";
        }
    }
    if (model.contains("lines")) out << ", " << model["lines"].size() << " lines";
    if (model.contains("shift")) out << ", shift " << model["shift"].get<int>() << " rows";
    if (model.contains("erased_pixels")) {
        out << ", " << model["erased_pixels"].get<long long>() << " pixels erased";
    }
    if (model.contains("boxes")) {
        for (const auto& b : model["boxes"]) {
            // A null direction means that the library gave no answer for the box, which is told
            // apart from both directions. The null test comes first because the last branch takes
            // whatever is left as vertical.
            out << ", " << b["bbox"].dump() << " " << (b["direction"].is_null() ? "no verdict"
                                                      : b["direction"] == "h" ? "horizontal"
                                                                              : "vertical");
        }
    }
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", job.seconds);
    out << ", " << t << " s";
    return out.str();
}

// One line on stderr that is redrawn in place with a carriage return and the erase-line code. A
// disabled bar ignores its calls, so callers need no test of their own. Other text must be printed
// between Clear and Update, as Report does, or it would run into the bar.
class Progress {
public:
    Progress(bool enabled, size_t total, std::string label)
        : enabled_(enabled), total_(total), label_(std::move(label)), start_(Clock::now()) {}

    void Update(size_t done, size_t failed) {
        if (!enabled_) return;
        const int width = 28;
        // With no pages the bar counts as full, which avoids a division by zero.
        double frac = total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
        // Rounds to the nearest cell: 1 page of 3 gives 9.33 and fills 9 of the 28. done must not
        // exceed total_, or the count of dashes below would go negative.
        int fill = static_cast<int>(frac * width + 0.5);
        double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        std::string line = "\r\x1b[K" + label_ + " [" + std::string(static_cast<size_t>(fill), '#') +
                           std::string(static_cast<size_t>(width - fill), '-') + "] " +
                           std::to_string(done) + "/" + std::to_string(total_) + " pages";
        if (failed) line += ", " + std::to_string(failed) + " failed";
        line += ", " + ClockTime(elapsed);
        // Assumes that the remaining pages take the average time so far: 3 of 12 pages in 6
        // seconds leaves 9 times 2, shown as "~0:18 left". The test for done above zero guards the
        // division.
        if (done > 0 && done < total_) {
            line += ", ~" + ClockTime(elapsed / static_cast<double>(done) *
                                           static_cast<double>(total_ - done)) + " left";
        }
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        shown_ = true;
    }
    // Clears the bar so that a message can take the line.
    void Clear() {
        if (enabled_ && shown_) std::fputs("\r\x1b[K", stderr);
    }
    void Finish() {
        if (enabled_ && shown_) std::fputs("\n", stderr);
        shown_ = false;
    }

private:
    bool enabled_;
    size_t total_;
    std::string label_;
    Clock::time_point start_;
    bool shown_ = false;
};

// Keeps references to both option structures, so they must outlive it. progress_ exists only once
// planning is over, which is why Plan and its helpers print to stderr directly and must not call
// Report.
class Batch {
public:
    Batch(const BatchOptions& b, const AnalysisOptions& a) : batch_(b), analysis_(a) {}
    ~Batch();
    int Run();

private:
    bool Plan();
    bool ReadStdin();
    bool PlanOutputs();
    bool CheckClashes();
    void SkipDone();
    void RunJobs();
    bool CanLaunch(size_t index) const;
    void Launch(size_t index);
    [[noreturn]] void WorkerMain(size_t index);
    void Collect(size_t index, int waitStatus, bool timedOut);
    void Finished(size_t index);
    void CloseScratch(Job& job);
    void WriteIndex(bool final);
    void StreamReady();
    void OpenStream();
    void CloseStream();
    void Emit(const std::string& text);
    void Interrupt();
    void Report(const std::string& line);
    void Warn(const Job& job, const std::string& warning);
    bool TextResult() const { return !WritesImage(analysis_.command); }
    bool Streams() const;
    // True for an image subcommand with "-" as its output. The image then takes standard output,
    // and the measurements have to stay away from it.
    bool ImageToStdout() const { return !TextResult() && batch_.outDir.empty() && batch_.output == "-"; }

    const BatchOptions& batch_;
    const AnalysisOptions& analysis_;
    std::vector<Job> jobs_;
    // From worker process to index in jobs_, since waitpid reports nothing but the process id. Its
    // size is the number of workers in use.
    std::map<pid_t, size_t> running_;
    // done_ counts each page that reached Finished, so it includes the failed and the skipped
    // ones.
    size_t done_ = 0, failed_ = 0, skipped_ = 0;
    std::unique_ptr<Progress> progress_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastIndex_ = Clock::now();
    std::string startedStamp_ = TimestampUtc();
    int stdinFd_ = -1;
    int64_t memoryBudget_ = 0;
    // Taken before any fork, so that a worker can compare it with its own parent.
    pid_t parent_ = getpid();
    // Describes the latest write: a later success clears it, so one failed intermediate index does
    // not make the whole run fail.
    bool indexFailed_ = false;
    // The single output of the pages: standard output or -o FILE, written
    // in input order as pages complete.
    size_t nextOut_ = 0;
    // Counts what was handed to Emit. It decides where form feeds go and whether the output file
    // is worth committing.
    size_t streamed_ = 0;
    std::unique_ptr<AtomicFile> streamFile_;
    bool streamFailed_ = false;
    std::vector<Json> heldPages_;  // ALTO and hOCR are one document: held to the end
    std::set<std::string> warned_;
    size_t warningsHeld_ = 0;
    Json previous_;  // the index of an earlier run into the same folder
};

// Closes what an early return or an interrupt left open. streamFile_ needs no line here, because
// its own destructor discards an uncommitted file.
Batch::~Batch() {
    for (Job& job : jobs_) CloseScratch(job);
    if (stdinFd_ >= 0) ::close(stdinFd_);
}

void Batch::Report(const std::string& line) {
    progress_->Clear();
    std::string text = Printable(line) + "\n";
    std::fputs(text.c_str(), stderr);
    progress_->Update(done_, failed_);
}

// Each distinct warning is shown once a run, with the first page that gave
// it; every page's result keeps all of its own.
void Batch::Warn(const Job& job, const std::string& warning) {
    if (!warned_.insert(warning).second) {
        ++warningsHeld_;
        return;
    }
    Report("zefseg: " + Describe(job) + ": warning: " + warning);
}

// With an output folder nothing is streamed. Text results are, unless several PAGE-XML pages each
// get their own file. An image subcommand streams its measurements to standard output, except when
// the image itself goes there.
bool Batch::Streams() const {
    if (!batch_.outDir.empty()) return false;
    if (TextResult()) return batch_.format != OutputFormat::Page || jobs_.size() <= 1;
    return !ImageToStdout();  // the measurements of the image subcommands
}

// Standard input is read once, into an anonymous file the workers read by
// its descriptor.
bool Batch::ReadStdin() {
    try {
        stdinFd_ = ScratchFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zefseg: %s\n", e.what());
        return false;
    }
    ::fcntl(stdinFd_, F_SETFD, 0);  // inherited by the workers
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "zefseg: cannot read standard input: %s\n", std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        // Copies block by block as it arrives, so a large or slow pipe is never held in memory as
        // a whole.
        if (!WriteAll(stdinFd_, std::string_view(buf, static_cast<size_t>(n)))) {
            std::fprintf(stderr, "zefseg: cannot keep standard input: %s\n", std::strerror(errno));
            return false;
        }
    }
    return true;
}

// Returns false, with the reason printed, for problems that stop the whole batch, and Run then
// exits with 2. Trouble with a single page goes into its planError instead, and the other pages
// still run.
bool Batch::Plan() {
    if (std::count(batch_.inputs.begin(), batch_.inputs.end(), std::string("-")) > 1) {
        std::fprintf(stderr, "zefseg: standard input (-) can be read only once\n");
        return false;
    }
    std::vector<std::string> skipped;
    std::vector<InputFile> files = ExpandInputs(batch_, &skipped);
    std::sort(skipped.begin(), skipped.end());
    if (batch_.verbose) {
        for (const std::string& s : skipped) {
            std::fprintf(stderr, "zefseg: skipped %s\n", Printable(s).c_str());
        }
    } else if (!skipped.empty() && !batch_.quiet) {
        std::fprintf(stderr, "zefseg: %zu file%s in the folders %s not a page (-v lists them)\n",
                     skipped.size(), skipped.size() == 1 ? "" : "s",
                     skipped.size() == 1 ? "is" : "are");
    }
    for (const InputFile& f : files) {
        // Has to happen before the loop below, which needs the descriptor's number for the path
        // and counts the pages in the stored copy.
        if (f.path == "-" && !ReadStdin()) return false;
    }
    // Names are unique without regard to case, also once flattened into
    // "out-NAME.ext", and never "index" (the batch index).
    std::set<std::string> used = {"index"};
    for (const InputFile& f : files) {
        // Opening this path gives a new file position at the start of the stored input, so several
        // workers can read different pages of it at once.
        const std::string source = f.path == "-" ? "/proc/self/fd/" + std::to_string(stdinFd_) : f.path;
        PageCount count;
        std::string error = f.error;
        if (error.empty()) {
            try {
                count = CountPages(source);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        for (int32_t page = 0; page < count.pages; ++page) {
            Job job;
            job.input = f.path;
            job.source = source;
            job.page = page;
            job.pageCount = count.pages;
            job.planError = error;
            if (job.planError.empty()) {
                try {
                    job.memory = EstimatePageMemory(
                        ReadPageHeader(source, page, batch_.maxPixels, count.readable));
                } catch (const std::exception& e) {
                    // The Job is kept despite the error. It holds its place in the order, the
                    // index and the stream, and RunJobs fails it when its turn comes.
                    job.planError = e.what();
                }
            }
            std::string name = f.name + (count.pages > 1 ? PageSuffix(page, count.pages) : "");
            if (name.empty()) name = "page";
            std::string unique = name;
            // Tries name, name-2, name-3 and so on until both the name and its flat form are free.
            // With a.tif and a.png the second becomes "a-2", and a file called index.tif becomes
            // "index-2". Lower case is compared because some file systems treat A and a as the
            // same name.
            for (int k = 2; used.count(Lower(unique)) || used.count(Lower(FlatName(unique))); ++k) {
                unique = name + "-" + std::to_string(k);
            }
            used.insert(Lower(unique));
            used.insert(Lower(FlatName(unique)));
            job.name = unique;
            jobs_.push_back(std::move(job));
        }
    }
    // CheckClashes reads the paths that PlanOutputs fills in, so the order matters.
    return PlanOutputs() && CheckClashes();
}

bool Batch::PlanOutputs() {
    const size_t n = jobs_.size();
    const bool outDirMode = !batch_.outDir.empty();
    // Refused while planning, so no page is analysed in vain. A single page may still go to
    // standard output.
    if (TextResult() && batch_.format == OutputFormat::Page && n > 1 && !outDirMode &&
        (batch_.output.empty() || batch_.output == "-")) {
        std::fprintf(stderr,
                     "zefseg: PAGE-XML holds one page per file, and there are %zu pages: "
                     "give --out-dir DIR or -o FILE (one file per page)\n", n);
        return false;
    }
    if (ImageToStdout() && n > 1) {
        std::fprintf(stderr, "zefseg %s: %zu pages cannot all go to standard output: give "
                     "--out-dir DIR or -o FILE (one file per page)\n",
                     CommandName(analysis_.command), n);
        return false;
    }
    // With --out-dir, an overlay named without a folder goes there too.
    std::string overlay = batch_.overlay;
    if (outDirMode && !overlay.empty() && fs::path(overlay).is_relative() &&
        !fs::path(overlay).has_parent_path()) {
        overlay = (fs::path(batch_.outDir) / overlay).string();
    }
    for (Job& job : jobs_) {
        if (outDirMode) {
            // The page name may hold folders, so two inputs with the same file name in different
            // subfolders keep apart here. Launch creates those folders.
            if (TextResult()) {
                job.resultPath = (fs::path(batch_.outDir) / (job.name + FormatExtension(batch_.format))).string();
            } else {
                job.imagePath = (fs::path(batch_.outDir) / (job.name + batch_.imageExtension)).string();
            }
        } else if (!TextResult()) {
            // One page takes the output name as given, "-" included. With several, "-o out.png"
            // and the page "a" give "out-a.png".
            job.imagePath = n == 1 ? batch_.output : PerPageName(batch_.output, FlatName(job.name));
        } else if (batch_.format == OutputFormat::Page && n > 1) {
            // In the remaining text cases resultPath stays empty, which means that the page goes
            // through the stream and not into a file of its own.
            job.resultPath = PerPageName(batch_.output, FlatName(job.name));
        }
        if (!overlay.empty()) {
            // With an output folder even a single page gets the page name in its overlay, so the
            // overlay keeps its name when pages are added in a later run.
            job.overlayPath = n == 1 && !outDirMode ? overlay : PerPageName(overlay, FlatName(job.name));
        }
    }
    return true;
}

// No output of the run may be one of its inputs or another of its outputs,
// however the two are spelled.
bool Batch::CheckClashes() {
    struct Named {
        std::string path, what;
    };
    std::vector<Named> outputs;
    for (const Job& job : jobs_) {
        const std::string of = " of " + Describe(job);
        if (!job.resultPath.empty()) outputs.push_back({job.resultPath, "the result" + of});
        if (!job.imagePath.empty() && job.imagePath != "-") {
            outputs.push_back({job.imagePath, "the image" + of});
        }
        if (!job.overlayPath.empty()) outputs.push_back({job.overlayPath, "the overlay" + of});
    }
    if (!batch_.outDir.empty()) {
        outputs.push_back({(fs::path(batch_.outDir) / "index.json").string(), "the batch index"});
    } else if (TextResult() && !batch_.output.empty() && batch_.output != "-" &&
               jobs_.size() > 0 && jobs_[0].resultPath.empty()) {
        // A streamed file is shared by all the pages. It is listed once here, because listing it
        // for each page would look like a clash with itself.
        outputs.push_back({batch_.output, "the output"});
    }
    std::vector<std::pair<Identity, const Job*>> inputs;
    std::set<std::string> seenInput;
    for (const Job& job : jobs_) {
        // The pages of one file share its path, so the file is looked up once. Standard input has
        // no file that could be overwritten.
        if (job.input != "-" && seenInput.insert(job.input).second) {
            inputs.emplace_back(Identity(job.input), &job);
        }
    }
    std::vector<Identity> ids;
    for (const Named& o : outputs) ids.emplace_back(o.path);
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (const auto& [id, job] : inputs) {
            // Compares by Identity, so an output that already exists as a hard or symbolic link to
            // an input is caught as well.
            if (ids[i] == id) {
                std::fprintf(stderr, "zefseg: %s, %s, would overwrite the input %s\n",
                             outputs[i].what.c_str(), Printable(outputs[i].path).c_str(),
                             Printable(job->input).c_str());
                return false;
            }
        }
    }
    std::map<std::string, size_t> byPath;
    for (size_t i = 0; i < outputs.size(); ++i) {
        // emplace keeps the first index stored for a path. On a clash j is therefore the earlier
        // output and i the later one, and the message can name both.
        auto [it, fresh] = byPath.emplace(ids[i].canonical, i);
        if (fresh) continue;
        const size_t j = it->second;
        std::fprintf(stderr, "zefseg: %s and %s would both be written to %s\n",
                     outputs[j].what.c_str(), outputs[i].what.c_str(),
                     Printable(outputs[i].path).c_str());
        return false;
    }
    return true;
}

// Pages whose result (and overlay) an earlier run of the same command wrote
// after the input last changed are not done again.
void Batch::SkipDone() {
    // Without an output folder there is no index to consult, and --overwrite asks for every page
    // to be done.
    if (batch_.outDir.empty() || batch_.overwrite) return;
    const std::string indexPath = (fs::path(batch_.outDir) / "index.json").string();
    std::ifstream in(indexPath);
    try {
        if (in) previous_ = Json::parse(in);
    } catch (const std::exception&) {
        previous_ = Json();
    }
    // An index of another command or format is dropped as a whole. Its page names could match
    // while its results are of a different kind.
    if (!previous_.is_object() || previous_.value("command", "") != CommandName(analysis_.command) ||
        previous_.value("format", "") != (TextResult() ? FormatName(batch_.format) : "image")) {
        previous_ = Json();
        return;
    }
    // The values point into previous_, which must therefore stay unchanged for as long as this map
    // is in use.
    std::map<std::string, const Json*> before;
    if (previous_.contains("pages") && previous_["pages"].is_array()) {
        for (const Json& e : previous_["pages"]) {
            if (e.is_object() && e.value("status", "") == "ok" && e.contains("name") &&
                e["name"].is_string()) {
                before[e["name"].get<std::string>()] = &e;
            }
        }
    }
    for (Job& job : jobs_) {
        // A page with a planning error has to fail again, and standard input has no modification
        // time to compare.
        if (!job.planError.empty() || job.input == "-") continue;
        auto it = before.find(job.name);
        // The name alone is not enough: "a" may have come from x/a.tif last time and from y/a.tif
        // now.
        if (it == before.end() || it->second->value("input", "") != job.input) continue;
        struct stat input {};
        if (::stat(job.input.c_str(), &input) != 0) continue;
        // Each output that the page should have must be a regular, non-empty file no older than
        // the input; one miss means doing the page again. Seconds are compared first, then
        // nanoseconds: with an input at 100.5 s, an output at 100.7 s or exactly 100.5 s counts,
        // and one at 100.2 s does not.
        bool done = true;
        for (const std::string* out : {&job.resultPath, &job.imagePath, &job.overlayPath}) {
            if (out->empty()) continue;
            struct stat st {};
            done = done && ::stat(out->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                   (st.st_mtim.tv_sec > input.st_mtim.tv_sec ||
                    (st.st_mtim.tv_sec == input.st_mtim.tv_sec &&
                     st.st_mtim.tv_nsec >= input.st_mtim.tv_nsec));
        }
        if (!done) continue;
        job.status = JobStatus::Ok;
        job.skipped = true;
        // Carried over because Finished makes no summary for a skipped page, and the new index
        // replaces the old one.
        job.summary = it->second->value("summary", Json::object());
        job.seconds = it->second->value("seconds", 0.0);
        ++skipped_;
    }
}

bool Batch::CanLaunch(size_t index) const {
    // With no worker running the answer is yes whatever the page needs. A page larger than the
    // whole budget thus runs alone, and the batch cannot get stuck on it.
    if (running_.empty()) return true;
    if (running_.size() >= static_cast<size_t>(std::max(1, batch_.jobs))) return false;
    int64_t busy = 0;
    for (const auto& [pid, i] : running_) busy += jobs_[i].memory;
    // With a budget of 8 GB and workers of 3 and 4 GB running, a page of 2 GB waits, because 9
    // exceeds 8. Pages start in order, so a smaller one further back does not overtake it.
    return busy + jobs_[index].memory <= memoryBudget_;
}

void Batch::CloseScratch(Job& job) {
    for (int* fd : {&job.modelFd, &job.logFd, &job.imageFd}) {
        // Resetting to -1 lets this run again on the same Job, as the destructor does for every
        // page. Without it a number already reused for another file could be closed.
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void Batch::Launch(size_t index) {
    Job& job = jobs_[index];
    try {
        for (const std::string* out : {&job.imagePath, &job.overlayPath, &job.resultPath}) {
            if (!out->empty() && *out != "-") MakeDirectories(fs::path(*out).parent_path().string());
        }
        job.modelFd = ScratchFile();
        job.logFd = ScratchFile();
        if (job.imagePath == "-") job.imageFd = ScratchFile();
    } catch (const std::exception& e) {
        // Some of the scratch files may be open by now. The Job never entered running_, so it goes
        // straight to Finished and is not collected.
        CloseScratch(job);
        job.status = JobStatus::Failed;
        job.message = e.what();
        Finished(index);
        return;
    }
    // The child inherits the stdio buffers. Text still waiting in them would be written twice,
    // once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    job.started = Clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        CloseScratch(job);
        job.status = JobStatus::Failed;
        job.message = std::string("cannot start a worker process: ") + std::strerror(errno);
        Finished(index);
        return;
    }
    // WorkerMain does not return, so the lines below run in the parent alone.
    if (pid == 0) WorkerMain(index);
    job.pid = pid;
    job.status = JobStatus::Running;
    running_[pid] = index;
}

void Batch::WorkerMain(size_t index) {
    // A worker never outlives the run that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl, and then the death signal would never
    // arrive. A changed parent id reveals that case.
    if (getppid() != parent_) ::_exit(1);
    // The inherited handler merely sets a flag that the worker does not read. With the default
    // action back, the SIGTERM sent by Interrupt ends the worker.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    const Job& job = jobs_[index];
    // Image libraries may print warnings of their own: they go to the log,
    // and from there into the page's result; standard output stays for the
    // results (an image to standard output goes to a scratch file first, so
    // that a failed page writes nothing there).
    ::dup2(job.logFd, 2);
    // An image bound for standard output is written by the analysis to descriptor 1 as usual, and
    // the parent copies it on once the page has succeeded. Without such an image, stray output
    // goes to /dev/null.
    if (job.imageFd >= 0) {
        ::dup2(job.imageFd, 1);
    } else {
        int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::close(devnull);
        }
    }
    PageTask task;
    task.path = job.source;
    task.pageIndex = job.page;
    task.pageCount = job.pageCount;
    task.imageOutput = job.imagePath;
    task.overlayOutput = job.overlayPath;
    // Results name the input as the user gave it, whereas path may be a /proc name when the page
    // comes from standard input.
    task.displayName = job.input;
    task.imageType = batch_.imageExtension;
    task.maxPixels = batch_.maxPixels;
    auto t0 = Clock::now();
    // The answer to the parent: "ok" and "seconds", with "model" on success or "message" on
    // failure. Collect reads these keys, so both ends must change together.
    Json envelope;
    bool ok = false;
    try {
        Json model = AnalysePage(task, analysis_);
        std::fflush(stderr);
        // The log is also the target of this process's stderr, and its text is complete only after
        // the flush above.
        std::istringstream log(ReadAllFrom(job.logFd));
        std::string line;
        Json warnings = model.value("warnings", Json::array());
        while (std::getline(log, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            // Leaves out blank lines and text that is already among the warnings, so a library
            // that repeats itself adds one entry.
            if (line.empty() || std::find(warnings.begin(), warnings.end(), Json(line)) != warnings.end()) {
                continue;
            }
            warnings.push_back(line.size() > 300 ? line.substr(0, 300) + "..." : line);
        }
        if (!warnings.empty()) model["warnings"] = std::move(warnings);
        envelope["model"] = std::move(model);
        ok = true;
    } catch (const std::bad_alloc&) {
        envelope["message"] = "out of memory";
    } catch (const std::exception& e) {
        envelope["message"] = e.what();
    }
    envelope["ok"] = ok;
    envelope["seconds"] = std::chrono::duration<double>(Clock::now() - t0).count();
    // 0 stands for a result and 1 for a page that failed with a message; 3, set below, means that
    // the envelope could not be handed over.
    int code = ok ? 0 : 1;
    try {
        if (!WriteAll(job.modelFd, envelope.dump())) {
            throw ToolError(std::string("cannot pass on the result: ") + std::strerror(errno));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 3;
    }
    std::fflush(stderr);
    std::fflush(stdout);
    // exit does not destroy objects in the callers' frames, so the forked copy of the Batch is not
    // destroyed. That matters for an open streamFile_, whose destructor could unlink a temporary
    // file that the parent is still writing.
    std::exit(code);  // with the leak checker of a sanitizer build
}

void Batch::Collect(size_t index, int waitStatus, bool timedOut) {
    Job& job = jobs_[index];
    job.seconds = std::chrono::duration<double>(Clock::now() - job.started).count();
    // Failure is assumed first, so each path below that does not set Ok explicitly leaves the page
    // failed.
    job.status = JobStatus::Failed;
    // Gives the last non-blank line of the worker's stderr, cut to 200 bytes, as the likeliest
    // explanation when no message came back.
    auto lastLine = [&]() {
        std::istringstream in(ReadAllFrom(job.logFd));
        std::string line, last;
        while (std::getline(in, line)) {
            if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
        }
        if (last.size() > 200) last = last.substr(0, 200) + "...";
        return last;
    };
    // Tested before the signal case, because a worker killed for its time also ends by a signal
    // and would be reported as a crash.
    if (timedOut) {
        job.message = "timed out after " + FormatDuration(batch_.timeoutSeconds) + " (killed)";
    } else if (WIFSIGNALED(waitStatus)) {
        int sig = WTERMSIG(waitStatus);
        job.message = "the analysis crashed (signal " + std::to_string(sig) + ", " +
                      strsignal(sig) + ")";
        std::string last = lastLine();
        if (!last.empty()) job.message += ": " + last;
    } else {
        Json envelope;
        try {
            // If the text is empty or cut short, parse throws and envelope stays null, which leads
            // to the "without a result" branch below.
            envelope = Json::parse(ReadAllFrom(job.modelFd));
        } catch (const std::exception&) {
        }
        if (envelope.is_object()) {
            // Replaces the time since the fork, which also includes the wait until the parent
            // noticed the end.
            job.seconds = envelope.value("seconds", job.seconds);
            if (envelope.value("ok", false) && WEXITSTATUS(waitStatus) != 0) {
                // A result, but the worker ended badly after writing it (a
                // leak checker, a failing destructor): do not trust it.
                std::string last = lastLine();
                job.message = "the worker process ended with exit code " +
                              std::to_string(WEXITSTATUS(waitStatus)) +
                              (last.empty() ? "" : ": " + last);
            } else if (envelope.value("ok", false)) {
                job.status = JobStatus::Ok;
                job.model = std::move(envelope["model"]);
            } else {
                job.message = envelope.value("message", "failed");
            }
        } else {
            std::string last = lastLine();
            job.message = "the worker process ended without a result (exit code " +
                          std::to_string(WEXITSTATUS(waitStatus)) + ")" +
                          (last.empty() ? "" : ": " + last);
        }
    }
    // Done before CloseScratch, which would discard the image. If the copy fails, the page becomes
    // a failure.
    if (job.status == JobStatus::Ok && job.imageFd >= 0) {
        try {
            WriteStdout(ReadAllFrom(job.imageFd));
        } catch (const std::exception& e) {
            job.status = JobStatus::Failed;
            job.message = e.what();
        }
    }
    CloseScratch(job);
    // Text is rendered and written here in the parent, from the model. It comes before Finished,
    // so that a full disk is counted and reported as a failure of the page.
    if (job.status == JobStatus::Ok && !job.resultPath.empty()) {
        try {
            std::string text = RenderPages(batch_.format, {job.model}, job.resultPath);
            WriteFileAtomic(job.resultPath, text);
        } catch (const std::exception& e) {
            job.status = JobStatus::Failed;
            job.message = e.what();
        }
    }
    Finished(index);
}

// Runs once for each page that ends other than by an interrupt, after its status is final. Calling
// it twice for a page would spoil the counts that the progress bar and the exit code use.
void Batch::Finished(size_t index) {
    Job& job = jobs_[index];
    ++done_;
    if (job.skipped) {
        // Kept from the earlier run, with that run's summary.
    } else if (job.status == JobStatus::Ok) {
        job.summary = Summarize(job.model);
        if (batch_.verbose) Report(SummaryLine(job, job.model));
        if (job.model.contains("warnings")) {
            for (const Json& w : job.model["warnings"]) {
                if (w.is_string()) Warn(job, w.get<std::string>());
            }
        }
        // Without a stream the result is already on disk and the summary taken, so the model can
        // go. Streamed models stay until their turn, since earlier pages may still be running.
        if (!Streams()) job.model = Json();
    } else {
        ++failed_;
        Report("zefseg: " + Describe(job) + ": " + job.message);
    }
    // The new page may be the one that finished pages behind it were waiting for.
    StreamReady();
    progress_->Update(done_, failed_);
    // At most about one rewrite a second, since each one writes the entries of all pages again.
    // Run writes the final state in any case.
    if (!batch_.outDir.empty() &&
        std::chrono::duration<double>(Clock::now() - lastIndex_).count() >= 1.0) {
        WriteIndex(false);
    }
}

void Batch::RunJobs() {
    size_t next = 0;
    const size_t n = jobs_.size();
    // Each pass starts what fits, takes in one ended worker, looks for overdue ones and then rests
    // briefly. All bookkeeping happens in this one thread, so no locks are needed.
    while (!gInterrupted && (next < n || !running_.empty())) {
        while (!gInterrupted && next < n && CanLaunch(next)) {
            size_t i = next++;
            // Skipped pages and planning errors use no worker, but they wait for their place in
            // the order like the others.
            if (jobs_[i].skipped) {
                Finished(i);
            } else if (!jobs_[i].planError.empty()) {
                jobs_[i].status = JobStatus::Failed;
                jobs_[i].message = jobs_[i].planError;
                Finished(i);
            } else {
                Launch(i);
            }
        }
        // Happens when the last pages were skipped or failed to start. The loop condition then
        // decides whether anything is left.
        if (running_.empty()) continue;
        int st = 0;
        // WNOHANG returns at once if no worker has ended. A blocking wait would keep the loop from
        // seeing timeouts.
        pid_t pid = waitpid(-1, &st, WNOHANG);
        if (pid > 0) {
            auto it = running_.find(pid);
            if (it == running_.end()) continue;
            size_t i = it->second;
            running_.erase(it);
            Collect(i, st, false);
            // Goes round again without the sleep, so the free place is filled at once and other
            // ended workers follow quickly.
            continue;
        }
        if (pid < 0 && errno != EINTR && errno != ECHILD) break;
        if (batch_.timeoutSeconds > 0) {
            for (auto it = running_.begin(); it != running_.end();) {
                Job& job = jobs_[it->second];
                double age = std::chrono::duration<double>(Clock::now() - job.started).count();
                if (age <= batch_.timeoutSeconds) {
                    ++it;
                    continue;
                }
                kill(it->first, SIGKILL);
                // The killed worker must still be waited for, or it would stay behind as a zombie.
                // Collect ignores the wait status in this case because timedOut is set.
                waitpid(it->first, &st, 0);
                // The index is read before erase, which invalidates the iterator; erase returns
                // the next one, and the loop goes on from there.
                size_t i = it->second;
                it = running_.erase(it);
                Collect(i, st, true);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (gInterrupted) Interrupt();
}

void Batch::Interrupt() {
    // All workers are signalled before the first wait, so they end side by side and not one after
    // another.
    for (auto& [pid, index] : running_) kill(pid, SIGTERM);
    for (auto& [pid, index] : running_) {
        int st = 0;
        waitpid(pid, &st, 0);
        Job& job = jobs_[index];
        CloseScratch(job);
        // These pages do not go through Finished, so they count neither as done nor as failed, and
        // no message is printed for each.
        job.status = JobStatus::NotRun;
        job.message = "interrupted";
    }
    running_.clear();
    for (Job& job : jobs_) {
        // Covers the pages that were not started. Pages that had ended before the interrupt keep
        // their status.
        if (job.status == JobStatus::Pending) {
            job.status = JobStatus::NotRun;
            job.message = "interrupted";
        }
    }
}

void Batch::WriteIndex(bool final) {
    // Set before the write and regardless of its outcome, so a folder that cannot be written is
    // not tried again for every page.
    lastIndex_ = Clock::now();
    Json pages = Json::array();
    size_t ok = 0, failed = 0, notRun = 0;
    for (const Job& job : jobs_) {
        Json e;
        e["input"] = job.input;
        e["page"] = job.page + 1;
        e["page_count"] = job.pageCount;
        e["name"] = job.name;
        // Paths are stored relative to the output folder, so the index still holds after the
        // folder is moved. An empty path becomes null.
        auto rel = [&](const std::string& p) -> Json {
            if (p.empty()) return nullptr;
            return fs::path(p).lexically_relative(batch_.outDir).generic_string();
        };
        bool okJob = job.status == JobStatus::Ok;
        e["result"] = okJob ? rel(!job.resultPath.empty() ? job.resultPath : job.imagePath)
                            : Json(nullptr);
        e["overlay"] = okJob ? rel(job.overlayPath) : Json(nullptr);
        e["status"] = StatusName(job.status);
        e["skipped"] = job.skipped;
        e["message"] = job.message;
        // Rounds to milliseconds: 1.23456 becomes 1235 and then 1.235.
        e["seconds"] = std::round(job.seconds * 1000.0) / 1000.0;
        e["summary"] = job.summary.is_null() ? Json::object() : job.summary;
        ok += okJob;
        failed += job.status == JobStatus::Failed;
        notRun += job.status == JobStatus::NotRun;
        pages.push_back(std::move(e));
    }
    Json index;
    index["tool"] = {{"name", "zefseg"}, {"version", ZEFSEG_TOOL_VERSION}};
    index["command"] = CommandName(analysis_.command);
    index["format"] = TextResult() ? FormatName(batch_.format) : "image";
    index["arguments"] = batch_.commandLine;
    index["started"] = startedStamp_;
    index["finished"] = final ? Json(TimestampUtc()) : Json(nullptr);
    // Failed pages do not make the index incomplete; pages stopped by an interrupt do, and so does
    // an index written while the batch runs.
    index["complete"] = final && notRun == 0;
    index["seconds"] = std::round(std::chrono::duration<double>(Clock::now() - start_).count() *
                                  1000.0) / 1000.0;
    index["jobs"] = batch_.jobs;
    index["totals"] = {{"pages", jobs_.size()}, {"ok", ok},       {"failed", failed},
                       {"not_run", notRun},     {"skipped", skipped_}};
    index["pages"] = std::move(pages);
    try {
        WriteFileAtomic((fs::path(batch_.outDir) / "index.json").string(), index.dump(2) + "\n");
        indexFailed_ = false;
    } catch (const std::exception& e) {
        // A run of failures is reported once, at its start, and again if the final write fails
        // too.
        if (!indexFailed_ || final) Report(std::string("zefseg: ") + e.what());
        indexFailed_ = true;
    }
}

void Batch::OpenStream() {
    // Called for each finished page, but it opens the file just once and does not try again after
    // a failure. For standard output streamFile_ stays null, which Emit takes as the sign to write
    // there.
    if (!Streams() || streamFile_ || streamFailed_) return;
    if (!batch_.output.empty() && batch_.output != "-" && TextResult()) {
        try {
            MakeDirectories(fs::path(batch_.output).parent_path().string());
            streamFile_ = std::make_unique<AtomicFile>(batch_.output);
        } catch (const std::exception& e) {
            streamFailed_ = true;
            Report(std::string("zefseg: ") + e.what());
        }
    }
}

void Batch::Emit(const std::string& text) {
    // After the first failure the rest is dropped, since output with a gap would look complete.
    // The reset below discards the unfinished file, and the run ends with exit code 1.
    if (streamFailed_) return;
    try {
        if (streamFile_) {
            streamFile_->Append(text);
        } else {
            WriteStdout(text);
        }
    } catch (const std::exception& e) {
        streamFailed_ = true;
        streamFile_.reset();
        Report(std::string("zefseg: ") + e.what());
    }
}

// Writes the pages that are ready, in input order: a page waits only for
// the pages before it.
void Batch::StreamReady() {
    if (!Streams()) return;
    OpenStream();
    const bool lines = jobs_.size() > 1;
    while (nextOut_ < jobs_.size()) {
        Job& job = jobs_[nextOut_];
        // With pages 1 and 3 done and page 2 still running, page 1 is written and the loop stops
        // here; when page 2 ends, both 2 and 3 follow.
        if (job.status == JobStatus::Pending || job.status == JobStatus::Running) break;
        ++nextOut_;
        Json model;
        if (job.status == JobStatus::Ok) {
            model = std::move(job.model);
            job.model = Json();
        } else if (jobs_.size() > 1 && batch_.format == OutputFormat::Json) {
            // Keep one line per page so that a reader can align the stream
            // with its input.
            model = {{"image", job.input}, {"page", job.page + 1}, {"pages", job.pageCount},
                     {"error", job.message}};
        }
        // A failed page leaves nothing in the stream unless the several-page JSON case above made
        // an error entry for it.
        if (model.is_null()) continue;
        if (TextResult() &&
            (batch_.format == OutputFormat::Alto || batch_.format == OutputFormat::Hocr)) {
            heldPages_.push_back(std::move(model));
            continue;
        }
        // Counts written pages, not positions: if page 1 failed, page 2 is the first in a text
        // stream and gets no form feed before it.
        ++streamed_;
        if (TextResult() && batch_.format == OutputFormat::Page) {
            Emit(RenderPageXml(model, batch_.output));  // one page: several have a file each
        } else if (TextResult() && batch_.format == OutputFormat::Text) {
            // Pages of text are separated by a form feed.
            Emit((streamed_ > 1 ? "\f" : "") + RenderText({model}));
        } else {
            // Several pages give one compact JSON object per line, so a reader can split the
            // stream at line ends. A single page is left to RenderJson.
            Emit(lines ? model.dump() + "\n" : RenderJson({model}));
        }
    }
}

void Batch::CloseStream() {
    // After an interrupt nothing is committed, so an existing file under the output's name keeps
    // its old content.
    if (!Streams() || gInterrupted) return;
    if (!heldPages_.empty()) {
        ++streamed_;
        // ALTO and hOCR pages are rendered together here, after the last page has ended, because
        // one document encloses them all.
        Emit(RenderPages(batch_.format, heldPages_, batch_.output));
        heldPages_.clear();
    }
    if (streamFile_ && !streamFailed_) {
        if (streamed_ == 0) {
            streamFile_.reset();  // nothing to write: no empty file
            return;
        }
        try {
            streamFile_->Commit();
        } catch (const std::exception& e) {
            streamFailed_ = true;
            Report(std::string("zefseg: ") + e.what());
        }
        streamFile_.reset();
    }
}

int64_t MemoryOfMachine() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    int64_t kb = 0;
    // Reads a name and a number from each line; ignore then skips the rest of the line, such as
    // the unit "kB".
    while (in >> key >> kb) {
        if (key == "MemAvailable:") return kb * 1024;
        in.ignore(256, '\n');
    }
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // The fallback is half of the physical memory, as part of it is surely in use, or 4 GiB if
    // even that is unknown.
    return pages > 0 && size > 0 ? int64_t{pages} * size / 2 : int64_t{4} << 30;
}

int Batch::Run() {
    if (!Plan()) return 2;
    SkipDone();
    // Workers start only while the pages at hand fit in memory together:
    // --memory, else four fifths of the memory available now.
    memoryBudget_ = batch_.memoryBytes > 0 ? batch_.memoryBytes : MemoryOfMachine() / 5 * 4;
    // Needed from here on, as Report and Finished use it. The bar shows only on a terminal and for
    // more than one page, where it has something to tell.
    progress_ = std::make_unique<Progress>(!batch_.quiet && isatty(2) && jobs_.size() > 1,
                                           jobs_.size(),
                                           std::string("zefseg ") + CommandName(analysis_.command));
    if (!batch_.outDir.empty()) {
        try {
            MakeDirectories(batch_.outDir);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zefseg: %s\n", e.what());
            return 1;
        }
    }
    if (skipped_ > 0) {
        Report("zefseg: " + Count(skipped_, "page", "pages") + " of " + std::to_string(jobs_.size()) +
               " already done in " + batch_.outDir + " and newer than the input: skipped "
               "(--overwrite does them again)");
    }

    struct sigaction sa {};
    // Installed after planning, so an interrupt during planning still acts as it did before the
    // call. The earlier handlers are put back once the final index is written.
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt {}, oldTerm {};
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);

    progress_->Update(0, 0);
    RunJobs();
    progress_->Finish();
    CloseStream();
    if (!batch_.outDir.empty()) WriteIndex(true);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (warningsHeld_ > 0) {
        Report("zefseg: " + Count(warningsHeld_, "more warning", "more warnings") +
               " of the same kinds on other pages (each page's result lists its own)");
    }
    if (gInterrupted) {
        // done_ includes failed and skipped pages, so it tells how many needed no further work,
        // not how many succeeded.
        std::fprintf(stderr, "zefseg: interrupted; %zu of %zu pages done\n", done_, jobs_.size());
        return 130;
    }
    // A failed page, a final index that could not be written or a broken output stream each give
    // 1.
    return failed_ || indexFailed_ || streamFailed_ ? 1 : 0;
}

}  // namespace

bool WritesImage(Command command) {
    return command == Command::Deskew || command == Command::EraseLines ||
           command == Command::Binarize;
}

std::string PerPageName(const std::string& path, const std::string& pageName) {
    fs::path p(path);
    std::string ext = p.extension().string();
    std::string stem = p.stem().string();
    // "x.page.xml" keeps its double ending.
    fs::path inner(stem);
    // For "out.page.xml" the first split gives the stem "out.page" and the ending ".xml"; this
    // second one makes them "out" and ".page.xml", so the page name goes before the whole ending.
    if (Lower(inner.extension().string()) == ".page" || Lower(inner.extension().string()) == ".alto") {
        ext = inner.extension().string() + ext;
        stem = inner.stem().string();
    }
    // The pages of "scan.tif" into "-o scan.page.xml" are "scan-p001.page.xml",
    // not "scan-scan-p001.page.xml".
    const std::string pages = stem + "-p";
    // The rest after "-p" must be digits throughout: "scan-p001" matches the stem "scan", while
    // "scan-part" does not and becomes "scan-scan-part".
    if (pageName.size() > pages.size() && pageName.compare(0, pages.size(), pages) == 0 &&
        std::all_of(pageName.begin() + static_cast<std::ptrdiff_t>(pages.size()), pageName.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return (p.parent_path() / (pageName + ext)).string();
    }
    return (p.parent_path() / (stem + "-" + pageName + ext)).string();
}

int RunBatch(const BatchOptions& batch, const AnalysisOptions& analysis) {
    Batch b(batch, analysis);
    return b.Run();
}

}  // namespace zefseg_tool
