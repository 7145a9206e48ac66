// The real shell with the real page bridge (a test page that loads web/src/bridge.js) and the
// real front end, in a real window on the test session's display.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/asset_table.h"
#include "platform/gtk/local_scheme.h"
#include "platform/gtk/web_process_restarts.h"
#include "platform/task_pool.h"
#include "shell_test_support.h"

namespace kolva::config {
// The assets of the test page, which sets window.harness. The bridge and lifecycle tests build the
// shell on these, while the ShellPage tests use config::embedded_assets instead.
AssetTable harness_assets();
}

namespace kolva::platform::gtk {
namespace {

// Application commands of the test: "echo" answers its arguments, "fail" fails, "later" answers
// from a worker thread, "stream" sends `count` messages on the channel `events` from a worker,
// every other one as text.
bool test_commands(platform::TaskPool& tasks, bridge::Call& call) {
  // Returning true claims the call, whether or not it is answered yet. Returning false leaves it
  // unhandled, which the "nope" case expects to come back as "Command nope not found".
  if (call.name == "echo") {
    call.responder.resolve(call.args);
  } else if (call.name == "fail") {
    call.responder.reject(ErrorText("Nothing to see here"));
  } else if (call.name == "later") {
    // The responder moves into a shared_ptr owned by the worker's lambda, so the answer can be
    // given 20 ms later on another thread, after this call has returned.
    tasks.spawn([responder = std::make_shared<bridge::Responder>(std::move(call.responder))] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      responder->resolve("from a worker");
    });
  } else if (call.name == "stream") {
    // A value that is no channel fails here, and the call is rejected with the error's text, as
    // with events: 5 in the ten-thousand-message test.
    auto sink = call.open_channel(call.args["events"]);
    if (!sink) {
      call.responder.reject(sink.error());
      return true;
    }
    // A missing count reads as 0.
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
        // With count 10000 the answer goes out at i = 5000, while half the messages are still to
        // be sent. With count 1 it goes out at i = 0, after the only message.
        if (i == count / 2) responder->resolve("half way");  // the answer may come first
      }
      // With no messages the loop never reaches the half-way answer, so it is given here.
      if (count == 0) responder->resolve("half way");
    });
  } else {
    return false;
  }
  return true;
}

// The web processes of the shell in this test process that are still running.
std::vector<pid_t> web_processes() {
  // Reads /proc/<pid>/stat for each numeric entry. The command name sits between the first '(' and
  // the last ')', which is found with rfind because the name itself may contain ')'. The state and
  // parent pid follow it.
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string command = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // Only children of this test process that are not zombies count, since a zombie has already
    // ended. The kernel cuts a command name to 15 characters, so the web process shows as
    // "WebKitWebProces".
    if (parent == getpid() && state != 'Z' && command.starts_with("WebKitWebProces"))
      found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Kills the page's web process as the kernel's out-of-memory killer would; false when there is
// none to kill.
bool kill_web_process() {
  const auto processes = web_processes();
  // Each such process gets SIGKILL with no wait for it to end. The callers wait instead for the
  // view's own report of the end.
  for (pid_t pid : processes) kill(pid, SIGKILL);
  return !processes.empty();
}

// Counts the ends of a web view's web process, as the view reports them.
class ProcessEnds {
 public:
  // Connects a handler to web-process-terminated that increments count_ through the pointer passed
  // as user data. count_ is declared before handler_, so it is already zero when the handler is
  // connected.
  explicit ProcessEnds(WebKitWebView* view)
      : view_(view),
        handler_(g_signal_connect(view, "web-process-terminated",
                                  G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                                 gpointer count) { ++*static_cast<int*>(count); }),
                                  &count_)) {}
  ~ProcessEnds() { g_signal_handler_disconnect(view_, handler_); }
  // No copies: the handler writes into this object's count_, and each copy's destructor would
  // disconnect the same handler id.
  ProcessEnds(const ProcessEnds&) = delete;
  ProcessEnds& operator=(const ProcessEnds&) = delete;

  int count() const { return count_; }

 private:
  WebKitWebView* view_;
  int count_ = 0;
  gulong handler_;
};

// Waits for a new load of the page, after `load`, to be there with its bridge.
bool page_loaded_again(GtkShellWindow& window, std::uint64_t load) {
  // Waits for both conditions, so the new page can be called through window.harness as soon as
  // this returns true.
  return spin_until([&] {
    return window.page_load() > load &&
           page_call(window.web_view(), "return window.harness !== undefined;") == "true";
  });
}

