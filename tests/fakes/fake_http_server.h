#pragma once
// A small HTTP/1.1 server for tests, listening on 127.0.0.1 on an ephemeral port. It answers
// each request with a scripted response: any status, headers and body, a body streamed in
// chosen pieces with pauses, a stall (nothing more is sent until the server stops), or a
// connection closed in the middle of the body. It records every request it receives (method,
// target, every header in the order sent, body, and the connection it came on) and keeps
// connections open between requests, so a client that reused one would show it.
//
// Requests are served on a thread per connection; handlers must be safe to call from several
// threads at once. Stopping (the destructor) ends every pause and stall at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/json.h"

namespace kolva::fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A socket: a file descriptor, or Winsock's SOCKET (an unsigned pointer-sized integer).
#ifdef _WIN32
using SocketHandle = std::uintptr_t;
#else
using SocketHandle = int;
#endif

struct RecordedRequest {
  std::string method;
  std::string target;          // as sent: "/path?query", or the absolute URL a proxy is sent
  std::string path;            // the target's path, without query
  std::string version;         // "HTTP/1.1"
  HeaderList headers;          // every header, names as sent, in the order sent
  std::string body;            // framed by Content-Length
  std::size_t connection = 0;  // the connection it came on, counted from 1 in accept order

  // The value of the first header with this name (letter case ignored).
  std::optional<std::string> header(std::string_view name) const;
  // The header names in lower case, in the order sent.
  std::vector<std::string> header_names() const;
};

struct BodyPiece {
  std::string data;
  std::chrono::milliseconds pause_before{0};
  // Sent this many times over, as if listed so often: a body of many megabytes without holding it.
  std::size_t repeat = 1;
};

struct FakeResponse {
  // How the end of the body is marked.
  enum class Framing { content_length, chunked, connection_close };
  // What happens after the last piece.
  enum class Ending { complete, stall, close };

  int status = 200;
  std::string reason;  // empty: a standard reason phrase
  HeaderList headers;  // sent as given, after the status line
  std::vector<BodyPiece> body;
  Framing framing = Framing::content_length;
  // The Content-Length sent with Framing::content_length; by default the pieces' total. A
  // larger one with Ending::close cuts the body short.
  std::optional<std::size_t> content_length;
  Ending ending = Ending::complete;
  bool answers = true;  // false: nothing at all is sent until the server stops
  std::chrono::milliseconds pause_before_head{0};

  // A complete answer with a JSON body (written compactly) and Content-Type application/json.
  static FakeResponse json(int status, const JsonValue& value);
  // A complete answer with this body and Content-Type.
  static FakeResponse text(int status, std::string body,
                           std::string content_type = "text/plain; charset=utf-8");
  // A JSON answer of exactly `size` bytes, streamed: the value's compact text, then spaces (which
  // a JSON reader skips) from one repeated piece.
  static FakeResponse padded_json(int status, const JsonValue& value, std::size_t size);
  // The request is read and never answered.
  static FakeResponse no_answer();
  // The head at once, then the body in these pieces, chunked.
  static FakeResponse stream(int status, HeaderList headers, std::vector<BodyPiece> pieces,
                             Ending ending = Ending::complete);
};

using FakeHandler = std::function<FakeResponse(const RecordedRequest&)>;

class FakeHttpServer {
 public:
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:" + port
  std::string origin() const;
  // origin() + path
  std::string url(std::string_view path) const;

  // Answers requests with this method and path (the query is not looked at); a later route for
  // the same method and path replaces the earlier one.
  void route(const std::string& method, const std::string& path, FakeHandler handler);
  void route(const std::string& method, const std::string& path, FakeResponse response);
  // Answers every request that no route takes; by default a 404 with an empty body.
  void fallback(FakeHandler handler);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  std::size_t connection_count() const;
  // Waits until at least `count` requests have been recorded; false when the time runs out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void accept_loop();
  void serve(SocketHandle fd, std::size_t connection);
  FakeHandler handler_for(const RecordedRequest& request) const;
  // False when the connection must close.
  bool respond(SocketHandle fd, const FakeResponse& response);
  // One piece of the body, after its pause; false when the connection must close.
  bool send_piece(SocketHandle fd, const BodyPiece& piece, FakeResponse::Framing framing);
  // Ends the accept loop's wait once stopping_ is set.
  void wake_accept_loop();
  // Sleeps for `duration`, or until the server stops; false when it stopped.
  bool pause(std::chrono::milliseconds duration);
  void wait_until_stopped();
  void record(RecordedRequest request);

  SocketHandle listen_fd_ = static_cast<SocketHandle>(-1);
  int wake_fds_[2] = {-1, -1};
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, FakeHandler> routes_;
  FakeHandler fallback_;
  std::vector<RecordedRequest> requests_;
  std::size_t connections_ = 0;
  std::set<SocketHandle> open_fds_;
  std::vector<std::thread> connection_threads_;
  std::thread accept_thread_;
};

}  // namespace kolva::fakes
