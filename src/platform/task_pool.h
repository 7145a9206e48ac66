#pragma once
// The async runtime: a multi-threaded pool on which the network commands run as independent
// tasks. Nothing waits for, cancels or limits a task once spawned.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kolva::platform {

class TaskPool {
 public:
  virtual ~TaskPool() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// Worker threads, one per hardware thread (at least two). Tasks still queued when the pool is
// destroyed are dropped; running ones are waited for.
class ThreadPool final : public TaskPool {
 public:
  explicit ThreadPool(std::size_t workers = 0);
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void spawn(std::function<void()> task) override;

 private:
  void run_worker();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kolva::platform
