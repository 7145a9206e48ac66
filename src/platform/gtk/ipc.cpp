#include "platform/gtk/ipc.h"

#include "bridge/page_protocol.h"

#include "platform/gtk/local_scheme.h"
#include "platform/gtk/window_plugin.h"

#include <optional>
#include <string>
#include <thread>

namespace kolva::platform::gtk {
namespace {

// The page's message arrives as a value of WebKit's own script context, which WebKit drops ten
// seconds after the last message and makes anew for the next one; it serializes each reply from
// the reply value's context. So the shell never keeps WebKit's context beyond the signal: an
// answer given while the handler runs is made in the message's context before the handler
// returns, and a later answer in a context of the shell's own, which lives with the connection.
// Keeping WebKit's context past its release made the shell the last owner of a script engine
// that WebKit had let go, torn down the moment its reply was handed over; after large messages
// that teardown read freed memory.

// Keeps one reply for an answer that comes after the handler returned; answered and released on
// the UI thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    // The last owner may be a worker thread: release on the UI thread.
    struct Owned {
      WebKitScriptMessageReply* reply;
      JSCContext* context;
    };
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* owned = static_cast<Owned*>(data);
          webkit_script_message_reply_unref(owned->reply);
          g_object_unref(owned->context);
          delete owned;
          return G_SOURCE_REMOVE;
        },
        new Owned{reply_, context_});
  }

  // UI thread.
  void send(const std::string& text) { send_reply(reply_, context_, text); }

  // Answers `reply` with the reply text as a string value made in `context`.
  static void send_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                         const std::string& text) {
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Messages of one channel, marshalled in order to the UI thread and handed to the page's
// delivery function with the batch as an argument: a fast stream costs the page a few calls, not
// one per message.
class GtkChannelSink final : public bridge::ChannelSink {
 public:
  GtkChannelSink(std::shared_ptr<UiQueue> queue, std::weak_ptr<GtkShellWindow> window,
                 std::uint64_t id)
      : queue_(std::move(queue)), target_(std::make_shared<Target>()) {
    target_->window = std::move(window);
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
    std::weak_ptr<GtkShellWindow> window;
    double id = 0;
    bridge::ChannelBatch batch;
  };

  void schedule() {
    queue_->post([target = target_] { deliver(*target); });
  }

  // UI thread.
  static void deliver(Target& target) {
    std::string batch = target.batch.take();
    auto window = target.window.lock();
    if (!window || !window->alive()) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "id", g_variant_new_double(target.id));
    g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(batch.c_str()));
    static constexpr char kBody[] = "window.__kolvaChannel(id, batch);";
    webkit_web_view_call_async_javascript_function(window->web_view(), kBody, -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }

  std::shared_ptr<UiQueue> queue_;
  std::shared_ptr<Target> target_;
};

Result<std::shared_ptr<bridge::ChannelSink>> open_channel(
    const std::shared_ptr<UiQueue>& queue, const std::weak_ptr<GtkShellWindow>& window,
    const JsonValue& value) {
  auto id = bridge::channel_id(value);
  if (!id) return id.error();
  return std::shared_ptr<bridge::ChannelSink>(std::make_shared<GtkChannelSink>(queue, window, *id));
}

config::CallOrigin origin_of(const GtkShellWindow& window) {
  const char* uri = webkit_web_view_get_uri(window.web_view());
  bool local = uri != nullptr && is_local_uri(uri);
  return config::CallOrigin{
      local ? config::ExecutionContext::local : config::ExecutionContext::remote, window.label(),
      window.label()};
}

struct Connection {
  Connection(std::shared_ptr<GtkShellWindow> window, const IpcContext* context)
      : window(std::move(window)), context(context), reply_context(jsc_context_new()) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { g_object_unref(reply_context); }

  std::shared_ptr<GtkShellWindow> window;
  const IpcContext* context;
  // Where the values of later answers are made (see above).
  JSCContext* reply_context;
};

// The answer of one message: kept when it is given on the UI thread while the handler runs, so
// that the handler sends it itself; any other answer goes through the UI queue, in order with
// the channel messages of the same thread.
struct MessageAnswer {
  std::thread::id handler_thread = std::this_thread::get_id();
  bool handler_running = true;  // UI thread only
  std::optional<std::string> text;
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

void dispatch_message(Connection& connection, JSCValue* value, bridge::Responder responder);

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* webkit_reply, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  auto answer = std::make_shared<MessageAnswer>();
  bridge::Responder responder(
      [queue = connection->context->queue, answer,
       later = std::make_shared<PendingReply>(webkit_reply, connection->reply_context)](
          Result<JsonValue> result) {
        auto text = bridge::page_reply_text(result);
        if (std::this_thread::get_id() == answer->handler_thread && answer->handler_running) {
          answer->text = std::move(text);
          return;
        }
        queue->post([later, text = std::move(text)] { later->send(text); });
      });
  dispatch_message(*connection, value, std::move(responder));
  answer->handler_running = false;
  if (answer->text)
    PendingReply::send_reply(webkit_reply, jsc_value_get_context(value), *answer->text);
  return TRUE;
}

void dispatch_message(Connection& connection, JSCValue* value, bridge::Responder responder) {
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
  call.open_channel = [queue = context.queue,
                       weak = std::weak_ptr<GtkShellWindow>(connection.window)](
                          const JsonValue& channel) { return open_channel(queue, weak, channel); };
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
