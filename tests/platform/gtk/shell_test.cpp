// The real shell with the real page bridge (a test page that loads web/src/bridge.js) and the
// real front end, in a real window on the test session's display.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/asset_table.h"
#include "platform/gtk/local_scheme.h"
#include "platform/task_pool.h"
#include "shell_test_support.h"

namespace kolva::config {
AssetTable harness_assets();
}

namespace kolva::platform::gtk {
namespace {

// Application commands of the test: "echo" answers its arguments, "fail" fails, "later" answers
// from a worker thread, "stream" sends `count` messages on the channel `events` from a worker,
// every other one as text.
bool test_commands(platform::TaskPool& tasks, bridge::Call& call) {
  if (call.name == "echo") {
    call.responder.resolve(call.args);
  } else if (call.name == "fail") {
    call.responder.reject(ErrorText("Nothing to see here"));
  } else if (call.name == "later") {
    tasks.spawn([responder = std::make_shared<bridge::Responder>(std::move(call.responder))] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      responder->resolve("from a worker");
    });
  } else if (call.name == "stream") {
    auto sink = call.open_channel(call.args["events"]);
    if (!sink) {
      call.responder.reject(sink.error());
      return true;
    }
    auto count = call.args.value("count", 0);
    tasks.spawn([sink = *sink, count,
                 responder = std::make_shared<bridge::Responder>(std::move(call.responder))] {
      bridge::EventChannel channel(sink);
      for (int i = 0; i < count; ++i) {
        const JsonValue message{{"n", i}, {"text", "message " + std::to_string(i)}};
        // Every other message goes as text already written, as the answer reader sends it.
        if (i % 2 == 0) {
          channel.send(message);
        } else {
          channel.send_text(dump_compact(message).value());
        }
        if (i == count / 2) responder->resolve("half way");  // the answer may come first
      }
      if (count == 0) responder->resolve("half way");
    });
  } else {
    return false;
  }
  return true;
}

TEST(ShellBridge, EachCommandGetsExactlyItsAnswer) {
  struct Case {
    const char* name;
    const char* call;
    const char* expected;
  };
  const Case cases[] = {
      {"arguments come back", "harness.invoke('echo', {b: null, a: [1, 'x', {c: true}]})",
       R"({"ok":{"a":[1,"x",{"c":true}],"b":null}})"},
      {"no arguments", "harness.invoke('echo')", R"({"ok":{}})"},
      {"an error text", "harness.invoke('fail')", R"({"rejected":"Nothing to see here"})"},
      {"answered from a worker", "harness.invoke('later')", R"({"ok":"from a worker"})"},
      {"unknown application command", "harness.invoke('nope', {})",
       R"({"rejected":"Command nope not found"})"},
      {"plugin command outside the table", "harness.invoke('plugin:window|set_size', {})",
       R"({"rejected":"Command plugin:window|set_size not allowed by ACL"})"},
      {"allowed but not provided", "harness.invoke('plugin:app|version', {})",
       R"({"rejected":"Command plugin:app|version is not provided by this shell"})"},
      {"window title", "harness.invoke('plugin:window|title')", R"({"ok":"Quorvantis"})"},
      {"window inner size", "harness.invoke('plugin:window|inner_size')",
       R"({"ok":{"height":680,"width":420}})"},
      {"window is undecorated", "harness.invoke('plugin:window|is_decorated')", R"({"ok":false})"},
      {"a drag with no press held does nothing", "harness.invoke('plugin:window|start_dragging')",
       R"({"ok":null})"},
      {"a NUL after the command",
       "window.webkit.messageHandlers.kolva.postMessage('{\"cmd\":\"echo\"}\\u0000garbage')"
       ".catch((e) => JSON.parse(e.message))",
       R"({"ok":{"error":"The page sent a message that is not a command"}})"},
      {"arguments must be an object",
       "window.webkit.messageHandlers.kolva.postMessage('{\"cmd\":\"echo\",\"args\":[1]}')"
       ".catch((e) => JSON.parse(e.message))",
       R"({"ok":{"error":"The arguments of command echo are not a JSON object"}})"},
  };
  ShellRun run;
  platform::TaskThreads tasks;
  run.handler = [&tasks](bridge::Call& call) { return test_commands(tasks, call); };
  std::vector<JsonValue> results;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    for (const auto& c : cases)
      results.push_back(page_run(window.web_view(), std::string("return await ") + c.call + ";"));
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  ASSERT_EQ(results.size(), std::size(cases));
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[i], *json_parse(cases[i].expected));
  }
}

