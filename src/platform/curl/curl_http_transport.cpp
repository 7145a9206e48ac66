#include "platform/curl/curl_http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/ascii_case.h"
#include "platform/http_header_check.h"
#include "platform/response_header_lines.h"

namespace kolva::platform::curl {

namespace {

using Clock = std::chrono::steady_clock;

// The body waiting to be taken may grow to this size before the transfer is paused; one write of
// libcurl (at most CURL_MAX_WRITE_SIZE) may come on top of it.
constexpr std::size_t kMaxBufferedBody = 64 * 1024;

// The longest single wait for socket activity, so that the deadline is looked at regularly.
constexpr std::chrono::milliseconds kMaxPollWait{200};

bool request_has_header(const HttpRequestSpec& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&](const HttpHeader& h) { return equal_ignoring_ascii_case(h.name, name); });
}

// One request and its response: the easy handle on a multi handle of its own, and the state
// the callbacks fill in. Lives on the heap so that the callbacks' pointer to it stays valid.
struct Exchange {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  CURLU* url = nullptr;
  curl_slist* header_list = nullptr;
  bool added = false;
  std::string request_body;
  Clock::time_point deadline;  // the end of the total time limit, counted from the sending

  // The response head: complete once the blank line after a final (non-1xx) status arrived.
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers;
  bool head_complete = false;

  std::string body;     // received, not yet taken
  bool paused = false;  // the transfer waits until the body is taken
  bool done = false;
  CURLcode result = CURLE_OK;

  Exchange() = default;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (url) curl_url_cleanup(url);
    if (header_list) curl_slist_free_all(header_list);
  }

  bool expired() const { return Clock::now() >= deadline; }

  // Lets libcurl move the transfer on.
  void perform() {
    int running = 0;
    curl_multi_perform(multi, &running);
    collect_result();
  }

  // Waits for socket activity or one of libcurl's own timeouts, at most until the deadline, and
  // lets libcurl act on it.
  void wait_and_perform() {
    // Rounded up, so that the wait does not end just before the deadline and spin.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    auto wait = std::clamp(left, std::chrono::milliseconds(0), kMaxPollWait);
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    perform();
  }

  void collect_result() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        done = true;
        result = message->data.result;
      }
    }
  }

  void on_header_line(std::string_view line) {
    if (head_complete) return;  // trailers of a chunked body are not part of the head
    if (line.starts_with("HTTP/")) {
      // A new head begins (after a 1xx answer there is a second one).
      headers.clear();
      status = 0;
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        unsigned value = 0;
        for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
          if (line[i] < '0' || line[i] > '9') break;
          value = value * 10 + static_cast<unsigned>(line[i] - '0');
        }
        status = static_cast<std::uint16_t>(value);
      }
      return;
    }
    if (header_line_blank(line)) {
      if (status >= 200) head_complete = true;
      return;
    }
    add_response_header_line(headers, line);
  }
};

size_t header_callback(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->on_header_line(std::string_view(data, size * count));
  return size * count;
}

size_t write_callback(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  if (exchange->body.size() >= kMaxBufferedBody) {
    exchange->paused = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the data and hands it over again on resume
  }
  exchange->body.append(data, size * count);
  return size * count;
}

// Adds "Name: value"; a value with nothing in it needs libcurl's "Name;" form, since "Name:"
// would remove the header instead of sending it empty.
bool append_header(curl_slist*& list, std::string_view name, std::string_view value) {
  std::string line(name);
  if (trim_header_whitespace(value).empty()) {
    line += ';';
  } else {
    line += ": ";
    line += value;
  }
  curl_slist* extended = curl_slist_append(list, line.c_str());
  if (!extended) return false;
  list = extended;
  return true;
}

// Parses the address into `url` as an absolute http or https URL, or fails.
Result<void> parse_url(CURLU* url, const std::string& address) {
  if (address.find('\0') != std::string::npos) return ErrorText("invalid URL");
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
    return ErrorText("invalid URL");
  }
  char* scheme = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return ErrorText("invalid URL");
  }
  bool web = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
  curl_free(scheme);
  char* host = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return ErrorText("invalid URL");
  }
  bool has_host = host[0] != '\0';
  curl_free(host);
  if (!web || !has_host) return ErrorText("invalid URL");
  return ok();
}

Result<void> check_headers(const HttpRequestSpec& request) {
  for (const auto& header : request.headers) {
    if (!http_header_name_valid(header.name) || !http_header_value_valid(header.value)) {
      return ErrorText("invalid header");
    }
  }
  return ok();
}

Result<void> build_header_list(Exchange& exchange, const HttpRequestSpec& request) {
  if (auto checked = check_headers(request); !checked) return checked;
  for (const auto& header : request.headers) {
    if (!append_header(exchange.header_list, header.name, header.value)) {
      return ErrorText("out of memory");
    }
  }
  // Headers libcurl would add of its own: the form Content-Type of a POST, the
  // "Expect: 100-continue" of a larger body and the Proxy-Connection sent to a proxy. "Name:"
  // removes them.
  for (const char* own : {"Content-Type", "Expect", "Proxy-Connection"}) {
    if (request_has_header(request, own)) continue;
    curl_slist* extended =
        curl_slist_append(exchange.header_list, (std::string(own) + ":").c_str());
    if (!extended) return ErrorText("out of memory");
    exchange.header_list = extended;
  }
  return ok();
}

