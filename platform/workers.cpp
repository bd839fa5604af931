#include "platform/workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace plat {

namespace {
thread_local unsigned t_place = 0;
}  // namespace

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
  bool startFailed = false;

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
    ReserveArena();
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

  // The C library gives each thread a heap of its own and grows it by what
  // each allocation lacks, every step a change of the process's mappings
  // that holds up the other threads' page faults: a pool thread's heap is
  // grown once, as it starts, by a block taken and given back untouched (no
  // memory is used). A block that large is first given back once from the
  // shared heap, so that the library takes such blocks from a thread's heap
  // and keeps its room (as it does after any program gives one back).
  static constexpr std::size_t kArena = std::size_t(4) << 20;
  static void TakeAndGiveBack(std::size_t bytes) {
#if defined(__GLIBC__)
    void* volatile block = std::malloc(bytes);
    std::free(block);
#endif
  }
  static void RaiseBlockSizes() { TakeAndGiveBack(kArena + (std::size_t(64) << 10)); }
  static void ReserveArena() { TakeAndGiveBack(kArena); }

  // Under m.
  void StartThreads() {
    const unsigned n = PoolThreads();
    if (threads.size() >= n || stopping || startFailed) return;
    if (threads.empty()) RaiseBlockSizes();
    try {
      while (threads.size() < n)
        threads.emplace_back([this, place = unsigned(threads.size() + 1)] {
          t_place = place;
          Loop();
        });
    } catch (const std::system_error&) {
      // Fewer threads, or none: Wait runs what is left.
      startFailed = true;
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

namespace {

std::atomic<unsigned> g_limit{~0u};

// At most `cap` bytes of a file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path, std::size_t cap) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  while (out.size() < cap) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, cap - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, std::size_t(n));
  }
  ::close(fd);
  return out;
}

// The next line of `text` from `pos` (without its end), false at the end.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(pos, end - pos);
  pos = end + 1;
  return true;
}

// Fields split at `sep`, at most `max` (the last takes the rest).
std::vector<std::string_view> Split(std::string_view s, char sep, std::size_t max = 64) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < max) {
    const std::size_t k = s.find(sep);
    if (k == std::string_view::npos) break;
    out.push_back(s.substr(0, k));
    s.remove_prefix(k + 1);
  }
  out.push_back(s);
  return out;
}

bool HasItem(std::string_view list, std::string_view item) {
  for (std::string_view v : Split(list, ',')) {
    if (v == item) return true;
  }
  return false;
}

// A mountinfo path: octal escapes (\040 for a space) undone.
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out.push_back(char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A decimal of at most 18 digits and nothing else (surrounding blanks aside).
bool ParseCount(std::string_view s, std::uint64_t& v) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  if (s.empty() || s.size() > 18) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint64_t(c - '0');
  }
  return true;
}

// Quota over period rounded up, 0 for none or nonsense.
unsigned QuotaProcessors(std::uint64_t quota, std::uint64_t period) {
  if (quota == 0 || period == 0) return 0;
  const std::uint64_t n = quota / period + (quota % period != 0);
  return unsigned(std::min<std::uint64_t>(n, 1u << 20));
}

// "max 100000" (none) or "150000 100000".
unsigned FromCpuMax(std::string_view text) {
  std::size_t pos = 0;
  std::string_view line;
  if (!NextLine(text, pos, line)) return 0;
  const std::vector<std::string_view> f = Split(line, ' ', 3);
  std::uint64_t quota = 0, period = 100000;
  if (f.empty() || !ParseCount(f[0], quota)) return 0;
  if (f.size() > 1 && !ParseCount(f[1], period)) return 0;
  return QuotaProcessors(quota, period);
}

// cpu.cfs_quota_us ("-1": none) and cpu.cfs_period_us.
unsigned FromCfs(std::string_view quotaText, std::string_view periodText) {
  std::uint64_t quota = 0, period = 0;
  if (!ParseCount(quotaText, quota) || !ParseCount(periodText, period)) return 0;
  return QuotaProcessors(quota, period);
}

struct CgroupMount {
  std::string root, point;
};

// The group's folder under a mount: its path taken relative to the mount's
// root where it lies below it.
bool GroupFolder(const CgroupMount& mount, std::string_view path, std::string& folder) {
  if (path.empty() || path.front() != '/' || path.size() > 4096) return false;
  for (std::string_view part : Split(path, '/', 256))
    if (part == "..") return false;
  std::string rel(path);
  if (mount.root != "/") {
    if (rel == mount.root)
      rel = "/";
    else if (rel.compare(0, mount.root.size(), mount.root) == 0 && rel[mount.root.size()] == '/')
      rel.erase(0, mount.root.size());
  }
  while (rel.size() > 1 && rel.back() == '/') rel.pop_back();
  folder = rel == "/" ? mount.point : mount.point + rel;
  return true;
}

