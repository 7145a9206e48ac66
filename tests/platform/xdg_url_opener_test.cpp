#include "platform/linux/xdg_url_opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kolva::platform {
namespace {

// Puts a stand-in xdg-open first on PATH that records its arguments and exits with a chosen
// status, so no browser starts.
class XdgUrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kolva-xdg-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::ofstream script(dir_ / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \""
           << (dir_ / "args").string() << "\"; done\nexit $(cat \"" << (dir_ / "status").string()
           << "\")\n";
    script.close();
    std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
    set_status(0);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  void set_status(int status) { std::ofstream(dir_ / "status") << status; }
  std::string recorded() {
    std::ifstream in(dir_ / "args");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
  std::string old_path_;
};

TEST_F(XdgUrlOpenerTest, HandsTheAddressOverAsOneArgumentWithoutAShell) {
  linux::XdgUrlOpener opener;
  const std::string address = "https://example.test/a?b=$(touch${IFS}x)`id`&c=;'d'";
  EXPECT_TRUE(opener.open_url(address).has_value());
  EXPECT_EQ(recorded(), address + "\n");
}

TEST_F(XdgUrlOpenerTest, ReportsTheExitStatus) {
  linux::XdgUrlOpener opener;
  set_status(3);
  EXPECT_FALSE(opener.open_url("http://127.0.0.1:1/").has_value());
}

TEST_F(XdgUrlOpenerTest, RefusesAnythingButWebAddresses) {
  linux::XdgUrlOpener opener;
  for (const char* address : {"file:///etc/passwd", "-h", "javascript:alert(1)", "",
                              "https://a b.test/", "https://a.test/\n"}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(opener.open_url(address).has_value());
  }
  EXPECT_EQ(recorded(), "");
  EXPECT_TRUE(opener.open_url("HTTPS://Example.test/").has_value());
}

}  // namespace
}  // namespace kolva::platform
