#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc.h"
#include "platform/remote.h"
#include "platform/tempfile.h"
#include "planted_socket.h"
#include "temp_dir.h"

using namespace std::string_literals;

namespace {

struct IpcTest : ::testing::Test {
  TempDir dir;
  void SetUp() override { plat::SetSharedFolder(dir.path() + "shared"); }
  void TearDown() override { plat::SetSharedFolder(""); }
  std::string File(const char* name) { return dir.path() + "shared/" + name; }
};

TEST_F(IpcTest, NamesKeepTheirIdsAndIgnoreAsciiCase) {
  unsigned a = plat::RegisterSharedName("CutterVorlan V60 - [TextBoxes]");
  unsigned b = plat::RegisterSharedName("CutterVorlan V60 - [SEGMULTI]");
  EXPECT_EQ(a, plat::kFirstSharedId);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(plat::RegisterSharedName("cuttervorlan v60 - [segmulti]"), b);
  std::string name;
  ASSERT_TRUE(plat::GetSharedName(b, name));
  EXPECT_EQ(name, "CutterVorlan V60 - [SEGMULTI]");
  EXPECT_FALSE(plat::GetSharedName(b + 1, name));
  EXPECT_FALSE(plat::GetSharedName(1, name));
  // Bad names are refused.
  EXPECT_EQ(plat::RegisterSharedName(""), 0u);
  EXPECT_EQ(plat::RegisterSharedName(std::string(256, 'x')), 0u);
  EXPECT_EQ(plat::RegisterSharedName(std::string("a\0b", 3)), 0u);
  EXPECT_NE(plat::RegisterSharedName(std::string(255, 'x')), 0u);
}

TEST_F(IpcTest, ProcessesRacingForNamesAgree) {
  // Four processes register the same names in different orders at once.
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F"};
  std::vector<pid_t> kids;
  for (int k = 0; k < 4; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (size_t i = 0; i < names.size(); ++i) ok = ok && plat::RegisterSharedName(names[(i + size_t(k)) % names.size()]) != 0;
      ::_exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t p : kids) {
    int status = 0;
    ::waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<unsigned> ids;
  for (const std::string& n : names) ids.push_back(plat::RegisterSharedName(n));
  std::sort(ids.begin(), ids.end());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], plat::kFirstSharedId + i);
}

TEST_F(IpcTest, HostileNameTablesKeepWhatReadsAndNeverCrash) {
  plat::RegisterSharedName("first");
  plat::RegisterSharedName("second");
  std::string good = ReadFileBytes(File("names.tbl"));
  const std::string cases[] = {
      "",
      "TNAM",
      "XXXX\x01\0\0\0\x01\0\0\0"s,
      good.substr(0, good.size() - 3),               // second entry cut off
      good.substr(0, 8) + "\xff\xff\xff\xff" + good.substr(12),  // absurd count
      good + std::string(5000, '\xff'),
  };
  for (const std::string& bytes : cases) {
    WriteFileBytes(File("names.tbl"), bytes);
    unsigned id = plat::RegisterSharedName("first");
    EXPECT_GE(id, plat::kFirstSharedId);
    EXPECT_LE(id, plat::kLastSharedId);
    std::string n;
    EXPECT_TRUE(plat::GetSharedName(id, n));
  }
  // A truncated table keeps its first entry's id.
  WriteFileBytes(File("names.tbl"), good.substr(0, good.size() - 3));
  EXPECT_EQ(plat::RegisterSharedName("FIRST"), plat::kFirstSharedId);
}

