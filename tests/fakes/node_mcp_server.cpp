/*
 * Spawns `node` on the test server script, with pipes on its standard input and output. It reads
 * the first line the child prints as its port and keeps the child's stdin open. The destructor
 * closes that stdin, waits briefly for the process to exit, and kills it if it has not.
 */
#include "fakes/node_mcp_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

// Passed to `posix_spawnp`, so the child inherits this process's environment.
extern char** environ;

namespace kolva::fakes {

namespace {

// Relative to the source tree, where the tests run.
constexpr const char* kServerFolder = "tests/agent/mcp-server";

// The first line the child writes, within the time limit.
Result<std::string> first_line(int fd, std::chrono::milliseconds limit) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ErrorText("the MCP server did not start in time");
    pollfd ready{fd, POLLIN, 0};
    // A timeout or an interrupted poll just loops again, and the deadline check at the top of the
    // loop ends the wait.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    ssize_t got = read(fd, buffer, sizeof buffer);
    // A read of 0 means every writer of the pipe is gone, which means the child exited or closed
    // its stdout before printing a line.
    if (got <= 0) return ErrorText("the MCP server ended before it listened");
    line.append(buffer, static_cast<std::size_t>(got));
  }
  // Only the text before the first newline is kept; any bytes after it are dropped.
  return line.substr(0, line.find('\n'));
}

}  // namespace

Result<std::unique_ptr<NodeMcpServer>> NodeMcpServer::start(Mode mode) {
  const std::filesystem::path folder = kServerFolder;
  if (!std::filesystem::exists(folder / "node_modules" / "@modelcontextprotocol" / "sdk")) {
    return ErrorText("the MCP server's packages are not installed: run scripts/setup.sh");
  }
  int input[2];
  int output[2];
  if (pipe(input) != 0) return ErrorText("pipe failed");
  if (pipe(output) != 0) {
    close(input[0]);
    close(input[1]);
    return ErrorText("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdin becomes the read end of `input` and stdout the write end of `output`. The
  // parent's ends are closed there, so the child sees end of input when the parent closes
  // `input[1]`.
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string script = (folder / "server.mjs").string();
  // `Mode::event_stream` is passed to the script as "sse".
  std::string mode_name = mode == Mode::json ? "json" : "sse";
  char node[] = "node";
  char* argv[] = {node, const_cast<char*>(script.c_str()), mode_name.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  // The parent must drop its copy of the write end; otherwise `read` in `first_line` would never
  // see end of file when the child dies.
  close(output[1]);
  if (spawned != 0) {
    close(input[1]);
    close(output[0]);
    return ErrorText("node could not be started");
  }
  // The object is made before waiting for the port, so if that wait fails its destructor still
  // ends and reaps the child.
  std::unique_ptr<NodeMcpServer> server(new NodeMcpServer(pid, input[1]));
  auto port = first_line(output[0], std::chrono::seconds(30));
  close(output[0]);
  if (!port) return port.error();
  server->origin_ = "http://127.0.0.1:" + *port;
  return server;
}

NodeMcpServer::~NodeMcpServer() {
  close(input_);
  // Polls up to 50 times at 20 ms intervals, about one second, for the child to exit after losing
  // its stdin. Then it kills the child and waits without a limit so that no zombie is left.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace kolva::fakes
