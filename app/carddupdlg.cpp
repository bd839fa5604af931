/*
 * Implements the name-card duplicate dialog, which repeats the document's whole design in a grid
 * of cards on a sheet. Register builds the dialog template once, and the constructor makes sure it
 * exists before the dialog is created. OnInitDialog fills the fields from the CARDDUP section of
 * g_IniFile and the preset lists from kSheets and kCards; ShowFormat decides whether each size
 * pair can be edited, and OnAuto fits a grid to the sheet. OnOK checks the counts and that the
 * design lies on the card, asks for confirmation and saves the settings. It then adds an optional
 * outline inside an undo record and calls DuplicateCards, which packs all objects once and pastes
 * the copies at pitch offsets.
 */
#include "app/carddupdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/designview.h"
#include "app/dlgutil.h"
#include "app/document.h"
#include "app/selecttracker.h"
#include "framework/resources.h"
#include "model/rectobject.h"
#include "model/segarray.h"
#include "model/settings.h"
#include "model/undoitems.h"
#include "platform/gmem.h"
#include "platform/report.h"

using namespace carddlg;
using dlgutil::Format2;
using dlgutil::NumberOf;
using fw::CtrlKind;
using fw::DlgItemDef;

namespace {

// The ini section that holds every setting this dialog reads and writes.
constexpr char kSection[] = "CARDDUP";
// Upper limit for both the across count and the down count that OnOK accepts; 1000 x 1000 is the
// largest grid.
constexpr int kMaxCardsAcross = 1000;

// A named size. A preset's width goes into the X field and its height into the Y field. The 0, 0
// entry is User Define, whose fields come from the ini store instead.
struct Format {
  const char* name;
  float width, height;
};
// Index 0 of both lists is "User Define".
constexpr Format kCards[] = {{"User Define", 0, 0}, {"Standard 55x90", 90, 55}, {"Standard 90x50", 55, 90}};
// Sheet presets, each in both orientations: index 1 shows X 190 and Y 260, and index 2 shows X 260
// and Y 190.
constexpr Format kSheets[] = {{"User Define", 0, 0}, {"190x260", 190, 260}, {"260x190", 260, 190},
                              {"200x285", 200, 285}, {"285x200", 285, 200}, {"130x185", 130, 185},
                              {"185x130", 185, 130}, {"140x203", 140, 203}, {"203x140", 203, 140}};

// A 400 x 290 popup. It holds the selection size, the page and card lists each followed by their X
// and Y edits, the gap and count edits, Auto, the OutRect check box, and Ok and Cancel.
void Register() {
  constexpr fw::DWORD kPopup = fw::WS_POPUP | fw::WS_CAPTION | fw::WS_SYSMENU;
  constexpr fw::DWORD kChild = fw::WS_CHILD | fw::WS_VISIBLE;
  constexpr fw::DWORD kTab = kChild | fw::WS_TABSTOP;
  constexpr fw::DWORD kEdit = kTab | fw::ES_AUTOHSCROLL;
  constexpr fw::DWORD kList = kTab | fw::CBS_DROPDOWNLIST | fw::WS_VSCROLL;
  // All labels share id 0xFFFF, and none is looked up by id. The text starts 3 below the row's y
  // so it lines up with the 22-high edit beside it, and it is 70 wide.
  auto label = [&](const char* text, int x, int y) {
    return DlgItemDef(0xFFFF, CtrlKind::Static, text, kChild, {x, y + 3, x + 70, y + 20});
  };
  // Edits are 60 wide and 22 high; the rows sit 32 apart, at y 40, 72, 104 and 136.
  auto edit = [&](fw::UINT id, int x, int y) { return DlgItemDef(id, CtrlKind::Edit, "", kEdit, {x, y, x + 60, y + 22}); };
  fw::res::SetDialog(IDD_CARD_DUP,
                     fw::DialogTemplate{"Name Card Duplicate",
                                        kPopup,
                                        {0, 0, 400, 290},
                                        {
                                            label("Selection", 10, 10),
                                            DlgItemDef(IDC_CARD_SEL_W, CtrlKind::Static, "", kChild, {90, 13, 160, 30}),
                                            DlgItemDef(IDC_CARD_SEL_H, CtrlKind::Static, "", kChild, {170, 13, 240, 30}),
                                            label("Page", 10, 40),
                                            DlgItemDef(IDC_CARD_PAGE_TYPE, CtrlKind::ComboBox, "", kList,
                                                       {90, 40, 200, 200}),
                                            edit(IDC_CARD_PAGE_X, 210, 40),
                                            edit(IDC_CARD_PAGE_Y, 280, 40),
                                            label("Card", 10, 72),
                                            DlgItemDef(IDC_CARD_TYPE, CtrlKind::ComboBox, "", kList,
                                                       {90, 72, 200, 200}),
                                            edit(IDC_CARD_SIZE_X, 210, 72),
                                            edit(IDC_CARD_SIZE_Y, 280, 72),
                                            label("GapX", 10, 104),
                                            edit(IDC_CARD_GAPX, 90, 104),
                                            label("GapY", 170, 104),
                                            edit(IDC_CARD_GAPY, 250, 104),
                                            label("DupX", 10, 136),
                                            edit(IDC_CARD_DUPX, 90, 136),
                                            label("DupY", 170, 136),
                                            edit(IDC_CARD_DUPY, 250, 136),
                                            DlgItemDef(IDC_CARD_AUTO, CtrlKind::Button, "Auto", kTab,
                                                       {320, 136, 390, 160}),
                                            DlgItemDef(IDC_CARD_RECT, CtrlKind::Button, "OutRect",
                                                       kTab | fw::BS_AUTOCHECKBOX, {10, 172, 150, 192}),
                                            DlgItemDef(fw::IDOK, CtrlKind::Button, "Ok",
                                                       kTab | fw::BS_DEFPUSHBUTTON, {220, 250, 300, 276}),
                                            DlgItemDef(fw::IDCANCEL, CtrlKind::Button, "Cancel", kTab,
                                                       {310, 250, 390, 276}),
                                        }});
}

// Fills an X/Y pair from a preset or from the ini store. Index 0, or any index outside the list,
// counts as User Define: the stored keyX and keyY values are shown (defX and defY when absent),
// and both edits are enabled. Otherwise the preset's size is shown and both edits are disabled.
// For sheets, index 3 shows 200 and 285 and greys both fields.
void ShowFormat(fw::CDialog& dlg, const Format* formats, int count, int index, fw::UINT idX, fw::UINT idY,
                const char* keyX, const char* keyY, float defX, float defY) {
  const bool user = index <= 0 || index >= count;
  const float x = user ? g_IniFile.GetFloat(kSection, keyX, defX) : formats[index].width;
  const float y = user ? g_IniFile.GetFloat(kSection, keyY, defY) : formats[index].height;
  dlg.SetDlgItemText(idX, Format2(x));
  dlg.SetDlgItemText(idY, Format2(y));
  for (fw::UINT id : {idX, idY})
    if (fw::CWnd* w = dlg.GetDlgItem(id)) w->EnableWindow(user ? fw::TRUE : fw::FALSE);
}

// Returns the list's current index, or 0 (User Define) when the control is missing or nothing is
// selected.
int Selected(const fw::CDialog& dlg, fw::UINT id) {
  auto* box = dlg.Item<fw::CComboBox>(id);
  return box && box->GetCurSel() > 0 ? box->GetCurSel() : 0;
}

}  // namespace

