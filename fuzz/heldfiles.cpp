// The table of design files that running copies of the program hold, as
// another copy might have left it: reading keeps whole entries only, what was
// read writes back the same, and a file claimed or held afterwards reads back.
#include <unistd.h>

#include <string>
#include <vector>

#include "app/heldfiles.h"
#include "fuzz/fuzz_util.h"
#include "platform/ipc.h"

namespace {

// Reads the shared table, at most kMaxTable bytes of it, and reports whether one parsed entry has
// both this pid and this path. A failed read counts as not held.
bool Holds(int pid, const std::string& path) {
  std::vector<std::uint8_t> b;
  if (!plat::ReadSharedFile("held.tbl", b, heldfiles::kMaxTable)) return false;
  for (const heldfiles::Entry& e : heldfiles::ParseTable(b))
    if (e.pid == pid && e.path == path) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietSink();
  // Runs once per process. It points the shared folder at scratch and creates an empty design file
  // there, so Canonical has a real file to resolve. Every input then reuses that same path.
  static const std::string design = [] {
    plat::SetSharedFolder(fuzz::ScratchFolder());
    const std::string path = fuzz::ScratchFolder() + "held.t98";
    fuzz::WriteFile(path, nullptr, 0);
    return heldfiles::Canonical(path);
  }();
  fuzz::Require(!design.empty(), "the design file is there");
  const std::vector<std::uint8_t> bytes(data, data + size);
  // Parsing takes arbitrary bytes, yet only bounded, well-formed entries may come out of it.
  const std::vector<heldfiles::Entry> entries = heldfiles::ParseTable(bytes);
  fuzz::Require(entries.size() <= heldfiles::kMaxEntries, "the table is bounded");
  for (const heldfiles::Entry& e : entries)
    fuzz::Require(e.pid > 0 && !e.path.empty() && e.path.size() <= heldfiles::kMaxPath, "entries are sane");
  // The parsed entries are written and parsed again; they must come back with the same pid, start
  // time and path, in the same order.
  const std::vector<heldfiles::Entry> again = heldfiles::ParseTable(heldfiles::MakeTable(entries));
  bool same = again.size() == entries.size();
  for (std::size_t i = 0; same && i < again.size(); ++i)
    same = again[i].pid == entries[i].pid && again[i].started == entries[i].started && again[i].path == entries[i].path;
  fuzz::Require(same, "entries write back as they were read");

  // The raw input becomes the shared table, so the calls below meet it as another copy of the
  // program might have left it.
  fuzz::Require(plat::WriteSharedFile("held.tbl", bytes), "the table can be written");
  for (int pid : heldfiles::OtherHolders(design)) fuzz::Require(pid != int(::getpid()), "we are no other copy");
  // Static, so the holder's state carries from one input to the next; each run ends by holding the
  // empty path.
  static int holder;
  const std::vector<int> others = heldfiles::Claim(&holder, design);
  for (int pid : others) fuzz::Require(pid != int(::getpid()), "we are no other copy");
  // Claim's list of other holders must be empty exactly when our own entry is in the table after
  // the claim.
  fuzz::Require(others.empty() == Holds(int(::getpid()), design), "a file no other copy holds is held at once");
  heldfiles::Hold(&holder, {});
  // The raw input overwrites the table again, so the Hold below must add our entry to a table that
  // lacks it.
  fuzz::Require(plat::WriteSharedFile("held.tbl", bytes), "the table can be written");
  heldfiles::Hold(&holder, design);
  fuzz::Require(Holds(int(::getpid()), design), "our entry reads back");
  heldfiles::Hold(&holder, {});
  fuzz::Require(!Holds(int(::getpid()), design), "our entry goes");
  return 0;
}
