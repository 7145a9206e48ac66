#include "platform/gtk/web_view.h"

#include "platform/gtk/automation.h"
#include "platform/gtk/gl_renderer.h"
#include "platform/gtk/local_scheme.h"

namespace kolva::platform::gtk {
namespace {

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

void set_feature(WebKitSettings* settings, const char* identifier, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
      webkit_settings_set_feature_enabled(settings, feature, enabled);
  }
  webkit_feature_list_unref(features);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_local_uri(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return kDebugBuild ? FALSE : TRUE;  // TRUE: no menu
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace

WebKitWebContext* create_web_context(const std::string& identifier) {
  gchar* data = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // The document viewer's model keeps no memory cache, so every change of a bird's sheet would
  // fetch the sheet through the local scheme and decode it again; the document browser's keeps
  // them.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  return context;
}

RenderingChoice prepare_rendering(GdkDisplay* display) {
  RenderingChoice choice = choose_rendering(query_gl_renderer(display));
  // The web process inherits the UI process's environment; a value the user set stays.
  for (const auto& [name, value] : web_process_environment(choice))
    g_setenv(name.c_str(), value.c_str(), FALSE);
  return choice;
}

// The page is always drawn composited, which also clears each frame of a transparent view.
// Without compositing, WebKit (2.50 with Skia) blends every partial update over the previous
// frame, so text that shrinks or moves over the transparent parts leaves its old pixels behind.
void configure_rendering(WebKitSettings* settings, const RenderingChoice& choice) {
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  // A scrolled area on a layer of its own, clipped by the panel's rounded corners, is
  // recomposited whole on every frame change of a bird; in the page's own layer it is not.
  if (!choice.overflow_layers) set_feature(settings, "AsyncOverflowScrolling", false);
}

WebKitWebView* create_web_view(WebKitWebContext* context, const RenderingChoice& choice) {
  WebKitSettings* settings = webkit_settings_new();
  configure_rendering(settings, choice);
  webkit_settings_set_enable_developer_extras(settings, kDebugBuild);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, "user-content-manager",
      content, "is-controlled-by-automation", automation_requested(), nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  // The shell takes no file drops at all: a file dropped on the window changes nothing.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  return view;
}

void set_window_icon(GtkWindow* window, const RgbaImage& icon) {
  if (icon.width == 0 || icon.height == 0) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace kolva::platform::gtk
