#include "platform/gmem.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace plat {
namespace {

// A handle is (generation << kIndexBits) | (index + 1); a freed slot bumps its
// generation, so a stale handle never names a later block. A slot whose
// generation has gone round is kept out of reuse while fresh slots last,
// until more than kRetiredKept others have gone round after it: however often
// a slot is reused, its stale handles stay dead through at least that many
// blocks freed after them.
constexpr unsigned kIndexBits = 22;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenMask = (1u << (32 - kIndexBits)) - 1;
constexpr std::size_t kMaxBlock = std::size_t(1) << 40;
constexpr std::size_t kRetiredKept = std::size_t(1) << 20;

// A block's slot. Found without a lock: `handle` tells whether it is live
// (0 when free) and is set last when a block is made there. `gen` belongs
// to whoever holds the free slot.
struct Slot {
  std::atomic<std::uint32_t> handle{0};
  std::atomic<std::uint8_t*> data{nullptr};
  std::atomic<std::size_t> size{0};
  std::atomic<unsigned> locks{0};
  std::atomic<unsigned> flags{0};
  std::uint32_t gen = 1;
};

// Slots live in chunks that never move, made as the table grows.
constexpr unsigned kChunkBits = 12;
constexpr std::uint32_t kChunkSlots = 1u << kChunkBits;
constexpr std::uint32_t kChunks = (kIndexMask + kChunkSlots - 1) / kChunkSlots;
// Fresh slots go to a shard in runs of this many neighbours.
constexpr std::uint32_t kRun = 64;
// Threads share the free slots in a few shards, each with its lock: threads
// making and freeing blocks side by side seldom wait for one another.
constexpr unsigned kShards = 16;

struct alignas(64) Shard {
  std::mutex mu;
  std::vector<std::uint32_t> freeList;  // slot positions (index - 1)
  std::uint32_t next = 0, end = 0;      // the fresh run being handed out
  std::ptrdiff_t live = 0;              // blocks made less blocks freed here
};

struct Table {
  std::atomic<Slot*> chunks[kChunks] = {};
  std::atomic<std::uint32_t> fresh{0};  // slot positions handed out in runs
  Shard shards[kShards];
  // Slots whose generation has gone round, the longest kept out first.
  std::mutex retiredMu;
  std::deque<std::uint32_t> retired;
  std::atomic<std::size_t> retiredCount{0};

  // The slot at a position (its chunk made where missing); null when out of memory.
  Slot* At(std::uint32_t pos) {
    std::atomic<Slot*>& c = chunks[pos >> kChunkBits];
    Slot* chunk = c.load(std::memory_order_acquire);
    if (!chunk) {
      Slot* made = new (std::nothrow) Slot[kChunkSlots];
      if (!made) return nullptr;
      if (c.compare_exchange_strong(chunk, made, std::memory_order_acq_rel))
        chunk = made;
      else
        delete[] made;  // another thread's is there
    }
    return &chunk[pos & (kChunkSlots - 1)];
  }

