/*
 * Implements modal and modeless dialogs, the data-exchange (DDX) and validation (DDV) helpers that
 * copy values between member variables and a dialog's controls, and the file, color and print
 * common dialogs. DoModal disables the owner, creates the window and sends WM_INITDIALOG, which
 * runs the first UpdateData(FALSE). It then hands the dialog to the installed ModalDriver, which
 * must end it, and cancels it if nothing did. OnOK runs UpdateData(TRUE), and EndDialog stores the
 * result. Every exchange helper shares one CDataExchange: once a helper fails, every later helper
 * in the same pass returns at once. The Choose methods end a common dialog with IDOK after storing
 * what was picked.
 */
#include "framework/dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "framework/app.h"
#include "framework/input.h"
#include "platform/report.h"

namespace fw {

namespace {

// Process-wide driver that DoModal hands each running dialog to; with none installed, a modal
// dialog ends as cancelled right after it shows.
ModalDriver* g_driver = nullptr;

// Shows a validation message with an exclamation icon, titled with the application name when an
// application object exists, else with an empty title.
void Complain(const std::string& text) {
  plat::MessageBox(text, AfxGetApp() ? AfxGetApp()->m_pszAppName : std::string(),
                   plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

// Strips only spaces and tabs from both ends; an all-blank string becomes empty.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Accepts a whole decimal integer with optional surrounding blanks. For example " 42 " gives 42,
// while "12abc", "" and values beyond long long range (errno set) return false and leave out
// unchanged.
bool ParseLong(const std::string& text, long long& out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno || !end || *end) return false;
  out = v;
  return true;
}

// Same whole-string rule as ParseLong, so "1e3" gives 1000 but "1.5x" fails.
bool ParseDouble(const std::string& text, double& out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (errno || !end || *end) return false;
  out = v;
  return true;
}

// Formats with %g at the given precision, e.g. 0.1 with 6 digits gives "0.1" and 1234567 gives
// "1.23457e+06".
std::string FormatG(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// Both slash kinds count as separators, e.g. "dir\\sub/a.txt" gives "a.txt".
std::string FileNameOf(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

// Returns the previous driver so a caller can put it back, which lets drivers nest.
ModalDriver* SetModalDriver(ModalDriver* driver) {
  ModalDriver* prev = g_driver;
  g_driver = driver;
  return prev;
}

ModalDriver* GetModalDriver() { return g_driver; }

// Installs itself on construction and restores the previous driver on destruction, so scripted
// drivers must be destroyed in reverse order of creation.
ScriptedModalDriver::ScriptedModalDriver() : prev_(SetModalDriver(this)) {}
ScriptedModalDriver::~ScriptedModalDriver() { SetModalDriver(prev_); }

// Consumes one queued step per modal run, in queue order; with the queue empty the dialog is
// cancelled and the run is marked as not scripted.
void ScriptedModalDriver::RunModal(CDialog& dlg) {
  if (steps_.empty()) {
    dlg.scriptedRun_ = false;
    dlg.EndDialog(IDCANCEL);
    return;
  }
  Step step = std::move(steps_.front());
  steps_.erase(steps_.begin());
  dlg.scriptedRun_ = true;
  step(dlg);
}

// Records each finished run, including its caption, while the window still exists, because DoModal
// calls this before destroying it.
void ScriptedModalDriver::Finished(CDialog& dlg) {
  runs_.push_back(Run{dlg.GetTemplateId(), dlg.GetWindowText(), dlg.GetResult(), dlg.scriptedRun_});
}

// Data exchange.

void CDataExchange::Fail() {
  // Moves focus back to the control last prepared, so the user lands on the field that failed
  // validation.
  failed = true;
  if (m_idLastControl)
    if (CWnd* c = m_pDlgWnd->GetDlgItem(m_idLastControl)) c->SetFocus();
}

// Remembers the id even when no such control exists, because DDV functions and Fail act on the
// last prepared control.
CWnd* CDataExchange::PrepareCtrl(UINT id) {
  m_idLastControl = id;
  return m_pDlgWnd->GetDlgItem(id);
}

// Dialog.

FW_IMPLEMENT_DYNAMIC(CDialog, CWnd)

FW_BEGIN_COMMAND_MAP(CDialog, CWnd)
FW_ON_COMMAND(IDOK, OnOKCommand)
FW_ON_COMMAND(IDCANCEL, OnCancelCommand)
FW_END_COMMAND_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

// Destroys a window that is still open, e.g. a modeless dialog never closed.
CDialog::~CDialog() {
  if (m_hWnd) DestroyWindow();
}

// A nonzero template id that cannot be found fails creation; id 0 builds a bare 320 by 240
// captioned popup titled with caption_.
BOOL CDialog::CreateDialogWindow(CWnd* parent, bool modal) {
  const DialogTemplate* t = nullptr;
  if (templateId_) {
    t = res::FindDialog(templateId_);
    if (!t) return FALSE;
  }
  DWORD style = t ? t->style : (WS_POPUP | WS_CAPTION | WS_SYSMENU);
  RECT r = t ? t->rect : RECT{0, 0, 320, 240};
  std::string caption = t ? t->caption : caption_;
  // A modal dialog shows once its start is done (see DoModal).
  if (modal) style = (style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
  if (!CreateEx(0, "#32770", caption, style, r, parent, 0)) return FALSE;
  return TRUE;
}

// Controls are built from the template before the base handler runs, so they exist by the time
// WM_INITDIALOG is sent.
int CDialog::OnCreate(CREATESTRUCT* cs) {
  if (templateId_)
    if (const DialogTemplate* t = res::FindDialog(templateId_)) CreateDialogControls(this, *t, controls_);
  return CWnd::OnCreate(cs);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The return value of OnInitDialog tells DoModal whether to move focus to the first tab stop.
  if (msg == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(msg, wp, lp);
}

// Returns the EndDialog result, IDCANCEL if no one ended the dialog, or -1 if the window could not
// be created.
int CDialog::DoModal() {
  ended_ = false;
  modal_ = true;
  scriptedRun_ = false;
  result_ = IDCANCEL;
  // An owner without a window is dropped, so the dialog becomes unowned and no window is disabled.
  CWnd* owner = parent_ ? parent_ : AfxGetMainWnd();
  if (owner && !owner->m_hWnd) owner = nullptr;
  CWnd* top = owner ? owner->GetTopLevelParent() : nullptr;
  // Only a window that was enabled beforehand is re-enabled afterwards, so a window already
  // disabled stays disabled.
  bool reenable = top && top->IsWindowEnabled();
  HWND topHandle = top ? top->m_hWnd : 0;
  if (reenable) top->EnableWindow(FALSE);
  CWnd* before = CWnd::GetFocus();
  const HWND beforeHandle = before ? before->m_hWnd : 0;
  if (!CreateDialogWindow(owner, true)) {
    // The owner is re-enabled only if its handle still exists, since the attempt could have
    // destroyed it.
    if (reenable && IsWindow(topHandle)) top->EnableWindow(TRUE);
    modal_ = false;
    return -1;
  }
  // Handles are kept rather than pointers because OnInitDialog or a driver step may destroy the
  // window; IsWindow checks on them guard each later step.
  const HWND self = m_hWnd;
  const LRESULT focusFirst = SendMessage(WM_INITDIALOG);
  // As the platform does: the keyboard goes into the dialog (its first tab stop, else
  // the dialog itself), then the dialog shows; a common dialog's own window only
  // stands in for the host's dialog and never shows.
  if (!ended_ && IsWindow(self) && !dynamic_cast<const CCommonDialog*>(this)) {
    if (focusFirst) FocusFirstTabStop();
    if (IsWindow(self)) ShowWindow(SW_SHOW);
  }
  // The driver gets the dialog only if OnInitDialog neither ended nor destroyed it.
  if (!ended_ && IsWindow(self))
    if (ModalDriver* d = GetModalDriver()) d->RunModal(*this);
  if (!ended_) {
    ended_ = true;
    result_ = IDCANCEL;
  }
  // Scripted drivers record every run, including ones ended during OnInitDialog.
  if (auto* s = dynamic_cast<ScriptedModalDriver*>(GetModalDriver())) s->Finished(*this);
  if (reenable && IsWindow(topHandle)) top->EnableWindow(TRUE);
  if (m_hWnd) DestroyWindow();
  // The keyboard goes back where it was when it left with the dialog.
  if (!CWnd::GetFocus() && beforeHandle && IsWindow(beforeHandle)) CWnd::FromHandle(beforeHandle)->SetFocus();
  modal_ = false;
  return result_;
}

// Picks the first child, in child order, that is a visible, enabled tab stop; with none, the
// dialog itself takes focus.
void CDialog::FocusFirstTabStop() {
  for (CWnd* c : Children()) {
    const DWORD s = c->GetStyle();
    if ((s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED)) {
      c->SetFocus();
      return;
    }
  }
  SetFocus();
}

// Creates a modeless dialog: the window keeps the template's visibility style, and later EndDialog
// calls hide it instead of ending a loop.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  parent_ = parent;
  modal_ = false;
  ended_ = false;
  if (!CreateDialogWindow(parent, false)) return FALSE;
  SendMessage(WM_INITDIALOG);
  return m_hWnd != 0;
}

// Loads the members into the controls; returning TRUE asks DoModal to focus the first tab stop.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed validation leaves the dialog open, with focus already moved to the bad field by Fail.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// For a modal dialog this only marks it ended, and DoModal tears it down; a modeless dialog is
// hidden but kept.
void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (!modal_ && m_hWnd) ShowWindow(SW_HIDE);
}

void CDialog::DoDataExchange(CDataExchange*) {}

// save TRUE copies controls into members and validates; FALSE copies members into controls.
// Returns FALSE if any helper called Fail.
BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  DoDataExchange(&dx);
  return !dx.failed;
}

// Closing goes through the IDCANCEL command, so command-map handlers for IDCANCEL also see a
// close.
void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0); }

// Handles only key-downs aimed at the dialog or one of its children; TRUE means the key was
// consumed.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return FALSE;
  CWnd* target = CWnd::FromHandle(msg->hwnd);
  if (!target || (target != this && !IsChild(target))) return FALSE;
  if (msg->wParam == VK_ESCAPE) {
    // Escape presses an enabled Cancel button; if no enabled Cancel button exists, OnCancel runs
    // directly.
    if (!ClickButton(IDCANCEL)) OnCancel();
    return TRUE;
  }
  if (msg->wParam == VK_RETURN) {
    // A multiline edit keeps Enter for new lines.
    if (auto* e = dynamic_cast<CEdit*>(target); e && (e->GetStyle() & ES_MULTILINE)) return FALSE;
    UINT def = IDOK;
    // The first child styled as the default push button decides which id Enter presses; without
    // one, IDOK is used.
    for (CWnd* c : Children())
      if (auto* b = dynamic_cast<CButton*>(c); b && b->ButtonType() == BS_DEFPUSHBUTTON) {
        def = b->GetDlgCtrlID();
        break;
      }
    // A greyed default button does not run; OnOK stands in only where there is no OK button.
    if (!ClickButton(def) && def == IDOK && !Item<CButton>(IDOK)) OnOK();
    return TRUE;
  }
  return FALSE;
}

void CDialog::SetDlgItemText(UINT id, const std::string& text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

std::string CDialog::GetDlgItemText(UINT id) const {
  CWnd* c = GetDlgItem(id);
  return c ? c->GetWindowText() : std::string();
}

// With isSigned, the value is reinterpreted as int, so 0xFFFFFFFF shows as "-1".
void CDialog::SetDlgItemInt(UINT id, UINT value, BOOL isSigned) {
  SetDlgItemText(id, isSigned ? std::to_string(int(value)) : std::to_string(value));
}

// Accepts the full signed and unsigned 32-bit span. For example "-5" in signed mode gives ok TRUE
// and returns the value wrapped to 4294967291, while in unsigned mode it gives ok FALSE and 0.
UINT CDialog::GetDlgItemInt(UINT id, BOOL* ok, BOOL isSigned) const {
  long long v = 0;
  bool good = GetDlgItem(id) && ParseLong(GetDlgItemText(id), v);
  if (good && !isSigned && v < 0) good = false;
  if (good && (v > 0xFFFFFFFFll || v < -0x80000000ll)) good = false;
  if (ok) *ok = good;
  return good ? UINT(v) : 0;
}

void CDialog::CheckDlgButton(UINT id, UINT check) {
  if (auto* b = Item<CButton>(id)) b->SetCheck(int(check));
}

UINT CDialog::IsDlgButtonChecked(UINT id) const {
  auto* b = Item<CButton>(id);
  return b ? UINT(b->GetCheck()) : 0;
}

// Every id in the range is set, checked for the matching one and unchecked otherwise; ids with no
// button are skipped by CheckDlgButton.
void CDialog::CheckRadioButton(UINT first, UINT last, UINT check) {
  for (UINT id = first; id <= last; ++id) CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
}

// Returns the lowest checked id in the range, or 0 if none is checked.
UINT CDialog::GetCheckedRadioButton(UINT first, UINT last) const {
  for (UINT id = first; id <= last; ++id)
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  return 0;
}

void CDialog::GotoDlgCtrl(CWnd* ctrl) {
  if (ctrl) ctrl->SetFocus();
}

// Presses the button as a user would; disabled or missing buttons return FALSE without acting.
BOOL CDialog::ClickButton(UINT id) {
  auto* b = Item<CButton>(id);
  if (!b || !b->IsWindowEnabled()) return FALSE;
  b->Click();
  return TRUE;
}

// Selects like a user, rejecting a disabled box or an index outside 0 to count-1.
BOOL CDialog::SelectComboItem(UINT id, int index) {
  auto* c = Item<CComboBox>(id);
  if (!c || !c->IsWindowEnabled() || index < 0 || index >= c->GetCount()) return FALSE;
  c->UserSelect(index);
  return TRUE;
}

BOOL CDialog::SelectComboString(UINT id, const std::string& exact) {
  auto* c = Item<CComboBox>(id);
  return c && c->IsWindowEnabled() && c->UserSelectString(exact);
}

BOOL CDialog::SelectListItem(UINT id, int index) {
  auto* l = Item<CListBox>(id);
  if (!l || !l->IsWindowEnabled() || index < 0 || index >= l->GetCount()) return FALSE;
  l->UserSelect(index);
  return TRUE;
}

// For an edit, success also counts when the text already matches; a combo always reports success
// once it is enabled.
BOOL CDialog::TypeText(UINT id, const std::string& text) {
  if (auto* e = Item<CEdit>(id)) return e->UserType(text) || e->GetWindowText() == text;
  if (auto* c = Item<CComboBox>(id); c && c->IsWindowEnabled()) {
    c->UserType(text);
    return TRUE;
  }
  return FALSE;
}

// Clicks up to three times to cycle toward the wanted state; e.g. an auto three-state box going
// from 0 to 2 takes two clicks, 0 to 1 to 2.
BOOL CDialog::SetCheckBox(UINT id, int check) {
  auto* b = Item<CButton>(id);
  if (!b || !b->IsWindowEnabled()) return FALSE;
  for (int i = 0; i < 3 && b->GetCheck() != check; ++i) {
    DWORD t = b->ButtonType();
    // Buttons that do not toggle themselves are set directly and their parent is notified once, as
    // a click would.
    if (t != BS_AUTOCHECKBOX && t != BS_AUTO3STATE && t != BS_AUTORADIOBUTTON) {
      b->SetCheck(check);
      const HWND button = b->m_hWnd;
      b->NotifyParent(BN_CLICKED);
      // The click handler may destroy the button, so its handle is checked before it is read
      // again.
      return Alive(button) && b->GetCheck() == check;
    }
    const HWND button = b->m_hWnd;
    b->Click();
    if (!Alive(button)) return FALSE;
  }
  return b->GetCheck() == check;
}

// Exchange functions.

void DDX_Text(CDataExchange* dx, UINT id, std::string& value) {
  // After any failure in this exchange pass, every later helper does nothing.
  if (dx->failed) return;
  CWnd* c = dx->PrepareCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    value = c->GetWindowText();
  else
    c->SetWindowText(value);
}

namespace {
// Parses into long long and rejects values outside lo to hi, e.g. "3000000000" for an int fails
// with a prompt rather than wrapping.
template <class T>
void ExchangeInteger(CDataExchange* dx, UINT id, T& value, long long lo, long long hi) {
  if (dx->failed) return;
  CWnd* c = dx->PrepareCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseLong(c->GetWindowText(), v) || v < lo || v > hi) {
      Complain("Please enter an integer.");
      dx->Fail();
      return;
    }
    value = T(v);
  } else {
    c->SetWindowText(std::to_string(value));
  }
}

// digits sets the %g precision used when loading, 6 for float and 15 for double.
template <class T>
void ExchangeFloat(CDataExchange* dx, UINT id, T& value, int digits) {
  if (dx->failed) return;
  CWnd* c = dx->PrepareCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate) {
    double v = 0;
    if (!ParseDouble(c->GetWindowText(), v)) {
      Complain("Please enter a number.");
      dx->Fail();
      return;
    }
    value = T(v);
  } else {
    c->SetWindowText(FormatG(double(value), digits));
  }
}
}  // namespace

