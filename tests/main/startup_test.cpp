/*
 * Drives start_application through each way start-up can fail, using a fake platform. Its thread
 * runner either fails with a fixed OS text or hands the work to the real run_on_posix_thread; its
 * shell builder records that it ran and may fail; its stderr sink collects each line. A context
 * builder chosen per case succeeds, returns an error or throws, and every case must end with
 * status 101 and exactly its notices. A second test checks run_on_posix_thread itself: the work
 * runs off the calling thread, under the start-up name, with at least an 8 MiB stack.
 */
#include "main/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kolva::main {
namespace {

// A shell that must never run: the failure paths end before it.
class UnusedShell final : public platform::ShellApp {
 public:
  // Reaching run would abort the whole test binary rather than fail one case.
  platform::Window* window(std::string_view) override { return nullptr; }
  [[noreturn]] void run() override { std::abort(); }
};

struct Recorder {
  std::vector<std::string> stderr_lines;
  bool shell_built = false;
  bool context_built = false;
};

// All three callbacks capture the recorder by reference, so it must outlive the returned platform,
// as the loop's local Recorder does.
StartupPlatform fake_platform(Recorder& recorder, bool thread_fails, bool shell_fails) {
  return StartupPlatform{
      [&recorder, thread_fails](const char* name, std::size_t stack,
                                std::function<Result<config::ApplicationContext>()> work)
          -> Result<Result<config::ApplicationContext>> {
        // start_application puts its own prefix before this text, giving the "unable to create
        // thread with 8MiB stack: ..." notice the first case expects.
        if (thread_fails) return ErrorText("Resource temporarily unavailable (os error 11)");
        return run_on_posix_thread(name, stack, std::move(work));
      },
      [&recorder, shell_fails](platform::ShellBuilder, config::ApplicationContext)
          -> Result<std::unique_ptr<platform::ShellApp>> {
        // Set before the failure check, so the case whose shell fails still sees shell_built true.
        recorder.shell_built = true;
        if (shell_fails) return ErrorText("cannot open the display");
        return std::unique_ptr<platform::ShellApp>(std::make_unique<UnusedShell>());
      },
      [&recorder](std::string_view line) { recorder.stderr_lines.emplace_back(line); },
  };
}

// How building the context ends.
enum class Context { built, fails, throws, throws_other };

ContextBuilder context_builder(Recorder& recorder, Context outcome) {
  return [&recorder, outcome](config::AssetTable assets) -> Result<config::ApplicationContext> {
    recorder.context_built = true;
    switch (outcome) {
      case Context::fails:
        return ErrorText("invalid version \"0.2\"");
      case Context::throws:
        // A std::exception from the work is reported as "the start-up thread failed: " followed by
        // its what() text.
        throw std::runtime_error("bad any_cast");
      case Context::throws_other:
        // An int is no std::exception, so this case expects the notice for an unknown exception.
        throw 42;
      case Context::built:
        break;
    }
    return config::ApplicationContext{config::application_config(), std::move(assets), std::nullopt,
                                      config::PackageIdentity{}, config::CommandPermissions{}};
  };
}

TEST(StartApplication, EveryFailedStepEndsWithStatus101AndItsNotice) {
  struct Case {
    const char* name;
    bool thread_fails;
    Context context;
    bool shell_fails;
    std::vector<std::string> notices;
    bool shell_built;
  };
  // Each notices list is compared in order: a failing context first prints its own text, then
  // "Could not build the application context".
  const Case cases[] = {
      {"thread cannot be created",
       true,
       Context::built,
       false,
       {"unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)"},
       false},
      {"context fails",
       false,
       Context::fails,
       false,
       {"invalid version \"0.2\"", "Could not build the application context"},
       false},
      {"context throws",
       false,
       Context::throws,
       false,
       {"the start-up thread failed: bad any_cast", "Could not build the application context"},
       false},
      {"context throws something other than an exception",
       false,
       Context::throws_other,
       false,
       {"the start-up thread failed with an unknown exception",
        "Could not build the application context"},
       false},
      {"shell cannot be built",
       false,
       Context::built,
       true,
       {"Could not start Quorvantis: cannot open the display"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    int status = start_application(platform::ShellBuilder{}, config::embedded_assets(),
                                   context_builder(recorder, c.context),
                                   fake_platform(recorder, c.thread_fails, c.shell_fails));
    EXPECT_EQ(status, 101);
    EXPECT_EQ(recorder.stderr_lines, c.notices);
    EXPECT_EQ(recorder.shell_built, c.shell_built);
    // The context builder runs only inside the thread, so it runs exactly when the thread could be
    // made.
    EXPECT_EQ(recorder.context_built, !c.thread_fails);
  }
}

TEST(StartupThread, RunsTheWorkOnANamedThreadWithAnEightMebibyteStack) {
  std::string name;
  std::size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  auto result = run_on_posix_thread(kStartupThreadName, kStartupStackSize,
                                    [&]() -> Result<config::ApplicationContext> {
                                      char buffer[32] = {};
                                      // Linux thread names hold at most 15 bytes plus the NUL, so
                                      // 32 bytes are enough for "kolva-startup".
                                      pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                                      name = buffer;
                                      pthread_attr_t attributes;
                                      pthread_getattr_np(pthread_self(), &attributes);
                                      pthread_attr_getstacksize(&attributes, &stack);
                                      pthread_attr_destroy(&attributes);
                                      other_thread = !pthread_equal(caller, pthread_self());
                                      // Returning an error shows that the work's own Result comes
                                      // back untouched as the inner value.
                                      return ErrorText("done");
                                    });
  // The outer Result says whether the thread ran; the inner one is what the work returned.
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().text(), "done");
  EXPECT_EQ(name, "kolva-startup");
  // 8388608 is 8 × 1024 × 1024. The check is at-least because the system may round the stack size
  // up.
  EXPECT_GE(stack, std::size_t{8388608});
  EXPECT_TRUE(other_thread);
}

}  // namespace
}  // namespace kolva::main
