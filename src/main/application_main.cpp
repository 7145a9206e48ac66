#include "main/application_main.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/application_config.h"
#include "config/settings.h"
#include "main/system_start.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/linux/linux_app_folder.h"
#include "platform/linux/xdg_url_opener.h"
#include "platform/secret/secret_credential_store.h"
#include "platform/task_pool.h"
#include "shell/dispatcher.h"
#include "shell/window_position.h"

namespace kolva::main {
namespace {

[[noreturn]] void process_exit(int status) {
  std::fflush(stderr);
  _exit(status);
}

// What the commands reach the outside world through, built once before the shell starts: the
// keyring, the network, the browser, the threads the network commands run on, and the settings.
struct CommandServices {
  explicit CommandServices(std::vector<std::string> user_environment)
      : opener(std::move(user_environment)) {}

  platform::secret::SecretCredentialStore credentials;
  platform::curl::CurlHttpTransportFactory http;
  platform::linux::XdgUrlOpener opener;
  platform::TaskThreads tasks;
  shell::Services services{credentials, http, opener, tasks, config::build_settings()};
};

}  // namespace

void application_main() {
  // The environment as the user started the program, before the shell sets what its own web
  // process needs: the programs the shell starts get this one.
  auto user_environment = platform::linux::user_environment();
  // 1. The builder with the three hooks.
  auto folder = std::make_shared<platform::linux::LinuxAppFolder>(
      platform::linux::linux_app_folder_from_environment(std::string(config::kIdentifier)));
  auto commands = std::make_shared<CommandServices>(std::move(user_environment));
  platform::ShellBuilder builder;
  builder
      .setup_hook([folder](platform::ShellApp& app) {
        return shell::restore_window_position(*folder, app.window("main"));
      })
      .on_window_event([folder](platform::Window& window, platform::WindowEvent event) {
        shell::save_window_position(*folder, window, event);
      })
      .invoke_handler([commands](bridge::Call& call) {
        return shell::handle_invoke(call, commands->services);
      });
  // 2. The embedded asset value from constant data; 3 to 6 follow.
  process_exit(start_on_this_system(std::move(builder)));
}

}  // namespace kolva::main
