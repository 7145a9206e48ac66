/*
 * Parses response header lines one at a time into name and value pairs, trimming values and
 * joining folded lines onto the header before them.
 */
#include "platform/response_header_lines.h"

#include <string>

namespace kolva::platform {

std::string_view trim_header_whitespace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Only the end drops CR and LF, so a line still carrying its CRLF comes out clean.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool header_line_blank(std::string_view line) {
  return trim_header_whitespace(line).empty();
}

void add_response_header_line(std::vector<HttpHeader>& headers, std::string_view line) {
  if (header_line_blank(line)) return;
  if (line.front() == ' ' || line.front() == '\t') {
    // Before the first header such a line is no header at all (RFC 9112, section 2.2).
    if (headers.empty()) return;
    // For example "X: a" followed by "  b" gives the value "a b".
    headers.back().value += ' ';
    headers.back().value += trim_header_whitespace(line);
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  // The name is kept untrimmed, and a line ":v" gives an empty name.
  headers.push_back({std::string(line.substr(0, colon)),
                     std::string(trim_header_whitespace(line.substr(colon + 1))), false});
}

}  // namespace kolva::platform
