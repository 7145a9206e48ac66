/*
 * Answers the local origin's requests from the asset table and refuses every request on the IPC
 * scheme. serve_local_request checks that the address is on the local origin and asks serve_asset
 * for the path. It wraps the bytes in a GBytes that owns them and sends them with the content
 * type, the local origin for CORS, and the page's security policy when there is one.
 * register_local_schemes marks the local scheme secure and CORS-enabled, then registers both
 * handlers on one context.
 */
#include "platform/gtk/local_scheme.h"

#include <libsoup/soup.h>

#include "config/application_config.h"
#include "config/asset_server.h"

namespace kolva::platform::gtk {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, int code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_local_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* content = static_cast<const LocalContent*>(data);
  // An address on the scheme with another host fails this test and is answered as not found rather
  // than served.
  if (!is_local_uri(webkit_uri_scheme_request_get_uri(request))) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, "Not found");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as the root "/".
  auto served = config::serve_asset(*content->assets, content->policy, path ? path : "/");
  if (!served) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, "Not found");
    return;
  }
  // The vector moves to the heap and is deleted by the GBytes free function, so the bytes stay
  // valid for as long as the stream holds the GBytes, without a copy.
  auto* bytes = new std::vector<std::uint8_t>(std::move(served->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(),
      [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  // Module scripts and style sheets are requested in CORS mode, even from their own origin.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              std::string(kLocalOrigin).c_str());
  if (served->security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy",
                                served->security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only the references this function made are dropped here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void refuse_ipc_request(WebKitURISchemeRequest* request, gpointer) {
  finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED,
                    "Commands go through the shell's message handler");
}

}  // namespace

bool is_local_uri(std::string_view uri) {
  return uri.starts_with(std::string(kLocalOrigin) + "/") || uri == kLocalOrigin;
}

std::string local_uri(std::string_view page) {
  std::string uri(kLocalOrigin);
  if (!page.starts_with('/')) uri += '/';
  return uri + std::string(page);
}

void register_local_schemes(WebKitWebContext* context, const LocalContent* content) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalScheme.data());
  // The content pointer is passed with no destroy function, hence the rule that it outlives the
  // context.
  webkit_web_context_register_uri_scheme(context, kLocalScheme.data(), serve_local_request,
                                         const_cast<LocalContent*>(content), nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(config::kIpcScheme).c_str(),
                                         refuse_ipc_request, nullptr, nullptr);
}

}  // namespace kolva::platform::gtk
