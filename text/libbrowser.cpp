/*
 * Builds three UIs for choosing a library picture and registers the dialog resources they are made
 * from. The three are a dialog panel with an owner-drawn picture combo, a docked symbol bar with
 * an owner-drawn list, and the Lib Info dialog with a strip of preview cells. All three share
 * CLibBrowser, which fills the type and name combos, turns an item's number into a picture number
 * and draws an outline scaled into a cell. Selection cascades type, then name, then pictures, so
 * each change handler refills the next list before anything selects in it. Lib Info keeps its
 * chosen cell in chosen_ and writes the last type, library and picture to the ini on OK and on
 * Cancel.
 */
#include "text/libbrowser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "framework/resources.h"
#include "model/pathnodes_util.h"
#include "model/pathpoints.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/undoitems.h"
#include "platform/codepage.h"
#include "platform/text_out.h"
#include "text/fontcatalog.h"
#include "text/language.h"
#include "text/libpicobject.h"

using namespace fw;

namespace {

// Ini section holding the last library choice, which the three UIs start from.
constexpr const char* kSection = "SystemParam";
// Left inset in pixels for the panel's glyph drawing, leaving a column for the red item number
// drawn at x = 1.
constexpr int kPanelPictureLeft = 25;

// A missing key reads as 1.
int Stored(const char* key) { return g_IniFile.GetInt(kSection, key, 1); }

// The outline's scale into a cell of w x h pixels; 0 when it has no extent.
float FitScale(const CPathPointList& o, float w, float h) {
  const float ow = o.bounds.right - o.bounds.left, oh = o.bounds.bottom - o.bounds.top;
  // Five pixels come off the cell as margin. For example, a 100 x 50 outline in a 60 x 40 cell
  // gives sx = 0.55 and sy = 0.7, and the smaller 0.55 keeps the whole outline inside.
  const float sx = ow > 0 ? (w - 5) / ow : 0.0f, sy = oh > 0 ? (h - 5) / oh : 0.0f;
  if (ow > 0 && oh > 0) return std::min(sx, sy);
  return ow > 0 ? sx : sy;  // a flat outline scales by the axis it has
}

void DrawFitted(plat::HDC dc, const RECT& area, bool selected, const CPathPointList* outline) {
  if (!outline || !outline->points || !outline->hasBounds) return;
  const float s = FitScale(*outline, float(area.right - area.left), float(area.bottom - area.top));
  // Rejects a zero scale from an outline with no extent, as well as NaN or infinity, before any
  // matrix is built.
  if (!(s > 0) || !std::isfinite(s)) return;
  // Uniform scale plus a shift that puts the outline's top-left corner 2 pixels inside the area.
  const CMatrix3 m(s, 0, 0, s, float(area.left) + 2 - outline->bounds.left * s,
                   float(area.top) + 2 - outline->bounds.top * s);
  // White strokes over FillCell's selected navy, black over its white.
  plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, selected ? plat::RGB(255, 255, 255) : plat::RGB(0, 0, 0));
  // The previous pen is selected back before the new one is deleted, so the DC never holds a
  // deleted pen.
  plat::HPEN old = dc->SelectObject(pen);
  outline->DrawOutlineWith(dc, &m);
  dc->SelectObject(old);
  plat::DeleteObject(pen);
}

void FillCell(plat::HDC dc, const RECT& cell, bool selected) {
  dc->FillSolidRect(cell, selected ? plat::RGB(0, 0, 128) : plat::RGB(255, 255, 255));
}

template <class List>
int ItemNumber(const List* list, int index) {
  // Items are labelled with their number. A missing list or an index out of range gives -1; a
  // label with no leading digits gives 0 from atoi.
  if (!list || index < 0 || index >= list->GetCount()) return -1;
  return std::atoi(list->GetLBText(index).c_str());
}
// List-box form of the template above, whose text getter is GetText rather than GetLBText.
int ItemNumber(const CListBox* list, int index) {
  if (!list || index < 0 || index >= list->GetCount()) return -1;
  return std::atoi(list->GetText(index).c_str());
}

}  // namespace

// --- Templates --------------------------------------------------------------------

