#pragma once
// An application folder held in memory, with each operation able to fail.

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/app_folder.h"

namespace kolva::fakes {

class MemoryAppFolder final : public platform::AppFolder {
 public:
  std::filesystem::path directory = "/home/user/.config/io.quorvantis.kolva";
  // The interface's operations are const, as a real folder's are; the fake's storage changes.
  mutable std::map<std::filesystem::path, std::string> files;
  mutable std::set<std::filesystem::path> folders;
  bool resolvable = true;
  bool read_fails = false;
  bool write_fails = false;
  bool make_directories_fails = false;

  std::filesystem::path position_file() const { return directory / "position.json"; }

  Result<std::filesystem::path> config_directory() const override;
  Result<std::string> file_read(const std::filesystem::path& path) const override;
  Result<void> file_write(const std::filesystem::path& path, std::string_view text) const override;
  Result<void> make_directories(const std::filesystem::path& path) const override;
};

}  // namespace kolva::fakes
