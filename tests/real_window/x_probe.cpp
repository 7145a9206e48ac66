/*
 * Starts throwaway X servers and a window manager as child processes and inspects X displays from
 * outside, for the real-window tests. PrivateDisplay runs Xvfb and TwoMonitorDisplay runs weston
 * with two outputs inside the host display plus a rootless Xwayland on it; both learn their
 * display name from a pipe the server writes its number to, and leave the name empty when any step
 * fails. XProbe holds one Xlib connection, and most of its queries run under an ErrorTrap, so
 * errors about windows that vanished become "not found" instead of ending the process. wait_until
 * is the polling loop the tests use for conditions that settle asynchronously.
 */
#include "x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace kolva::real_window {

// name_ stays empty if the pipe or spawn fails, or if Xvfb closes the pipe before writing a full
// line; callers must check it before connecting.
PrivateDisplay::PrivateDisplay(const std::string& screen, bool outlive_clients)
    : outlive_clients_(outlive_clients) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Xvfb writes its display number to this descriptor once it accepts clients.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends carry O_CLOEXEC, but the dup2 copy on descriptor 3 does not, so only that copy
  // survives the exec into Xvfb.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"Xvfb", "-displayfd", "3",         "-screen",
                                "0",    screen,       "-nolisten", "tcp"};
  // With -terminate, Xvfb ends on its own when its last client disconnects, so the destructor
  // neither signals nor reaps it.
  if (!outlive_clients) args.emplace_back("-terminate");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // pid_ is set only on a successful spawn; the read loop below runs only when pid_ is positive.
  if (::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // With the parent's write end closed above, read returns 0 once Xvfb exits without writing, so
  // the loop ends instead of blocking forever. Example: Xvfb writes "99\n", so name_ becomes
  // ":99".
  std::string number;
  char c = 0;
  while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() {
  // Only a server started without -terminate is stopped and reaped here; the other kind ends by
  // itself once its clients are gone.
  if (pid_ > 0 && outlive_clients_) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

namespace {

// Starts a program that the system ends (SIGTERM) when this process ends, however it ends, with
// this process's environment and `added` (which replaces variables of the same names); its
// standard output goes to `output`, or nowhere when that is negative.
bool start_tied(std::vector<std::string> arguments, const std::vector<std::string>& added,
                int output) {
  // Entries in added come first, and an inherited entry is dropped when it starts with the same
  // "NAME=". Example: added "DISPLAY=:5" drops an inherited "DISPLAY=:0".
  std::vector<std::string> variables = added;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
      return variable.starts_with(a.substr(0, a.find('=') + 1));
    });
    if (!replaced) variables.emplace_back(variable);
  }
  // The argument and environment arrays are built before fork, so the child only redirects
  // descriptors and execs.
  std::vector<char*> argv, envp;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // The parent's pid is taken before fork so that the child can tell whether it has already been
  // reparented.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, the death signal would never come, so the child
    // gives up rather than run untied.
    if (::getppid() != parent) ::_exit(1);
    // dup2 clears close-on-exec on its copies, so descriptors 0 to 2 stay open in the program
    // while this original and an O_CLOEXEC output descriptor close at exec.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(nothing, 0);
    ::dup2(output >= 0 ? output : nothing, 1);
    ::dup2(nothing, 2);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // True means only that fork worked; a failed exec shows up solely as the child exiting with 127.
  return pid > 0;
}

}  // namespace