void RegisterLibBrowserResources() {
  // Lib Info is a captioned popup; the panel and the bar are child windows inside a parent.
  constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kTab = kChild | WS_TABSTOP;
  const DlgItemDef type(IDC_LIB_TYPE, CtrlKind::ComboBox, "", kTab | CBS_DROPDOWNLIST | WS_VSCROLL, {2, 2, 140, 200});
  const DlgItemDef name(IDC_LIB_NAME, CtrlKind::ComboBox, "", kTab | CBS_DROPDOWNLIST | WS_VSCROLL, {144, 2, 280, 200});
  // The owner-drawn fixed style with strings lets OnDrawItem paint each glyph while ItemNumber
  // still reads the item's label.
  res::SetDialog(IDD_LIB_GLYPH_PANEL,
                 DialogTemplate{"", WS_CHILD, {0, 0, 420, 26},
                                {type, name,
                                 DlgItemDef(IDC_LIB_PICTURE, CtrlKind::ComboBox, "",
                                            kTab | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL,
                                            {284, 2, 416, 300})}});
  res::SetDialog(IDD_LIB_SYMBOL_BAR,
                 DialogTemplate{"", WS_CHILD, {0, 0, 144, 400},
                                {DlgItemDef(IDC_LIB_TYPE, CtrlKind::ComboBox, "", kTab | CBS_DROPDOWNLIST | WS_VSCROLL,
                                            {2, 2, 142, 200}),
                                 DlgItemDef(IDC_LIB_NAME, CtrlKind::ComboBox, "", kTab | CBS_DROPDOWNLIST | WS_VSCROLL,
                                            {2, 26, 142, 200}),
                                 DlgItemDef(IDC_LIB_PICTURE, CtrlKind::ListBox, "",
                                            kTab | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL,
                                            {2, 50, 142, 398})}});
  std::vector<DlgItemDef> info = {
      DlgItemDef(0, CtrlKind::Static, "Lib Kind:", kChild, {10, 10, 80, 28}),
      DlgItemDef(IDC_LIB_TYPE, CtrlKind::ComboBox, "", kTab | CBS_DROPDOWNLIST | WS_VSCROLL, {80, 8, 250, 200}),
      DlgItemDef(0, CtrlKind::Static, "Lib Name:", kChild, {260, 10, 330, 28}),
      DlgItemDef(IDC_LIB_NAME, CtrlKind::ComboBox, "", kTab | CBS_DROPDOWNLIST | WS_VSCROLL, {330, 8, 500, 200}),
  };
  // Cells are 60 pixels wide at a 61-pixel pitch, with consecutive ids, so RedrawCells and
  // OnLButtonDown reach cell i as IDC_LIB_CELL_FIRST + i.
  for (int i = 0; i < kLibInfoCells; ++i)
    info.emplace_back(IDC_LIB_CELL_FIRST + UINT(i), CtrlKind::Static, "", kChild,
                      RECT{10 + 61 * i, 40, 10 + 61 * i + 60, 100});
  info.emplace_back(IDC_LIB_SCROLL, CtrlKind::ScrollBar, "", kChild, RECT{10, 104, 497, 120});
  info.emplace_back(IDC_LIB_NUMBER, CtrlKind::Edit, "", kTab | ES_AUTOHSCROLL, RECT{10, 130, 120, 150});
  info.emplace_back(0, CtrlKind::Static, "Width", kChild, RECT{130, 132, 180, 150});
  info.emplace_back(IDC_LIB_WIDTH, CtrlKind::Static, "", kChild, RECT{180, 132, 260, 150});
  info.emplace_back(0, CtrlKind::Static, "Height", kChild, RECT{270, 132, 320, 150});
  info.emplace_back(IDC_LIB_HEIGHT, CtrlKind::Static, "", kChild, RECT{320, 132, 400, 150});
  info.emplace_back(IDC_LIB_RATIO, CtrlKind::Button, "Ratio Graph", kTab | BS_AUTOCHECKBOX, RECT{10, 160, 150, 178});
  info.emplace_back(IDOK, CtrlKind::Button, "OK", kTab | BS_DEFPUSHBUTTON, RECT{320, 160, 400, 185});
  info.emplace_back(IDCANCEL, CtrlKind::Button, "Cancel", kTab | BS_PUSHBUTTON, RECT{410, 160, 497, 185});
  res::SetDialog(IDD_LIB_INFO, DialogTemplate{"Lib Info", kPopup, {0, 0, 507, 195}, std::move(info)});
}

