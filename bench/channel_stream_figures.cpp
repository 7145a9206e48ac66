// Memory of WebKit's web process while the page receives long channel streams through the real
// page bridge: if the page or the shell kept something per message, the figure would grow with
// the count. Prints one line per stream length.

#include <cstdio>
#include <string>

#include "platform/gtk/gtk_shell_app.h"
#include "platform/task_pool.h"
#include "process_memory.h"
#include "shell_test_support.h"

namespace kolva::config {
AssetTable harness_assets();
}

namespace {

using namespace kolva;

// The kernel cuts command names to 15 characters, so the web process shows as "WebKitWebProces".
// Returns 0 when no such process is among this process's descendants, and the figures for 0 then
// read as zero.
pid_t web_process() {
  for (const auto& process : bench::process_tree_memory())
    if (process.name.starts_with("WebKitWebProces")) return process.pid;
  return 0;
}

// Any other command returns false, so the handler declines it.
bool stream_command(platform::TaskPool& tasks, bridge::Call& call) {
  if (call.name != "stream") return false;
  auto sink = call.open_channel(call.args["events"]);
  // A channel that cannot be opened rejects the call at once.
  if (!sink) {
    call.responder.reject(sink.error());
    return true;
  }
  // Without a count, no messages are sent and the call only resolves.
  int count = call.args.value("count", 0);
  tasks.spawn([sink = *sink, count,
               responder = std::make_shared<kolva::bridge::Responder>(std::move(call.responder))] {
    {
      // The inner scope destroys the channel before the responder resolves, so whatever the
      // channel does on destruction happens before the page's invoke returns.
      kolva::bridge::EventChannel channel(sink);
      for (int i = 0; i < count; ++i)
        channel.send(
            JsonValue{{"n", i}, {"type", "text_delta"}, {"text", "a short delta of text"}});
    }
    responder->resolve(nullptr);
  });
  return true;
}

}  // namespace

int main() {
  kolva::platform::gtk::ShellRun run;
  platform::TaskThreads tasks;
  run.handler = [&tasks](bridge::Call& call) { return stream_command(tasks, call); };
  run.steps = [](platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow& window) {
    // The pid is taken once, so every row measures the same web process.
    pid_t pid = web_process();
    std::printf("messages  seconds  web_process_rss_kib  web_process_pss_kib\n");
    auto report = [&](int count, double seconds) {
      auto memory = bench::process_memory(pid);
      std::printf("%8d  %7.2f  %19ld  %19ld\n", count, seconds, memory.rss_kib, memory.pss_kib);
      std::fflush(stdout);
    };
    report(0, 0);
    // The 10000 run repeated after the 100000 one shows whether memory taken by the long stream is
    // kept.
    for (int count : {10000, 10000, 100000, 10000}) {
      gint64 start = g_get_monotonic_time();
      // The page counts messages and checks that each n equals the count so far, which proves both
      // that none were lost and that they arrived in order.
      auto outcome = kolva::platform::gtk::page_run(window.web_view(), R"(
        let received = 0, ordered = true;
        const channel = new harness.Channel((m) => { ordered = ordered && m.n === received; received++; });
        await harness.invoke('stream', {events: channel, count: )" + std::to_string(count) +
                                                                           R"(});
        await channel.ended;
        return {received, ordered};)");
      double seconds = (g_get_monotonic_time() - start) / 1e6;
      // A failed stream is printed, but its row is still reported.
      if (outcome["ok"]["received"] != count || outcome["ok"]["ordered"] != true)
        std::printf("stream of %d failed: %s\n", count, outcome.dump().c_str());
      // The predicate never holds, so this waits the full timeout.
      kolva::platform::gtk::spin_until([] { return false; },
                                       1000);  // let the page collect its garbage
      report(count, seconds);
    }
  };
  return kolva::platform::gtk::run_shell(kolva::config::harness_assets(), run);
}
