#include "main/application_main.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "config/application_config.h"
#include "main/startup.h"
#include "platform/gtk/gtk_app_icon.h"
#include "platform/linux/linux_app_folder.h"
#include "shell/window_position.h"

namespace kolva {
namespace {

[[noreturn]] void process_exit(int status) {
  std::fflush(stderr);
  _exit(status);
}

StartupPlatform system_startup_platform() {
  return StartupPlatform{
      run_on_posix_thread,
      platform::build_shell,
      [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
      },
  };
}

Result<ApplicationContext> build_context_with_system_icon(AssetTable assets) {
  platform::gtk::GtkAppIconSource icons;
  return build_application_context(std::move(assets), icons);
}

}  // namespace

void application_main() {
  // 1. The builder with the three hooks.
  auto folder = std::make_shared<platform::LinuxAppFolder>(
      platform::linux_app_folder_from_environment(std::string(kIdentifier)));
  platform::ShellBuilder builder;
  builder
      .setup_hook([folder](platform::ShellApp& app) {
        return restore_window_position(*folder, app.window("main"));
      })
      .on_window_event([folder](platform::Window& window, platform::WindowEvent event) {
        save_window_position(*folder, window, event);
      })
      // Until the command dispatcher is wired here, no application command is taken.
      .invoke_handler([](Call&) { return false; });
  // 2. The embedded asset value from constant data; 3 to 6 follow.
  process_exit(start_application(std::move(builder), embedded_assets(),
                                 build_context_with_system_icon, system_startup_platform()));
}

}  // namespace kolva
