// A few threads the program shares for work that splits into independent
// tasks (strokes of many characters). Started at the first task.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

namespace plat {

// Threads of the pool besides the caller's: one less than the processors, at
// most 7; 0 on a single processor (tasks then run on the caller at Wait).
unsigned PoolThreads();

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
};

}  // namespace plat
