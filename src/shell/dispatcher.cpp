#include "shell/dispatcher.h"

#include <memory>
#include <string_view>

#include "shell/network_commands.h"
#include "shell/sync_commands.h"

namespace kolva {

namespace {

using SyncCommand = Result<JsonValue> (*)(const Call& call, const Services& services);

struct SyncEntry {
  std::string_view name;
  SyncCommand run;
};

// Each entry hands its command the few services it uses.
constexpr SyncEntry kSyncCommands[] = {
    {"settings", [](const Call&, const Services& s) { return commands::settings(s.credentials); }},
    {"disconnect",
     [](const Call&, const Services& s) { return commands::disconnect(s.credentials); }},
    {"set_expanded", [](const Call& c, const Services&) { return commands::set_expanded(c); }},
    {"open_website",
     [](const Call&, const Services& s) {
       return commands::open_website(s.opener, s.settings.site_origin);
     }},
    {"open_downloads",
     [](const Call&, const Services& s) {
       return commands::open_downloads(s.opener, s.settings.site_origin);
     }},
    {"open_dashboard",
     [](const Call&, const Services& s) {
       return commands::open_dashboard(s.credentials, s.opener);
     }},
    {"pending_request",
     [](const Call&, const Services& s) { return commands::pending_request(s.credentials); }},
    {"clear_pending",
     [](const Call& c, const Services& s) { return commands::clear_pending(s.credentials, c); }},
    {"save_connection",
     [](const Call& c, const Services& s) {
       return commands::save_connection(s.credentials, s.settings, c);
     }},
};

struct NetworkEntry {
  std::string_view name;
  commands::NetworkCommand run;
};

constexpr NetworkEntry kNetworkCommands[] = {
    {"check_updates", commands::run_check_updates}, {"begin_login", commands::run_begin_login},
    {"poll_login", commands::run_poll_login},       {"games", commands::run_games},
    {"hosted_chat", commands::run_hosted_chat},     {"byok_chat", commands::run_byok_chat},
};

// Hands the whole call to the async runtime as an independent task; the task answers it.
void spawn_network_command(Call& call, const Services& services, commands::NetworkCommand run) {
  auto owned = std::make_shared<Call>(std::move(call));
  services.tasks.spawn([owned, &services, run] { run(*owned, services); });
}

}  // namespace

bool handle_invoke(Call& call, const Services& services) {
  for (const auto& command : kSyncCommands) {
    if (call.name == command.name) {
      call.responder.respond(command.run(call, services));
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

}  // namespace kolva
