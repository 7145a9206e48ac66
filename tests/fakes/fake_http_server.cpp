/*
 * Serves scripted HTTP/1.1 answers on a loopback port. The constructor binds the port and starts
 * accept_loop, which runs serve on a new thread for each connection. serve parses requests with
 * read_request, records them, picks a route or the fallback, and writes the answer through respond
 * and send_piece, keeping the connection open between requests. Routes, recorded requests, open
 * sockets and stopping_ are shared under mutex_. changed_ wakes wait_for_requests when a request
 * is recorded, and wakes every pause and stall when the destructor sets stopping_.
 */
#include "fakes/fake_http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kolva::fakes {

namespace {

#ifdef _WIN32
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
constexpr int kShutBoth = SD_BOTH;
void close_socket(SocketHandle fd) {
  ::closesocket(fd);
}
#else
constexpr SocketHandle kNoSocket = -1;
// With MSG_NOSIGNAL, a send to a peer that has closed returns an error instead of raising SIGPIPE
// in the test process.
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
void close_socket(SocketHandle fd) {
  ::close(fd);
}
#endif

// A request head longer than this is refused (the connection is closed).
constexpr std::size_t kMaxHeadSize = 256 * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps negative char values, which std::tolower does not accept, out
  // of the call.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Used only when a response gives no reason. A code not listed, such as 418, gets the line "418
// Status".
std::string reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Names are compared without regard to letter case, so a handler's "content-length" also stops
// respond from adding its own header.
bool has_header(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return lower(h.first) == lower(name); });
}

bool send_all(SocketHandle fd, std::string_view data) {
  while (!data.empty()) {
    auto sent = ::send(fd, data.data(),
                       static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)), kSendFlags);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads until `buffer` holds at least `size` bytes; false when the connection ends first.
