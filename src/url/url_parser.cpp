/*
 * Parses an absolute URL string into a Url and serialises a Url back to text. url_parse cleans the
 * input with preprocess and hands it to a BasicUrlParser. Its run loop feeds one byte at a time,
 * then EOF, to the handler of the current state. Handlers collect the component being read in
 * buffer_ and store finished parts in url_. They step pointer_ back when the next state must see
 * the same byte again. Hierarchical path segments gather in path_segments_, and finish joins them.
 * url_serialize writes the components back in order.
 */
#include "url/url_parser.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/ascii_case.h"
#include "common/utf8.h"
#include "url/host_parser.h"
#include "url/percent_encoding.h"

namespace kolva::url {
namespace {

// The input is walked byte by byte. It is well-formed UTF-8, and every state treats a non-ASCII
// code point by copying it or percent-encoding it, which gives the same bytes whether it is
// seen whole or one byte at a time.
constexpr int kEof = -1;

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alphanumeric(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
char ascii_lower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// Matching ignores case, so "%2E" is a single-dot segment too.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equal_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  for (std::string_view form : {"..", ".%2e", "%2e.", "%2e%2e"}) {
    if (equal_ignoring_ascii_case(s, form)) return true;
  }
  return false;
}

// Both "C:" and "C|" qualify; only the colon form counts as normalised.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Leading and trailing C0 controls and spaces go; tab, line feed and carriage return go
// everywhere.
std::string preprocess(std::string_view raw) {
  // Decoding comes first, so ill-formed bytes are already U+FFFD when trimming and the byte walk
  // begin.
  const std::string text = utf8_with_replacement(raw);
  // Bytes of 0x80 and above compare as unsigned, so UTF-8 bytes are never trimmed.
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  const auto first = std::find_if_not(text.begin(), text.end(), is_c0_or_space);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), is_c0_or_space).base();
  std::string out;
  // Input of only controls and spaces leaves first at or past last and yields "". For example, "
  // \ta\nb " becomes "ab".
  if (first >= last) return out;
  out.reserve(static_cast<std::size_t>(last - first));
  std::copy_if(first, last, std::back_inserter(out),
               [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  return out;
}

class BasicUrlParser {
 public:
  explicit BasicUrlParser(std::string input) : input_(std::move(input)) {}

  Result<Url> run();

 private:
  enum class State {
    kSchemeStart,
    kScheme,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kPathOrAuthority,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  Result<void> step(int c);
  Result<void> scheme_start_state(int c);
  Result<void> scheme_state(int c);
  Result<void> special_authority_slashes_state(int c);
  Result<void> special_authority_ignore_slashes_state(int c);
  Result<void> path_or_authority_state(int c);
  Result<void> authority_state(int c);
  Result<void> host_state(int c);
  Result<void> port_state(int c);
  Result<void> file_state(int c);
  Result<void> file_slash_state(int c);
  Result<void> file_host_state(int c);
  Result<void> path_start_state(int c);
  Result<void> path_state(int c);
  Result<void> opaque_path_state(int c);
  Result<void> query_state(int c);
  Result<void> fragment_state(int c);

  // Bytes come back as 0 to 255, so they never collide with kEof.
  int code_point_at(std::ptrdiff_t index) const {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(input_.size())) return kEof;
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(index)]);
  }
  // Looks at the text after the current byte. On EOF, start is one past the end, and the size
  // check keeps substr from throwing.
  bool remaining_starts_with(std::string_view prefix) const {
    const auto start = static_cast<std::size_t>(pointer_ + 1);
    return start <= input_.size() && std::string_view(input_).substr(start).starts_with(prefix);
  }
  bool special() const { return is_special_scheme(url_.scheme); }
  // The end of an authority or host: EOF, "/", "?", "#", and "\" for special schemes.
  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }
  void shorten_path();
  Url finish() const;

  std::string input_;
  // Signed because states move it backward, by one or by a whole buffer.
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::kSchemeStart;
  std::string buffer_;
  // Set by the first "@". Each later "@" puts "%40" in front of the buffer.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  // Once the user info has had a ":", every later byte goes to the password, and later colons are
  // encoded.
  bool password_token_seen_ = false;

  Url url_;
  std::vector<std::string> path_segments_;
  // Set for a scheme that is neither special nor followed by "/". finish then keeps url_.path as
  // opaque_path_state built it.
  bool opaque_path_ = false;
};

