// The store the programs of one user on one display share: a private folder with small
// files, each changed only under its own lock. It holds the table of registered names (the same
// name gives the same id in every process of the user) and the shared clipboard.
// Every file is read as hostile input: bounded sizes, a bad record ends the reading.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The display this process shows on, or its login session without one, as a name
// fit for a file: "x" + the X display's host and number ("x.0" for ":0.1"), else
// "w" + the Wayland display, else "s" + the login session's id, else "none".
std::string GetSessionName();

// Whose store: the programs of this user on this display (their windows, atoms,
// clipboard and cut jobs), or all the user's programs whatever their display (what
// belongs to the user, such as the files they hold).
enum class SharedScope { Display, User };

// The shared folder with a trailing '/': $TINDREL_IPC_DIR when set (one folder for both
// scopes), else GetTempFolder() + "shared-" + GetSessionName() + "/" for a display, so
// that the programs of one user on another display (or in another session) have a store
// of their own, and for the user "$XDG_RUNTIME_DIR/tindrel/" when that runtime folder is
// the user's and private, else GetTempFolder() + "shared/"; made private (0700, ours, no
// link; anything else under that name is removed first, unless the user named the
// folder). "" when unusable. A file of the store is used only when it is a regular file
// of the user's with one link that no one else can write; anything else under its name
// (a link, a folder, a socket, a FIFO) is removed and made anew, never written.
std::string GetSharedFolder(SharedScope scope = SharedScope::Display);
// Replaces the folder of both scopes for this process and the ones it starts ("" restores
// the default).
void SetSharedFolder(const std::string& folder);

// An exclusive advisory lock on "<shared folder><name>.lock", held for the object's life.
// A holder that has stopped (or hangs) is waited for at most kSharedLockWaitMs; then the
// lock is not taken and locked() is false.
constexpr int kSharedLockWaitMs = 5000;
class SharedLock {
 public:
  explicit SharedLock(std::string_view name, int waitMs = kSharedLockWaitMs,
                      SharedScope scope = SharedScope::Display);
  SharedLock(std::string_view name, SharedScope scope) : SharedLock(name, kSharedLockWaitMs, scope) {}
  ~SharedLock();
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes a file of the shared folder atomically (temporary file, then rename).
bool WriteSharedFile(std::string_view name, const std::vector<std::uint8_t>& bytes,
                     SharedScope scope = SharedScope::Display);
// Changes a small file of the shared folder in place, under its lock (held by
// the caller): change gets the content (empty when the file is missing, larger
// than maxBytes or not to be used) and returns whether it changed it; only then
// is the file written. No new file is made for a change, so a change costs no
// flush to the disk; a reader without the lock may see one half done.
bool UpdateSharedFile(std::string_view name, std::size_t maxBytes,
                      const std::function<bool(std::vector<std::uint8_t>&)>& change,
                      SharedScope scope = SharedScope::Display);
// Reads at most maxBytes of a file of the shared folder; false when missing or larger.
bool ReadSharedFile(std::string_view name, std::vector<std::uint8_t>& bytes, std::size_t maxBytes,
                    SharedScope scope = SharedScope::Display);

// Registered names. Ids run from 0xC000 to 0xFFFF; names are 1 to 255 bytes and
// compare with ASCII case ignored. The table keeps a use count per entry so that
// counted entries (atoms) can share it; registered names are permanent.
constexpr unsigned kFirstSharedId = 0xC000;
constexpr unsigned kLastSharedId = 0xFFFF;
constexpr std::size_t kMaxSharedName = 255;
// The id of the name, registering it when new; 0 for a bad name or a full or unusable table.
unsigned RegisterSharedName(std::string_view name);
// The name registered under an id; false when there is none.
bool GetSharedName(unsigned id, std::string& out);

// Global atoms: counted entries of the same table. Adding a name counts it up,
// deleting counts it down and removes it at 0; a registered name is never removed.
using ATOM = std::uint16_t;
// The atom of the name (new or counted up); 0 for a bad name or an unusable table.
ATOM GlobalAddAtom(std::string_view name);
// The atom of the name without counting; 0 when absent.
ATOM GlobalFindAtom(std::string_view name);
// 0 on success; the atom itself when there is no such atom.
ATOM GlobalDeleteAtom(ATOM atom);
// Copies the name, cut to size - 1 bytes, with a terminating zero; the bytes copied, 0 on failure.
unsigned GlobalGetAtomName(ATOM atom, char* buffer, int size);
// The whole name; false when there is no such atom.
bool GlobalGetAtomName(ATOM atom, std::string& out);

// The shared clipboard: the formats and blocks the last writer put there.
struct ClipboardItem {
  std::uint32_t format = 0;
  std::vector<std::uint8_t> data;
};
constexpr std::size_t kMaxClipboardItems = 64;
constexpr std::size_t kMaxClipboardBytes = std::size_t(64) << 20;
// Replaces the content; the sequence number grows by one with each write.
bool WriteSharedClipboard(const std::vector<ClipboardItem>& items, std::uint32_t* sequence = nullptr);
// The content and its sequence number (0 and nothing when never written).
bool ReadSharedClipboard(std::vector<ClipboardItem>& items, std::uint32_t* sequence = nullptr);
// Only the sequence number: cheap check whether the content changed.
std::uint32_t SharedClipboardSequence();

}  // namespace plat
