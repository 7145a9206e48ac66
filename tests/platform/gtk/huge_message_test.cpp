// The real shell and the real command dispatcher under page messages of 50 MB. Their own
// program, with a longer time limit than the other shell tests: in the sanitizer build each such
// message takes the shell many seconds to read and answer.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/asset_table.h"
#include "fakes/in_process_http.h"
#include "fakes/recording_url_opener.h"
#include "fakes/test_settings.h"
#include "platform/memory/memory_credential_store.h"
#include "platform/task_pool.h"
#include "shell/dispatcher.h"
#include "shell_test_support.h"

namespace kolva::config {
AssetTable harness_assets();
}

namespace kolva::platform::gtk {
namespace {

// The real command dispatcher over services that reach nothing outside the test.
struct OfflineCommands {
  platform::memory::MemoryCredentialStore store;
  fakes::RecordingUrlOpener opener;
  fakes::InProcessHttp http{
      [](const platform::HttpRequestSpec&) { return fakes::FakeHttpReply{}; }};
  platform::TaskThreads tasks;
  shell::Services services{store, http, opener, tasks, fakes::test_settings()};
};

// Error answers repeat the page's text: the unknown name, the mistyped value. A page that sends
// huge messages one after another gets each its exact answer, never longer than the message plus
// the fixed words around it, and the shell stays whole (the sanitizer ends the test at the
// first memory error). WebKit drops its script engine of the messages ten seconds after the
// last one: in the sanitizer build the shell takes about that long to answer each, and the
// answers from a worker come about then on every machine.
TEST(ShellBridge, HugeMessagesGetTheirExactAnswersOneAfterAnother) {
  struct Case {
    const char* name;
    const char* message;   // script: the message text, from the 50 MB text `huge`
    const char* expected;  // script: true when the parsed reply `answer` is the right one
    int count;
  };
  const Case cases[] = {
      {"unknown command", "JSON.stringify({cmd: huge, args: {}})",
       "answer.error === 'Command ' + huge + ' not found'", 5},
      {"mistyped argument", "JSON.stringify({cmd: 'set_expanded', args: {expanded: huge}})",
       "answer.error === 'invalid args `expanded` for command `set_expanded`: invalid type: "
       "string \"' + huge + '\", expected a boolean'",
       5},
      // A network command answers from its task, after the handler has returned.
      {"network command's argument error",
       "JSON.stringify({cmd: 'begin_login', args: {base: huge}})",
       "answer.error === 'invalid args `dashboard` for command `begin_login`: command "
       "begin_login missing required key dashboard'",
       3},
      // Answered from a worker 9, 10, 11 and 12 s later: around the moment WebKit drops its
      // script engine of the message.
      {"answer from a worker", "JSON.stringify({cmd: 'echo_later', args: {text: huge}})",
       "answer.ok.text === huge", 4},
  };
  constexpr int kMessageLimitMs = 300000;
  OfflineCommands commands;
  ShellRun run;
  run.handler = [&commands](bridge::Call& call) {
    if (call.name != "echo_later") return shell::handle_invoke(call, commands.services);
    // The text begins with the message's number.
    auto seconds = 9 + (call.args.at("text").get<std::string>().front() - '0');
    commands.tasks.spawn(
        [seconds, args = call.args,
         responder = std::make_shared<bridge::Responder>(std::move(call.responder))] {
          std::this_thread::sleep_for(std::chrono::seconds(seconds));
          responder->resolve(args);
        });
    return true;
  };
  std::vector<std::pair<std::string, JsonValue>> outcomes;
  JsonValue settings;
  // Posts message i of a case: its 50 MB text begins with i, so that no two are the same.
  auto script = [](const Case& c, int i) {
    return "const huge = String(" + std::to_string(i) + ").padEnd(50 * 1024 * 1024, 'x');" +
           "const message = " + c.message + ";" +
           // The reply text is the message of the post's rejection.
           "const reply = await window.webkit.messageHandlers.kolva.postMessage(message)" +
           "  .then(() => 'resolved', (error) => error.message);" +
           "if (reply.length > message.length + 100) return 'unbounded: ' + reply.length;" +
           "const answer = JSON.parse(reply);" + "return " + c.expected +
           " ? 'exact' : reply.slice(0, 300);";
  };
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    for (const auto& c : cases) {
      for (int i = 0; i < c.count; ++i)
        outcomes.emplace_back(c.name + std::string(" ") + std::to_string(i),
                              page_run(window.web_view(), script(c, i), kMessageLimitMs));
    }
    settings = page_run(window.web_view(), "return await harness.invoke('settings');");
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  ASSERT_EQ(outcomes.size(), 17u);
  for (const auto& [name, outcome] : outcomes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcome, *json_parse(R"({"ok":"exact"})"));
  }
  EXPECT_EQ(settings, *json_parse(R"({"ok":{"connected":false}})"));
}

}  // namespace
}  // namespace kolva::platform::gtk
