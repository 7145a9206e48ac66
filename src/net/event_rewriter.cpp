#include "net/event_rewriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "common/json.h"

namespace kolva::net {

namespace {

unsigned char byte(char c) {
  return static_cast<unsigned char>(c);
}

// Bytes that end a run of bytes copied unchanged inside a text: the quote, the backslash,
// control characters and every byte of a multi-byte character.
constexpr std::array<bool, 256> kEndsPlainRun = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    table[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  }
  return table;
}();

// Whether any of the eight bytes in `word` would end a plain run (see kEndsPlainRun): a
// standard bit trick testing all of them at once.
bool ends_plain_run(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const auto has_zero_byte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighBits; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  return ((word & kHighBits) | below_space | has_zero_byte(word ^ (kOnes * '"')) |
          has_zero_byte(word ^ (kOnes * '\\'))) != 0;
}

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The value of four hexadecimal digits, either case; false for anything else.
bool read_hex4(const char* digits, unsigned& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = digits[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  return true;
}

// The longest integer written back digit for digit: every integer of 18 digits fits the
// library's 64-bit integers, while some of 19 do not and become floating point.
constexpr std::ptrdiff_t kMaxIntegerDigits = 18;

// The library's order of keys: byte-wise, unsigned, a prefix first. Keys are short and mostly
// differ early, so this beats a call of memcmp.
int compare_keys(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return byte(a[i]) < byte(b[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Events have a few members each, mostly in an order of the service's own: an insertion sort
// for those, the library's sort for a large object.
template <typename Iterator>
void sort_by_key(Iterator first, Iterator last) {
  const auto before = [](const auto& a, const auto& b) { return compare_keys(a.key, b.key) < 0; };
  if (last - first > 16) return std::sort(first, last, before);
  for (auto next = first + 1; next < last; ++next) {
    auto member = *next;
    auto at = next;
    for (; at != first && before(member, *(at - 1)); --at) *at = *(at - 1);
    *at = member;
  }
}

}  // namespace

std::optional<RewrittenEvent> EventRewriter::rewrite(std::string_view payload) {
  if (output_.size() < payload.size()) {
    output_.resize(payload.size());
    spare_.resize(payload.size());
  }
  in_ = payload.data();
  end_ = in_ + payload.size();
  out_ = output_.data();
  type_ = EventType::other;
  members_.clear();
  frames_.clear();
  if (!value_sequence()) return std::nullopt;
  return RewrittenEvent{std::string_view(output_.data(), written()), type_};
}

// Reads values, and the punctuation between them, until the outermost value has ended. Arrays
// and objects are kept on frames_, never on the call stack.
bool EventRewriter::value_sequence() {
  for (;;) {
    skip_space();
    if (in_ == end_) return false;
    const char c = *in_;
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      if (!open(object)) return false;
      skip_space();
      const char close = object ? '}' : ']';
      if (in_ == end_ || *in_ != close) {
        // The first member or element follows.
        if (object && !member_key()) return false;
        continue;
      }
      ++in_;
      frames_.pop_back();
      *out_++ = close;
    } else if (c == '"') {
      const char* const start = out_;
      if (!string_value()) return false;
      if (frames_.size() == 1) note_type_of(start);
    } else if (c == 't') {
      if (!literal("true")) return false;
    } else if (c == 'f') {
      if (!literal("false")) return false;
    } else if (c == 'n') {
      if (!literal("null")) return false;
    } else if (!number()) {
      return false;
    }
    bool more = false;
    if (!after_value(more)) return false;
    if (!more) return true;
  }
}

// The punctuation after a value: closes the arrays and objects it ends and reads the next
// member's key. `more` tells whether another value follows.
bool EventRewriter::after_value(bool& more) {
  for (;;) {
    skip_space();
    if (frames_.empty()) {
      more = false;
      return in_ == end_;
    }
    if (in_ == end_) return false;
    const bool object = frames_.back().object;
    const char c = *in_++;
    if (object) {
      members_.back().end = written();
      if (c == ',') {
        *out_++ = ',';
        skip_space();
        more = true;
        return member_key();
      }
      if (c != '}' || !close_object()) return false;
      *out_++ = '}';
    } else {
      if (c == ',') {
        *out_++ = ',';
        more = true;
        return true;
      }
      if (c != ']') return false;
      frames_.pop_back();
      *out_++ = ']';
    }
  }
}

bool EventRewriter::open(bool object) {
  if (frames_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
  frames_.push_back(Frame{object, true, members_.size()});
  ++in_;
  *out_++ = object ? '{' : '[';
  return true;
}

// A member's key and its colon; the value follows.
bool EventRewriter::member_key() {
  if (in_ == end_ || *in_ != '"') return false;
  const std::size_t begin = written();
  const char* const key_start = in_ + 1;
  if (!string_value() || escaped_) return false;
  const std::string_view key(key_start, static_cast<std::size_t>(in_ - 1 - key_start));

  Frame& frame = frames_.back();
  if (members_.size() > frame.first_member) {
    const int order = compare_keys(members_.back().key, key);
    // The library would keep the last of two equal keys: left to it.
    if (order == 0) return false;
    if (order > 0) frame.sorted = false;
  }
  members_.push_back(Member{key, begin, 0});

  skip_space();
  if (in_ == end_ || *in_ != ':') return false;
  ++in_;
  *out_++ = ':';
  return true;
}

// Ends the innermost object; members that arrived out of order are put in order, in place.
bool EventRewriter::close_object() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  const auto first = members_.begin() + static_cast<std::ptrdiff_t>(frame.first_member);
  if (!frame.sorted) {
    const std::size_t region = first->begin;
    sort_by_key(first, members_.end());
    const auto same_key = [](const Member& a, const Member& b) { return a.key == b.key; };
    if (std::adjacent_find(first, members_.end(), same_key) != members_.end()) return false;
    char* to = spare_.data();
    for (auto member = first; member != members_.end(); ++member) {
      if (member != first) *to++ = ',';
      const std::size_t length = member->end - member->begin;
      std::memcpy(to, output_.data() + member->begin, length);
      to += length;
    }
    std::memcpy(output_.data() + region, spare_.data(),
                static_cast<std::size_t>(to - spare_.data()));
  }
  members_.erase(first, members_.end());
  return true;
}

// A text from its opening quote to its closing one, written with the library's escapes: the
// short forms for the quote, the backslash, backspace, tab, line feed, form feed and carriage
// return; other control characters as \u00xx; everything else, "/" included, as it is.
bool EventRewriter::string_value() {
  // Locals, not the members: every byte stored through a char pointer might alias the members,
  // which would have them read again after each one.
  const char* in = in_ + 1;
  const char* const end = end_;
  char* out = out_;
  *out++ = '"';
  escaped_ = false;
  for (;;) {
    // Eight bytes at a time while none of them is special, then byte by byte.
    std::uint64_t word;
    while (end - in >= 8 && (std::memcpy(&word, in, 8), !ends_plain_run(word))) {
      std::memcpy(out, in, 8);
      in += 8;
      out += 8;
    }
    while (in != end && !kEndsPlainRun[byte(*in)]) *out++ = *in++;
    if (in == end) return false;
    const char c = *in;
    if (c == '"') {
      *out++ = '"';
      in_ = in + 1;
      out_ = out;
      return true;
    }
    in_ = in;
    out_ = out;
    if (c == '\\') {
      escaped_ = true;
      if (!escape()) return false;
    } else if (byte(c) < 0x20 || !utf8_sequence()) {
      return false;
    }
    in = in_;
    out = out_;
  }
}

bool EventRewriter::escape() {
  if (end_ - in_ < 2) return false;
  const char c = in_[1];
  switch (c) {
    case '"':
    case '\\':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      *out_++ = '\\';
      *out_++ = c;
      in_ += 2;
      return true;
    case '/':
      *out_++ = '/';
      in_ += 2;
      return true;
    case 'u':
      return unicode_escape();
    default:
      return false;
  }
}

// \uXXXX, or a surrogate pair of two; a lone surrogate is the library's error.
bool EventRewriter::unicode_escape() {
  unsigned code_point;
  if (end_ - in_ < 6 || !read_hex4(in_ + 2, code_point)) return false;
  in_ += 6;
  if (code_point >= 0xDC00 && code_point <= 0xDFFF) return false;
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    unsigned low;
    if (end_ - in_ < 6 || in_[0] != '\\' || in_[1] != 'u' || !read_hex4(in_ + 2, low) ||
        low < 0xDC00 || low > 0xDFFF) {
      return false;
    }
    in_ += 6;
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
  }
  put_code_point(code_point);
  return true;
}

void EventRewriter::put_code_point(unsigned code_point) {
  const auto put = [this](unsigned value) { *out_++ = static_cast<char>(value); };
  const auto put_escape = [&](char letter) {
    put('\\');
    put(static_cast<unsigned char>(letter));
  };
  switch (code_point) {
    case 0x08:
      return put_escape('b');
    case 0x09:
      return put_escape('t');
    case 0x0A:
      return put_escape('n');
    case 0x0C:
      return put_escape('f');
    case 0x0D:
      return put_escape('r');
    case 0x22:
      return put_escape('"');
    case 0x5C:
      return put_escape('\\');
    default:
      break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  if (code_point < 0x20) {
    put_escape('u');
    put('0');
    put('0');
    put(static_cast<unsigned char>(kHex[code_point >> 4]));
    put(static_cast<unsigned char>(kHex[code_point & 0xF]));
  } else if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

// One well-formed UTF-8 character of two to four bytes (RFC 3629: no overlong form, no
// surrogate, nothing above U+10FFFF), copied.
bool EventRewriter::utf8_sequence() {
  const unsigned char lead = byte(*in_);
  std::ptrdiff_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  if (end_ - in_ < length) return false;
  const unsigned char second = byte(in_[1]);
  if (second < low || second > high) return false;
  for (std::ptrdiff_t i = 2; i < length; ++i) {
    if ((byte(in_[i]) & 0xC0) != 0x80) return false;
  }
  std::memcpy(out_, in_, static_cast<std::size_t>(length));
  out_ += length;
  in_ += length;
  return true;
}

// An integer the library writes back as it reads it: no fraction, no exponent, at most
// kMaxIntegerDigits digits, and not "-0" (which it writes as "0").
bool EventRewriter::number() {
  const char* const start = in_;
  if (*in_ == '-') ++in_;
  if (in_ == end_ || !is_digit(*in_)) return false;
  const char* const digits = in_;
  if (*in_ == '0') {
    if (digits != start) return false;
    ++in_;
  } else {
    while (in_ != end_ && is_digit(*in_)) ++in_;
  }
  if (in_ - digits > kMaxIntegerDigits) return false;
  if (in_ != end_ && (*in_ == '.' || *in_ == 'e' || *in_ == 'E')) return false;
  const auto length = static_cast<std::size_t>(in_ - start);
  std::memcpy(out_, start, length);
  out_ += length;
  return true;
}

bool EventRewriter::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - in_) < word.size() ||
      std::memcmp(in_, word.data(), word.size()) != 0) {
    return false;
  }
  std::memcpy(out_, word.data(), word.size());
  out_ += word.size();
  in_ += word.size();
  return true;
}

// A text just written as a value of the outermost level: when that level is an object and the
// member is "type", the event's type. The written text equals the read one for these words.
void EventRewriter::note_type_of(const char* written_text) {
  if (!frames_.front().object || members_.back().key != "type") return;
  const std::string_view text(written_text + 1, static_cast<std::size_t>(out_ - written_text - 2));
  if (text == "done") {
    type_ = EventType::done;
  } else if (text == "error") {
    type_ = EventType::error;
  }
}

void EventRewriter::skip_space() {
  while (in_ != end_ && is_json_space(*in_)) ++in_;
}

}  // namespace kolva::net
