/*
 * Builds and runs a dialog that lists the transforms offered by a loaded library, by name in a
 * combo box and by picture in an owner-drawn multi-column list box. The two controls are filled in
 * the same order and their selections mirror each other, so one index k names the same transform
 * in both. Each list item's data holds its image-list index, or -1, and OnDrawItem draws that
 * picture inside a frame. On OK, the chosen transform is passed as k + 1 to TransformSelection,
 * which replaces the single selected object in the active design view with a transform object made
 * from it, inside one undo step.
 */
#include "model/transformdlg.h"

#include <cstring>
#include <memory>

#include "framework/resources.h"
#include "model/dllholder.h"
#include "model/records.h"
#include "model/services.h"
#include "model/transformobject.h"
#include "model/undo.h"
#include "model/undoitems.h"

namespace {

// Side of one picture cell, used both as the list's item height and as its column width. The
// picture is drawn kPictureOffset pixels in from the cell's corner.
constexpr int kItemSize = 70;
constexpr int kPictureOffset = 5;
constexpr plat::COLORREF kSelectedColour = 0x800000;
constexpr plat::COLORREF kWhite = 0xFFFFFF;

}  // namespace

void RegisterTransformDialog() {
  // The template is registered only once; later dialogs find it and return here.
  if (fw::res::FindDialog(IDD_TRANSFORM)) return;
  using fw::CtrlKind;
  using fw::DlgItemDef;
  constexpr fw::DWORD kChild = fw::WS_CHILD | fw::WS_VISIBLE;
  fw::res::SetDialog(
      IDD_TRANSFORM,
      fw::DialogTemplate{"Transform",
                         fw::WS_POPUP | fw::WS_CAPTION | fw::WS_SYSMENU,
                         {0, 0, 330, 250},
                         {
                             DlgItemDef(IDC_TRANSFORM_LABEL, CtrlKind::Static, "Types", kChild, {10, 12, 60, 28}),
                             DlgItemDef(IDC_TRANSFORM_NAMES, CtrlKind::ComboBox, "",
                                        kChild | fw::WS_TABSTOP | fw::WS_VSCROLL | fw::CBS_DROPDOWN,
                                        {64, 10, 230, 150}),
                             DlgItemDef(IDC_TRANSFORM_PICTURES, CtrlKind::ListBox, "",
                                        kChild | fw::WS_TABSTOP | fw::WS_HSCROLL | fw::LBS_NOTIFY |
                                            fw::LBS_OWNERDRAWFIXED | fw::LBS_MULTICOLUMN,
                                        {10, 40, 320, 200}),
                             DlgItemDef(fw::IDOK, CtrlKind::Button, "Ok",
                                        kChild | fw::WS_TABSTOP | fw::BS_DEFPUSHBUTTON, {160, 212, 235, 238}),
                             DlgItemDef(fw::IDCANCEL, CtrlKind::Button, "Cancel", kChild | fw::WS_TABSTOP,
                                        {245, 212, 320, 238}),
                         }});
}

CTransformDlg::CTransformDlg(fw::CWnd* parent) : fw::CDialog(IDD_TRANSFORM, parent) { RegisterTransformDialog(); }

FW_BEGIN_COMMAND_MAP(CTransformDlg, fw::CDialog)
FW_ON_CBN_SELCHANGE(IDC_TRANSFORM_NAMES, OnNamesChanged)
FW_ON_LBN_SELCHANGE(IDC_TRANSFORM_PICTURES, OnPicturesChanged)
FW_END_COMMAND_MAP()

fw::BOOL CTransformDlg::OnInitDialog() {
  fw::CDialog::OnInitDialog();
  auto* names = Item<fw::CComboBox>(IDC_TRANSFORM_NAMES);
  auto* pictures = Item<fw::CListBox>(IDC_TRANSFORM_PICTURES);
  if (!names || !pictures) return fw::TRUE;
  pictures->SetItemHeight(0, kItemSize);
  pictures->SetColumnWidth(kItemSize);
  CTransformDll& lib = TransformDll();
  if (!lib.IsLoaded() || !lib.dllGetTransformInfo) return fw::TRUE;
  // Asked with 0 and null outputs, the library returns the count in the low 16 bits. Entries are
  // then fetched by number from 1 to count.
  const int count = int(lib.dllGetTransformInfo(0, nullptr, nullptr) & 0xFFFF);
  m_images.Create(flexoril::kPictureSize, flexoril::kPictureSize);
  for (int i = 0; i < count; ++i) {
    char name[flexoril::kNameSize] = {};
    plat::HBITMAP bitmap = nullptr;
    lib.dllGetTransformInfo(std::uint32_t(i + 1), name, &bitmap);
    name[flexoril::kNameSize - 1] = 0;  // the library may leave it unterminated
    int image = -1;
    if (bitmap) {
      image = m_images.Add(bitmap, flexoril::kPictureBack);
      // The bitmap handle is released right after Add; the list item keeps only the image index.
      plat::DeleteObject(bitmap);
    }
    names->AddString(name);
    // Both controls get the same string at the same position, which keeps the selection mirroring
    // in the two change handlers aligned.
    const int item = pictures->AddString(name);
    // The picture of an item, -1 for none.
    pictures->SetItemData(item, std::uintptr_t(std::intptr_t(image)));
  }
  names->SetCurSel(0);
  pictures->SetCurSel(0);
  return fw::TRUE;
}

void CTransformDlg::OnNamesChanged() {
  auto* names = Item<fw::CComboBox>(IDC_TRANSFORM_NAMES);
  auto* pictures = Item<fw::CListBox>(IDC_TRANSFORM_PICTURES);
  if (names && pictures) pictures->SetCurSel(names->GetCurSel());
}

