/*
 * Each function answers its call exactly once: with the first argument error, through reject, or
 * with the result of the net or agent operation, through respond. The dispatcher runs these on a
 * task of their own, so each may block for the whole network exchange. Shared services (the HTTP
 * factory, credentials, settings and opener) come from Services.
 */
#include "shell/network_commands.h"

#include "agent/byok_agent.h"
#include "net/device_sign_in.h"
#include "net/games_list.h"
#include "net/hosted_chat.h"
#include "net/update_check.h"
#include "shell/command_args.h"

namespace kolva::shell {

void run_check_updates(bridge::Call& call, const Services& services) {
  call.responder.respond(net::check_updates(services.http(), services.settings.site_origin));
}

void run_begin_login(bridge::Call& call, const Services& services) {
  // Arguments are read in order; when several are bad, only the first one's error is reported.
  auto base = command_arg_text(call, "base");
  if (!base) return call.responder.reject(base.error());
  auto dashboard = command_arg_text(call, "dashboard");
  if (!dashboard) return call.responder.reject(dashboard.error());
  call.responder.respond(net::begin_login(services.http(), services.credentials, services.opener,
                                          services.settings.hosted_token_prefix, *base,
                                          *dashboard));
}

void run_poll_login(bridge::Call& call, const Services& services) {
  call.responder.respond(net::poll_login(services.http(), services.credentials));
}

void run_games(bridge::Call& call, const Services& services) {
  call.responder.respond(net::games(services.http(), services.credentials));
}

void run_hosted_chat(bridge::Call& call, const Services& services) {
  auto game_id = command_arg_text(call, "gameId");
  if (!game_id) return call.responder.reject(game_id.error());
  auto question = command_arg_text(call, "question");
  if (!question) return call.responder.reject(question.error());
  // conversationId may be missing or null; it is passed on as an empty optional.
  auto conversation_id = command_arg_optional_text(call, "conversationId");
  if (!conversation_id) return call.responder.reject(conversation_id.error());
  auto request_id = command_arg_text(call, "requestId");
  if (!request_id) return call.responder.reject(request_id.error());
  // The event channel is opened last, after every text argument has been checked, so a bad
  // argument never leaves a channel open.
  auto events = command_arg_channel(call, "events");
  if (!events) return call.responder.reject(events.error());
  call.responder.respond(net::hosted_chat(services.http(), services.credentials, *game_id,
                                          *question, *conversation_id, *request_id, *events));
}

void run_byok_chat(bridge::Call& call, const Services& services) {
  auto question = command_arg_text(call, "question");
  if (!question) return call.responder.reject(question.error());
  auto history = command_arg_json_list(call, "history");
  if (!history) return call.responder.reject(history.error());
  // As in run_hosted_chat, the channel is opened only after the question and history have been
  // checked.
  auto events = command_arg_channel(call, "events");
  if (!events) return call.responder.reject(events.error());
  call.responder.respond(agent::byok_chat(services.http(), services.credentials,
                                          services.settings.provider_api_url, *question, *history,
                                          *events));
}

}  // namespace kolva::shell
