/*
 * Keeps a shared table of published top-level windows in a file of the shared folder, and carries
 * fixed-size request and answer messages between processes of the same user over per-process Unix
 * stream sockets. PublishWindows, ReadPublishedWindows and DropEntriesOf each take the "windows"
 * shared lock, parse the table, filter it and write it back through MakeTable. A receiver opens
 * its listening socket with OpenMessageServer, takes requests with TakeRemoteRequest and answers
 * each with AnswerRemoteRequest, which closes the connection. A sender's SendOnce connects, writes
 * a 32-byte request and waits for a 16-byte answer, running serve() meanwhile and leaving its
 * failure reason in a thread-local value.
 */
#include "platform/remote.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/ipc.h"
#include "platform/process.h"

namespace plat {
namespace {

// Table file "windows.tbl": "TWIN", u32 version 1, u32 count, then per entry u32 pid,
// u32 window, u8 class length, the class, u8 title length, the title.
constexpr char kTableFile[] = "windows.tbl";
// Size limit passed to every ReadSharedFile of the table.
constexpr std::size_t kMaxTableFile = 1u << 20;
// ParseTable stops after this many entries, and PublishWindows adds no new ones once the kept list
// holds this many.
constexpr std::size_t kMaxEntries = 4096;
constexpr std::uint32_t kRequestMagic = 0x534D5754;  // "TWMS"
constexpr std::uint32_t kAnswerMagic = 0x414D5754;   // "TWMA"
// Request layout: magic at 0, window at 4, message at 8, bytes 12 to 15 left zero, wParam at 16,
// lParam at 24.
constexpr std::size_t kRequestSize = 32;
// Answer layout: magic at 0, bytes 4 to 7 left zero, result at 8.
constexpr std::size_t kAnswerSize = 16;

// All integers in the file and on the wire are written low byte first, whatever the host order;
// Put32(b, 1) appends 01 00 00 00.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(p[i]) << (8 * i);
  return v;
}
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[i]) << (8 * i);
  return v;
}

// A wrong header or version gives an empty list; a truncated or invalid entry ends parsing, and
// the entries before it are kept.
std::vector<PublishedWindow> ParseTable(const std::vector<std::uint8_t>& b) {
  std::vector<PublishedWindow> out;
  if (b.size() < 12 || std::memcmp(b.data(), "TWIN", 4) != 0 || Get32(b.data() + 4) != 1) return out;
  std::uint32_t count = Get32(b.data() + 8);
  std::size_t pos = 12;
  for (std::uint32_t i = 0; i < count && out.size() < kMaxEntries; ++i) {
    // pos is only advanced after a size check, so it never passes b.size() and the subtraction
    // cannot wrap; the 9 bytes are pid, window and the class length.
    if (b.size() - pos < 9) break;
    PublishedWindow w;
    w.pid = int(Get32(b.data() + pos));
    w.window = Get32(b.data() + pos + 4);
    std::size_t len = b[pos + 8];
    pos += 9;
    // The +1 also requires the title's length byte that follows the class.
    if (b.size() - pos < len + 1) break;
    w.className.assign(reinterpret_cast<const char*>(b.data() + pos), len);
    pos += len;
    len = b[pos++];
    // An empty title ends parsing, since PublishWindows never writes one.
    if (len == 0 || b.size() - pos < len) break;
    w.title.assign(reinterpret_cast<const char*>(b.data() + pos), len);
    pos += len;
    // Values of 2^31 and above turn negative through int(), so they end parsing here as well.
    if (w.pid <= 0) break;
    out.push_back(std::move(w));
  }
  return out;
}

// Lengths are stored in one byte each, so class and title must be at most 255 bytes;
// PublishWindows enforces this, and the other writers only rewrite entries that ParseTable has
// already read.
std::vector<std::uint8_t> MakeTable(const std::vector<PublishedWindow>& ws) {
  std::vector<std::uint8_t> b = {'T', 'W', 'I', 'N'};
  Put32(b, 1);
  Put32(b, std::uint32_t(ws.size()));
  for (const PublishedWindow& w : ws) {
    Put32(b, std::uint32_t(w.pid));
    Put32(b, w.window);
    b.push_back(std::uint8_t(w.className.size()));
    b.insert(b.end(), w.className.begin(), w.className.end());
    b.push_back(std::uint8_t(w.title.size()));
    b.insert(b.end(), w.title.begin(), w.title.end());
  }
  return b;
}

