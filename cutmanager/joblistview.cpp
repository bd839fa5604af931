/*
 * Lists cut jobs in an owner-drawn report list and sends each job's data file to its output port,
 * one copy at a time. Each row keeps the job-info path in column 0, a status in column 1, the
 * copies sent in column 2 and the job name in column 3; its item data holds the copies asked for,
 * written as count << 16, together with the kQueued flag. The running row is remembered by path in
 * currentPath_, so rows can be added or deleted during a send without losing it. Commands mark
 * rows and post ID_SEND_COPIES; SendCopies feeds copies through SendOneCopy and then moves on to
 * the next queued row or ends the run. m_nRunMode and m_nStopFlag are how pause, abort and delete
 * break into a send.
 */
#include "cutmanager/joblistview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cutmanager/jobport.h"
#include "cutmanager/kelvoids.h"
#include "framework/app.h"
#include "output/jobfile/cutjob.h"
#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "platform/port.h"
#include "platform/report.h"
#include "platform/tempfile.h"
#include "platform/text_out.h"

using namespace fw;

namespace {

const char* const kTextWaiting = "等待";
const char* const kTextStopped = "停止";
const char* const kTextQueuedLeft = "等待切割";
const char* const kTextStandBy = "待命";
const char* const kTextDone = "完成";
const char* const kTextPortError = "错误";
const char* const kTextNoPort = "端口错误";

// Width in pixels of each state image; DrawItem and OnLButtonDown use it to find the icon area at
// a row's left edge.
constexpr int kImageWidth = 16;
constexpr COLORREF kImageMask = plat::RGB(0xC0, 0xC0, 0xC0);

// Keeps the trailing slash, so the result can be compared directly with GetCutJobFolder; a path
// with no slash gives an empty folder.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file the manager may delete: a job file of its own job folder.
bool IsTempJobFile(const std::string& path, const char* pattern) {
  // Only files directly inside the job folder whose names match the pattern qualify. An empty
  // folder setting matches nothing, so no file is ever deleted in that case.
  std::string folder = GetCutJobFolder();
  return !folder.empty() && FolderOf(path) == folder && plat::MatchPatternNoCase(NameOf(path), pattern);
}

bool RemoveFile(const std::string& path) {
  // A file that is already gone counts as removed, so deleting the same job twice still succeeds.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  AfxMessageBox("无法删除文件 " + path, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  return false;
}

plat::Font* ListFont() {
  // Created on first use and kept for the life of the process; every DrawItem call reuses it.
  static plat::Font* font = [] {
    plat::LOGFONT lf;
    lf.lfHeight = 14;
    lf.lfWeight = plat::FW_NORMAL;
    lf.lfCharSet = 134;  // GBK
    return plat::CreateFontIndirect(lf);
  }();
  return font;
}

// The text cut from its end, with "...", to fit the width (GBK in the list's font).
std::string FitText(plat::HDC dc, const std::string& gbk, int width) {
  SIZE size{};
  plat::GetTextExtentPoint32(dc, gbk, &size);
  if (size.cx <= width) return gbk;
  std::string t = gbk;
  // Drops one whole GBK character from the end on each pass and measures again with the "..."
  // added. If nothing fits, the result is "..." on its own.
  while (!t.empty()) {
    t.resize(plat::GbkPrefixLength(t, t.size() - 1));
    plat::GetTextExtentPoint32(dc, t + "...", &size);
    if (size.cx <= width) break;
  }
  return t + "...";
}

}  // namespace

bool DeleteJobFiles(const std::string& jobInfoPath, const std::string& dataPath) {
  // A path outside the job folder is left on disk and still counts as success; false comes only
  // from a file that could not be removed, and the data file is then not tried.
  if (!jobInfoPath.empty() && IsTempJobFile(jobInfoPath, "OSI*.TMP") && !RemoveFile(jobInfoPath)) return false;
  if (!dataPath.empty() && IsTempJobFile(dataPath, "OSD*.TMP") && !RemoveFile(dataPath)) return false;
  return true;
}

FW_IMPLEMENT_DYNAMIC(CJobListView, CWnd)

