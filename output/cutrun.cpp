/*
 * Runs a cut job and the bar's Test and Reset commands on the cutter device. RunCut refuses to
 * start while another run goes on; otherwise it holds a RunMark for its lifetime, shows a Progress
 * dialog, clips the objects to the paper window and transforms them into plotter units, then
 * disables the frame through ModalState and plots path by path while the dialog's Cancel can set
 * the device's abort flag. After the end commands it closes the port, then reports a failed write,
 * drops a cancelled job, or hands the data file to the cut-job manager. Because the locals are
 * destroyed in reverse order, the frame is enabled again before the dialog closes.
 */
#include "output/cutrun.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/resources.h"
#include "model/groupobject.h"
#include "model/pathobject.h"
#include "model/records.h"
#include "model/segarray.h"
#include "output/cuthandoff.h"
#include "output/cutinfo.h"
#include "output/cutter.h"
#include "platform/report.h"

using fw::CtrlKind;
using fw::DialogTemplate;
using fw::DlgItemDef;

void RegisterCutRunResources() {
  // Again after the tables were cleared.
  if (fw::res::FindDialog(cutid::IDD_CUT_PROGRESS)) return;
  {
    constexpr fw::DWORD kChild = fw::WS_CHILD | fw::WS_VISIBLE;
    fw::res::SetDialog(cutid::IDD_CUT_PROGRESS,
                       DialogTemplate{"Cut",
                                      fw::WS_POPUP | fw::WS_CAPTION,
                                      {0, 0, 240, 110},
                                      {
                                          DlgItemDef(cutid::IDC_CUT_TEXT1, CtrlKind::Static, "Cutting.........",
                                                     kChild, {10, 8, 230, 22}),
                                          DlgItemDef(cutid::IDC_CUT_PROGRESS, CtrlKind::Progress, "", kChild,
                                                     {10, 28, 230, 42}),
                                          DlgItemDef(cutid::IDC_CUT_TEXT2, CtrlKind::Static,
                                                     "Press Cancel to About.", kChild, {10, 50, 230, 64}),
                                          DlgItemDef(fw::IDCANCEL, CtrlKind::Button, "Cancel",
                                                     kChild | fw::WS_TABSTOP, {80, 74, 160, 98}),
                                      }});
  }
}

// A flag left set by an earlier Cancel would otherwise stop this run before its first object.
CutProgressDlg::CutProgressDlg(CCutterDriver& device) : device_(device) { device_.abortFlag = 0; }

fw::BOOL CutProgressDlg::Create(fw::CWnd* parent) {
  RegisterCutRunResources();
  return CDialog::Create(cutid::IDD_CUT_PROGRESS, parent);
}

// The dialog is not closed here: the run loop reads the flag before each object and stops there.
void CutProgressDlg::OnCancel() { device_.abortFlag = 1; }

void CutProgressDlg::OnOK() {
  // Enter presses the button the keyboard is on; the only one is Cancel.
  fw::CWnd* focus = fw::CWnd::GetFocus();
  // Enter on any other focus does nothing, so it can neither close the dialog nor cancel by
  // accident.
  if (focus && focus == GetDlgItem(fw::IDCANCEL)) ClickButton(fw::IDCANCEL);
}

void CutProgressDlg::SetStep(const std::string& text) {
  // The text is kept even when the dialog was never created, so a trace still gets every step.
  steps_.push_back(text);
  if (GetSafeHwnd()) SetWindowText(text);
}

void CutProgressDlg::SetRange(std::int32_t lo, std::int32_t hi) {
  if (auto* bar = Item<fw::CProgressCtrl>(cutid::IDC_CUT_PROGRESS)) bar->SetRange32(lo, hi);
}

void CutProgressDlg::SetPos(std::int32_t pos) {
  // The position is kept without a bar too, so GetPos and the trace report it.
  pos_ = pos;
  if (auto* bar = Item<fw::CProgressCtrl>(cutid::IDC_CUT_PROGRESS)) bar->SetPos(pos);
}

