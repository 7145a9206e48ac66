#pragma once
// What HTTP allows in a request header, checked before anything is sent: HTTP clients would
// otherwise pass a line break in a value on and split the request.

#include <string_view>

namespace kolva::platform {

// A field name is a non-empty token (RFC 9110, section 5.1).
bool http_header_name_valid(std::string_view name);

// A field value holds visible characters, bytes of 0x80 and above, spaces and tabs only: no
// CR, LF, NUL or other control character (RFC 9110, section 5.5).
bool http_header_value_valid(std::string_view value);

}  // namespace kolva::platform