// Registers the template only when the table does not have it yet, so repeat calls cost one
// lookup.
void RegisterCardDupDialog() {
  if (!fw::res::FindDialog(IDD_CARD_DUP)) Register();
}

// Copies the document's objects into a grid of across columns by down rows, with the originals as
// cell (0, 0). All objects are packed into one block once, and the block is pasted into every
// other cell at (col * pitchX, row * pitchY). With across 2, down 4 and pitches 92 and 57, seven
// pastes run, the last at (92, 171). Returns false when there is no document or the block cannot
// be made or locked. A count of 0 or less pastes nothing and still returns true.
bool DuplicateCards(CVORLAN98View& view, int across, int down, float pitchX, float pitchY) {
  CVORLAN98Doc* doc = view.GetDoc();
  if (!doc) return false;
  CSegArray list;
  for (int i = 0; i < doc->GetObjectCount(); ++i)
    if (CGraphObject* o = doc->GetObjectAt(i)) list.Add(o);
  plat::HGLOBAL h = 0;
  // n, the packed object count, is passed with the bytes to every paste, and h is freed at the end
  // of this function.
  const std::uint32_t n = list.PackToGlobal(&h);
  list.RemoveAll();  // the objects stay the document's
  if (!h) return false;
  {
    // The lock lives in its own braces, so on success it is released before GlobalFree at the
    // bottom.
    plat::GlobalLockGuard lock(h);
    if (!lock.bytes()) {
      plat::GlobalFree(h);
      return false;
    }
    for (int row = 0; row < down; ++row) {
      for (int col = 0; col < across; ++col) {
        if (row == 0 && col == 0) continue;
        const CFPoint offset{float(col) * pitchX, float(row) * pitchY};
        // Every paste reads the same bytes. The block was packed before any paste, so it holds
        // only the objects present at the start.
        view.PasteObjectBlock(lock.bytes(), n, &offset);
      }
    }
  }
  plat::GlobalFree(h);
  return true;
}