void DDX_Text(CDataExchange* dx, UINT id, int& value) { ExchangeInteger(dx, id, value, -0x80000000ll, 0x7FFFFFFFll); }
void DDX_Text(CDataExchange* dx, UINT id, UINT& value) { ExchangeInteger(dx, id, value, 0, 0xFFFFFFFFll); }
void DDX_Text(CDataExchange* dx, UINT id, long& value) { ExchangeInteger(dx, id, value, -0x80000000ll, 0x7FFFFFFFll); }
void DDX_Text(CDataExchange* dx, UINT id, float& value) { ExchangeFloat(dx, id, value, 6); }
void DDX_Text(CDataExchange* dx, UINT id, double& value) { ExchangeFloat(dx, id, value, 15); }

void DDX_Check(CDataExchange* dx, UINT id, int& value) {
  if (dx->failed) return;
  auto* b = dynamic_cast<CButton*>(dx->PrepareCtrl(id));
  if (!b) return;
  if (dx->m_bSaveAndValidate)
    value = b->GetCheck();
  else
    b->SetCheck(value);
}

// Walks the children from the first radio button until the next child styled WS_GROUP, counting
// only radio buttons. Saving yields the index of the checked one, or -1 if none is checked;
// loading checks the button whose index equals value.
void DDX_Radio(CDataExchange* dx, UINT id, int& value) {
  if (dx->failed) return;
  CWnd* first = dx->PrepareCtrl(id);
  if (!first) return;
  const auto& kids = dx->m_pDlgWnd->Children();
  auto it = std::find(kids.begin(), kids.end(), first);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (; it != kids.end(); ++it) {
    // Only the group's first button may carry WS_GROUP without ending the walk.
    if (it != std::find(kids.begin(), kids.end(), first) && ((*it)->GetStyle() & WS_GROUP)) break;
    auto* b = dynamic_cast<CButton*>(*it);
    if (!b || (b->ButtonType() != BS_RADIOBUTTON && b->ButtonType() != BS_AUTORADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      if (b->GetCheck() == BST_CHECKED) value = index;
    } else {
      b->SetCheck(index == value ? BST_CHECKED : BST_UNCHECKED);
    }
    ++index;
  }
}

void DDX_CBIndex(CDataExchange* dx, UINT id, int& value) {
  if (dx->failed) return;
  auto* c = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    value = c->GetCurSel();
  else
    c->SetCurSel(value);
}

// When loading, text that matches no item is written into the edit part, except in a drop-down
// list, which has no edit part.
void DDX_CBString(CDataExchange* dx, UINT id, std::string& value) {
  if (dx->failed) return;
  auto* c = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
  if (!c) return;
  if (dx->m_bSaveAndValidate) {
    value = c->GetWindowText();
  } else if (c->SelectString(-1, value) == CB_ERR && (c->GetStyle() & 3) != CBS_DROPDOWNLIST) {
    c->SetWindowText(value);
  }
}

// Like DDX_CBString but only an exact match selects an item.
void DDX_CBStringExact(CDataExchange* dx, UINT id, std::string& value) {
  if (dx->failed) return;
  auto* c = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
  if (!c) return;
  if (dx->m_bSaveAndValidate) {
    value = c->GetWindowText();
    return;
  }
  int i = c->FindStringExact(-1, value);
  if (i >= 0)
    c->SetCurSel(i);
  else if ((c->GetStyle() & 3) != CBS_DROPDOWNLIST)
    c->SetWindowText(value);
}

void DDX_LBIndex(CDataExchange* dx, UINT id, int& value) {
  if (dx->failed) return;
  auto* l = dynamic_cast<CListBox*>(dx->PrepareCtrl(id));
  if (!l) return;
  if (dx->m_bSaveAndValidate)
    value = l->GetCurSel();
  else
    l->SetCurSel(value);
}

// When loading, a string that matches no item clears the selection.
void DDX_LBString(CDataExchange* dx, UINT id, std::string& value) {
  if (dx->failed) return;
  auto* l = dynamic_cast<CListBox*>(dx->PrepareCtrl(id));
  if (!l) return;
  if (dx->m_bSaveAndValidate)
    value = l->GetText(l->GetCurSel());
  else if (l->SelectString(-1, value) == LB_ERR)
    l->SetCurSel(-1);
}

void DDX_Slider(CDataExchange* dx, UINT id, int& value) {
  if (dx->failed) return;
  auto* s = dynamic_cast<CSliderCtrl*>(dx->PrepareCtrl(id));
  if (!s) return;
  if (dx->m_bSaveAndValidate)
    value = s->GetPos();
  else
    s->SetPos(value);
}

// Attaches the control object only once; a control that already has a window is left alone on
// later passes.
void DDX_Control(CDataExchange* dx, UINT id, CWnd& control) {
  if (dx->failed || control.m_hWnd) return;
  SubclassDlgItem(control, id, dx->m_pDlgWnd);
}

// Applies to the control most recently prepared, so it must follow that control's DDX call.
// Loading sets the text limit; saving rejects strings longer than maxChars bytes.
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int maxChars) {
  if (dx->failed) return;
  if (!dx->m_bSaveAndValidate) {
    if (auto* e = dynamic_cast<CEdit*>(dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl))) e->LimitText(maxChars);
    if (auto* c = dynamic_cast<CComboBox*>(dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl))) c->LimitText(maxChars);
    return;
  }
  // The prompt comes up in the same step that fails, so the user sees why focus moved.
  if (int(value.size()) > maxChars) {
    Complain("Enter no more than " + std::to_string(maxChars) + " characters.");
    dx->Fail();
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal) {
  if (dx->failed || !dx->m_bSaveAndValidate) return;
  if (value < minVal || value > maxVal) {
    Complain("Please enter an integer between " + std::to_string(minVal) + " and " + std::to_string(maxVal) + ".");
    dx->Fail();
  }
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal) {
  if (dx->failed || !dx->m_bSaveAndValidate) return;
  if (value < minVal || value > maxVal) {
    Complain("Please enter an integer between " + std::to_string(minVal) + " and " + std::to_string(maxVal) + ".");
    dx->Fail();
  }
}

