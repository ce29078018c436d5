// html.cpp - escaping for the report: HTML text and attributes, JSON inside
// script elements, and percent-encoded paths for links that open from disk.
#include "html.h"

#include <cstdint>
#include <cstdio>

namespace zefseg_tool::report {

namespace {

// Cleans and escapes strings for the places where the report puts them. ValidUtf8 walks its input
// one sequence at a time with SequenceLength, and Html runs it first, so Html's output is
// well-formed as well as escaped. ScriptJson leaves bad bytes to the JSON library's dump, while
// UrlPath encodes byte by byte and checks no encoding.
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i], or 0.
size_t SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t n = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // This test must come before the reads below: a text that ends in E2 82 has n = 3 but only two
    // bytes left, and gives 0.
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return n;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t n = SequenceLength(text, i);
        if (n == 0) {
            out += kReplacement;
            // Step over one byte only, so that a good character after a broken start survives: E2
            // 41 becomes U+FFFD and then A.
            ++i;
            continue;
        }
        const uint8_t b0 = static_cast<uint8_t>(text[i]);
        const bool control = n == 1 && (b0 < 0x20 || b0 == 0x7F) && b0 != '\t' && b0 != '\n';
        // C1 controls, U+0080..U+009F, arrive as C2 80..C2 9F.
        const bool c1 = n == 2 && b0 == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0;
        if (control || c1) {
            out += kReplacement;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string Html(std::string_view text) {
    // Bytes of multi-byte characters are all 80 or above, so the switch below can match only real
    // ASCII characters.
    const std::string clean = ValidUtf8(text);
    std::string out;
    out.reserve(clean.size() + clean.size() / 8);
    for (char c : clean) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string ScriptJson(const Json& value) {
    // With replace, dump writes U+FFFD for bad UTF-8 where the default handler would throw; false
    // keeps other characters as raw UTF-8, which is why U+2028 shows up below as the bytes E2 80
    // A8.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Outside strings JSON has none of these, so escaping them
        // everywhere only ever touches string contents.
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlPath(std::string_view path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        // Unsigned, as a negative char shifted right would index outside kHex: the byte C3 must
        // give 12 and 3, so %C3.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    // A string of only minus, zeros and point is a rounded zero: -0.001 at two decimals prints as
    // -0.00 and loses its sign, while -0.05 holds a 5 and keeps it.
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
    return s;
}

}  // namespace zefseg_tool::report
