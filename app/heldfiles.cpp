#include "app/heldfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/bytes.h"
#include "platform/ipc.h"
#include "platform/remote.h"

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
  if (!plat::IsProcessAlive(e.pid)) return false;
  // A number taken again by another process after the copy ended.
  const std::uint64_t started = ProcessStartTime(e.pid);
  return e.started == 0 || started == 0 || started == e.started;
}

// The lock is tried only this long: a copy that stopped while it held the
// table never holds up an open, a save or a close.
constexpr int kLockTryMs = 150;
constexpr int kReadTryMs = 20;

// This copy's entries changed since the table last took them.
bool g_pending = false;

std::vector<Entry> ReadTable() {
  std::vector<std::uint8_t> b;
  if (!plat::ReadSharedFile(kTableFile, b, kMaxTable, plat::SharedScope::User)) return {};
  return ParseTable(b);
}

// Read once per process (a forked child reads its own).
std::uint64_t OwnStartTime() {
  static int pid = 0;
  static std::uint64_t started = 0;
  if (pid != int(::getpid())) {
    pid = int(::getpid());
    started = ProcessStartTime(pid);
  }
  return started;
}

// Puts this copy's entries into the table when the lock comes within waitMs;
// else they stay pending for a later try. The table is written only when it changes.
void Record(int waitMs) {
  plat::SharedLock lock("held", waitMs, plat::SharedScope::User);
  if (!lock.locked()) {
    g_pending = true;
    return;
  }
  const int self = int(::getpid());
  const auto change = [&](std::vector<std::uint8_t>& bytes) {
    std::vector<Entry> kept;
    for (Entry& e : ParseTable(bytes))
      if (e.pid != self && Live(e)) kept.push_back(std::move(e));
    for (const auto& [who, file] : Mine()) kept.push_back({self, OwnStartTime(), file});
    std::vector<std::uint8_t> after = MakeTable(kept);
    if (after == bytes) return false;
    bytes = std::move(after);
    return true;
  };
  g_pending = !plat::UpdateSharedFile(kTableFile, kMaxTable, change, plat::SharedScope::User);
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

std::uint64_t ProcessStartTime(int pid) {
  if (pid <= 0) return 0;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  char buf[1024];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf - 1)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (n <= 0) return 0;
  const std::string_view s(buf, std::size_t(n));
  // The name in parentheses may hold anything; the fields follow its last ')'.
  std::size_t at = s.rfind(')');
  if (at == std::string_view::npos) return 0;
  // The start time is the 20th field after the name.
  for (int field = 0; field < 20; ++field) {
    at = s.find(' ', at + 1);
    if (at == std::string_view::npos) return 0;
  }
  std::uint64_t v = 0;
  for (std::size_t i = at + 1; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + std::uint64_t(s[i] - '0');
  return v;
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

void Flush() {
  if (g_pending) Record(0);
}

std::vector<int> OtherHolders(const std::string& path) {
  const std::string canonical = Canonical(path);
  if (canonical.empty()) return {};
  Flush();
  // Read under the lock, as it is written in place; a copy that keeps the lock
  // longer than a change takes is not waited for.
  plat::SharedLock lock("held", kReadTryMs, plat::SharedScope::User);
  const int self = int(::getpid());
  std::vector<int> pids;
  for (const Entry& e : ReadTable())
    if (e.pid != self && e.path == canonical && Live(e) &&
        std::find(pids.begin(), pids.end(), e.pid) == pids.end())
      pids.push_back(e.pid);
  return pids;
}

}  // namespace heldfiles