FW_BEGIN_COMMAND_MAP(CJobListView, CListCtrl)
FW_ON_COMMAND(kelvo::ID_JOB_START_COPY, OnStartCopy)
FW_ON_COMMAND(kelvo::ID_JOB_START, OnStartJob)
FW_ON_COMMAND(kelvo::ID_JOB_START_ALL, OnStartAll)
FW_ON_COMMAND(kelvo::ID_JOB_PAUSE, OnPause)
FW_ON_COMMAND(kelvo::ID_JOB_ABORT, OnAbort)
FW_ON_COMMAND(kelvo::ID_JOB_DELETE, OnDeleteJob)
FW_ON_COMMAND(kelvo::ID_JOB_CLEAR, OnClearJobs)
FW_ON_COMMAND(kelvo::ID_JOB_SEARCH, SearchJobs)
FW_ON_COMMAND(kelvo::ID_COPY_INC, OnIncCopy)
FW_ON_COMMAND(kelvo::ID_COPY_DEC, OnDecCopy)
FW_ON_COMMAND(kelvo::ID_SEND_COPIES, SendCopies)
FW_ON_COMMAND(kelvo::ID_PURGE_JOBS, PurgeStaleJobs)
FW_ON_UPDATE_COMMAND_UI(kelvo::ID_JOB_START_COPY, OnUpdateStartCopy)
FW_ON_UPDATE_COMMAND_UI(kelvo::ID_JOB_START, OnUpdateStartJob)
FW_ON_UPDATE_COMMAND_UI(kelvo::ID_JOB_START_ALL, OnUpdateStartAll)
FW_ON_UPDATE_COMMAND_UI(kelvo::ID_JOB_DELETE, OnUpdateRowSelected)
FW_ON_UPDATE_COMMAND_UI(kelvo::ID_COPY_INC, OnUpdateRowSelected)
FW_ON_UPDATE_COMMAND_UI(kelvo::ID_JOB_CLEAR, OnUpdateClear)
FW_ON_UPDATE_COMMAND_UI(kelvo::ID_COPY_DEC, OnUpdateDecCopy)
FW_END_COMMAND_MAP()

CJobListView::CJobListView() = default;
CJobListView::~CJobListView() = default;

// The list fills the parent's client area at creation. A missing state image list is not an error;
// rows are then drawn without icons.
BOOL CJobListView::Create(CWnd* parent, UINT id) {
  RECT rc{};
  if (parent) parent->GetClientRect(&rc);
  DWORD style = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED;
  if (!CWnd::Create("SysListView32", "", style, rc, parent, id)) return FALSE;
  InsertColumn(0, "Job Names", LVCFMT_LEFT, 200);
  InsertColumn(1, "Status", LVCFMT_LEFT, 60);
  InsertColumn(2, "Copies", LVCFMT_LEFT, 60);
  InsertColumn(3, "File Names", LVCFMT_LEFT, 200);
  if (states_.Create(kelvo::IDB_JOBSTATES, kImageWidth, kImageMask)) SetImageList(&states_, LVSIL_STATE);
  return TRUE;
}

// Compares paths ASCII-case-insensitively and returns the first match, or -1.
int CJobListView::FindRow(const std::string& path) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (plat::EqualNoCaseAscii(GetItemText(i, 0), path)) return i;
  return -1;
}

int CJobListView::GetCurrentRow() const { return currentPath_.empty() ? -1 : FindRow(currentPath_); }

void CJobListView::SetCurrentRow(int row) {
  int old = GetCurrentRow();
  // An out-of-range row, such as -1, clears the current job.
  currentPath_ = row >= 0 && row < GetItemCount() ? GetItemText(row, 0) : std::string();
  // Both the old and the new row are redrawn so the run icon moves from one to the other.
  RedrawRow(old);
  RedrawRow(row);
}

int CJobListView::GetSelectedRow() const { return GetNextItem(-1, LVNI_SELECTED); }

int CJobListView::CopiesSent(int row) const { return std::atoi(GetItemText(row, 2).c_str()); }

void CJobListView::SetStatus(int row, const std::string& text) {
  if (row < 0 || row >= GetItemCount()) return;
  SetItemText(row, 1, text);
  // Every status change is also recorded with the row's path in history_.
  history_.emplace_back(GetItemText(row, 0), text);
}

void CJobListView::RedrawRow(int row) {
  RECT r{};
  if (row >= 0 && GetItemRect(row, &r, LVIR_BOUNDS)) InvalidateRect(&r, FALSE);
}

