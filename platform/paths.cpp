/*
 * Maps Windows-style paths onto this file system and finds entries whose names differ only in
 * ASCII case. MapWindowsPath turns backslashes into slashes and swaps a drive prefix for the drive
 * root. Walk then resolves the path one component at a time, taking the exact name when it exists
 * and otherwise the least case-insensitive match in that folder. ListFolderNoCase lists a folder
 * resolved this way, filtered by a DOS-style wildcard. Nothing is cached, so every lookup reads
 * the folders again.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace plat {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sorted so that listings come out in a stable byte order; an empty folder means the current one.
std::vector<std::string> ReadNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The entry of folder named like name: exact first, else the first case-insensitive
// match in name order (the least one, found in one pass without keeping the names).
std::optional<std::string> MatchEntry(const std::string& folder, const std::string& name) {
  // folder is empty or ends in '/', so plain concatenation gives the path, and an exact hit costs
  // a single stat.
  if (Exists(folder + name)) return name;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == ".." || n.size() != name.size() || !EqualNoCaseAscii(n, name)) continue;
    // Keeping the least match gives the same result as sorting first: for "readme", both "ReadMe"
    // and "README" match, and "README" wins because 'E' sorts before 'e'.
    if (!best || n < std::string_view(*best)) best = std::string(n);
  }
  ::closedir(d);
  return best;
}

// '?' matches any one byte and '*' any run. For s="abc" and p="*c": the star is noted with mark 0,
// then 'a' and 'b' fail against 'c', and each failure lets the star absorb one more byte, so 'c'
// meets 'c' and pi reaches the end.
bool Match(std::string_view s, std::string_view p) {
  // Iterative wildcard match with one backtrack point.
  std::size_t si = 0, pi = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || Lower(p[pi]) == Lower(s[si]))) {
      ++si;
      ++pi;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Walks the components of a mapped path; the last one may be missing when allowed.
std::optional<std::string> Walk(const std::string& mapped, bool lastMayBeMissing) {
  std::string out;
  std::size_t pos = 0;
  // A relative path starts from the current folder, since an empty out makes MatchEntry open ".".
  if (!mapped.empty() && mapped[0] == '/') {
    out = "/";
    pos = 1;
  }
  while (pos <= mapped.size()) {
    std::size_t slash = mapped.find('/', pos);
    bool last = slash == std::string::npos;
    std::string comp = mapped.substr(pos, last ? std::string::npos : slash - pos);
    if (!comp.empty()) {
      // "." and ".." are kept as written and left to the operating system, not matched.
      if (comp == "." || comp == "..") {
        out += comp;
      } else if (auto m = MatchEntry(out, comp)) {
        out += *m;
      } else if (last && lastMayBeMissing) {
        out += comp;
      } else {
        return std::nullopt;
      }
      // Slashes go only between components, so "a//b" and a trailing '/' collapse.
      if (!last) out += '/';
    }
    if (last) break;
    pos = slash + 1;
  }
  return out;
}

}  // namespace

bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string GetProgramPath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero; the returned length bounds the string.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, std::size_t(n));
}

std::string GetProgramFolder() {
  std::string p = GetProgramPath();
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

std::string GetDriveRoot() {
  std::string root;
  if (const char* r = std::getenv("TINDREL_DRIVE_ROOT"); r && *r) {
    root = r;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    root = h;
  } else if (const passwd* pw = ::getpwuid(::getuid())) {
    root = pw->pw_dir;
  } else {
    root = "/";
  }
  // The root always ends in '/', so MapWindowsPath can append the rest directly.
  if (root.back() != '/') root.push_back('/');
  return root;
}

std::string MapWindowsPath(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  // "C:\Data\x.txt" becomes "C:/Data/x.txt", then rest "Data/x.txt", giving "/home/u/Data/x.txt"
  // when HOME is /home/u; every drive letter maps to the same root.
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    std::string rest = s.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    s = GetDriveRoot() + rest;
  }
  return s;
}

std::optional<std::string> FindFileNoCase(std::string_view path) {
  std::string mapped = MapWindowsPath(path);
  if (mapped.empty()) return std::nullopt;
  if (Exists(mapped)) return mapped;
  return Walk(mapped, false);
}

std::string ResolvePath(std::string_view path) {
  std::string mapped = MapWindowsPath(path);
  if (mapped.empty() || Exists(mapped)) return mapped;
  // The last component may be missing, so a file about to be made gets its folders' real case;
  // when even a folder is missing, the mapped path is returned as is.
  if (auto w = Walk(mapped, true)) return *w;
  return mapped;
}

bool MatchPatternNoCase(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  // A pattern whose only '.' is its last byte matches names without an extension: "ABC." matches
  // "abc" but not "abc.txt".
  if (!pattern.empty() && pattern.back() == '.' && pattern.find('.') == pattern.size() - 1) {
    // "*." and "ABC." : names without an extension.
    if (name.find('.') != std::string_view::npos) return false;
    return Match(name, pattern.substr(0, pattern.size() - 1));
  }
  return Match(name, pattern);
}

std::vector<std::string> ListFolderNoCase(std::string_view folder, std::string_view pattern,
                                          bool includeFolders) {
  std::vector<std::string> out;
  auto dir = FindFileNoCase(folder);
  if (!dir || !IsDir(*dir)) return out;
  std::string base = *dir;
  if (!base.empty() && base.back() != '/') base.push_back('/');
  for (const auto& n : ReadNames(base)) {
    if (!MatchPatternNoCase(n, pattern)) continue;
    struct stat st;
    // stat follows links, so a link to a file or folder is listed like its target; sockets and the
    // like are left out.
    if (::stat((base + n).c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) || (includeFolders && S_ISDIR(st.st_mode))) out.push_back(n);
  }
  return out;
}

}  // namespace plat
