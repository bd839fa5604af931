// A few threads the program shares for work that splits into independent
// tasks (strokes of many characters). Started at the first task.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace plat {

// Threads of the pool besides the caller's: one less than the processors
// the process may use (UsableProcessors at the first call), at most 7; 0 on
// a single processor (tasks then run on the caller at Wait).
unsigned PoolThreads();

// The place of the pool thread the caller runs on: 1, 2, ... in the order
// the pool's threads started (a thread keeps its place while the program
// runs); 0 on any other thread.
unsigned PoolThreadPlace();

// Starts the pool's threads where they are not running yet (the first task
// otherwise does): a caller about to hand out tasks lets them start while it
// prepares the tasks, and the large blocks it takes meanwhile come from the
// heap as the pool's would.
void StartPool();

// For tests and benchmarks: PoolThreads gives at most n from now on (0: no
// task goes to a thread); ~0u lifts the limit.
void LimitPoolThreads(unsigned n);

// The processors this process may run on: those of its affinity mask, fewer
// where a cgroup CPU quota allows less; at least 1. Asked anew each call.
unsigned UsableProcessors();

// The processors the CPU quotas of the process's cgroups allow (quota over
// period, rounded up; the least of its group and the groups above it, in
// version 1 and 2 hierarchies), 0 where none is set. From the texts of
// /proc/self/mountinfo and /proc/self/cgroup; `read` gives a limit file's
// text by its path (empty when unreadable).
unsigned CgroupCpuLimit(std::string_view mountinfo, std::string_view cgroups,
                        const std::function<std::string(const std::string&)>& read);

// Tasks that run on the pool's threads while the caller goes on. Wait runs
// on the caller what no thread has taken yet and returns when every task
// is done, rethrowing the first exception a task threw. A group is used from
// one thread; its tasks must not use it.
class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void Run(std::function<void()> task);
  void Wait();

 private:
  friend struct Pool;
  void Finished(std::exception_ptr e);

  std::mutex m_;
  std::condition_variable done_;
  std::size_t pending_ = 0;  // queued or running
  std::exception_ptr error_;
  // Tasks kept for Wait while the pool has no threads.
  std::deque<std::function<void()>> own_;
};

}  // namespace plat
