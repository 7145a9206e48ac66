/*
 * Drives the real GTK shell from inside a test. run_shell builds the shell on the given assets
 * with the handler from ShellRun, and its setup hook waits for the page, runs the test's steps and
 * then closes the window, so run_event_loop returns the exit status. The steps reach the page
 * through page_call and page_run. Both wait on WebKit's async JavaScript calls by turning the main
 * loop with spin_until. page_run polls a value left on window, so a long body does not hold
 * WebKit's single call open.
 */
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace kolva::platform::gtk {
namespace {

// An icon source that never has an icon, so building the application context needs no icon files.
class NoIcon final : public platform::AppIconSource {
 public:
  platform::IconSize system_icon_size() const override { return {}; }
  Result<platform::RgbaImage> load_app_icon(int, int) const override {
    return ErrorText("no icon in tests");
  }
};

// Outcome of one page_call, filled in by WebKit's callback.
struct PendingCall {
  bool done = false;
  std::string result;
};

}  // namespace

// The deadline is in microseconds, as g_get_monotonic_time counts, so the default 20000 ms is
// 20,000,000. done is checked before the deadline, so a condition that holds wins even when time
// is up. When a non-blocking iteration dispatches nothing, a 1 ms sleep follows rather than a busy
// loop.
bool spin_until(const std::function<bool()>& done, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

std::string page_call(WebKitWebView* view, const std::string& body) {
  // Shared with the callback, which may come after a timeout here.
  auto* pending = new std::shared_ptr<PendingCall>(std::make_shared<PendingCall>());
  std::shared_ptr<PendingCall> call = *pending;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The callback owns the heap shared_ptr and deletes it last. The PendingCall itself lives
        // on while either that pointer or `call` in the caller holds it.
        auto* owner = static_cast<std::shared_ptr<PendingCall>*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*owner)->result = std::string("error: ") + (error ? error->message : "?");
          g_clear_error(&error);
        } else {
          // An undefined result gives the text undefined. Any other value gives its JSON text, so
          // a string comes back in quotes.
          gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          (*owner)->result = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        (*owner)->done = true;
        delete owner;
      },
      pending);
  // After 60 s the caller gets this text, while the callback may still come later and fill the
  // PendingCall.
  if (!spin_until([&] { return call->done; }, 60000)) return "error: timed out";
  return call->result;
}

JsonValue page_run(WebKitWebView* view, const std::string& body, int timeout_ms) {
  page_call(
      view,
      "window.testOutcome = '';"
      "(async () => {" +
          body +
          "})().then("
          "  (value) => { window.testOutcome = JSON.stringify({ok: value ?? null}); },"
          "  (reason) => { window.testOutcome = JSON.stringify({rejected: String(reason)}); });"
          "return 1;");
  std::string outcome;
  bool done = spin_until(
      [&] {
        outcome = page_call(view, "return window.testOutcome;");
        // Until the body settles, testOutcome is still the empty string it was set to, which comes
        // back as the JSON text of two quotes.
        return outcome != "\"\"";
      },
      timeout_ms);
  if (!done) return JsonValue{{"rejected", "timed out"}};
  // Two parses: the first gives the string stored in testOutcome, the second the object inside it.
  // Any failure, such as an "error: " text, returns the raw text under rejected.
  auto text = json_parse(outcome);
  if (!text || !text->is_string()) return JsonValue{{"rejected", outcome}};
  auto value = json_parse(text->get<std::string>());
  return value ? *value : JsonValue{{"rejected", outcome}};
}

int run_shell(config::AssetTable assets, ShellRun& run) {
  auto context = config::build_application_context(std::move(assets), NoIcon());
  EXPECT_TRUE(context);
  if (!context) return -1;
  // Set only after build_gtk_shell. The hook runs inside run_event_loop, so app is set by the time
  // the hook uses it.
  platform::gtk::GtkShellApp* app = nullptr;
  platform::ShellBuilder builder;
  builder
      .setup_hook([&](platform::ShellApp&) -> Result<void> {
        auto* window = app->gtk_window("main");
        EXPECT_NE(window, nullptr);
        if (!window) return ErrorText("no window");
        // Ready means the document has loaded and either the harness is there or the front end has
        // mounted into #app.
        bool ready = spin_until([&] {
          return page_call(window->web_view(),
                           "return document.readyState === 'complete' && "
                           "(window.harness !== undefined || "
                           "document.querySelector('#app')?.children.length > 0);") == "true";
        });
        EXPECT_TRUE(ready) << "the page did not load";
        if (ready && run.steps) run.steps(*app, *window);
        // A failed setup_result is returned without closing the window, and the failed-hook test
        // expects the run to end with 101.
        if (!run.setup_result) return run.setup_result;
        if (window->alive()) window->request_close();
        return ok();
      })
      .on_window_event(
          [&](platform::Window&, platform::WindowEvent event) { run.events.push_back(event); })
      .invoke_handler(run.handler);
  auto built = platform::gtk::build_gtk_shell(std::move(builder), std::move(*context));
  EXPECT_TRUE(built);
  if (!built) return -1;
  app = built->get();
  return (*built)->run_event_loop();
}

}  // namespace kolva::platform::gtk
