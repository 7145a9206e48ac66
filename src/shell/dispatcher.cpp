#include "shell/dispatcher.h"

#include <memory>
#include <string_view>

#include "shell/network_commands.h"
#include "shell/open_commands.h"
#include "shell/sync_commands.h"

namespace kolva::shell {

namespace {

using SyncCommand = Result<JsonValue> (*)(const bridge::Call& call, const Services& services);

struct SyncEntry {
  std::string_view name;
  SyncCommand run;
};

// Each entry hands its command the few services it uses.
constexpr SyncEntry kSyncCommands[] = {
    {"settings", [](const bridge::Call&, const Services& s) { return settings(s.credentials); }},
    {"disconnect",
     [](const bridge::Call&, const Services& s) { return disconnect(s.credentials); }},
    {"set_expanded", [](const bridge::Call& c, const Services&) { return set_expanded(c); }},
    {"pending_request",
     [](const bridge::Call&, const Services& s) { return pending_request(s.credentials); }},
    {"clear_pending",
     [](const bridge::Call& c, const Services& s) { return clear_pending(s.credentials, c); }},
    {"save_connection",
     [](const bridge::Call& c, const Services& s) {
       return save_connection(s.credentials, s.settings, c);
     }},
};

using PageLookup = Result<PageToOpen> (*)(const Services& services);

struct OpenEntry {
  std::string_view name;
  PageLookup page;
};

constexpr OpenEntry kOpenCommands[] = {
    {"open_website", [](const Services& s) { return website_page(s.settings.site_origin); }},
    {"open_downloads", [](const Services& s) { return downloads_page(s.settings.site_origin); }},
    {"open_dashboard", [](const Services& s) { return dashboard_page(s.credentials); }},
};

struct NetworkEntry {
  std::string_view name;
  NetworkCommand run;
};

constexpr NetworkEntry kNetworkCommands[] = {
    {"check_updates", run_check_updates}, {"begin_login", run_begin_login},
    {"poll_login", run_poll_login},       {"games", run_games},
    {"hosted_chat", run_hosted_chat},     {"byok_chat", run_byok_chat},
};

// Hands the whole call to the async runtime as an independent task; the task answers it.
void spawn_network_command(bridge::Call& call, const Services& services, NetworkCommand run) {
  auto owned = std::make_shared<bridge::Call>(std::move(call));
  services.tasks.spawn([owned, &services, run] { run(*owned, services); });
}

// Finds the page on the calling thread, then opens it from a task, which answers the call: the
// opener may wait a moment for the browser to start, and the calling thread (the UI thread)
// goes on painting and answering meanwhile.
void open_in_browser(bridge::Call& call, const Services& services, PageLookup lookup) {
  auto page = lookup(services);
  if (!page) return call.responder.reject(page.error());
  auto responder = std::make_shared<bridge::Responder>(std::move(call.responder));
  services.tasks.spawn([responder, &services, page = std::move(*page)] {
    responder->respond(open_page(services.opener, page));
  });
}

}  // namespace

bool handle_invoke(bridge::Call& call, const Services& services) {
  for (const auto& command : kSyncCommands) {
    if (call.name == command.name) {
      call.responder.respond(command.run(call, services));
      return true;
    }
  }
  for (const auto& command : kOpenCommands) {
    if (call.name == command.name) {
      open_in_browser(call, services, command.page);
      return true;
    }
  }
  for (const auto& command : kNetworkCommands) {
    if (call.name == command.name) {
      spawn_network_command(call, services, command.run);
      return true;
    }
  }
  return false;
}

}  // namespace kolva::shell
