/*
 * Builds the "Gray Image Vector" dialog, which turns the first selected image in the document into
 * bar objects. The dialog template is registered once, on first construction, before the dialog is
 * created. OnInitDialog finds the selected image, decides whether its bit depth is usable, and
 * fills the fields from the stored profile. The Bar Height and Bars edits are linked: a change to
 * either one rewrites the other from the image height. m_guard stops each rewrite from feeding
 * back into the other handler. OnOK checks every field, stores the values in the profile and adds
 * the bars as one document step.
 */
#include "app/grayvectordlg.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <memory>

#include "app/designview.h"
#include "app/dlgutil.h"
#include "app/document.h"
#include "framework/resources.h"
#include "model/imageobject.h"
#include "model/pathobject.h"
#include "model/records.h"
#include "model/settingranges.h"
#include "model/settings.h"

using namespace graydlg;
using fw::CtrlKind;
using fw::DlgItemDef;

namespace {

void Register() {
  using namespace dlgutil::style;
  const dlgutil::Labels label{90};
  // Each spin is 16 wide and sits against the right edge of its edit (both at x 154).
  // UDS_SETBUDDYINT makes the spin write its value into that buddy edit.
  auto spin = [&](fw::UINT id, int x, int y) {
    return DlgItemDef(id, CtrlKind::Spin, "", kChild | fw::UDS_SETBUDDYINT, {x, y, x + 16, y + 22});
  };
  fw::res::SetDialog(IDD_GRAY_VECTOR,
                     fw::DialogTemplate{"Gray Image Vector",
                                        kPopup,
                                        {0, 0, 320, 230},
                                        {
                                            label("Width", 10, 10),
                                            DlgItemDef(IDC_GRAY_WIDTH, CtrlKind::Edit, "", kTab | fw::ES_READONLY,
                                                       {100, 10, 170, 32}),
                                            label("Height", 180, 10),
                                            DlgItemDef(IDC_GRAY_HEIGHT, CtrlKind::Edit, "", kTab | fw::ES_READONLY,
                                                       {240, 10, 310, 32}),
                                            label("Bar Height", 10, 42),
                                            DlgItemDef(IDC_GRAY_BAR, CtrlKind::Edit, "", kEdit, {100, 42, 170, 64}),
                                            label("Bars", 180, 42),
                                            DlgItemDef(IDC_GRAY_COUNT, CtrlKind::Edit, "", kEdit, {240, 42, 310, 64}),
                                            label("Min Height %", 10, 74),
                                            DlgItemDef(IDC_GRAY_MIN, CtrlKind::Edit, "", kEdit, {100, 74, 154, 96}),
                                            spin(IDC_GRAY_MIN_SPIN, 154, 74),
                                            label("Max Height %", 10, 106),
                                            DlgItemDef(IDC_GRAY_MAX, CtrlKind::Edit, "", kEdit, {100, 106, 154, 128}),
                                            spin(IDC_GRAY_MAX_SPIN, 154, 106),
                                            label("Threshold", 10, 138),
                                            DlgItemDef(IDC_GRAY_THRESHOLD, CtrlKind::Edit, "", kEdit,
                                                       {100, 138, 154, 160}),
                                            spin(IDC_GRAY_THRESHOLD_SPIN, 154, 138),
                                            DlgItemDef(IDC_GRAY_BUTTON, CtrlKind::Button, "Preview", kTab,
                                                       {240, 138, 310, 162}),
                                            DlgItemDef(fw::IDOK, CtrlKind::Button, "Ok",
                                                       kTab | fw::BS_DEFPUSHBUTTON, {150, 192, 230, 218}),
                                            DlgItemDef(fw::IDCANCEL, CtrlKind::Button, "Exit", kTab,
                                                       {240, 192, 310, 218}),
                                        }});
}

}  // namespace

void RegisterGrayVectorDialog() {
  // Registering only when no template with this id exists lets every dialog instance call this
  // without adding a second copy.
  if (!fw::res::FindDialog(IDD_GRAY_VECTOR)) Register();
}

CGrayVectorDlg::CGrayVectorDlg(CVORLAN98View& view, fw::CWnd* parent)
    : fw::CDialog(IDD_GRAY_VECTOR, parent), m_view(view) {
  // Registration must come before the base class creates the window from IDD_GRAY_VECTOR.
  RegisterGrayVectorDialog();
}

