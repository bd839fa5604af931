#include "platform/process.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace plat {
namespace {

constexpr char kReadyVar[] = "TINDREL_READY_FD";

// The program file for a name: "X.EXE" stands for "X"; the exact name first, then any case.
std::string ResolveProgram(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  if (name.size() > 4 && EqualNoCaseAscii(name.substr(name.size() - 4), ".exe")) name.resize(name.size() - 4);
  if (name.empty()) return {};
  return FindFileNoCase(dir + name).value_or(std::string());
}

// A started program is waited for by a thread of its own, which collects it the
// moment it ends.
void CollectWhenEnded(pid_t pid) {
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: it is collected by whoever adopts it once we end.
  }
}

}  // namespace

bool ReadProcessStat(int pid, ProcessStat& out) {
  out = {};
  if (pid <= 0) return false;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (n <= 0) return false;
  // The name in parentheses may hold anything; the fields follow its last ')'.
  // A name that fills the buffer leaves no ')' after it: unknown.
  const std::string_view s(buf, std::size_t(n));
  std::size_t at = s.rfind(')');
  if (at == std::string_view::npos || at + 2 >= s.size()) return false;
  out.state = s[at + 2];
  // The start time is the 20th field after the name.
  for (int field = 0; field < 20; ++field) {
    at = s.find(' ', at + 1);
    if (at == std::string_view::npos) return true;
  }
  for (std::size_t i = at + 1; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    out.started = out.started * 10 + std::uint64_t(s[i] - '0');
  return true;
}

std::uint64_t ProcessStartTime(int pid) {
  ProcessStat st;
  return ReadProcessStat(pid, st) ? st.started : 0;
}

bool IsProcessAlive(int pid, std::uint64_t* started) {
  if (started) *started = 0;
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  ProcessStat st;
  ReadProcessStat(pid, st);
  if (started) *started = st.started;
  return st.state != 'Z' && st.state != 'X';
}

void SetUpProgramSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

unsigned WinExec(const std::string& path, int /*show*/, int timeoutMs) {
  std::string program = ResolveProgram(path);
  if (program.empty()) return 2;
  struct stat st;
  if (::stat(program.c_str(), &st) != 0) return 2;
  if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0) return 11;

  int ready[2], failed[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return 11;
  if (::pipe2(failed, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return 11;
  }
  // Everything the child needs is made before the fork.
  std::string readyVar = std::string(kReadyVar) + "=" + std::to_string(ready[1]);
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, kReadyVar, sizeof kReadyVar - 1) != 0 || (*e)[sizeof kReadyVar - 1] != '=') env.push_back(*e);
  env.push_back(readyVar.data());
  env.push_back(nullptr);
  char* argv[] = {program.data(), nullptr};

  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::close(ready[0]);
    ::close(failed[0]);
    ::fcntl(ready[1], F_SETFD, 0);  // the starter's signal survives the exec
    ::execve(program.c_str(), argv, env.data());
    int err = errno;
    (void)!::write(failed[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(ready[1]);
  ::close(failed[1]);
  unsigned result = 33;
  if (child < 0) {
    result = 11;
  } else {
    // The failure pipe closes with the exec, or brings the reason it failed.
    int err = 0;
    ssize_t n;
    while ((n = ::read(failed[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (n == ssize_t(sizeof err)) {
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
      result = err == ENOENT ? 2 : 11;
    } else {
      CollectWhenEnded(child);
      // Wait for the first idle moment, the program's end or the time limit.
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd pf{ready[0], POLLIN, 0};
        int r = ::poll(&pf, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        break;
      }
    }
  }
  ::close(ready[0]);
  ::close(failed[0]);
  return result;
}

void InputIdle() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* v = std::getenv(kReadyVar);
    if (!v) return;
    char* end = nullptr;
    long fd = std::strtol(v, &end, 10);
    ::unsetenv(kReadyVar);
    if (!end || *end || fd < 3 || fd > 65535) return;
    struct stat st;
    if (::fstat(int(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    // A starter that stopped waiting has closed its end: that must not end us.
    sigset_t pipeSet, old, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    char c = 1;
    if (::write(int(fd), &c, 1) < 0 && errno == EPIPE && !wasPending) {
      timespec zero{0, 0};
      sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(int(fd));
  });
}

}  // namespace plat
