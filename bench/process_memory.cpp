/*
 * Reads per-process figures from /proc and has three public entry points. stat_fields splits
 * /proc/PID/stat after the command name, and read_kib takes the number from one "Key: value" line.
 * process_memory joins the name, PSS from smaps_rollup and RSS from status. process_tree_memory
 * maps every process to its parent, then walks down from this process. milliseconds_since_exec
 * compares the start time in stat with the boot clock. A file that cannot be read yields zeros or
 * no fields instead of an error.
 */
#include "process_memory.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace kolva::bench {
namespace {

// Fields of /proc/PID/stat after the command name (which may hold blanks).
std::vector<std::string> stat_fields(pid_t pid, std::string* name) {
  // If the process has already exited, the text is empty, so the function returns no fields and
  // leaves the name untouched.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last ')' is searched for, because a command name may itself contain ')'.
  auto open = text.find('('), close = text.rfind(')');
  std::vector<std::string> fields;
  if (open == std::string::npos || close == std::string::npos) return fields;
  if (name) *name = text.substr(open + 1, close - open - 1);
  // close + 2 skips the ") " that separates the name from the state.
  std::istringstream rest(text.substr(close + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;  // fields[0] is the state (field 3)
}

// Returns 0 when the file or key is missing; stol skips blanks and stops at the unit, so "VmRSS:
// 12345 kB" gives 12345.
long read_kib(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  return 0;
}

}  // namespace

ProcessMemory process_memory(pid_t pid) {
  ProcessMemory memory;
  memory.pid = pid;
  stat_fields(pid, &memory.name);
  const std::string base = "/proc/" + std::to_string(pid);
  memory.pss_kib = read_kib(base + "/smaps_rollup", "Pss:");
  memory.rss_kib = read_kib(base + "/status", "VmRSS:");
  return memory;
}

std::vector<ProcessMemory> process_tree_memory() {
  std::map<pid_t, pid_t> parents;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      // Entries that are not numbers, such as "self", convert to 0 and are skipped.
      pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      auto fields = stat_fields(pid, nullptr);
      // fields[1] is field 4 of stat, the parent's pid.
      if (fields.size() > 1) parents[pid] = static_cast<pid_t>(std::stol(fields[1]));
    }
    closedir(proc);
  }
  // The list grows while it is walked by index, so the children of every added process are found
  // too; iterators would be invalidated by push_back.
  std::vector<ProcessMemory> tree{process_memory(getpid())};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : parents)
      if (parent == tree[i].pid) tree.push_back(process_memory(pid));
  return tree;
}

double milliseconds_since_exec() {
  // fields.at(19) throws if the stat file could not be read.
  auto fields = stat_fields(getpid(), nullptr);
  // Field 22 (starttime), in clock ticks since boot; fields[0] is field 3.
  double start_ticks = std::stod(fields.at(19));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  double now_ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
  // starttime is in clock ticks since boot, matching CLOCK_BOOTTIME. For example, 12000 ticks at
  // 100 Hz is 120000 ms; with the boot clock at 125000 ms, this returns 5000.
  return now_ms - start_ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

}  // namespace kolva::bench
