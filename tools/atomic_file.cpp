// atomic_file.cpp - temporary-name-and-rename writes of result files.
#include "atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "image_io.h"

namespace zefseg_tool {

namespace fs = std::filesystem;

std::string TemporaryNameFor(const std::string& target, pid_t pid) {
    fs::path p(target);
    std::string name = std::string(".") + p.stem().string() + ".zefseg-tmp-" + std::to_string(pid) +
                       p.extension().string();
    return (p.parent_path() / name).string();
}

void CommitTemporary(const std::string& temporary, const std::string& target) {
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        int err = errno;
        std::remove(temporary.c_str());
        throw ToolError("cannot write " + target + ": " + std::strerror(err));
    }
}

void WriteFileAtomic(const std::string& path, const std::string& content) {
    std::string tmp = TemporaryNameFor(path, getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno));
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            std::remove(tmp.c_str());
            throw ToolError("cannot write " + path + ": " + std::strerror(err));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        int err = errno;
        std::remove(tmp.c_str());
        throw ToolError("cannot write " + path + ": " + std::strerror(err));
    }
    CommitTemporary(tmp, path);
}

void MakeDirectories(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec && !fs::is_directory(path)) {
        throw ToolError("cannot create folder " + path + ": " + ec.message());
    }
}

}  // namespace zefseg_tool
