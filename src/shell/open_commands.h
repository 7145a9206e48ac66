#pragma once
// The three commands that open one of the maker's pages in the user's browser. Each finds its
// page's address on the calling thread (the dashboard's from the credential store, which the UI
// thread keeps to itself); opening it waits for the URL opener to report, which may take a
// moment, so the dispatcher runs that step as a task that answers the call.

#include <string>

#include "common/json.h"
#include "common/result.h"
#include "platform/credential_store.h"
#include "platform/url_opener.h"

namespace kolva::shell {

struct PageToOpen {
  std::string address;
  const char* failure;  // the answer's text when the opener reports a failure
};

Result<PageToOpen> website_page(std::string_view site_origin);
Result<PageToOpen> downloads_page(std::string_view site_origin);
Result<PageToOpen> dashboard_page(platform::CredentialStore& credentials);

// Answers null once the opener reports success; the opener's own error is never shown.
Result<JsonValue> open_page(platform::UrlOpener& opener, const PageToOpen& page);

}  // namespace kolva::shell