// Registers the template first, because the base dialog is created from IDD_CARD_DUP.
CNameCardDupDlg::CNameCardDupDlg(CVORLAN98View& view, fw::CWnd* parent)
    : fw::CDialog(IDD_CARD_DUP, parent), m_view(view) {
  RegisterCardDupDialog();
}

FW_BEGIN_COMMAND_MAP(CNameCardDupDlg, fw::CDialog)
FW_ON_CBN_SELCHANGE(IDC_CARD_PAGE_TYPE, OnPageType)
FW_ON_CBN_SELCHANGE(IDC_CARD_TYPE, OnCardType)
FW_ON_BN_CLICKED(IDC_CARD_AUTO, OnAuto)
FW_END_COMMAND_MAP()

fw::BOOL CNameCardDupDlg::OnInitDialog() {
  // The base runs first so the controls exist before they are filled.
  fw::CDialog::OnInitDialog();
  // With no tracker or no selection, the rectangle stays 0 and both sizes show 0.
  CFRect sel(0, 0, 0, 0);
  if (CSelectTracker* tracker = m_view.Tracker(); tracker && m_view.GetSelectedCount() > 0)
    tracker->GetSelectionRect(&sel);
  SetDlgItemText(IDC_CARD_SEL_W, Format2(sel.right - sel.left));
  SetDlgItemText(IDC_CARD_SEL_H, Format2(sel.bottom - sel.top));
  // Without stored values, the gaps are 2 and 2, the counts 2 across by 4 down, and OutRect off.
  SetDlgItemText(IDC_CARD_GAPX, Format2(g_IniFile.GetFloat(kSection, "GAPX", 2.0f)));
  SetDlgItemText(IDC_CARD_GAPY, Format2(g_IniFile.GetFloat(kSection, "GAPY", 2.0f)));
  SetDlgItemInt(IDC_CARD_DUPX, fw::UINT(g_IniFile.GetInt(kSection, "DUPX", 2)), fw::TRUE);
  SetDlgItemInt(IDC_CARD_DUPY, fw::UINT(g_IniFile.GetInt(kSection, "DUPY", 4)), fw::TRUE);
  CheckDlgButton(IDC_CARD_RECT, g_IniFile.GetInt(kSection, "CARDRECT", 0) != 0 ? 1 : 0);
  if (auto* sheets = Item<fw::CComboBox>(IDC_CARD_PAGE_TYPE)) {
    for (const Format& f : kSheets) sheets->AddString(f.name);
    // A stored index the list does not have leaves no selection, and the next line falls back to
    // User Define.
    sheets->SetCurSel(g_IniFile.GetInt(kSection, "PAGETYPE", 0));
    if (sheets->GetCurSel() < 0) sheets->SetCurSel(0);
  }
  if (auto* cards = Item<fw::CComboBox>(IDC_CARD_TYPE)) {
    for (const Format& f : kCards) cards->AddString(f.name);
    cards->SetCurSel(g_IniFile.GetInt(kSection, "CARDTYPE", 0));
    if (cards->GetCurSel() < 0) cards->SetCurSel(0);
  }
  // The size fields are filled only now, after both lists have their entries and selection.
  OnPageType();
  OnCardType();
  return fw::TRUE;
}

