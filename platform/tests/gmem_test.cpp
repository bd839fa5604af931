#include "platform/gmem.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace plat;

TEST(GlobalMemory, SizeIsExactAndZeroInitHolds) {
  for (std::size_t n : {0u, 1u, 9u, 4097u}) {
    HGLOBAL h = GlobalAlloc(GHND, n);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalSize(h), n);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0u);
  }
}

// A block made from bytes: those bytes first, zeros after them, the size
// asked for; more bytes than the block holds are refused.
TEST(GlobalMemory, BlockFromBytesHoldsThemThenZeros) {
  const char src[] = "glyph records";
  struct Case {
    std::size_t size, copied;
  } cases[] = {{0, 0}, {1, 1}, {13, 13}, {100, 13}, {4097, 5}};
  for (const Case& c : cases) {
    HGLOBAL h = GlobalAllocFrom(GMEM_MOVEABLE, c.size, src, c.copied);
    ASSERT_NE(h, 0u) << c.size;
    EXPECT_EQ(GlobalSize(h), c.size);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, src, c.copied), 0) << c.size;
    for (std::size_t i = c.copied; i < c.size; ++i) ASSERT_EQ(p[i], 0) << c.size << " at " << i;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0u);
  }
  EXPECT_EQ(GlobalAllocFrom(GMEM_MOVEABLE, 4, src, 5), 0u);
}

TEST(GlobalMemory, ResizeKeepsContentAndZeroFillsGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 100000u);
  {
    GlobalLockGuard g(h);
    EXPECT_EQ(std::memcmp(g.bytes(), "abcd", 4), 0);
    for (std::size_t i = 4; i < 100000; ++i) ASSERT_EQ(g.bytes()[i], 0) << i;
  }
  ASSERT_EQ(GlobalReAlloc(h, 2, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 2u);
  {
    GlobalLockGuard g(h);
    EXPECT_EQ(std::memcmp(g.bytes(), "ab", 2), 0);
  }
  GlobalFree(h);
}

TEST(GlobalMemory, DuplicateCopiesContentIntoANewBlock) {
  HGLOBAL h = GlobalAlloc(GHND, 3);
  std::memcpy(GlobalLock(h), "xyz", 3);
  GlobalUnlock(h);
  HGLOBAL d = GlobalDuplicate(h);
  ASSERT_NE(d, 0u);
  ASSERT_NE(d, h);
  EXPECT_EQ(GlobalSize(d), 3u);
  GlobalFree(h);
  GlobalLockGuard g(d);
  EXPECT_EQ(std::memcmp(g.bytes(), "xyz", 3), 0);
  GlobalFree(d);
}

TEST(GlobalMemory, MisuseFailsCleanly) {
  HGLOBAL h = GlobalAlloc(GHND, 8);
  EXPECT_EQ(GlobalFree(h), 0u);
  // Freed, unknown and null handles are refused without touching memory.
  for (HGLOBAL bad : {h, HGLOBAL(0), HGLOBAL(0xFFFFFFFF), HGLOBAL(12345)}) {
    EXPECT_EQ(GlobalFree(bad), bad);
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_FALSE(GlobalUnlock(bad));
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalReAlloc(bad, 16, GHND), 0u);
    EXPECT_EQ(GlobalDuplicate(bad), 0u);
    std::size_t size = 99;
    EXPECT_EQ(GlobalBytes(bad, &size), nullptr);
    EXPECT_EQ(size, 0u);
  }
  // A reused slot gets a new handle; the stale one stays dead.
  HGLOBAL again = GlobalAlloc(GHND, 8);
  EXPECT_NE(again, h);
  EXPECT_FALSE(GlobalIsValid(h));
  GlobalFree(again);
}

