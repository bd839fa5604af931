/*
 * Reads numbers typed into dialog fields, reports refused input in message boxes, and adds newly
 * made objects to the active design view's document. ReadDouble parses with strtod. ReadNumber
 * adds a finiteness check and clamping. TakeNumber then tests the setting range, and on failure
 * RefuseField shows RangeText's message and moves the focus to the field. AddObjectsAsStep drops
 * null entries, wraps the additions in one undo record and hands each object to the document.
 */
#include "app/dlgutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/designview.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "framework/app.h"
#include "model/graphobject.h"
#include "model/helpers.h"
#include "platform/report.h"
#include "model/settings.h"
#include "model/undoitems.h"

namespace dlgutil {

std::string Format2(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

bool ReadDouble(const fw::CDialog& dlg, fw::UINT id, double* out) {
  const std::string text = dlg.GetDlgItemText(id);
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  // strtod read nothing, as for "abc" or empty text; text after a number is ignored, so "12mm"
  // gives 12.
  if (end == p) return false;
  *out = v;
  return true;
}

bool ReadNumber(const fw::CDialog& dlg, fw::UINT id, float* out) {
  double v = 0.0;
  if (!ReadDouble(dlg, id, &v) || !std::isfinite(v)) return false;
  // Clamped as a double before narrowing, so 1e300 becomes kMaxPageLength instead of overflowing
  // float; a null out only checks the text.
  if (out) *out = float(std::clamp(v, -kMaxPageLength, kMaxPageLength));
  return true;
}

void FocusField(fw::CDialog& dlg, fw::UINT id) {
  auto* edit = dlg.Item<fw::CEdit>(id);
  if (!edit) return;
  dlg.GotoDlgCtrl(edit);
  edit->SetSel(0, -1);
}

float NumberOf(const fw::CDialog& dlg, fw::UINT id) {
  float v = 0.0f;
  // Unreadable text and a typed zero both give 0.
  return ReadNumber(dlg, id, &v) ? v : 0.0f;
}

bool ConfirmObjects(double count, const char* caption, bool chinese) {
  if (!(count > kManyObjects)) return true;
  char text[160];
  if (chinese)
    std::snprintf(text, sizeof text, "将生成 %.0f 个对象，是否继续？", count);
  else
    std::snprintf(text, sizeof text, "This makes %.0f objects. Go on?", count);
  // MB_DEFBUTTON2 makes No the default, so Enter declines.
  return plat::MessageBox(text, caption, plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2) == plat::IDYES;
}

void Refuse(const char* text, const char* caption) {
  plat::MessageBox(text, caption, plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

namespace {

// A range's end as few digits show it ("9", "0.5", "1000000").
std::string EndText(double v) {
  char buf[64];
  // %.15g drops trailing zeros: 0.5 gives "0.5", 1e6 gives "1000000".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

std::string RangeText(const char* field, const SettingRange* range) {
  std::string text = std::string(field) + " must be a number";
  if (range)
    text += (range->overLow ? " over " : " from ") + EndText(range->low) + (range->overLow ? " up to " : " to ") +
            EndText(range->high);
  return text + ".";
}

void RefuseField(fw::CDialog& dlg, fw::UINT id, const char* field, const SettingRange* range, const char* caption) {
  Refuse(RangeText(field, range).c_str(), caption);
  if (fw::CWnd* item = dlg.GetDlgItem(id)) dlg.GotoDlgCtrl(item);
}

bool TakeNumber(fw::CDialog& dlg, fw::UINT id, const char* field, const SettingRange& range, const char* caption,
                float* out) {
  float v = 0.0f;
  // The range sees the clamped float, not the typed value.
  if (ReadNumber(dlg, id, &v) && range.Holds(v)) {
    if (out) *out = v;
    return true;
  }
  RefuseField(dlg, id, field, &range, caption);
  return false;
}

CFPoint ToolPoint() {
  const ObjectDragState& d = ObjectDrag();
  // Per-axis minimum gives the top-left whatever the drag direction: start (50,10), last (20,40)
  // gives (20,10).
  return CFPoint{std::min(d.start.x, d.last.x), std::min(d.start.y, d.last.y)};
}

void AddObjectsAsStep(CVORLAN98View& view, std::vector<std::unique_ptr<CGraphObject>> objects) {
  CVORLAN98Doc* doc = view.GetDoc();
  if (!doc) return;
  // Nulls go before the empty check, so a list of only nulls opens no undo record.
  objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
  if (objects.empty()) return;
  CUndoList* undo = view.GetUndoList();
  undo->StartRecord(0);
  // When the depth is still zero, objects are added without undo items.
  const bool recording = undo->GetRecordDepth() != 0;
  for (auto& o : objects) {
    // The document owns the object from here on; the undo item keeps the same raw pointer.
    CGraphObject* raw = o.release();
    if (recording) undo->AppendUndoItem(std::make_unique<CUndoAddObject>(raw));
    doc->AddObject(raw, true);
    raw->InvalidateObjectRect(&view, true);
  }
  undo->EndRecord();
  doc->SetModifiedFlag(fw::TRUE);
}

void AddObjectAsStep(CVORLAN98View& view, std::unique_ptr<CGraphObject> object) {
  std::vector<std::unique_ptr<CGraphObject>> list;
  list.push_back(std::move(object));
  AddObjectsAsStep(view, std::move(list));
}

CVORLAN98View* ActiveDesignView() {
  auto* main = dynamic_cast<CMDIMainFrame*>(fw::AfxGetMainWnd());
  // Null when the main window is not an MDI frame or its active view is not a design view.
  return main ? dynamic_cast<CVORLAN98View*>(main->GetActiveView()) : nullptr;
}

}  // namespace dlgutil
