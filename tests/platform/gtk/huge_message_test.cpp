// The real shell and the real command dispatcher under page messages of 50 MB. Their own
// program, with a longer time limit than the other shell tests: in the sanitizer build each such
// message takes the shell many seconds to read and answer.

#include <gtest/gtest.h>

#include <string>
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
// huge messages one after another gets each its exact error text, never longer than the message
// plus the fixed words around it, and the shell stays whole (the sanitizer ends the test at the
// first memory error). In the sanitizer build the shell takes longer to answer each than WebKit
// keeps its script context of a message (ten seconds), so WebKit lets each context go while the
// shell is still answering.
TEST(ShellBridge, HugeMessagesGetTheirExactErrorTextsOneAfterAnother) {
  struct Case {
    const char* name;
    const char* message;   // script: the message text, from the 50 MB text `huge`
    const char* expected;  // script: the error text the reply must carry
    int count;
  };
  const Case cases[] = {
      {"unknown command", "JSON.stringify({cmd: huge, args: {}})",
       "'Command ' + huge + ' not found'", 5},
      {"mistyped argument", "JSON.stringify({cmd: 'set_expanded', args: {expanded: huge}})",
       "'invalid args `expanded` for command `set_expanded`: invalid type: string \"' + huge + "
       "'\", expected a boolean'",
       5},
      // A network command answers from its task, after the handler has returned.
      {"network command's argument error",
       "JSON.stringify({cmd: 'begin_login', args: {base: huge}})",
       "'invalid args `dashboard` for command `begin_login`: command begin_login missing ' + "
       "'required key dashboard'",
       3},
  };
  constexpr int kMessageLimitMs = 300000;
  OfflineCommands commands;
  ShellRun run;
  run.handler = [&commands](bridge::Call& call) {
    return shell::handle_invoke(call, commands.services);
  };
  std::vector<std::pair<std::string, JsonValue>> outcomes;
  JsonValue settings;
  // Posts message i of a case: its 50 MB text begins with i, so that no two are the same.
  auto script = [](const Case& c, int i) {
    return "const huge = String(" + std::to_string(i) + ").padEnd(50 * 1024 * 1024, 'x');" +
           "const message = " + c.message + ";" +
           "const reply = await window.webkit.messageHandlers.kolva.postMessage(message);" +
           "if (reply.length > message.length + 100) return 'unbounded: ' + reply.length;" +
           "return JSON.parse(reply).error === " + c.expected + " ? 'exact' : reply.slice(0, 300);";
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
  ASSERT_EQ(outcomes.size(), 13u);
  for (const auto& [name, outcome] : outcomes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcome, *json_parse(R"({"ok":"exact"})"));
  }
  EXPECT_EQ(settings, *json_parse(R"({"ok":{"connected":false}})"));
}

}  // namespace
}  // namespace kolva::platform::gtk
