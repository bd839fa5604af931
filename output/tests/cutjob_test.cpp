#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/remote.h"
#include "framework/wnd.h"
#include "helpers.h"
#include "output/tests/faults.h"
#include "output/tests/handoff_env.h"
#include "output/cuthandoff.h"
#include "output/jobfile/cutjob.h"
#include "platform/bytes.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "platform/tempfile.h"

namespace {

// Points the temporary folder and the shared folder at folders of the test.
struct JobFolders : ::testing::Test {
  TempFolder tmp;
  std::string oldTmp;
  void SetUp() override {
    if (const char* t = std::getenv("TMPDIR")) oldTmp = t;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    ::setenv("TINDREL_IPC_DIR", (tmp.path() + "ipc").c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", oldTmp.c_str(), 1);
    ::unsetenv("TINDREL_IPC_DIR");
  }
  std::string Temp() { return GetCutJobFolder(); }
};

using CutJobFileTest = JobFolders;

TEST_F(CutJobFileTest, WritesTheHeaderNameAndPathAsStored) {
  CCutJob job;
  job.header.OutMethod = 2;
  job.header.SetPortName("COM1");
  job.name = "Sign";
  job.dataPath = "/t/OSD00A1.TMP";
  ASSERT_EQ(WriteCutJobFile(job), 1);
  EXPECT_EQ(job.jobInfoPath.compare(0, Temp().size(), Temp()), 0);
  std::string name = job.jobInfoPath.substr(Temp().size());
  EXPECT_EQ(name.size(), 11u);
  EXPECT_EQ(name.substr(0, 3), "OSI");
  EXPECT_EQ(name.substr(7), ".TMP");

  std::string want(65, '\0');
  std::memcpy(want.data(), "ODSINFO", 7);
  want.replace(16, 4, "\x00\x00\xC0\x40", 4);  // 6.0
  want[25] = 2;
  std::memcpy(want.data() + 27, "COM1", 4);
  want[37] = 65;
  want[45] = 70;
  want += std::string("Sign\0/t/OSD00A1.TMP\0", 20);
  EXPECT_EQ(ReadBytes(job.jobInfoPath), want);
  struct stat st;
  ASSERT_EQ(::stat(job.jobInfoPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CCutJob back;
  ASSERT_EQ(ReadCutJobHeader(back, job.jobInfoPath.c_str()), 1);
  EXPECT_EQ(back.name, "Sign");
  EXPECT_EQ(back.dataPath, "/t/OSD00A1.TMP");
  EXPECT_STREQ(back.header.portName, "COM1");
  EXPECT_EQ(back.header.OutMethod, 2);
  EXPECT_EQ(back.header.nameOffset, 65u);
  EXPECT_EQ(back.header.dataPathOffset, 70u);
}

TEST_F(CutJobFileTest, NamesAreCutOnACharacterBoundaryAndLongPathsRefused) {
  CCutJob job;
  job.name = std::string(119, 'n');
  job.dataPath = std::string(149, 'p');
  ASSERT_EQ(WriteCutJobFile(job), 1);
  CCutJob back;
  ASSERT_EQ(ReadCutJobHeader(back, job.jobInfoPath.c_str()), 1);
  EXPECT_EQ(back.name, job.name);
  EXPECT_EQ(back.dataPath, job.dataPath);

  // 118 single bytes and a two-byte character: the character does not fit.
  job.name = std::string(118, 'n') + "\xB1\xEA" + "tail";
  ASSERT_EQ(WriteCutJobFile(job), 1);
  ASSERT_EQ(ReadCutJobHeader(back, job.jobInfoPath.c_str()), 1);
  EXPECT_EQ(back.name, std::string(118, 'n'));

  job.dataPath = std::string(150, 'p');
  std::size_t before = plat::ListFolderNoCase(Temp(), "OSI*.TMP").size();
  EXPECT_EQ(WriteCutJobFile(job), 0);
  EXPECT_TRUE(job.jobInfoPath.empty());
  EXPECT_EQ(plat::ListFolderNoCase(Temp(), "OSI*.TMP").size(), before);
}

TEST_F(CutJobFileTest, ReaderCases) {
  auto header = [](float version, std::uint32_t nameAt, std::uint32_t pathAt) {
    std::string h(65, '\0');
    std::memcpy(h.data(), "ODSINFO", 7);
    plat::PutF32(reinterpret_cast<std::uint8_t*>(h.data()) + 16, version);
    plat::PutU32(reinterpret_cast<std::uint8_t*>(h.data()) + 37, nameAt);
    plat::PutU32(reinterpret_cast<std::uint8_t*>(h.data()) + 45, pathAt);
    std::memcpy(h.data() + 27, "LPT1XXXXXX", 10);  // no terminator
    return h;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::string name, path;
  };
  std::string wrongMagic = header(6, 65, 67) + "a\0b\0";
  wrongMagic[7] = 'X';
  const std::vector<Case> cases = {
      {"6.0", header(6.0f, 65, 67) + std::string("a\0b\0", 4), 1, "a", "b"},
      {"5.9 refused", header(5.9f, 65, 67) + std::string("a\0b\0", 4), 0, "", ""},
      {"6.5 accepted", header(6.5f, 65, 67) + std::string("a\0b\0", 4), 1, "a", "b"},
      {"NaN refused", header(std::nanf(""), 65, 67) + std::string("a\0b\0", 4), 0, "", ""},
      {"other magic", wrongMagic, 0, "", ""},
      {"short header", header(6, 65, 67).substr(0, 64), 0, "", ""},
      {"blocks elsewhere", header(6, 80, 70) + std::string(5, 'x') + std::string("path\0", 5) + std::string(5, 'y') + "name" +
                               std::string(1, '\0'), 1, "name", "path"},
      {"offsets past the end", header(6, 0xFFFFFFF0u, 1000), 1, "", ""},
      {"no terminators", header(6, 65, 65) + std::string(400, 'z'), 1, std::string(119, 'z'), std::string(149, 'z')},
  };
  for (const Case& c : cases) {
    std::string path = tmp / "job.tmp";
    WriteBytes(path, c.bytes);
    CCutJob job;
    EXPECT_EQ(ReadCutJobHeader(job, path.c_str()), c.result) << c.what;
    if (c.result) {
      EXPECT_EQ(job.name, c.name) << c.what;
      EXPECT_EQ(job.dataPath, c.path) << c.what;
      EXPECT_STREQ(job.header.portName, "LPT1XXXXX") << c.what;
    }
  }
  CCutJob job;
  EXPECT_EQ(ReadCutJobHeader(job, (tmp / "missing").c_str()), 0);
  EXPECT_EQ(ReadCutJobHeader(job, tmp.path().c_str()), 0);
  std::string fifo = tmp / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadCutJobHeader(job, fifo.c_str()), 0);  // no hang
}

// The hand-off against a stand-in manager started as "Kelvo".
struct HandOffTest : ::testing::Test, HandOffEnv {
  std::string bin;
  void SetUp() override {
    BeginHandOff();
    bin = tmp / "bin/";
    ASSERT_NO_FATAL_FAILURE(StandIn("take"));
  }
  void TearDown() override { EndHandOff(); }
  std::string Temp() { return GetCutJobFolder(); }
  CCutJob MakeJob(const std::string& name) {
    CCutJob job;
    job.header.SetPortName("COM2");
    job.name = name;
    job.dataPath = MakeCutJobDataFile();
    WriteBytes(job.dataPath, "IN;PU0,0;");
    return job;
  }
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    std::istringstream log(ReadBytes(tmp / "log"));
    for (std::string line; std::getline(log, line);)
      if (line.rfind("pid ", 0) != 0) out.push_back(line);
    return out;
  }
  int Starts() {
    int n = 0;
    std::istringstream log(ReadBytes(tmp / "log"));
    for (std::string line; std::getline(log, line);) n += line.rfind("pid ", 0) == 0;
    return n;
  }
};

TEST_F(HandOffTest, AJobGoesToTheManagerStartedOnce) {
  CCutJob a = MakeJob("First");
  ASSERT_EQ(SendJobToCutManager(a), 1);
  EXPECT_NE(a.managerWindow, 0u);
  CCutJob b = MakeJob("Second");
  ASSERT_EQ(SendJobToCutManager(b), 1);
  EXPECT_EQ(Starts(), 1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"begin", "add 1 COM2 First " + a.dataPath, "end", "begin",
                                             "add 1 COM2 Second " + b.dataPath, "end"}));
  EXPECT_TRUE(sink.boxes.empty());
  // The files now belong to the manager; the atom is gone.
  EXPECT_TRUE(Exists(a.jobInfoPath) && Exists(a.dataPath));
  EXPECT_EQ(plat::GlobalFindAtom(a.jobInfoPath), 0);
}

