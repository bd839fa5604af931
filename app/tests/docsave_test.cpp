// Saves that lose no work: another writer's newer file, write-protected files
// and folders, the hidden files of killed saves, a file another copy holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "app/document.h"
#include "app/heldfiles.h"
#include "app_fixture.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/tests/planted_socket.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

constexpr char kChanged[] = "The file has been changed by another program since it was opened. Overwrite it?";

// Runs work in a child process and waits for it; true when it returned true.
bool InChild(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child process that does its first part, says so and waits to be let go
// before its second part; let go and waited for when this ends at the latest.
class PausedChild {
 public:
  explicit PausedChild(const std::function<bool()>& first,
                       const std::function<bool()>& second = [] { return true; }) {
    if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      char c = 0;
      const bool ok = first() && ::write(ready_[1], "r", 1) == 1 && ::read(go_[0], &c, 1) == 1 && second();
      ::_exit(ok ? 0 : 1);
    }
    // The child's ends only: its end closes them.
    Close(ready_[1]);
    Close(go_[0]);
  }
  ~PausedChild() {
    Finish();
    Close(ready_[0]);
  }
  // True once the child has done its first part.
  bool Ready() {
    char r = 0;
    return pid_ > 0 && ::read(ready_[0], &r, 1) == 1;
  }
  // Lets the child go on and waits for it; true when both its parts went well.
  bool Finish() {
    if (pid_ <= 0) return false;
    const bool told = ::write(go_[1], "g", 1) == 1;
    Close(go_[1]);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    return told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Waits until the clock the file times come from has moved past the file's
// change time, so that a change made now gives it a new one.
void AfterTheChangeTime(const std::string& path) {
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  for (timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                       (now.tv_sec < st.st_ctim.tv_sec ||
                        (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The copies the table of held files lists as holding a file, as it is now.
std::multiset<int> Listed(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  plat::ReadSharedFile("held.tbl", bytes, heldfiles::kMaxTable, plat::SharedScope::User);
  std::multiset<int> pids;
  for (const heldfiles::Entry& e : heldfiles::ParseTable(bytes))
    if (e.path == heldfiles::Canonical(path)) pids.insert(e.pid);
  return pids;
}

// Whether cond comes true within ms milliseconds, looked at every 10 ms.
bool Within(int ms, const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Another copy of the program, running: a child process that starts the
// program on a design, takes each step when told (Go), says when it is done
// with its start and each step (Done), and then runs the program's loop,
// untouched, until it is killed.
class RunningCopy {
 public:
  using Step = std::function<bool(CVORLAN98App&)>;
  explicit RunningCopy(const std::string& design, std::vector<Step> steps = {}) {
    if (::pipe(done_) != 0 || ::pipe(go_) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      auto* app = new CVORLAN98App;  // the process ends by a kill
      app->m_lpCmdLine = design;
      bool ok = app->InitInstance() != fw::FALSE;
      Say(ok);
      for (const Step& step : steps) {
        char c = 0;
        if (!ok || ::read(go_[0], &c, 1) != 1) ::_exit(1);
        ok = step(*app);
        Say(ok);
      }
      if (ok) app->Run();
      ::_exit(0);
    }
    Close(done_[1]);
    Close(go_[0]);
  }
  ~RunningCopy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int* fd : {&done_[0], &done_[1], &go_[0], &go_[1]}) Close(*fd);
  }
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;
  // True once the start or the step went well.
  bool Done() {
    char c = 0;
    return pid_ > 0 && ::read(done_[0], &c, 1) == 1 && c == 1;
  }
  bool Go() { return ::write(go_[1], "g", 1) == 1; }
  int pid() const { return int(pid_); }

 private:
  void Say(bool ok) {
    const char c = ok ? 1 : 0;
    (void)!::write(done_[1], &c, 1);
  }
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int done_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Holds the lock of the table of held files in a child that stops at once,
// until Resume lets it go on and end.
class StoppedLockHolder {
 public:
  StoppedLockHolder() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      plat::SharedLock lock("held", plat::SharedScope::User);
      const char c = lock.locked() ? 1 : 0;
      (void)!::write(ready[1], &c, 1);
      ::raise(SIGSTOP);
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    locked_ = ::read(ready[0], &c, 1) == 1 && c == 1;
    ::close(ready[0]);
    int status = 0;
    locked_ = locked_ && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  ~StoppedLockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  StoppedLockHolder(const StoppedLockHolder&) = delete;
  StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;
  bool Locked() const { return locked_; }
  pid_t Pid() const { return pid_; }
  // Goes on and ends: the lock is free once this returns.
  void Resume() {
    ::kill(pid_, SIGCONT);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

class DocSaveTest : public AppTest {
 protected:
  void TearDown() override {
    // Folders the tests made read-only can be emptied again.
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    AppTest::TearDown();
  }
  // A design of its own holding `rectangles` rectangles.
  static std::unique_ptr<CVORLAN98Doc> Design(int rectangles) {
    auto doc = std::make_unique<CVORLAN98Doc>();
    doc->m_bAutoDelete = fw::FALSE;
    EXPECT_TRUE(doc->OnNewDocument());
    for (int i = 0; i < rectangles; ++i) doc->AddObject(MakeRectPath(10.0f * i, 0, 10.0f * i + 5, 5).release(), false);
    return doc;
  }
  // The objects of a design file, -1 when it does not open.
  int Objects(const std::string& path) {
    CVORLAN98Doc doc;
    return doc.OnOpenDocument(path) ? doc.GetObjectCount() : -1;
  }
  // The names of the files in a folder other than `except`.
  static std::set<std::string> Others(const std::string& folder, const std::set<std::string>& except) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (!e.is_directory() && !except.count(e.path().filename().string())) names.insert(e.path().filename().string());
    return names;
  }
};

// ---------------------------------------------------------------------------
// Another writer's newer file.

// The ways another writer changes the file under an open design: only a file
// that is no longer the one the design knows makes the save ask.
TEST_F(DocSaveTest, AnotherWritersNewerFileIsReplacedOnlyWhenTheUserSaysYes) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;  // the other writer
    bool asks;
  };
  const Case cases[] = {
      {"another copy of the program saves it (a new file in its place)",
       [](const std::string& path) {
         ASSERT_TRUE(InChild([&] {
           CVORLAN98Doc other;
           if (!other.OnOpenDocument(path)) return false;
           other.AddObject(MakeRectPath(0, 50, 40, 90).release());
           other.AddObject(MakeRectPath(50, 50, 90, 90).release());
           return other.OnSaveDocument(path) != fw::FALSE;
         }));
       },
       true},
      {"written in place, same size, a later time",
       [](const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "\x01", 1, 8), 1);
         const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
         ASSERT_EQ(::futimens(fd, later), 0);
         ::close(fd);
       },
       true},
      {"written in place, same size, its times put back",
       [](const std::string& path) {
         struct stat before, after;
         ASSERT_EQ(::stat(path.c_str(), &before), 0);
         AfterTheChangeTime(path);
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "\x01", 1, 8), 1);
         ::close(fd);
         const timespec same[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), same, 0), 0);
         ASSERT_EQ(::stat(path.c_str(), &after), 0);
         ASSERT_EQ(after.st_size, before.st_size);
         ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
         ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
       },
       true},
      {"another file of the same size and time put in its place",
       [](const std::string& path) {
         std::vector<std::uint8_t> bytes = ReadBytes(path);
         bytes[8] ^= 1;
         struct stat st;
         ASSERT_EQ(::stat(path.c_str(), &st), 0);
         WriteBytes(path + ".new", bytes);
         const timespec same[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".new").c_str(), same, 0), 0);
         ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
       },
       true},
      // Only the change time moves: the bytes are still the design's.
      {"its mode changed",
       [](const std::string& path) {
         AfterTheChangeTime(path);
         ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
       },
       false},
      {"a hard link made to it",
       [](const std::string& path) {
         AfterTheChangeTime(path);
         ASSERT_EQ(::link(path.c_str(), (path + ".bak").c_str()), 0);
         ::unlink((path + ".bak").c_str());
       },
       false},
      {"its owner set again, as a backup tool does",
       [](const std::string& path) {
         AfterTheChangeTime(path);
         ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
       },
       false},
      {"deleted: nothing to lose", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, false},
      {"nobody", [](const std::string&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("shared.t98");
    ASSERT_TRUE(Design(1)->OnSaveDocument(path));
    CVORLAN98Doc mine;
    ASSERT_TRUE(mine.OnOpenDocument(path));
    mine.AddObject(MakeRectPath(100, 100, 300, 200).release());
    c.write(path);
    const bool existed = fs::exists(path);
    const std::vector<std::uint8_t> theirs = existed ? ReadBytes(path) : std::vector<std::uint8_t>{};
    sink.clear();
    if (c.asks) {
      // Nobody answers: the default is No. Nothing is written, the design stays modified.
      EXPECT_FALSE(mine.OnSaveDocument(path));
      ASSERT_EQ(sink.boxes.size(), 1u);
      EXPECT_EQ(sink.boxes[0].text, kChanged);
      EXPECT_EQ(sink.boxes[0].caption, "Tindrel");
      EXPECT_EQ(sink.boxes[0].style & plat::MB_TYPEMASK, plat::MB_YESNO);
      EXPECT_EQ(plat::DefaultButton(sink.boxes[0].style), plat::IDNO);
      EXPECT_EQ(ReadBytes(path), theirs);
      EXPECT_TRUE(mine.IsModified());
      EXPECT_EQ(Others(dir, {"shared.t98"}), std::set<std::string>{});
      // Yes replaces it.
      sink.clear();
      sink.replies = {plat::IDYES};
    }
    EXPECT_TRUE(mine.OnSaveDocument(path));
    EXPECT_EQ(sink.boxes.size(), c.asks ? 1u : 0u);
    EXPECT_FALSE(mine.IsModified());
    EXPECT_EQ(Objects(path), 2);
    // The file is this design's own again: the next save asks nothing, nor
    // one after a change of the file's mode.
    sink.clear();
    mine.SetModifiedFlag(fw::TRUE);
    EXPECT_TRUE(mine.OnSaveDocument(path));
    AfterTheChangeTime(path);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    mine.SetModifiedFlag(fw::TRUE);
    EXPECT_TRUE(mine.OnSaveDocument(path));
    EXPECT_TRUE(sink.boxes.empty());
    fs::remove(path);
  }
}