// --- Shared -----------------------------------------------------------------------

void CLibBrowser::FillTypes(CComboBox& types, int type) {
  types.ResetContent();
  // The two built-in kinds take indices 0 and 1, so mount library g sits at 2 + g, the numbering
  // FillNames and Outline rely on.
  types.AddString("Eng Symbols");
  types.AddString("Eng Fonts");
  std::string name;
  // Library names are converted from GBK for display; the loop stops at the first index GetName
  // rejects.
  for (int i = 0; g_MountLibList.GetName(i, name); ++i) types.AddString(plat::GbkToUtf8(name));
  // Clamping keeps a stored type pointing at a library no longer mounted inside the list; the two
  // built-ins mean the list is never empty.
  types.SetCurSel(std::clamp(type, 0, types.GetCount() - 1));
}

void CLibBrowser::FillNames(CComboBox& names, int type) {
  names.ResetContent();
  if (type == 0 || type == 1) {
    // Type 0 lists catalog slot 2, type 1 slot 0.
    const int slot = type == 0 ? 2 : 0;
    std::string name;
    // Stops at the first missing or empty name; each name is cut to at most 39 bytes without
    // splitting a double-byte character.
    for (int i = 0; g_FontCatalog.GetEntryName(slot, 0, i, name) && !name.empty(); ++i)
      names.AddString(plat::GbkToUtf8(name.substr(0, plat::GbkPrefixLength(name, 39))));
  } else if (type >= 2 && lib_.OpenMounted(type - 2)) {
    for (int k = 0; k < lib_.GetKindCount(); ++k) names.AddString(plat::GbkToUtf8(lib_.GetKindName(k)));
  }
  names.SetCurSel(0);
}

int CLibBrowser::PictureOf(int type, const std::string& itemText, int first) {
  // Built-in kinds use the item number as the picture; library items subtract first, so item 5
  // with first 1 is picture 4.
  const int n = std::atoi(itemText.c_str());
  return type < 2 ? n : n - first;
}

std::unique_ptr<CPathPointList> CLibBrowser::Outline(int type, int number, int picture) const {
  // A -1 from any unselected control yields no outline.
  if (type < 0 || number < 0 || picture < 0) return nullptr;
  if (type < 2) {
    // Built-in kinds build a temporary picture object and take ownership of the outline it makes.
    CLibPicObject pic{std::uint16_t(type), std::uint16_t(number), std::uint16_t(picture)};
    return std::unique_ptr<CPathPointList>(pic.MakeOutline(nullptr, 0));
  }
  // Mount libraries read the graph from the library FillNames opened into lib_.
  return lib_.ReadGraph(number, picture, nullptr);
}

void CLibBrowser::DrawCell(plat::HDC dc, const RECT& cell, bool selected, const CPathPointList* outline) {
  if (!dc) return;
  // The fill comes first so that a cell with no outline is still cleared.
  FillCell(dc, cell, selected);
  DrawFitted(dc, cell, selected, outline);
}

// --- Glyph panel --------------------------------------------------------------------

FW_BEGIN_COMMAND_MAP(CLibGlyphPanel, CDialog)
FW_ON_CBN_SELCHANGE(IDC_LIB_TYPE, OnTypeChanged)
FW_ON_CBN_SELCHANGE(IDC_LIB_NAME, OnNameChanged)
FW_END_COMMAND_MAP()

CLibGlyphPanel::CLibGlyphPanel() : CDialog(IDD_LIB_GLYPH_PANEL) {}
CLibGlyphPanel::~CLibGlyphPanel() = default;

BOOL CLibGlyphPanel::Create(CWnd* parent) { return CDialog::Create(IDD_LIB_GLYPH_PANEL, parent); }