void CTransformDlg::OnPicturesChanged() {
  auto* names = Item<fw::CComboBox>(IDC_TRANSFORM_NAMES);
  auto* pictures = Item<fw::CListBox>(IDC_TRANSFORM_PICTURES);
  if (names && pictures) names->SetCurSel(pictures->GetCurSel());
}

void CTransformDlg::OnDrawItem(int id, fw::DRAWITEMSTRUCT* dis) {
  // Other controls, and draws without a DC, go to the base class.
  if (std::uint32_t(id) != IDC_TRANSFORM_PICTURES || !dis || !dis->hDC) {
    fw::CDialog::OnDrawItem(id, dis);
    return;
  }
  // Redraws that change only the focus are skipped.
  if (!(dis->itemAction & (fw::ODA_DRAWENTIRE | fw::ODA_SELECT))) return;
  plat::DC& dc = *dis->hDC;
  const bool selected = (dis->itemState & fw::ODS_SELECTED) != 0;
  // The selection is a dark blue frame around the picture; the fill stays white,
  // as the merge copy ands the picture with it.
  plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 2, selected ? kSelectedColour : kWhite);
  plat::HBRUSH brush = plat::CreateSolidBrush(kWhite);
  plat::HPEN oldPen = dc.SelectObject(pen);
  plat::HBRUSH oldBrush = dc.SelectObject(brush);
  dc.Rectangle(dis->rcItem);
  auto* pictures = Item<fw::CListBox>(IDC_TRANSFORM_PICTURES);
  // Read back through intptr_t so that a stored -1 comes out as -1.
  const int image = pictures ? int(std::intptr_t(pictures->GetItemData(int(dis->itemID)))) : -1;
  if (const plat::Surface* pixels = image >= 0 ? m_images.GetImage(image) : nullptr) {
    plat::HBITMAP bmp = plat::CreateBitmap(pixels->width(), pixels->height(), 1, 32, pixels->data());
    plat::HDC mem = plat::CreateCompatibleDC(&dc);
    if (bmp && mem) {
      plat::HBITMAP old = mem->SelectObject(bmp);
      // MERGECOPY ANDs the picture with the selected white brush, which leaves the picture
      // unchanged over the white fill.
      dc.BitBlt(dis->rcItem.left + kPictureOffset, dis->rcItem.top + kPictureOffset, flexoril::kPictureSize,
                flexoril::kPictureSize, mem, 0, 0, plat::MERGECOPY);
      mem->SelectObject(old);
    }
    if (mem) plat::DeleteDC(mem);
    if (bmp) plat::DeleteObject(bmp);
  }
  // The old pen and brush are selected back before the new ones are deleted.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  plat::DeleteObject(pen);
  plat::DeleteObject(brush);
}

void CTransformDlg::OnOK() {
  auto* names = Item<fw::CComboBox>(IDC_TRANSFORM_NAMES);
  // k + 1 below matches the 1-based numbering used when the list was filled.
  const int k = names ? names->GetCurSel() : -1;
  if (k >= 0) {
    CAppServices* app = GetAppServices();
    CViewServices* active = app ? app->GetActiveView() : nullptr;
    CDesignViewServices* view = active ? active->GetDesignView() : nullptr;
    if (view) TransformSelection(*view, k + 1);
  }
  // The dialog closes whether or not a transform was made.
  fw::CDialog::OnOK();
}

// Returns false, changing nothing in the document, unless exactly one object is selected, it is
// neither an image nor a transform, and it is in the document. On success, the document holds the
// new transform object, which becomes the edit object in node-edit mode.
bool TransformSelection(CDesignViewServices& view, int number) {
  if (view.GetSelectedCount() != 1) return false;
  CGraphObject* object = view.GetSelectedObject();
  CDocumentServices* doc = view.GetDocument();
  if (!object || !doc || object->kind == OBJ_IMAGE || object->kind == OBJ_TRANSFORM) return false;
  const int index = doc->IndexOfObject(object);
  if (index < 0) return false;
  CUndoList* undo = view.GetUndoList();
  // Recording starts before the selection is cleared, so the clearing happens inside this step.
  if (undo) undo->StartRecord(0);
  if (CTrackerServices* tracker = view.GetSelectTracker()) {
    plat::DC* dc = view.GetDC();
    tracker->ClearSelection(dc, true);
    if (dc) view.ReleaseDC(dc);
  }
  const bool recording = view.GetUndoRecordDepth() != 0;
  // Where the source was drawn: the transformed shape need not cover it.
  object->InvalidateObjectRect(&view, true);
  doc->RemoveObject(object);
  // Once removed, the object is owned here. If Make yields nothing, ownership goes back to the
  // document at its old index.
  std::unique_ptr<CGraphObject> source(object);
  std::unique_ptr<CTransformObject> made = CTransformObject::Make(source, number);
  if (!made) {
    // No transform: the object goes back where it was.
    doc->InsertObject(source.release(), index);
    if (undo) undo->EndRecord();
    return false;
  }
  // AddObject gives the document ownership. The undo item keeps the raw pointer and the source's
  // index.
  CTransformObject* t = made.release();
  if (recording && undo) undo->AppendUndoItem(std::make_unique<CUndoMakeTransform>(t, index));
  doc->AddObject(t, true);
  // The tool is switched before the object is made the edit object and begins editing.
  view.SetTool(ID_TOOL_NODE);
  view.SetEditObject(t);
  t->BeginEdit(ID_TOOL_NODE, &view);
  if (recording && undo) undo->AppendUndoItem(std::make_unique<CUndoEnterEdit>(t));
  t->InvalidateObjectRect(&view, true);
  // Every path that started a recording ends it.
  if (undo) undo->EndRecord();
  return true;
}
