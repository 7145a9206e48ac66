/*
 * Finds the application's folder under the roaming application-data known folder, and reads,
 * writes and creates files and folders through wide-character Windows calls. Each file operation
 * opens its own handle, held by FileHandle so that it is closed on every return. Failures carry
 * the operation, the path and the Windows error code.
 */
#include "platform/windows/known_folder_app_folder.h"

#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <system_error>
#include <utility>

#include "platform/windows/wide_text.h"

namespace kolva::platform::windows {

namespace {

ErrorText system_error(std::string_view what, const std::filesystem::path& path, DWORD code) {
  return ErrorText(std::string(what) + " " + path.string() + " failed with Windows error " +
                   std::to_string(code));
}

// Closes the handle when the scope ends.
class FileHandle {
 public:
  // Copying is deleted so the handle is closed once, and INVALID_HANDLE_VALUE, which CreateFileW
  // returns on failure, never reaches CloseHandle.
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

KnownFolderAppFolder::KnownFolderAppFolder(std::string application_id)
    : application_id_(std::move(application_id)) {}

Result<std::filesystem::path> KnownFolderAppFolder::config_directory() const {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  if (FAILED(result)) {
    // The buffer is freed on failure too.
    CoTaskMemFree(folder);
    return ErrorText("the roaming application-data folder cannot be resolved");
  }
  std::filesystem::path roaming(folder);
  CoTaskMemFree(folder);
  auto id = utf8_to_wide(application_id_);
  // An empty identifier is refused, since the result would then be the roaming folder itself.
  if (!id || id->empty()) return ErrorText("the application identifier is no name");
  return roaming / *id;
}

Result<std::string> KnownFolderAppFolder::file_read(const std::filesystem::path& path) const {
  // Others may read the file while it is open, but not write it.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return system_error("cannot open", path, GetLastError());
  std::string content;
  char buffer[16 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      return system_error("cannot read", path, GetLastError());
    }
    // ReadFile reports zero bytes at the end of the file, so the content is gathered whole in 16
    // KiB pieces.
    if (got == 0) return content;
    content.append(buffer, got);
  }
}

Result<void> KnownFolderAppFolder::file_write(const std::filesystem::path& path,
                                              std::string_view text) const {
  // CREATE_ALWAYS empties an existing file, and no other opener may share it while it is written.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return system_error("cannot create", path, GetLastError());
  while (!text.empty()) {
    // WriteFile takes a DWORD count, so pieces are capped at INT_MAX; a short write resumes from
    // what is left.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), INT_MAX));
    DWORD written = 0;
    // A write of zero bytes counts as failure, since the loop would otherwise never end.
    if (!WriteFile(file.get(), text.data(), piece, &written, nullptr) || written == 0) {
      return system_error("cannot write", path, GetLastError());
    }
    text.remove_prefix(written);
  }
  return ok();
}

Result<void> KnownFolderAppFolder::make_directories(const std::filesystem::path& path) const {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return ErrorText("cannot create the folder " + path.string() + ": " + error.message());
  // create_directories reports no error when the path already exists, so a file standing at that
  // path is caught here.
  if (!std::filesystem::is_directory(path, error)) {
    return ErrorText("cannot create the folder " + path.string() + ": it is no folder");
  }
  return ok();
}

}  // namespace kolva::platform::windows