TEST_F(HandOffTest, AStaleAtomOfTheSameNameDoesNotMakeTheJobLookRefused) {
  ::setenv("STANDIN_MODE", "stale", 1);
  CCutJob job = MakeJob("Stale");
  EXPECT_EQ(SendJobToCutManager(job), 1);
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_TRUE(Exists(job.jobInfoPath));
}

TEST_F(HandOffTest, FailureRows) {
  struct Case {
    const char* what;
    const char* mode;
    bool program;
    int result;
    std::string text, caption;
  };
  const std::vector<Case> cases = {
      {"not taken", "ignore", true, 0, "数据发送失败", "错误!"},
      {"dies while taking", "die", true, 0, std::string("数据发送失败\n") + kManagerEnded, "错误!"},
      {"started, no window", "notitle", true, 0, "数据发送失败", "错误!"},
      {"cannot start", "take", false, 0, "运行 " + bin + "Kelvo.EXE 错误", "错误"},
  };
  for (const Case& c : cases) {
    ::setenv("STANDIN_MODE", c.mode, 1);
    if (!c.program) ::unlink((bin + "Kelvo").c_str());
    sink.clear();
    CCutJob job = MakeJob(c.what);
    EXPECT_EQ(SendJobToCutManager(job), c.result) << c.what;
    if (c.text.empty()) {
      EXPECT_TRUE(sink.boxes.empty()) << c.what;
    } else {
      ASSERT_EQ(sink.boxes.size(), 1u) << c.what;
      EXPECT_EQ(sink.boxes[0].text, c.text) << c.what;
      EXPECT_EQ(sink.boxes[0].caption, c.caption) << c.what;
      EXPECT_EQ(sink.boxes[0].style, plat::MB_OK) << c.what;
    }
    EXPECT_FALSE(Exists(job.jobInfoPath)) << c.what;
    EXPECT_FALSE(Exists(job.dataPath)) << c.what;
    EXPECT_EQ(plat::GlobalFindAtom(job.jobInfoPath), 0) << c.what;
    // Each case starts its own manager: end the last one.
    std::istringstream log(ReadBytes(tmp / "log"));
    for (std::string line; std::getline(log, line);)
      if (line.rfind("pid ", 0) == 0) ::kill(std::stoi(line.substr(4)), SIGKILL);
    for (int i = 0; i < 200 && fw::FindWindow(nullptr, kCutManagerTitle); ++i) ::usleep(10000);
  }
}

