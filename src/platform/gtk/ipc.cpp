#include "platform/gtk/ipc.h"

#include <mutex>

#include "platform/gtk/local_scheme.h"
#include "platform/gtk/window_plugin.h"

namespace kolva::platform::gtk {
namespace {

// Owns one pending reply of WebKit, which must be answered and released on the UI thread.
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
  void send(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Messages of one channel, marshalled in order to the UI thread and handed to the page's
// delivery function with the values as arguments. What arrives while the UI thread is busy goes
// to the page together in one call, so that a fast stream costs the page a few calls, not one
// per message.
class GtkChannelSink final : public ChannelSink {
 public:
  GtkChannelSink(std::shared_ptr<UiQueue> queue, std::weak_ptr<GtkShellWindow> window, double id)
      : queue_(std::move(queue)), batch_(std::make_shared<Batch>()) {
    batch_->window = std::move(window);
    batch_->id = id;
  }

  void message(std::uint64_t index, const JsonValue& message) override {
    auto text = dump_compact(message);
    add(index, false, text ? *text : "null");
  }
  void end(std::uint64_t index) override { add(index, true, "null"); }

 private:
  struct Batch {
    std::weak_ptr<GtkShellWindow> window;
    double id = 0;
    std::mutex mutex;
    std::string items;  // "[index,end,message]" entries joined by ","
  };

  void add(std::uint64_t index, bool end, const std::string& message) {
    bool first;
    {
      std::lock_guard lock(batch_->mutex);
      first = batch_->items.empty();
      if (!first) batch_->items += ',';
      batch_->items += "[" + std::to_string(index) + (end ? ",1," : ",0,") + message + "]";
    }
    if (first) queue_->post([batch = batch_] { deliver(*batch); });
  }

  // UI thread.
  static void deliver(Batch& batch) {
    std::string items;
    {
      std::lock_guard lock(batch.mutex);
      items.swap(batch.items);
    }
    auto target = batch.window.lock();
    if (!target || !target->alive()) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "id", g_variant_new_double(batch.id));
    g_variant_dict_insert_value(&arguments, "batch",
                                g_variant_new_string(("[" + items + "]").c_str()));
    static constexpr char kBody[] = "window.__kolvaChannel(id, batch);";
    webkit_web_view_call_async_javascript_function(target->web_view(), kBody, -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }

  std::shared_ptr<UiQueue> queue_;
  std::shared_ptr<Batch> batch_;
};

Result<std::shared_ptr<ChannelSink>> open_channel(const std::shared_ptr<UiQueue>& queue,
                                                  const std::weak_ptr<GtkShellWindow>& window,
                                                  const JsonValue& value) {
  if (value.is_object() && value.size() == 1 && value.contains("__channel")) {
    const JsonValue& id = value.at("__channel");
    if (id.is_number_unsigned())
      return std::shared_ptr<ChannelSink>(std::make_shared<GtkChannelSink>(
          queue, window, static_cast<double>(id.get<std::uint64_t>())));
  }
  return ErrorText(invalid_type_message(value, "a channel"));
}

CallOrigin origin_of(const GtkShellWindow& window) {
  const char* uri = webkit_web_view_get_uri(window.web_view());
  bool local = uri != nullptr && is_local_uri(uri);
  return CallOrigin{local ? ExecutionContext::local : ExecutionContext::remote, window.label(),
                    window.label()};
}

struct Connection {
  std::shared_ptr<GtkShellWindow> window;
  const IpcContext* context;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* webkit_reply, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  const IpcContext& context = *connection->context;
  auto reply = std::make_shared<PendingReply>(webkit_reply, jsc_value_get_context(value));
  Responder responder([queue = context.queue, reply](Result<JsonValue> answer) {
    queue->post([reply, text = reply_text(answer)] { reply->send(text); });
  });

  if (!jsc_value_is_string(value)) {
    responder.reject(ErrorText("The page sent a message that is not a command"));
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  auto message = parse_page_message(text);
  g_free(text);
  if (!message) {
    responder.reject(message.error());
    return TRUE;
  }

  GtkShellWindow& window = *connection->window;
  if (is_plugin_command(message->name)) {
    if (auto allowed = check_plugin_command(*context.table, message->name, origin_of(window));
        !allowed) {
      responder.reject(allowed.error());
      return TRUE;
    }
    run_plugin_command(window, message->name, std::move(responder), *context.queue);
    return TRUE;
  }

  Call call;
  call.name = message->name;
  call.args = std::move(message->args);
  call.window = &window;
  call.responder = std::move(responder);
  call.task_pool = context.tasks;
  call.open_channel = [queue = context.queue,
                       weak = std::weak_ptr<GtkShellWindow>(connection->window)](
                          const JsonValue& channel) { return open_channel(queue, weak, channel); };
  if (!(*context.handler) || !(*context.handler)(call))
    call.responder.reject(ErrorText("Command " + call.name + " not found"));
  return TRUE;
}

}  // namespace

Result<PageMessage> parse_page_message(std::string_view text) {
  auto value = json_parse(text);
  if (!value || !value->is_object() || !value->contains("cmd") || !value->at("cmd").is_string())
    return ErrorText("The page sent a message that is not a command");
  PageMessage message{value->at("cmd").get<std::string>(), JsonValue::object()};
  if (value->contains("args")) {
    if (!value->at("args").is_object())
      return ErrorText("The arguments of command " + message.name + " are not a JSON object");
    message.args = std::move(value->at("args"));
  }
  return message;
}

std::string reply_text(const Result<JsonValue>& answer) {
  JsonValue reply = JsonValue::object();
  if (answer)
    reply["ok"] = *answer;
  else
    reply["error"] = answer.error().text();
  auto text = dump_compact(reply);
  if (text) return *text;
  return R"({"error":"The answer could not be written as JSON"})";
}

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
