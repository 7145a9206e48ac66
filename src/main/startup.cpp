/*
 * Runs the start-up steps in order. It builds the application context on its own thread, then
 * builds the shell from that context and runs it. A failed step writes its message to standard
 * error and returns status 101.
 */
#include "main/startup.h"

namespace kolva::main {

int start_application(platform::ShellBuilder builder, config::AssetTable assets,
                      const ContextBuilder& build_context, const StartupPlatform& platform) {
  auto context = platform.run_on_thread(kStartupThreadName, kStartupStackSize,
                                        [&build_context, assets = std::move(assets)]() mutable {
                                          return build_context(std::move(assets));
                                        });
  if (!context) {
    platform.write_stderr("unable to create thread with 8MiB stack: " + context.error().text());
    return kStartupFailureStatus;
  }
  // The outer result reports a thread that could not be started; the inner one reports the context
  // builder's own failure.
  if (!*context) {
    platform.write_stderr(context->error().text());
    platform.write_stderr("Could not build the application context");
    return kStartupFailureStatus;
  }
  auto app = platform.build_shell(std::move(builder), std::move(**context));
  if (!app) {
    platform.write_stderr("Could not start Quorvantis: " + app.error().text());
    return kStartupFailureStatus;
  }
  (*app)->run();
  return 0;  // not reached: the shell's run ends the process
}

}  // namespace kolva::main
