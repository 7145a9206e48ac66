// kolva-invoke: runs commands through the dispatcher exactly as the page's calls reach it, without
// a window. A test tool only; never installed or shipped.
//
// Reads one JSON object per line on standard input, {"cmd": NAME, "args": {...}}; an argument
// given as the string "$channel" becomes an event channel. For each call it prints one JSON line
// per channel message ({"event": MESSAGE}) and per address handed to the browser
// ({"opened": ADDRESS}), then the answer ({"ok": VALUE} or {"error": TEXT}), and only then reads
// the next line.
//
// Options: --store memory|system, --site URL, --provider URL, --no-browser.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/page_protocol.h"
#include "config/settings.h"
#include "fakes/fake_window.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/memory/memory_credential_store.h"
#include "platform/secret/secret_credential_store.h"
#include "platform/task_pool.h"
#include "shell/dispatcher.h"

namespace kolva::tools {
namespace {

// Standard output shared by the UI thread and the command tasks: one whole line at a time.
class Output {
 public:
  void line(const JsonValue& value) {
    auto text = dump_compact(value);
    std::lock_guard lock(mutex_);
    std::fputs((text ? *text : std::string(R"({"error":"unprintable"})")).c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class PrintingOpener final : public platform::UrlOpener {
 public:
  PrintingOpener(Output& output, bool fails) : output_(output), fails_(fails) {}
  Result<void> open_url(std::string_view address) override {
    output_.line(JsonValue{{"opened", std::string(address)}});
    if (fails_) return ErrorText("no browser");
    return ok();
  }

 private:
  Output& output_;
  bool fails_;
};

// One call in flight: done once it is answered and every channel it opened has ended.
class PendingCall {
 public:
  void opened() {
    std::lock_guard lock(mutex_);
    ++open_channels_;
  }
  void channel_ended() {
    std::lock_guard lock(mutex_);
    --open_channels_;
    changed_.notify_all();
  }
  void answered(Result<JsonValue> answer) {
    std::lock_guard lock(mutex_);
    answer_.emplace(std::move(answer));
    changed_.notify_all();
  }
  Result<JsonValue> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return answer_.has_value() && open_channels_ == 0; });
    return std::move(*answer_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int open_channels_ = 0;
  std::optional<Result<JsonValue>> answer_;
};

class PrintingChannel final : public bridge::ChannelSink {
 public:
  PrintingChannel(Output& output, std::shared_ptr<PendingCall> call)
      : output_(output), call_(std::move(call)) {
    call_->opened();
  }
  void message(std::uint64_t, const JsonValue& message) override {
    output_.line(JsonValue{{"event", message}});
  }
  void end(std::uint64_t) override { call_->channel_ended(); }

 private:
  Output& output_;
  std::shared_ptr<PendingCall> call_;
};

// "$channel" strings become channel objects, the form the page's channels take.
JsonValue mark_channels(JsonValue args) {
  if (!args.is_object()) return args;
  for (auto& [key, value] : args.items()) {
    if (value == "$channel") value = JsonValue{{"__channel", std::uint64_t{0}}};
  }
  return args;
}

struct Options {
  bool system_store = false;
  bool no_browser = false;
  config::Settings settings = config::build_settings();
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (option == "--no-browser") {
      options.no_browser = true;
    } else if (option == "--store") {
      auto kind = value();
      if (!kind || (*kind != "memory" && *kind != "system")) return std::nullopt;
      options.system_store = *kind == "system";
    } else if (option == "--site") {
      auto site = value();
      if (!site) return std::nullopt;
      options.settings.site_origin = *site;
    } else if (option == "--provider") {
      auto provider = value();
      if (!provider) return std::nullopt;
      options.settings.provider_api_url = *provider;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

int run(const Options& options) {
  Output output;
  platform::memory::MemoryCredentialStore memory_store;
  std::unique_ptr<platform::secret::SecretCredentialStore> system_store;
  if (options.system_store)
    system_store = std::make_unique<platform::secret::SecretCredentialStore>();
  platform::CredentialStore& store =
      system_store ? static_cast<platform::CredentialStore&>(*system_store) : memory_store;
  platform::curl::CurlHttpTransportFactory http;
  PrintingOpener opener(output, options.no_browser);
  platform::TaskThreads tasks;
  fakes::FakeWindow window = fakes::FakeWindow::on_work_area({0, 0, 1920, 1040});
  const shell::Services services{store, http, opener, tasks, options.settings};

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = json_parse(line);
    if (!request || !request->is_object() || !request->contains("cmd") ||
        !(*request)["cmd"].is_string()) {
      output.line(JsonValue{{"error", "kolva-invoke: expected {\"cmd\": NAME, \"args\": {...}}"}});
      continue;
    }
    auto pending = std::make_shared<PendingCall>();
    bridge::Call call;
    call.name = (*request)["cmd"].get<std::string>();
    call.args = mark_channels(request->value("args", JsonValue::object()));
    call.window = &window;
    call.responder = bridge::Responder(
        [pending](Result<JsonValue> answer) { pending->answered(std::move(answer)); });
    call.open_channel =
        [&output, pending](const JsonValue& value) -> Result<std::shared_ptr<bridge::ChannelSink>> {
      // The shell's own reading of the argument, and its text for a value that is no channel.
      if (auto id = bridge::channel_id(value); !id) return id.error();
      return std::shared_ptr<bridge::ChannelSink>(
          std::make_shared<PrintingChannel>(output, pending));
    };
    if (!shell::handle_invoke(call, services)) {
      call.responder.reject(ErrorText("Command " + call.name + " not found"));
    }
    auto answer = pending->wait();
    if (answer) {
      output.line(JsonValue{{"ok", *answer}});
    } else {
      output.line(JsonValue{{"error", answer.error().text()}});
    }
  }
  return 0;
}

}  // namespace
}  // namespace kolva::tools

int main(int argc, char** argv) {
  auto options = kolva::tools::parse_options(argc, argv);
  if (!options) {
    std::fputs(
        "usage: kolva-invoke [--store memory|system] [--site URL] [--provider URL] "
        "[--no-browser]\n",
        stderr);
    return 2;
  }
  return kolva::tools::run(*options);
}
