// Start-up figures of the program: it starts exactly as the program does (the start-up thread,
// the context, the shell, the window with the embedded front end), and when the page has
// finished loading it prints the time since exec and the memory of the process tree, then ends.
//
// Prints one line: loaded_realtime_ns=N since_exec_ms=M pss_kib=P rss_kib=R [name=pss ...]

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "main/system_start.h"
#include "platform/gtk/gtk_shell_app.h"
#include "process_memory.h"

namespace {

using namespace kolva;

void report_and_exit() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  double since_exec = bench::milliseconds_since_exec();
  long pss = 0, rss = 0;
  std::string parts;
  for (const auto& process : bench::process_tree_memory()) {
    pss += process.pss_kib;
    rss += process.rss_kib;
    parts += " " + process.name + "=" + std::to_string(process.pss_kib);
  }
  std::printf("loaded_realtime_ns=%lld since_exec_ms=%.1f pss_kib=%ld rss_kib=%ld%s\n",
              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, since_exec, pss, rss,
              parts.c_str());
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // With an argument: wait that many seconds after the load before measuring (idle memory).
  static int settle_seconds = argc > 1 ? std::atoi(argv[1]) : 0;
  platform::ShellBuilder builder;
  builder.invoke_handler([](bridge::Call&) { return false; })
      .setup_hook([](platform::ShellApp& app) -> Result<void> {
        auto* window = static_cast<platform::gtk::GtkShellApp&>(app).gtk_window("main");
        g_signal_connect(window->web_view(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                           if (event != WEBKIT_LOAD_FINISHED) return;
                           if (settle_seconds == 0) report_and_exit();
                           g_timeout_add_seconds(
                               guint(settle_seconds),
                               [](gpointer) -> gboolean {
                                 report_and_exit();
                                 return G_SOURCE_REMOVE;
                               },
                               nullptr);
                         }),
                         nullptr);
        return ok();
      });
  return kolva::main::start_on_this_system(std::move(builder));
}
