// batch.cpp - running the pages of a batch in worker processes.
//
// The parent plans the pages (folders expanded, multi-page TIFF files
// counted, output names fixed), then forks one worker per page, at most
// --jobs at once.  A worker sends its stderr to a log in a private temporary
// folder (so that image-library chatter never reaches the terminal), runs the
// analysis, writes its image results under temporary names and renames them,
// and leaves its result model in the temporary folder.  The parent renders
// the text results, keeps the progress bar, reports failures one line each,
// and keeps OUT/index.json up to date.
#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "atomic_file.h"
#include "image_io.h"

namespace zefseg_tool {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

enum class JobStatus { Pending, Running, Ok, Failed, NotRun };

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

struct Job {
    std::string input;       // the file, as given or found in a folder
    int32_t page = 0;        // 0 first
    int32_t pageCount = 1;
    std::string name;        // output name without extension, may hold folders
    std::string resultPath;  // text result in the output folder
    std::string imagePath;   // image result (deskew, erase-lines, binarize)
    std::string overlayPath;
    std::string planError;   // known before running: missing or unreadable file

    JobStatus status = JobStatus::Pending;
    std::string message;
    double seconds = 0;
    Json model;              // kept for results gathered into one stream
    Json summary;
    pid_t pid = -1;
    Clock::time_point started;
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The page as it is named in messages: "scan.tif" or "scan.tif page 3".
std::string Describe(const Job& job) {
    if (job.pageCount > 1) return job.input + " page " + std::to_string(job.page + 1);
    return job.input;
}

std::string PageSuffix(int32_t page, int32_t count) {
    int width = std::max<int>(3, static_cast<int>(std::to_string(count).size()));
    std::string n = std::to_string(page + 1);
    return "-p" + std::string(static_cast<size_t>(std::max<int>(0, width - static_cast<int>(n.size()))), '0') + n;
}

std::string FlatName(const std::string& name) {
    std::string s = name;
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

std::string FormatDuration(double seconds) {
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
    std::string error;
};

// The files to analyse; the files of folders that are left out go to
// `skipped`, each with the reason.
std::vector<InputFile> ExpandInputs(const BatchOptions& batch, std::vector<std::string>* skipped) {
    std::vector<InputFile> files;
    for (const std::string& in : batch.inputs) {
        std::error_code ec;
        if (!fs::is_directory(in, ec)) {
            files.push_back({in, fs::path(in).stem().string(), ""});
            continue;
        }
        std::vector<fs::path> found;
        auto consider = [&](const fs::directory_entry& e) {
            std::string leaf = e.path().filename().string();
            if (leaf.empty() || leaf[0] == '.') return;  // hidden, or our own temporaries
            std::error_code fe;
            if (e.is_directory(fe)) {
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
        if (batch.recursive) {
            for (auto it = fs::recursive_directory_iterator(
                     in, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                consider(*it);
            }
        } else {
            for (auto it = fs::directory_iterator(in, ec);
                 !ec && it != fs::directory_iterator(); it.increment(ec)) {
                consider(*it);
            }
        }
        if (ec) {
            files.push_back({in, fs::path(in).filename().string(), "cannot read folder: " +
                                                                     ec.message()});
            continue;
        }
        std::sort(found.begin(), found.end());
        if (found.empty()) {
            files.push_back({in, fs::path(in).filename().string(), "no image files in folder"});
        }
        for (const fs::path& p : found) {
            fs::path rel = p.lexically_relative(in);
            files.push_back({p.string(), (rel.parent_path() / rel.stem()).generic_string(), ""});
        }
    }
    return files;
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// The per-page summary the index keeps (for reports built from it).
Json Summarize(const Json& model) {
    Json s = Json::object();
    for (const char* key : {"width", "height", "dpi", "skew_deg", "shift", "erased_pixels",
                            "ink_pixels", "output"}) {
        if (model.contains(key)) s[key] = model[key];
    }
    if (model.contains("regions")) {
        Json counts = Json::object();
        for (const auto& r : model["regions"]) {
            std::string key = r.value("type", "other");
            if (key == "text") key += r.value("direction", Json()) == "v" ? "-v" : "-h";
            counts[key] = counts.value(key, 0) + 1;
        }
        s["regions"] = model["regions"].size();
        s["region_types"] = counts;
    }
    if (model.contains("lines")) s["lines"] = model["lines"].size();
    if (model.contains("boxes")) s["boxes"] = model["boxes"];
    return s;
}

std::string SummaryLine(const Job& job, const Json& model) {
    std::ostringstream out;
    out << Describe(job) << ": " << model.value("width", 0) << "x" << model.value("height", 0)
        << " px, " << model.value("dpi", 0) << " dpi";
    if (model.contains("skew_deg") && model["skew_deg"].is_number()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", model["skew_deg"].get<double>());
        out << ", skew " << buf << " deg";
    }
    if (model.contains("regions") && model["command"] == "layout") {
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

std::string LastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    }
    if (last.size() > 200) last = last.substr(0, 200) + "...";
    return last;
}

class Progress {
public:
    Progress(bool enabled, size_t total, std::string label)
        : enabled_(enabled), total_(total), label_(std::move(label)), start_(Clock::now()) {}

    void Update(size_t done, size_t failed) {
        if (!enabled_) return;
        const int width = 28;
        double frac = total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
        int fill = static_cast<int>(frac * width + 0.5);
        double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        std::string line = "\r\x1b[K" + label_ + " [" + std::string(static_cast<size_t>(fill), '#') +
                           std::string(static_cast<size_t>(width - fill), '-') + "] " +
                           std::to_string(done) + "/" + std::to_string(total_) + " pages";
        if (failed) line += ", " + std::to_string(failed) + " failed";
        line += ", " + FormatDuration(elapsed);
        if (done > 0 && done < total_) {
            line += ", ~" + FormatDuration(elapsed / static_cast<double>(done) *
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

class Batch {
public:
    Batch(const BatchOptions& b, const AnalysisOptions& a) : batch_(b), analysis_(a) {}
    int Run();

private:
    bool Plan();
    void RunJobs();
    void Launch(size_t index);
    [[noreturn]] void WorkerMain(size_t index);
    void Collect(size_t index, int waitStatus, bool timedOut);
    void Finished(size_t index);
    void WriteIndex(bool final);
    void WriteStream();
    void Interrupt();
    void Report(const std::string& line);
    std::string ModelFile(size_t index) const {
        return tmpDir_ + "/job-" + std::to_string(index) + ".json";
    }
    std::string LogFile(size_t index) const {
        return tmpDir_ + "/job-" + std::to_string(index) + ".log";
    }
    bool TextResult() const { return !WritesImage(analysis_.command); }

    const BatchOptions& batch_;
    const AnalysisOptions& analysis_;
    std::vector<Job> jobs_;
    std::string tmpDir_;
    std::map<pid_t, size_t> running_;
    size_t done_ = 0, failed_ = 0;
    std::unique_ptr<Progress> progress_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastIndex_ = Clock::now();
    std::string startedStamp_ = TimestampUtc();
};

void Batch::Report(const std::string& line) {
    progress_->Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
    progress_->Update(done_, failed_);
}

bool Batch::Plan() {
    std::vector<std::string> skipped;
    std::vector<InputFile> files = ExpandInputs(batch_, &skipped);
    std::sort(skipped.begin(), skipped.end());
    if (batch_.verbose) {
        for (const std::string& s : skipped) std::fprintf(stderr, "zefseg: skipped %s\n", s.c_str());
    } else if (!skipped.empty() && !batch_.quiet) {
        std::fprintf(stderr, "zefseg: %zu file%s in the folders %s not a page (-v lists them)\n",
                     skipped.size(), skipped.size() == 1 ? "" : "s",
                     skipped.size() == 1 ? "is" : "are");
    }
    std::set<std::string> used;
    const bool outDirMode = !batch_.outDir.empty();
    for (const InputFile& f : files) {
        int32_t count = 1;
        std::string error = f.error;
        if (error.empty()) {
            try {
                count = CountPages(f.path);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        for (int32_t page = 0; page < count; ++page) {
            Job job;
            job.input = f.path;
            job.page = page;
            job.pageCount = count;
            job.planError = error;
            std::string name = f.name + (count > 1 ? PageSuffix(page, count) : "");
            if (name.empty()) name = "page";
            std::string unique = name;
            for (int k = 2; used.count(Lower(unique)); ++k) unique = name + "-" + std::to_string(k);
            used.insert(Lower(unique));
            job.name = unique;
            jobs_.push_back(std::move(job));
        }
    }
    const size_t n = jobs_.size();
    if (TextResult() && batch_.format == OutputFormat::Page && n > 1 && !outDirMode &&
        (batch_.output.empty() || batch_.output == "-")) {
        std::fprintf(stderr,
                     "zefseg: PAGE-XML holds one page per file, and there are %zu pages: "
                     "give --out-dir DIR or -o FILE (one file per page)\n", n);
        return false;
    }
    for (Job& job : jobs_) {
        if (outDirMode) {
            if (TextResult()) {
                job.resultPath = (fs::path(batch_.outDir) / (job.name + FormatExtension(batch_.format))).string();
            } else {
                job.imagePath = (fs::path(batch_.outDir) / (job.name + batch_.imageExtension)).string();
            }
        } else if (!TextResult()) {
            job.imagePath = n == 1 ? batch_.output : PerPageName(batch_.output, FlatName(job.name));
        } else if (batch_.format == OutputFormat::Page && n > 1) {
            job.resultPath = PerPageName(batch_.output, FlatName(job.name));
        }
        if (!batch_.overlay.empty()) {
            job.overlayPath = n == 1 ? batch_.overlay : PerPageName(batch_.overlay, FlatName(job.name));
        }
        if (job.planError.empty()) {
            for (const std::string* out : {&job.imagePath, &job.overlayPath, &job.resultPath}) {
                if (!out->empty() && SamePath(*out, job.input)) {
                    job.planError = "the result " + *out + " would overwrite the input";
                }
            }
        }
    }
    return true;
}

void Batch::Launch(size_t index) {
    Job& job = jobs_[index];
    try {
        for (const std::string* out : {&job.imagePath, &job.overlayPath, &job.resultPath}) {
            if (!out->empty()) MakeDirectories(fs::path(*out).parent_path().string());
        }
    } catch (const std::exception& e) {
        job.status = JobStatus::Failed;
        job.message = e.what();
        Finished(index);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    job.started = Clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        job.status = JobStatus::Failed;
        job.message = std::string("cannot start a worker process: ") + std::strerror(errno);
        Finished(index);
        return;
    }
    if (pid == 0) WorkerMain(index);
    job.pid = pid;
    job.status = JobStatus::Running;
    running_[pid] = index;
}

void Batch::WorkerMain(size_t index) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Image libraries may print warnings of their own: they go to the log,
    // standard output stays for the results.
    int log = ::open(LogFile(index).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log >= 0) {
        ::dup2(log, 2);
        ::close(log);
    }
    int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::close(devnull);
    }
    const Job& job = jobs_[index];
    PageTask task{job.input, job.page, job.pageCount, job.imagePath, job.overlayPath};
    auto t0 = Clock::now();
    Json envelope;
    bool ok = false;
    try {
        envelope["model"] = AnalysePage(task, analysis_);
        ok = true;
    } catch (const std::bad_alloc&) {
        envelope["message"] = "out of memory";
    } catch (const std::exception& e) {
        envelope["message"] = e.what();
    }
    envelope["ok"] = ok;
    envelope["seconds"] = std::chrono::duration<double>(Clock::now() - t0).count();
    int code = ok ? 0 : 1;
    try {
        WriteFileAtomic(ModelFile(index), envelope.dump());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 3;
    }
    std::fflush(stderr);
    std::exit(code);
}

void Batch::Collect(size_t index, int waitStatus, bool timedOut) {
    Job& job = jobs_[index];
    job.seconds = std::chrono::duration<double>(Clock::now() - job.started).count();
    job.status = JobStatus::Failed;
    if (timedOut) {
        job.message = "timed out after " + FormatDuration(batch_.timeoutSeconds) + " (killed)";
    } else if (WIFSIGNALED(waitStatus)) {
        int sig = WTERMSIG(waitStatus);
        job.message = "the analysis crashed (signal " + std::to_string(sig) + ", " +
                      strsignal(sig) + ")";
        std::string last = LastLine(LogFile(index));
        if (!last.empty()) job.message += ": " + last;
    } else {
        std::ifstream in(ModelFile(index));
        Json envelope;
        try {
            if (in) envelope = Json::parse(in);
        } catch (const std::exception&) {
        }
        if (envelope.is_object()) {
            job.seconds = envelope.value("seconds", job.seconds);
            if (envelope.value("ok", false) && WEXITSTATUS(waitStatus) != 0) {
                // A result, but the worker ended badly after writing it (a
                // leak checker, a failing destructor): do not trust it.
                std::string last = LastLine(LogFile(index));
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
            std::string last = LastLine(LogFile(index));
            job.message = "the worker process ended without a result (exit code " +
                          std::to_string(WEXITSTATUS(waitStatus)) + ")" +
                          (last.empty() ? "" : ": " + last);
        }
    }
    std::remove(ModelFile(index).c_str());
    std::remove(LogFile(index).c_str());
    // A worker that died mid-write leaves its temporaries: clear them.
    for (const std::string* out : {&job.imagePath, &job.overlayPath}) {
        if (!out->empty()) std::remove(TemporaryNameFor(*out, job.pid).c_str());
    }
    if (job.status == JobStatus::Ok && !job.resultPath.empty()) {
        try {
            std::string text =
                batch_.format == OutputFormat::Page   ? RenderPageXml(job.model, job.resultPath)
                : batch_.format == OutputFormat::Alto ? RenderAlto({job.model}, job.resultPath)
                                                      : RenderJson({job.model});
            WriteFileAtomic(job.resultPath, text);
        } catch (const std::exception& e) {
            job.status = JobStatus::Failed;
            job.message = e.what();
        }
    }
    Finished(index);
}

void Batch::Finished(size_t index) {
    Job& job = jobs_[index];
    ++done_;
    if (job.status == JobStatus::Ok) {
        job.summary = Summarize(job.model);
        if (batch_.verbose) Report(SummaryLine(job, job.model));
        // Only a result gathered into one stream is needed later.
        if (!batch_.outDir.empty() || !job.resultPath.empty()) job.model = Json();
    } else {
        ++failed_;
        Report("zefseg: " + Describe(job) + ": " + job.message);
    }
    progress_->Update(done_, failed_);
    if (!batch_.outDir.empty() &&
        std::chrono::duration<double>(Clock::now() - lastIndex_).count() >= 1.0) {
        WriteIndex(false);
    }
}

void Batch::RunJobs() {
    size_t next = 0;
    const size_t n = jobs_.size();
    const int parallel = std::max(1, batch_.jobs);
    while (!gInterrupted && (next < n || !running_.empty())) {
        while (!gInterrupted && next < n && running_.size() < static_cast<size_t>(parallel)) {
            size_t i = next++;
            if (!jobs_[i].planError.empty()) {
                jobs_[i].status = JobStatus::Failed;
                jobs_[i].message = jobs_[i].planError;
                Finished(i);
            } else {
                Launch(i);
            }
        }
        if (running_.empty()) continue;
        int st = 0;
        pid_t pid = waitpid(-1, &st, WNOHANG);
        if (pid > 0) {
            auto it = running_.find(pid);
            if (it == running_.end()) continue;
            size_t i = it->second;
            running_.erase(it);
            Collect(i, st, false);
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
                waitpid(it->first, &st, 0);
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
    for (auto& [pid, index] : running_) kill(pid, SIGTERM);
    for (auto& [pid, index] : running_) {
        int st = 0;
        waitpid(pid, &st, 0);
        Job& job = jobs_[index];
        for (const std::string* out : {&job.imagePath, &job.overlayPath}) {
            if (!out->empty()) std::remove(TemporaryNameFor(*out, pid).c_str());
        }
        std::remove(ModelFile(index).c_str());
        std::remove(LogFile(index).c_str());
        job.status = JobStatus::NotRun;
        job.message = "interrupted";
    }
    running_.clear();
    for (Job& job : jobs_) {
        if (job.status == JobStatus::Pending) {
            job.status = JobStatus::NotRun;
            job.message = "interrupted";
        }
    }
}

void Batch::WriteIndex(bool final) {
    lastIndex_ = Clock::now();
    Json pages = Json::array();
    size_t ok = 0, failed = 0, notRun = 0;
    for (const Job& job : jobs_) {
        Json e;
        e["input"] = job.input;
        e["page"] = job.page + 1;
        e["page_count"] = job.pageCount;
        e["name"] = job.name;
        auto rel = [&](const std::string& p) -> Json {
            if (p.empty()) return nullptr;
            return fs::path(p).lexically_relative(batch_.outDir).generic_string();
        };
        bool okJob = job.status == JobStatus::Ok;
        e["result"] = okJob ? rel(!job.resultPath.empty() ? job.resultPath : job.imagePath)
                            : Json(nullptr);
        e["overlay"] = okJob ? rel(job.overlayPath) : Json(nullptr);
        e["status"] = StatusName(job.status);
        e["message"] = job.message;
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
    index["complete"] = final && notRun == 0;
    index["seconds"] = std::round(std::chrono::duration<double>(Clock::now() - start_).count() *
                                  1000.0) / 1000.0;
    index["jobs"] = batch_.jobs;
    index["totals"] = {{"pages", jobs_.size()}, {"ok", ok}, {"failed", failed},
                       {"not_run", notRun}};
    index["pages"] = std::move(pages);
    try {
        WriteFileAtomic((fs::path(batch_.outDir) / "index.json").string(), index.dump(2) + "\n");
    } catch (const std::exception& e) {
        Report(std::string("zefseg: ") + e.what());
    }
}

void Batch::WriteStream() {
    if (!TextResult()) {
        // Image subcommands report each page's measurements on stdout.
    } else if (batch_.format == OutputFormat::Page && jobs_.size() > 1) {
        return;  // written per page as they finished
    }
    std::vector<Json> models;
    for (Job& job : jobs_) {
        if (job.status == JobStatus::Ok) {
            models.push_back(std::move(job.model));
        } else if (jobs_.size() > 1 && batch_.format == OutputFormat::Json) {
            // Keep one line per page so that a reader can align the stream
            // with its input.
            models.push_back({{"image", job.input}, {"page", job.page + 1},
                              {"pages", job.pageCount}, {"error", job.message}});
        }
    }
    if (models.empty()) return;
    std::string text = !TextResult() || batch_.format == OutputFormat::Json ? RenderJson(models)
                       : batch_.format == OutputFormat::Alto ? RenderAlto(models, batch_.output)
                                                             : RenderPageXml(models[0], batch_.output);
    if (TextResult() && !batch_.output.empty() && batch_.output != "-") {
        try {
            MakeDirectories(fs::path(batch_.output).parent_path().string());
            WriteFileAtomic(batch_.output, text);
        } catch (const std::exception& e) {
            ++failed_;
            std::fprintf(stderr, "zefseg: %s\n", e.what());
        }
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int Batch::Run() {
    if (!Plan()) return 2;
    progress_ = std::make_unique<Progress>(!batch_.quiet && isatty(2) && jobs_.size() > 1,
                                           jobs_.size(),
                                           std::string("zefseg ") + CommandName(analysis_.command));
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zefseg-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::fprintf(stderr, "zefseg: cannot create a temporary folder in %s: %s\n",
                     base && *base ? base : "/tmp", std::strerror(errno));
        return 1;
    }
    tmpDir_ = buf.data();
    if (!batch_.outDir.empty()) {
        try {
            MakeDirectories(batch_.outDir);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zefseg: %s\n", e.what());
            fs::remove_all(tmpDir_);
            return 1;
        }
    }

    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt {}, oldTerm {};
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);

    progress_->Update(0, 0);
    RunJobs();
    progress_->Finish();
    if (!gInterrupted && batch_.outDir.empty()) WriteStream();
    if (!batch_.outDir.empty()) WriteIndex(true);
    std::error_code ec;
    fs::remove_all(tmpDir_, ec);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (gInterrupted) {
        std::fprintf(stderr, "zefseg: interrupted; %zu of %zu pages done\n", done_, jobs_.size());
        return 130;
    }
    return failed_ ? 1 : 0;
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
    if (Lower(inner.extension().string()) == ".page" || Lower(inner.extension().string()) == ".alto") {
        ext = inner.extension().string() + ext;
        stem = inner.stem().string();
    }
    return (p.parent_path() / (stem + "-" + pageName + ext)).string();
}

int RunBatch(const BatchOptions& batch, const AnalysisOptions& analysis) {
    Batch b(batch, analysis);
    return b.Run();
}

}  // namespace zefseg_tool