void CJobListView::SelectRow(int row) {
  for (int i = 0; i < GetItemCount(); ++i)
    if (i != row && GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED)) SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (row >= 0) SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int CJobListView::AddJobFromAtom(unsigned atom, std::uint32_t itemData) {
  std::string path;
  // A refused atom is not deleted, so the job it names is not listed.
  if (!plat::GlobalGetAtomName(plat::ATOM(atom), path) || path.size() > kMaxCutJobInfoPath) return 0;
  // The atom goes only once the job is listed, so a refused job stays refused.
  int known = FindRow(path);
  // Looked up before AddJobRow, because AddJobRow returns 1 for a path that is already listed
  // without changing that row.
  if (!AddJobRow(path, itemData)) return 0;
  // Applies only to a row that asks for 0 copies and is not queued, as rows found by SearchJobs
  // are.
  if (known >= 0 && CopiesRequested(GetItemData(known)) == 0 && !(GetItemData(known) & kQueued)) {
    // Listed by a search before it arrived: it takes the copies asked for now.
    SetItemData(known, itemData);
    SetStatus(known, CopiesRequested(itemData) ? kTextWaiting : kTextStopped);
  }
  plat::GlobalDeleteAtom(plat::ATOM(atom));
  // With no job running, the new job starts at once as a one-copy run.
  if (GetCurrentRow() < 0) {
    m_nRunMode = kOneCopy;
    SetCurrentRow(FindRow(path));
    PostMessage(WM_COMMAND, kelvo::ID_SEND_COPIES, 0);
  }
  return 1;
}

int CJobListView::AddJobRow(const std::string& path, std::uint32_t itemData) {
  CCutJob job;
  // A job whose header cannot be read is refused, even if it is already listed.
  if (!ReadCutJobHeader(job, path.c_str())) return 0;
  if (FindRow(path) >= 0) return 1;
  int row = InsertItem(GetItemCount(), path);
  SetItemData(row, itemData);
  SetStatus(row, CopiesRequested(itemData) ? kTextWaiting : kTextStopped);
  SetItemText(row, 2, "0");
  SetItemText(row, 3, plat::GbkToUtf8(job.name));
  dataNames_[path] = plat::GbkToUtf8(NameOf(job.dataPath));
  return 1;
}

// Column 3's job name comes first; if it is empty, the data file's name is used, and failing that
// the last part of the row's path.
std::string CJobListView::ShownJobName(int row) const {
  std::string name = GetItemText(row, 3);
  if (!name.empty()) return name;
  auto it = dataNames_.find(GetItemText(row, 0));
  return it != dataNames_.end() ? it->second : NameOf(GetItemText(row, 0));
}

void CJobListView::SearchJobs() {
  std::string folder = GetCutJobFolder();
  if (folder.empty()) return;
  // Item data 2 has nothing above bit 16, so found jobs ask for 0 copies and show kTextStopped.
  for (const std::string& name : plat::ListFolderNoCase(folder, "OSI*.TMP")) AddJobRow(folder + name, 2);
}

void CJobListView::StartRun(int mode) {
  // While a run is in progress or paused, only the mode changes; the running row carries on.
  if (m_nRunMode >= kPaused && m_nRunMode <= kAllJobs) {
    m_nRunMode = mode;
    RedrawRow(GetCurrentRow());
    return;
  }
  int row = GetSelectedRow();
  if (row < 0) return;
  std::uintptr_t data = GetItemData(row);
  int sent = CopiesSent(row);
  // A row that has already sent all it asked for gets one more copy: 3 sent of 3 becomes 3 of 4.
  // The count is capped at 0xFFFF.
  if (sent >= CopiesRequested(data)) data = (std::uintptr_t(std::min(sent + 1, 0xFFFF)) << 16) | (data & 0xFFFF);
  SetItemData(row, data | kQueued);
  RefreshStatus(row);
  // If nothing is running, this row starts the run; otherwise it just waits, queued, for kAllJobs
  // to reach it.
  if (GetCurrentRow() < 0) {
    SetCurrentRow(row);
    m_nRunMode = mode;
    PostMessage(WM_COMMAND, kelvo::ID_SEND_COPIES, 0);
    if (mode == kOneCopy || mode == kOneJob) plat::MessageBeep(plat::MB_OK);
  }
  RedrawRow(row);
}

