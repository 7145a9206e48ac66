/*
 * Builds and sends the net layer's requests: make_http_client gets a transport with the total time
 * limit, http_request and the header helpers fill its spec, and send_checked sends that spec,
 * keeping only responses of status 200-299. Their body is then read whole by http_response_json or
 * piece by piece by http_body_next_chunk.
 */
#include "net/http.h"

#include <cstdint>
#include <utility>

#include "common/ascii_case.h"

namespace kolva::net {

namespace {

bool has_header(const platform::HttpRequestSpec& spec, std::string_view name) {
  for (const auto& header : spec.headers) {
    // Names match ignoring ASCII case, so a caller's "content-type" prevents a second one.
    if (equal_ignoring_ascii_case(header.name, name)) return true;
  }
  return false;
}

// The status taken as an unsigned 16-bit number: status minus 200, modulo 65,536, below 100.
bool is_success_status(std::uint16_t status) {
  // 204 gives 4 and passes; 199 wraps to 65,535 and fails; 300 gives 100 and fails.
  return static_cast<std::uint16_t>(status - 200u) < 100u;
}

}  // namespace

Result<HttpClient> make_http_client(const HttpEnvironment& environment) {
  auto transport = environment.factory.build(environment.total_limit);
  if (!transport) return ErrorText(kCouldNotCreateClient);
  return HttpClient{std::move(*transport)};
}

HttpRequest http_request(HttpClient client, std::string method, std::string url) {
  HttpRequest request{std::move(client), {}};
  request.spec.method = std::move(method);
  request.spec.url = std::move(url);
  return request;
}

void http_bearer_auth(HttpRequest& request, std::string_view token) {
  request.spec.headers.push_back({"Authorization", "Bearer " + std::string(token), true});
}

void http_header(HttpRequest& request, std::string name, std::string value) {
  request.spec.headers.push_back({std::move(name), std::move(value), false});
}

Result<void> http_json_body(HttpRequest& request, const JsonValue& value) {
  auto text = dump_compact(value);
  if (!text) return text.error();
  request.spec.body = std::move(*text);
  if (!has_header(request.spec, "Content-Type")) {
    request.spec.headers.push_back({"Content-Type", "application/json", false});
  }
  return ok();
}

Result<HttpResponse> send_checked(HttpRequest request) {
  if (!request.client.transport) return ErrorText(kConnectionFailed);
  // Asked first so that a refused spec gets kRequestNotSent, not the text warning that a paid
  // request may have run.
  if (!request.client.transport->check_request(request.spec)) return ErrorText(kRequestNotSent);
  auto response = request.client.transport->send(request.spec);
  if (!response || !*response) return ErrorText(kConnectionFailed);
  std::uint16_t status = (*response)->status();
  if (!is_success_status(status)) {
    return ErrorText("Server returned HTTP " + std::to_string(status) +
                     ". Check connection, permissions and balance.");
  }
  return std::move(*response);
}

Result<JsonValue> http_response_json(platform::HttpResponse& response) {
  std::string body;
  for (;;) {
    auto chunk = response.next_chunk();
    if (!chunk) return chunk.error();
    if (!*chunk) break;
    // The chunk is compared with the room left, which cannot wrap because body stays within the
    // bound.
    if ((*chunk)->size() > kMaxWholeBodyBytes - body.size()) {
      return ErrorText("the body is larger than the bound");
    }
    body += **chunk;
  }
  return json_parse(body);
}

Result<std::optional<std::string>> http_body_next_chunk(platform::HttpResponse& response) {
  return response.next_chunk();
}

}  // namespace kolva::net
