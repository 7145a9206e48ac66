// Start-up of the program up to the page's first command answered: it starts exactly as the
// program does (the start-up thread, the context, the shell, the window with the embedded front
// end, the commands with the system's keyring and network), and when the first command the page
// sends has been answered it prints the wall-clock time, then ends.
//
// Prints one line: answered_realtime_ns=N command=NAME

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "main/system_start.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/linux/xdg_url_opener.h"
#include "platform/secret/secret_credential_store.h"
#include "platform/task_pool.h"
#include "shell/dispatcher.h"

int main() {
  using namespace kolva;
  kolva::platform::secret::SecretCredentialStore credentials;
  kolva::platform::curl::CurlHttpTransportFactory http;
  kolva::platform::linux::XdgUrlOpener opener{kolva::platform::linux::user_environment()};
  platform::TaskThreads tasks;
  const kolva::shell::Services services{credentials, http, opener, tasks,
                                        kolva::config::build_settings()};
  platform::ShellBuilder builder;
  builder.invoke_handler([&services](bridge::Call& call) {
    std::string name = call.name;
    bool taken = handle_invoke(call, services);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("answered_realtime_ns=%lld command=%s\n",
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, name.c_str());
    std::fflush(stdout);
    _exit(0);
    return taken;
  });
  return kolva::main::start_on_this_system(std::move(builder));
}
