#pragma once
// The start-up steps of the program, in their order, with the platform operations they need
// passed in so that each failure path can be exercised.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/application_context.h"
#include "config/asset_table.h"
#include "platform/web_view_shell.h"

namespace kolva::main {

inline constexpr std::size_t kStartupStackSize = 8 * 1024 * 1024;
inline constexpr const char* kStartupThreadName = "kolva-startup";
inline constexpr int kStartupFailureStatus = 101;

using ContextBuilder = std::function<Result<config::ApplicationContext>(config::AssetTable)>;

struct StartupPlatform {
  // Runs `work` on a new thread with this name and stack size and waits for it to end. Fails
  // with the system's error when the thread cannot be created.
  std::function<Result<Result<config::ApplicationContext>>(
      const char* name, std::size_t stack_size,
      std::function<Result<config::ApplicationContext>()> work)>
      run_on_thread;
  std::function<Result<std::unique_ptr<platform::ShellApp>>(platform::ShellBuilder,
                                                            config::ApplicationContext)>
      build_shell;
  std::function<void(std::string_view line)> write_stderr;
};

// Steps 3 to 6: the context built on the start-up thread, the shell built from it and run. Gives
// the exit status of a failed step; after a successful build the shell's run ends the process.
int start_application(platform::ShellBuilder builder, config::AssetTable assets,
                      const ContextBuilder& build_context, const StartupPlatform& platform);

// The thread operations of this system (POSIX threads). An exception that `work` lets out is
// its failure, with the exception's message.
Result<Result<config::ApplicationContext>> run_on_posix_thread(
    const char* name, std::size_t stack_size,
    std::function<Result<config::ApplicationContext>()> work);

}  // namespace kolva::main