// Each early return leaves name_ empty, which is how callers learn the display is unusable.
TwoMonitorDisplay::TwoMonitorDisplay() {
  namespace fs = std::filesystem;
  if (host_.name().empty() || runtime_.path().empty()) return;
  ::chmod(runtime_.path().c_str(), 0700);
  const std::string runtime = "XDG_RUNTIME_DIR=" + runtime_.path().string();
  const std::string socket = "kolva-monitors";
  if (!start_tied(
          {"weston", "--backend=x11-backend.so", "--output-count=2", "--width=1920",
           "--height=1080", "--use-pixman", "--no-config", "--idle-time=0", "--socket=" + socket},
          {"DISPLAY=" + host_.name(), runtime}, -1)) {
    return;
  }
  // weston creates its socket file in the runtime folder once it listens, so its appearance means
  // Xwayland can connect.
  if (!wait_until([&] { return fs::exists(runtime_.path() / socket); }, std::chrono::seconds(20))) {
    return;
  }
  // Xwayland writes its display number to its standard output once it accepts clients, and ends
  // when its last client has gone.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // fds[1] becomes Xwayland's standard output, which -displayfd 1 names as the place to write the
  // number.
  const bool started =
      start_tied({"Xwayland", "-rootless", "-terminate", "-displayfd", "1", "-nolisten", "tcp"},
                 {"WAYLAND_DISPLAY=" + socket, runtime}, fds[1]);
  ::close(fds[1]);
  std::string number;
  char c = 0;
  while (started && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  // Example: Xwayland writes "2\n", so name_ becomes ":2".
  if (!number.empty()) name_ = ":" + number;
}

// Spawns the window manager on display_name with standard output and error discarded; pid_ is set
// only when the spawn succeeds.
WindowManager::WindowManager(const std::string& program, const std::string& display_name)
    : display_name_(display_name) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // These three are dropped from the inherited environment; DISPLAY and GSETTINGS_BACKEND are
    // set again below, and SESSION_MANAGER is left unset.
    const bool replaced = variable.starts_with("DISPLAY=") ||
                          variable.starts_with("GSETTINGS_BACKEND=") ||
                          variable.starts_with("SESSION_MANAGER=");
    if (!replaced) variables.emplace_back(variable);
  }
  variables.push_back("DISPLAY=" + display_name);
  // Settings kept in memory: the defaults, never the user's (metacity reads GSettings). No
  // accessibility bus either, which metacity's GTK would start.
  variables.push_back("GSETTINGS_BACKEND=memory");
  variables.push_back("NO_AT_BRIDGE=1");
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  // posix_spawnp needs a non-const argv, hence the copy of program in name.
  if (::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

WindowManager::~WindowManager() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// False when the process was never started, has ended or cannot be waited for; otherwise a fresh
// connection checks that a window manager has announced itself on the display.
bool WindowManager::managing() {
  int raw = 0;
  if (pid_ <= 0 || ::waitpid(pid_, &raw, WNOHANG) != 0) return false;
  XProbe probe(display_name_);
  return probe.connected() && probe.window_manager_running();
}

namespace {

// Windows of other clients may vanish between two requests; such errors only mean "not found"
// here, where Xlib's default handler would end the process.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

// Installs ignore_error for one scope. The handler is process-wide, so the previous one is put
// back on destruction.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display)
      : display_(display), previous_(XSetErrorHandler(ignore_error)) {}
  ~ErrorTrap() {
    // Syncing first makes errors from requests sent inside the scope arrive while ignore_error is
    // still installed; restoring first would hand them to the previous handler.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace

XWindowId x_window_of(GdkWindow* window) {
  return gdk_x11_window_get_xid(window);
}

// An empty name passes nullptr, so Xlib falls back to the DISPLAY variable.
XProbe::XProbe(const std::string& display_name)
    : display_(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str())) {}

XProbe::~XProbe() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// XGetGeometry reports the position relative to the parent, so the origin is translated to root
// coordinates. Example: a window at 10,20 inside a frame at 100,200 yields 110,220.
std::optional<XGeometry> XProbe::geometry(XWindowId window) {
  const ErrorTrap trap(display_);
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth)) {
    return std::nullopt;
  }
  ::Window child = 0;
  int root_x = 0, root_y = 0;
  if (!XTranslateCoordinates(display_, window, root, 0, 0, &root_x, &root_y, &child)) {
    return std::nullopt;
  }
  return XGeometry{root_x, root_y, width, height};
}

std::optional<XGeometry> XProbe::frame_geometry(XWindowId window) {
  const ErrorTrap trap(display_);
  ::Window outer = window;
  // Climbs parents until the window just below the root, which is the outer frame a reparenting
  // window manager added; without one it ends at the window itself.
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, outer, &root, &parent, &children, &count)) return std::nullopt;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) break;
    outer = parent;
  }
  return geometry(outer);
}

