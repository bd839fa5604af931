// The CPU quota read from the cgroup files: the mount table, the process's
// groups and the limit files' texts, in that order, split at zero bytes (the
// last text answers every limit file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (parts.size() < 3) {
    const std::size_t k = all.find('\0', pos);
    if (k == std::string_view::npos) break;
    parts.push_back(all.substr(pos, k - pos));
    pos = k + 1;
  }
  parts.push_back(all.substr(std::min(pos, all.size())));
  while (parts.size() < 4) parts.push_back({});
  std::size_t reads = 0;
  const unsigned n = plat::CgroupCpuLimit(parts[0], parts[1], [&](const std::string&) {
    ++reads;
    return std::string(parts[2].empty() ? parts[3] : parts[2]);
  });
  if (reads > 100000) __builtin_trap();
  (void)n;
  return 0;
}