BOOL CLibGlyphPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  // Restores the stored type, then cascades through OnTypeChanged to fill names and pictures.
  if (auto* types = Item<CComboBox>(IDC_LIB_TYPE)) CLibBrowser::FillTypes(*types, Stored("CurrentPicLibType"));
  OnTypeChanged();
  return TRUE;
}

void CLibGlyphPanel::OnTypeChanged() {
  auto* types = Item<CComboBox>(IDC_LIB_TYPE);
  auto* names = Item<CComboBox>(IDC_LIB_NAME);
  if (!types || !names) return;
  // Refilling the names replaces the name selection, so the pictures must be refilled after it.
  browser_.FillNames(*names, types->GetCurSel());
  OnNameChanged();
}

void CLibGlyphPanel::OnNameChanged() {
  auto* types = Item<CComboBox>(IDC_LIB_TYPE);
  auto* pictures = Item<CComboBox>(IDC_LIB_PICTURE);
  // The panel passes 0 here and to PictureOf; the bar passes 1 in both places.
  if (types && pictures) CLibBrowser::FillPictures(*pictures, types->GetCurSel(), 0);
}

void CLibGlyphPanel::GetSelection(int* type, int* number, int* picture) const {
  auto* types = Item<CComboBox>(IDC_LIB_TYPE);
  auto* names = Item<CComboBox>(IDC_LIB_NAME);
  auto* pictures = Item<CComboBox>(IDC_LIB_PICTURE);
  const int t = types ? types->GetCurSel() : -1;
  if (type) *type = t;
  if (number) *number = names ? names->GetCurSel() : -1;
  const int item = ItemNumber(pictures, pictures ? pictures->GetCurSel() : -1);
  // The item goes back through text only to reuse PictureOf. With first 0, library item 40 is
  // picture 40.
  if (picture) *picture = item < 0 ? -1 : CLibBrowser::PictureOf(t, std::to_string(item), 0);
}

int CLibGlyphPanel::SyncWithSelection() {
  CViewServices* view = GetActiveView();
  if (!view) return 0;
  CGraphObject* object = view->GetEditObject();
  // The object under edit wins over the design view's selection.
  if (!object)
    if (CDesignViewServices* dv = view->GetDesignView()) object = dv->GetSelectedObject();
  auto* pic = dynamic_cast<CLibPicObject*>(object);
  auto* types = Item<CComboBox>(IDC_LIB_TYPE);
  auto* names = Item<CComboBox>(IDC_LIB_NAME);
  auto* pictures = Item<CComboBox>(IDC_LIB_PICTURE);
  if (!pic || !types || !names || !pictures) return 0;
  // Skips a picture whose type index is beyond the listed types.
  if (pic->libraryType >= types->GetCount()) return 0;
  types->SetCurSel(pic->libraryType);
  // Each selection is followed by its handler so the next list is refilled before anything is
  // selected in it.
  OnTypeChanged();
  names->SetCurSel(pic->libraryNumber);
  OnNameChanged();
  // Built-in picture lists start at code 32, so picture 65 is item 33.
  const int first = pic->libraryType < 2 ? 32 : 0;
  pictures->SetCurSel(int(pic->pictureNumber) - first);
  return 1;
}

std::unique_ptr<CPathPointList> CLibGlyphPanel::CreatePicObject() {
  int type, number, picture;
  GetSelection(&type, &number, &picture);
  // Nothing is made while any of the three controls has no selection.
  if (type < 0 || number < 0 || picture < 0) return nullptr;
  CLibPicObject pic{std::uint16_t(type), std::uint16_t(number), std::uint16_t(picture)};
  return std::unique_ptr<CPathPointList>(pic.MakeOutline(nullptr, 0));
}

