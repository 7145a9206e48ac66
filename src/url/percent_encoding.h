#pragma once
// Percent-encoding and percent-decoding of URL components.
//
// The sets work on UTF-8 bytes: every set holds all code points above U+007E, so encoding a code
// point is the same as encoding each byte of its UTF-8 form.

#include <string>
#include <string_view>

namespace kolva::url {

enum class PercentEncodeSet {
  kC0Control,     // C0 controls and everything above U+007E
  kFragment,      // C0 control set, space, " < > `
  kQuery,         // C0 control set, space, " # < >
  kSpecialQuery,  // query set and '
  kPath,          // query set, ? ^ ` { }
  kUserinfo,      // path set, / : ; = @ [ \ ] |
};

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// Appends the byte, or "%" and its two upper-case hexadecimal digits when it is in the set.
void append_percent_encoded(std::string& out, unsigned char byte, PercentEncodeSet set);

// The UTF-8 text with every byte in the set percent-encoded.
std::string percent_encode(std::string_view text, PercentEncodeSet set);

// Every "%" followed by two hexadecimal digits replaced by the byte they name; all else kept.
std::string percent_decode(std::string_view text);

}  // namespace kolva::url
