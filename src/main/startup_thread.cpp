/*
 * Runs one context-building job on a named POSIX thread with a chosen stack size and waits for it
 * to end. The job record lives on the caller's stack and stays valid because the caller joins
 * before returning. run_job fills the record's result slot and turns any escaping exception into
 * an error. A thread that cannot be created gives an outer error carrying the system's message.
 */
#include <pthread.h>

#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "main/startup.h"

namespace kolva::main {
namespace {

struct ThreadJob {
  const char* name;
  std::function<Result<config::ApplicationContext>()> work;
  // This stays empty until run_job stores the outcome. If it is still empty after the join, the
  // thread never reached that point.
  std::optional<Result<config::ApplicationContext>> result;
};

// An exception leaving the thread's function would abort the process without a word: it
// becomes the failure of building the context instead.
Result<config::ApplicationContext> run_contained(
    const std::function<Result<config::ApplicationContext>()>& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return ErrorText(std::string("the start-up thread failed: ") + error.what());
  } catch (...) {
    return ErrorText("the start-up thread failed with an unknown exception");
  }
}

void* run_job(void* data) {
  auto* job = static_cast<ThreadJob*>(data);
  pthread_setname_np(pthread_self(), job->name);
  job->result.emplace(run_contained(job->work));
  return nullptr;
}

ErrorText system_error(int code) {
  return ErrorText(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

}  // namespace

Result<Result<config::ApplicationContext>> run_on_posix_thread(
    const char* name, std::size_t stack_size,
    std::function<Result<config::ApplicationContext>()> work) {
  ThreadJob job{name, std::move(work), std::nullopt};
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes)) return system_error(error);
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, run_job, &job);
  // Destroying the attributes after pthread_create is allowed; the thread keeps the stack size it
  // was created with.
  pthread_attr_destroy(&attributes);
  if (error) return system_error(error);
  pthread_join(thread, nullptr);
  if (!job.result)
    return Result<config::ApplicationContext>(ErrorText("the start-up thread ended early"));
  return std::move(*job.result);
}

}  // namespace kolva::main