// A change while the new file is being written is caught before it replaces the old one.
TEST_F(DocSaveTest, AChangeDuringTheSaveAsksBeforeTheFileIsReplaced) {
  const std::string path = Path("busy.t98");
  // The other writer puts its design in place just before ours would.
  ASSERT_TRUE(Design(3)->OnSaveDocument(Path("theirs.t98")));
  const std::vector<std::uint8_t> theirs = ReadBytes(Path("theirs.t98"));
  for (int answer : {plat::IDNO, plat::IDYES}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(Design(1)->OnSaveDocument(path));
    CVORLAN98Doc mine;
    ASSERT_TRUE(mine.OnOpenDocument(path));
    mine.AddObject(MakeRectPath(100, 100, 300, 200).release());
    TestDocWriteFaults().beforeReplace = [&] {
      WriteBytes(path + ".new", theirs);
      ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    };
    sink.clear();
    sink.replies = {answer};
    EXPECT_EQ(mine.OnSaveDocument(path) != fw::FALSE, answer == plat::IDYES);
    TestDocWriteFaults() = {};
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, kChanged);
    if (answer == plat::IDNO) {
      EXPECT_EQ(ReadBytes(path), theirs);
      EXPECT_TRUE(mine.IsModified());
    } else {
      EXPECT_EQ(Objects(path), 2);
    }
    EXPECT_EQ(Others(dir, {"busy.t98", "theirs.t98"}), std::set<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// Files and folders that cannot be written. The permission bits decide for the
// superuser too, so these hold when the tests run as root.

TEST_F(DocSaveTest, WriteProtectedFileOrFolderIsLeftAsItWas) {
  struct Case {
    const char* name;
    mode_t file;    // 0: no file there
    mode_t folder;
    const char* reason;
  };
  const Case cases[] = {
      {"read-only file", 0444, 0755, "the file is write-protected"},
      {"owner-read-only file", 0400, 0755, "the file is write-protected"},
      {"read-only file, read-only folder", 0444, 0555, "the file is write-protected"},
      {"writable file in a read-only folder", 0644, 0555, "its folder cannot be written"},
      {"new file in a read-only folder", 0, 0555, "its folder cannot be written"},
  };
  auto doc = Design(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Path(std::string("f") + std::to_string(&c - cases));
    fs::create_directory(folder);
    const std::string path = folder + "/sign.t98";
    std::vector<std::uint8_t> old;
    struct stat before = {};
    if (c.file) {
      ASSERT_TRUE(Design(1)->OnSaveDocument(path));
      old = ReadBytes(path);
      ASSERT_EQ(::chmod(path.c_str(), c.file), 0);
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    sink.clear();
    doc->SetModifiedFlag(fw::TRUE);
    EXPECT_FALSE(doc->OnSaveDocument(path));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Create error!\n" + path + ": " + c.reason);
    EXPECT_EQ(sink.boxes[0].caption, "Error!");
    if (c.file) {
      struct stat after;
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      EXPECT_EQ(ReadBytes(path), old);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(Others(folder, {"sign.t98"}), std::set<std::string>{});
    } else {
      EXPECT_EQ(Others(folder, {}), std::set<std::string>{});
    }
  }
}

// A save that reaches the file-size limit, in a process whose signal for it is at
// its default until the programs' start-up sets it: the process goes on and says
// why, the old file stays as it was and nothing is left beside it.
TEST_F(DocSaveTest, ASaveBeyondTheFileSizeLimitIsReportedAndLosesNothing) {
  constexpr rlim_t kLimit = 16 * 1024;
  const std::string path = Path("sign.t98");
  ASSERT_TRUE(Design(1)->OnSaveDocument(path));
  const std::vector<std::uint8_t> old = ReadBytes(path);
  ASSERT_LT(old.size(), kLimit);
  auto big = Design(2000);
  ASSERT_TRUE(big->OnSaveDocument(Path("unlimited.t98")));
  ASSERT_GT(fs::file_size(Path("unlimited.t98")), kLimit);
  fs::remove(Path("unlimited.t98"));

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = kLimit;
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
    plat::SetUpProgramSignals();
    sink.clear();
    big->SetModifiedFlag(fw::TRUE);
    const bool saved = big->OnSaveDocument(path) != fw::FALSE;
    std::string boxes;
    for (const auto& b : sink.boxes) boxes += b.text + '\0';
    const bool told = ::write(report[1], boxes.data(), boxes.size()) == ssize_t(boxes.size());
    ::_exit(saved ? 1 : !told ? 2 : big->IsModified() ? 0 : 4);
  }
  ::close(report[1]);
  std::string boxes;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) != 0;)
    if (n > 0) boxes.append(buf, std::size_t(n));
    else if (errno != EINTR) break;
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(boxes, "Create error!\n" + path + ": " + std::strerror(EFBIG) + std::string(1, '\0'));
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(Others(dir, {"sign.t98"}), std::set<std::string>{});
}