void DDV_MinMaxFloat(CDataExchange* dx, float value, float minVal, float maxVal) {
  DDV_MinMaxDouble(dx, double(value), double(minVal), double(maxVal));
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal) {
  if (dx->failed || !dx->m_bSaveAndValidate) return;
  // Written as a negated range test so that NaN also fails.
  if (!(value >= minVal && value <= maxVal)) {
    Complain("Please enter a number between " + FormatG(minVal, 6) + " and " + FormatG(maxVal, 6) + ".");
    dx->Fail();
  }
}

// Common dialogs.

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : CCommonDialog(parent), m_flags(flags), open_(openFileDialog) {
  caption_ = open_ ? "Open" : "Save As";
  if (defExt) defExt_ = defExt;
  if (fileName) path_ = fileName;
  // Parses "description|pattern|" pairs, e.g. "Text|*.txt|All|*.*||" gives two filters; parsing
  // stops at an empty description or a description with no following pipe.
  if (filter) {
    std::string f = filter;
    size_t pos = 0;
    while (pos < f.size()) {
      size_t a = f.find('|', pos);
      if (a == std::string::npos || a == pos) break;
      size_t b = f.find('|', a + 1);
      // A final pattern with no closing pipe still counts.
      if (b == std::string::npos) b = f.size();
      filters_.emplace_back(f.substr(pos, a - pos), f.substr(a + 1, b - a - 1));
      pos = b + 1;
    }
  }
}

