/*
 * Builds transports that pass each request to the factory's handler in the same process. `build`
 * counts each successful build and hands out a `Transport`. Its single `send` records the request
 * and then calls the handler. The reply is either a connection failure or a `ChunkedResponse`,
 * which gives back the chunks one by one.
 */
#include "fakes/in_process_http.h"

#include <utility>

namespace kolva::fakes {
namespace {

class ChunkedResponse final : public platform::HttpResponse {
 public:
  explicit ChunkedResponse(FakeHttpReply reply) : reply_(std::move(reply)) {}
  std::uint16_t status() const override { return reply_.status; }
  // No headers are ever set, so `headers_` stays empty for every fake response.
  const std::vector<platform::HttpHeader>& headers() const override { return headers_; }
  // Chunks are moved out in order. After the last chunk, each further call returns either the
  // broken-body error or an empty optional, which marks the normal end.
  Result<std::optional<std::string>> next_chunk() override {
    if (next_ < reply_.chunks.size()) {
      return std::optional<std::string>(std::move(reply_.chunks[next_++]));
    }
    if (reply_.body_breaks) return ErrorText("fake http: body broken");
    return std::optional<std::string>();
  }

 private:
  FakeHttpReply reply_;
  std::vector<platform::HttpHeader> headers_;
  std::size_t next_ = 0;
};

class Transport final : public platform::HttpTransport {
 public:
  Transport(InProcessHttp& owner, InProcessHttp::Handler& handler)
      : owner_(owner), handler_(handler) {}
  // Every request can be sent: the handler decides how it ends.
  Result<void> check_request(const platform::HttpRequestSpec&) const override { return ok(); }
  Result<std::unique_ptr<platform::HttpResponse>> send(
      const platform::HttpRequestSpec& request) override {
    // A second `send` on the same transport fails without recording anything or calling the
    // handler.
    if (used_) return ErrorText("fake http: a transport serves one request");
    used_ = true;
    // The request is recorded before the handler runs, so a request whose reply has `send_fails`
    // set still appears in `requests`.
    owner_.requests.push_back(request);
    auto reply = handler_(request);
    if (reply.send_fails) return ErrorText("fake http: connection refused");
    return std::unique_ptr<platform::HttpResponse>(new ChunkedResponse(std::move(reply)));
  }

 private:
  InProcessHttp& owner_;
  InProcessHttp::Handler& handler_;
  bool used_ = false;
};

}  // namespace

Result<std::unique_ptr<platform::HttpTransport>> InProcessHttp::build(std::chrono::milliseconds) {
  if (build_fails) return ErrorText("fake http: cannot build");
  ++builds;
  // The transport holds references to this factory and its handler, so the factory must outlive
  // every transport it builds. A failed build leaves `builds` unchanged.
  return std::unique_ptr<platform::HttpTransport>(new Transport(*this, handler_));
}

}  // namespace kolva::fakes