TEST(ShellBridge, EachCommandGetsExactlyItsAnswer) {
  struct Case {
    const char* name;
    const char* call;
    const char* expected;
  };
  // All cases run in order against one shell and one page. Each is awaited through page_run, so a
  // value comes back under ok and a rejection under rejected. The two plugin cases stop at
  // different places: set_size is outside the allowed table, while app|version is allowed but not
  // provided. The last two cases post raw text straight to the message handler and catch the
  // rejection, so its message, itself JSON, comes back parsed under ok.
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
  // Each call goes to test_commands, which uses workers from `tasks` for the later and stream
  // commands.
  run.handler = [&tasks](bridge::Call& call) { return test_commands(tasks, call); };
  std::vector<JsonValue> results;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    for (const auto& c : cases)
      results.push_back(page_run(window.web_view(), std::string("return await ") + c.call + ";"));
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  // If the page never loaded, the steps do not run and results stays empty. This check catches
  // that before the loop indexes cases by results.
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
    // The worker sends messages alternately as values and as ready text, so `ordered` checks both
    // paths. channel.ended gives the number the channel carried, 10000 here.
    result = page_run(window.web_view(), R"(
      const seen = [];
      const channel = new harness.Channel((m) => seen.push(m));
      const answer = await harness.invoke('stream', {events: channel, count: 10000});
      const ended = await channel.ended;
      const ordered = seen.every((m, i) => m.n === i && m.text === 'message ' + i);
      return {answer, ended, received: seen.length, ordered};)");
    // A plain number in place of a channel makes open_channel fail, and the command rejects with
    // its error text.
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
    // With count 0 the worker answers at once, and the channel must still end, giving 0.
    result = page_run(window.web_view(), R"(
      const channel = new harness.Channel(() => {});
      await harness.invoke('stream', {events: channel, count: 0});
      return await channel.ended;)");
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  EXPECT_EQ(result, *json_parse(R"({"ok":0})"));
}