Result<Url> BasicUrlParser::run() {
  // Each state reads the code point at the pointer and may move the pointer back; the machine
  // stops once a state has run with the pointer on EOF.
  for (pointer_ = 0;; ++pointer_) {
    if (auto result = step(code_point_at(pointer_)); !result) return result.error();
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
  }
  return finish();
}

Result<void> BasicUrlParser::step(int c) {
  switch (state_) {
    case State::kSchemeStart:
      return scheme_start_state(c);
    case State::kScheme:
      return scheme_state(c);
    case State::kSpecialAuthoritySlashes:
      return special_authority_slashes_state(c);
    case State::kSpecialAuthorityIgnoreSlashes:
      return special_authority_ignore_slashes_state(c);
    case State::kPathOrAuthority:
      return path_or_authority_state(c);
    case State::kAuthority:
      return authority_state(c);
    case State::kHost:
      return host_state(c);
    case State::kPort:
      return port_state(c);
    case State::kFile:
      return file_state(c);
    case State::kFileSlash:
      return file_slash_state(c);
    case State::kFileHost:
      return file_host_state(c);
    case State::kPathStart:
      return path_start_state(c);
    case State::kPath:
      return path_state(c);
    case State::kOpaquePath:
      return opaque_path_state(c);
    case State::kQuery:
      return query_state(c);
    case State::kFragment:
      return fragment_state(c);
  }
  return ok();
}

Result<void> BasicUrlParser::scheme_start_state(int c) {
  // 1.
  if (is_ascii_alpha(c)) {
    buffer_.push_back(ascii_lower(c));
    state_ = State::kScheme;
    return ok();
  }
  // 2. The no-scheme state needs a base URL, and there is none.
  return ErrorText("missing-scheme-non-relative-URL");
}

Result<void> BasicUrlParser::scheme_state(int c) {
  // 1.
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(ascii_lower(c));
    return ok();
  }
  // 3. Starting over in the no-scheme state fails without a base URL.
  if (c != ':') return ErrorText("missing-scheme-non-relative-URL");
  // 2.
  url_.scheme = std::move(buffer_);
  // The moved-from buffer has an unspecified value, so it is cleared before the next component is
  // collected.
  buffer_.clear();
  if (url_.scheme == "file") {
    state_ = State::kFile;
  } else if (special()) {
    state_ = State::kSpecialAuthoritySlashes;
  } else if (remaining_starts_with("/")) {
    state_ = State::kPathOrAuthority;
    ++pointer_;
  } else {
    opaque_path_ = true;
    state_ = State::kOpaquePath;
  }
  return ok();
}

Result<void> BasicUrlParser::special_authority_slashes_state(int c) {
  state_ = State::kSpecialAuthorityIgnoreSlashes;
  if (c == '/' && remaining_starts_with("/")) {
    ++pointer_;
  } else {
    --pointer_;
  }
  return ok();
}

Result<void> BasicUrlParser::special_authority_ignore_slashes_state(int c) {
  // Any run of slashes and backslashes is skipped, so "http:\\\\h" still reaches the authority.
  if (c != '/' && c != '\\') {
    state_ = State::kAuthority;
    --pointer_;
  }
  return ok();
}

Result<void> BasicUrlParser::path_or_authority_state(int c) {
  if (c == '/') {
    state_ = State::kAuthority;
  } else {
    state_ = State::kPath;
    --pointer_;
  }
  return ok();
}

