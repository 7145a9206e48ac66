/*
 * Starts a program through posix_spawnp with its standard input and output each wired to a pipe or
 * to /dev/null, and its standard error to /dev/null. The parent keeps only its own end of each
 * pipe. Input is written once and then closed, and output is read back line by line. end() sends
 * SIGTERM and reaps the child, and the destructor calls it before closing any pipe ends still
 * open.
 */
#include "fakes/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kolva::fakes {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, bool pipe_input,
                           bool pipe_output) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  // O_CLOEXEC keeps the unused pipe ends out of the child. The dup2 copies at 0 and 1 do not carry
  // the flag, so only those survive exec, and the child sees end of input once the parent closes
  // its write end.
  if ((pipe_input && pipe2(in, O_CLOEXEC) != 0) || (pipe_output && pipe2(out, O_CLOEXEC) != 0)) {
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe_input) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (pipe_output) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers refer into `arguments` and are used only during the spawn below. The const_cast
  // fits the char* argv type that posix_spawnp takes.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // On failure pid_ stays -1, so running() is false and end() does nothing.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_input) {
    // The parent closes the child's read end. Otherwise the pipe would keep a reader even after
    // the child exits.
    close(in[0]);
    input_ = in[1];
  }
  if (pipe_output) {
    // Closing the parent's copy of the write end lets read_line see end of file once the child
    // exits.
    close(out[1]);
    output_ = out[0];
  }
}

ChildProcess::~ChildProcess() {
  end();
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

void ChildProcess::write_input_and_close(const std::string& text) {
  if (input_ < 0) return;
  std::size_t written = 0;
  // write may take fewer bytes than asked for, so the loop resumes from `written`.
  while (written < text.size()) {
    const auto n = write(input_, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(input_);
  input_ = -1;
}

// Reading one byte at a time consumes nothing past the line feed. End of file gives an empty
// string, the same as an empty line.
std::string ChildProcess::read_line() {
  std::string line;
  char c;
  while (output_ >= 0 && read(output_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void ChildProcess::end() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // waitpid reaps the child, so it does not linger as a zombie.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace kolva::fakes
