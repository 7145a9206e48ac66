/*
 * Sends one HttpRequestSpec as a single WinHTTP exchange and hands back its response, whose body
 * the caller then pulls in pieces. check_request and send run the same three checks
 * (parse_address, header_block, request_method), so a request that passes the check also passes
 * them in send. send then chooses a proxy route, opens the session, connection and request handles
 * into an Exchange, turns off redirects, cookies and keep-alive, sends the whole body and reads
 * the head. It then gives the Exchange to a WinHttpResponse. Before each blocking WinHTTP call,
 * the timeouts are shortened to what is left of the one deadline. A transport sends at most once.
 */
#include "platform/windows/winhttp_transport.h"

#include <windows.h>
// after windows.h
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ascii_case.h"
#include "platform/http_header_check.h"
#include "platform/response_header_lines.h"
#include "platform/windows/wide_text.h"

namespace kolva::platform::windows {

namespace {

using Clock = std::chrono::steady_clock;

// The most that one read takes from WinHTTP.
constexpr DWORD kMaxChunk = 64 * 1024;

// Call this right after the failing WinHTTP call: GetLastError reports the thread's most recent
// error, and any call in between may replace it.
ErrorText winhttp_error(const char* what) {
  return ErrorText(std::string(what) + " failed with Windows error " +
                   std::to_string(GetLastError()));
}

// Closes a WinHTTP handle when the scope ends.
class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  InternetHandle(InternetHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  // Swapping gives the moved-from object the old handle, which it closes when it dies; Exchange's
  // destructor relies on this to close handles in order.
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~InternetHandle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_ = nullptr;
};

// Header bytes as WinHTTP's wide characters, one for one (ISO 8859-1), and back.
std::wstring widen_bytes(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  // Each byte becomes the code point of the same value, so 0xE9 becomes U+00E9 and no byte is lost
  // on the way to WinHTTP.
  for (unsigned char c : bytes) wide += static_cast<wchar_t>(c);
  return wide;
}

std::string narrow_bytes(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size());
  // A wide character above 0xFF has no one-byte form and becomes '?', so the result always has
  // exactly as many bytes as the input has characters.
  for (wchar_t c : wide) bytes += c <= 0xff ? static_cast<char>(c) : '?';
  return bytes;
}

// The parts of an absolute http or https address that WinHTTP needs.
struct Address {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query, never the fragment
  std::string host_text;
};

Result<Address> parse_address(const std::string& url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return ErrorText("invalid URL");
  }
  auto wide = utf8_to_wide(url);
  if (!wide || wide->empty()) return ErrorText("invalid URL");
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide->c_str(), static_cast<DWORD>(wide->size()), 0, &parts)) {
    return ErrorText("invalid URL");
  }
  std::wstring_view scheme(parts.lpszScheme, parts.dwSchemeLength);
  // Besides the scheme number, the scheme text must have the length of "http" or "https".
  const bool http = parts.nScheme == INTERNET_SCHEME_HTTP && scheme.size() == 4;
  const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS && scheme.size() == 5;
  if ((!http && !https) || parts.dwHostNameLength == 0) return ErrorText("invalid URL");
  Address address;
  address.secure = https;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  address.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  address.target += extra.substr(0, extra.find(L'#'));
  if (address.target.empty() || address.target.front() != L'/') {
    address.target.insert(address.target.begin(), L'/');
  }
  // host_text feeds the proxy choice without IPv6 brackets: "[::1]" becomes "::1". A conversion
  // failure leaves it empty.
  std::wstring bare = address.host;
  if (bare.size() >= 2 && bare.front() == L'[' && bare.back() == L']') {
    bare = bare.substr(1, bare.size() - 2);
  }
  address.host_text = wide_to_utf8(bare).value_or(std::string());
  return address;
}

Result<std::wstring> header_block(const HttpRequestSpec& request) {
  std::wstring block;
  bool has_accept = false;
  for (const auto& header : request.headers) {
    if (!http_header_name_valid(header.name) || !http_header_value_valid(header.value)) {
      return ErrorText("invalid header");
    }
    has_accept = has_accept || equal_ignoring_ascii_case(header.name, "Accept");
    block += widen_bytes(header.name) + L": " + widen_bytes(header.value) + L"\r\n";
  }
  if (!has_accept) block += L"Accept: */*\r\n";
  return block;
}