void CollectCutSettings(CCutterDriver& device, CCutInfo& info, const CIniFile& ini) {
  info.penMode = device.penMode;
  info.overCut = device.overcut;
  info.penForce = device.defaultForce;
  info.setForce = device.setForce;
  info.penSpeed = device.defaultSpeed;
  info.setSpeed = device.setSpeed;
  info.knifeOffset = device.offset;
  // "SolidCut" and "VoidCut" fall back to 2.0 and 0.2 when the ini file lacks them.
  info.solidCut = ini.GetFloat("CutInfo", "SolidCut", 2.0f);
  info.voidCut = ini.GetFloat("CutInfo", "VoidCut", 0.2f);
}

namespace {

bool g_running = false;  // a run goes on (never two: a second is refused)

// Marks a run as going on for its lifetime.
class RunMark {
 public:
  RunMark() { g_running = true; }
  ~RunMark() { g_running = false; }
  RunMark(const RunMark&) = delete;
  RunMark& operator=(const RunMark&) = delete;
};

// Disables the cut window's frame while a job runs; enables it again only when
// it was the one that disabled it.
class ModalState {
 public:
  // Only a frame that is enabled now is taken; one that was already disabled stays that way
  // afterwards.
  explicit ModalState(fw::CWnd* frame)
      : frame_(frame && frame->GetSafeHwnd() && frame->IsWindowEnabled() ? frame : nullptr),
        handle_(frame_ ? frame_->m_hWnd : 0) {
    if (frame_) frame_->EnableWindow(fw::FALSE);
  }
  ~ModalState() { End(); }
  void End() {
    // The saved handle shows whether the window still exists; clearing frame_ makes a second End,
    // or the destructor after an explicit End, do nothing.
    if (frame_ && fw::CWnd::Alive(handle_)) frame_->EnableWindow(fw::TRUE);
    frame_ = nullptr;
  }
  ModalState(const ModalState&) = delete;
  ModalState& operator=(const ModalState&) = delete;

 private:
  fw::CWnd* frame_;
  fw::HWND handle_;
};

// The dialog, created and shown with its first text; destroyed at the end.
class Progress {
 public:
  Progress(CCutterDriver& device, fw::CWnd* parent, const char* text, CutRunTrace* trace)
      : dlg_(device), trace_(trace) {
    // The focus is remembered before the dialog takes it, so Close can give it back.
    if (fw::CWnd* focus = fw::CWnd::GetFocus()) focusBefore_ = focus->m_hWnd;
    dlg_.Create(parent);
    Centre(parent);
    dlg_.SetStep(text);
    // On screen before the first write with the keyboard on Cancel, so Cancel and
    // Escape are heard while the line waits.
    if (dlg_.GetSafeHwnd()) {
      dlg_.ShowWindow(fw::SW_SHOW);
      if (fw::CWnd* cancel = dlg_.GetDlgItem(fw::IDCANCEL)) cancel->SetFocus();
      dlg_.UpdateWindow();
    }
  }
  ~Progress() { Close(); }
  // Destroys the dialog (once).
  void Close() {
    if (trace_) {
      // The trace is filled before the window check, so it is filled even when the dialog was
      // never created, and again with the same data on a second Close.
      trace_->steps = dlg_.Steps();
      trace_->progressPos = dlg_.GetPos();
    }
    if (!dlg_.GetSafeHwnd()) return;
    dlg_.DestroyWindow();
    // The keyboard goes back where it was.
    if (!fw::CWnd::GetFocus() && focusBefore_ && fw::IsWindow(focusBefore_))
      fw::CWnd::FromHandle(focusBefore_)->SetFocus();
  }
  CutProgressDlg& dlg() { return dlg_; }

 private:
  // Over the middle of the window it belongs to.
  void Centre(fw::CWnd* parent) {
    if (!dlg_.GetSafeHwnd() || !parent || !parent->GetSafeHwnd()) return;
    fw::RECT owner, own;
    parent->GetTopLevelParent()->GetWindowRect(&owner);
    dlg_.GetWindowRect(&own);
    // For example, an owner spanning x 100 to 900 and a dialog 240 wide give x = 100 + (800 - 240)
    // / 2 = 380.
    const int x = owner.left + (owner.width() - own.width()) / 2;
    const int y = owner.top + (owner.height() - own.height()) / 2;
    dlg_.SetWindowPos(fw::HWND_TOP, x, y, 0, 0, fw::SWP_NOSIZE | fw::SWP_NOZORDER | fw::SWP_NOACTIVATE);
  }

