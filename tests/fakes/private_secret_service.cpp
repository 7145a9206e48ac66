/*
 * Sets up a private session bus in a fresh temporary home and points this process's environment at
 * it. The constructor writes the bus configuration and starts `dbus-daemon`, reading the bus
 * address it prints. `problem_` records the first step that failed, and `start_keyring` refuses to
 * run while it is set. Keyring state is judged only by asking the bus whether
 * `org.freedesktop.secrets` has an owner, through `dbus-send` run by `std::system`.
 */
#include "fakes/private_secret_service.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kolva::fakes {

namespace {

// Written to the keyring daemon's standard input in `start_keyring` to unlock the login keyring.
constexpr const char* kPassword = "kolva-test";

// Session bus rules without any <servicedir>: nothing is ever started on demand.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateSecretService::PrivateSecretService() {
  // `mkdtemp` overwrites the X characters in `pattern` in place, so `pattern` then holds the
  // folder's real name.
  char pattern[] = "/tmp/kolva-keyring-XXXXXX";
  if (!mkdtemp(pattern)) {
    problem_ = "no temporary folder";
    return;
  }
  home_ = pattern;
  std::filesystem::create_directories(home_ + "/.local/share");
  std::filesystem::create_directories(home_ + "/control");
  // The control folder is limited to its owner.
  std::filesystem::permissions(home_ + "/control", std::filesystem::perms::owner_all);
  std::ofstream(home_ + "/bus.conf") << kBusConfig;

  // `--print-address=1` makes the daemon write its address to its standard output, which
  // `read_line` then takes as the first line.
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + home_ + "/bus.conf", "--nofork",
                               "--print-address=1"},
      false, true);
  if (!bus_->running()) {
    problem_ = "dbus-daemon cannot be started";
    return;
  }
  const std::string address = bus_->read_line();
  if (address.empty()) {
    problem_ = "dbus-daemon gave no address";
    return;
  }
  // Overwrites the variables for the whole process, so every bus client started after this,
  // children included, reaches the private bus and home.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("HOME", home_.c_str(), 1);
  setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
  // Removes any inherited value, so that no client is sent to another daemon's control folder.
  unsetenv("GNOME_KEYRING_CONTROL");
}

PrivateSecretService::~PrivateSecretService() {
  // The keyring daemon goes before the bus it is registered on, and the home is removed last. The
  // `error_code` overload keeps a failed removal from throwing in the destructor.
  keyring_.reset();
  bus_.reset();
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

bool PrivateSecretService::keyring_serves() const {
  // `std::system` returns 0 only when `grep` finds "boolean true" in the bus's reply. A failed
  // `dbus-send` therefore counts as not serving.
  return std::system(
             "dbus-send --session --print-reply --dest=org.freedesktop.DBus "
             "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
             "string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'") == 0;
}

bool PrivateSecretService::start_keyring() {
  if (!problem_.empty()) return false;
  // Ends any earlier daemon and waits for its bus name to be freed. Without this, the old owner
  // could satisfy the readiness check below.
  stop_keyring();
  keyring_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock",
                               "--components=secrets", "--control-directory=" + home_ + "/control"},
      true, false);
  if (!keyring_->running()) return false;
  // The daemon reads the password up to the end of its input.
  keyring_->write_input_and_close(kPassword);
  // Checks every 50 ms for up to 10 seconds, which is about 200 calls to `keyring_serves`.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (keyring_serves()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void PrivateSecretService::stop_keyring() {
  keyring_.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Gives up silently after 10 seconds, so a daemon that never releases the name leaves
  // `stop_keyring` returning with the name still owned.
  while (keyring_serves() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool PrivateSecretService::lock_keyring() {
  // The exit status of `dbus-send` is the only result; its output is thrown away.
  return std::system(
             "dbus-send --session --print-reply --dest=org.freedesktop.secrets "
             "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
             "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null "
             "2>&1") == 0;
}

}  // namespace kolva::fakes
