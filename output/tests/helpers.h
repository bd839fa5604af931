// Shared pieces of the output tests: a temporary folder with a copy of the
// cutter models file, and golden files.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "model/pathobject.h"
#include "model/settings.h"
#include "platform/tests/pty.h"

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix, so the template must sit
    // in a writable buffer such as this string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tindrel-output-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    // When mkdtemp fails, path_ stays empty: operator/ then gives the bare name and the destructor
    // removes nothing. Otherwise the trailing '/' lets names be appended directly.
    path_ = p ? std::string(p) + "/" : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing from a destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A finished rectangle path.
inline std::unique_ptr<CPathObject> Rect(float l, float t, float r, float b) {
  auto p = std::make_unique<CPathObject>();
  p->AddRectangle(l, t, r, b);
  p->EndPoints();
  return p;
}

inline std::string DataPath(const std::string& name) { return std::string(TINDREL_TEST_DATA) + "/" + name; }

// Compares with data/<name>; TINDREL_UPDATE_GOLDEN=1 rewrites the file instead.
inline void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = DataPath(name);
  // Only a value starting with '1' rewrites the golden file, and then nothing is compared.
  if (const char* u = std::getenv("TINDREL_UPDATE_GOLDEN"); u && *u == '1') {
    WriteBytes(path, actual);
    return;
  }
  // A failed ASSERT returns from this helper only, so the comparison below is skipped.
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(actual, ReadBytes(path)) << name;
}

// Splits a stream after each ';'.
inline std::vector<std::string> SplitCommands(const std::string& s, char sep = ';') {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    cur.push_back(c);
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    }
  }
  // A tail with no separator is kept as the last piece, e.g. "PU;PD" gives {"PU;", "PD"}; an empty
  // input gives no pieces.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Maps ports onto devices for one test.
class PortDevices {
 public:
  // Any earlier value is overwritten, and the destructor unsets the variable rather than restoring
  // that value.
  explicit PortDevices(const std::string& value) { setenv("TINDREL_PORT_DEVICES", value.c_str(), 1); }
  ~PortDevices() { unsetenv("TINDREL_PORT_DEVICES"); }
};
