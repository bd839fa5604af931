#include "platform/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <map>
#include <new>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

using plat::TaskGroup;

// Sanitizer runtimes that bring their own new (clang's, the thread
// checker's) keep it: the case of a refused allocation is left out there.
#if defined(__SANITIZE_THREAD__)
#define REFUSING_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define REFUSING_NEW 0
#endif
#endif
#ifndef REFUSING_NEW
#define REFUSING_NEW 1
#endif

#if REFUSING_NEW
namespace {

// Allocations through new on this thread left before one fails (-1: none
// fails), for the cases below.
thread_local int t_allocationsLeft = -1;

}  // namespace

void* operator new(std::size_t n) {
  if (t_allocationsLeft == 0) {
    t_allocationsLeft = -1;
    throw std::bad_alloc();
  }
  if (t_allocationsLeft > 0) --t_allocationsLeft;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// The blocks come from malloc above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Every task runs once before Wait returns, on the pool or the caller, also
// when tasks are added while others run; the first exception comes back at
// Wait and the group can be used again; a group going out of scope waits.
TEST(Workers, GroupsRunEveryTaskAndHandBackTheFirstError) {
  std::vector<std::atomic<int>> ran(2000);
  TaskGroup g;
  for (std::size_t i = 0; i < ran.size(); ++i) g.Run([&ran, i] { ++ran[i]; });
  g.Wait();
  for (std::size_t i = 0; i < ran.size(); ++i) ASSERT_EQ(ran[i].load(), 1) << i;

  std::atomic<int> after{0};
  g.Run([] { throw std::runtime_error("first"); });
  for (int i = 0; i < 50; ++i) g.Run([&] { ++after; });
  EXPECT_THROW(g.Wait(), std::runtime_error);
  EXPECT_EQ(after.load(), 50);
  g.Run([&] { ++after; });
  EXPECT_NO_THROW(g.Wait());
  EXPECT_EQ(after.load(), 51);

  std::atomic<int> scoped{0};
  {
    TaskGroup inner;
    for (int i = 0; i < 100; ++i)
      inner.Run([&] {
        std::this_thread::yield();
        ++scoped;
      });
  }
  EXPECT_EQ(scoped.load(), 100);
}

#if REFUSING_NEW
// A task the group could not take (no memory for it) is not waited for:
// Wait returns once the others ran (in a child process, ended should it
// hang; a death test, so that it runs before other cases start threads).
TEST(WorkersDeathTest, GroupsWaitOnlyForTasksTheyTook) {
  EXPECT_EXIT(
      {
        alarm(10);
        std::atomic<int> ran{0};
        int taken = 0;
        int refused = 0;
        {
          TaskGroup g;
          g.Run([&ran] { ++ran; });  // the pool as it runs
          g.Wait();
          ran = 0;
          for (int i = 0; i < 5000 && refused < 3; ++i) {
            t_allocationsLeft = 0;
            try {
              g.Run([&ran] { ++ran; });
              ++taken;
            } catch (const std::bad_alloc&) {
              ++refused;
            }
            t_allocationsLeft = -1;
          }
          g.Wait();
        }
        std::_Exit(refused > 0 && taken > refused && ran.load() == taken ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

// Two groups used from two threads at once each wait for their own tasks.
TEST(Workers, GroupsOfTwoThreadsWaitForTheirOwn) {
  auto use = [](int n) {
    std::atomic<int> done{0};
    TaskGroup g;
    for (int i = 0; i < n; ++i) g.Run([&] { ++done; });
    g.Wait();
    return done.load();
  };
  int a = 0, b = 0;
  std::thread t([&] { a = use(3000); });
  b = use(2000);
  t.join();
  EXPECT_EQ(a, 3000);
  EXPECT_EQ(b, 2000);
}

// Each pool thread has a place of its own, 1 to the pool's size, the same
// for all its tasks; the caller and any other thread have none (0).
TEST(Workers, PoolThreadsHavePlacesOfTheirOwn) {
  const unsigned n = plat::PoolThreads();
  plat::StartPool();
  std::mutex m;
  std::map<std::thread::id, std::set<unsigned>> seen;
  TaskGroup g;
  for (int i = 0; i < 400; ++i)
    g.Run([&] {
      const unsigned place = plat::PoolThreadPlace();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      std::lock_guard lock(m);
      seen[std::this_thread::get_id()].insert(place);
    });
  g.Wait();
  std::set<unsigned> places;
  for (const auto& [id, ofThread] : seen) {
    ASSERT_EQ(ofThread.size(), 1u);
    const unsigned place = *ofThread.begin();
    if (id == std::this_thread::get_id()) {
      EXPECT_EQ(place, 0u);
    } else {
      EXPECT_GE(place, 1u);
      EXPECT_LE(place, n);
      EXPECT_TRUE(places.insert(place).second) << "two threads at " << place;
    }
  }
  unsigned elsewhere = ~0u;
  std::thread([&] { elsewhere = plat::PoolThreadPlace(); }).join();
  EXPECT_EQ(elsewhere, 0u);
}

// The quota the cgroup files allow, for version 2, version 1 and hybrid
// layouts: the least of the group and those above it, rounded up; none
// where no quota is set or the files make no sense.
TEST(Workers, CgroupQuotaGivesTheProcessorsItAllows) {
  using Files = std::map<std::string, std::string>;
  const std::string v2 = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
  const std::string hybrid =
      "32 23 0:29 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
      "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
      "35 32 0:32 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n"
      "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
  struct Case {
    const char* what;
    std::string mounts, groups;
    Files files;
    unsigned want;
  };
  const Case cases[] = {
      {"v2 quota of the group", v2, "0::/user.slice/app\n",
       {{"/sys/fs/cgroup/user.slice/app/cpu.max", "150000 100000\n"},
        {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
       2},
      {"v2 quota of a group above", v2, "0::/user.slice/app\n",
       {{"/sys/fs/cgroup/user.slice/app/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/user.slice/cpu.max", "100000 100000\n"}},
       1},
      {"v2 without a quota", v2, "0::/\n", {{"/sys/fs/cgroup/cpu.max", "max 100000\n"}}, 0},
      {"v1 cpu beside cpuset", hybrid, "3:cpuset:/\n1:cpu:/box\n0::/\n",
       {{"/sys/fs/cgroup/cpu/box/cpu.cfs_quota_us", "300000\n"},
        {"/sys/fs/cgroup/cpu/box/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpuset/box/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpuset/box/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1 quota -1", hybrid, "1:cpu:/\n0::/\n",
       {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"}, {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1 mount of a group's own folder, escaped", "33 32 0:30 /docker/ab /sys/fs/cgroup/c\\040u rw - cgroup cgroup rw,cpu,cpuacct\n",
       "2:cpu,cpuacct:/docker/ab\n",
       {{"/sys/fs/cgroup/c u/cpu.cfs_quota_us", "250000"}, {"/sys/fs/cgroup/c u/cpu.cfs_period_us", "100000"}},
       3},
      {"a path climbing out", v2, "0::/a/../../etc\n", {{"/sys/fs/cgroup/a/../../etc/cpu.max", "100000 100000"}}, 0},
      {"nonsense numbers", v2, "0::/g\n", {{"/sys/fs/cgroup/g/cpu.max", "-5 x\n"}}, 0},
      {"no mount", "", "0::/g\n", {{"/sys/fs/cgroup/g/cpu.max", "100000 100000"}}, 0},
  };
  for (const Case& c : cases) {
    const unsigned got = plat::CgroupCpuLimit(c.mounts, c.groups, [&](const std::string& path) {
      auto it = c.files.find(path);
      return it == c.files.end() ? std::string() : it->second;
    });
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// Under an affinity mask of k processors a fresh process has a pool of
// k - 1 threads (fewer where a quota allows less); on one processor every
// task runs on the caller.
TEST(WorkersDeathTest, PoolIsSizedByTheAffinityMask) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mask)) cpus.push_back(c);
  const unsigned quota = plat::CgroupCpuLimit(ReadAll("/proc/self/mountinfo"), ReadAll("/proc/self/cgroup"), ReadAll);
  for (std::size_t k = 1; k <= std::min<std::size_t>(3, cpus.size()); ++k) {
    const unsigned usable = quota ? std::min<unsigned>(unsigned(k), quota) : unsigned(k);
    const int want = int(usable - 1) * 2;
    EXPECT_EXIT(
        {
          cpu_set_t some;
          CPU_ZERO(&some);
          for (std::size_t i = 0; i < k; ++i) CPU_SET(cpus[i], &some);
          if (sched_setaffinity(0, sizeof some, &some) != 0) std::_Exit(100);
          const unsigned threads = plat::PoolThreads();
          if (plat::UsableProcessors() != usable) std::_Exit(101);
          // Tasks on the caller alone show no pool.
          std::atomic<int> elsewhere{0};
          const std::thread::id me = std::this_thread::get_id();
          TaskGroup g;
          for (int i = 0; i < 200; ++i)
            g.Run([&] {
              if (std::this_thread::get_id() != me) ++elsewhere;
              std::this_thread::sleep_for(std::chrono::microseconds(200));
            });
          g.Wait();
          std::_Exit(int(threads) * 2 + (threads > 0 ? 0 : elsewhere.load() > 0));
        },
        ::testing::ExitedWithCode(want), "")
        << k << " processors";
  }
}
