#pragma once
// What the network commands need from the rest of the program, handed to each command as one
// value: where requests go out, the credential store holding the saved connection, the build's
// settings and the browser opener. The referenced services outlive every command task.

#include "config/settings.h"
#include "net/http.h"
#include "platform/credential_store.h"
#include "platform/url_opener.h"

namespace kolva::net {

struct NetServices {
  HttpEnvironment http;
  platform::CredentialStore& credentials;
  Settings settings;
  platform::UrlOpener& url_opener;
};

}  // namespace kolva::net