void CNameCardDupDlg::OnPageType() {
  ShowFormat(*this, kSheets, int(std::size(kSheets)), Selected(*this, IDC_CARD_PAGE_TYPE), IDC_CARD_PAGE_X,
             IDC_CARD_PAGE_Y, "PAGESIZEX", "PAGESIZEY", 190.0f, 260.0f);
}

void CNameCardDupDlg::OnCardType() {
  ShowFormat(*this, kCards, int(std::size(kCards)), Selected(*this, IDC_CARD_TYPE), IDC_CARD_SIZE_X,
             IDC_CARD_SIZE_Y, "CARDSIZEX", "CARDSIZEY", 90.0f, 55.0f);
}

// Reads the card size edits, whether typed or filled from a preset. Any other value comes out as
// 55 or 90, so w and h are always positive; the test !(x > 0) also catches NaN.
void CNameCardDupDlg::CardSize(float* w, float* h) const {
  *w = NumberOf(*this, IDC_CARD_SIZE_X);
  *h = NumberOf(*this, IDC_CARD_SIZE_Y);
  // A width of 0 would divide by zero below: it counts as unset, as a negative one.
  if (!(*w > 0.0f)) *w = 55.0f;
  if (!(*h > 0.0f)) *h = 90.0f;
}

// Fits the grid to the sheet: across = floor((sheet width + gap X) / card width), and down is the
// same with heights. For a 190 x 260 sheet, gaps of 2 and a 90 x 55 card, across = floor(192 / 90)
// = 2 and down = floor(262 / 55) = 4.
void CNameCardDupDlg::OnAuto() {
  float w = 0.0f, h = 0.0f;
  CardSize(&w, &h);
  const float sheetW = NumberOf(*this, IDC_CARD_PAGE_X), sheetH = NumberOf(*this, IDC_CARD_PAGE_Y);
  const float gapX = NumberOf(*this, IDC_CARD_GAPX), gapY = NumberOf(*this, IDC_CARD_GAPY);
  const double across = std::floor((double(sheetW) + gapX) / w), down = std::floor((double(sheetH) + gapY) / h);
  // A non-finite quotient becomes 0, and a finite one is held within ±1e6, so the conversion to
  // int stays in range.
  auto clampInt = [](double v) { return int(std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0); };
  SetDlgItemInt(IDC_CARD_DUPX, fw::UINT(clampInt(across)), fw::TRUE);
  SetDlgItemInt(IDC_CARD_DUPY, fw::UINT(clampInt(down)), fw::TRUE);
}

