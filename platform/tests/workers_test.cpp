#include "platform/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using plat::TaskGroup;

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
