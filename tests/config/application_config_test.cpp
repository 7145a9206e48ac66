/*
 * Tests the fixed application configuration: the content security policy text, the single window's
 * definition, semantic version parsing, the size at which the default window icon is loaded, and
 * assembling the application context. FakeIcons implements the platform icon interface with a
 * chosen system icon size and a switch that makes loading fail. This lets the test drive both the
 * icon size fallback and the missing-icon path.
 */
#include "config/application_config.h"

#include <gtest/gtest.h>

#include "config/application_context.h"

namespace kolva::config {
namespace {

class FakeIcons final : public platform::AppIconSource {
 public:
  FakeIcons(platform::IconSize size, bool loads) : size_(size), loads_(loads) {}
  platform::IconSize system_icon_size() const override { return size_; }
  // When loading is allowed, it returns an opaque white image of exactly the requested size at
  // four bytes per pixel, so the test can read back which size was asked for.
  Result<platform::RgbaImage> load_app_icon(int width, int height) const override {
    if (!loads_) return ErrorText("no icon resource");
    return platform::RgbaImage{std::uint32_t(width), std::uint32_t(height),
                               std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0xff)};
  }

 private:
  platform::IconSize size_;
  bool loads_;
};

TEST(ContentSecurityPolicy, HasFourDirectivesInOrder) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src kolva-ipc: kolva-ipc://localhost");
  // served_security_policy appends "; script-src 'self'" followed by each hash in the given order;
  // with no hashes the directive still holds 'self' alone.
  EXPECT_EQ(served_security_policy("default-src 'self'", {"'sha256-a'", "'sha256-b'"}),
            "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'");
  EXPECT_EQ(served_security_policy("default-src 'self'", {}),
            "default-src 'self'; script-src 'self'");
}

// The window is frameless, transparent, fixed in size and kept on top on every workspace. Each
// flag is checked separately so a changed default shows which one moved.
TEST(ApplicationConfig, OneWindowMainWithItsDefinition) {
  const ApplicationConfig config = application_config();
  EXPECT_EQ(config.product_name, "Quorvantis");
  EXPECT_EQ(config.version, "0.2.3");
  EXPECT_EQ(config.identifier, "io.quorvantis.kolva");
  EXPECT_EQ(config.build.dev_address.text(), "http://127.0.0.1:1420/");
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_EQ(config.build.bundle_icons.size(), 5u);
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowDefinition& window = config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Quorvantis");
  EXPECT_EQ(window.width, 420u);
  EXPECT_EQ(window.height, 680u);
  EXPECT_EQ(window.min_width, 170u);
  EXPECT_EQ(window.min_height, 180u);
  EXPECT_FALSE(window.resizable);
  EXPECT_TRUE(window.transparent);
  EXPECT_FALSE(window.decorations);
  EXPECT_TRUE(window.always_on_top);
  EXPECT_TRUE(window.visible_on_all_workspaces);
  EXPECT_FALSE(window.shadow);
  EXPECT_TRUE(window.create && window.visible && window.focus);
  EXPECT_FALSE(window.skip_taskbar);
}

TEST(SemanticVersion, ParsesThreeNumbers) {
  struct Case {
    const char* text;
    bool valid;
    SemanticVersion version;
  };
  // A version needs exactly three parts of plain digits with no leading zero; "01.2.3", a trailing
  // dot, a fourth part, letters and empty text all fail.
  const Case cases[] = {{"0.2.3", true, {0, 2, 3}}, {"10.20.30", true, {10, 20, 30}},
                        {"0.2", false, {}},         {"0.2.3.4", false, {}},
                        {"01.2.3", false, {}},      {"0.2.", false, {}},
                        {"a.b.c", false, {}},       {"", false, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = parse_semantic_version(c.text);
    ASSERT_EQ(bool(version), c.valid);
    if (c.valid) {
      EXPECT_EQ(*version, c.version);
    }
  }
}

TEST(DefaultWindowIcon, TakenAtTheSystemSizeWith32AsFallback) {
  struct Case {
    const char* name;
    platform::IconSize system;
    bool loads;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  // Each dimension falls back to 32 on its own when the reported value is zero or negative: {24,
  // -1} loads a 24 by 32 icon, and {0, 0} a 32 by 32 one.
  const Case cases[] = {
      {"16-pixel system size", {16, 16}, true, {{16, 16}}},
      {"no size reported", {0, 0}, true, {{32, 32}}},
      {"only a width", {24, -1}, true, {{24, 32}}},
      {"icon cannot be loaded", {16, 16}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto icon = load_default_window_icon(FakeIcons(c.system, c.loads));
    ASSERT_EQ(icon.has_value(), c.size.has_value());
    if (icon) {
      EXPECT_EQ(icon->width, c.size->first);
      EXPECT_EQ(icon->height, c.size->second);
      // The buffer must hold width times height times four bytes, e.g. 16 × 16 × 4 = 1024.
      EXPECT_EQ(icon->rgba.size(), std::size_t(icon->width) * icon->height * 4);
    }
  }
}

TEST(BuildApplicationContext, AssemblesEverythingAndSurvivesAMissingIcon) {
  // An icon source that reports no size and cannot load still yields a context, only without a
  // default icon.
  auto context = build_application_context(embedded_assets(), FakeIcons({0, 0}, false));
  ASSERT_TRUE(context);
  EXPECT_FALSE(context->default_window_icon);
  EXPECT_EQ(context->package.name, "Quorvantis");
  EXPECT_EQ(context->package.version, (SemanticVersion{0, 2, 3}));
  EXPECT_EQ(context->package.authors, "");
  EXPECT_EQ(context->package.description, "");
  EXPECT_EQ(context->package.package_name, "quorvantis-kolva");
  // 94 is the size of the allowed-command table, the same count the permissions tests check.
  EXPECT_EQ(context->permissions.table.allowed.size(), 94u);
  EXPECT_EQ(context->config.security_policy, content_security_policy());
  EXPECT_TRUE(context->assets.get("/index.html"));
}

}  // namespace
}  // namespace kolva::config
