#pragma once
// The embedded front end: every file of the front end's build as one Brotli stream under its
// absolute URL path, with the script hashes the shell adds to the policy of the pages it serves.
// The table is constant data; a file is decompressed only when it is asked for.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kolva::config {

struct EmbeddedFile {
  std::string_view path;                 // absolute URL path, "/index.html"
  std::span<const std::uint8_t> brotli;  // one complete Brotli stream
};

class AssetTable {
 public:
  // `files` must be sorted by path (byte order) with unique paths.
  AssetTable(std::span<const EmbeddedFile> files, std::vector<std::string> every_page_hashes,
             std::map<std::string, std::vector<std::string>, std::less<>> page_hashes);

  // The file's bytes, decompressed whole; none when the path is not in the table or its stream
  // does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

  // The hashes for every page, followed by the page's own list.
  std::vector<std::string> script_hashes(std::string_view html_path) const;

  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
  std::vector<std::string> every_page_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes_;
};

// Decompresses one whole Brotli stream; none when it is not one complete, valid stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

// The table compiled into the program from the front end's build (generated at build time).
AssetTable embedded_assets();

}  // namespace kolva::config