// The page's channel ids start at 1 with every load of the page, so the first channel of the new
// page has the id of the one an earlier load opened. The earlier call's stream and answer come
// (from a worker) after the new page has opened its channel.
TEST(ShellBridge, AChannelOfAnEarlierLoadOfThePageNeverReachesTheNewPage) {
  // load_again brings the page to a new load and says whether it could. Captureless lambdas
  // convert to the function pointer.
  struct Case {
    const char* name;
    bool (*load_again)(GtkShellWindow&);
  } cases[] = {
      {"the page reloaded",
       [](GtkShellWindow& window) {
         webkit_web_view_reload(window.web_view());
         return true;
       }},
      {"its web process killed", [](GtkShellWindow&) { return kill_web_process(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so each case's shell gets its own sinks and responders.
    std::vector<std::shared_ptr<bridge::ChannelSink>> sinks;
    std::vector<std::shared_ptr<bridge::Responder>> responders;
    ShellRun run;
    // "hold" keeps its channel and its answer for the test.
    run.handler = [&](bridge::Call& call) {
      // Other names fall through as unhandled. "hold" gives no answer; it keeps the sink and
      // responder for the worker below, which uses them once both loads have opened a channel.
      if (call.name != "hold") return false;
      auto sink = call.open_channel(call.args["events"]);
      if (!sink) {
        call.responder.reject(sink.error());
        return true;
      }
      sinks.push_back(*sink);
      responders.push_back(std::make_shared<bridge::Responder>(std::move(call.responder)));
      return true;
    };
    std::string ids;
    JsonValue result;
    run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
      const std::string hold =
          "window.seen = [];"
          "window.channel = new harness.Channel((m) => seen.push(m));"
          "window.answer = harness.invoke('hold', {events: channel});"
          "return channel.id;";
      // ids collects the channel id of each load. Both are 1, so the final check expects "1 1".
      ids = page_call(window.web_view(), hold);
      // page_call returns the id without awaiting the invoke, so the test waits here until the
      // handler has stored the sink.
      ASSERT_TRUE(spin_until([&] { return sinks.size() == 1; }));
      const std::uint64_t first_load = window.page_load();
      // A false return, as when no web process was found to kill, stops the steps here.
      ASSERT_TRUE(c.load_again(window));
      ASSERT_TRUE(page_loaded_again(window, first_load)) << "the page did not come back";
      ids += " " + page_call(window.web_view(), hold);
      ASSERT_TRUE(spin_until([&] { return sinks.size() == 2; }));
      // Sends on the earlier load's sink first, 50 messages and its answer, then on the new load's
      // sink. The expected result holds only the B messages, an end at 50 and the new page's
      // answer. So nothing of the earlier load reaches the page, though its channel had the same
      // id.
      std::thread worker([&] {
        for (std::size_t load = 0; load < 2; ++load) {
          const std::string prefix = load == 0 ? "A" : "B";
          {
            // The EventChannel takes the sink by move and lives only for this block, so it is gone
            // before the responder answers.
            bridge::EventChannel channel(std::move(sinks[load]));
            for (int i = 0; i < 50; ++i) channel.send(JsonValue(prefix + std::to_string(i)));
          }
          responders[load]->resolve(prefix == "A" ? "the earlier page's" : "the new page's");
          // Released on the worker once it has answered.
          responders[load].reset();
        }
      });
      // Joined before page_run, so every send and answer has been made before the page's results
      // are read.
      worker.join();
      result = page_run(window.web_view(), R"(
        const answer = await window.answer;
        const ended = await channel.ended;
        return {answer, ended, seen: seen.join(' ')};)");
    };
    EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
    EXPECT_EQ(ids, "1 1");
    std::string expected_seen;
    // Builds "B0 B1 … B49", with no space before the first.
    for (int i = 0; i < 50; ++i) expected_seen += (i ? " B" : "B") + std::to_string(i);
    EXPECT_EQ(result,
              (JsonValue{
                  {"ok", {{"answer", "the new page's"}, {"ended", 50}, {"seen", expected_seen}}}}));
  }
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
  // embedded_assets is the real front end, so the setup hook treats the page as ready once #app
  // has children, since window.harness is absent.
  EXPECT_EQ(run_shell(config::embedded_assets(), run), 0);
  EXPECT_EQ(result, *json_parse(R"({"ok":{"mounted":true,"inlineRan":false,"fetched":"refused",)"
                                R"("connectBlocked":true,"scriptBlocked":true,"storage":"kept",)"
                                R"("uuid":"function","origin":"kolva://localhost"}})"));
}

TEST(ShellPage, NeverLeavesTheLocalOrigin) {
  ShellRun run;
  std::string uri, opened;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    // window.open gives null when the page may not open a window.
    opened = page_call(window.web_view(), "return window.open('http://127.0.0.1:9/') === null;");
    page_call(window.web_view(), "location.href = 'http://127.0.0.1:9/elsewhere'; return 1;");
    // A condition that never holds makes this a 500 ms wait with the main loop running, so the
    // navigation has time to be tried.
    spin_until([] { return false; }, 500);
    // Afterwards the view's URI must still be a local one.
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
    // Not awaited; the steps wait instead for the window itself to stop being alive.
    page_call(window.web_view(), "harness.invoke('plugin:window|close'); return 1;");
    closed = spin_until([&] { return !window.alive(); });
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  EXPECT_TRUE(closed);
  ASSERT_FALSE(run.events.empty());
  // The listener's first event must be the close request raised by the command.
  EXPECT_EQ(run.events.front(), platform::WindowEvent::close_requested);
}

// Killed twice, each time soon after the last, the web process is replaced and the page comes
// back in the same window; the third time in a row ends the program with its notice.
TEST(ShellLifecycle, AWebProcessKilledThreeTimesInARowEndsTheProgramWith101AndItsNotice) {
  ShellRun run;
  std::vector<std::string> after_kills;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    // Counts ends from the view's own signal, so each kill is waited for until WebKit has reported
    // it.
    ProcessEnds ends(window.web_view());
    GtkWindow* same = window.gtk_window();
    // For kills 1 and 2, the count of ends must reach the kill's number, a new load must come with
    // the harness, and the window must be the same GtkWindow, still alive. page_call gives JSON
    // text, so the title harness comes back with its quotes.
    for (int kill = 1; kill <= 2; ++kill) {
      const std::uint64_t load = window.page_load();
      ASSERT_TRUE(kill_web_process());
      ASSERT_TRUE(spin_until([&] { return ends.count() == kill; }));
      ASSERT_TRUE(page_loaded_again(window, load)) << "the page did not come back";
      after_kills.push_back(page_call(window.web_view(), "return document.title;"));
      EXPECT_EQ(window.gtk_window(), same);
      EXPECT_TRUE(window.alive());
    }
    // The third kill comes soon after the second. The steps only wait for its end to be counted;
    // the run must then end with 101 rather than load the page again.
    ASSERT_TRUE(kill_web_process());
    ASSERT_TRUE(spin_until([&] { return ends.count() == 3; }));
  };
  ::testing::internal::CaptureStderr();
  // Stderr is captured across the whole run, so the crash-loop notice and its newline can be found
  // in it.
  int status = run_shell(config::harness_assets(), run);
  std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_EQ(after_kills, (std::vector<std::string>{"\"harness\"", "\"harness\""}));
  EXPECT_NE(written.find(crash_loop_notice(kCrashLoop) + "\n"), std::string::npos) << written;
}

// The shell's own end of its web process is no crash: nothing loads the page again.
TEST(ShellLifecycle, AWebProcessTheShellEndsIsNotReplaced) {
  ShellRun run;
  std::uint64_t before = 0, after = 0;
  bool ended = false;
  run.steps = [&](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    ProcessEnds ends(window.web_view());
    before = window.page_load();
    // The shell's own request ends the process, and ProcessEnds counts it like any other end.
    webkit_web_view_terminate_web_process(window.web_view());
    ended = spin_until([&] { return ends.count() == 1; });
    // Long enough for a new load of the page to commit, had one been started.
    spin_until([] { return false; }, 3000);
    after = window.page_load();
  };
  EXPECT_EQ(run_shell(config::harness_assets(), run), 0);
  EXPECT_TRUE(ended);
  // An unchanged load count means the page was not loaded again.
  EXPECT_EQ(after, before);
}

TEST(ShellLifecycle, AFailedSetupHookEndsWith101AndItsText) {
  ShellRun run;
  // The setup hook returns this error after the page has loaded. The program then ends with 101
  // and writes the error after its prefix.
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
