#pragma once
// The async runtime on which the network commands run as independent tasks. Nothing waits for,
// cancels, queues or limits a task once spawned: any number run at once.

#include <functional>
#include <memory>

namespace kolva::platform {

class TaskPool {
 public:
  virtual ~TaskPool() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// Every task starts at once on a thread of its own, however many are running: a network command
// holds its thread for its whole exchange (a hosted answer may stream for minutes), so a fixed
// set of workers would make the next command wait. A task that throws ends alone; what it
// captured is dropped, so a call it held is still answered.
//
// Destroying the runner waits for the tasks still running, so that none outlives what it was
// given. The program never destroys it: its process ends with the event loop, abandoning them.
class TaskThreads final : public TaskPool {
 public:
  TaskThreads();
  ~TaskThreads() override;
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // When the system cannot make a thread, the task is dropped unrun.
  void spawn(std::function<void()> task) override;

 private:
  struct Running;  // shared with every task's thread, which may outlive this object by a moment
  std::shared_ptr<Running> running_;
};

}  // namespace kolva::platform
