#pragma once
// The application's folder on Linux: the XDG config home ($XDG_CONFIG_HOME when it holds an
// absolute path, else ~/.config) joined with the application identifier.

#include <filesystem>
#include <string>

#include "platform/app_folder.h"

namespace kolva::platform::linux {

class LinuxAppFolder final : public AppFolder {
 public:
  // `xdg_config_home` and `home` are the environment's values, empty when unset.
  LinuxAppFolder(std::string application_id, std::string xdg_config_home, std::string home);

  Result<std::filesystem::path> config_directory() const override;
  Result<std::string> file_read(const std::filesystem::path& path) const override;
  Result<void> file_write(const std::filesystem::path& path, std::string_view text) const override;
  Result<void> make_directories(const std::filesystem::path& path) const override;

 private:
  std::string application_id_;
  std::string xdg_config_home_;
  std::string home_;
};

// The folder for this process: $XDG_CONFIG_HOME and $HOME, with the user database's home
// directory when $HOME is unset.
LinuxAppFolder linux_app_folder_from_environment(std::string application_id);

}  // namespace kolva::platform::linux
