// atomic_file.h - result files that are either whole or absent.
//
// Every result is written under a temporary name beside its target and then
// renamed over it, so that an interrupted batch never leaves a truncated
// JSON, XML or image file behind, and a reader watching the output folder
// only ever sees complete files.
#pragma once

#include <string>
#include <sys/types.h>

namespace zefseg_tool {

// The temporary name a process uses for `target`: a hidden file in the same
// folder, carrying the process id and the target's extension (image writers
// pick the format from it).
std::string TemporaryNameFor(const std::string& target, pid_t pid);

// Writes `content` to `path` through a temporary file and a rename.  Throws
// ToolError naming the failing step.
void WriteFileAtomic(const std::string& path, const std::string& content);

// Renames a finished temporary file over its target; removes it on failure.
void CommitTemporary(const std::string& temporary, const std::string& target);

// Creates a folder and its parents (like mkdir -p).  Throws ToolError.
void MakeDirectories(const std::string& path);

}  // namespace zefseg_tool