  // The live slot a handle names; null for a free slot or an unknown handle.
  Slot* Find(HGLOBAL h) const {
    const std::uint32_t idx = h & kIndexMask;
    if (idx == 0) return nullptr;
    const std::uint32_t pos = idx - 1;
    Slot* chunk = chunks[pos >> kChunkBits].load(std::memory_order_acquire);
    if (!chunk) return nullptr;
    Slot& s = chunk[pos & (kChunkSlots - 1)];
    return s.handle.load(std::memory_order_acquire) == h ? &s : nullptr;
  }
};

Table& table() {
  static Table* t = new Table;  // never destroyed: blocks may be freed during exit
  return *t;
}

// The calling thread's shard (threads take them in turn).
Shard& MyShard(Table& t) {
  static std::atomic<unsigned> turn{0};
  thread_local unsigned mine = turn.fetch_add(1, std::memory_order_relaxed) % kShards;
  return t.shards[mine];
}

std::uint8_t* allocBytes(std::size_t bytes, bool zero) {
  std::size_t n = bytes ? bytes : 1;
  void* p = zero ? std::calloc(n, 1) : std::malloc(n);
  return static_cast<std::uint8_t*>(p);
}

// Moves up to a run of free slots from another shard into sh (held), without
// waiting on a busy shard. False when none was moved.
bool StealFreed(Table& t, Shard& sh) {
  for (Shard& other : t.shards) {
    if (&other == &sh || !other.mu.try_lock()) continue;
    std::lock_guard lock(other.mu, std::adopt_lock);
    const std::size_t n = std::min<std::size_t>(other.freeList.size(), kRun);
    if (n == 0) continue;
    sh.freeList.insert(sh.freeList.end(), other.freeList.end() - std::ptrdiff_t(n), other.freeList.end());
    other.freeList.resize(other.freeList.size() - n);
    return true;
  }
  return false;
}

// The slot kept out of reuse the longest; false when none is.
bool TakeRetired(Table& t, std::uint32_t& pos) {
  std::lock_guard lock(t.retiredMu);
  if (t.retired.empty()) return false;
  pos = t.retired.front();
  t.retired.pop_front();
  t.retiredCount.store(t.retired.size(), std::memory_order_relaxed);
  return true;
}

// A free slot position for a new block, from the shard's free slots, its
// fresh run or a new run; from another shard's free slots when the table is
// full; the slot kept out of reuse the longest when too many are or none
// is left otherwise. False when there is none.
bool TakePosition(Table& t, Shard& sh, std::uint32_t& pos) {
  {
    std::lock_guard lock(sh.mu);
    if (!sh.freeList.empty()) {
      pos = sh.freeList.back();
      sh.freeList.pop_back();
      ++sh.live;
      return true;
    }
    // Slots other threads freed come before fresh ones, so that blocks made
    // on one thread and freed on another do not grow the table for ever.
    if (sh.next == sh.end && StealFreed(t, sh)) {
      pos = sh.freeList.back();
      sh.freeList.pop_back();
      ++sh.live;
      return true;
    }
    if (sh.next == sh.end && t.retiredCount.load(std::memory_order_relaxed) > kRetiredKept &&
        TakeRetired(t, pos)) {
      ++sh.live;
      return true;
    }
    if (sh.next == sh.end) {
      std::uint32_t run = t.fresh.load(std::memory_order_relaxed);
      while (run < kIndexMask && !t.fresh.compare_exchange_weak(run, run + kRun, std::memory_order_relaxed)) {
      }
      if (run < kIndexMask) {
        sh.next = run;
        sh.end = std::min(run + kRun, kIndexMask);
      }
    }
    if (sh.next != sh.end) {
      pos = sh.next++;
      ++sh.live;
      return true;
    }
  }
  for (Shard& other : t.shards) {
    if (&other == &sh) continue;
    std::lock_guard lock(other.mu);
    if (other.freeList.empty()) continue;
    pos = other.freeList.back();
    other.freeList.pop_back();
    ++other.live;
    return true;
  }
  if (TakeRetired(t, pos)) {
    std::lock_guard lock(sh.mu);
    ++sh.live;
    return true;
  }
  return false;
}

void GivePosition(Shard& sh, std::uint32_t pos, bool made) {
  std::lock_guard lock(sh.mu);
  sh.freeList.push_back(pos);
  if (made) --sh.live;
}

// A freed slot whose generation has gone round: out of reuse for now.
void RetirePosition(Table& t, Shard& sh, std::uint32_t pos) {
  {
    std::lock_guard lock(sh.mu);
    --sh.live;
  }
  std::lock_guard lock(t.retiredMu);
  t.retired.push_back(pos);
  t.retiredCount.store(t.retired.size(), std::memory_order_relaxed);
}

// A new block's handle for the bytes p (freed here when none is left).
HGLOBAL Insert(std::uint8_t* p, std::size_t bytes, unsigned flags) {
  Table& t = table();
  Shard& sh = MyShard(t);
  std::uint32_t pos = 0;
  Slot* s = nullptr;
  if (TakePosition(t, sh, pos)) {
    s = t.At(pos);
    if (!s) GivePosition(sh, pos, true);
  }
  if (!s) {
    std::free(p);
    return 0;
  }
  s->data.store(p, std::memory_order_relaxed);
  s->size.store(bytes, std::memory_order_relaxed);
  s->flags.store(flags, std::memory_order_relaxed);
  s->locks.store(0, std::memory_order_relaxed);
  const HGLOBAL h = (s->gen << kIndexBits) | (pos + 1);
  s->handle.store(h, std::memory_order_release);
  return h;
}

}  // namespace

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes) {
  if (bytes > kMaxBlock) return 0;
  std::uint8_t* p = allocBytes(bytes, flags & GMEM_ZEROINIT);
  if (!p) return 0;
  return Insert(p, bytes, flags);
}

