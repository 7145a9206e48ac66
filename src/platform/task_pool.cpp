#include "platform/task_pool.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>

namespace kolva::platform {

struct TaskThreads::Running {
  std::mutex mutex;
  std::condition_variable none_left;
  std::size_t count = 0;

  void add() {
    std::lock_guard lock(mutex);
    ++count;
  }
  void remove() {
    {
      std::lock_guard lock(mutex);
      --count;
    }
    none_left.notify_all();
  }
};

namespace {

// Exceptions stop at the task's thread: there they would end the whole process.
void run_contained(std::function<void()>& task) {
  try {
    task();
  } catch (...) {
  }
}

}  // namespace

TaskThreads::TaskThreads() : running_(std::make_shared<Running>()) {}

TaskThreads::~TaskThreads() {
  std::unique_lock lock(running_->mutex);
  running_->none_left.wait(lock, [this] { return running_->count == 0; });
}

void TaskThreads::spawn(std::function<void()> task) {
  running_->add();
  try {
    std::thread([running = running_, task = std::move(task)]() mutable {
      run_contained(task);
      // What the task captured goes before it counts as ended: the destructor's wait covers it.
      task = nullptr;
      running->remove();
    }).detach();
  } catch (const std::system_error&) {
    running_->remove();
  }
}

}  // namespace kolva::platform