TEST(ShellBridge, TenThousandChannelMessagesArriveCompleteAndInOrder) {
  ShellRun run;
  platform::TaskThreads tasks;
  run.handler = [&tasks](bridge::Call& call) { return test_commands(tasks, call); };
  JsonValue result, not_a_channel;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    result = page_run(window.web_view(), R"(
      const seen = [];
      const channel = new harness.Channel((m) => seen.push(m));
      const answer = await harness.invoke('stream', {events: channel, count: 10000});
      const ended = await channel.ended;
      const ordered = seen.every((m, i) => m.n === i && m.text === 'message ' + i);
      return {answer, ended, received: seen.length, ordered};)");
    not_a_channel = page_run(window.web_view(),
                             "return await harness.invoke('stream', {events: 5, count: 1});");
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  EXPECT_EQ(result, *json_parse(R"({"ok":{"answer":"half way","ended":10000,"received":10000,)"
                                R"("ordered":true}})"));
  EXPECT_EQ(not_a_channel,
            *json_parse(R"({"rejected":"invalid type: integer `5`, expected a channel"})"));
}

TEST(ShellBridge, AChannelWithoutMessagesStillEnds) {
  ShellRun run;
  platform::TaskThreads tasks;
  run.handler = [&tasks](bridge::Call& call) { return test_commands(tasks, call); };
  JsonValue result;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    result = page_run(window.web_view(), R"(
      const channel = new harness.Channel(() => {});
      await harness.invoke('stream', {events: channel, count: 0});
      return await channel.ended;)");
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  EXPECT_EQ(result, *json_parse(R"({"ok":0})"));
}

TEST(ShellPage, RealFrontEndRunsUnderThePolicyThatBlocksInlineScriptsAndOtherOrigins) {
  ShellRun run;
  JsonValue result;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    result = page_run(window.web_view(), R"(
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
      const inline = document.createElement('script');
      inline.textContent = 'window.inlineRan = true;';
      document.head.appendChild(inline);
      let fetched = 'resolved';
      try { await fetch('http://127.0.0.1:9/elsewhere'); } catch (e) { fetched = 'refused'; }
      await new Promise((resolve) => setTimeout(resolve, 300));
      localStorage.setItem('kolva-test', 'kept');
      return {
        mounted: document.querySelector('#app').children.length > 0,
        inlineRan: window.inlineRan === true,
        fetched,
        connectBlocked: violations.includes('connect-src'),
        scriptBlocked: violations.some((d) => d.startsWith('script-src')),
        storage: localStorage.getItem('kolva-test'),
        uuid: typeof crypto.randomUUID,
        origin: location.origin,
      };)");
  };
  EXPECT_EQ(run_shell(config::embedded_assets(), run), 0);
  EXPECT_EQ(result, *json_parse(R"({"ok":{"mounted":true,"inlineRan":false,"fetched":"refused",)"
                                R"("connectBlocked":true,"scriptBlocked":true,"storage":"kept",)"
                                R"("uuid":"function","origin":"kolva://localhost"}})"));
}

TEST(ShellPage, NeverLeavesTheLocalOrigin) {
  ShellRun run;
  std::string uri, opened;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    opened = page_call(window.web_view(), "return window.open('http://127.0.0.1:9/') === null;");
    page_call(window.web_view(), "location.href = 'http://127.0.0.1:9/elsewhere'; return 1;");
    spin_until([] { return false; }, 500);
    uri = webkit_web_view_get_uri(window.web_view());
  };
  EXPECT_EQ(run_shell(config::embedded_assets(), run), 0);
  EXPECT_EQ(opened, "true");
  EXPECT_TRUE(platform::gtk::is_local_uri(uri)) << uri;
}

TEST(ShellLifecycle, CloseFromThePageRaisesTheCloseRequestAndEndsWithZero) {
  ShellRun run;
  bool closed = false;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    page_call(window.web_view(), "harness.invoke('plugin:window|close'); return 1;");
    closed = spin_until([&] { return !window.alive(); });
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  EXPECT_TRUE(closed);
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.front(), platform::WindowEvent::close_requested);
}

TEST(ShellLifecycle, AFailedSetupHookEndsWith101AndItsText) {
  ShellRun run;
  run.setup_result = ErrorText("the monitors cannot be listed");
  ::testing::internal::CaptureStderr();
  int status = run_shell(config::harness_assets(), run);
  std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_NE(written.find("Could not set up the window: the monitors cannot be listed"),
            std::string::npos)
      << written;
}

}  // namespace
}  // namespace kolva::platform::gtk
