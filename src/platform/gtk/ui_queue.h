#pragma once
// Hands work from any thread to the UI thread, where it runs in the order it was posted. Every
// answer and channel message of the back end goes through one queue, so that what a worker sent
// first reaches the page first.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kolva::platform::gtk {

class UiQueue : public std::enable_shared_from_this<UiQueue> {
 public:
  static std::shared_ptr<UiQueue> create() { return std::shared_ptr<UiQueue>(new UiQueue()); }

  // Any thread. Does nothing once the queue is closed.
  void post(std::function<void()> task);
  // UI thread: drops what is queued and everything posted later.
  void close();

 private:
  UiQueue() = default;
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace kolva::platform::gtk