std::string CFileDialog::GetFileName() const { return FileNameOf(path_); }

// Only the last dot splits, e.g. "a.tar.gz" gives "a.tar".
std::string CFileDialog::GetFileTitle() const {
  std::string n = GetFileName();
  size_t dot = n.rfind('.');
  return dot == std::string::npos ? n : n.substr(0, dot);
}

std::string CFileDialog::GetFileExt() const {
  std::string n = GetFileName();
  size_t dot = n.rfind('.');
  return dot == std::string::npos ? std::string() : n.substr(dot + 1);
}

// Returns an empty string for a bare file name with no separator.
std::string CFileDialog::GetFolderPath() const {
  size_t p = path_.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path_.substr(0, p);
}

// The default extension is added only if the chosen name has no dot, e.g. "notes" with "txt"
// becomes "notes.txt". A filterIndex of 0 or less keeps the current filter.
void CFileDialog::Choose(const std::string& path, int filterIndex) {
  path_ = path;
  if (!defExt_.empty() && GetFileName().find('.') == std::string::npos) path_ += "." + defExt_;
  if (filterIndex > 0) m_nFilterIndex = filterIndex;
  EndDialog(IDOK);
}

CColorDialog::CColorDialog(COLORREF init, DWORD flags, CWnd* parent)
    : CCommonDialog(parent), m_flags(flags), color_(init) {
  caption_ = "Color";
}