void CJobListView::SendCopies() {
  if (copying_) {
    sendPending_ = true;  // one copy at a time: the command runs again when this one ends
    return;
  }
  int row = GetCurrentRow();
  if (row < 0) return;
  copying_ = true;
  SelectRow(row);
  SetFocus();
  const std::string path = GetItemText(row, 0);
  int n = CopiesSent(row);
  bool portError = false;
  for (;;) {
    // The row is found again by path on every pass, because a delete during SendOneCopy can remove
    // or shift rows.
    row = FindRow(path);
    if (row < 0 || GetCurrentRow() != row || n >= CopiesRequested(GetItemData(row))) break;
    // The copy about to be sent is shown as counted while it is in progress; every way out without
    // sending puts n back.
    SetItemText(row, 2, std::to_string(n + 1));
    if (m_nRunMode == kStopped) {
      SetItemText(row, 2, std::to_string(n));
      break;
    }
    CopyResult result = SendOneCopy(path);
    row = FindRow(path);
    if (result == CopyResult::Stopped) {
      if (row >= 0) SetItemText(row, 2, std::to_string(n));
      break;
    }
    if (result == CopyResult::PortError || result == CopyResult::NoPort) {
      if (row >= 0) {
        SetItemText(row, 2, std::to_string(n));
        SetStatus(row, result == CopyResult::NoPort ? kTextNoPort : kTextPortError);
      }
      portError = true;
      break;
    }
    // Note that a Skipped result also counts as a copy here.
    ++n;
    if (m_nRunMode == kOneCopy || m_nRunMode == kStopped) break;
  }
  copying_ = false;
  if (portError) {
    EndOfRun();
  } else if (m_nRunMode == kOneCopy || m_nRunMode == kOneJob) {
    EndOfRun();
  } else if (m_nRunMode == kAllJobs) {
    // Searches only the rows after the current one, so earlier queued rows are not revisited in
    // this run.
    int next = NextQueuedRow(GetCurrentRow());
    if (next >= 0) {
      SetCurrentRow(next);
      PostMessage(WM_COMMAND, kelvo::ID_SEND_COPIES, 0);
    } else {
      EndOfRun();
    }
  }
  // A request that arrived during the send is posted again rather than run nested inside this one.
  if (sendPending_) {
    sendPending_ = false;
    PostMessage(WM_COMMAND, kelvo::ID_SEND_COPIES, 0);
  }
}

void CJobListView::EndOfRun() {
  // Sent synchronously, so the run is already stopped and the current row cleared before the
  // window is raised and the beeps play.
  SendMessage(WM_COMMAND, kelvo::ID_JOB_ABORT, 0);
  if (CWnd* main = AfxGetMainWnd()) main->BringWindowToTop();
  for (int i = 0; i < 5; ++i) plat::MessageBeep(plat::MB_OK);
}

// The first row after "after" that has kQueued set, or -1.
int CJobListView::NextQueuedRow(int after) const {
  for (int i = after + 1; i < GetItemCount(); ++i)
    if (GetItemData(i) & kQueued) return i;
  return -1;
}

CJobListView::CopyResult CJobListView::SendOneCopy(const std::string& path) {
  CCutJob job;
  if (!ReadCutJobHeader(job, path.c_str())) return CopyResult::Skipped;
  // A job names a COM or LPT port, or "FILE"; any other text is refused.
  if (plat::GetPortCode(job.header.portName) < 0) return CopyResult::NoPort;
  // O_NONBLOCK keeps the open from waiting on a FIFO or device; anything that is not a regular
  // file is then skipped.
  int fd = ::open(job.dataPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return CopyResult::Skipped;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return CopyResult::Skipped;
  }
  const std::uint64_t length = std::uint64_t(st.st_size);
  // The file is sent in pieces of about one percent, clamped to 20..200 bytes so the 210-byte
  // buffer always holds one. For example, 1,000 bytes gives 10, raised to 20; 50,000 bytes gives
  // 500, lowered to 200.
  const std::size_t piece = std::size_t(std::clamp<std::uint64_t>(length / 100, 20, 200));
  CJobPort port;
  port.SetPortName(job.header.portName);
  if (!port.Open(job.header.OutMethod, &m_nStopFlag)) {
    port.Close();
    ::close(fd);
    return CopyResult::PortError;
  }
  char buffer[210];
  std::uint64_t sent = 0;
  bool failed = false;
  for (;;) {
    std::size_t got = 0;
    // Short reads are gathered until a full piece is read. EINTR is retried; end of file or a read
    // error ends the piece early.
    while (got < piece) {
      ssize_t k = ::read(fd, buffer + got, piece - got);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      got += std::size_t(k);
    }
    if (got == 0) break;
    if (int row = FindRow(path); row >= 0) {
      // Progress is reported before the piece is written: after the first 200 of 50,000 bytes it
      // still shows 0/100.
      SetStatus(row, std::to_string(length ? sent * 100 / length : 0) + "/100");
      UpdateWindow();
    }
    if (!port.WriteText(buffer, got)) {
      failed = true;
      break;
    }
    sent += got;
    // m_nStopFlag is checked only between pieces, so at most one piece is written after an abort.
    if (m_nStopFlag) break;
  }
  ::close(fd);
  // Still set from the abort: the port drops what the line has not taken.
  const bool stopped = m_nStopFlag != 0;
  port.Close();
  if (failed) return CopyResult::PortError;
  if (int row = FindRow(path); row >= 0) {
    SetStatus(row, stopped ? kTextStopped : kTextDone);
    UpdateWindow();
  }
  return stopped ? CopyResult::Stopped : CopyResult::Sent;
}