// A slot freed and made again far more often than a handle's generation can
// count: its stale handle never names a block made there later, so freeing
// or locking it does nothing to that block. Only a few slots are kept out of
// reuse meanwhile.
TEST(GlobalMemory, AStaleHandleStaysDeadThroughMillionsOfReuses) {
  const HGLOBAL stale = GlobalAlloc(GHND, 8);
  ASSERT_NE(stale, 0u);
  ASSERT_EQ(GlobalFree(stale), 0u);
  const std::size_t slots = GlobalTableSlots();
  constexpr int kReuses = 2'000'000;
  int named = -1;  // the reuse at which the stale handle reached a live block
  for (int i = 0; i < kReuses && named < 0; ++i) {
    const std::uint32_t word = 0xB10C0000u ^ std::uint32_t(i);
    const HGLOBAL h = GlobalAllocFrom(GMEM_MOVEABLE, 4, &word, 4);
    std::uint32_t got = 0;
    std::size_t size = 0;
    if (GlobalFree(stale) != stale || GlobalLock(stale) != nullptr || GlobalIsValid(stale)) named = i;
    if (const void* p = GlobalBytes(h, &size)) std::memcpy(&got, p, 4);
    if (h == 0 || size != 4 || got != word || GlobalLockCount(h) != 0) named = i;
    GlobalFree(h);
  }
  EXPECT_EQ(named, -1) << "after " << named << " reuses";
  EXPECT_LE(GlobalTableSlots(), slots + kReuses / 1000 + 64 * 16);
}

TEST(GlobalMemory, LockCountsNest) {
  HGLOBAL h = GlobalAlloc(GHND, 1);
  GlobalLock(h);
  GlobalLock(h);
  EXPECT_EQ(GlobalLockCount(h), 2u);
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));  // not locked any more
  GlobalFree(h);
}

TEST(GlobalMemory, OwnerFreesOnScopeExit) {
  std::size_t before = GlobalLiveCount();
  {
    GlobalBlock b(GHND, 10);
    EXPECT_EQ(GlobalLiveCount(), before + 1);
    GlobalBlock moved = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(moved.size(), 10u);
  }
  EXPECT_EQ(GlobalLiveCount(), before);
}

// A block allocated inside one shared library is freed by another: one table per process.
TEST(GlobalMemory, BlockCrossesSharedLibraries) {
  std::string path = std::string(TINDREL_BIN_DIR) + "/libgmem_peer.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using AllocFn = HGLOBAL (*)(const char*);
  using FreeFn = int (*)(HGLOBAL);
  auto alloc = reinterpret_cast<AllocFn>(dlsym(lib, "PeerAllocText"));
  auto freeFn = reinterpret_cast<FreeFn>(dlsym(lib, "PeerFree"));
  ASSERT_TRUE(alloc && freeFn);
  HGLOBAL h = alloc("peer");
  ASSERT_TRUE(GlobalIsValid(h));
  {
    GlobalLockGuard g(h);
    EXPECT_STREQ(g.as<char>(), "peer");
  }
  EXPECT_EQ(GlobalFree(h), 0u);
  HGLOBAL mine = GlobalAlloc(GHND, 4);
  EXPECT_EQ(freeFn(mine), 1);
  EXPECT_FALSE(GlobalIsValid(mine));
  dlclose(lib);
}

// Locked with its size at once: the size GlobalSize tells and a lock more;
// read with GlobalBytes: the same and no lock; a freed or made-up handle
// gives nothing and a size of 0.
TEST(GlobalMemory, LockWithSizeCountsALock) {
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GMEM_MOVEABLE, 27);
  std::size_t size = 99;
  void* p = plat::GlobalLock(h, &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 27u);
  EXPECT_EQ(p, plat::GlobalLock(h));
  EXPECT_EQ(plat::GlobalLockCount(h), 2u);
  // Read without a lock: the same bytes and size, the count as it was.
  size = 0;
  EXPECT_EQ(plat::GlobalBytes(h, &size), p);
  EXPECT_EQ(size, 27u);
  EXPECT_EQ(plat::GlobalLockCount(h), 2u);
  EXPECT_TRUE(plat::GlobalUnlock(h));
  EXPECT_FALSE(plat::GlobalUnlock(h));
  EXPECT_EQ(plat::GlobalFree(h), plat::HGLOBAL(0));
  size = 99;
  EXPECT_EQ(plat::GlobalLock(h, &size), nullptr);
  EXPECT_EQ(size, 0u);
  size = 99;
  EXPECT_EQ(plat::GlobalLock(plat::HGLOBAL(0x12345), &size), nullptr);
  EXPECT_EQ(size, 0u);
}

