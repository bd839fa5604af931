// Handing a finished command stream to the cut-job manager: the job-info file, a
// global atom naming it and three messages to the manager's main window.
#pragma once
#include <string>

#include "output/jobfile/cutjob.h"
#include "platform/remote.h"

// The manager's main window by its exact title, kept in the record; 0 when none.
std::uint32_t FindCutManagerWindow(CCutJob& job);

// Writes the job-info file and hands the job over, starting the manager when it is
// not running (a window whose manager ended counts as none). 1 when the manager took
// the job; 0 otherwise, and then both files are deleted: a job-info file that cannot be
// written in full is reported with the system's reason; a manager that cannot be
// started with "运行 %s 错误"; one whose window does not show or that leaves the atom
// with "数据发送失败"; one that does not answer within the wait with "数据发送失败" and
// a line saying whether it stopped answering or ended meanwhile.
int SendJobToCutManager(CCutJob& job);

// The second line of "数据发送失败" for a manager that did not answer.
inline constexpr char kManagerNotAnswering[] = "切割管理程序没有响应";
inline constexpr char kManagerEnded[] = "切割管理程序已退出";

// Reports a job file of the job folder that could not be made ("OSD") or written
// ("OSI"): "文件:[<folder><prefix>????.TMP]打开失败!" or "...写入失败!" and the
// system's reason for err.
void ReportJobFileFailure(const char* prefix, bool written, int err);

// The folder the manager's program is started from ("" : the program's own folder), how
// long a started manager's window is searched for, and how long the manager may take
// to answer the hand-off's messages, all of them together.
void SetCutManagerFolder(const std::string& folder, int waitMs = 10000,
                         int answerMs = plat::kRemoteSendTimeoutMs);