// No libcurl timeout is set: the total limit is the exchange's own deadline alone. libcurl's
// timeout runs on timers of its own and ends a transfer up to about a millisecond before the
// limit by the steady clock (seen in one of six two-second waits), while the limit promises the
// full time.
bool configure(Exchange& exchange, const HttpRequestSpec& request) {
  CURL* easy = exchange.easy;
  bool good = true;
  auto set = [&](CURLcode code) { good = good && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_CURLU, exchange.url));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(easy, CURLOPT_SSL_ENABLE_ALPN, 0L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L));
  set(curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header_callback));
  set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_callback));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange));
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange.header_list));

  if (request.method == "POST" || request.body) {
    exchange.request_body = request.body.value_or(std::string());
    set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
    set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(exchange.request_body.size())));
    set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, exchange.request_body.data()));
  } else {
    set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  }
  if (request.method != "GET" && request.method != "POST") {
    set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
  }
  return good;
}

class CurlHttpResponse final : public HttpResponse {
 public:
  explicit CurlHttpResponse(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

  std::uint16_t status() const override { return exchange_->status; }
  const std::vector<HttpHeader>& headers() const override { return exchange_->headers; }

  Result<std::optional<std::string>> next_chunk() override {
    Exchange& exchange = *exchange_;
    for (;;) {
      if (!exchange.body.empty())
        return std::optional<std::string>(std::exchange(exchange.body, {}));
      if (exchange.done) {
        if (exchange.result != CURLE_OK) return ErrorText(curl_easy_strerror(exchange.result));
        return std::optional<std::string>();
      }
      if (exchange.expired()) return ErrorText("time limit reached");
      if (exchange.paused) {
        exchange.paused = false;
        curl_easy_pause(exchange.easy, CURLPAUSE_CONT);
        continue;
      }
      exchange.wait_and_perform();
    }
  }

 private:
  std::unique_ptr<Exchange> exchange_;
};

class CurlHttpTransport final : public HttpTransport {
 public:
  CurlHttpTransport(std::unique_ptr<Exchange> exchange, std::chrono::milliseconds total_limit)
      : exchange_(std::move(exchange)), total_limit_(total_limit) {}

  Result<void> check_request(const HttpRequestSpec& request) const override {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url) return ErrorText("libcurl could not make a handle");
    if (auto parsed = parse_url(url.get(), request.url); !parsed) return parsed;
    return check_headers(request);
  }

  Result<std::unique_ptr<HttpResponse>> send(const HttpRequestSpec& request) override {
    if (!exchange_) return ErrorText("this transport has sent its request already");
    std::unique_ptr<Exchange> exchange = std::move(exchange_);
    // Everything is checked before a connection is opened.
    if (auto parsed = parse_url(exchange->url, request.url); !parsed) return parsed.error();
    if (auto built = build_header_list(*exchange, request); !built) return built.error();
    if (!configure(*exchange, request)) return ErrorText("cannot configure request");

    exchange->deadline = Clock::now() + std::max(total_limit_, std::chrono::milliseconds(1));
    if (curl_multi_add_handle(exchange->multi, exchange->easy) != CURLM_OK) {
      return ErrorText("cannot start request");
    }
    exchange->added = true;
    exchange->perform();
    while (!exchange->head_complete && !exchange->done) {
      if (exchange->expired()) return ErrorText("time limit reached");
      exchange->wait_and_perform();
    }
    if (!exchange->head_complete) {
      if (exchange->result != CURLE_OK) return ErrorText(curl_easy_strerror(exchange->result));
      return ErrorText("no response head");
    }
    return std::unique_ptr<HttpResponse>(std::make_unique<CurlHttpResponse>(std::move(exchange)));
  }

 private:
  std::unique_ptr<Exchange> exchange_;
  std::chrono::milliseconds total_limit_;
};

}  // namespace

CurlHttpTransportFactory::CurlHttpTransportFactory()
    : initialized_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}

CurlHttpTransportFactory::~CurlHttpTransportFactory() {
  if (initialized_) curl_global_cleanup();
}

Result<std::unique_ptr<HttpTransport>> CurlHttpTransportFactory::build(
    std::chrono::milliseconds total_limit) {
  if (!initialized_) return ErrorText("libcurl could not be initialised");
  auto exchange = std::make_unique<Exchange>();
  exchange->easy = curl_easy_init();
  exchange->multi = curl_multi_init();
  exchange->url = curl_url();
  if (!exchange->easy || !exchange->multi || !exchange->url) {
    return ErrorText("libcurl could not make a handle");
  }
  return std::unique_ptr<HttpTransport>(
      std::make_unique<CurlHttpTransport>(std::move(exchange), total_limit));
}

}  // namespace kolva::platform::curl
