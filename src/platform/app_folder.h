#pragma once
// The application's own folder (on Linux the XDG config home joined with the application
// identifier) and the few whole-file operations done inside it.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kolva::platform {

class AppFolder {
 public:
  virtual ~AppFolder() = default;
  // Where the application's folder is (it need not exist yet), or a failure when it cannot be
  // resolved.
  virtual Result<std::filesystem::path> config_directory() const = 0;
  // The file's whole content as bytes; an absent file is a failure too.
  virtual Result<std::string> file_read(const std::filesystem::path& path) const = 0;
  // Creates or replaces the file with exactly this text.
  virtual Result<void> file_write(const std::filesystem::path& path,
                                  std::string_view text) const = 0;
  // The folder and every missing parent exist afterwards; an existing folder is success.
  virtual Result<void> make_directories(const std::filesystem::path& path) const = 0;
};

}  // namespace kolva::platform