// A manager that has stopped (SIGSTOP), before the hand-off or while it looks at the
// job: the hand-off gives up within its wait, reports "数据发送失败" and that the
// manager does not answer, and leaves neither the files nor the atom.
TEST_F(HandOffTest, AStoppedManagerIsGivenUpWithinTheWait) {
  SetCutManagerFolder(bin, 10000, 1000);
  for (const char* mode : {"take", "freeze"}) {
    SCOPED_TRACE(mode);
    ::setenv("STANDIN_MODE", mode, 1);
    sink.clear();
    pid_t manager = 0;
    if (std::string(mode) == "take") {
      // Running and answering, then stopped.
      CCutJob first = MakeJob("First");
      ASSERT_EQ(SendJobToCutManager(first), 1);
      std::istringstream log(ReadBytes(tmp / "log"));
      for (std::string line; std::getline(log, line);)
        if (line.rfind("pid ", 0) == 0) manager = std::stoi(line.substr(4));
      ASSERT_GT(manager, 0);
      ASSERT_EQ(::kill(manager, SIGSTOP), 0);
    }
    // Should the wait have no end, the manager is killed after 30 s so the test ends.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done) {
        std::istringstream log(ReadBytes(tmp / "log"));
        for (std::string line; std::getline(log, line);)
          if (line.rfind("pid ", 0) == 0) ::kill(std::stoi(line.substr(4)), SIGKILL);
      }
    });
    CCutJob job = MakeJob("Frozen");
    const auto start = std::chrono::steady_clock::now();
    const int result = SendJobToCutManager(job);
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    watchdog.join();
    EXPECT_EQ(result, 0);
    EXPECT_LT(waited, std::chrono::seconds(20));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, std::string("数据发送失败\n") + kManagerNotAnswering);
    EXPECT_EQ(sink.boxes[0].caption, "错误!");
    EXPECT_FALSE(Exists(job.jobInfoPath));
    EXPECT_FALSE(Exists(job.dataPath));
    EXPECT_EQ(plat::GlobalFindAtom(job.jobInfoPath), 0);
    // Each case its own manager.
    std::istringstream log(ReadBytes(tmp / "log"));
    for (std::string line; std::getline(log, line);)
      if (line.rfind("pid ", 0) == 0) ::kill(std::stoi(line.substr(4)), SIGKILL);
    for (int i = 0; i < 500 && fw::FindWindow(nullptr, kCutManagerTitle); ++i) ::usleep(10000);
  }
}