// Stores the selections and the fields. Card and page sizes are stored only for User Define (index
// 0), so choosing a preset does not overwrite a custom size stored earlier.
void CNameCardDupDlg::SaveSettings() {
  const int card = Selected(*this, IDC_CARD_TYPE), sheet = Selected(*this, IDC_CARD_PAGE_TYPE);
  g_IniFile.WriteInt(kSection, "CardType", card);
  if (card == 0) {
    g_IniFile.WriteFloat(kSection, "CardSizeX", NumberOf(*this, IDC_CARD_SIZE_X));
    g_IniFile.WriteFloat(kSection, "CardSizeY", NumberOf(*this, IDC_CARD_SIZE_Y));
  }
  g_IniFile.WriteInt(kSection, "PageType", sheet);
  if (sheet == 0) {
    g_IniFile.WriteFloat(kSection, "PageSizeX", NumberOf(*this, IDC_CARD_PAGE_X));
    g_IniFile.WriteFloat(kSection, "PageSizeY", NumberOf(*this, IDC_CARD_PAGE_Y));
  }
  g_IniFile.WriteFloat(kSection, "GapX", NumberOf(*this, IDC_CARD_GAPX));
  g_IniFile.WriteFloat(kSection, "GapY", NumberOf(*this, IDC_CARD_GAPY));
  g_IniFile.WriteInt(kSection, "DUPX", int(GetDlgItemInt(IDC_CARD_DUPX, nullptr, fw::TRUE)));
  g_IniFile.WriteInt(kSection, "DUPY", int(GetDlgItemInt(IDC_CARD_DUPY, nullptr, fw::TRUE)));
  g_IniFile.WriteInt(kSection, "CARDRECT", IsDlgButtonChecked(IDC_CARD_RECT) ? 1 : 0);
}

// Cancel stores the settings too, so typed values are kept even when nothing is duplicated.
void CNameCardDupDlg::OnCancel() {
  SaveSettings();
  fw::CDialog::OnCancel();
}

// Checks the design's bounds against the card, from 0, 0 to w, h, in the order right, bottom,
// left, top, and reports only the first side that is out. Returns false when the design fits. For
// right or bottom, focus moves to the card width or height edit, or to the card list when a preset
// has disabled that edit. For left or top, focus stays where it is.
bool CNameCardDupDlg::RefuseOutside(const CFRect& design, float w, float h) {
  // Names the side that sticks out and puts the keyboard on the size it passes
  // (the card format when the size is fixed by it).
  char text[200];
  fw::UINT id = 0;
  if (design.right > w) {
    std::snprintf(text, sizeof text, "名片位置超出名片大小: 设计右边 %.2f 超出名片宽度 %.2f", double(design.right),
                  double(w));
    id = IDC_CARD_SIZE_X;
  } else if (design.bottom > h) {
    std::snprintf(text, sizeof text, "名片位置超出名片大小: 设计下边 %.2f 超出名片高度 %.2f", double(design.bottom),
                  double(h));
    id = IDC_CARD_SIZE_Y;
  } else if (design.left < 0.0f) {
    std::snprintf(text, sizeof text, "名片位置超出名片大小: 设计左边 %.2f 小于 0", double(design.left));
  } else if (design.top < 0.0f) {
    std::snprintf(text, sizeof text, "名片位置超出名片大小: 设计上边 %.2f 小于 0", double(design.top));
  } else {
    return false;
  }
  dlgutil::Refuse(text, "Name Card Duplicate");
  if (!id) return true;
  auto* edit = Item<fw::CEdit>(id);
  if (edit && edit->IsWindowEnabled()) {
    dlgutil::FocusField(*this, id);
  } else if (fw::CWnd* card = GetDlgItem(IDC_CARD_TYPE)) {
    GotoDlgCtrl(card);
  }
  return true;
}

