#include "output/cuthandoff.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/remote.h"
#include "framework/wnd.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/remote.h"
#include "platform/report.h"

namespace {

std::string g_managerFolder;
int g_waitMs = 10000;
int g_answerMs = plat::kRemoteSendTimeoutMs;

void DeleteJobFiles(const CCutJob& job) {
  if (!job.jobInfoPath.empty()) ::unlink(job.jobInfoPath.c_str());
  if (!job.dataPath.empty()) ::unlink(job.dataPath.c_str());
}

// Searches for the manager's window until it shows (ten seconds at most), pumping meanwhile.
bool WaitForManager(CCutJob& job) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_waitMs);
  while (!FindCutManagerWindow(job)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    fw::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The job is not the manager's: its files go and the user is told, with the reason
// when there is one.
int Refused(CCutJob& job, const char* reason = nullptr) {
  DeleteJobFiles(job);
  std::string text = "数据发送失败";
  if (reason) text += std::string("\n") + reason;
  plat::MessageBox(text, "错误!", plat::MB_OK);
  return 0;
}

// Why the manager did not answer: it ended (its process, a zombie included, or its
// channel is gone) or it stopped answering. A manager that dropped the connection is
// given a moment to end.
const char* WhyUnanswered(fw::HWND manager) {
  if (plat::LastRemoteFailure() != plat::RemoteFailure::NoAnswer) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (fw::IsWindow(manager) && std::chrono::steady_clock::now() < end) {
      fw::PumpPaintMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return fw::IsWindow(manager) ? kManagerNotAnswering : kManagerEnded;
}

// Starts the manager's program and waits for its window; false (the files gone and
// the user told) when it does not come.
bool StartManager(CCutJob& job) {
  std::string folder = g_managerFolder.empty() ? plat::GetProgramFolder() : g_managerFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string program = folder + kCutManagerProgram;
  // No wait inside the start itself: the search for the window below waits for the
  // new program and keeps ours painting meanwhile.
  if (plat::WinExec(program, 1 /* shown normally */, 0) <= 31) {
    plat::MessageBox("运行 " + program + " 错误", "错误", plat::MB_OK);
    DeleteJobFiles(job);
    return false;
  }
  if (!WaitForManager(job)) {
    Refused(job);
    return false;
  }
  return true;
}

}  // namespace

void ReportJobFileFailure(const char* prefix, bool written, int err) {
  plat::MessageBox("文件:[" + GetCutJobFolder() + prefix + "????.TMP]" + (written ? "写入失败!" : "打开失败!") + "\n" +
                       std::strerror(err ? err : EIO),
                   "错误", plat::MB_OK | plat::MB_ICONSTOP);
}

void SetCutManagerFolder(const std::string& folder, int waitMs, int answerMs) {
  g_managerFolder = folder;
  g_waitMs = waitMs;
  g_answerMs = answerMs;
}

std::uint32_t FindCutManagerWindow(CCutJob& job) {
  job.managerWindow = fw::FindWindow(nullptr, kCutManagerTitle);
  return job.managerWindow;
}

int SendJobToCutManager(CCutJob& job) {
  if (!WriteCutJobFile(job)) {
    // Nothing is handed over: neither file stays behind, and the user hears why.
    const int err = errno;
    DeleteJobFiles(job);
    ReportJobFileFailure("OSI", true, err);
    return 0;
  }
  bool started = false;
  if (!FindCutManagerWindow(job)) {
    if (!StartManager(job)) return 0;
    started = true;
  }
  // The manager gets one wait for the whole exchange: one that does not answer in it
  // is taken as hung, and the job as refused.
  using Clock = std::chrono::steady_clock;
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(g_answerMs, 0));
  auto left = [&end]() -> fw::UINT {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return fw::UINT(std::max<long long>(ms, 0));
  };
  fw::LRESULT answer = 0;
  while (!fw::SendMessageTimeout(job.managerWindow, WM_CUTJOB_BEGIN, 0, 0, left(), &answer)) {
    // A window whose channel nobody listens on any more (a manager that ended and
    // left its socket file): as when none was running.
    const bool stale =
        fw::IsRemoteWindow(job.managerWindow) && plat::LastRemoteFailure() == plat::RemoteFailure::NoChannel;
    if (started || !stale) return Refused(job, WhyUnanswered(job.managerWindow));
    if (!StartManager(job)) return 0;
    started = true;
    end = Clock::now() + std::chrono::milliseconds(std::max(g_answerMs, 0));
  }
  fw::HWND manager = job.managerWindow;
  fw::BringWindowToTop(manager, left());
  // An atom of the same name left behind would count this one twice.
  for (int i = 0; i < 0x4000; ++i) {
    plat::ATOM stale = plat::GlobalFindAtom(job.jobInfoPath);
    if (!stale || plat::GlobalDeleteAtom(stale) != 0) break;
  }
  plat::ATOM atom = plat::GlobalAddAtom(job.jobInfoPath);
  const bool answered = atom && fw::SendMessageTimeout(manager, WM_CUTJOB_ADD, atom, 1, left(), &answer);
  // Unanswered, or answered with the atom left: not taken.
  if (!answered || plat::GlobalFindAtom(job.jobInfoPath)) {
    if (atom && plat::GlobalFindAtom(job.jobInfoPath) == atom) plat::GlobalDeleteAtom(atom);
    Refused(job, answered || !atom ? nullptr : WhyUnanswered(manager));
    if (answered) fw::SendMessageTimeout(manager, WM_CUTJOB_END, 0, 0, left(), &answer);
    return 0;
  }
  fw::SendMessageTimeout(manager, WM_CUTJOB_END, 0, 0, left(), &answer);
  return 1;
}
