#pragma once
// The HTTP client factory and the send step that every network request goes through: a fresh
// client for each request, no redirect followed, one total time limit, fixed texts for a failed
// exchange, and one bound on a body read whole.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "platform/http_transport.h"

namespace kolva::net {

inline constexpr std::chrono::milliseconds kTotalTimeLimit{std::chrono::seconds(240)};

inline constexpr const char* kConnectionFailed =
    "Connection failed. The request may have run; do not resend a paid request blindly.";
// A request the transport refused before anything went out: its address or a header value
// cannot be sent.
inline constexpr const char* kRequestNotSent = "Connection failed. The request was not sent.";
inline constexpr const char* kCouldNotCreateClient = "Could not create network client";

// Where requests go out: the platform's transport factory and the total time limit of each
// request (240 s; tests pass a shorter one).
struct HttpEnvironment {
  platform::HttpTransportFactory& factory;
  std::chrono::milliseconds total_limit = kTotalTimeLimit;
};

// A client that serves exactly one request.
struct HttpClient {
  std::unique_ptr<platform::HttpTransport> transport;
};

struct HttpRequest {
  HttpClient client;
  platform::HttpRequestSpec spec;
};

using HttpResponse = std::unique_ptr<platform::HttpResponse>;

Result<HttpClient> make_http_client(const HttpEnvironment& environment);
HttpRequest http_request(HttpClient client, std::string method, std::string url);
void http_bearer_auth(HttpRequest& request, std::string_view token);
void http_header(HttpRequest& request, std::string name, std::string value);
// The value's compact JSON text; Content-Type application/json unless one is set already.
// Fails only for a value that cannot be written (a text that is not UTF-8).
Result<void> http_json_body(HttpRequest& request, const JsonValue& value);

// Sends the request: the response with status 200-299 and its body unread, or one of the fixed
// texts: kRequestNotSent when the transport refuses the request before sending it,
// kConnectionFailed for every other failure of the exchange, or the status text.
Result<HttpResponse> send_checked(HttpRequest request);

// The most a body read whole may hold, far above any real answer: a body that never ends fails
// here instead of filling the memory.
inline constexpr std::size_t kMaxWholeBodyBytes = 16 * 1024 * 1024;

// The whole body as one JSON value (json_parse rules). A body of more than kMaxWholeBodyBytes
// fails as soon as the byte past the bound arrives, and the rest is not read. The error's text
// is the reader's own and never shown: callers put their fixed text in its place.
Result<JsonValue> http_response_json(platform::HttpResponse& response);

// The next piece of the body; an empty optional marks the end.
Result<std::optional<std::string>> http_body_next_chunk(platform::HttpResponse& response);

}  // namespace kolva::net
