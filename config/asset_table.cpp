/*
 * Looks up embedded files by binary search over the sorted table and decompresses each file with
 * the Brotli decoder on every request, keeping nothing decompressed. Script hashes come from two
 * lists, one shared by every page and one per page path.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace kolva::config {

AssetTable::AssetTable(std::span<const EmbeddedFile> files,
                       std::vector<std::string> every_page_hashes,
                       std::map<std::string, std::vector<std::string>, std::less<>> page_hashes)
    : files_(files),
      every_page_hashes_(std::move(every_page_hashes)),
      page_hashes_(std::move(page_hashes)) {}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  // lower_bound needs the files sorted by path in byte order, the order string_view's < compares
  // in. A path past every entry, or one that falls between two entries, gives a miss.
  auto found =
      std::lower_bound(files_.begin(), files_.end(), path,
                       [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (found == files_.end() || found->path != path) return std::nullopt;
  return brotli_decompress(found->brotli);
}

std::vector<std::string> AssetTable::script_hashes(std::string_view html_path) const {
  // The shared list is copied so it stays unchanged; a page without a list of its own gets only
  // the shared hashes.
  std::vector<std::string> hashes = every_page_hashes_;
  if (auto page = page_hashes_.find(html_path); page != page_hashes_.end())
    hashes.insert(hashes.end(), page->second.begin(), page->second.end());
  return hashes;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    // The buffer starts at the compressed size and at least doubles when full, starting from 64
    // bytes when that size is zero. The decoder writes into the resized, already initialized tail.
    if (out.size() == out.capacity()) out.reserve(std::max<std::size_t>(64, out.capacity() * 2));
    std::size_t old_size = out.size();
    out.resize(out.capacity());
    std::uint8_t* next_out = out.data() + old_size;
    std::size_t available_out = out.size() - old_size;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    // Trims the part of the tail the decoder left unwritten, so out holds just the bytes produced
    // so far.
    out.resize(out.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;  // bytes after the stream
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or the stream ended early
  }
}

}  // namespace kolva::config