void CJobListView::OnPause() {
  // Pausing applies only to the modes from kOneCopy to kAllJobs; the copy in progress finishes,
  // because m_nStopFlag is not set.
  if (m_nRunMode < kOneCopy || m_nRunMode > kAllJobs) return;
  m_nRunMode = kPaused;
  RedrawRow(GetCurrentRow());
}

void CJobListView::OnAbort() {
  if (m_nRunMode < kPaused || m_nRunMode > kAllJobs) return;
  m_nRunMode = kStopped;
  // Setting the flag makes a copy in progress stop at its next piece.
  m_nStopFlag = 1;
  Invalidate(FALSE);
  SetCurrentRow(-1);
}

void CJobListView::OnDeleteJob() {
  int row = GetSelectedRow();
  if (row < 0) return;
  if (row == GetCurrentRow()) {
    m_nRunMode = kStopped;
    m_nStopFlag = 1;  // a copy in progress stops before its files go
    SetCurrentRow(-1);
  }
  CCutJob job;
  // A row whose header can no longer be read is removed without touching any files. A file that
  // cannot be removed keeps the row in the list.
  if (ReadCutJobHeader(job, GetItemText(row, 0).c_str()) && !DeleteJobFiles(job.jobInfoPath, job.dataPath)) return;
  m_nRunMode = kStopped;
  DeleteItem(row);
}

void CJobListView::OnClearJobs() {
  m_nRunMode = kStopped;
  m_nStopFlag = 1;
  SetCurrentRow(-1);
  while (GetItemCount() > 0) {
    CCutJob job;
    // Stops at the first row whose files cannot be removed, leaving that row and every row after
    // it in the list.
    if (ReadCutJobHeader(job, GetItemText(0, 0).c_str()) && !DeleteJobFiles(job.jobInfoPath, job.dataPath)) return;
    DeleteItem(0);
  }
}

void CJobListView::OnIncCopy() {
  int row = GetSelectedRow();
  if (row < 0) return;
  std::uintptr_t data = GetItemData(row);
  int copies = std::min(CopiesRequested(data) + 1, 0xFFFF);
  SetItemData(row, (std::uintptr_t(copies) << 16) | (data & 0xFFFF));
  RefreshStatus(row);
}

void CJobListView::OnDecCopy() {
  int row = GetSelectedRow();
  if (row < 0) return;
  std::uintptr_t data = GetItemData(row);
  // The requested count never drops below the copies already sent.
  if (CopiesSent(row) >= CopiesRequested(data)) return;
  SetItemData(row, (std::uintptr_t(CopiesRequested(data) - 1) << 16) | (data & 0xFFFF));
  RefreshStatus(row);
}

void CJobListView::RefreshStatus(int row) {
  if (row < 0 || row >= GetItemCount()) return;
  int sent = CopiesSent(row);
  SetItemText(row, 2, std::to_string(sent));
  std::uintptr_t data = GetItemData(row);
  // Column 2 is rewritten from its own value, so the "sent/requested" text drawn in DrawItem picks
  // up the new request.
  if (sent >= CopiesRequested(data))
    SetStatus(row, kTextDone);
  else
    SetStatus(row, (data & kQueued) ? kTextQueuedLeft : kTextStandBy);
}