  CutProgressDlg dlg_;
  CutRunTrace* trace_;
  fw::HWND focusBefore_ = 0;
};

// The paper window's frame without knife compensation; the model's pen mode
// comes back afterwards.
void CutPageFrame(CCutterDriver& device, float w, float h) {
  const std::uint32_t keep = device.penMode;
  device.penMode = 1;
  device.MoveTo(0.0f, 0.0f);
  device.LineTo(w, 0.0f);
  device.LineTo(w, h);
  device.LineTo(0.0f, h);
  device.LineTo(0.0f, 0.0f);
  device.EndPolyline();
  // Restoring the mode keeps the model's compensation for anything plotted after the frame.
  device.penMode = keep;
}

void DeleteFile(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}

// A port that failed mid-job: the dialog goes, then the user hears which port and why.
void ReportWriteFailure(const CCutterDriver& device, Progress& progress, ModalState& modal) {
  // The frame is enabled and the dialog gone before the message box blocks the run.
  modal.End();
  progress.Close();
  plat::MessageBox(device.port.FailureText(), "错误", plat::MB_OK | plat::MB_ICONSTOP);
}

}  // namespace

bool CutRunActive() { return g_running; }

CutRunResult RunCut(CSegArray& objects, CCutterDriver& device, CCutInfo& info, const std::string& title,
                    fw::CWnd* frame, CutRunTrace* trace) {
  // The check comes before the RunMark: a refused call that made one would clear the flag of the
  // run still going on when it returned.
  if (CutRunActive()) return CutRunResult::Busy;
  RunMark mark;
  device.port.SetPortName(info.port.c_str());
  Progress progress(device, frame, "Clip        ", trace);
  CutProgressDlg& dlg = progress.dlg();

  std::unique_ptr<CGroupObject> group =
      CSegArray::ClipObjectsToRect(objects, info.left, info.top, info.right, info.bottom);
  // The dialog closes through Progress's destructor; the frame was never disabled, since
  // ModalState comes later.
  if (!group || group->GetChildCount() == 0) {
    dlg.SetStep("Processing Ok !  ");
    return CutRunResult::NothingInside;
  }

  // A scale that is zero, negative, infinite or NaN becomes 0.025, so the unit is 40. The matrices
  // are a shift by 0.5 minus the paper window's left and top, a scale by the unit, a shift by one
  // unit, and the device's X and Y ratios.
  const float rs = device.rs > 0.0f && std::isfinite(device.rs) ? device.rs : 0.025f;
  const float unit = 1.0f / rs;
  CMatrix3 m(1, 0, 0, 1, 0.5f - info.left, 0.5f - info.top);
  m.Multiply(CMatrix3(unit, 0, 0, unit, 0, 0));
  m.Multiply(CMatrix3(1, 0, 0, 1, unit, unit));
  m.Multiply(CMatrix3(device.ratioX, 0, 0, device.ratioY, 0, 0));
  group->Transform(m);

  dlg.SetStep("Cutting!         ");
  // The bounds are recomputed after the transform and the flattening, so the sort by top and the
  // feed below use plotter units.
  group->FlattenSubgroups();
  group->RecalcChildBounds();
  ModalState modal(frame);
  // Only a Cancel from this point on stops the run.
  device.abortFlag = 0;
  if (info.sort) group->SortChildrenByTop();

  std::string dataFile;
  if (info.remoteCut) {
    dataFile = MakeCutJobDataFile();
    if (dataFile.empty()) {
      // errno is read at once, before any later call can change it.
      const int err = errno;
      modal.End();
      progress.Close();
      ReportJobFileFailure("OSD", false, err);
      return CutRunResult::PortFailed;
    }
    // From here the device writes its commands into the data file instead of to the port.
    device.port.SetPortName(dataFile.c_str());
  }

  std::int64_t total = 0;
  for (CGraphObject* c : group->children.Objects())
    if (c && c->kind == OBJ_PATH) total += static_cast<const CPathObject*>(c)->count;
  // The point count is summed in 64 bits and capped, because the progress control takes a 32-bit
  // range.
  const std::int32_t range = total > INT32_MAX ? INT32_MAX : std::int32_t(total);
  dlg.SetRange(0, range);
  dlg.SetPos(0);
  if (trace) trace->progressRange = range;

  if (!device.BeginJob(&dlg, info)) {
    // A failed open is not reported here; the destructors enable the frame again and close the
    // dialog.
    DeleteFile(dataFile);
    return CutRunResult::PortFailed;
  }
  plat::MessageBeep(0);
  std::int64_t pos = 0;
  for (CGraphObject* c : group->children.Objects()) {
    // The first failed write ends the run: nothing more goes to the port.
    if (device.abortFlag || device.port.Failed() || !device.port.IsOpen()) break;
    if (!c || c->kind != OBJ_PATH) continue;
    auto* path = static_cast<CPathObject*>(c);
    path->ApplyTransform();
    path->PlotToCutter(device);
    pos += path->count;
    dlg.SetPos(pos > INT32_MAX ? INT32_MAX : std::int32_t(pos));
    if (trace && trace->afterObject) trace->afterObject(dlg);
  }

  // After a failed write no end commands are sent. A stop still gets them, though the page frame
  // is skipped.
  if (!device.port.Failed()) {
    float feed;
    if (info.pageRect) {
      const float w = float(PlotterUnits(info.Width() / rs));
      const float h = float(PlotterUnits(info.Height() / rs));
      if (!device.abortFlag) CutPageFrame(device, w, h);
      feed = h;
    } else {
      group->RecalcChildBounds();
      // Without the page rectangle, the feed is the paper height or the lowest object, whichever
      // is less.
      feed = float(PlotterUnits(std::min(info.Height() / rs, group->bounds.bottom)));
    }
    device.EndJob(info, feed);
  }
  // A port closed under the run ends it as a stop does.
  const bool stopped = device.abortFlag != 0 || !device.port.IsOpen();
  // The port is closed on every path, and its failed state is read only after the close.
  device.ClosePort();

  // A data file cut short is never handed over.
  if (device.port.Failed()) {
    DeleteFile(dataFile);
    ReportWriteFailure(device, progress, modal);
    return CutRunResult::WriteFailed;
  }
  if (stopped) {
    DeleteFile(dataFile);
    return CutRunResult::Cancelled;
  }
  if (info.remoteCut) {
    CCutJob job;
    job.dataPath = dataFile;
    job.name = title;
    job.header.OutMethod = device.outMethod;
    job.header.SetPortName(info.port);
    job.header.version = 6.0f;
    // SendJobToCutManager has already told the user why and deleted both job files.
    if (!SendJobToCutManager(job)) return CutRunResult::HandOffFailed;
  }
  return CutRunResult::Done;
}