void CLibGlyphPanel::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
  auto* pictures = Item<CComboBox>(IDC_LIB_PICTURE);
  // Other controls, a missing DC or a missing list go to the default owner-draw.
  if (UINT(id) != IDC_LIB_PICTURE || !dis || !dis->hDC || !pictures) return CDialog::OnDrawItem(id, dis);
  int type, number;
  GetSelection(&type, &number, nullptr);
  const int item = ItemNumber(pictures, int(dis->itemID));
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  // The fill runs before the item check so even an unlabelled row is cleared.
  FillCell(dis->hDC, dis->rcItem, selected);
  if (item < 0) return;
  std::unique_ptr<CPathPointList> outline =
      browser_.Outline(type, number, CLibBrowser::PictureOf(type, std::to_string(item), 0));
  // A face's code shows its number even where the face draws nothing for it;
  // a library's number shows with its graph only.
  if (!outline && type >= 2) return;
  // The glyph is drawn to the right of the number column.
  RECT area = dis->rcItem;
  area.left += kPanelPictureLeft;
  DrawFitted(dis->hDC, area, selected, outline.get());
  const plat::COLORREF oldColor = dis->hDC->SetTextColor(plat::RGB(255, 0, 0));
  const int oldMode = dis->hDC->SetBkMode(plat::TRANSPARENT);
  // 5 pixels down where the cell has room for it, higher where not: whole in any cell.
  const std::string shown = std::to_string(item);
  plat::SIZE extent{};
  // A failed measurement counts the text as zero height.
  if (!plat::GetTextExtentPoint32(dis->hDC, shown, &extent)) extent.cy = 0;
  const LONG room = dis->rcItem.bottom - dis->rcItem.top - extent.cy;
  // room / 2 centres the text, capped at 5 pixels down and never above the row top. For example, a
  // 20-pixel row with 14-pixel text gives room 6 and an offset of 3.
  plat::TextOut(dis->hDC, 1, dis->rcItem.top + std::clamp<LONG>(room / 2, 0, 5), shown);
  // Restored in the reverse order of setting, so the DC leaves as it came.
  dis->hDC->SetBkMode(oldMode);
  dis->hDC->SetTextColor(oldColor);
}

// --- Symbol bar ---------------------------------------------------------------------

FW_BEGIN_COMMAND_MAP(CLibSymbolBar, CDialogBar)
FW_ON_CBN_SELCHANGE(IDC_LIB_TYPE, OnTypeChanged)
FW_ON_CBN_SELCHANGE(IDC_LIB_NAME, OnNameChanged)
FW_END_COMMAND_MAP()

BOOL CLibSymbolBar::Create(CWnd* parent, UINT id) {
  // Docked on the left; a failed create returns before any control is touched.
  if (!CDialogBar::Create(parent, IDD_LIB_SYMBOL_BAR, CBRS_LEFT, id)) return FALSE;
  // Rows are 40 pixels tall to give the fitted drawings room.
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_LIB_PICTURE))) list->SetItemHeight(0, 40);
  if (auto* types = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LIB_TYPE)))
    CLibBrowser::FillTypes(*types, Stored("CurrentPicLibType"));
  OnTypeChanged();
  return TRUE;
}

void CLibSymbolBar::OnTypeChanged() {
  auto* types = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LIB_TYPE));
  auto* names = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LIB_NAME));
  if (!types || !names) return;
  browser_.FillNames(*names, types->GetCurSel());
  OnNameChanged();
}

void CLibSymbolBar::OnNameChanged() {
  auto* types = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LIB_TYPE));
  auto* pictures = dynamic_cast<CListBox*>(GetDlgItem(IDC_LIB_PICTURE));
  // The 1 passed here matches the first that GetSelection and OnDrawItem give PictureOf.
  if (types && pictures) CLibBrowser::FillPictures(*pictures, types->GetCurSel(), 1);
}

void CLibSymbolBar::GetSelection(int* type, int* number, int* picture) const {
  auto* types = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LIB_TYPE));
  auto* names = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LIB_NAME));
  auto* pictures = dynamic_cast<CListBox*>(GetDlgItem(IDC_LIB_PICTURE));
  const int t = types ? types->GetCurSel() : -1;
  if (type) *type = t;
  if (number) *number = names ? names->GetCurSel() : -1;
  const int item = ItemNumber(pictures, pictures ? pictures->GetCurSel() : -1);
  // Library item n maps to picture n - 1; built-in items keep n.
  if (picture) *picture = item < 0 ? -1 : CLibBrowser::PictureOf(t, std::to_string(item), 1);
}

