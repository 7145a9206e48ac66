#include "platform/gtk/ipc.h"

#include "bridge/page_protocol.h"

#include "platform/gtk/local_scheme.h"
#include "platform/gtk/window_plugin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kolva::platform::gtk {
namespace {

// Every answer reaches the page as WebKit's error reply, a plain string that the page bridge
// reads as its reply text. A value reply has to be a script value made in an engine of this
// process: WebKit's own for the message, which it drops ten seconds after the last message and
// makes anew, or one the shell keeps. After huge messages both ways ended in an engine's teardown
// reading freed memory, whenever the answer came after WebKit had let its engine go. A string
// reply touches no engine, so it can be sent at any time.

// The document of a window's page that made a call. What the back end sends for the call is for
// that document alone: the page's channel ids start again at 1 with every load of the page, so
// once it has been loaded again, a message or answer for the call is dropped.
struct PageLoad {
  std::weak_ptr<GtkShellWindow> window;
  std::uint64_t load = 0;

  // UI thread. The window's web view while that document is still the page, else null.
  WebKitWebView* current_view() const {
    auto shown = window.lock();
    if (!shown || !shown->alive() || shown->page_load() != load) return nullptr;
    return shown->web_view();
  }
};

// One message's reply, answered and released on the UI thread.
class PageReply {
 public:
  explicit PageReply(WebKitScriptMessageReply* reply)
      : reply_(webkit_script_message_reply_ref(reply)) {}
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  ~PageReply() {
    // The last owner may be a worker thread, and WebKit answers a reply released unanswered with
    // a value of its own engine: release on the UI thread.
    g_main_context_invoke(
        nullptr,
        [](gpointer reply) -> gboolean {
          webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(reply));
          return G_SOURCE_REMOVE;
        },
        reply_);
  }

  // UI thread. The text is JSON from the one writer: UTF-8 without a NUL, as WebKit needs.
  void send(const std::string& text) {
    expect_ui_thread("A reply was sent to the page");
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
};

// Messages of one channel, marshalled in order to the UI thread and handed to the page's
// delivery function with the batch as an argument: a fast stream costs the page a few calls, not
// one per message.
class GtkChannelSink final : public bridge::ChannelSink {
 public:
  GtkChannelSink(std::shared_ptr<UiQueue> queue, PageLoad page, std::uint64_t id)
      : queue_(std::move(queue)), target_(std::make_shared<Target>()) {
    target_->page = std::move(page);
    target_->id = static_cast<double>(id);
  }

  void message(std::uint64_t index, const JsonValue& message) override {
    if (target_->batch.add_message(index, message)) schedule();
  }
  void message_text(std::uint64_t index, std::string_view text) override {
    if (target_->batch.add_message_text(index, text)) schedule();
  }
  void end(std::uint64_t index) override {
    if (target_->batch.add_end(index)) schedule();
  }

 private:
  struct Target {
    PageLoad page;
    double id = 0;
    bridge::ChannelBatch batch;
  };

  void schedule() {
    queue_->post([target = target_] { deliver(*target); });
  }

  // UI thread.
  static void deliver(Target& target) {
    expect_ui_thread("A channel's messages were handed to the page");
    std::string batch = target.batch.take();
    WebKitWebView* view = target.page.current_view();
    if (!view) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "id", g_variant_new_double(target.id));
    g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(batch.c_str()));
    static constexpr char kBody[] = "window.__kolvaChannel(id, batch);";
    webkit_web_view_call_async_javascript_function(view, kBody, -1, g_variant_dict_end(&arguments),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  std::shared_ptr<UiQueue> queue_;
  std::shared_ptr<Target> target_;
};

Result<std::shared_ptr<bridge::ChannelSink>> open_channel(const std::shared_ptr<UiQueue>& queue,
                                                          const PageLoad& page,
                                                          const JsonValue& value) {
  auto id = bridge::channel_id(value);
  if (!id) return id.error();
  return std::shared_ptr<bridge::ChannelSink>(std::make_shared<GtkChannelSink>(queue, page, *id));
}

config::CallOrigin origin_of(const GtkShellWindow& window) {
  const char* uri = webkit_web_view_get_uri(window.web_view());
  bool local = uri != nullptr && is_local_uri(uri);
  return config::CallOrigin{
      local ? config::ExecutionContext::local : config::ExecutionContext::remote, window.label(),
      window.label()};
}

struct Connection {
  std::shared_ptr<GtkShellWindow> window;
  const IpcContext* context;
};

// The page's text with its length: a NUL inside it reaches the JSON reader, which refuses it.
std::string message_text(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

void dispatch_message(Connection& connection, const PageLoad& page, JSCValue* value,
                      bridge::Responder responder);

// Every answer goes through the UI queue, in order with the channel messages sent before it
// from the same thread. An answer owed to an earlier load of the page is let go (its reply
// still released on the UI thread).
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* webkit_reply, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  const PageLoad page{connection->window, connection->window->page_load()};
  bridge::Responder responder(
      [queue = connection->context->queue, page,
       reply = std::make_shared<PageReply>(webkit_reply)](Result<JsonValue> result) {
        queue->post([page, reply, text = bridge::page_reply_text(result)] {
          if (page.current_view()) reply->send(text);
        });
      });
  dispatch_message(*connection, page, value, std::move(responder));
  return TRUE;
}

void dispatch_message(Connection& connection, const PageLoad& page, JSCValue* value,
                      bridge::Responder responder) {
  const IpcContext& context = *connection.context;
  if (!jsc_value_is_string(value)) {
    responder.reject(ErrorText("The page sent a message that is not a command"));
    return;
  }
  auto message = bridge::parse_page_message(message_text(value));
  if (!message) {
    responder.reject(message.error());
    return;
  }

  GtkShellWindow& window = *connection.window;
  if (config::is_plugin_command(message->name)) {
    if (auto allowed =
            config::check_plugin_command(*context.table, message->name, origin_of(window));
        !allowed) {
      responder.reject(allowed.error());
      return;
    }
    run_plugin_command(window, message->name, std::move(responder), *context.queue);
    return;
  }

  bridge::Call call;
  call.name = message->name;
  call.args = std::move(message->args);
  call.window = &window;
  call.responder = std::move(responder);
  call.open_channel = [queue = context.queue, page](const JsonValue& channel) {
    return open_channel(queue, page, channel);
  };
  if (!(*context.handler) || !(*context.handler)(call))
    call.responder.reject(ErrorText("Command " + call.name + " not found"));
}

}  // namespace

void connect_ipc(WebKitUserContentManager* manager, std::shared_ptr<GtkShellWindow> window,
                 const IpcContext* context) {
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kMessageHandlerName, nullptr);
  g_signal_connect_data(
      manager, "script-message-with-reply-received", G_CALLBACK(on_script_message),
      new Connection{std::move(window), context},
      [](gpointer data, GClosure*) { delete static_cast<Connection*>(data); }, GConnectFlags(0));
}

}  // namespace kolva::platform::gtk