Result<std::wstring> request_method(const HttpRequestSpec& request) {
  auto method = utf8_to_wide(request.method);
  // The method must pass the same rule as a header name, besides converting from UTF-8.
  if (!method || !http_header_name_valid(request.method)) return ErrorText("invalid method");
  return std::move(*method);
}

// What is left of the time limit as WinHTTP's timeout: at least one millisecond, since zero
// would mean no limit, and rounded up, so that the wait never ends before the deadline.
int remaining_ms(Clock::time_point deadline) {
  // Example: 1.2 ms left gives 2; a deadline already passed gives a negative count, which is
  // raised to 1; very long limits are capped at INT_MAX.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 1, INT_MAX));
}

bool set_option(HINTERNET handle, DWORD option, DWORD value) {
  return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// Every wait of the next step (resolving, connecting, the TLS handshake, sending, the response
// head, the body) ends with the time limit at the latest.
bool hold_to_deadline(HINTERNET request, Clock::time_point deadline) {
  // The same value goes to all four WinHttpSetTimeouts waits and to the response-head wait, so no
  // single wait can outlast the deadline.
  const int left = remaining_ms(deadline);
  return WinHttpSetTimeouts(request, left, left, left, left) != FALSE &&
         set_option(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(left));
}

bool set_text_option(HINTERNET handle, DWORD option, const std::wstring& text) {
  return WinHttpSetOption(handle, option, const_cast<wchar_t*>(text.c_str()),
                          static_cast<DWORD>(text.size())) != FALSE;
}

// How the session of the request reaches the server. The proxy is given when the session is
// opened, the one way that every WinHTTP (Wine's too) honours; an auto-configuration script is
// asked for the address first.
struct SessionProxy {
  DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
  std::wstring proxy;
  std::wstring bypass;
};

// Any route that is neither named nor auto_config stays direct. For auto_config, a throwaway
// session runs the script for this URL. Only a named-proxy answer is used; any other answer leaves
// the request direct. A lookup failure fails the send and does not fall back to a direct
// connection.
Result<SessionProxy> session_proxy(const ProxyRoute& route, const std::wstring& url) {
  SessionProxy proxy;
  if (route.kind == ProxyRoute::Kind::named) {
    proxy.access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    proxy.proxy = route.proxy;
    proxy.bypass = route.bypass;
  } else if (route.kind == ProxyRoute::Kind::auto_config) {
    InternetHandle lookup(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
    if (!lookup) return winhttp_error("WinHttpOpen");
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = route.auto_config_url.c_str();
    WINHTTP_PROXY_INFO found{};
    if (!WinHttpGetProxyForUrl(lookup.get(), url.c_str(), &options, &found)) {
      return winhttp_error("WinHttpGetProxyForUrl");
    }
    if (found.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && found.lpszProxy) {
      proxy.access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      proxy.proxy = found.lpszProxy;
      if (found.lpszProxyBypass) proxy.bypass = found.lpszProxyBypass;
    }
    // WinHttpGetProxyForUrl's strings are the caller's to free with GlobalFree; they were copied
    // into wide strings first.
    if (found.lpszProxy) GlobalFree(found.lpszProxy);
    if (found.lpszProxyBypass) GlobalFree(found.lpszProxyBypass);
  }
  return proxy;
}

Result<void> apply_proxy_credentials(HINTERNET request, const ProxyRoute& route) {
  // Credentials are set only when a username is given; the password is then set even when it is
  // empty.
  if (!route.username.empty() &&
      (!set_text_option(request, WINHTTP_OPTION_PROXY_USERNAME, route.username) ||
       !set_text_option(request, WINHTTP_OPTION_PROXY_PASSWORD, route.password))) {
    return winhttp_error("the proxy's credentials");
  }
  return ok();
}

// The three handles of one exchange, closed request first.
struct Exchange {
  InternetHandle session;
  InternetHandle connection;
  InternetHandle request;
  Clock::time_point deadline;
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers;
  bool ended = false;

  ~Exchange() {
    // Each assignment hands the old handle to a temporary that closes it at once. This closes the
    // request, then the connection; the session closes last, as a member.
    request = InternetHandle();
    connection = InternetHandle();
  }
};

// Reads the numeric status, then the raw CRLF-separated head. The first query with no buffer is
// expected to fail with ERROR_INSUFFICIENT_BUFFER and report the size in bytes. The buffer gets
// one extra character for the terminator and is trimmed to the returned size.
Result<void> read_head(Exchange& exchange) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(exchange.request.get(),
                           WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return winhttp_error("reading the status");
  }
  exchange.status = static_cast<std::uint16_t>(status);
  size = 0;
  WinHttpQueryHeaders(exchange.request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                      WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return winhttp_error("reading the headers");
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(exchange.request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                           WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return winhttp_error("reading the headers");
  }
  raw.resize(size / sizeof(wchar_t));
  const std::string head = narrow_bytes(raw);
  std::string_view rest = head;
  bool status_line = true;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    // Once no CRLF remains, the last fragment is taken and the loop ends after it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    // std::exchange yields true only the first time, so only the status line is skipped; every
    // later line, including empty ones, goes to add_response_header_line.
    if (std::exchange(status_line, false)) continue;
    add_response_header_line(exchange.headers, line);
  }
  return ok();
}

// Owns the Exchange, so destroying the response closes all three handles.
class WinHttpResponse final : public HttpResponse {
 public:
  explicit WinHttpResponse(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

  std::uint16_t status() const override { return exchange_->status; }
  const std::vector<HttpHeader>& headers() const override { return exchange_->headers; }

  // Returns none once the body has ended, an error once the deadline has passed, and otherwise the
  // next piece. The timeouts are shortened again before each wait.
  Result<std::optional<std::string>> next_chunk() override {
    Exchange& exchange = *exchange_;
    if (exchange.ended) return std::optional<std::string>();
    if (Clock::now() >= exchange.deadline) return ErrorText("time limit reached");
    HINTERNET request = exchange.request.get();
    if (!hold_to_deadline(request, exchange.deadline)) return winhttp_error("WinHttpSetTimeouts");
    // Waits until some of the body has come, and takes only that much: a read of more would
    // wait for the rest.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      return winhttp_error("WinHttpQueryDataAvailable");
    }
    // Zero bytes available after a successful query marks the end of the body.
    if (available == 0) {
      exchange.ended = true;
      return std::optional<std::string>();
    }
    // At most 64 KiB per call: with 100000 bytes available, this call takes 65536 and the next
    // call takes the rest.
    std::string piece(std::min(available, kMaxChunk), '\0');
    DWORD got = 0;
    // A read may look ahead past the piece it hands over (for the next chunk's size) and fail
    // there; the bytes it did hand over still count, and the failure comes with the next call.
    if (!WinHttpReadData(request, piece.data(), static_cast<DWORD>(piece.size()), &got) &&
        got == 0) {
      return winhttp_error("WinHttpReadData");
    }
    // A successful read that hands over nothing also ends the body.
    if (got == 0) {
      exchange.ended = true;
      return std::optional<std::string>();
    }
    piece.resize(got);
    return std::optional<std::string>(std::move(piece));
  }

 private:
  std::unique_ptr<Exchange> exchange_;
};

class WinHttpTransport final : public HttpTransport {
 public:
  WinHttpTransport(ProxySettings proxy_settings, std::chrono::milliseconds total_limit)
      : proxy_settings_(std::move(proxy_settings)), total_limit_(total_limit) {}

  // Only validates: nothing is opened and no proxy is chosen.
  Result<void> check_request(const HttpRequestSpec& request) const override {
    if (auto address = parse_address(request.url); !address) return address.error();
    if (auto headers = header_block(request); !headers) return headers.error();
    if (auto method = request_method(request); !method) return method.error();
    return ok();
  }

  Result<std::unique_ptr<HttpResponse>> send(const HttpRequestSpec& request) override {
    // sent_ is set before any check, so even a failed send uses up the transport.
    if (sent_) return ErrorText("this transport has sent its request already");
    sent_ = true;
    // Everything is checked before a connection is opened.
    auto address = parse_address(request.url);
    if (!address) return address.error();
    auto headers = header_block(request);
    if (!headers) return headers.error();
    auto method = request_method(request);
    if (!method) return method.error();
    auto route =
        choose_proxy_route(address->secure ? "https" : "http", address->host_text, proxy_settings_);
    if (!route) return route.error();
    // This conversion already succeeded inside parse_address for the same text.
    const std::wstring url = *utf8_to_wide(request.url);

    auto exchange = std::make_unique<Exchange>();
    // Even a zero or negative limit leaves a deadline 1 ms ahead.
    exchange->deadline = Clock::now() + std::max(total_limit_, std::chrono::milliseconds(1));
    // No agent name: WinHTTP then sends no User-Agent header.
    auto proxy = session_proxy(*route, url);
    if (!proxy) return proxy.error();
    // The proxy name and bypass list are passed only for a named proxy; an empty bypass list is
    // passed as none.
    const bool named = proxy->access == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    exchange->session = InternetHandle(WinHttpOpen(
        nullptr, proxy->access, named ? proxy->proxy.c_str() : WINHTTP_NO_PROXY_NAME,
        named && !proxy->bypass.empty() ? proxy->bypass.c_str() : WINHTTP_NO_PROXY_BYPASS, 0));
    if (!exchange->session) return winhttp_error("WinHttpOpen");
    exchange->connection = InternetHandle(
        WinHttpConnect(exchange->session.get(), address->host.c_str(), address->port, 0));
    if (!exchange->connection) return winhttp_error("WinHttpConnect");
    // The target goes out as the caller wrote it; nothing is escaped again.
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                        (address->secure ? WINHTTP_FLAG_SECURE : 0);
    exchange->request = InternetHandle(
        WinHttpOpenRequest(exchange->connection.get(), method->c_str(), address->target.c_str(),
                           nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!exchange->request) return winhttp_error("WinHttpOpenRequest");
    HINTERNET handle = exchange->request.get();
    // Redirects are turned off both by policy and by feature. Keep-alive is off, so the connection
    // ends with this one exchange, and WinHTTP keeps no cookies.
    if (!set_option(handle, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER) ||
        !set_option(
            handle, WINHTTP_OPTION_DISABLE_FEATURE,
            WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE)) {
      return winhttp_error("WinHttpSetOption");
    }
    if (auto credentials = apply_proxy_credentials(handle, *route); !credentials) {
      return credentials.error();
    }

    const std::string body = request.body.value_or(std::string());
    // Refuses any size that could not be passed as a DWORD length.
    if (body.size() > ULONG_MAX / 2) return ErrorText("the body is too large");
    const DWORD body_size = static_cast<DWORD>(body.size());
    if (!hold_to_deadline(handle, exchange->deadline)) return winhttp_error("WinHttpSetTimeouts");
    // The whole body goes with the send call, and its total length equals its size, so no separate
    // write follows.
    if (!WinHttpSendRequest(handle, headers->c_str(), static_cast<DWORD>(headers->size()),
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                            body_size, body_size, 0)) {
      return winhttp_error("WinHttpSendRequest");
    }
    // The timeouts are shortened again, so the wait for the head gets only the time the send left
    // over.
    if (!hold_to_deadline(handle, exchange->deadline)) return winhttp_error("WinHttpSetTimeouts");
    if (!WinHttpReceiveResponse(handle, nullptr)) return winhttp_error("WinHttpReceiveResponse");
    // The head may arrive just after the deadline; this is then reported as the time limit, not as
    // a response.
    if (Clock::now() >= exchange->deadline) return ErrorText("time limit reached");
    if (auto head = read_head(*exchange); !head) return head.error();
    return std::unique_ptr<HttpResponse>(std::make_unique<WinHttpResponse>(std::move(exchange)));
  }

 private:
  ProxySettings proxy_settings_;
  std::chrono::milliseconds total_limit_;
  bool sent_ = false;
};

}  // namespace

// system_proxy_settings is called again in every build, so each transport sees the settings of the
// moment it was built.
WinHttpTransportFactory::WinHttpTransportFactory() : proxy_settings_(system_proxy_settings) {}

WinHttpTransportFactory::WinHttpTransportFactory(ProxySource proxy_settings)
    : proxy_settings_(std::move(proxy_settings)) {}

Result<std::unique_ptr<HttpTransport>> WinHttpTransportFactory::build(
    std::chrono::milliseconds total_limit) {
  // Fails before any transport exists when WinHTTP is not usable on this system.
  if (!WinHttpCheckPlatform()) return ErrorText("WinHTTP is not available");
  return std::unique_ptr<HttpTransport>(
      std::make_unique<WinHttpTransport>(proxy_settings_(), total_limit));
}

}  // namespace kolva::platform::windows
