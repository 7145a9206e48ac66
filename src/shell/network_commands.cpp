#include "shell/network_commands.h"

#include "agent/byok_agent.h"
#include "net/device_sign_in.h"
#include "net/games_list.h"
#include "net/update_check.h"
#include "shell/command_args.h"

namespace kolva::commands {

namespace {

// Until a command's body is part of the build, its calls get a clear answer.
void not_available(Call& call) {
  call.responder.reject(ErrorText("This command is not available in this build"));
}

net::NetServices net_services(const Services& services) {
  return {services.http(), services.credentials, services.settings, services.opener};
}

}  // namespace

void run_check_updates(Call& call, const Services& services) {
  call.responder.respond(net::check_updates(net_services(services)));
}

void run_begin_login(Call& call, const Services& services) {
  auto base = command_arg_text(call, "base");
  if (!base) return call.responder.reject(base.error());
  auto dashboard = command_arg_text(call, "dashboard");
  if (!dashboard) return call.responder.reject(dashboard.error());
  call.responder.respond(net::begin_login(net_services(services), *base, *dashboard));
}

void run_poll_login(Call& call, const Services& services) {
  call.responder.respond(net::poll_login(net_services(services)));
}

void run_games(Call& call, const Services& services) {
  call.responder.respond(net::games(net_services(services)));
}

void run_hosted_chat(Call& call, const Services&) {
  not_available(call);
}

void run_byok_chat(Call& call, const Services& services) {
  auto question = command_arg_text(call, "question");
  if (!question) return call.responder.reject(question.error());
  auto history = command_arg_json_list(call, "history");
  if (!history) return call.responder.reject(history.error());
  auto events = command_arg_channel(call, "events");
  if (!events) return call.responder.reject(events.error());
  const agent::AgentServices agent_services{services.credentials, services.http(),
                                            services.settings.provider_api_url};
  call.responder.respond(agent::byok_chat(agent_services, *question, *history, *events));
}

}  // namespace kolva::commands
