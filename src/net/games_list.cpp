/*
 * Loads the saved connection, returns an empty games list for a bring-your-own-key connection
 * without sending, and otherwise sends one authorized GET to the games path.
 */
#include "net/games_list.h"

#include "store/connection_store.h"

namespace kolva::net {

Result<JsonValue> games(const HttpEnvironment& http, platform::CredentialStore& credentials) {
  auto connection = store::load_connection(credentials);
  if (!connection) return connection.error();
  if (connection->mode == "byok") {
    // A bring-your-own-key question names no game.
    JsonValue empty = JsonValue::object();
    empty["games"] = JsonValue::array();
    return empty;
  }

  auto client = make_http_client(http);
  if (!client) return client.error();
  auto request = http_request(std::move(*client), "GET", connection->base + kGamesPath);
  http_bearer_auth(request, connection->token);
  auto response = send_checked(std::move(request));
  if (!response) return response.error();

  auto reply = http_response_json(**response);
  // The reader's own error text is dropped for a fixed one, as http.h asks of callers.
  if (!reply) return ErrorText("Invalid games response");
  return std::move(*reply);
}

}  // namespace kolva::net
