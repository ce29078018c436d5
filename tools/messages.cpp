// messages.cpp - escaping and counting in the tool's messages.
#include "messages.h"

#include <cstdio>

namespace zefseg_tool {

// Builds message fragments as new strings from the arguments alone: text with control bytes
// escaped, counts with their noun, and readable durations.
std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, since a signed char would make UTF-8 bytes negative, so below 0x20 and escaped.
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string FormatDuration(double seconds) {
    char buf[32];
    // From 59.5 on, rounding gives 60 whole seconds, printed as "1:00".
    if (seconds < 59.5) {
        std::snprintf(buf, sizeof buf, "%.3g s", seconds);
        return buf;
    }
    // Rounded before the split, so 3599.6 becomes 3600 and prints "1:00:00", never "59:60".
    long s = static_cast<long>(seconds + 0.5);
    if (s >= 3600) {
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    }
    return buf;
}

}  // namespace zefseg_tool