// A manager's window left behind with its socket file: by a manager that ended and is
// still a zombie (its parent has not collected it), or by a process whose channel
// nobody listens on any more. The hand-off starts a new manager as when none was
// running, and the job goes to it without a word.
TEST_F(HandOffTest, AWindowLeftByAManagerThatEndedGetsANewManager) {
  for (const bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "ended, not collected" : "running, its channel closed");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = plat::OpenMessageServer();
      if (fd < 0 || !plat::PublishWindows({{0, 5, "", kCutManagerTitle}})) ::_exit(1);
      if (ended) ::_exit(0);  // the socket file and the entry stay
      ::close(fd);
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (ended) {
      siginfo_t info{};
      while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
      }
      ASSERT_EQ(info.si_status, 0);
    } else {
      char c = 0;
      ASSERT_EQ(::read(ready[0], &c, 1), 1);
    }
    ::close(ready[0]);
    ASSERT_TRUE(Exists(plat::GetSharedFolder() + "w" + std::to_string(pid) + ".sock"));
    sink.clear();
    const int startsBefore = Starts();
    CCutJob job = MakeJob("After");
    EXPECT_EQ(SendJobToCutManager(job), 1);
    EXPECT_TRUE(sink.boxes.empty()) << (sink.boxes.empty() ? "" : sink.boxes[0].text);
    EXPECT_EQ(Starts(), startsBefore + 1);
    const std::vector<std::string> added = Added();
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.back(), "add 1 COM2 After " + job.dataPath);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The next case meets no manager of this one.
    std::istringstream log(ReadBytes(tmp / "log"));
    for (std::string line; std::getline(log, line);)
      if (line.rfind("pid ", 0) == 0) ::kill(std::stoi(line.substr(4)), SIGKILL);
    for (int i = 0; i < 500 && fw::FindWindow(nullptr, kCutManagerTitle); ++i) ::usleep(10000);
    ASSERT_EQ(fw::FindWindow(nullptr, kCutManagerTitle), 0u);
  }
}

// The job-info file meets a full disk: the user hears the file and the reason, both
// files go and no manager is asked.
TEST_F(HandOffTest, AFullFolderIsReportedAndLeavesNothing) {
  CCutJob job = MakeJob("Full");
  const std::string data = job.dataPath;
  int result;
  {
    FileSizeLimit full(80);  // the header fits, the name and path do not
    result = SendJobToCutManager(job);
  }
  EXPECT_EQ(result, 0);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "文件:[" + Temp() + "OSI????.TMP]写入失败!\n" + std::strerror(EFBIG));
  EXPECT_EQ(sink.boxes[0].caption, "错误");
  EXPECT_FALSE(Exists(data));
  EXPECT_TRUE(plat::ListFolderNoCase(Temp(), "OS*.TMP").empty());
  EXPECT_EQ(Starts(), 0);
}