// Threads making, locking, resizing and freeing blocks side by side, and
// locking blocks they share: each block keeps its own bytes, a freed handle
// stays dead, lock counts add up and every block is accounted for.
// Blocks made on one thread and freed on another reuse the freed slots: the
// table does not grow while the number of live blocks stays the same.
TEST(GlobalMemory, BlocksFreedByAnotherThreadGiveBackTheirSlots) {
  constexpr int kBlocks = 2000;
  std::vector<HGLOBAL> made(kBlocks);
  auto round = [&] {
    std::thread maker([&] {
      for (HGLOBAL& h : made) h = GlobalAlloc(GHND, 16);
    });
    maker.join();
    for (HGLOBAL& h : made) {
      EXPECT_NE(h, 0u);
      EXPECT_EQ(GlobalFree(h), 0u);
    }
  };
  round();
  const std::size_t slots = GlobalTableSlots();
  for (int r = 0; r < 20; ++r) round();
  // A new thread may still take a fresh run of its own now and then.
  EXPECT_LE(GlobalTableSlots(), slots + 64 * 16);
}

TEST(GlobalMemory, ThreadsUseTheTableSideBySide) {
  const std::size_t before = GlobalLiveCount();
  constexpr int kThreads = 8, kRounds = 3000, kShared = 32;
  std::vector<HGLOBAL> shared;
  for (int i = 0; i < kShared; ++i) {
    shared.push_back(GlobalAlloc(GHND, 4));
    std::memcpy(GlobalLock(shared.back()), &i, 4);
    GlobalUnlock(shared.back());
  }
  std::atomic<int> faults{0};
  auto work = [&](int id) {
    std::vector<std::pair<HGLOBAL, std::uint32_t>> mine;  // a block, the word it holds
    for (int r = 0; r < kRounds; ++r) {
      const std::uint32_t word = std::uint32_t(id) << 24 | std::uint32_t(r);
      HGLOBAL h = GlobalAllocFrom(GMEM_MOVEABLE, 4 + r % 40, &word, 4);
      if (!h) {
        ++faults;
        continue;
      }
      mine.emplace_back(h, word);
      HGLOBAL s = shared[std::size_t(r % kShared)];
      std::uint32_t v = 0;
      std::size_t size = 0;
      if (void* p = GlobalLock(s, &size)) std::memcpy(&v, p, 4);
      if (size != 4 || v != std::uint32_t(r % kShared)) ++faults;
      if (r % 7 == 0 && GlobalReAlloc(mine.front().first, 200, GHND) != mine.front().first) ++faults;
      if (mine.size() > 20 || r % 3 == 0) {
        auto [old, w] = mine.front();
        mine.erase(mine.begin());
        std::uint32_t got = 0;
        if (void* p = GlobalLock(old)) std::memcpy(&got, p, 4);
        GlobalUnlock(old);
        if (got != w || GlobalFree(old) != 0 || GlobalIsValid(old) || GlobalFree(old) != old) ++faults;
      }
      GlobalUnlock(s);
    }
    for (auto [h, w] : mine) {
      std::uint32_t got = 0;
      if (void* p = GlobalLock(h)) std::memcpy(&got, p, 4);
      if (got != w || GlobalUnlock(h) || GlobalFree(h) != 0) ++faults;
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id) threads.emplace_back(work, id);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);
  for (HGLOBAL h : shared) {
    EXPECT_EQ(GlobalLockCount(h), 0u);
    EXPECT_EQ(GlobalFree(h), 0u);
  }
  EXPECT_EQ(GlobalLiveCount(), before);
}
