#pragma once
// A task runner that runs each task to its end before spawn returns, on the caller's thread: a
// network command handed to the dispatcher has answered, and its channel has ended, when the
// dispatcher returns. Whether tasks run side by side is the real runner's concern.

#include <functional>

#include "platform/task_pool.h"

namespace kolva::fakes {

class TasksOnTheCallingThread final : public platform::TaskPool {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

}  // namespace kolva::fakes
