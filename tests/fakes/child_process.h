#pragma once
// Programs that tests start beside themselves (a bus, a keyring daemon, a TLS server): started
// with pipes on their standard input and output, ended with SIGTERM.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kolva::fakes {

class ChildProcess {
 public:
  // Starts `arguments[0]` (looked up on PATH). With `pipe_input` / `pipe_output` its standard
  // input / output is a pipe to this process, otherwise /dev/null; standard error is /dev/null.
  ChildProcess(const std::vector<std::string>& arguments, bool pipe_input, bool pipe_output);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return pid_ > 0; }
  // Writes to the child's input and closes it.
  void write_input_and_close(const std::string& text);
  // The next line of the child's output, without its line feed; empty at the end.
  std::string read_line();
  // SIGTERM, then waits for the child to end.
  void end();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

}  // namespace kolva::fakes
