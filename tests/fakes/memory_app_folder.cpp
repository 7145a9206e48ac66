/*
 * Keeps files in a map and folders in a set, both in memory. Each operation can be made to fail by
 * its own flag. A write succeeds only into a folder that `make_directories` has added first.
 */
#include "fakes/memory_app_folder.h"

namespace kolva::fakes {

Result<std::filesystem::path> MemoryAppFolder::config_directory() const {
  if (!resolvable) return ErrorText("memory folder: no configuration folder");
  return directory;
}

Result<std::string> MemoryAppFolder::file_read(const std::filesystem::path& path) const {
  if (read_fails) return ErrorText("memory folder: read failed");
  const auto found = files.find(path);
  if (found == files.end()) return ErrorText("memory folder: no such file");
  return found->second;
}

Result<void> MemoryAppFolder::file_write(const std::filesystem::path& path,
                                         std::string_view text) const {
  if (write_fails) return ErrorText("memory folder: write failed");
  // Only exact parent paths in `folders` count. For example, writing `position_file()` needs
  // `make_directories(directory)` to have run before it.
  if (!folders.contains(path.parent_path())) return ErrorText("memory folder: no such folder");
  files[path] = std::string(text);
  return ok();
}

Result<void> MemoryAppFolder::make_directories(const std::filesystem::path& path) const {
  if (make_directories_fails) return ErrorText("memory folder: cannot create folders");
  // Adds the path and each of its ancestors, stopping before the root. For "/a/b" it adds "/a/b"
  // and "/a"; for the relative "a/b" it adds "a/b" and "a", and the loop ends when the path
  // becomes empty.
  for (auto folder = path; !folder.empty() && folder != folder.root_path();
       folder = folder.parent_path()) {
    folders.insert(folder);
  }
  return ok();
}

}  // namespace kolva::fakes
