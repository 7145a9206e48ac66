#include "net/device_sign_in.h"

#include <string>

#include "platform/http_header_check.h"
#include "store/connection_store.h"
#include "store/origin_rule.h"

namespace kolva::net {

namespace {

bool is_login_code_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// The device token: a text of at least nine bytes beginning with the hosted-token prefix, which
// can travel in the Authorization header of every later request. A token that cannot would be
// stored and then make each of those requests fail before it is sent.
bool is_device_token(const JsonValue* token, std::string_view prefix) {
  if (!token || !token->is_string()) return false;
  const auto& text = token->get_ref<const std::string&>();
  return text.size() >= 9 && text.starts_with(prefix) && platform::http_header_value_valid(text);
}

// The code's characters must all be ASCII hexadecimal digits or "-"; a non-ASCII character
// fails on its first byte.
Result<std::string> login_code_of(const JsonValue* code) {
  if (!code || !code->is_string()) return ErrorText("Missing login code");
  const auto& text = code->get_ref<const std::string&>();
  for (unsigned char c : text) {
    if (!is_login_code_char(c)) return ErrorText("Invalid login code");
  }
  return text;
}

}  // namespace

Result<JsonValue> begin_login(const HttpEnvironment& http, platform::CredentialStore& credentials,
                              platform::UrlOpener& opener, std::string_view token_prefix,
                              std::string_view base_argument, std::string_view dashboard_argument) {
  auto base = store::validate_origin(base_argument);
  if (!base) return base.error();
  auto dashboard = store::validate_origin(dashboard_argument);
  if (!dashboard) return dashboard.error();

  auto client = make_http_client(http);
  if (!client) return client.error();
  auto response = send_checked(http_request(std::move(*client), "POST", *base + kDevicePath));
  if (!response) return response.error();
  auto reply = http_response_json(**response);
  if (!reply) return ErrorText("Invalid login response");

  const JsonValue* token = json_get(*reply, "token");
  if (!is_device_token(token, token_prefix)) {
    return ErrorText("Invalid login token");
  }
  auto code = login_code_of(json_get(*reply, "code"));
  if (!code) return code.error();

  store::Config connection{*base, *dashboard, "signin", token->get<std::string>(), "", "", ""};
  if (auto stored = store::store_connection(credentials, connection); !stored) {
    return stored.error();
  }

  // A browser that cannot be started is no failure: the page shows the code either way.
  bool opened = static_cast<bool>(opener.open_url(*dashboard + kApprovalPath + *code));

  JsonValue login_code = JsonValue::object();
  login_code["browserOpened"] = opened;
  login_code["code"] = *code;
  login_code["expiresIn"] = kLoginCodeLifetimeSeconds;
  return login_code;
}

Result<JsonValue> poll_login(const HttpEnvironment& http, platform::CredentialStore& credentials) {
  auto connection = store::load_connection(credentials);
  if (!connection) return connection.error();

  auto client = make_http_client(http);
  if (!client) return client.error();
  auto request = http_request(std::move(*client), "GET", connection->base + kDevicePath);
  http_bearer_auth(request, connection->token);
  auto response = send_checked(std::move(request));
  if (!response) return response.error();
  auto reply = http_response_json(**response);
  if (!reply) return ErrorText("Invalid login response");

  const JsonValue* status = json_get(*reply, "status");
  return JsonValue(status && status->is_string() &&
                   status->get_ref<const std::string&>() == "active");
}

}  // namespace kolva::net