bool read_at_least(SocketHandle fd, std::string& buffer, std::size_t size) {
  char chunk[16 * 1024];
  while (buffer.size() < size) {
    auto got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// Reads one request from the connection; the bytes after it stay in `buffer`.
std::optional<RecordedRequest> read_request(SocketHandle fd, std::string& buffer,
                                            const std::function<void()>& on_expect_continue) {
  std::size_t head_end;
  char chunk[16 * 1024];
  // The buffer may already hold bytes left from the previous request on this connection, so it is
  // searched before the first recv.
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    // The limit is checked before each read, so the head can exceed kMaxHeadSize by up to one 16
    // KiB chunk before it is refused.
    if (buffer.size() > kMaxHeadSize) return std::nullopt;
    auto got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  std::string head = buffer.substr(0, head_end);
  // This also drops the four bytes of the blank line, so the buffer now begins at the body.
  buffer.erase(0, head_end + 4);

  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = std::string_view(head).substr(0, line_end);
  auto first_space = request_line.find(' ');
  auto last_space = request_line.rfind(' ');
  // The method ends at the first space and the version begins after the last one, so "GET /a b
  // HTTP/1.1" keeps "/a b" as the target. A line with fewer than two spaces is refused.
  if (first_space == std::string_view::npos || last_space == first_space) return std::nullopt;
  request.method = request_line.substr(0, first_space);
  request.target = request_line.substr(first_space + 1, last_space - first_space - 1);
  request.version = request_line.substr(last_space + 1);

  std::string_view path = request.target;
  if (auto scheme_end = path.find("://"); scheme_end != std::string_view::npos) {
    auto slash = path.find('/', scheme_end + 3);
    path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
  }
  request.path = path.substr(0, path.find('?'));

  // A head with no CRLF is only the request line, so the header loop starts past its end.
  std::size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
  while (at < head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    std::string_view line = std::string_view(head).substr(at, end - at);
    auto colon = line.find(':');
    // A line without a colon is skipped and not recorded.
    if (colon != std::string_view::npos) {
      // Only the white space before the value is dropped, so a test sees what was sent.
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
      }
      request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    // On the last line `end` is head.size(), so `at` passes the end and the loop stops.
    at = end + 2;
  }

  if (auto expect = request.header("Expect"); expect && lower(*expect) == "100-continue") {
    // The interim 100 Continue is sent before the body is read, because a client waiting for it
    // may hold the body back.
    on_expect_continue();
  }
  if (auto length = request.header("Content-Length")) {
    // Only Content-Length frames a request body here. A value that is not a number reads as 0,
    // which gives an empty body.
    std::size_t size = std::strtoull(length->c_str(), nullptr, 10);
    if (!read_at_least(fd, buffer, size)) return std::nullopt;
    request.body = buffer.substr(0, size);
    // Bytes after the body stay in the buffer for the next request on this connection.
    buffer.erase(0, size);
  }
  return request;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Only the first matching header is returned, even when the name repeats.
    if (lower(key) == lower(name)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& header : headers) names.push_back(lower(header.first));
  return names;
}

FakeResponse FakeResponse::json(int status, const JsonValue& value) {
  auto text = dump_compact(value);
  // If dump_compact gives no text, the body is empty.
  return FakeResponse::text(status, text ? *text : std::string(), "application/json");
}

FakeResponse FakeResponse::text(int status, std::string body, std::string content_type) {
  FakeResponse response;
  response.status = status;
  response.headers = {{"Content-Type", std::move(content_type)}};
  response.body = {{std::move(body), {}}};
  return response;
}

// For example, size 200000 with 100 bytes of JSON gives 199900 bytes of padding. That becomes
// 65536 spaces repeated 3 times (196608 bytes) plus one piece of 3292. When `size` is not larger
// than the JSON, no padding is added.
FakeResponse FakeResponse::padded_json(int status, const JsonValue& value, std::size_t size) {
  constexpr std::size_t kPiece = 64 * 1024;
  auto text = dump_compact(value);
  std::string json = text ? *text : std::string();
  const std::size_t padding = size > json.size() ? size - json.size() : 0;
  std::vector<BodyPiece> pieces{{std::move(json)}};
  if (padding >= kPiece) pieces.push_back({std::string(kPiece, ' '), {}, padding / kPiece});
  if (padding % kPiece != 0) pieces.push_back({std::string(padding % kPiece, ' ')});
  return stream(status, {{"Content-Type", "application/json"}}, std::move(pieces));
}

FakeResponse FakeResponse::no_answer() {
  FakeResponse response;
  response.answers = false;
  return response;
}

FakeResponse FakeResponse::stream(int status, HeaderList headers, std::vector<BodyPiece> pieces,
                                  Ending ending) {
  FakeResponse response;
  response.status = status;
  response.headers = std::move(headers);
  response.body = std::move(pieces);
  // A streamed response is always chunked, so its length need not be known when the head is sent.
  response.framing = Framing::chunked;
  response.ending = ending;
  return response;
}

FakeHttpServer::FakeHttpServer() {
#ifdef _WIN32
  WSADATA winsock{};
  if (::WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
    throw std::runtime_error("fake server: no Winsock");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ == kNoSocket) throw std::runtime_error("fake server: no socket");
#else
  // SOCK_CLOEXEC keeps the listening socket out of children that the test process spawns. The wake
  // pipe gives accept_loop a second descriptor to poll.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || ::pipe2(wake_fds_, O_CLOEXEC) != 0) {
    throw std::runtime_error("fake server: no socket");
  }
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system pick a free port, which getsockname reads back into port_.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("fake server: cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  fallback_ = [](const RecordedRequest&) { return FakeResponse::text(404, ""); };
  // The accept thread starts last, once port_ and fallback_ are set.
  accept_thread_ = std::thread([this] { accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // shutdown, and not close, wakes serve threads blocked in recv while each thread still owns
    // and closes its own socket. Doing it under the lock that sets stopping_ means accept_loop
    // cannot add a socket this loop misses.
    for (SocketHandle fd : open_fds_) ::shutdown(fd, kShutBoth);
  }
  changed_.notify_all();
  wake_accept_loop();
  // The accept thread is joined first because it alone appends to connection_threads_.
  accept_thread_.join();
  // No new connection thread starts once the accept loop has ended.
  for (auto& thread : connection_threads_) thread.join();
  // The listening socket is closed only after every thread that might use it has been joined.
  close_socket(listen_fd_);
#ifdef _WIN32
  ::WSACleanup();
#else
  ::close(wake_fds_[0]);
  ::close(wake_fds_[1]);
#endif
}

void FakeHttpServer::wake_accept_loop() {
#ifdef _WIN32
  // Winsock has no pipe to wait on beside the socket: a connection of its own ends the wait,
  // and the loop, seeing the server stop, closes it.
  SocketHandle waker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The connection goes to the server's own port, so the blocking accept returns.
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(waker, reinterpret_cast<sockaddr*>(&address), sizeof address);
  close_socket(waker);
#else
  char byte = 0;
  // The byte makes the wake pipe readable, so poll in accept_loop returns. The pipe is never
  // drained.
  [[maybe_unused]] auto written = ::write(wake_fds_[1], &byte, 1);
#endif
}

std::string FakeHttpServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FakeHttpServer::url(std::string_view path) const {
  return origin() + std::string(path);
}

void FakeHttpServer::route(const std::string& method, const std::string& path,
                           FakeHandler handler) {
  std::lock_guard lock(mutex_);
  // The key is the exact method and path, so "get" does not match a "GET" route.
  routes_[{method, path}] = std::move(handler);
}

void FakeHttpServer::route(const std::string& method, const std::string& path,
                           FakeResponse response) {
  // The response is captured by value, and each request gets a copy of it.
  route(method, path, [response](const RecordedRequest&) { return response; });
}

void FakeHttpServer::fallback(FakeHandler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::size_t FakeHttpServer::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked again on each notify from record. The result is true only if the
  // count was reached before the timeout.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeHttpServer::accept_loop() {
  for (;;) {
#ifdef _WIN32
    SocketHandle fd = ::accept(listen_fd_, nullptr, nullptr);
#else
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    // A failed poll, such as one cut short by a signal, is simply retried.
    if (::poll(fds, 2, -1) < 0) continue;
    // A readable wake pipe wins over a connection that is waiting.
    if (fds[1].revents != 0) return;
    SocketHandle fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
#endif
    if (fd == kNoSocket) continue;
    std::lock_guard lock(mutex_);
    // stopping_ is read under the same lock the destructor holds, so no connection starts after
    // its shutdown pass.
    if (stopping_) {
      close_socket(fd);
      return;
    }
    open_fds_.insert(fd);
    std::size_t connection = ++connections_;
    // The thread is created while mutex_ is held. serve takes the lock only later, so that is
    // fine.
    connection_threads_.emplace_back([this, fd, connection] { serve(fd, connection); });
  }
}

void FakeHttpServer::serve(SocketHandle fd, std::size_t connection) {
  std::string buffer;
  for (;;) {
    // `buffer` lives across iterations, so bytes a client sent ahead carry over to the next
    // request.
    auto request =
        read_request(fd, buffer, [fd] { send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n"); });
    if (!request) break;
    request->connection = connection;
    // The handler is copied out under the lock and called without it, so handlers run at the same
    // time and may call route.
    FakeHandler handler = handler_for(*request);
    // Connection is read before the request is moved into the record.
    bool wants_close = lower(request->header("Connection").value_or("")) == "close";
    // The request is recorded before its handler runs, so wait_for_requests returns even for a
    // response that stalls.
    record(*request);
    FakeResponse response = handler(*request);
    if (!respond(fd, response) || wants_close) break;
  }
  // The socket is removed from open_fds_ before it closes, under the lock, so the destructor never
  // shuts down a descriptor number that has been closed and reused.
  std::lock_guard lock(mutex_);
  open_fds_.erase(fd);
  close_socket(fd);
}

FakeHandler FakeHttpServer::handler_for(const RecordedRequest& request) const {
  std::lock_guard lock(mutex_);
  auto found = routes_.find({request.method, request.path});
  return found != routes_.end() ? found->second : fallback_;
}

void FakeHttpServer::record(RecordedRequest request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  // The notify comes after the lock is released, so woken waiters can take it at once.
  changed_.notify_all();
}

bool FakeHttpServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // wait_for returns true when stopping_ became set, and pause then reports false.
  return !changed_.wait_for(lock, duration, [&] { return stopping_; });
}

void FakeHttpServer::wait_until_stopped() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_; });
}

bool FakeHttpServer::send_piece(SocketHandle fd, const BodyPiece& piece,
                                FakeResponse::Framing framing) {
  if (piece.pause_before.count() > 0 && !pause(piece.pause_before)) return false;
  if (framing != FakeResponse::Framing::chunked) return send_all(fd, piece.data);
  // A piece of zero bytes would encode as the final "0" chunk, so it is skipped.
  if (piece.data.empty()) return true;  // an empty chunk would end the body
  char size[32];
  // The chunk size is in hexadecimal: a 300-byte piece gets "12c\r\n".
  std::snprintf(size, sizeof size, "%zx\r\n", piece.data.size());
  return send_all(fd, size + piece.data + "\r\n");
}

bool FakeHttpServer::respond(SocketHandle fd, const FakeResponse& response) {
  if (!response.answers) {
    // A response that never answers holds the connection until the server stops, then closes it.
    wait_until_stopped();
    return false;
  }
  if (response.pause_before_head.count() > 0 && !pause(response.pause_before_head)) return false;

  std::size_t total = 0;
  // Repeats count toward the total: a 10-byte piece repeated 3 times adds 30.
  for (const auto& piece : response.body) total += piece.data.size() * piece.repeat;
  // 1xx, 204 and 304 answers get neither a Content-Length nor a Transfer-Encoding header.
  bool bodiless = response.status == 204 || response.status == 304 ||
                  (response.status >= 100 && response.status < 200);

  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     (response.reason.empty() ? reason_phrase(response.status) : response.reason) +
                     "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  using Framing = FakeResponse::Framing;
  if (!bodiless) {
    if (response.framing == Framing::content_length &&
        !has_header(response.headers, "Content-Length")) {
      // An explicit content_length overrides the total. For example, 1000 with 400 bytes of pieces
      // and Ending::close leaves the client with a short body.
      head += "Content-Length: " + std::to_string(response.content_length.value_or(total)) + "\r\n";
    } else if (response.framing == Framing::chunked &&
               !has_header(response.headers, "Transfer-Encoding")) {
      head += "Transfer-Encoding: chunked\r\n";
    }
  }
  if (response.framing == Framing::connection_close) head += "Connection: close\r\n";
  head += "\r\n";
  if (!send_all(fd, head)) return false;

  for (const auto& piece : response.body) {
    for (std::size_t i = 0; i < piece.repeat; ++i) {
      if (!send_piece(fd, piece, response.framing)) return false;
    }
  }

  switch (response.ending) {
    case FakeResponse::Ending::stall:
      wait_until_stopped();
      return false;
    case FakeResponse::Ending::close:
      return false;
    case FakeResponse::Ending::complete:
      // Only a complete chunked body gets the final zero-size chunk.
      if (response.framing == Framing::chunked && !bodiless && !send_all(fd, "0\r\n\r\n")) {
        return false;
      }
      // With connection_close framing, false makes serve close the socket, which marks the end of
      // the body.
      return response.framing != Framing::connection_close;
  }
  // Reached only for an Ending value outside the three enumerators.
  return false;
}

}  // namespace kolva::fakes