// ---------------------------------------------------------------------------
// Hidden files of killed saves.

// What lies beside the design: the leftovers of killed saves go with the next
// save or open of the design; other files and a running save's file stay.
TEST_F(DocSaveTest, LeftoversOfKilledSavesGoWithTheNextSaveOrOpen) {
  const std::vector<std::uint8_t> header = {'C', 'V', 'F', '9', '8', 0, 0, 0};
  const std::vector<std::uint8_t> text = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
  struct Leftover {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool goes;
  };
  const std::vector<Leftover> leftovers = {
      {".sign.t98.AbC123", {}, true},            // killed before its first write
      {".sign.t98.Zz9xY0", header, true},        // killed midway
      {".sign.t98.backup", text, false},         // the user's own file
      {".sign.t98.AbC1234", header, false},      // not our naming
      {".sign.t98.Ab-123", header, false},
      {".other.t98.AbC123", header, false},      // another design's
      {"sign.t98.AbC123", header, false},
  };
  for (const char* trigger : {"save", "open"}) {
    SCOPED_TRACE(trigger);
    const std::string folder = Path(trigger);
    fs::create_directory(folder);
    const std::string path = folder + "/sign.t98";
    auto doc = Design(2);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    for (const Leftover& l : leftovers) WriteBytes(folder + "/" + l.name, l.bytes);
    // A save of the same design running now (in another copy) keeps its file.
    std::string running;
    CDocWriteFile file;
    PausedChild writer([&] { return file.Create(path) && file.Write(header.data(), header.size()); },
                       [&] { return file.Commit(); });
    ASSERT_TRUE(writer.Ready());
    std::set<std::string> known = {"sign.t98"};
    for (const Leftover& l : leftovers) known.insert(l.name);
    const std::set<std::string> others = Others(folder, known);
    ASSERT_EQ(others.size(), 1u);
    running = *others.begin();

    sink.clear();
    if (std::string(trigger) == "save") {
      doc->SetModifiedFlag(fw::TRUE);
      EXPECT_TRUE(doc->OnSaveDocument(path));
    } else {
      EXPECT_EQ(Objects(path), 2);
    }
    EXPECT_TRUE(sink.boxes.empty());
    for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(folder + "/" + l.name), !l.goes) << l.name;
    EXPECT_TRUE(fs::exists(folder + "/" + running));
    // The running save ends well: its file became the design.
    EXPECT_TRUE(writer.Finish());
    EXPECT_FALSE(fs::exists(folder + "/" + running));
    EXPECT_EQ(ReadBytes(path), header);
  }
}

