#pragma once
// The MCP server of tests/agent/mcp-server (built on the official TypeScript SDK), run with the
// machine's Node.js on 127.0.0.1 and an ephemeral port. The process ends when this object is
// dropped: its standard input is closed, and it is killed by its id if it does not end.

#include <sys/types.h>

#include <memory>
#include <string>

#include "common/result.h"

namespace kolva::fakes {

class NodeMcpServer {
 public:
  enum class Mode { json, event_stream };

  // Starts the server and waits until it listens.
  static Result<std::unique_ptr<NodeMcpServer>> start(Mode mode);
  ~NodeMcpServer();
  NodeMcpServer(const NodeMcpServer&) = delete;
  NodeMcpServer& operator=(const NodeMcpServer&) = delete;

  // "http://127.0.0.1:" + port, the origin that "/mcp" is appended to.
  const std::string& origin() const { return origin_; }

 private:
  NodeMcpServer(pid_t pid, int input) : pid_(pid), input_(input) {}
  pid_t pid_;
  int input_;
  std::string origin_;
};

}  // namespace kolva::fakes