// Runs in order: check the counts, check that the design fits on one card, confirm the object
// count, store the settings, then add the outline and copies inside one undo record. A refusal or
// a declined confirmation keeps the dialog open. With no document, or with no objects and no
// outline, the dialog closes without change.
void CNameCardDupDlg::OnOK() {
  CVORLAN98Doc* doc = m_view.GetDoc();
  if (!doc) return fw::CDialog::OnOK();
  float w = 0.0f, h = 0.0f;
  CardSize(&w, &h);
  const float gapX = NumberOf(*this, IDC_CARD_GAPX), gapY = NumberOf(*this, IDC_CARD_GAPY);
  const int across = int(GetDlgItemInt(IDC_CARD_DUPX, nullptr, fw::TRUE));
  const int down = int(GetDlgItemInt(IDC_CARD_DUPY, nullptr, fw::TRUE));
  const bool outline = IsDlgButtonChecked(IDC_CARD_RECT) != 0;
  // A grid beyond any sheet (a typed or stored count) is not taken; a large one is asked for.
  if (across > kMaxCardsAcross || down > kMaxCardsAcross) {
    dlgutil::Refuse("名片数量超出范围", "Name Card Duplicate");
    return;
  }
  // Every object is copied, so every object has to lie on the card.
  CFRect all(0, 0, 0, 0);
  const bool any = doc->GetObjectsBounds(&all) != 0;
  if (any && RefuseOutside(all, w, h)) return;
  // The copies made besides the originals; negative counts count as 0. With 2 across, 4 down, 5
  // objects and OutRect checked, 2 * 4 - 1 = 7 copies of 6 objects, 42 in all, go to the
  // confirmation.
  const double copies = double(std::max(across, 0)) * std::max(down, 0) - 1.0;
  if (!dlgutil::ConfirmObjects(copies * (doc->GetObjectCount() + (outline ? 1 : 0)), "Name Card Duplicate", true))
    return;
  SaveSettings();
  // The settings are stored before this, so they are kept even when there is nothing to copy.
  if (!any && !outline) return fw::CDialog::OnOK();

  CUndoList* undo = m_view.GetUndoList();
  // Everything added from here on goes into one record.
  undo->StartRecord(0);
  CGraphObject* made = nullptr;
  bool recorded = false;
  if (outline) {
    auto rect = std::make_unique<CRectObject>();
    // The outline spans 0, 0 to w, h, the card itself, so it is copied into each cell along with
    // the design.
    rect->x2 = w, rect->y2 = h;
    rect->bounds = CFRect(0.0f, 0.0f, w, h);
    CGraphObject* raw = rect.release();
    // The undo item is appended only when a record is open. The same flag decides below how a
    // failure removes the outline.
    recorded = undo->GetRecordDepth() != 0;
    if (recorded) undo->AppendUndoItem(std::make_unique<CUndoAddObject>(raw));
    doc->AddObject(raw, true);
    made = raw;
  }
  if (CSelectTracker* tracker = m_view.Tracker()) {
    // Selects every object, the new outline included, before the copies are made.
    for (int i = 0; i < doc->GetObjectCount(); ++i) tracker->Select(doc->GetObjectAt(i));
  }
  // The pitch is card size plus gap: a 90 x 55 card with gaps of 2 gives offsets of 92 and 57.
  if (!DuplicateCards(m_view, across, down, w + gapX, h + gapY)) {
    // On failure the record is closed first. The outline is then taken back through undo when it
    // was recorded; otherwise it is removed, its area redrawn and the object deleted.
    undo->EndRecord();
    // The outline made above goes again.
    if (made && recorded) {
      undo->UndoLastStep(m_view);
    } else if (made && doc->RemoveObject(made) >= 0) {
      made->InvalidateObjectRect(&m_view, true);
      delete made;
    }
    plat::MessageBox("缓冲区申请错误!", "错误", plat::MB_OK | plat::MB_ICONSTOP);
    return;
  }
  // On success the record is closed, the document marked modified and the view redrawn before the
  // dialog closes.
  undo->EndRecord();
  doc->SetModifiedFlag(fw::TRUE);
  m_view.RepaintAll();
  fw::CDialog::OnOK();
}
