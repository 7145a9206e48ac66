/*
 * Tests how an app folder, built from an identifier and given XDG_CONFIG_HOME and HOME values,
 * picks its config directory, makes folders and reads and writes whole files. The folder takes its
 * environment as constructor arguments, so no test changes the process environment. Each call is
 * checked on its own, against real paths under a temporary folder removed with the test.
 */
#include "platform/linux/linux_app_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fakes/temporary_folder.h"

namespace kolva::platform {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using fakes::TemporaryFolder;

TEST(LinuxAppFolder, IsTheXdgConfigHomeJoinedWithTheIdentifier) {
  // A value is used only when absolute: a relative XDG_CONFIG_HOME falls back to HOME/.config, and
  // a relative or empty HOME leaves no directory at all.
  struct Case {
    const char* name;
    std::string xdg_config_home;
    std::string home;
    std::optional<fs::path> expected;
  } cases[] = {
      {"XDG_CONFIG_HOME", "/x/cfg", "/home/u", fs::path("/x/cfg/io.quorvantis.kolva")},
      {"HOME when XDG_CONFIG_HOME is unset", "", "/home/u",
       fs::path("/home/u/.config/io.quorvantis.kolva")},
      {"a relative XDG_CONFIG_HOME is ignored", "cfg", "/home/u",
       fs::path("/home/u/.config/io.quorvantis.kolva")},
      {"neither", "", "", std::nullopt},
      {"a relative HOME", "", "home/u", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const linux::LinuxAppFolder folder("io.quorvantis.kolva", c.xdg_config_home, c.home);
    const auto directory = folder.config_directory();
    // Checked before dereferencing, so an unexpected empty result fails the case instead of
    // reading an empty optional.
    ASSERT_EQ(directory.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(*directory, *c.expected);
    }
  }
}

TEST(LinuxAppFolder, MakesEveryMissingFolderPrivately) {
  TemporaryFolder temporary;
  const linux::LinuxAppFolder folder("io.quorvantis.kolva", "", "/nonexistent");
  const fs::path nested = temporary.path() / "a" / "b" / "io.quorvantis.kolva";
  ASSERT_TRUE(folder.make_directories(nested).has_value());
  struct stat status {};
  ASSERT_EQ(::stat(nested.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // Only the permission bits are compared: the folder must be readable, writable and searchable by
  // its owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(folder.make_directories(nested).has_value()) << "an existing folder is success";

  // A plain file standing in the way fails, whether it lies on the path or is the target itself.
  std::ofstream(temporary.path() / "file") << "x";
  EXPECT_FALSE(folder.make_directories(temporary.path() / "file" / "below").has_value());
  EXPECT_FALSE(folder.make_directories(temporary.path() / "file").has_value());
}

TEST(LinuxAppFolder, WritesAndReadsWholeFiles) {
  TemporaryFolder temporary;
  const linux::LinuxAppFolder folder("io.quorvantis.kolva", "", "/nonexistent");
  const fs::path file = temporary.path() / "position.json";

  EXPECT_FALSE(folder.file_read(file).has_value()) << "an absent file is a failure";
  EXPECT_FALSE(folder.file_read(temporary.path()).has_value()) << "a folder is not a file";

  // The s suffix keeps the embedded NUL and the tail in the string, so the round trip shows that
  // the bytes are written and read whole, not as a C string.
  ASSERT_TRUE(folder.file_write(file, "[-2147483648,2147483647]\n\0tail"s).has_value());
  auto read = folder.file_read(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "[-2147483648,2147483647]\n\0tail"s);

  // Writing "[1,2]" over the 29-byte text must leave 5 bytes, so the old file's remainder is cut
  // off.
  ASSERT_TRUE(folder.file_write(file, "[1,2]").has_value());
  read = folder.file_read(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "[1,2]") << "a shorter text replaces the whole file";

  // Writing does not make missing parent folders; that is left to make_directories.
  EXPECT_FALSE(
      folder.file_write(temporary.path() / "missing" / "position.json", "[1,2]").has_value());
}

}  // namespace
}  // namespace kolva::platform