// One array shared by every color dialog and kept for the life of the process, so custom colors
// persist between dialogs.
COLORREF* CColorDialog::GetSavedCustomColors() {
  static COLORREF colors[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  return colors;
}

void CColorDialog::Choose(COLORREF c) {
  color_ = c;
  EndDialog(IDOK);
}

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent)
    : CCommonDialog(parent), m_flags(flags | (printSetupOnly ? PD_PRINTSETUP : 0)), setupOnly_(printSetupOnly) {
  caption_ = setupOnly_ ? "Print Setup" : "Print";
}

void CPrintDialog::Choose(const std::string& device, int copies, bool landscape, int paperSize) {
  device_ = device;
  // Copies below 1 become 1.
  copies_ = copies < 1 ? 1 : copies;
  landscape_ = landscape;
  // Printer data is looked up again only when the device changes; an unknown device keeps just its
  // name, with all other names empty.
  if (device != m_devNames.device) {
    plat::DevNames names;
    plat::DevMode mode;
    if (plat::GetPrinter(device, &names, &mode)) {
      m_devNames = names;
      m_devMode = mode;
    } else {
      m_devNames = {};
      m_devNames.device = device;
    }
  }
  // The count is capped at 9999 so it fits the short field.
  m_devMode.copies = short(std::min(copies_, 9999));
  m_devMode.orientation = landscape ? plat::DMORIENT_LANDSCAPE : plat::DMORIENT_PORTRAIT;
  // Paper sizes outside 1 to 32767 leave the current size unchanged.
  if (paperSize > 0 && paperSize <= 0x7FFF) m_devMode.paperSize = short(paperSize);
  EndDialog(IDOK);
}

// On failure every printer field is cleared, so later printer checks see no printer.
BOOL CPrintDialog::GetDefaults() {
  plat::DevNames names;
  plat::DevMode mode;
  if (!plat::GetDefaultPrinter(&names, &mode)) {
    m_devNames = {};
    m_devMode = {};
    device_.clear();
    return FALSE;
  }
  m_devNames = names;
  m_devMode = mode;
  device_ = names.device;
  copies_ = mode.copies;
  landscape_ = mode.orientation == plat::DMORIENT_LANDSCAPE;
  return TRUE;
}

std::unique_ptr<plat::PrinterDC> CPrintDialog::CreatePrinterDC() const {
  if (!HasPrinter()) return nullptr;
  return plat::PrinterDC::Create(m_devNames, m_devMode);
}

}  // namespace fw