Result<void> BasicUrlParser::authority_state(int c) {
  // 1. An "@" ends the user info; only the last one counts, earlier ones become "%40".
  if (c == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char code_point : buffer_) {
      if (code_point == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password : url_.username;
      append_percent_encoded(target, static_cast<unsigned char>(code_point),
                             PercentEncodeSet::kUserinfo);
    }
    buffer_.clear();
    return ok();
  }
  // 2. The host starts after the last "@": go back and read it again in the host state.
  if (ends_authority(c)) {
    if (at_sign_seen_ && buffer_.empty()) return ErrorText("host-missing");
    // Steps back over the buffer and the terminator, so the loop's increment lands on the first
    // byte after the last "@". In "u@host/", the buffer "host" is four bytes, so the pointer goes
    // back five and the next step reads "h".
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::kHost;
    return ok();
  }
  // 3.
  buffer_.push_back(static_cast<char>(c));
  return ok();
}

Result<void> BasicUrlParser::host_state(int c) {
  // 2. A ":" outside brackets starts the port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return ErrorText("host-missing");
    auto host = host_parse(buffer_, !special());
    if (!host) return host.error();
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = State::kPort;
    return ok();
  }
  // 3.
  if (ends_authority(c)) {
    // Stepping back lets path start see the terminator.
    --pointer_;
    if (special() && buffer_.empty()) return ErrorText("host-missing");
    auto host = host_parse(buffer_, !special());
    if (!host) return host.error();
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = State::kPathStart;
    return ok();
  }
  // 4.
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  buffer_.push_back(static_cast<char>(c));
  return ok();
}

Result<void> BasicUrlParser::port_state(int c) {
  // 1.
  if (is_ascii_digit(c)) {
    buffer_.push_back(static_cast<char>(c));
    return ok();
  }
  // 3.
  if (!ends_authority(c)) return ErrorText("port-invalid");
  // 2.
  if (!buffer_.empty()) {
    std::uint32_t port = 0;
    for (char digit : buffer_) {
      // Checking after each digit keeps the value below 655360, so the 32-bit sum cannot overflow.
      // Leading zeros are allowed, so "00080" reads as 80.
      port = port * 10 + static_cast<std::uint32_t>(digit - '0');
      if (port > 65535) return ErrorText("port-out-of-range");
    }
    if (default_port(url_.scheme) == port) {
      url_.port.reset();
    } else {
      url_.port = static_cast<std::uint16_t>(port);
    }
    buffer_.clear();
  }
  state_ = State::kPathStart;
  // Path start reads the terminator again.
  --pointer_;
  return ok();
}

Result<void> BasicUrlParser::file_state(int c) {
  // 1.-2.
  url_.scheme = "file";
  url_.host = "";
  // 3.
  if (c == '/' || c == '\\') {
    state_ = State::kFileSlash;
    return ok();
  }
  // 5. (4. needs a base URL.)
  state_ = State::kPath;
  --pointer_;
  return ok();
}

Result<void> BasicUrlParser::file_slash_state(int c) {
  // 1.
  if (c == '/' || c == '\\') {
    state_ = State::kFileHost;
    return ok();
  }
  // 2. (Its base URL steps do not apply.)
  state_ = State::kPath;
  --pointer_;
  return ok();
}

Result<void> BasicUrlParser::file_host_state(int c) {
  // 2.
  if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
    buffer_.push_back(static_cast<char>(c));
    return ok();
  }
  // 1.
  --pointer_;
  // A drive letter where the host would be ("file://C|/") stays in the buffer and becomes the
  // first path segment.
  if (is_windows_drive_letter(buffer_)) {
    // The host stays "", and the path state turns "C|" into the first segment "C:".
    state_ = State::kPath;
    return ok();
  }
  if (buffer_.empty()) {
    url_.host = "";
    state_ = State::kPathStart;
    return ok();
  }
  auto host = host_parse(buffer_, false);
  if (!host) return host.error();
  url_.host = *host == "localhost" ? std::string() : std::move(*host);
  buffer_.clear();
  state_ = State::kPathStart;
  return ok();
}

Result<void> BasicUrlParser::path_start_state(int c) {
  // 1.
  if (special()) {
    state_ = State::kPath;
    if (c != '/' && c != '\\') --pointer_;
  } else if (c == '?') {
    // 2.
    url_.query = "";
    state_ = State::kQuery;
  } else if (c == '#') {
    // 3.
    url_.fragment = "";
    state_ = State::kFragment;
  } else if (c != kEof) {
    // 4.
    state_ = State::kPath;
    if (c != '/') --pointer_;
  }
  return ok();
}

