// messages.h - the wording of the tool's one-line messages.
#pragma once

#include <cstddef>
#include <string>

namespace zefseg_tool {

// `text` with every control character written as an escape (\n, \t, \r,
// \xNN), so that a file name holding a newline or a terminal sequence
// cannot forge a line of the tool's messages or drive the terminal.
std::string Printable(const std::string& text);

// "1 page", "3 pages".
std::string Count(size_t n, const char* one, const char* many);

// A duration for messages: "0.25 s" below a minute, else "m:ss" or "h:mm:ss".
std::string FormatDuration(double seconds);

}  // namespace zefseg_tool