// Empty when there is no shared folder, or when the path plus its terminating zero would not fit
// in sun_path.
std::string SocketPath(int pid) {
  std::string dir = GetSharedFolder();
  if (dir.empty()) return {};
  std::string path = dir + "w" + std::to_string(pid) + ".sock";
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
  return path;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  if (path.empty()) return false;
  // Zeroing the whole address keeps sun_path zero-terminated, because SocketPath keeps the path
  // shorter than the field.
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

bool PeerIsUs(int fd, int* pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // SO_PEERCRED reports the credentials the peer had when it connected or listened.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  // The pid is stored even when the user check below fails.
  if (pid) *pid = cred.pid;
  return cred.uid == ::geteuid();
}

// Reads exactly n bytes within the time limit (ms); false on end, error or time-out.
bool ReadFully(int fd, std::uint8_t* p, std::size_t n, int ms) {
  // One deadline covers all partial reads, so ms bounds the whole read rather than each recv.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::size_t done = 0;
  while (done < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left < 0) return false;
    pollfd pf{fd, POLLIN, 0};
    int r = ::poll(&pf, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    // MSG_DONTWAIT keeps a wake-up with no data from blocking; EAGAIN goes back to poll under the
    // same deadline.
    ssize_t k = ::recv(fd, p + done, n - done, MSG_DONTWAIT);
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (k <= 0) return false;
    done += std::size_t(k);
  }
  return true;
}

bool SendFully(int fd, const std::uint8_t* p, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of SIGPIPE. There is no time
    // limit: on a connection from accept4 without SOCK_NONBLOCK, send waits until the peer makes
    // room.
    ssize_t k = ::send(fd, p + done, n - done, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    done += std::size_t(k);
  }
  return true;
}

// Process-wide listening socket; pid records which process opened it, so a forked child treats the
// inherited one as not open.
struct Server {
  std::mutex mutex;
  int fd = -1;
  int pid = 0;
  std::string path;
};
Server& TheServer() {
  static Server s;
  return s;
}

}  // namespace

bool PublishWindows(const std::vector<PublishedWindow>& windows) {
  SharedLock lock("windows");
  if (!lock.locked()) return false;
  std::vector<std::uint8_t> b;
  std::vector<PublishedWindow> table;
  // A missing or unreadable file gives an empty table, so the first publish creates the file.
  if (ReadSharedFile(kTableFile, b, kMaxTableFile)) table = ParseTable(b);
  int self = int(::getpid());
  std::vector<PublishedWindow> kept;
  for (PublishedWindow& w : table)
    if (w.pid != self && IsProcessAlive(w.pid)) kept.push_back(std::move(w));
  for (const PublishedWindow& w : windows) {
    if (w.title.empty() || w.title.size() > 255 || kept.size() >= kMaxEntries) continue;
    PublishedWindow e = w;
    e.pid = self;
    // An overlong class name is cleared rather than dropping the window.
    if (e.className.size() > 255) e.className.clear();
    kept.push_back(std::move(e));
  }
  // Written while the lock is still held, so no other publish can slip in between this read and
  // the write.
  return WriteSharedFile(kTableFile, MakeTable(kept));
}

