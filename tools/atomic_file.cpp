// atomic_file.cpp - the one checked path by which results reach the disk.
#include "atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "image_io.h"
#include "messages.h"

namespace zefseg_tool {

namespace fs = std::filesystem;

namespace {

// Gives a result its name only once its bytes are complete. An AtomicFile opens an anonymous file
// or, failing that, an exclusive hidden one beside the target; Append adds bytes through WriteAll,
// and Commit flushes, closes and renames. An fd_ below zero marks a closed or failed file and a
// non-empty temporary_ a name still to be unlinked, so the destructor can tell from these two what
// to undo. Commit has to come last, as Append refuses a closed file.
std::string FolderOf(const std::string& path) {
    std::string dir = fs::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

// A hidden name beside the target, unique to this process and call.
std::string TemporaryName(const std::string& target) {
    // The process id separates processes and the counter separates calls: the first call for
    // out/a.json in process 41 gives out/.a.json.zefseg-tmp-41-1.
    static unsigned counter = 0;
    fs::path p(target);
    std::string leaf = ".";
    leaf += p.filename().string();
    leaf += ".zefseg-tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    return (p.parent_path() / leaf).string();
}

}  // namespace

bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, yet callers build their message from it, so
            // one is supplied.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
#ifdef O_TMPFILE
    // The file is opened in the target's folder because linkat and rename work only within one
    // file system.
    fd_ = ::open(FolderOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
#endif
    if (fd_ < 0) {
        temporary_ = TemporaryName(path_);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            int err = errno;
            // O_EXCL may have failed on somebody else's file, so the name is forgotten before
            // Fail, which would unlink it.
            temporary_.clear();
            Fail("", err);
        }
    }
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFile::Fail(const char* step, int err) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    throw ToolError("cannot write " + Printable(path_) + ": " + step + std::strerror(err));
}

void AtomicFile::Append(std::string_view data) {
    if (fd_ < 0) throw ToolError("cannot write " + Printable(path_) + ": already closed");
    if (!WriteAll(fd_, data)) Fail("", errno);
}

void AtomicFile::Commit() {
    if (fd_ < 0) throw ToolError("cannot write " + Printable(path_) + ": already closed");
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail("flush: ", errno);
    if (temporary_.empty()) {
        // Give the anonymous file a hidden name, then the target's.
        std::string name = TemporaryName(path_);
        // Linking through /proc names the open descriptor. linkat refuses to replace an existing
        // file, which is why the target's name has to come from a rename.
        std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            Fail("", errno);
        }
        temporary_ = name;
    }
    int fd = fd_;
    // Cleared before the close, so that the destructor cannot close the same number twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        throw ToolError("cannot write " + Printable(path_) + ": close: " + std::strerror(err));
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        throw ToolError("cannot write " + Printable(path_) + ": " + std::strerror(err));
    }
    temporary_.clear();
}

void WriteFileAtomic(const std::string& path, std::string_view content) {
    AtomicFile file(path);
    file.Append(content);
    file.Commit();
}

void WriteStdout(std::string_view data) {
    if (std::fflush(stdout) != 0 || !WriteAll(1, data)) {
        throw ToolError(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
}

int ScratchFile() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = base && *base ? base : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd >= 0) return fd;
    std::string tmpl = dir + "/zefseg-XXXXXX";
    // mkostemp writes the chosen name into its argument, which therefore must be writable and end
    // in a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        throw ToolError("cannot create a temporary file in " + Printable(dir) + ": " +
                        std::strerror(errno));
    }
    ::unlink(buf.data());
    return fd;
}

std::string ReadAllFrom(int fd) {
    std::string text;
    char buf[65536];
    off_t at = 0;
    for (;;) {
        // pread leaves the file position alone, so a worker can read its log while its stderr
        // still appends through the same position.
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

void MakeDirectories(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path, ec);
    // An error does not count if the folder is there all the same.
    if (ec && !fs::is_directory(path)) {
        throw ToolError("cannot create folder " + Printable(path) + ": " + ec.message());
    }
}

}  // namespace zefseg_tool
