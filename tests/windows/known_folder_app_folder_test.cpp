#include "platform/windows/known_folder_app_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/uuid.h"

namespace kolva::platform::windows {
namespace {

namespace fs = std::filesystem;

class KnownFolderAppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    root_ = fs::path(temp) / (L"kolva-folder-" + fs::path(uuid_v4()).wstring());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  KnownFolderAppFolder folder_{"io.quorvantis.kolva"};
  fs::path root_;
};

TEST_F(KnownFolderAppFolderTest, FolderIsTheApplicationIdentifierUnderRoamingAppData) {
  const wchar_t* app_data = _wgetenv(L"APPDATA");
  ASSERT_NE(app_data, nullptr) << "Windows sets APPDATA to the roaming application-data folder";
  auto directory = folder_.config_directory();
  ASSERT_TRUE(directory.has_value()) << directory.error().text();
  EXPECT_EQ(fs::path(app_data).lexically_normal() / L"io.quorvantis.kolva",
            directory->lexically_normal());
}

TEST_F(KnownFolderAppFolderTest, WritesAndReadsFilesWholeInNewFolders) {
  // A non-ASCII folder name, as under a user name with accents.
  const fs::path folder = root_ / L"J\u00f6rg" / L"io.quorvantis.kolva";
  ASSERT_TRUE(folder_.make_directories(folder).has_value());
  ASSERT_TRUE(folder_.make_directories(folder).has_value()) << "an existing folder is success";
  const fs::path file = folder / L"position.json";

  EXPECT_FALSE(folder_.file_read(file).has_value()) << "an absent file is a failure";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"position", "[120,-40]"},
      {"bytes kept as they are", std::string("a\r\nb\n\0\x1a", 7)},
      {"shorter replaces longer", "[1,2]"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(folder_.file_write(file, c.text).has_value());
    auto read = folder_.file_read(file);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, c.text);
  }
}

TEST_F(KnownFolderAppFolderTest, FailuresAreReported) {
  ASSERT_TRUE(folder_.make_directories(root_).has_value());
  const fs::path file = root_ / L"plain";
  ASSERT_TRUE(folder_.file_write(file, "x").has_value());
  EXPECT_FALSE(folder_.make_directories(file).has_value()) << "a file stands in the way";
  EXPECT_FALSE(folder_.make_directories(file / L"below").has_value());
  EXPECT_FALSE(folder_.file_write(root_ / L"missing" / L"position.json", "x").has_value());
  EXPECT_FALSE(folder_.file_read(root_).has_value()) << "a folder is no file";
}

}  // namespace
}  // namespace kolva::platform::windows
