/*
 * Tests the asset table of brotli-compressed front-end files: lookup with its fallbacks, per-page
 * content security policies, content types, decompression, and the table compiled into the
 * program. SmallTable compresses its own files into a sorted table. One of its streams is not
 * valid brotli, so every lookup step can be driven. The EmbeddedAssets tests check that the start
 * page, its single script bundle and the recorded hash agree.
 */
#include "config/asset_table.h"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/application_config.h"
#include "config/asset_server.h"

namespace kolva::config {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  // The buffer is sized to brotli's worst-case bound plus a margin. On return, size holds the
  // bytes actually written and the vector shrinks to it. A failed compression is recorded by
  // EXPECT_TRUE, but the buffer is still returned.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Builds a CSP hash source: the SHA-256 digest in base64 inside "'sha256-...'". The 32-byte digest
// encodes to 44 characters, so with the 9 surrounding characters the result is 53 long, the length
// checked for the embedded hash.
std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, bytes.data(), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string source = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return source;
}

// A small table: a start page, a folder page, a named page and a script, plus one file whose
// stream is damaged, and two paths that more than one step of the lookup would find.
class SmallTable : public ::testing::Test {
 protected:
  // files_ is filled from entries of streams_. This works only because streams_ is declared first
  // and members are initialised in declaration order.
  SmallTable()
      : streams_{compress("script"),     {0xff, 0xff, 0xff, 0xff}, compress("docs index"),
                 compress("about page"), compress("start page"),   compress("help page"),
                 compress("help index"), compress("notes file"),   compress("notes page")},
        files_{{"/app.js", streams_[0]},          {"/broken.png", streams_[1]},
               {"/docs/index.html", streams_[2]}, {"/about.html", streams_[3]},
               {"/index.html", streams_[4]},      {"/help.html", streams_[5]},
               {"/help/index.html", streams_[6]}, {"/notes", streams_[7]},
               {"/notes.html", streams_[8]}} {
    // Files are sorted by path, the same order the embedded table's paths are checked to keep.
    std::sort(files_.begin(), files_.end(),
              [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; });
  }

  AssetTable table() const {
    // One hash applies to every page and one page adds its own, so the policy served for
    // /about.html lists 'sha256-every' before 'x'.
    return AssetTable(files_, {"'sha256-every'"}, {{"/index.html", {}}, {"/about.html", {"'x'"}}});
  }

  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<EmbeddedFile> files_;
};

TEST_F(SmallTable, RequestsFallBackInTheLookupOrder) {
  struct Case {
    const char* name;
    const char* request;
    const char* served_path;
    const char* body;
  };
  // Lookup tries the exact path, then the path plus ".html", then plus "/index.html", and finally
  // serves /index.html. The /notes and /help rows show an earlier step winning, and a trailing
  // slash still reaches the folder's index page. A stream that fails to decompress counts as
  // absent, and matching is case-sensitive.
  const Case cases[] = {
      {"exact path", "/app.js", "/app.js", "script"},
      {"with .html", "/about", "/about.html", "about page"},
      {"with /index.html", "/docs", "/docs/index.html", "docs index"},
      {"folder with slash", "/docs/", "/docs/index.html", "docs index"},
      {"root", "/", "/index.html", "start page"},
      {"missing file", "/assets/missing.png", "/index.html", "start page"},
      {"damaged stream counts as missing", "/broken.png", "/index.html", "start page"},
      {"lookup is by exact path", "/APP.JS", "/index.html", "start page"},
      {"the exact path before .html", "/notes", "/notes", "notes file"},
      {".html before /index.html", "/help", "/help.html", "help page"},
      {"a folder's own page with its slash", "/help/", "/help/index.html", "help index"},
  };
  const AssetTable assets = table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto served = serve_asset(assets, "default-src 'self'", c.request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, c.served_path);
    EXPECT_EQ(as_text(served->bytes), c.body);
  }
}

TEST_F(SmallTable, OnlyHtmlPagesCarryThePolicyWithTheirHashes) {
  const AssetTable assets = table();
  auto page = serve_asset(assets, "default-src 'self'", "/about");
  ASSERT_TRUE(page);
  // Only the HTML page gets a policy: the base passed to serve_asset, then script-src with the
  // shared hash and the page's own.
  EXPECT_EQ(page->security_policy, "default-src 'self'; script-src 'self' 'sha256-every' 'x'");
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  auto script = serve_asset(assets, "default-src 'self'", "/app.js");
  ASSERT_TRUE(script);
  EXPECT_FALSE(script->security_policy);
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
}

