#pragma once
// Memory figures of this process and of WebKit's helper processes that it started, read from
// /proc (Linux only): proportional set size, so that shared pages are not counted twice.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kolva::bench {

struct ProcessMemory {
  pid_t pid = 0;
  std::string name;
  long pss_kib = 0;
  long rss_kib = 0;
};

// This process and every descendant of it.
std::vector<ProcessMemory> process_tree_memory();

// The figure of one process.
ProcessMemory process_memory(pid_t pid);

// Milliseconds since this process was started (exec), from its start time in /proc.
double milliseconds_since_exec();

}  // namespace kolva::bench
