/*
 * Supplies the real platform operations to start_application: the embedded assets, a POSIX
 * start-up thread, the GTK shell builder and standard-error output.
 */
#include "main/system_start.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "config/application_context.h"
#include "config/asset_table.h"
#include "main/startup.h"
#include "platform/gtk/gtk_app_icon.h"

namespace kolva::main {
namespace {

StartupPlatform system_startup_platform() {
  return StartupPlatform{
      run_on_posix_thread,
      platform::build_shell,
      [](std::string_view line) {
        // Each message goes out as one line, because the callers pass their texts without a
        // newline.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
      },
  };
}

Result<config::ApplicationContext> build_context_with_system_icon(config::AssetTable assets) {
  // The icon source lives only while the context is built, on the start-up thread.
  platform::gtk::GtkAppIconSource icons;
  return config::build_application_context(std::move(assets), icons);
}

}  // namespace

int start_on_this_system(platform::ShellBuilder builder) {
  return start_application(std::move(builder), config::embedded_assets(),
                           build_context_with_system_icon, system_startup_platform());
}

}  // namespace kolva::main
