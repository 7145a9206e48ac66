#pragma once
// What the commands reach the outside world through, handed to the dispatcher as values at
// start-up: the credential store, the network, the browser, the task pool and the settings of
// the build. The dispatcher hands each command only the ones it uses. Nothing here is global;
// tests pass fakes.

#include <chrono>

#include "config/settings.h"
#include "net/http.h"
#include "platform/credential_store.h"
#include "platform/http_transport.h"
#include "platform/task_pool.h"
#include "platform/url_opener.h"

namespace kolva::shell {

struct Services {
  platform::CredentialStore& credentials;
  platform::HttpTransportFactory& http_factory;
  platform::UrlOpener& opener;
  platform::TaskPool& tasks;
  config::Settings settings;
  std::chrono::milliseconds http_limit = net::kTotalTimeLimit;

  net::HttpEnvironment http() const { return {http_factory, http_limit}; }
};

}  // namespace kolva::shell