// Only Bar Height and Bars react to typing; the min, max and threshold fields are read only in
// OnOK.
FW_BEGIN_COMMAND_MAP(CGrayVectorDlg, fw::CDialog)
FW_ON_EN_CHANGE(IDC_GRAY_BAR, OnBarChanged)
FW_ON_EN_CHANGE(IDC_GRAY_COUNT, OnCountChanged)
FW_END_COMMAND_MAP()

void CGrayVectorDlg::EnableOk(bool on) {
  // m_usable caps the request, so no handler can enable OK for an image whose bit depth was
  // rejected.
  on = on && m_usable;
  if (fw::CWnd* ok = GetDlgItem(fw::IDOK)) ok->EnableWindow(on ? fw::TRUE : fw::FALSE);
}

fw::BOOL CGrayVectorDlg::OnInitDialog() {
  fw::CDialog::OnInitDialog();
  m_image = nullptr;
  if (CVORLAN98Doc* doc = m_view.GetDoc()) {
    // The scan stops at the first selected image object. If the dynamic_cast fails, m_image stays
    // null and the scan goes on.
    for (int i = 0; i < doc->GetObjectCount() && !m_image; ++i) {
      CGraphObject* o = doc->GetObjectAt(i);
      if (o && o->kind == OBJ_IMAGE && o->selected != 0) m_image = dynamic_cast<CImageObject*>(o);
    }
  }
  // With no image both buttons stay disabled. The change handlers and OnOK return early on a null
  // m_image, so the dialog can only be cancelled.
  if (!m_image) {
    EnableOk(false);
    if (fw::CWnd* b = GetDlgItem(IDC_GRAY_BUTTON)) b->EnableWindow(fw::FALSE);
    return fw::TRUE;
  }
  ImageInfo info{};
  const int read = m_image->ReadImage(info);
  // Fewer than 4 bits a pixel carry no grey levels to follow.
  m_usable = read != 0 && info.bitCount >= 4;
  const CProfile profile;
  const float width = m_image->bounds.right - m_image->bounds.left;
  const float height = m_image->bounds.bottom - m_image->bounds.top;
  SetDlgItemText(IDC_GRAY_WIDTH, dlgutil::Format2(width));
  SetDlgItemText(IDC_GRAY_HEIGHT, dlgutil::Format2(height));
  using setrange::kBarPercent, setrange::kGrayThreshold;
  // Min and Max share the bar-percent range, and Threshold has its own; each spin also gets its
  // edit as buddy.
  for (auto [spin, edit, range] : {std::tuple{IDC_GRAY_MIN_SPIN, IDC_GRAY_MIN, kBarPercent},
                                   std::tuple{IDC_GRAY_MAX_SPIN, IDC_GRAY_MAX, kBarPercent},
                                   std::tuple{IDC_GRAY_THRESHOLD_SPIN, IDC_GRAY_THRESHOLD, kGrayThreshold}}) {
    if (auto* s = Item<fw::CSpinButtonCtrl>(spin)) {
      s->SetRange(int(range.low), int(range.high));
      s->SetBuddy(GetDlgItem(edit));
    }
  }
  // 7.0, 20, 80 and 3 are the fallbacks when the profile holds no entry. Bars is not set here; it
  // comes from OnBarChanged when the Bar Height edit reports this change.
  SetDlgItemText(IDC_GRAY_BAR, dlgutil::Format2(profile.GetFloat("IMAGE", "BarHeight", 7.0f, setrange::kBarHeight)));
  SetDlgItemInt(IDC_GRAY_MIN, fw::UINT(profile.GetInt("IMAGE", "BarMinHeight", 20, kBarPercent)), fw::TRUE);
  SetDlgItemInt(IDC_GRAY_MAX, fw::UINT(profile.GetInt("IMAGE", "BarMaxHeight", 80, kBarPercent)), fw::TRUE);
  SetDlgItemInt(IDC_GRAY_THRESHOLD, fw::UINT(profile.GetInt("IMAGE", "GrayThreshold", 3, kGrayThreshold)), fw::TRUE);
  EnableOk(m_usable);
  GotoDlgCtrl(GetDlgItem(IDC_GRAY_BAR));
  // FALSE keeps the focus that GotoDlgCtrl just placed on Bar Height.
  return fw::FALSE;
}

