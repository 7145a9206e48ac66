#pragma once
// The header lines of a response head, as both HTTP backends read them from the raw head.

#include <string_view>
#include <vector>

#include "platform/http_transport.h"

namespace kolva::platform {

// `text` without the spaces and tabs before it and the spaces, tabs, CR and LF after it.
std::string_view trim_header_whitespace(std::string_view text);

// True for the empty line that ends a head (white space only).
bool header_line_blank(std::string_view line);

// Adds one header line to `headers`: "Name: value" with the value trimmed, or a folded
// continuation (a line that starts with a space or tab) joined to the previous value with one
// space. A blank line, a line without a colon, or a continuation before any header adds
// nothing.
void add_response_header_line(std::vector<HttpHeader>& headers, std::string_view line);

}  // namespace kolva::platform
