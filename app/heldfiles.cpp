#include "app/heldfiles.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/bytes.h"
#include "platform/ipc.h"
#include "platform/process.h"

namespace heldfiles {
namespace {

constexpr char kTableFile[] = "held.tbl";
constexpr char kMagic[4] = {'T', 'H', 'L', 'D'};

// This process's holders and their files. Never destroyed: designs closed
// as the program ends let go of their files after the other statics went.
std::map<const void*, std::string>& Mine() {
  static auto* mine = new std::map<const void*, std::string>;
  return *mine;
}

bool Live(const Entry& e) {
  std::uint64_t started = 0;
  if (!plat::IsProcessAlive(e.pid, &started)) return false;
  // A number taken again by another process after the copy ended.
  return e.started == 0 || started == 0 || started == e.started;
}

// The running copies but this one that the table says hold the file, each once.
std::vector<int> HoldersIn(const std::vector<std::uint8_t>& bytes, const std::string& canonical) {
  const int self = int(::getpid());
  std::vector<int> pids;
  for (const Entry& e : ParseTable(bytes))
    if (e.pid != self && e.path == canonical && Live(e) && std::find(pids.begin(), pids.end(), e.pid) == pids.end())
      pids.push_back(e.pid);
  return pids;
}

// The lock is tried only this long: a copy that stopped while it held the
// table never holds up an open, a save or a close.
constexpr int kLockTryMs = 150;
constexpr int kReadTryMs = 20;

// This copy's entries changed since the table last took them.
bool g_pending = false;
// When Flush last looked at the table.
std::chrono::steady_clock::time_point g_checked;

// Read once per process (a forked child reads its own).
std::uint64_t OwnStartTime() {
  static int pid = 0;
  static std::uint64_t started = 0;
  if (pid != int(::getpid())) {
    pid = int(::getpid());
    started = plat::ProcessStartTime(pid);
  }
  return started;
}

// Makes the table list exactly this copy's files beside the live entries of the
// others; false (nothing to write) when it does already, whole and without the
// entries of copies that ended, so that copies checking it never rewrite it in turn.
bool Update(std::vector<std::uint8_t>& bytes) {
  const int self = int(::getpid());
  const std::uint64_t started = OwnStartTime();
  std::vector<Entry> table = ParseTable(bytes);
  std::vector<Entry> kept;
  std::vector<std::string> listed, wanted;
  bool stale = false;
  for (Entry& e : table) {
    if (e.pid == self) {
      if (e.started == started) listed.push_back(e.path);
      else stale = true;
    } else if (Live(e)) {
      kept.push_back(e);
    } else {
      stale = true;
    }
  }
  for (const auto& [who, file] : Mine()) wanted.push_back(file);
  std::sort(listed.begin(), listed.end());
  std::sort(wanted.begin(), wanted.end());
  if (!stale && listed == wanted && MakeTable(table) == bytes) return false;
  for (const auto& [who, file] : Mine()) kept.push_back({self, started, file});
  bytes = MakeTable(kept);
  return true;
}

// Puts this copy's entries into the table when the lock comes within waitMs;
// else they stay pending for a later try. The table is written only when it changes.
void Record(int waitMs) {
  plat::SharedLock lock("held", waitMs, plat::SharedScope::User);
  if (!lock.locked()) {
    g_pending = true;
    return;
  }
  g_pending = !plat::UpdateSharedFile(kTableFile, kMaxTable, Update, plat::SharedScope::User);
  g_checked = std::chrono::steady_clock::now();
}

}  // namespace

std::string Canonical(const std::string& path) {
  if (path.empty()) return {};
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string r = real;
  std::free(real);
  return r;
}

std::vector<Entry> ParseTable(const std::vector<std::uint8_t>& b) {
  std::vector<Entry> out;
  if (b.size() < 12 || std::string_view(reinterpret_cast<const char*>(b.data()), 4) != std::string_view(kMagic, 4) ||
      plat::GetU32(b.data() + 4) != 1)
    return out;
  const std::uint32_t count = plat::GetU32(b.data() + 8);
  std::size_t pos = 12;
  for (std::uint32_t i = 0; i < count && out.size() < kMaxEntries; ++i) {
    if (b.size() - pos < 14) break;
    Entry e;
    e.pid = int(plat::GetU32(b.data() + pos));
    e.started = std::uint64_t(plat::GetU32(b.data() + pos + 4)) | std::uint64_t(plat::GetU32(b.data() + pos + 8)) << 32;
    const std::size_t length = std::size_t(b[pos + 12]) | std::size_t(b[pos + 13]) << 8;
    pos += 14;
    if (e.pid <= 0 || length == 0 || length > kMaxPath || b.size() - pos < length) break;
    e.path.assign(reinterpret_cast<const char*>(b.data() + pos), length);
    pos += length;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<std::uint8_t> MakeTable(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> b(kMagic, kMagic + 4);
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  u32(1);
  std::uint32_t count = 0;
  const std::size_t countAt = b.size();
  u32(0);
  for (const Entry& e : entries) {
    if (e.pid <= 0 || e.path.empty() || e.path.size() > kMaxPath || count >= kMaxEntries) continue;
    u32(std::uint32_t(e.pid));
    u32(std::uint32_t(e.started));
    u32(std::uint32_t(e.started >> 32));
    b.push_back(std::uint8_t(e.path.size()));
    b.push_back(std::uint8_t(e.path.size() >> 8));
    b.insert(b.end(), e.path.begin(), e.path.end());
    ++count;
  }
  plat::PutU32(b.data() + countAt, count);
  return b;
}

std::string Held(const void* holder) {
  const auto it = Mine().find(holder);
  return it == Mine().end() ? std::string() : it->second;
}

void Hold(const void* holder, const std::string& path) {
  auto& mine = Mine();
  const std::string canonical = Canonical(path);
  if (canonical.empty()) {
    if (mine.erase(holder) == 0 && !g_pending) return;
  } else {
    const auto [at, added] = mine.try_emplace(holder, canonical);
    if (!added) {
      if (at->second == canonical && !g_pending) return;
      at->second = canonical;
    }
  }
  Record(kLockTryMs);
}

std::vector<int> Claim(const void* holder, const std::string& path) {
  const std::string canonical = Canonical(path);
  if (canonical.empty()) return {};
  std::vector<int> pids;
  const auto others = [&](const std::vector<std::uint8_t>& bytes) {
    pids = HoldersIn(bytes, canonical);
    return !pids.empty();
  };
  plat::SharedLock lock("held", kLockTryMs, plat::SharedScope::User);
  if (!lock.locked()) {
    // A copy that stopped while it held the lock: read as it is, and hold later.
    std::vector<std::uint8_t> bytes;
    plat::ReadSharedFile(kTableFile, bytes, kMaxTable, plat::SharedScope::User);
    if (others(bytes)) return pids;
    Mine()[holder] = canonical;
    g_pending = true;
    return {};
  }
  const bool written = plat::UpdateSharedFile(
      kTableFile, kMaxTable,
      [&](std::vector<std::uint8_t>& bytes) {
        if (others(bytes)) return false;
        Mine()[holder] = canonical;
        return Update(bytes);
      },
      plat::SharedScope::User);
  if (!pids.empty()) return pids;
  // A table that cannot be read or written: the hold goes in when it can.
  Mine()[holder] = canonical;
  g_pending = !written;
  g_checked = std::chrono::steady_clock::now();
  return {};
}

void Flush() {
  if (!g_pending) {
    if (Mine().empty()) return;
    if (std::chrono::steady_clock::now() - g_checked < std::chrono::milliseconds(kCheckMs)) return;
  }
  Record(0);
}

std::vector<int> OtherHolders(const std::string& path) {
  const std::string canonical = Canonical(path);
  if (canonical.empty()) return {};
  Flush();
  // Read under the lock, as it is written in place; a copy that keeps the lock
  // longer than a change takes is not waited for.
  plat::SharedLock lock("held", kReadTryMs, plat::SharedScope::User);
  std::vector<std::uint8_t> bytes;
  plat::ReadSharedFile(kTableFile, bytes, kMaxTable, plat::SharedScope::User);
  return HoldersIn(bytes, canonical);
}

}  // namespace heldfiles