void CLibSymbolBar::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
  auto* pictures = dynamic_cast<CListBox*>(GetDlgItem(IDC_LIB_PICTURE));
  if (UINT(id) != IDC_LIB_PICTURE || !dis || !dis->hDC || !pictures) return CDialogBar::OnDrawItem(id, dis);
  int type, number;
  GetSelection(&type, &number, nullptr);
  const int item = ItemNumber(pictures, int(dis->itemID));
  // An unlabelled item draws as an empty cell.
  std::unique_ptr<CPathPointList> outline =
      item < 0 ? nullptr : browser_.Outline(type, number, CLibBrowser::PictureOf(type, std::to_string(item), 1));
  CLibBrowser::DrawCell(dis->hDC, dis->rcItem, (dis->itemState & ODS_SELECTED) != 0, outline.get());
}

// --- Lib Info -----------------------------------------------------------------------

FW_BEGIN_COMMAND_MAP(CLibInfoDlg, CDialog)
FW_ON_CBN_SELCHANGE(IDC_LIB_TYPE, OnTypeChanged)
FW_ON_CBN_SELCHANGE(IDC_LIB_NAME, OnNameChanged)
FW_ON_EN_CHANGE(IDC_LIB_NUMBER, OnNumberChanged)
FW_END_COMMAND_MAP()

CLibInfoDlg::CLibInfoDlg() : CDialog(IDD_LIB_INFO) {}
CLibInfoDlg::~CLibInfoDlg() = default;

int CLibInfoDlg::Type() const {
  auto* types = Item<CComboBox>(IDC_LIB_TYPE);
  return types ? types->GetCurSel() : -1;
}

int CLibInfoDlg::Number() const {
  auto* names = Item<CComboBox>(IDC_LIB_NAME);
  return names ? names->GetCurSel() : -1;
}

BOOL CLibInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  char buf[64];
  // fabs accepts a target rectangle with either corner first.
  const float w = std::fabs(target.right - target.left), h = std::fabs(target.bottom - target.top);
  std::snprintf(buf, sizeof(buf), "%10.2f", double(w));
  SetDlgItemText(IDC_LIB_WIDTH, buf);
  std::snprintf(buf, sizeof(buf), "%10.2f", double(h));
  SetDlgItemText(IDC_LIB_HEIGHT, buf);
  // A zero width or height gives no ratio to keep, so the fixed-size ratio mode starts checked.
  CheckDlgButton(IDC_LIB_RATIO, (w == 0 || h == 0) ? BST_CHECKED : BST_UNCHECKED);
  if (auto* types = Item<CComboBox>(IDC_LIB_TYPE)) CLibBrowser::FillTypes(*types, Stored("CurrentPicLibType"));
  OnTypeChanged();
  // The stored library number is clamped into the refilled list, and only when the list has
  // entries.
  if (auto* names = Item<CComboBox>(IDC_LIB_NAME); names && names->GetCount() > 0) {
    names->SetCurSel(std::clamp(Stored("CurrentPicLibNo"), 0, names->GetCount() - 1));
    OnNameChanged();
  }
  // Set after OnNameChanged, which resets the position to 0.
  if (auto* bar = Item<CScrollBar>(IDC_LIB_SCROLL)) bar->SetScrollPos(Stored("CurrentPicNo"));
  RedrawCells();
  return TRUE;
}

void CLibInfoDlg::OnTypeChanged() {
  auto* names = Item<CComboBox>(IDC_LIB_NAME);
  if (names) browser_.FillNames(*names, Type());
  OnNameChanged();
}

void CLibInfoDlg::OnNameChanged() {
  // Eight cells from the scroll position: codes 32 to 254, graphs 0 to 254.
  if (auto* bar = Item<CScrollBar>(IDC_LIB_SCROLL)) {
    // The range ends at 254 - (kLibInfoCells - 1), so at the last position the last cell shows
    // 254; built-ins start at 32.
    bar->SetScrollRange(Type() < 2 ? 32 : 0, 254 - (kLibInfoCells - 1));
    bar->SetScrollPos(0);
  }
  // A new library starts with the first cell chosen.
  chosen_ = 0;
  RedrawCells();
}

