// The real program, started as a user starts it, on the test session's X display.

// GoogleTest first: Xlib defines macros (None, Bool) that its names would collide with.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The test process's environment, copied into the child's in start_program.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The child's process id and the read end of a pipe carrying its stderr; both stay -1 if
// start_program is not called.
struct Started {
  pid_t pid = -1;
  int stderr_fd = -1;
};

// Starts the program with the environment changed by `set` (NAME=VALUE) and `unset` (NAME).
Started start_program(const std::vector<std::string>& set, const std::vector<std::string>& unset) {
  // Copies the inherited environment except variables named in `unset` or replaced by `set`, then
  // appends `set`; for example, set {"XDG_CONFIG_HOME=/t/config"} drops the inherited
  // XDG_CONFIG_HOME so the child sees one value only.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    bool dropped = false;
    for (const auto& gone : unset) dropped = dropped || name == gone;
    // Matching on `name + "="` keeps a replacement for DISPLAY from also dropping a variable whose
    // name merely begins with DISPLAY.
    for (const auto& replaced : set) dropped = dropped || replaced.starts_with(name + "=");
    if (!dropped) environment.push_back(text);
  }
  environment.insert(environment.end(), set.begin(), set.end());
  std::vector<char*> envp;
  // envp points into the strings of `environment`, which must stay alive and unchanged until
  // posix_spawn has returned.
  for (auto& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stderr becomes the pipe's write end and the child's copy of the read end is
  // closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  // KOLVA_PROGRAM is a compile-time macro holding the path of the program under test.
  std::string program = KOLVA_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  Started started;
  EXPECT_EQ(posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that read_all sees end of file once the child exits.
  close(pipe_fds[1]);
  started.stderr_fd = pipe_fds[0];
  return started;
}

// Polls every 20 ms, e.g. 30000 ms means at most 1500 polls; returns the exit code or, for a
// signal, 128 plus its number as a shell does, and on timeout kills and reaps the child and
// returns nullopt.
std::optional<int> wait_exit(pid_t pid, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return std::nullopt;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  // Reads until end of file or an error, then closes the descriptor, so each fd is read only once.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(fd);
  return text;
}

std::vector<Atom> atom_list(Display* display, Window window, const char* property) {
  Atom type;
  int format;
  unsigned long count = 0, rest;
  unsigned char* data = nullptr;
  std::vector<Atom> atoms;
  // Asks for at most 64 ATOM values; a missing property or one of another type leaves the list
  // empty.
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False,
                         XA_ATOM, &type, &format, &count, &rest, &data) == Success &&
      data) {
    auto* values = reinterpret_cast<Atom*>(data);
    // Xlib hands back 32-bit properties as an array of long, the width of Atom, so the values can
    // be copied directly.
    atoms.assign(values, values + count);
    XFree(data);
  }
  return atoms;
}

std::optional<long> cardinal(Display* display, Window window, const char* property) {
  Atom type;
  int format;
  unsigned long count = 0, rest;
  unsigned char* data = nullptr;
  std::optional<long> value;
  // Reads one CARDINAL and yields a value only when exactly one came back.
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &rest, &data) == Success &&
      data && count == 1)
    value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

// Other tests' windows on the same display may vanish between two requests; Xlib's default
// handler would end this process for such a BadWindow.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// The program's top-level window, found by its process identifier.
std::optional<Window> find_window(Display* display, pid_t pid) {
  // The handler is set for the whole process and stays in place after this call.
  XSetErrorHandler(ignore_x_error);
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  std::optional<Window> found;
  XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
  // Looks only at viewable top-level children of the root window whose _NET_WM_PID equals the
  // child's id, and stops at the first one.
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    if (cardinal(display, children[i], "_NET_WM_PID") == pid) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

TEST(Program, WithoutADisplayEndsWith101AndSaysSo) {
  // With DISPLAY and WAYLAND_DISPLAY removed the program has no display to open and must end with
  // 101 and its message on stderr.
  auto started = start_program({}, {"DISPLAY", "WAYLAND_DISPLAY"});
  auto status = wait_exit(started.pid, 30000);
  std::string written = read_all(started.stderr_fd);
  EXPECT_EQ(status, 101);
  EXPECT_NE(written.find("Could not start Quorvantis: cannot open the display"), std::string::npos)
      << written;
}

TEST(Program, ShowsItsWindowAndEndsWithZeroWhenClosed) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "the tests need an X display";
  // A per-process temporary home keeps the program's XDG directories apart from the user's and
  // fixes where position.json is written.
  const fs::path home = fs::temp_directory_path() / ("kolva-program-" + std::to_string(getpid()));
  fs::create_directories(home);
  auto started = start_program(
      {"XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string(),
       "XDG_CACHE_HOME=" + (home / "cache").string()},
      {});
  std::optional<Window> window;
  // Up to 300 tries 50 ms apart, about 15 seconds, for the window to appear.
  for (int i = 0; i < 300 && !window; ++i) {
    window = find_window(display, started.pid);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(window) << "no window appeared";

  char* name = nullptr;
  XFetchName(display, *window, &name);
  EXPECT_STREQ(name, "Quorvantis");
  if (name) XFree(name);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, *window, &attributes);
  EXPECT_EQ(attributes.width, 420);
  EXPECT_EQ(attributes.height, 680);
  EXPECT_EQ(attributes.depth, 32);  // a visual with alpha: transparent
  auto state = atom_list(display, *window, "_NET_WM_STATE");
  auto has = [&](const char* atom) {
    return std::find(state.begin(), state.end(), XInternAtom(display, atom, False)) != state.end();
  };
  EXPECT_TRUE(has("_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(has("_NET_WM_STATE_STICKY"));
  EXPECT_FALSE(has("_NET_WM_STATE_SKIP_TASKBAR"));
  XSizeHints hints;
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, *window, &hints, &supplied));
  EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  // Equal minimum and maximum size hints fix the window's size.
  EXPECT_EQ(hints.min_width, hints.max_width);  // the user cannot resize it
  EXPECT_EQ(hints.min_height, hints.max_height);

  // A screenshot of the screen with the window on it, for a person to look at.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  fs::create_directories(KOLVA_TEST_OUTPUT);
  const std::string shot = std::string(KOLVA_TEST_OUTPUT) + "/program-window.png";
  std::string command = "import -window root '" + shot + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(shot));

  // Close it as a window manager's close button does.
  XEvent close{};
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW in data.l[0] is the standard close
  // request a window manager sends.
  close.xclient.type = ClientMessage;
  close.xclient.window = *window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, *window, False, NoEventMask, &close);
  XFlush(display);
  EXPECT_EQ(wait_exit(started.pid, 30000), 0);
  // Drains and closes the stderr pipe; the text itself is not checked here.
  read_all(started.stderr_fd);
  // The window-event listener saved the position on the close request.
  std::ifstream position(home / "config" / "io.quorvantis.kolva" / "position.json");
  std::string saved((std::istreambuf_iterator<char>(position)), std::istreambuf_iterator<char>());
  // A saved position is a JSON array, so the file must begin with "[".
  EXPECT_TRUE(saved.starts_with("[")) << saved;
  XCloseDisplay(display);
  // Removes the temporary home, including the saved position.
  fs::remove_all(home);
}

}  // namespace
