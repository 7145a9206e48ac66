// How the Credential Manager backend lays out an entry, and stored data it must refuse, seen
// through the Credential Manager's own functions.

#include "platform/windows/credential_manager_store.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <wincred.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/uuid.h"

namespace kolva::platform::windows {
namespace {

class CredentialManagerStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& name : {"connection", "pending-request"})
      (void)store_.remove_entry(service_, name);
  }

  std::wstring target(const char* name) const {
    std::string text = credential_target_name(service_, name);
    return std::wstring(text.begin(), text.end());  // ASCII
  }

  // Writes a credential as another program could have left it.
  void write_raw(const char* name, const std::vector<BYTE>& blob) {
    std::wstring target_name = target(name);
    std::wstring user(name, name + std::strlen(name));
    std::vector<BYTE> data = blob;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target_name.data();
    credential.CredentialBlobSize = static_cast<DWORD>(data.size());
    credential.CredentialBlob = data.empty() ? nullptr : data.data();
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.UserName = user.data();
    ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
  }

  CredentialManagerStore store_;
  std::string service_ = "io.quorvantis.kolva.test-" + uuid_v4();
};

TEST_F(CredentialManagerStoreTest, EntryIsAGenericCredentialOfUtf16Units) {
  // "é" is one code unit, the bird two; no terminator follows the text.
  const std::string text = "{\"a\":\"\xc3\xa9\xf0\x9f\x90\xa6\"}";
  const std::vector<BYTE> expected = {'{', 0,    '"',  0,    'a',  0,    '"',  0,   ':', 0,   '"',
                                      0,   0xe9, 0x00, 0x3d, 0xd8, 0x26, 0xdc, '"', 0,   '}', 0};
  ASSERT_TRUE(store_.write_entry(service_, "connection", text).has_value());

  CREDENTIALW* found = nullptr;
  ASSERT_TRUE(CredReadW(target("connection").c_str(), CRED_TYPE_GENERIC, 0, &found));
  EXPECT_EQ(found->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(std::wstring(found->UserName), L"connection");
  EXPECT_EQ(found->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(found->AttributeCount, 0u);
  EXPECT_TRUE(found->TargetAlias == nullptr || found->TargetAlias[0] == L'\0');
  std::vector<BYTE> blob(found->CredentialBlob, found->CredentialBlob + found->CredentialBlobSize);
  CredFree(found);
  EXPECT_EQ(blob, expected);
  EXPECT_EQ(*store_.read_entry(service_, "connection"), text);
}

TEST_F(CredentialManagerStoreTest, StoredDataThatIsNoUtf16TextFailsTheRead) {
  struct Case {
    const char* name;
    std::vector<BYTE> blob;
  } cases[] = {
      {"odd number of bytes", {'a', 0, 'b'}},
      {"unpaired high surrogate", {'a', 0, 0x3d, 0xd8}},
      {"unpaired low surrogate", {0x26, 0xdc, 'a', 0}},
      {"surrogates in the wrong order", {0x26, 0xdc, 0x3d, 0xd8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_raw("connection", c.blob);
    auto read = store_.read_entry(service_, "connection");
    EXPECT_FALSE(read.has_value()) << "a failure, not an absent entry and not a text";
  }
  write_raw("connection", {});
  EXPECT_EQ(*store_.read_entry(service_, "connection"), std::optional<std::string>(""));
}

TEST_F(CredentialManagerStoreTest, AbsentEntryIsToldApartFromAFailure) {
  EXPECT_EQ(*store_.read_entry(service_, "pending-request"), std::nullopt);
  EXPECT_EQ(*store_.remove_entry(service_, "pending-request"), false);
  ASSERT_TRUE(store_.write_entry(service_, "pending-request", "x").has_value());
  EXPECT_EQ(*store_.remove_entry(service_, "pending-request"), true);
  EXPECT_EQ(*store_.read_entry(service_, "pending-request"), std::nullopt);
}

TEST_F(CredentialManagerStoreTest, TheBackendItselfRefusesMoreThan1280Units) {
  ASSERT_TRUE(store_.write_entry(service_, "connection", "previous").has_value());
  EXPECT_FALSE(store_.write_entry(service_, "connection", std::string(1281, 'a')).has_value());
  EXPECT_EQ(*store_.read_entry(service_, "connection"), std::optional<std::string>("previous"));
  ASSERT_TRUE(store_.write_entry(service_, "connection", std::string(1280, 'a')).has_value());
  EXPECT_EQ(*store_.read_entry(service_, "connection"), std::string(1280, 'a'));
}

TEST_F(CredentialManagerStoreTest, NamesThatCannotAddressACredentialAreRefused) {
  struct Case {
    const char* name;
    std::string entry;
  } cases[] = {
      {"ill-formed UTF-8", "conn\xc3("},
      {"NUL", std::string("conn\0ection", 11)},
      {"longer than a user name may be", std::string(600, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(store_.open_entry(service_, c.entry).has_value());
  }
  EXPECT_TRUE(store_.open_entry(service_, "recovery-abc-0").has_value());
}

}  // namespace
}  // namespace kolva::platform::windows