void CLibInfoDlg::OnNumberChanged() { RedrawCells(); }

int CLibInfoDlg::CellPicture(int cell) const {
  if (cell < 0 || cell >= kLibInfoCells) return -1;
  const int type = Type();
  // Converted to GBK so that two-byte characters can be walked byte by byte.
  const std::string typed = plat::Utf8ToGbk(GetDlgItemText(IDC_LIB_NUMBER));
  // A leading blank switches built-in kinds from scroll positions to the typed characters.
  if (type < 2 && !typed.empty() && typed[0] == ' ') {
    // The characters typed after the blank, one per cell.
    const int id = g_Language.GetId(type == 0 ? 2 : 0);
    // Only these language ids are walked as two-byte codes.
    const bool doubleByte = id == 128 || id == 129 || id == 134 || id == 136;
    std::size_t i = 1;
    for (int c = 0; i < typed.size(); ++c) {
      const auto lead = std::uint8_t(typed[i]);
      int code = lead;
      std::size_t step = 1;
      // A lead byte of 0x81 or more with a byte after it forms one code; bytes 0xB0 0xA1 give
      // 0xB0A1. A lead byte at the very end stands alone.
      if (doubleByte && lead >= 0x81 && i + 1 < typed.size()) {
        code = (lead << 8) | std::uint8_t(typed[i + 1]);
        step = 2;
      }
      if (c == cell) return code;
      i += step;
    }
    // Cells past the typed characters show code 32.
    return 32;
  }
  auto* bar = Item<CScrollBar>(IDC_LIB_SCROLL);
  // Otherwise cell i shows the scroll position plus i, so at position 40 cell 3 shows picture 43.
  return (bar ? bar->GetScrollPos() : 0) + cell;
}

void CLibInfoDlg::RedrawCells() {
  const int type = Type(), number = Number();
  for (int i = 0; i < kLibInfoCells; ++i) {
    CWnd* cell = GetDlgItem(IDC_LIB_CELL_FIRST + UINT(i));
    if (!cell) continue;
    RECT r;
    cell->GetClientRect(&r);
    std::unique_ptr<CPathPointList> outline = browser_.Outline(type, number, CellPicture(i));
    plat::HDC dc = cell->GetDC();
    // Only the chosen cell is drawn selected.
    CLibBrowser::DrawCell(dc, r, i == chosen_, outline.get());
    // Each DC is released before the next cell takes one.
    cell->ReleaseDC(dc);
  }
}

void CLibInfoDlg::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  auto* scroll = dynamic_cast<CScrollBar*>(bar);
  if (!scroll || scroll->GetDlgCtrlID() != IDC_LIB_SCROLL) return CDialog::OnHScroll(code, pos, bar);
  int p = scroll->GetScrollPos();
  switch (code) {
    case SB_LINELEFT: p -= 1; break;
    case SB_LINERIGHT: p += 1; break;
    case SB_PAGELEFT: p -= kLibInfoCells; break;
    case SB_PAGERIGHT: p += kLibInfoCells; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = int(pos); break;
    // Codes such as SB_ENDSCROLL change nothing and skip the redraw.
    default: return;
  }
  scroll->SetScrollPos(p);  // clamped to the range
  RedrawCells();
}

void CLibInfoDlg::ChooseCell(int cell) {
  if (cell < 0 || cell >= kLibInfoCells) return;
  chosen_ = cell;
  const std::string typed = GetDlgItemText(IDC_LIB_NUMBER);
  // In typed-character mode the typed text is left as it is; otherwise the number box shows the
  // chosen cell's picture.
  if (typed.empty() || typed[0] != ' ') SetDlgItemText(IDC_LIB_NUMBER, std::to_string(CellPicture(cell)));
  RedrawCells();
}

