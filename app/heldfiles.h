// Design files held open by this user's running copies of the program, on any
// display: the table "held.tbl" of the user's shared folder (platform/ipc.h,
// SharedScope::User) lists, for each copy,
// the files its designs were read from or saved to. Entries of copies that
// ended are not counted when the table is read and dropped when it is written.
//
// Table: "THLD", u32 version 1, u32 count, then per entry u32 pid, u64 the
// process's start time (0: unknown), u16 length, the path's bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace heldfiles {

// The path with every symbolic link resolved; "" when the file cannot be found.
std::string Canonical(const std::string& path);

// The file a holder of this process holds, "" for none.
std::string Held(const void* holder);
// Sets the file a holder of this process (a design) holds; "" lets it go.
// Waits for the table's lock only a moment: when another copy keeps it, the
// change is pending and goes into the table at a later call or Flush.
void Hold(const void* holder, const std::string& path);
// Asking and holding as one step under the table's lock, before a file is
// read: gives the live copies other than this one that hold the file, and
// when there are none the holder holds it already (so of copies opening one
// file at once, all but the first are told of it).
std::vector<int> Claim(const void* holder, const std::string& path);
// Puts pending changes into the table when its lock is free now, and puts this
// copy's files back when the table lost them (a damaged or replaced table).
// The program calls it at idle time, and at least twice a second without input.
void Flush();
// How often Flush looks at the table when nothing is pending.
constexpr int kCheckMs = 400;

// The live copies other than this one that hold the file.
std::vector<int> OtherHolders(const std::string& path);

struct Entry {
  int pid = 0;
  std::uint64_t started = 0;
  std::string path;
};
constexpr std::size_t kMaxEntries = 4096;
constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kMaxTable = std::size_t(1) << 20;
// The table's entries up to the first broken one.
std::vector<Entry> ParseTable(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> MakeTable(const std::vector<Entry>& entries);

}  // namespace heldfiles