std::vector<PublishedWindow> ReadPublishedWindows() {
  SharedLock lock("windows");
  if (!lock.locked()) return {};
  std::vector<std::uint8_t> b;
  if (!ReadSharedFile(kTableFile, b, kMaxTableFile)) return {};
  std::vector<PublishedWindow> table = ParseTable(b), live;
  for (PublishedWindow& w : table) {
    struct stat st;
    std::string sock = SocketPath(w.pid);
    // An entry survives only if its process runs and its socket file exists as a socket.
    if (IsProcessAlive(w.pid) && !sock.empty() && ::lstat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      live.push_back(std::move(w));
  }
  // The file is rewritten only when something was dropped.
  if (live.size() != table.size()) WriteSharedFile(kTableFile, MakeTable(live));
  return live;
}

int OpenMessageServer() {
  Server& s = TheServer();
  std::lock_guard<std::mutex> guard(s.mutex);
  int self = int(::getpid());
  // Later calls in the same process return the same socket.
  if (s.fd >= 0 && s.pid == self) return s.fd;
  if (s.fd >= 0) ::close(s.fd);  // inherited over a fork: not ours
  s.fd = -1;
  std::string path = SocketPath(self);
  sockaddr_un addr;
  if (!MakeAddress(path, addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());  // left by a dead process with our pid
  // Mode 0600 limits connecting to the owner. On any failure s.fd stays -1, so a later call tries
  // again.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  s.fd = fd;
  s.pid = self;
  s.path = path;
  return fd;
}

void CloseMessageServer() {
  Server& s = TheServer();
  std::lock_guard<std::mutex> guard(s.mutex);
  if (s.fd < 0) return;
  ::close(s.fd);
  // Only the opening process removes the socket file, so a child closing its inherited copy leaves
  // the parent's file alone.
  if (s.pid == int(::getpid())) ::unlink(s.path.c_str());
  s.fd = -1;
}

int MessageServerFd() {
  Server& s = TheServer();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.pid == int(::getpid()) ? s.fd : -1;
}

bool TakeRemoteRequest(RemoteRequest& req) {
  int server = MessageServerFd();
  if (server < 0) return false;
  for (;;) {
    // The listening socket is non-blocking, so with nothing queued accept4 fails with EAGAIN and
    // the function returns false.
    int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return false;
    }
    int pid = 0;
    std::uint8_t b[kRequestSize];
    // A connected sender has up to 2000 ms to deliver its 32 bytes, and the caller waits that
    // long. Rejected connections are closed, and the loop moves on to the next.
    if (!PeerIsUs(fd, &pid) || !ReadFully(fd, b, sizeof b, 2000) || Get32(b) != kRequestMagic) {
      ::close(fd);
      continue;
    }
    // A sender that stopped waiting has closed its end: its request is void.
    pollfd hup{fd, POLLRDHUP, 0};
    // A zero timeout only checks the current state; POLLRDHUP reports that the sender shut down
    // its writing side.
    if (::poll(&hup, 1, 0) > 0 && (hup.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      ::close(fd);
      continue;
    }
    req.window = Get32(b + 4);
    req.message = Get32(b + 8);
    req.wParam = Get64(b + 16);
    req.lParam = std::int64_t(Get64(b + 24));
    // The request now owns the connection. Until AnswerRemoteRequest closes it, the sender keeps
    // waiting, up to its own timeout.
    req.fd = fd;
    req.pid = pid;
    return true;
  }
}

void AnswerRemoteRequest(RemoteRequest& req, std::int64_t result) {
  // A request already answered has fd -1, so a second answer does nothing.
  if (req.fd < 0) return;
  std::uint8_t b[kAnswerSize] = {};
  Put32(b, kAnswerMagic);
  Put64(b + 8, std::uint64_t(result));
  // A failed send is ignored; the connection is closed either way.
  SendFully(req.fd, b, sizeof b);
  ::close(req.fd);
  req.fd = -1;
}

namespace {

// Each thread keeps its own last failure.
thread_local RemoteFailure t_lastFailure = RemoteFailure::None;

// Takes the entries of pid out of the table: nobody listens on its channel.
void DropEntriesOf(int pid) {
  SharedLock lock("windows");
  if (!lock.locked()) return;
  std::vector<std::uint8_t> b;
  if (!ReadSharedFile(kTableFile, b, kMaxTableFile)) return;
  std::vector<PublishedWindow> table = ParseTable(b), kept;
  for (PublishedWindow& w : table)
    if (w.pid != pid) kept.push_back(std::move(w));
  // Rewritten only when the pid had entries.
  if (kept.size() != table.size()) WriteSharedFile(kTableFile, MakeTable(kept));
}

bool SendOnce(int pid, std::uint32_t window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
              std::int64_t* result, const std::function<void()>& serve, int timeoutMs, RemoteFailure& why) {
  // why moves with the stages: NoChannel until the peer is verified, Dropped from then on,
  // NoAnswer when the deadline passes, and None only on success.
  if (result) *result = 0;
  using Clock = std::chrono::steady_clock;
  const bool limited = timeoutMs >= 0;
  // With no limit, end is never read, because left() returns the slice as it is.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  // Milliseconds left of the wait, at most `slice`; -1 once the time is up.
  auto left = [&](int slice) -> int {
    if (!limited) return slice;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (ms <= 0) return -1;
    // With 30 ms left, left(50) gives 30 and left(10) gives 10; once no time is left it gives -1.
    return int(std::min<long long>(ms, slice));
  };
  why = RemoteFailure::NoChannel;
  sockaddr_un addr;
  if (pid <= 0 || !MakeAddress(SocketPath(pid), addr)) return false;
  // Non-blocking throughout: a receiver that stopped, its queue of connections full,
  // must not hold us.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  auto fail = [&] {
    ::close(fd);
    return false;
  };
  for (;;) {
    // For a non-blocking Unix socket whose listener's queue is full, connect fails with EAGAIN and
    // is retried below.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    if (errno == EINTR) continue;
    // ENOENT means no socket file; ECONNREFUSED means a file that nobody listens on.
    if (errno == ECONNREFUSED || errno == ENOENT) {
      // A channel left behind by a process that ended: its windows are gone.
      DropEntriesOf(pid);
      return fail();
    }
    if (errno != EAGAIN) return fail();
    const int wait = left(10);
    if (wait < 0) {
      why = RemoteFailure::NoAnswer;
      return fail();
    }
    // Requests to this process are served between connect retries.
    if (serve) serve();
    ::poll(nullptr, 0, wait);
  }
  int peer = 0;
  // The peer must run as our user and be exactly the pid whose socket was named; anything else
  // fails as NoChannel.
  if (!PeerIsUs(fd, &peer) || peer != pid) return fail();
  why = RemoteFailure::Dropped;
  std::uint8_t b[kRequestSize] = {};
  Put32(b, kRequestMagic);
  Put32(b + 4, window);
  Put32(b + 8, message);
  Put64(b + 16, wParam);
  Put64(b + 24, std::uint64_t(lParam));
  for (std::size_t done = 0; done < sizeof b;) {
    ssize_t k = ::send(fd, b + done, sizeof b - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k > 0) {
      done += std::size_t(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    // Any send error other than EAGAIN fails as Dropped.
    if (k == 0 || errno != EAGAIN) return fail();
    const int wait = left(50);
    if (wait < 0) {
      why = RemoteFailure::NoAnswer;
      return fail();
    }
    pollfd pf{fd, POLLOUT, 0};
    ::poll(&pf, 1, wait);
  }
  std::uint8_t a[kAnswerSize];
  std::size_t got = 0;
  bool ok = false;
  for (;;) {
    const int wait = left(50);
    if (wait < 0) {
      why = RemoteFailure::NoAnswer;  // taken as hung
      break;
    }
    // poll ignores a negative descriptor, so without serve, or with no server open, only the
    // connection is watched.
    pollfd pf[2] = {{fd, POLLIN, 0}, {serve ? MessageServerFd() : -1, POLLIN, 0}};
    int n = ::poll(pf, 2, wait);
    if (n < 0 && errno != EINTR) break;
    // POLLHUP and POLLERR are passed on to recv, where end of stream or an error shows as k <= 0.
    if (n > 0 && (pf[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = ::recv(fd, a + got, sizeof a - got, MSG_DONTWAIT);
      if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (k <= 0) break;  // the owner died or dropped us
      got += std::size_t(k);
      if (got == sizeof a) {
        // A full answer with the wrong magic fails with why still Dropped.
        ok = Get32(a) == kAnswerMagic;
        break;
      }
      continue;
    }
    // Reached on a poll time-out, on a request to our server, or on EINTR, so serve runs at least
    // every 50 ms.
    if (serve) serve();
  }
  ::close(fd);
  // On failure *result keeps the 0 set at the start.
  if (ok && result) *result = std::int64_t(Get64(a + 8));
  if (ok) why = RemoteFailure::None;
  return ok;
}

}  // namespace

bool SendRemoteMessage(int pid, std::uint32_t window, std::uint32_t message, std::uint64_t wParam,
                       std::int64_t lParam, std::int64_t* result, const std::function<void()>& serve,
                       int timeoutMs) {
  RemoteFailure why = RemoteFailure::None;
  const bool ok = SendOnce(pid, window, message, wParam, lParam, result, serve, timeoutMs, why);
  // Set last: the messages served meanwhile may have sent their own.
  t_lastFailure = why;
  return ok;
}

RemoteFailure LastRemoteFailure() { return t_lastFailure; }

}  // namespace plat