// A reader must neither stall on something that is no file nor crawl through a
// table crafted to be slow.
TEST_F(IpcTest, FifosAndHugeTablesDoNotStallReaders) {
  ::alarm(60);  // a stalled reader ends the test program
  ASSERT_NE(plat::RegisterSharedName("first"), 0u);
  for (const char* name : {"names.tbl", "clipboard.dat"}) {
    ::unlink(File(name).c_str());
    ASSERT_EQ(::mkfifo(File(name).c_str(), 0600), 0);
  }
  std::vector<plat::ClipboardItem> got;
  EXPECT_TRUE(plat::ReadSharedClipboard(got));
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(plat::SharedClipboardSequence(), 0u);
  std::string n;
  EXPECT_FALSE(plat::GetSharedName(plat::kFirstSharedId, n));
  // The writers put real files back.
  EXPECT_EQ(plat::RegisterSharedName("again"), plat::kFirstSharedId);
  std::vector<plat::ClipboardItem> one(1);
  one[0].format = 1;
  EXPECT_TRUE(plat::WriteSharedClipboard(one));
  EXPECT_EQ(plat::SharedClipboardSequence(), 1u);

  // Nearly every id taken by long names that differ only at their end.
  std::string table = "TNAM\x01\0\0\0"s;
  const unsigned count = plat::kLastSharedId - plat::kFirstSharedId;
  for (int i = 0; i < 4; ++i) table += char((count >> (8 * i)) & 0xFF);
  for (unsigned i = 0; i < count; ++i) {
    unsigned id = plat::kFirstSharedId + i;
    std::string name = std::string(235, 'n') + std::to_string(100000 + i);
    table += char(id & 0xFF);
    table += char(id >> 8);
    table += "\xff\xff"s;
    table += char(name.size());
    table += name;
  }
  WriteFileBytes(File("names.tbl"), table);
  EXPECT_EQ(plat::RegisterSharedName(std::string(235, 'n') + "100007"), plat::kFirstSharedId + 7);
  EXPECT_EQ(plat::RegisterSharedName("last one"), plat::kLastSharedId);
  EXPECT_EQ(plat::RegisterSharedName("no room"), 0u);
  ::alarm(0);
}

TEST_F(IpcTest, ClipboardRoundTripsAndCountsWrites) {
  std::vector<plat::ClipboardItem> items(2);
  items[0].format = 1;
  items[0].data = {'h', 'i', 0};
  items[1].format = 0xC001;
  items[1].data = {2, 10, 0, 0, 0, 0xFE};
  std::vector<plat::ClipboardItem> got;
  std::uint32_t seq = 99;
  ASSERT_TRUE(plat::ReadSharedClipboard(got, &seq));
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(seq, 0u);
  ASSERT_TRUE(plat::WriteSharedClipboard(items, &seq));
  EXPECT_EQ(seq, 1u);
  ASSERT_TRUE(plat::WriteSharedClipboard(items, &seq));
  EXPECT_EQ(seq, 2u);
  EXPECT_EQ(plat::SharedClipboardSequence(), 2u);
  ASSERT_TRUE(plat::ReadSharedClipboard(got, &seq));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].format, 0xC001u);
  EXPECT_EQ(got[1].data, items[1].data);
  // A damaged file: the items before the damage survive.
  std::string bytes = ReadFileBytes(File("clipboard.dat"));
  WriteFileBytes(File("clipboard.dat"), bytes.substr(0, bytes.size() - 2));
  ASSERT_TRUE(plat::ReadSharedClipboard(got, &seq));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, items[0].data);
  WriteFileBytes(File("clipboard.dat"), "garbage");
  ASSERT_TRUE(plat::ReadSharedClipboard(got, &seq));
  EXPECT_TRUE(got.empty());
  std::vector<plat::ClipboardItem> tooMany(plat::kMaxClipboardItems + 1);
  EXPECT_FALSE(plat::WriteSharedClipboard(tooMany));
}

TEST_F(IpcTest, UnsafeFolderIsRefused) {
  std::string target = dir.path() + "elsewhere";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  std::string link = dir.path() + "link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  plat::SetSharedFolder(link);
  EXPECT_EQ(plat::GetSharedFolder(), "");
  EXPECT_EQ(plat::RegisterSharedName("x"), 0u);
}