// Two displays of one user, each with its manager: a job goes to the manager of its
// own display, never to the other one, and the job files stay apart too.
TEST_F(HandOffTest, TwoDisplaysKeepTheirManagersApart) {
  ::unsetenv("TINDREL_IPC_DIR");
  const char* display = std::getenv("DISPLAY");
  const std::string oldDisplay = display ? display : "";
  std::vector<std::string> logs;
  auto handOff = [&](const char* display, const char* name) {
    ::setenv("DISPLAY", display, 1);
    const std::string log = tmp / (std::string("log") + display);
    ::setenv("STANDIN_LOG", log.c_str(), 1);
    if (std::find(logs.begin(), logs.end(), log) == logs.end()) logs.push_back(log);
    CCutJob job = MakeJob(name);
    EXPECT_EQ(SendJobToCutManager(job), 1) << name;
    return job;
  };
  auto added = [&](const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(ReadBytes(log));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("add ", 0) == 0) out.push_back(line.substr(0, line.find(' ', 11)));
    return out;
  };
  CCutJob a = handOff(":901", "A");
  CCutJob b = handOff(":902", "B");
  CCutJob c = handOff(":901.0", "C");  // another screen of the first display
  EXPECT_EQ(added(tmp / "log:901"), (std::vector<std::string>{"add 1 COM2 A", "add 1 COM2 C"}));
  EXPECT_EQ(added(tmp / "log:902"), (std::vector<std::string>{"add 1 COM2 B"}));
  EXPECT_EQ(a.jobInfoPath.substr(0, a.jobInfoPath.rfind('/')), c.jobInfoPath.substr(0, c.jobInfoPath.rfind('/')));
  EXPECT_NE(a.jobInfoPath.substr(0, a.jobInfoPath.rfind('/')), b.jobInfoPath.substr(0, b.jobInfoPath.rfind('/')));
  EXPECT_TRUE(sink.boxes.empty());
  for (const std::string& log : logs) {
    std::istringstream in(ReadBytes(log));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("pid ", 0) == 0) ::kill(std::stoi(line.substr(4)), SIGKILL);
  }
  if (oldDisplay.empty())
    ::unsetenv("DISPLAY");
  else
    ::setenv("DISPLAY", oldDisplay.c_str(), 1);
}

TEST_F(HandOffTest, PathsTooLongForTheFileAreRefused) {
  CCutJob job = MakeJob("Long");
  std::string longPath = tmp.path() + std::string(150 - tmp.path().size(), 'd');
  ASSERT_EQ(::rename(job.dataPath.c_str(), longPath.c_str()), 0);
  job.dataPath = longPath;
  EXPECT_EQ(SendJobToCutManager(job), 0);
  EXPECT_FALSE(Exists(longPath));
  EXPECT_EQ(Starts(), 0);
  EXPECT_TRUE(plat::ListFolderNoCase(Temp(), "OSI*.TMP").empty());
}

}  // namespace

namespace {

// The real manager shown offscreen, with COM1 a pty whose master the test reads;
// what it sets in the environment is put back when it goes.
class ManagerOnAPty {
 public:
  ManagerOnAPty() {
    if (pty_.slave.empty()) return;
    ::setenv("TINDREL_PORT_DEVICES", ("COM1=" + pty_.slave).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    oldAsan_ = asan ? asan : "";
    // The toolkit's own allocations at exit are not the manager's to free.
    ::setenv("ASAN_OPTIONS", (oldAsan_.empty() ? "" : oldAsan_ + ":").append("detect_leaks=0").c_str(), 1);
    ready_ = true;
  }
  ~ManagerOnAPty() {
    SetCutManagerFolder("");
    if (ready_) {
      ::unsetenv("TINDREL_PORT_DEVICES");
      ::unsetenv("QT_QPA_PLATFORM");
      if (oldAsan_.empty()) ::unsetenv("ASAN_OPTIONS");
      else ::setenv("ASAN_OPTIONS", oldAsan_.c_str(), 1);
    }
  }
  ManagerOnAPty(const ManagerOnAPty&) = delete;
  ManagerOnAPty& operator=(const ManagerOnAPty&) = delete;
  bool Ready() const { return ready_; }
  // What the port received, once it holds `want` bytes or 30 s have passed.
  const std::string& Received(std::size_t want) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got_.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{pty_.master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(pty_.master, buf, sizeof buf);
      if (n > 0) got_.append(buf, std::size_t(n));
    }
    return got_;
  }
  // The manager closes when asked, once its copy is done.
  static bool Close(std::uint32_t manager) {
    for (int i = 0; i < 300 && fw::IsWindow(manager); ++i) {
      fw::SendMessage(manager, fw::WM_CLOSE, 0, 0);
      ::usleep(20000);
    }
    return !fw::IsWindow(manager);
  }

