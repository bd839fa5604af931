#include "platform/workers.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace plat {

struct Pool {
  struct Task {
    TaskGroup* group;
    std::function<void()> fn;
  };

  std::mutex m;
  std::condition_variable wake;
  std::deque<Task> queue;
  std::vector<std::thread> threads;
  unsigned idle = 0;  // threads waiting for a task
  bool stopping = false;

  static Pool& Get() {
    static Pool pool;
    return pool;
  }

  ~Pool() {
    {
      std::lock_guard lock(m);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
  }

  static void Execute(Task& t) {
    std::exception_ptr e;
    try {
      t.fn();
    } catch (...) {
      e = std::current_exception();
    }
    t.group->Finished(e);
  }

  void Loop() {
    for (;;) {
      Task t;
      {
        std::unique_lock lock(m);
        ++idle;
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        --idle;
        if (queue.empty()) return;
        t = std::move(queue.front());
        queue.pop_front();
      }
      Execute(t);
    }
  }

  // Under m.
  void StartThreads() {
    if (!threads.empty() || stopping) return;
    const unsigned n = PoolThreads();
    try {
      for (unsigned i = 0; i < n; ++i) threads.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: Wait runs what is left.
    }
  }

  void Push(Task t) {
    bool sleeping;
    {
      std::lock_guard lock(m);
      StartThreads();
      queue.push_back(std::move(t));
      // A busy thread takes it when done: no wake-up for the kernel to make.
      sleeping = idle > 0;
    }
    if (sleeping) wake.notify_one();
  }

  // A queued task of the group, taken off the queue.
  bool TakeOf(TaskGroup* g, Task& out) {
    std::lock_guard lock(m);
    auto it = std::find_if(queue.begin(), queue.end(), [g](const Task& t) { return t.group == g; });
    if (it == queue.end()) return false;
    out = std::move(*it);
    queue.erase(it);
    return true;
  }
};

unsigned PoolThreads() {
  static const unsigned n = [] {
    const unsigned hw = std::thread::hardware_concurrency();
    return hw <= 1 ? 0u : std::min(hw - 1, 7u);
  }();
  return n;
}

TaskGroup::~TaskGroup() {
  try {
    Wait();
  } catch (...) {
  }
}

void TaskGroup::Run(std::function<void()> task) {
  {
    std::lock_guard lock(m_);
    ++pending_;
  }
  Pool::Get().Push({this, std::move(task)});
}

void TaskGroup::Finished(std::exception_ptr e) {
  std::lock_guard lock(m_);
  if (e && !error_) error_ = e;
  if (--pending_ == 0) done_.notify_all();
}

void TaskGroup::Wait() {
  Pool& pool = Pool::Get();
  Pool::Task t;
  while (pool.TakeOf(this, t)) Pool::Execute(t);
  std::unique_lock lock(m_);
  done_.wait(lock, [&] { return pending_ == 0; });
  if (error_) {
    std::exception_ptr e = std::exchange(error_, nullptr);
    lock.unlock();
    std::rethrow_exception(e);
  }
}

}  // namespace plat
