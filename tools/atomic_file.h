// atomic_file.h - result files that are either whole or absent.
//
// Every result of the tool goes through one path: the bytes are written to
// an anonymous file in the target's folder (or, where the file system has
// none, a hidden temporary name), flushed to the disk, closed, every step
// checked, and only then given the target's name by a rename.  A full disk,
// a failed flush or an interrupted run therefore never leaves a short or
// empty result under a result's name, and a reader watching the output
// folder only ever sees complete files.  Image writers encode into memory
// first and hand their bytes to the same path.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace zefseg_tool {

// Writes `content` to `path` as above.  Throws ToolError naming the file and
// the failing step's reason.
void WriteFileAtomic(const std::string& path, std::string_view content);

// A result written in pieces (a stream of pages), committed at the end.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);  // throws ToolError
    ~AtomicFile();                          // discards an uncommitted file
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    void Append(std::string_view data);     // throws ToolError
    void Commit();                          // flush, close, rename; throws ToolError
    const std::string& path() const { return path_; }

private:
    void Fail(const char* step, int err);
    std::string path_;
    std::string temporary_;  // named temporary, empty for an anonymous file
    int fd_ = -1;
};

// Writes all of `data` to a file descriptor, retrying short writes; false
// with errno set on failure.
bool WriteAll(int fd, std::string_view data);

// Writes to standard output (after flushing stdio's buffer).  Throws
// ToolError ("cannot write to standard output: ...").
void WriteStdout(std::string_view data);

// An anonymous scratch file in TMPDIR (removed by the system when its last
// descriptor closes, whatever kills the process).  Throws ToolError.
int ScratchFile();

// Reads a whole file descriptor from its start.
std::string ReadAllFrom(int fd);

// Creates a folder and its parents (like mkdir -p).  Throws ToolError.
void MakeDirectories(const std::string& path);

}  // namespace zefseg_tool