void CLibInfoDlg::OnLButtonDown(UINT flags, POINT pt) {
  for (int i = 0; i < kLibInfoCells; ++i) {
    CWnd* cell = GetDlgItem(IDC_LIB_CELL_FIRST + UINT(i));
    // Clicks are tested against each cell's rectangle in the dialog, with right and bottom
    // exclusive.
    const RECT r = cell ? cell->GetRectInParent() : RECT{};
    if (cell && pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return ChooseCell(i);
  }
  CDialog::OnLButtonDown(flags, pt);
}

void CLibInfoDlg::StoreSelection(int picture) const {
  g_IniFile.WriteInt(kSection, "CurrentPicLibType", Type());
  g_IniFile.WriteInt(kSection, "CurrentPicLibNo", Number());
  g_IniFile.WriteInt(kSection, "CurrentPicNo", picture);
}

void CLibInfoDlg::OnOK() {
  const std::string typed = GetDlgItemText(IDC_LIB_NUMBER);
  // Typed-character mode uses the chosen cell's code; otherwise atoi reads the number box, and
  // non-numeric text gives 0.
  const int picture = !typed.empty() && typed[0] == ' ' ? CellPicture(chosen_) : std::atoi(typed.c_str());
  StoreSelection(picture);
  const int type = Type(), number = Number();
  std::unique_ptr<CPathPointList> outline;
  // The object is built from clamped values even when a selection is missing, but the outline is
  // made only from valid ones.
  auto pic = std::make_unique<CLibPicObject>(std::uint16_t(std::max(type, 0)), std::uint16_t(std::max(number, 0)),
                                             std::uint16_t(std::clamp(picture, 0, 0xFFFF)));
  if (type >= 0 && number >= 0 && picture >= 0) outline.reset(pic->MakeOutline(nullptr, 0));
  CViewServices* view = GetActiveView();
  CDocumentServices* doc = view ? view->GetDocument() : nullptr;
  const CFRect o = outline ? outline->bounds : CFRect();
  const float ow = o.right - o.left, oh = o.bottom - o.top;
  // With no outline, no document or an outline with no extent, the dialog closes without adding
  // anything, and pic frees the object.
  if (!outline || !doc || (ow == 0 && oh == 0)) {
    EndDialog(IDOK);
    return;
  }
  CFRect b = target;
  if (IsDlgButtonChecked(IDC_LIB_RATIO)) {
    // The longer side becomes 100 screen pixels at the view's scale.
    const float len = float(100.0 * view->GetUnitsPerPixel());
    // a is width over height, infinite for an outline with no height. For example, ow 200 and oh
    // 400 give a = 0.5, w = len / 2 and h = len, while a = 2 gives w = len and h = len / 2.
    const float a = oh != 0 ? ow / oh : std::numeric_limits<float>::infinity();
    const float w = a <= 1 ? len * a : len, h = a <= 1 ? len : len / a;
    b = CFRect(target.left, target.top, target.left + w, target.top + h);
  }
  // A flat outline takes the other axis's scale.
  float sx = ow != 0 ? (b.right - b.left) / ow : 0.0f;
  float sy = oh != 0 ? (b.bottom - b.top) / oh : 0.0f;
  if (ow == 0) sx = sy;
  if (oh == 0) sy = sx;
  pic->bounds = b;
  // Maps the outline's top-left corner to b's top-left at scales sx and sy, so the outline fills
  // b.
  pic->matrix = CMatrix3(sx, 0, 0, sy, b.left - o.left * sx, b.top - o.top * sy);
  {
    // The bracket spans the add, its undo record and the invalidation until the scope ends.
    pathnodes::UndoBracket bracket(view, 0);
    // pic gives up the object before AddObject, so leaving the scope does not free it; the raw
    // pointer serves the undo item and the invalidation.
    CLibPicObject* placed = pic.release();
    doc->AddObject(placed, true);
    AppendUndo(view, std::make_unique<CUndoAddObject>(placed));
    placed->InvalidateObjectRect(view, true);
  }
  EndDialog(IDOK);
}

void CLibInfoDlg::OnCancel() {
  auto* bar = Item<CScrollBar>(IDC_LIB_SCROLL);
  // Cancel still stores the scroll position plus the chosen cell, so the dialog reopens where it
  // was last looked at.
  StoreSelection((bar ? bar->GetScrollPos() : 0) + chosen_);
  CDialog::OnCancel();
}