HGLOBAL GlobalAllocFrom(unsigned flags, std::size_t bytes, const void* src, std::size_t n) {
  if (bytes > kMaxBlock || n > bytes) return 0;
  std::uint8_t* p = allocBytes(bytes, false);
  if (!p) return 0;
  if (n) std::memcpy(p, src, n);
  std::memset(p + n, 0, (bytes ? bytes : 1) - n);
  return Insert(p, bytes, flags);
}

HGLOBAL GlobalReAlloc(HGLOBAL h, std::size_t bytes, unsigned flags) {
  if (bytes > kMaxBlock) return 0;
  Slot* s = table().Find(h);
  if (!s) return 0;
  std::uint8_t* old = s->data.load(std::memory_order_relaxed);
  const std::size_t had = s->size.load(std::memory_order_relaxed);
  auto* p = static_cast<std::uint8_t*>(std::realloc(old, bytes ? bytes : 1));
  if (!p) return 0;
  if (bytes > had && (flags & GMEM_ZEROINIT)) std::memset(p + had, 0, bytes - had);
  s->data.store(p, std::memory_order_relaxed);
  s->size.store(bytes, std::memory_order_relaxed);
  return h;
}

std::size_t GlobalSize(HGLOBAL h) {
  Slot* s = table().Find(h);
  return s ? s->size.load(std::memory_order_relaxed) : 0;
}

void* GlobalLock(HGLOBAL h) {
  std::size_t size = 0;
  return GlobalLock(h, &size);
}

void* GlobalLock(HGLOBAL h, std::size_t* size) {
  Slot* s = table().Find(h);
  *size = s ? s->size.load(std::memory_order_relaxed) : 0;
  if (!s) return nullptr;
  s->locks.fetch_add(1, std::memory_order_relaxed);
  return s->data.load(std::memory_order_relaxed);
}

const void* GlobalBytes(HGLOBAL h, std::size_t* size) {
  Slot* s = table().Find(h);
  *size = s ? s->size.load(std::memory_order_relaxed) : 0;
  return s ? s->data.load(std::memory_order_relaxed) : nullptr;
}

bool GlobalUnlock(HGLOBAL h) {
  Slot* s = table().Find(h);
  if (!s) return false;
  unsigned n = s->locks.load(std::memory_order_relaxed);
  do {
    if (n == 0) return false;
  } while (!s->locks.compare_exchange_weak(n, n - 1, std::memory_order_relaxed));
  return n - 1 != 0;
}

unsigned GlobalLockCount(HGLOBAL h) {
  Slot* s = table().Find(h);
  return s ? s->locks.load(std::memory_order_relaxed) : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Table& t = table();
  Slot* s = t.Find(h);
  // Taken off the table once, by one caller.
  std::uint32_t live = h;
  if (!s || !s->handle.compare_exchange_strong(live, 0, std::memory_order_acq_rel)) return h;
  std::free(s->data.load(std::memory_order_relaxed));
  s->data.store(nullptr, std::memory_order_relaxed);
  s->size.store(0, std::memory_order_relaxed);
  s->locks.store(0, std::memory_order_relaxed);
  s->gen = (s->gen + 1) & kGenMask;
  if (s->gen == 0) {
    s->gen = 1;
    RetirePosition(t, MyShard(t), (h & kIndexMask) - 1);
  } else {
    GivePosition(MyShard(t), (h & kIndexMask) - 1, true);
  }
  return 0;
}

HGLOBAL GlobalDuplicate(HGLOBAL h) {
  Slot* src = table().Find(h);
  if (!src) return 0;
  const std::size_t size = src->size.load(std::memory_order_relaxed);
  std::uint8_t* p = allocBytes(size, false);
  if (!p) return 0;
  std::memcpy(p, src->data.load(std::memory_order_relaxed), size);
  return Insert(p, size, src->flags.load(std::memory_order_relaxed));
}

bool GlobalIsValid(HGLOBAL h) { return table().Find(h) != nullptr; }

std::size_t GlobalTableSlots() {
  return std::min<std::size_t>(table().fresh.load(std::memory_order_relaxed), kIndexMask);
}

std::size_t GlobalLiveCount() {
  Table& t = table();
  std::ptrdiff_t live = 0;
  for (Shard& sh : t.shards) {
    std::lock_guard lock(sh.mu);
    live += sh.live;
  }
  return std::size_t(std::max<std::ptrdiff_t>(live, 0));
}

}  // namespace plat