TEST_F(SmallTable, GetGivesNoneForAbsentOrDamagedFiles) {
  const AssetTable assets = table();
  // get decompresses on lookup, so a damaged stream gives nothing, just like an absent path.
  EXPECT_FALSE(assets.get("/nothing"));
  EXPECT_FALSE(assets.get("/broken.png"));
  EXPECT_EQ(as_text(*assets.get("/index.html")), "start page");
}

TEST(BrotliDecompress, RefusesTruncatedStreamsAndTrailingBytes) {
  auto stream = compress(std::string(5000, 'k') + "end");
  EXPECT_EQ(as_text(*brotli_decompress(stream)), std::string(5000, 'k') + "end");
  auto truncated = stream;
  // Cutting the stream in half and adding one byte after its end must both fail, so a stream is
  // accepted only when it ends exactly where its brotli data ends.
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated));
  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing));
}

TEST(ContentTypes, FitEachKindOfFile) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {{"/index.html", "text/html; charset=utf-8"},
                        {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
                        {"/assets/index-abc.css", "text/css; charset=utf-8"},
                        {"/assets/vessik-idle-abc.png", "image/png"},
                        {"/assets.v2/blob", "application/octet-stream"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The type follows the file extension. In "/assets.v2/blob" the dot belongs to a folder name,
    // so the file has no extension and gets the generic binary type.
    EXPECT_EQ(content_type_for(c.path), c.type);
  }
}

// The table compiled into the program from the front end's build.
TEST(EmbeddedAssets, StartPageKeepsItsFormAndNamesTheBundle) {
  const AssetTable assets = embedded_assets();
  auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  const std::string html = as_text(*page);
  EXPECT_TRUE(html.starts_with(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Quorvantis</title>  <script "
      "type=\"module\" crossorigin=\"\" src=\"/assets/index-"));
  EXPECT_TRUE(html.ends_with("\">\n</head><body><div id=\"app\"></div>\n</body></html>"));
  // With no inline script tag, the page's one listed hash has to cover the external bundle, as the
  // next test checks.
  EXPECT_EQ(html.find("<script>"), std::string::npos);  // no inline script
  EXPECT_EQ(assets.script_hashes("/index.html").size(), 1u);
}

TEST(EmbeddedAssets, TheOneHashIsTheBundlesDigest) {
  const AssetTable assets = embedded_assets();
  std::vector<std::string> scripts;
  for (const auto& file : assets.files())
    if (file.path.starts_with("/assets/") && file.path.ends_with(".js"))
      scripts.emplace_back(file.path);
  ASSERT_EQ(scripts.size(), 1u);
  auto bundle = assets.get(scripts[0]);
  ASSERT_TRUE(bundle);
  const auto hashes = assets.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].size(), 53u);
  // The digest is taken over the bundle as get returns it, that is, after decompression.
  EXPECT_EQ(hashes[0], sha256_source(*bundle));
  // The start page names the same bundle.
  EXPECT_NE(as_text(*assets.get("/index.html")).find("src=\"" + scripts[0] + "\""),
            std::string::npos);
}

TEST(EmbeddedAssets, RootAndStartPageAreServedWithThePolicyAndHash) {
  const AssetTable assets = embedded_assets();
  const std::string hash = assets.script_hashes("/index.html").at(0);
  // "/no/such/page" falls back to the start page and carries the same policy as a direct request.
  for (const char* request : {"/", "/index.html", "/no/such/page"}) {
    SCOPED_TRACE(request);
    auto served = serve_asset(assets, content_security_policy(), request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, "/index.html");
    EXPECT_EQ(served->security_policy, content_security_policy() + "; script-src 'self' " + hash);
  }
}

TEST(EmbeddedAssets, PathsAreSortedAndAbsolute) {
  const AssetTable assets = embedded_assets();
  std::string_view previous;
  for (const auto& file : assets.files()) {
    EXPECT_TRUE(file.path.starts_with("/"));
    // previous starts empty and each path must compare greater than the one before, so paths are
    // strictly increasing with no duplicates.
    EXPECT_LT(previous, file.path);
    previous = file.path;
  }
}

}  // namespace
}  // namespace kolva::config