void CJobListView::PurgeStaleJobs() {
  std::string folder = GetCutJobFolder();
  if (folder.empty()) return;
  // Removes the files of every job in the folder that is not listed; jobs whose headers cannot be
  // read are left alone.
  for (const std::string& name : plat::ListFolderNoCase(folder, "OSI*.TMP")) {
    std::string path = folder + name;
    if (FindRow(path) >= 0) continue;
    CCutJob job;
    if (ReadCutJobHeader(job, path.c_str())) DeleteJobFiles(path, job.dataPath);
  }
}

void CJobListView::OnUpdateStartCopy(CCmdUI* ui) { ui->Enable(m_nRunMode != kOneCopy); }
void CJobListView::OnUpdateStartJob(CCmdUI* ui) { ui->Enable(m_nRunMode != kOneJob); }
void CJobListView::OnUpdateStartAll(CCmdUI* ui) { ui->Enable(m_nRunMode != kAllJobs); }
void CJobListView::OnUpdateRowSelected(CCmdUI* ui) { ui->Enable(GetSelectedRow() >= 0); }
void CJobListView::OnUpdateClear(CCmdUI* ui) { ui->Enable(GetItemCount() > 0); }
void CJobListView::OnUpdateDecCopy(CCmdUI* ui) {
  int row = GetSelectedRow();
  ui->Enable(row >= 0 && CopiesSent(row) < CopiesRequested(GetItemData(row)));
}

void CJobListView::OnLButtonDown(UINT flags, POINT pt) {
  CListCtrl::OnLButtonDown(flags, pt);
  int row = HitTest(pt);
  if (row < 0 || row == GetCurrentRow()) return;
  RECT label{};
  GetItemRect(row, &label, LVIR_LABEL);
  // Only a click on the first icon's width of the label toggles kQueued. The running row cannot be
  // toggled.
  if (pt.x >= label.left + kImageWidth) return;
  SetItemData(row, GetItemData(row) ^ kQueued);
  RedrawRow(row);
}

void CJobListView::DrawItem(DRAWITEMSTRUCT* dis) {
  plat::HDC dc = dis->hDC;
  const int row = int(dis->itemID);
  if (!dc || row < 0 || row >= GetItemCount()) return;
  RECT bounds = dis->rcItem;
  RECT label{};
  GetItemRect(row, &label, LVIR_LABEL);
  const bool selected = GetItemState(row, LVIS_SELECTED) && (GetFocus() == this || (GetStyle() & LVS_SHOWSELALWAYS));
  COLORREF back = selected ? plat::RGB(0, 0, 128) : plat::RGB(255, 255, 255);
  COLORREF fore = selected ? plat::RGB(255, 255, 255) : plat::RGB(0, 0, 0);
  dc->FillSolidRect(bounds, back);
  POINT at{bounds.left, bounds.top};
  // The run-mode image is drawn only on the current row, with the mode clamped to images 0..4;
  // images 5 and 6 show whether the row is queued.
  if (row == GetCurrentRow()) states_.Draw(dc, std::clamp(m_nRunMode, 0, 4), at, ILD_TRANSPARENT);
  at.x += kImageWidth;
  states_.Draw(dc, (GetItemData(row) & kQueued) ? 6 : 5, at, ILD_TRANSPARENT);
  plat::Font* old = dc->SelectFont(ListFont());
  dc->SetBkMode(plat::TRANSPARENT);
  dc->SetTextColor(fore);
  int x = label.left + kImageWidth;
  int right = bounds.left;
  // Each column is clipped to its own right edge: text starts 2 px in and must end 4 px before the
  // next column.
  for (int col = 0; col < GetColumnCount(); ++col) {
    right += GetColumnWidth(col);
    std::string text = col == 0 ? ShownJobName(row) : GetItemText(row, col);
    if (col == 2) text += "/" + std::to_string(CopiesRequested(GetItemData(row)));
    int width = right - x - 4;
    if (width > 0) plat::TextOut(dc, x + 2, bounds.top + 1, FitText(dc, plat::Utf8ToGbk(text), width));
    x = right;
  }
  dc->SelectFont(old);
  if (GetItemState(row, LVIS_FOCUSED)) {
    // The focus frame: the row's edge inverted.
    int oldRop = dc->SetROP2(plat::R2_NOT);
    dc->MoveTo(bounds.left, bounds.top);
    dc->LineTo(bounds.right - 1, bounds.top);
    dc->LineTo(bounds.right - 1, bounds.bottom - 1);
    dc->LineTo(bounds.left, bounds.bottom - 1);
    dc->LineTo(bounds.left, bounds.top);
    dc->SetROP2(oldRop);
  }
}
