/*
 * Validates header names and values one byte at a time. A name must be non-empty and every byte a
 * token character, while a value only excludes control bytes.
 */
#include "platform/http_header_check.h"

#include <string_view>

namespace kolva::platform {

namespace {

bool is_token_char(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool http_header_name_valid(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

bool http_header_value_valid(std::string_view value) {
  // An empty value passes, unlike an empty name.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

}  // namespace kolva::platform
