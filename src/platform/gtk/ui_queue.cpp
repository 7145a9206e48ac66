/*
 * Queues tasks under a mutex and runs them in posting order from a GLib idle source. At most one
 * source is scheduled at a time, and close() stops further posting and the rest of a running
 * batch.
 */
#include "platform/gtk/ui_queue.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace kolva::platform::gtk {

void expect_ui_thread(const char* what) {
  if (g_main_context_is_owner(g_main_context_default())) return;
  std::fprintf(stderr, "%s from a thread other than the UI thread\n", what);
  std::abort();
}

void UiQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  tasks_.push_back(std::move(task));
  if (scheduled_) return;
  scheduled_ = true;
  // The source keeps the queue alive until it has run; g_idle_add is safe from any thread.
  auto* self = new std::shared_ptr<UiQueue>(shared_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<UiQueue>*>(data))->drain();
        return G_SOURCE_REMOVE;
      },
      self, [](gpointer data) { delete static_cast<std::shared_ptr<UiQueue>*>(data); });
}

void UiQueue::close() {
  // Declared before the lock, so the dropped tasks are destroyed after the mutex is released.
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
}

void UiQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    // Cleared before the tasks run, so a task that posts again schedules a new idle source for its
    // own batch.
    scheduled_ = false;
  }
  for (auto& task : batch) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
    }
    task();
  }
}

}  // namespace kolva::platform::gtk
