/*
 * Implements the Linux application folder with raw POSIX calls and reports each failure as an
 * ErrorText holding the path and the strerror text. FileDescriptor closes on every early return,
 * while file_write closes explicitly so that a failed close still fails the write.
 * linux_app_folder_from_environment reads HOME, falling back to the passwd entry, before building
 * the folder.
 */
#include "platform/linux/linux_app_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kolva::platform::linux {
namespace {

// For example "Could not open /a/b: No such file or directory".
ErrorText system_error(std::string_view what, const std::filesystem::path& path, int error) {
  return ErrorText(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

// Closes the descriptor when the scope ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    // A negative descriptor, from a failed open or after close_now, is left alone.
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result, which for a written file is the last chance to see an
  // error.
  int close_now() {
    const int result = ::close(fd_);
    // Set whatever close returned, so the destructor never closes a second time.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string home_from_user_database() {
  // A fixed 16384-byte buffer holds the entry's strings; an entry needing more makes getpwuid_r
  // fail, which gives an empty home.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

LinuxAppFolder::LinuxAppFolder(std::string application_id, std::string xdg_config_home,
                               std::string home)
    : application_id_(std::move(application_id)),
      xdg_config_home_(std::move(xdg_config_home)),
      home_(std::move(home)) {}

Result<std::filesystem::path> LinuxAppFolder::config_directory() const {
  // A relative $XDG_CONFIG_HOME is invalid and ignored, as is a relative home.
  const std::filesystem::path xdg(xdg_config_home_);
  // With XDG_CONFIG_HOME=/h/c and id app this gives /h/c/app; with it unset and HOME=/h, it gives
  // /h/.config/app.
  if (xdg.is_absolute()) return xdg / application_id_;
  const std::filesystem::path home(home_);
  if (home.is_absolute()) return home / ".config" / application_id_;
  return ErrorText(
      "Could not find the configuration folder: neither XDG_CONFIG_HOME nor HOME "
      "is an absolute path");
}

Result<std::string> LinuxAppFolder::file_read(const std::filesystem::path& path) const {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_error("Could not open", path, errno);
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      // An interrupted read is retried; any other error discards what was read so far.
      if (errno == EINTR) continue;
      return system_error("Could not read", path, errno);
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
  return content;
}

Result<void> LinuxAppFolder::file_write(const std::filesystem::path& path,
                                        std::string_view text) const {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return system_error("Could not create", path, errno);
  while (!text.empty()) {
    const ssize_t count = ::write(fd.get(), text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return system_error("Could not write", path, errno);
    }
    // A short write leaves the rest of the text for the next round.
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  if (fd.close_now() != 0) return system_error("Could not write", path, errno);
  return ok();
}

Result<void> LinuxAppFolder::make_directories(const std::filesystem::path& path) const {
  // Created one level at a time with mode 0700, as the XDG base directory rules ask for folders
  // under the config home.
  std::filesystem::path partial;
  // Goes component by component, so /a/b tries /, /a, then /a/b; the root fails mkdir but passes
  // the stat check.
  for (const auto& part : path) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    // Saved before stat can change errno.
    const int error = errno;
    // An existing folder is fine whatever mkdir said (a parent may exist but not be writable).
    struct stat status {};
    if (::stat(partial.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
    // EEXIST without a folder behind it means something else holds the name, so it is reported as
    // ENOTDIR.
    return system_error("Could not create the folder", partial, error == EEXIST ? ENOTDIR : error);
  }
  return ok();
}

LinuxAppFolder linux_app_folder_from_environment(std::string application_id) {
  std::string home = environment_value("HOME");
  // An empty HOME counts as unset.
  if (home.empty()) home = home_from_user_database();
  return LinuxAppFolder(std::move(application_id), environment_value("XDG_CONFIG_HOME"),
                        std::move(home));
}

}  // namespace kolva::platform::linux