Result<void> BasicUrlParser::path_state(int c) {
  // A backslash separates segments only for special schemes; elsewhere it stays as path text.
  const bool slash = c == '/' || (special() && c == '\\');
  // 2.
  if (!(c == kEof || slash || c == '?' || c == '#')) {
    append_percent_encoded(buffer_, static_cast<unsigned char>(c), PercentEncodeSet::kPath);
    return ok();
  }
  // 1.2.-1.4.
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    if (!slash) path_segments_.emplace_back();
  } else if (is_single_dot_segment(buffer_)) {
    if (!slash) path_segments_.emplace_back();
  } else {
    if (url_.scheme == "file" && path_segments_.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    // Any other buffer, empty ones included, becomes a segment, so "/a//b" keeps its empty segment
    // and "/a/" ends with one.
    path_segments_.push_back(buffer_);
  }
  // 1.5.-1.7.
  buffer_.clear();
  if (c == '?') {
    url_.query = "";
    state_ = State::kQuery;
  } else if (c == '#') {
    url_.fragment = "";
    state_ = State::kFragment;
  }
  return ok();
}

Result<void> BasicUrlParser::opaque_path_state(int c) {
  if (c == '?') {
    // 1.
    url_.query = "";
    state_ = State::kQuery;
  } else if (c == '#') {
    // 2.
    url_.fragment = "";
    state_ = State::kFragment;
  } else if (c == ' ') {
    // 3. A space just before the query or fragment is encoded so that it cannot be lost.
    url_.path += remaining_starts_with("?") || remaining_starts_with("#") ? "%20" : " ";
  } else if (c != kEof) {
    // 4.
    append_percent_encoded(url_.path, static_cast<unsigned char>(c), PercentEncodeSet::kC0Control);
  }
  return ok();
}

Result<void> BasicUrlParser::query_state(int c) {
  // 2.
  if (c == '#' || c == kEof) {
    // The query is collected raw and encoded in one go. Special schemes also encode "'".
    const auto set = special() ? PercentEncodeSet::kSpecialQuery : PercentEncodeSet::kQuery;
    *url_.query += percent_encode(buffer_, set);
    buffer_.clear();
    if (c == '#') {
      url_.fragment = "";
      state_ = State::kFragment;
    }
    return ok();
  }
  // 3.
  buffer_.push_back(static_cast<char>(c));
  return ok();
}

Result<void> BasicUrlParser::fragment_state(int c) {
  // The fragment is encoded byte by byte as it is read; a "#" inside it is kept as is.
  if (c != kEof) {
    append_percent_encoded(*url_.fragment, static_cast<unsigned char>(c),
                           PercentEncodeSet::kFragment);
  }
  return ok();
}

void BasicUrlParser::shorten_path() {
  // A file URL keeps its drive letter.
  if (url_.scheme == "file" && path_segments_.size() == 1 &&
      is_normalized_windows_drive_letter(path_segments_.front())) {
    return;
  }
  // Shortening an empty path does nothing, so ".." cannot climb above the root.
  if (!path_segments_.empty()) path_segments_.pop_back();
}

Url BasicUrlParser::finish() const {
  Url url = url_;
  if (!opaque_path_) {
    url.path.clear();
    // Each segment gets a leading "/", so segments "a" and "" give "/a/".
    for (const std::string& segment : path_segments_) url.path += "/" + segment;
  }
  return url;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  // "file" is special but has no entry in default_port.
  for (std::string_view special : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (scheme == special) return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

std::string url_serialize(const Url& url) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    // The password appears only when non-empty, and the "@" only when either part is.
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out += "@";
    }
    out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  } else if (url.path.starts_with("//")) {
    // Without this a path that starts with an empty segment would read as an authority.
    out += "/.";
  }
  out += url.path;
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

Result<Url> url_parse(std::string_view input) {
  // Preprocessing always runs first, so the handlers never see tabs, line feeds or carriage
  // returns.
  return BasicUrlParser(preprocess(input)).run();
}

}  // namespace kolva::url