void CGrayVectorDlg::OnBarChanged() {
  if (m_guard || !m_image) return;
  const float bar = dlgutil::NumberOf(*this, IDC_GRAY_BAR);
  // The negated test also rejects NaN from text that is not a number.
  if (!(bar > 0.0f)) {
    EnableOk(false);
    return;
  }
  EnableOk(true);
  // Example: image height 70 and bar 7 give floor(10) = 10 bars; bar 8 gives floor(8.75) = 8.
  const double count = std::floor(double(m_image->bounds.bottom - m_image->bounds.top) / bar);
  m_guard = 1;
  // A tiny bar can make count infinite, which is written as 0. Finite counts are capped at 1e9
  // before the int cast. The guard stops OnCountChanged from rewriting the bar text the user is
  // typing.
  SetDlgItemInt(IDC_GRAY_COUNT, fw::UINT(int(std::isfinite(count) ? std::min(count, 1e9) : 0.0)), fw::TRUE);
  m_guard = 0;
}

void CGrayVectorDlg::OnCountChanged() {
  if (m_guard || !m_image) return;
  fw::BOOL ok = fw::FALSE;
  const int count = int(GetDlgItemInt(IDC_GRAY_COUNT, &ok, fw::TRUE));
  // Fewer than six bars, or text that is not an integer, leaves OK disabled.
  if (!ok || count < 6) {
    EnableOk(false);
    return;
  }
  EnableOk(true);
  m_guard = 1;
  // Example: height 70 with 10 bars writes a bar height of 7. The guard keeps OnBarChanged from
  // recomputing the count.
  SetDlgItemText(IDC_GRAY_BAR, dlgutil::Format2((m_image->bounds.bottom - m_image->bounds.top) / float(count)));
  m_guard = 0;
}

void CGrayVectorDlg::OnOK() {
  if (!m_image) return;
  float bar = 0.0f;
  // TakeNumber returns false when it has refused the text, leaving the dialog open.
  if (!dlgutil::TakeNumber(*this, IDC_GRAY_BAR, "Bar Height", setrange::kBarHeight, "Gray Image Vector", &bar)) return;
  fw::BOOL lowRead = fw::FALSE, highRead = fw::FALSE, thresholdRead = fw::FALSE;
  const int low = int(GetDlgItemInt(IDC_GRAY_MIN, &lowRead, fw::TRUE));
  const int high = int(GetDlgItemInt(IDC_GRAY_MAX, &highRead, fw::TRUE));
  const int threshold = int(GetDlgItemInt(IDC_GRAY_THRESHOLD, &thresholdRead, fw::TRUE));
  // A refused value keeps the dialog open with the keyboard on its field.
  auto refuse = [this](const char* text, fw::UINT id) {
    dlgutil::Refuse(text, "Gray Image Vector");
    dlgutil::FocusField(*this, id);
  };
  // The first bad field gets the focus: Min if Min is unreadable or out of range, otherwise Max.
  const bool lowHeld = lowRead && setrange::kBarPercent.Holds(low);
  if (!lowHeld || !highRead || !setrange::kBarPercent.Holds(high)) {
    refuse("Min and Max Height are 0 to 100 %.", lowHeld ? IDC_GRAY_MAX : IDC_GRAY_MIN);
    return;
  }
  if (!thresholdRead || !setrange::kGrayThreshold.Holds(threshold)) {
    refuse("Threshold is 0 to 255.", IDC_GRAY_THRESHOLD);
    return;
  }
  // The profile is written only after every check has passed, so a refused entry stores nothing.
  const CProfile profile;
  profile.WriteString("IMAGE", "BarHeight", dlgutil::Format2(bar).c_str());
  profile.WriteInt("IMAGE", "BarMinHeight", low);
  profile.WriteInt("IMAGE", "BarMaxHeight", high);
  profile.WriteInt("IMAGE", "GrayThreshold", threshold);
  // If MakeImageBars returns null, nothing is added, but the dialog still closes.
  if (std::unique_ptr<CPathObject> bars = m_image->MakeImageBars()) dlgutil::AddObjectAsStep(m_view, std::move(bars));
  fw::CDialog::OnOK();
}