 private:
  Pty pty_;
  bool ready_ = false;
  std::string oldAsan_;
  std::string got_;
};

// The real manager, shown offscreen, sends a handed-over job to a pty mapped as COM1.
TEST_F(CutJobFileTest, EndToEndTheManagerSendsAHandedOverJobToItsPort) {
  const std::string bin = TINDREL_BIN_DIR "/";
  if (!Exists(bin + "Kelvo")) GTEST_SKIP() << "the manager is built with the presentation only";
  ManagerOnAPty line;
  ASSERT_TRUE(line.Ready());
  SetCutManagerFolder(bin);
  plat::RecordingSink sink;
  plat::ReportSink* old = plat::SetReportSink(&sink);

  std::string data;
  for (int i = 0; i < 400; ++i) data += "PD" + std::to_string(i) + "," + std::to_string(2 * i) + ";";
  CCutJob job;
  job.header.SetPortName("COM1");
  job.header.OutMethod = 2;
  job.name = "\xB1\xEA\xC5\xC6";  // GBK
  job.dataPath = MakeCutJobDataFile();
  WriteBytes(job.dataPath, data);
  EXPECT_EQ(SendJobToCutManager(job), 1);
  EXPECT_TRUE(sink.boxes.empty());

  EXPECT_EQ(line.Received(data.size()), data);

  EXPECT_TRUE(ManagerOnAPty::Close(job.managerWindow));
  plat::SetReportSink(old);
}

// The real manager, shown offscreen, stopped (SIGSTOP) as a job comes and killed
// while the hand-off waits for it: the box comes at once and says the manager ended,
// the killed manager does not stay behind as a zombie, and the next hand-off, right
// after the box, starts a new manager that sends its job to the port.
TEST_F(CutJobFileTest, AManagerKilledDuringAHandOffIsReplacedByTheNext) {
  const std::string bin = TINDREL_BIN_DIR "/";
  if (!Exists(bin + "Kelvo")) GTEST_SKIP() << "the manager is built with the presentation only";
  ManagerOnAPty line;
  ASSERT_TRUE(line.Ready());
  // A wait for answers far longer than the test needs: the box must not come from it.
  constexpr int kAnswerMs = 60000;
  SetCutManagerFolder(bin, 30000, kAnswerMs);
  plat::RecordingSink sink;
  plat::ReportSink* old = plat::SetReportSink(&sink);

  auto managerPid = [] {
    for (const plat::PublishedWindow& w : plat::ReadPublishedWindows())
      if (w.title == kCutManagerTitle) return w.pid;
    return 0;
  };
  auto job = [](const std::string& name, const std::string& data) {
    CCutJob j;
    j.header.SetPortName("COM1");
    j.header.OutMethod = 2;
    j.name = name;
    j.dataPath = MakeCutJobDataFile();
    WriteBytes(j.dataPath, data);
    return j;
  };

  CCutJob first = job("First", "IN;PU1,1;");
  ASSERT_EQ(SendJobToCutManager(first), 1);
  EXPECT_EQ(line.Received(9), "IN;PU1,1;");
  const int killed = managerPid();
  ASSERT_GT(killed, 0);
  ASSERT_EQ(::kill(killed, SIGSTOP), 0);

  // Killed 1.5 s after the hand-off wrote its job-info file, into its wait.
  const std::string folder = Temp();
  const std::size_t jobsBefore = plat::ListFolderNoCase(folder, "OSI*.TMP").size();
  std::thread killer([killed, folder, jobsBefore] {
    for (int i = 0; i < 3000 && plat::ListFolderNoCase(folder, "OSI*.TMP").size() == jobsBefore; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(killed, SIGKILL);
  });
  CCutJob lost = job("Lost", "IN;PU2,2;");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendJobToCutManager(lost), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  killer.join();
  EXPECT_LT(waited, std::chrono::milliseconds(kAnswerMs / 2));
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, std::string("数据发送失败\n") + kManagerEnded);
  EXPECT_FALSE(Exists(lost.jobInfoPath));
  EXPECT_FALSE(Exists(lost.dataPath));
  // Collected by the program that started it, not left a zombie.
  bool collected = false;
  for (int i = 0; i < 3000 && !collected; ++i) {
    collected = ::kill(killed, 0) != 0 && errno == ESRCH;
    if (!collected) ::usleep(10000);
  }
  EXPECT_TRUE(collected);

  sink.clear();
  CCutJob next = job("Next", "IN;PU3,3;");
  EXPECT_EQ(SendJobToCutManager(next), 1);
  EXPECT_TRUE(sink.boxes.empty()) << (sink.boxes.empty() ? "" : sink.boxes[0].text);
  const int replacement = managerPid();
  EXPECT_GT(replacement, 0);
  EXPECT_NE(replacement, killed);
  EXPECT_EQ(line.Received(18), "IN;PU1,1;IN;PU3,3;");

  EXPECT_TRUE(ManagerOnAPty::Close(next.managerWindow));
  plat::SetReportSink(old);
}

}  // namespace
