// html.h - text made safe for the report's HTML, SVG, embedded JSON and links.
//
// Everything the report shows comes from file names and result files that
// nobody vetted: a scan may be called "<img onerror=alert(1)>.png".  Every
// piece of such text passes through one of these before it reaches a page.
#pragma once

#include <string>
#include <string_view>

#include "model.h"

namespace zefseg_tool::report {

// The text as valid UTF-8: each byte that does not belong to a well-formed
// sequence becomes U+FFFD, and control characters other than tab and newline
// become U+FFFD too (they have no business in a name or message).
std::string ValidUtf8(std::string_view text);

// For element content and for double-quoted attribute values alike:
// & < > " ' become character references.
std::string Html(std::string_view text);

// A JSON value for a <script> element: compact, invalid UTF-8 replaced, and
// < > & U+2028 U+2029 written as \u escapes so that no "</script>" or
// "<!--" can end or bend the element.
std::string ScriptJson(const Json& value);

// A relative path as an href: every byte but letters, digits, "-._~" and the
// "/" between folders percent-encoded, so that "#", "?", ":" or "%" in a
// file name stay part of the name (a ":" could otherwise turn "x:y.png"
// into a link with a scheme).
std::string UrlPath(std::string_view path);

// A number as HTML and JSON write it: fixed decimals, no "-0".
std::string Fixed(double value, int decimals);

}  // namespace zefseg_tool::report