// Sets or clears environment variables for the object's life.
class EnvScope {
 public:
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvScope() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(SessionName, TheDisplayElseTheWaylandDisplayElseTheLoginSession) {
  struct Case {
    const char *display, *wayland, *session, *want;
  } cases[] = {
      {":33", "wayland-0", "c2", "x.33"},
      {":33.1", nullptr, nullptr, "x.33"},  // a screen of the same display
      {"unix:33.0", nullptr, nullptr, "x.33"},
      {"localhost:10.0", nullptr, nullptr, "xlocalhost.10"},
      {"a/b:1", nullptr, nullptr, "xa%2Fb.1"},
      {"", "wayland-0", "c2", "wwayland-0"},
      {nullptr, "/run/user/0/wl", "c2", "w%2Frun%2Fuser%2F0%2Fwl"},
      {nullptr, nullptr, "c2", "sc2"},
      {nullptr, nullptr, nullptr, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EnvScope env;
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    env.Set("XDG_SESSION_ID", c.session);
    EXPECT_EQ(plat::GetSessionName(), c.want);
  }
  // A long name keeps its start and a hash of the whole, so two stay apart.
  EnvScope env;
  env.Set("DISPLAY", (std::string(200, 'h') + ":1").c_str());
  const std::string one = plat::GetSessionName();
  env.Set("DISPLAY", (std::string(200, 'h') + ":2").c_str());
  const std::string two = plat::GetSessionName();
  EXPECT_LE(one.size(), 48u);
  EXPECT_NE(one, two);
}

// Two displays of one user: the windows, the atoms, the names and the clipboard of
// one are not those of the other, what belongs to the user is shared; TINDREL_IPC_DIR
// still joins them.
TEST(SharedStore, TwoDisplaysKeepTheirStoresApart) {
  TempDir dir;
  EnvScope env;
  env.Set("TMPDIR", dir.path().c_str());
  env.Set("TINDREL_IPC_DIR", nullptr);
  env.Set("XDG_RUNTIME_DIR", nullptr);
  plat::SetSharedFolder("");
  env.Set("DISPLAY", ":901");
  ASSERT_TRUE(plat::WriteSharedClipboard({{7, {1, 2, 3}}}));
  const plat::ATOM atom = plat::GlobalAddAtom("job of 901");
  ASSERT_NE(atom, 0);
  ASSERT_GE(plat::OpenMessageServer(), 0);
  ASSERT_TRUE(plat::PublishWindows({{0, 5, "", "Vorlan - [Cutting Manager]"}}));
  const std::string folder901 = plat::GetSharedFolder();
  auto sees = [&] {
    std::vector<plat::ClipboardItem> items;
    plat::ReadSharedClipboard(items);
    return std::make_tuple(plat::ReadPublishedWindows().size(), plat::GlobalFindAtom("job of 901") != 0, items.size());
  };
  EXPECT_EQ(sees(), std::make_tuple(std::size_t(1), true, std::size_t(1)));
  plat::PublishWindows({});
  plat::CloseMessageServer();

  env.Set("DISPLAY", ":902");
  EXPECT_NE(plat::GetSharedFolder(), folder901);
  EXPECT_EQ(sees(), std::make_tuple(std::size_t(0), false, std::size_t(0)));
  EXPECT_EQ(plat::SharedClipboardSequence(), 0u);

  env.Set("DISPLAY", ":901.0");
  EXPECT_EQ(plat::GetSharedFolder(), folder901);
  EXPECT_EQ(std::get<1>(sees()), true);

  // What belongs to the user is one store for every display.
  ASSERT_TRUE(plat::WriteSharedFile("held.tbl", {1, 2}, plat::SharedScope::User));
  env.Set("DISPLAY", ":902");
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(plat::ReadSharedFile("held.tbl", bytes, 16, plat::SharedScope::User));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_FALSE(plat::ReadSharedFile("held.tbl", bytes, 16));
  EXPECT_EQ(plat::GetSharedFolder(plat::SharedScope::User), plat::GetTempFolder() + "shared/");

  // An explicit folder is one store for every display.
  env.Set("TINDREL_IPC_DIR", (dir.path() + "ipc").c_str());
  ASSERT_NE(plat::GlobalAddAtom("joined"), 0);
  env.Set("DISPLAY", ":902");
  EXPECT_NE(plat::GlobalFindAtom("joined"), 0);
  EXPECT_EQ(plat::GetSharedFolder(), dir.path() + "ipc/");
}

// What belongs to the user is kept in the user's runtime folder when it is the
// user's and private, else in the temporary folder; a folder's name taken by
// another user or a link leads to the next safe name, the same for every copy.
TEST(SharedStore, TheUserStoreIsInThePrivateRuntimeFolder) {
  TempDir dir;
  EnvScope env;
  env.Set("TMPDIR", dir.path().c_str());
  env.Set("TINDREL_IPC_DIR", nullptr);
  plat::SetSharedFolder("");
  const std::string own = "tindrel-" + std::to_string(::getuid());
  const std::string runtime = dir.path() + "run", elsewhere = dir.path() + "elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* how;
    const char* runtime;      // XDG_RUNTIME_DIR, null: unset
    std::function<bool()> make;  // the runtime folder and the temporary folder's names as found
    std::string want;         // the user's store
  } cases[] = {
      {"a private runtime folder", runtime.c_str(), [&] { return ::mkdir(runtime.c_str(), 0700) == 0; },
       runtime + "/tindrel/"},
      {"its own name taken by a file", runtime.c_str(),
       [&] { return ::mkdir(runtime.c_str(), 0700) == 0 && ::close(::creat((runtime + "/tindrel").c_str(), 0600)) == 0; },
       runtime + "/tindrel/"},
      {"no runtime folder", nullptr, [] { return true; }, dir.path() + own + "/shared/"},
      {"a relative one", "run", [&] { return ::mkdir(runtime.c_str(), 0700) == 0; }, dir.path() + own + "/shared/"},
      {"one others may enter", runtime.c_str(), [&] { return ::mkdir(runtime.c_str(), 0755) == 0; },
       dir.path() + own + "/shared/"},
      {"a link to a private folder", runtime.c_str(), [&] { return ::symlink(elsewhere.c_str(), runtime.c_str()) == 0; },
       dir.path() + own + "/shared/"},
      {"the temporary folder's name a link", nullptr,
       [&] { return ::symlink(elsewhere.c_str(), (dir.path() + own).c_str()) == 0; },
       dir.path() + own + "-1/shared/"},
      {"the first two names another user's", nullptr,
       [&] {
         if (!root) return false;
         for (const std::string& name : {own, own + "-1"})
           if (::mkdir((dir.path() + name).c_str(), 0700) != 0 || ::chown((dir.path() + name).c_str(), 65534, 65534) != 0)
             return false;
         return true;
       },
       dir.path() + own + "-2/shared/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    for (const std::string& name : {std::string("run"), own, own + "-1", own + "-2"}) std::filesystem::remove_all(dir.path() + name);
    if (!c.make()) {
      EXPECT_FALSE(root) << "cannot set up";
      continue;
    }
    env.Set("XDG_RUNTIME_DIR", c.runtime);
    // A copy started now finds the same store (a child process of its own).
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string got = plat::GetSharedFolder(plat::SharedScope::User);
      (void)!::write(pipefd[1], got.data(), got.size());
      ::_exit(0);
    }
    ::close(pipefd[1]);
    std::string child;
    char buf[256];
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) child.append(buf, std::size_t(n));
    ::close(pipefd[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(child, c.want);
    EXPECT_EQ(plat::GetSharedFolder(plat::SharedScope::User), c.want);
    ASSERT_TRUE(plat::WriteSharedFile("held.tbl", {1}, plat::SharedScope::User));
    EXPECT_EQ(ReadFileBytes(c.want + "held.tbl"), "\x01"s);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  }
}

// A file changed in place: the change sees what is there (nothing for a missing
// or oversized file), a shorter content leaves no tail of the old one, and a
// change that changes nothing writes nothing.
TEST_F(IpcTest, SharedFilesChangeInPlace) {
  using Bytes = std::vector<std::uint8_t>;
  auto update = [](std::size_t max, Bytes to, Bytes* seen) {
    return plat::UpdateSharedFile("table.dat", max, [&](Bytes& bytes) {
      *seen = bytes;
      if (bytes == to) return false;
      bytes = to;
      return true;
    });
  };
  Bytes seen{9};
  ASSERT_TRUE(update(16, {1, 2, 3, 4, 5, 6}, &seen));
  EXPECT_EQ(seen, Bytes{});
  struct stat before;
  ASSERT_EQ(::stat(File("table.dat").c_str(), &before), 0);
  EXPECT_EQ(before.st_mode & 07777, 0600u);
  ASSERT_TRUE(update(16, {7, 8}, &seen));
  EXPECT_EQ(seen, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ReadFileBytes(File("table.dat")), "\x07\x08"s);
  ASSERT_TRUE(update(16, {7, 8}, &seen));
  struct stat after;
  ASSERT_EQ(::stat(File("table.dat").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file throughout
  // Larger than the bound: seen as nothing, and replaced.
  ASSERT_TRUE(update(1, {3}, &seen));
  EXPECT_EQ(seen, Bytes{});
  EXPECT_EQ(ReadFileBytes(File("table.dat")), "\x03"s);
}

// Files another user put into the store (while it was open to them), or that
// others can write, are never used: the table is not read and goes, a lock
// file is made anew by this user. Symbolic links go the same way.
TEST_F(IpcTest, PlantedStoreFilesAreNotTrusted) {
  ASSERT_FALSE(plat::GetSharedFolder().empty());
  const bool root = ::geteuid() == 0;
  std::string planted = "TNAM\x01\0\0\0\x01\0\0\0"s;  // one entry: 0xC123 "evil", permanent
  planted += "\x23\xC1\xFF\xFF\x04"s + "evil";
  struct Case {
    const char* how;
    mode_t mode;
    bool otherOwner;  // only where the test may give a file away
    bool link;
  } cases[] = {{"writable by all", 0666, false, false},
               {"writable by the group", 0660, false, false},
               {"of another user", 0600, true, false},
               {"a link to a file of ours", 0600, false, true}};
  for (const Case& c : cases) {
    if (c.otherOwner && !root) continue;
    SCOPED_TRACE(c.how);
    const std::string elsewhere = dir.path() + "elsewhere";
    for (const char* name : {"names.tbl", "names.lock"}) {
      ::unlink(File(name).c_str());
      const std::string target = c.link ? elsewhere + name : File(name);
      WriteFileBytes(target, std::string(name) == "names.tbl"s ? planted : "");
      ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
      if (c.otherOwner) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
      }
      if (c.link) {
        ASSERT_EQ(::symlink(target.c_str(), File(name).c_str()), 0);
      }
    }
    std::string name;
    EXPECT_FALSE(plat::GetSharedName(0xC123, name));
    EXPECT_EQ(plat::RegisterSharedName("evil"), plat::kFirstSharedId);
    for (const char* file : {"names.tbl", "names.lock"}) {
      struct stat st;
      ASSERT_EQ(::lstat(File(file).c_str(), &st), 0) << file;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
      EXPECT_EQ(st.st_uid, ::geteuid()) << file;
      EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    }
    if (c.link) {
      EXPECT_EQ(ReadFileBytes(elsewhere + "names.tbl"), planted);  // the link's target is left alone
    }
    for (const char* file : {"names.tbl", "names.lock"}) ::unlink((elsewhere + file).c_str());
  }
}

// A hard link to a file elsewhere, a folder, a socket or a FIFO under a name of the
// store: the writers, the lock and the reader remove it and make their own file,
// and never write through it (the linked file keeps its bytes).
TEST_F(IpcTest, NoPlantedNameInTheStoreIsWrittenThrough) {
  ::alarm(60);  // a stalled reader ends the test program
  ASSERT_FALSE(plat::GetSharedFolder().empty());
  const std::string design = dir.path() + "design.t98";
  const std::string designBytes = "CVF98 a design of the user's";
  enum Kind { kHardLink, kFolder, kSocket, kFifo };
  const auto plant = [&](Kind kind, const std::string& at) {
    switch (kind) {
      case kHardLink:
        return ::link(design.c_str(), at.c_str()) == 0;
      case kFolder:
        return ::mkdir(at.c_str(), 0700) == 0 && ::mkdir((at + "/inner").c_str(), 0700) == 0;
      case kSocket:
        return PlantSocket(at);
      case kFifo:
        return ::mkfifo(at.c_str(), 0600) == 0;
    }
    return false;
  };
  using Bytes = std::vector<std::uint8_t>;
  // Each use of the store, and the name it works on.
  struct Use {
    const char* name;
    const char* file;
    std::function<bool()> run;
  } uses[] = {
      {"a change in place", "table.dat",
       [] {
         return plat::UpdateSharedFile("table.dat", 64, [](Bytes& b) {
           b = {1, 2, 3};
           return true;
         });
       }},
      {"a lock", "table.lock", [] { return plat::SharedLock("table").locked(); }},
      {"a whole write", "whole.dat", [] { return plat::WriteSharedFile("whole.dat", {4, 5}); }},
      {"a read and a write", "names.tbl", [] { return plat::RegisterSharedName("mine") == plat::kFirstSharedId; }},
  };
  for (Kind kind : {kHardLink, kFolder, kSocket, kFifo}) {
    for (const Use& use : uses) {
      SCOPED_TRACE(std::string(use.name) + ", planted kind " + std::to_string(int(kind)));
      WriteFileBytes(design, designBytes);
      const std::string at = File(use.file);
      std::filesystem::remove_all(at);
      ASSERT_TRUE(plant(kind, at));
      EXPECT_TRUE(use.run());
      struct stat st;
      ASSERT_EQ(::lstat(at.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_nlink, 1u);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(ReadFileBytes(design), designBytes);
      std::filesystem::remove_all(at);
    }
    // A reader does not read it and takes it away.
    const std::string at = File("read.dat");
    ASSERT_TRUE(plant(kind, at));
    Bytes got;
    EXPECT_FALSE(plat::ReadSharedFile("read.dat", got, 64));
    struct stat st;
    EXPECT_NE(::lstat(at.c_str(), &st), 0);
    EXPECT_EQ(ReadFileBytes(design), designBytes);
  }
  ::alarm(0);
}

// A process that stopped while it held the lock of the names: the others give up
// after the wait instead of hanging with it.
TEST_F(IpcTest, AStoppedHolderOfALockIsWaitedForOnlySoLong) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    plat::SharedLock lock("names");
    char c = lock.locked() ? 1 : 0;
    (void)!::write(ready[1], &c, 1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  // Should the waits have no end, the holder is killed after 60 s so the test ends.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 6000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) ::kill(pid, SIGKILL);
  });
  const auto start = std::chrono::steady_clock::now();
  {
    plat::SharedLock lock("names", 200);
    EXPECT_FALSE(lock.locked());
  }
  EXPECT_EQ(plat::GlobalAddAtom("while stopped"), 0);  // the usual wait
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  done = true;
  watchdog.join();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Its lock went with it.
  EXPECT_NE(plat::GlobalAddAtom("after"), 0);
}

}  // namespace