namespace {

bool TestOrReset(CCutterDriver& device, CCutInfo& info, fw::CWnd* frame, bool square) {
  // The same one-run guard as RunCut, and for the same reason it comes before the RunMark.
  if (CutRunActive()) return false;
  RunMark mark;
  device.port.SetPortName(info.port.c_str());
  // A port that is no device returns at once, with no dialog shown and nothing sent.
  if (device.port.GetPortCode() <= 0) return false;
  Progress progress(device, frame, square ? "Test Plotter  " : "Reset Plotter       ", nullptr);
  ModalState modal(frame);
  if (!device.BeginJob(&progress.dlg(), info)) return false;
  // The square is drawn only with a positive scale, a test width over 3, and a port that has not
  // failed yet. Its side is testWidth / rs in plotter units.
  if (square && device.rs > 0.0f && info.testWidth > 3 && !device.port.Failed()) {
    const float w = float(PlotterUnits(float(info.testWidth) / device.rs));
    device.MoveTo(0.0f, 0.0f);
    device.LineTo(w, 0.0f);
    device.LineTo(w, w);
    device.LineTo(0.0f, w);
    device.LineTo(0.0f, 0.0f);
    device.EndPolyline();
  }
  if (!device.port.Failed()) device.EndJob(info, 0.0f);
  const bool stopped = device.abortFlag != 0 || !device.port.IsOpen();
  // The line is not held against the cut-job manager.
  device.ClosePort();
  if (device.port.Failed()) {
    ReportWriteFailure(device, progress, modal);
    return false;
  }
  // A Cancel, or a port that closed during the run, gives false even when every write succeeded.
  return !stopped;
}

}  // namespace

bool RunCutterTest(CCutterDriver& device, CCutInfo& info, fw::CWnd* frame) {
  return TestOrReset(device, info, frame, true);
}

bool RunCutterReset(CCutterDriver& device, CCutInfo& info, fw::CWnd* frame) {
  return TestOrReset(device, info, frame, false);
}
