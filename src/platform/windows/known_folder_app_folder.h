#pragma once
// The application's folder on Windows: the user's roaming application-data known folder
// (FOLDERID_RoamingAppData) joined with the application identifier. Files are read and
// written whole through the wide-character API, so non-ASCII user names work.

#include <filesystem>
#include <string>

#include "platform/app_folder.h"

namespace kolva::platform::windows {

class KnownFolderAppFolder final : public AppFolder {
 public:
  explicit KnownFolderAppFolder(std::string application_id);

  Result<std::filesystem::path> config_directory() const override;
  Result<std::string> file_read(const std::filesystem::path& path) const override;
  Result<void> file_write(const std::filesystem::path& path, std::string_view text) const override;
  Result<void> make_directories(const std::filesystem::path& path) const override;

 private:
  std::string application_id_;
};

}  // namespace kolva::platform::windows
