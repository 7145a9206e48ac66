#pragma once
// Hands work from any thread to the UI thread, where it runs in the order it was posted. Every
// answer and channel message of the back end goes through one queue, so that what a worker sent
// first reaches the page first.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kolva::platform::gtk {

// Stops the program, with `what` on standard error, unless it runs on the UI thread (the owner
// of the main context). WebKit's objects belong to that thread; what is handed to WebKit from
// any other thread is a fault of the shell, which this check makes show at once, in every
// build, instead of as damage found later somewhere else.
void expect_ui_thread(const char* what);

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