// True only when the root carries _NET_SUPPORTING_WM_CHECK holding exactly one window; that
// window's own property is not read.
bool XProbe::window_manager_running() {
  const ErrorTrap trap(display_);
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found =
      XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                         &type, &format, &items, &after, &data) == Success &&
      type == XA_WINDOW && items == 1;
  if (data != nullptr) XFree(data);
  return found;
}

std::optional<std::string> XProbe::window_manager_name() {
  const ErrorTrap trap(display_);
  const auto window_property = [&](::Window window, const char* name, Atom type, long length,
                                   auto&& take) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, length, False,
                           type, &actual, &format, &items, &after, &data) == Success &&
        actual == type && items > 0;
    if (found) take(data, items);
    if (data != nullptr) XFree(data);
  };
  ::Window check = 0;
  window_property(
      DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1,
      [&](unsigned char* data, unsigned long) { check = *reinterpret_cast<::Window*>(data); });
  if (check == 0) return std::nullopt;
  std::optional<std::string> name;
  // The length counts 32-bit units, so up to 1024 bytes of name; for 8-bit data, items is the byte
  // count.
  window_property(check, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False), 256,
                  [&](unsigned char* data, unsigned long items) {
                    name = std::string(reinterpret_cast<const char*>(data), items);
                  });
  return name;
}

std::optional<XWindowId> XProbe::find_mapped(const std::string& title) {
  const ErrorTrap trap(display_);
  return find_mapped_under(DefaultRootWindow(display_), title);
}

// Recurses only from the root, so it searches the root's children and one level below them, enough
// for a window inside a window manager frame.
std::optional<XWindowId> XProbe::find_mapped_under(XWindowId parent_window,
                                                   const std::string& title) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, parent_window, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<XWindowId> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, children[i], &attributes) ||
        attributes.map_state != IsViewable) {
      continue;
    }
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
    // A window manager that reparents puts the window into a frame of its own.
    if (!found && parent_window == DefaultRootWindow(display_)) {
      found = find_mapped_under(children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Sends the WM_DELETE_WINDOW message a window manager would send; an empty event mask delivers it
// to the client that created the window. The result only says Xlib accepted the event, not that
// the window closed.
bool XProbe::send_close_request(XWindowId window) {
  const ErrorTrap trap(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display_, window, False, NoEventMask, &event) != 0;
  XFlush(display_);
  return sent;
}

void XProbe::move(XWindowId window, int x, int y) {
  const ErrorTrap trap(display_);
  // A window manager may still place the window elsewhere; any error surfaces at the trap's sync.
  XMoveWindow(display_, window, x, y);
  XFlush(display_);
}

bool XProbe::drawn_in(XWindowId window) {
  // geometry installs and removes its own trap before this one is set up.
  const auto size = geometry(window);
  if (!size || size->width == 0 || size->height == 0) return false;
  const ErrorTrap trap(display_);
  XImage* image = XGetImage(display_, window, 0, 0, size->width, size->height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  // A window nobody has drawn in yet is one colour throughout, whatever that colour is.
  const unsigned long first = XGetPixel(image, 0, 0);
  bool drawn = false;
  for (int y = 0; y < image->height && !drawn; ++y) {
    for (int x = 0; x < image->width && !drawn; ++x) drawn = XGetPixel(image, x, y) != first;
  }
  XDestroyImage(image);
  return drawn;
}

XGeometry XProbe::screen() {
  return XGeometry{0, 0, static_cast<unsigned>(DisplayWidth(display_, DefaultScreen(display_))),
                   static_cast<unsigned>(DisplayHeight(display_, DefaultScreen(display_)))};
}

// XTest injects the event as if from a real device; XSync returns only after the server has
// handled it. No ErrorTrap is set here.
void XProbe::move_pointer(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XSync(display_, False);
}

void XProbe::press_button(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void XProbe::release_button(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                const std::function<void()>& step) {
  // The step runs before each check, and checks are 5 ms apart.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (step) step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last check after the deadline counts a condition that became true during the final sleep;
  // a zero limit gives exactly this one check.
  return done();
}

}  // namespace kolva::real_window