// Saves of a large design killed at points all along the writing: the design
// file is always the old one or the new one, whole; the leftover of a killed
// save goes with the next save, the last one with the next open.
TEST_F(DocSaveTest, KilledSavesLeaveTheOldOrTheNewFileAndNoLeftoverForGood) {
  const std::string path = Path("large.t98");
  auto small = Design(3);
  ASSERT_TRUE(small->OnSaveDocument(Path("old.t98")));
  const std::vector<std::uint8_t> oldBytes = ReadBytes(Path("old.t98"));
  CVORLAN98Doc large;
  large.m_bAutoDelete = fw::FALSE;
  ASSERT_TRUE(large.OnNewDocument());
  for (int p = 0; p < 240; ++p) {
    auto line = std::make_unique<CPathObject>();
    for (int i = 0; i < 3000; ++i) line->AddPoint(float(p), float(i), i == 0 ? 0x11 : (i == 2999 ? 0x41 : 0x01));
    line->EndPoints();
    large.AddObject(line.release(), false);
  }
  ASSERT_TRUE(large.OnSaveDocument(Path("new.t98")));
  const std::vector<std::uint8_t> newBytes = ReadBytes(Path("new.t98"));
  ASSERT_GT(newBytes.size(), 6000000u);
  fs::remove(Path("new.t98"));
  fs::rename(Path("old.t98"), path);

  auto leftovers = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".large.t98.", 0) == 0) names.insert(e.path().filename().string());
    return names;
  };
  constexpr int kKills = 16;
  int torn = 0, left = 0;
  for (int k = 0; k < kKills; ++k) {
    const std::set<std::string> before = leftovers();
    // Killed once its own file holds this much (the last one while the file goes to the disk).
    const std::uint64_t at = newBytes.size() * std::uint64_t(k) / (kKills - 1);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(large.OnSaveDocument(path) ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool ended = false;
    for (;;) {
      bool reached = false;
      for (const std::string& name : leftovers()) {
        std::error_code ec;
        const auto size = fs::file_size(dir + "/" + name, ec);
        reached = reached || (!before.count(name) && !ec && size >= at);
      }
      int status;
      if (reached) break;
      if (::waitpid(child, &status, WNOHANG) == child) {
        ended = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "the save never got to " << at << " bytes";
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    const std::vector<std::uint8_t> now = ReadBytes(path);
    if (now != oldBytes && now != newBytes) ++torn;
    if (now == newBytes) WriteBytes(path, oldBytes);
    left += int(leftovers().size());
    EXPECT_LE(leftovers().size(), 1u) << "the killed save before this one left its file";
  }
  EXPECT_EQ(torn, 0);
  EXPECT_GE(left, kKills / 2);  // the kills came while the saves wrote
  EXPECT_EQ(Objects(path), 3);
  EXPECT_EQ(leftovers(), std::set<std::string>{});
}

// ---------------------------------------------------------------------------
// A file another running copy holds.

TEST_F(DocSaveTest, OpeningAFileAnotherCopyHoldsSaysSoAndLetsTheUserGoOn) {
  const std::string path = Path("held.t98");
  ASSERT_TRUE(Design(2)->OnSaveDocument(path));
  std::optional<CVORLAN98Doc> held;
  PausedChild other([&] { return held.emplace().OnOpenDocument(dir + "/./held.t98") != fw::FALSE; });
  ASSERT_TRUE(other.Ready());

  for (int answer : {plat::IDNO, plat::IDYES}) {
    SCOPED_TRACE(answer);
    sink.clear();
    sink.replies = {answer};
    CVORLAN98Doc doc;
    EXPECT_EQ(doc.OnOpenDocument(path) != fw::FALSE, answer == plat::IDYES);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text,
              "The file is already open in another running copy of Tindrel:\n" + path + "\nOpen it here as well?");
    EXPECT_EQ(sink.boxes[0].caption, "Tindrel");
    EXPECT_EQ(sink.boxes[0].style & plat::MB_TYPEMASK, plat::MB_YESNO);
    EXPECT_EQ(doc.GetObjectCount(), answer == plat::IDYES ? 2 : 0);
  }
  // Held by this copy only, or by a copy that has ended: nothing to say.
  EXPECT_TRUE(other.Finish());
  sink.clear();
  CVORLAN98Doc first, second;
  EXPECT_TRUE(first.OnOpenDocument(path));
  EXPECT_TRUE(second.OnOpenDocument(path));
  EXPECT_TRUE(sink.boxes.empty());
}

// A copy that ended a moment ago and is still a zombie, not yet collected by its
// parent, holds nothing.
TEST_F(DocSaveTest, ACopyThatEndedHoldsNothingWhileStillAZombie) {
  const std::string path = Path("held.t98");
  ASSERT_TRUE(Design(2)->OnSaveDocument(path));
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Ends holding the file: nothing of it is let go.
    auto* held = new CVORLAN98Doc;
    char c = 0;
    const bool ok = held->OnOpenDocument(path) && ::write(ready[1], "r", 1) == 1 && ::read(go[0], &c, 1) == 1;
    ::_exit(ok ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(heldfiles::OtherHolders(path), std::vector<int>{pid});
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  // Ended, and left uncollected.
  siginfo_t info{};
  while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(info.si_code, CLD_EXITED);
  EXPECT_EQ(info.si_status, 0);
  EXPECT_FALSE(plat::IsProcessAlive(pid));
  EXPECT_EQ(heldfiles::OtherHolders(path), std::vector<int>{});
  sink.clear();
  CVORLAN98Doc doc;
  EXPECT_TRUE(doc.OnOpenDocument(path));
  EXPECT_TRUE(sink.boxes.empty());
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(go[1]);
}

// A design still open as the program ends, closed by the end of the
// program's own objects, lets go of its file after this copy's other
// statics have gone: the program ends well.
TEST_F(DocSaveTest, ADesignClosedAsTheProgramEndsLetsGoOfItsFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = Path("late.t98");
  EXPECT_EXIT(
      {
        static CVORLAN98Doc* late = nullptr;
        // Set before the design first holds a file: run at the end after
        // what that made has gone, as the application's end runs.
        std::atexit([] { delete late; });
        late = Design(1).release();
        if (!late->OnSaveDocument(path)) std::_Exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The files a copy holds belong to the user, not to a display: a copy on another
// display of the same user is named all the same.
TEST_F(DocSaveTest, ACopyOnAnotherDisplayHoldingTheFileIsNamedToo) {
  ::unsetenv("TINDREL_IPC_DIR");
  const char* tmpdir = std::getenv("TMPDIR");
  const char* display = std::getenv("DISPLAY");
  const std::string oldTmp = tmpdir ? tmpdir : "", oldDisplay = display ? display : "";
  ::setenv("TMPDIR", dir.c_str(), 1);
  ::setenv("DISPLAY", ":901", 1);
  const std::string path = Path("held.t98");
  ASSERT_TRUE(Design(2)->OnSaveDocument(path));
  std::optional<CVORLAN98Doc> held;
  PausedChild other([&] {
    ::setenv("DISPLAY", ":902", 1);
    return held.emplace().OnOpenDocument(path) != fw::FALSE;
  });
  ASSERT_TRUE(other.Ready());
  sink.clear();
  sink.replies = {plat::IDNO};
  CVORLAN98Doc doc;
  EXPECT_FALSE(doc.OnOpenDocument(path));
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_NE(sink.boxes[0].text.find("another running copy"), std::string::npos) << sink.boxes[0].text;
  EXPECT_TRUE(other.Finish());
  if (oldTmp.empty()) ::unsetenv("TMPDIR");
  else ::setenv("TMPDIR", oldTmp.c_str(), 1);
  if (oldDisplay.empty()) ::unsetenv("DISPLAY");
  else ::setenv("DISPLAY", oldDisplay.c_str(), 1);
}

// A copy that stopped while it held the lock of the table of held files: this
// copy's opens, saves and closes go on after a moment, and what it holds goes
// into the table once the lock is free.
TEST_F(DocSaveTest, ACopyStoppedHoldingTheTableDelaysNoOpenSaveOrClose) {
  const std::string path = Path("stalled.t98"), path2 = Path("stalled2.t98"), other = Path("other.t98");
  ASSERT_TRUE(Design(2)->OnSaveDocument(path));
  std::unique_ptr<CVORLAN98Doc> closed = Design(1);
  ASSERT_TRUE(closed->OnSaveDocument(other));

  StoppedLockHolder holder;
  ASSERT_TRUE(holder.Locked());
  // Should a wait have no end, the holder is killed so that the test ends.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 6000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) ::kill(holder.Pid(), SIGKILL);
  });
  const auto timed = [](const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
  };
  const auto bound = std::chrono::seconds(2);

  auto doc = std::make_unique<CVORLAN98Doc>();
  doc->m_bAutoDelete = fw::FALSE;
  bool opened = false, saved = false;
  EXPECT_LT(timed([&] { opened = doc->OnOpenDocument(path) != fw::FALSE; }), bound);
  EXPECT_LT(timed([&] { saved = doc->OnSaveDocument(path2) != fw::FALSE; }), bound);
  EXPECT_LT(timed([&] { closed.reset(); }), bound);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(sink.boxes.empty());

  const auto table = [] {
    std::vector<std::uint8_t> bytes;
    plat::ReadSharedFile("held.tbl", bytes, heldfiles::kMaxTable, plat::SharedScope::User);
    std::set<std::string> mine;
    for (const heldfiles::Entry& e : heldfiles::ParseTable(bytes))
      if (e.pid == int(::getpid())) mine.insert(e.path);
    return mine;
  };
  // Nothing changed while the lock was held; at idle time after its holder
  // ended, the table takes what this copy holds now.
  EXPECT_EQ(table(), std::set<std::string>{heldfiles::Canonical(other)});
  done = true;
  watchdog.join();
  holder.Resume();
  heldfiles::Flush();
  EXPECT_EQ(table(), std::set<std::string>{heldfiles::Canonical(path2)});
  doc.reset();
  EXPECT_EQ(table(), std::set<std::string>{});
}

// Files of the store that another user put there, or that others can write,
// are not believed: a table naming the design as held by a running copy asks
// nothing, and the lock and the table this copy uses are its own.
TEST_F(DocSaveTest, APlantedTableOrLockIsNotTrusted) {
  const std::string path = Path("planted.t98");
  ASSERT_TRUE(Design(2)->OnSaveDocument(path));
  const std::string store = plat::GetSharedFolder(plat::SharedScope::User);
  ASSERT_FALSE(store.empty());
  // A running process that is no copy of ours holds the design.
  const std::vector<std::uint8_t> planted =
      heldfiles::MakeTable({{int(::getppid()), 0, heldfiles::Canonical(path)}});
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;  // only where this test may give a file away
  } cases[] = {{"writable by all", 0666, false},
               {"writable by the group", 0620, false},
               {"of another user", 0600, true}};
  for (const Case& c : cases) {
    if (c.otherOwner && !root) continue;
    SCOPED_TRACE(c.name);
    for (const char* name : {"held.tbl", "held.lock"}) {
      const std::string file = store + name;
      ::unlink(file.c_str());
      WriteBytes(file, std::string(name) == "held.tbl" ? planted : std::vector<std::uint8_t>{});
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      if (c.otherOwner) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
      }
    }
    sink.clear();
    CVORLAN98Doc doc;
    EXPECT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(sink.boxes.empty());
    // The design is held now, in a table and under a lock of this user's own.
    for (const char* name : {"held.tbl", "held.lock"}) {
      struct stat st;
      ASSERT_EQ(::lstat((store + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_uid, ::geteuid()) << name;
      EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    EXPECT_EQ(heldfiles::OtherHolders(path), std::vector<int>{});
  }
}

// A hard link to a design of the user's in the store, named like the table or
// its lock: the design keeps its bytes, and the store has files of its own.
TEST_F(DocSaveTest, AHardLinkInTheStoreIsNeverWrittenThrough) {
  const std::string shop = Path("shop.t98"), path = Path("sign.t98");
  ASSERT_TRUE(Design(3)->OnSaveDocument(shop));
  ASSERT_TRUE(Design(2)->OnSaveDocument(path));
  const std::vector<std::uint8_t> before = ReadBytes(shop);
  const std::string store = plat::GetSharedFolder(plat::SharedScope::User);
  ASSERT_FALSE(store.empty());
  for (const char* name : {"held.tbl", "held.lock"}) {
    ::unlink((store + name).c_str());
    ASSERT_EQ(::link(shop.c_str(), (store + name).c_str()), 0) << name;
  }
  CVORLAN98Doc doc;
  EXPECT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(ReadBytes(shop), before);
  EXPECT_EQ(Listed(path), std::multiset<int>{int(::getpid())});
  struct stat st;
  ASSERT_EQ(::stat(shop.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

// A copy whose open of K and close of M waited on the lock of a copy that had
// stopped while it held it: once that one goes on, the table takes both within
// a second, though nobody touches the copy.
TEST_F(DocSaveTest, AHoldHeldBackByABusyLockIsWrittenWithoutInput) {
  const std::string k = Path("k.t98"), m = Path("m.t98");
  ASSERT_TRUE(Design(1)->OnSaveDocument(k));
  ASSERT_TRUE(Design(2)->OnSaveDocument(m));
  RunningCopy copy(m, {[&](CVORLAN98App& app) {
                     auto* main = dynamic_cast<CMDIMainFrame*>(app.m_pMainWnd);
                     fw::CDocument* held = main ? main->GetActiveDocument() : nullptr;
                     if (!held || !app.OpenDocumentFile(k)) return false;
                     held->OnCloseDocument();
                     return true;
                   }});
  ASSERT_TRUE(copy.Done());
  EXPECT_EQ(Listed(m), std::multiset<int>{copy.pid()});
  StoppedLockHolder holder;
  ASSERT_TRUE(holder.Locked());
  ASSERT_TRUE(copy.Go());
  ASSERT_TRUE(copy.Done());
  EXPECT_EQ(Listed(k), std::multiset<int>{});
  EXPECT_EQ(Listed(m), std::multiset<int>{copy.pid()});
  holder.Resume();
  EXPECT_TRUE(Within(1000, [&] {
    return Listed(k) == std::multiset<int>{copy.pid()} && Listed(m).empty();
  }));
}

// Copies started on one design at the same moment, round after round: exactly
// one of them is asked, whichever comes first.
TEST_F(DocSaveTest, OfTwoCopiesStartedTogetherOnOneDesignExactlyOneIsAsked) {
  const std::string path = Path("together.t98");
  ASSERT_TRUE(Design(400)->OnSaveDocument(path));
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    int start[2], said[2], end[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(end), 0);
    std::fflush(nullptr);
    pid_t pids[2];
    for (pid_t& pid : pids) {
      pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(start[1]);
        ::close(end[1]);
        char c = 0;
        (void)!::read(start[0], &c, 1);  // all start as the pipe closes
        sink.clear();
        sink.replies = {plat::IDNO};
        auto* app = new CVORLAN98App;  // held until the process ends
        app->m_lpCmdLine = path;
        app->InitInstance();
        std::size_t asked = 0;
        for (const auto& box : sink.boxes) asked += box.text.find("another running copy") != std::string::npos;
        c = char(asked);
        (void)!::write(said[1], &c, 1);
        (void)!::read(end[0], &c, 1);  // holding the design until told
        ::_exit(0);
      }
    }
    ::close(start[0]);
    ::close(said[1]);
    ::close(end[0]);
    ::close(start[1]);
    int asked = 0, answers = 0;
    for (char c = 0; answers < 2 && ::read(said[0], &c, 1) == 1; ++answers) asked += c;
    ::close(end[1]);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    ::close(said[0]);
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(asked, 1);
  }
}

// A folder or a socket named like the table or its lock, and a table cut
// short: each goes, the running copy puts its hold back within a second
// without input, and a copy opening its design is asked.
TEST_F(DocSaveTest, APlantedFolderOrSocketOrACutTableHeals) {
  const std::string path = Path("healed.t98");
  ASSERT_TRUE(Design(2)->OnSaveDocument(path));
  RunningCopy copy(path);
  ASSERT_TRUE(copy.Done());
  const std::string store = plat::GetSharedFolder(plat::SharedScope::User);
  ASSERT_FALSE(store.empty());
  struct Case {
    const char* name;
    std::function<bool()> plant;
  } cases[] = {
      {"a folder as the table", [&] { return fs::remove(store + "held.tbl") && fs::create_directories(store + "held.tbl/in"); }},
      {"a folder as the lock", [&] { return fs::remove(store + "held.lock") && fs::create_directories(store + "held.lock/in"); }},
      {"a socket as the table", [&] { return fs::remove(store + "held.tbl") && PlantSocket(store + "held.tbl"); }},
      {"a socket as the lock", [&] { return fs::remove(store + "held.lock") && PlantSocket(store + "held.lock"); }},
      {"the table cut to 6 bytes", [&] { return ::truncate((store + "held.tbl").c_str(), 6) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Within(1000, [&] { return Listed(path) == std::multiset<int>{copy.pid()}; }));
    ASSERT_TRUE(c.plant());
    EXPECT_TRUE(Within(1000, [&] { return Listed(path) == std::multiset<int>{copy.pid()}; }));
    sink.clear();
    sink.replies = {plat::IDNO};
    CVORLAN98Doc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(sink.boxes.size(), 1u);
  }
}

// Copies find each other wherever the user's store is: in the runtime folder,
// in the temporary folder, and in the folder used when the temporary folder's
// name was taken by another user or a link.
TEST_F(DocSaveTest, CopiesFindEachOtherWhereverTheUsersStoreIs) {
  ::unsetenv("TINDREL_IPC_DIR");
  const char* tmpdir = std::getenv("TMPDIR");
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  const std::string oldTmp = tmpdir ? tmpdir : "", oldRuntime = runtimeDir ? runtimeDir : "";
  const std::string tmp = Path("tmp"), runtime = Path("run"), elsewhere = Path("elsewhere");
  const std::string own = tmp + "/tindrel-" + std::to_string(::getuid());
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const std::string path = Path("found.t98");
  ASSERT_TRUE(Design(2)->OnSaveDocument(path));
  struct Case {
    const char* name;
    bool runtime;
    std::function<bool()> make;
    std::string store;
  } cases[] = {
      {"the runtime folder", true, [] { return true; }, runtime + "/tindrel/"},
      {"the temporary folder", false, [] { return true; }, own + "/shared/"},
      {"its name another user's", false,
       [&] { return ::mkdir(own.c_str(), 0700) == 0 && ::chown(own.c_str(), 65534, 65534) == 0; },
       own + "-1/shared/"},
      {"its name a link", false, [&] { return ::symlink(elsewhere.c_str(), own.c_str()) == 0; }, own + "-1/shared/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& made : {tmp, runtime, elsewhere}) {
      fs::remove_all(made);
      ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
    }
    if (c.runtime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    if (!c.make()) {
      EXPECT_NE(::geteuid(), 0u) << "cannot set up";
      continue;
    }
    RunningCopy copy(path);
    ASSERT_TRUE(copy.Done());
    EXPECT_EQ(plat::GetSharedFolder(plat::SharedScope::User), c.store);
    sink.clear();
    sink.replies = {plat::IDNO};
    CVORLAN98Doc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
  if (oldTmp.empty()) ::unsetenv("TMPDIR");
  else ::setenv("TMPDIR", oldTmp.c_str(), 1);
  if (oldRuntime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
  else ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
}

}  // namespace