// The least limit from the folder up to the mount point, 0 for none.
template <class Limit>
unsigned LeastUpward(const std::string& point, std::string folder, Limit&& limit) {
  unsigned least = 0;
  for (int depth = 0; depth < 64; ++depth) {
    const unsigned n = limit(folder);
    if (n != 0 && (least == 0 || n < least)) least = n;
    if (folder.size() <= point.size()) break;
    const std::size_t k = folder.rfind('/');
    if (k == std::string::npos || k < point.size()) break;
    folder.erase(k == 0 ? 1 : k);
    if (folder.size() < point.size()) break;
  }
  return least;
}

}  // namespace

unsigned CgroupCpuLimit(std::string_view mountinfo, std::string_view cgroups,
                        const std::function<std::string(const std::string&)>& read) {
  // The mounts: the unified hierarchy's and the version 1 hierarchy with the
  // cpu controller.
  std::vector<CgroupMount> v2, v1;
  std::size_t pos = 0;
  std::string_view line;
  for (int lines = 0; lines < 100000 && NextLine(mountinfo, pos, line); ++lines) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const std::vector<std::string_view> head = Split(line.substr(0, dash), ' ', 7);
    const std::vector<std::string_view> tail = Split(line.substr(dash + 3), ' ', 4);
    if (head.size() < 5 || tail.size() < 3) continue;
    CgroupMount m{Unescape(head[3]), Unescape(head[4])};
    if (m.root.empty() || m.root.front() != '/' || m.point.empty() || m.point.front() != '/') continue;
    while (m.point.size() > 1 && m.point.back() == '/') m.point.pop_back();
    if (tail[0] == "cgroup2" && v2.size() < 8)
      v2.push_back(std::move(m));
    else if (tail[0] == "cgroup" && HasItem(tail[2], "cpu") && v1.size() < 8)
      v1.push_back(std::move(m));
  }
  unsigned least = 0;
  auto take = [&least](unsigned n) {
    if (n != 0 && (least == 0 || n < least)) least = n;
  };
  pos = 0;
  for (int lines = 0; lines < 1000 && NextLine(cgroups, pos, line); ++lines) {
    // hierarchy:controllers:path
    const std::vector<std::string_view> f = Split(line, ':', 3);
    if (f.size() < 3) continue;
    std::string folder;
    if (f[0] == "0" && f[1].empty()) {
      for (const CgroupMount& m : v2)
        if (GroupFolder(m, f[2], folder))
          take(LeastUpward(m.point, folder, [&](const std::string& d) { return FromCpuMax(read(d + "/cpu.max")); }));
    } else if (HasItem(f[1], "cpu")) {
      for (const CgroupMount& m : v1)
        if (GroupFolder(m, f[2], folder))
          take(LeastUpward(m.point, folder, [&](const std::string& d) {
            return FromCfs(read(d + "/cpu.cfs_quota_us"), read(d + "/cpu.cfs_period_us"));
          }));
    }
  }
  return least;
}

unsigned UsableProcessors() {
  unsigned n = 0;
  // The mask, grown for machines of many processors.
  for (int cpus = 1024; cpus <= (1 << 16) && n == 0; cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int r = sched_getaffinity(0, size, set);
    const bool small = r != 0 && errno == EINVAL;
    if (r == 0) n = unsigned(CPU_COUNT_S(size, set));
    CPU_FREE(set);
    if (!small) break;
  }
  if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
  const unsigned quota = CgroupCpuLimit(
      ReadSmallFile("/proc/self/mountinfo", 1 << 20), ReadSmallFile("/proc/self/cgroup", 1 << 16),
      [](const std::string& path) { return ReadSmallFile(path, 256); });
  if (quota != 0) n = std::min(n, quota);
  return std::max(n, 1u);
}

unsigned PoolThreads() {
  static const unsigned n = [] {
    const unsigned usable = UsableProcessors();
    return usable <= 1 ? 0u : std::min(usable - 1, 7u);
  }();
  return std::min(n, g_limit.load(std::memory_order_relaxed));
}

unsigned PoolThreadPlace() { return t_place; }

void StartPool() {
  if (PoolThreads() == 0) return;
  Pool& pool = Pool::Get();
  std::lock_guard lock(pool.m);
  pool.StartThreads();
}

void LimitPoolThreads(unsigned n) { g_limit.store(n, std::memory_order_relaxed); }

TaskGroup::~TaskGroup() {
  try {
    Wait();
  } catch (...) {
  }
}

void TaskGroup::Run(std::function<void()> task) {
  if (PoolThreads() == 0) {
    own_.push_back(std::move(task));
    return;
  }
  {
    std::lock_guard lock(m_);
    ++pending_;
  }
  try {
    Pool::Get().Push({this, std::move(task)});
  } catch (...) {
    // Not queued (no memory for it): not waited for.
    std::lock_guard lock(m_);
    --pending_;
    throw;
  }
}

void TaskGroup::Finished(std::exception_ptr e) {
  std::lock_guard lock(m_);
  if (e && !error_) error_ = e;
  if (--pending_ == 0) done_.notify_all();
}

void TaskGroup::Wait() {
  while (!own_.empty()) {
    std::function<void()> fn = std::move(own_.front());
    own_.pop_front();
    try {
      fn();
    } catch (...) {
      std::lock_guard lock(m_);
      if (!error_) error_ = std::current_exception();
    }
  }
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
