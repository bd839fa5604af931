/*
 * Finds or creates the user's private temporary folder and makes uniquely named empty files in it.
 * GetTempFolder tries "<base>/tindrel-<uid>" first, then the numbered names. A chosen fallback is
 * remembered in g_fallback under g_mutex, and an exit handler removes it when empty.
 * GetTempFileName walks the 16-bit number space from a random start, creating each name
 * exclusively until one does not exist yet.
 */
#include "platform/tempfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <mutex>

namespace plat {
namespace {

std::mutex g_mutex;
std::string g_fallback;  // the folder used when the usual one is unsafe

bool IsPrivateFolder(const std::string& dir) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link fails the directory check.
  if (::lstat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // Group and other permission bits are stripped; the folder is rejected only if that chmod fails.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

std::string TempBase() {
  const char* t = std::getenv("TMPDIR");
  // TMPDIR counts only when absolute. Trailing slashes are trimmed but a lone "/" is kept, so
  // "/var/tmp//" becomes "/var/tmp".
  std::string base = (t && t[0] == '/') ? t : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// Names tried after the usual one, in the same order by every copy, so that
// they all meet in the first one that is safe.
constexpr int kFallbackNames = 16;

// A fallback folder goes as the process ends when nothing is left in it.
void RemoveFallbackWhenEmpty() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // rmdir fails on a folder that is not empty, which leaves it in place.
  if (!g_fallback.empty()) ::rmdir(g_fallback.c_str());
}

}  // namespace

std::string GetTempFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::string base = TempBase();
  const std::string dir = base + "/tindrel-" + std::to_string(::getuid());
  // The remembered fallback is reused only if it is a numbered sibling of the current base name,
  // which TMPDIR can change, and is still private; substr drops the trailing '/'.
  if (!g_fallback.empty() && g_fallback.compare(0, dir.size() + 1, dir + "-") == 0 &&
      IsPrivateFolder(g_fallback.substr(0, g_fallback.size() - 1)))
    return g_fallback;
  // An existing entry is accepted here and judged by IsPrivateFolder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (IsPrivateFolder(dir)) return dir + "/";
  for (int i = 1; i <= kFallbackNames; ++i) {
    const std::string name = dir + "-" + std::to_string(i);
    if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) continue;
    if (!IsPrivateFolder(name)) continue;
    static std::once_flag once;
    // The exit handler is registered once per process, however often a fallback is chosen.
    std::call_once(once, [] { std::atexit(RemoveFallbackWhenEmpty); });
    g_fallback = name + "/";
    return g_fallback;
  }
  return {};
}

unsigned GetTempFileName(std::string_view folder, std::string_view prefix, std::string& out) {
  out.clear();
  std::string dir(folder);
  if (dir.empty()) return 0;
  if (dir.back() != '/') dir.push_back('/');
  // At most three prefix bytes are kept; '/' and NUL are replaced so the name stays inside dir.
  std::string pre(prefix.substr(0, 3));
  for (char& c : pre)
    if (c == '/' || c == '\0') c = '_';
  unsigned short start = 0;
  if (::getrandom(&start, sizeof start, 0) != sizeof start) start = (unsigned short)(::getpid() ^ ::time(nullptr));
  for (unsigned i = 0; i < 0x10000; ++i) {
    // From start 0xFFFE the loop tries FFFE, FFFF, skips 0, then 0001 onward, so each nonzero
    // number is tried once.
    unsigned n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%04X.TMP", n);
    std::string path = dir + pre + name;
    // O_NOFOLLOW makes a symbolic link at the name fail instead of being followed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      out = path;
      return n;
    }
    // Any error other than a taken name ends the search.
    if (errno != EEXIST) return 0;
  }
  return 0;
}

}  // namespace plat
