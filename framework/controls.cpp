/*
 * Models standard controls in process: buttons, edits, list and combo boxes, spin buttons,
 * sliders, scroll and progress bars, list views and tabs. Each keeps its items and selection in
 * member fields and reports to its parent as WM_COMMAND or WM_NOTIFY through
 * CControl::NotifyParent. Setters called from code mostly change state without telling the parent.
 * The User* methods stand for user input: they check TakesInput, change state, then notify, and
 * they test Alive after a notification before touching the control again. CreateDialogControls
 * builds controls from a dialog template, and SubclassDlgItem swaps an existing child for a
 * caller's object in the same place.
 */
#include "framework/controls.h"
#include "framework/treectrl.h"

#include <algorithm>
#include <cstdlib>

#include "framework/imagelist.h"
#include "framework/input.h"
#include "platform/report.h"
#include "platform/text_out.h"

namespace fw {

namespace {

// Folds ASCII letters only; other bytes pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

// Equal sizes plus a case-insensitive prefix match give full case-insensitive equality.
bool EqualsNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Searches from after `start` round to start, like the platform's list searches.
template <class Items, class Pred>
int Search(const Items& items, int start, Pred pred) {
  // With 4 items and start 2, the order is 3, 0, 1, 2, so the start item is checked last. A start
  // of -1 or out of range checks 0 to 3. The result is -1 for an empty list or no match.
  int n = int(items.size());
  if (n == 0) return -1;
  int first = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    if (pred(items[size_t(i)].text)) return i;
  }
  return -1;
}

// Only radio styles count, so check boxes and push buttons in the same group keep their state.
bool IsRadio(CWnd* w) {
  auto* b = dynamic_cast<CButton*>(w);
  return b && (b->ButtonType() == BS_RADIOBUTTON || b->ButtonType() == BS_AUTORADIOBUTTON);
}

}  // namespace

// wParam carries the control id in the low word and the code in the high word, and lParam carries
// the control's handle. Nothing is sent without a parent.
void CControl::NotifyParent(UINT code) {
  if (CWnd* p = GetParent()) p->SendMessage(WM_COMMAND, MAKELONG(WORD(GetDlgCtrlID()), WORD(code)), LPARAM(m_hWnd));
}

// Fills the sender fields for the caller and returns the parent's reply, which several callers
// treat as a veto, or 0 when there is no parent.
LRESULT CControl::NotifyParent(NMHDR& hdr) {
  hdr.hwndFrom = m_hWnd;
  hdr.idFrom = GetDlgCtrlID();
  CWnd* p = GetParent();
  return p ? p->SendMessage(WM_NOTIFY, GetDlgCtrlID(), LPARAM(&hdr)) : 0;
}

// Buttons.

void CButton::SetCheck(int check) {
  // Sets the state without sending BN_CLICKED, unlike Click.
  CWnd::NotifyChanged(WOC_CONTENT);
  check_ = check;
}

// Auto styles change their own state before BN_CLICKED is sent, and other styles leave check_ to
// the parent. A three-state box cycles 0, 1, 2, 0.
void CButton::Click() {
  if (!TakesInput(this)) return;
  switch (ButtonType()) {
    case BS_AUTOCHECKBOX:
      check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      check_ = (check_ + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON: {
      // Clear the other radio buttons of the group (up to the next WS_GROUP control).
      if (CWnd* p = GetParent()) {
        const auto& kids = p->Children();
        auto me = std::find(kids.begin(), kids.end(), this);
        // The backward walk stops at the first control with WS_GROUP, which may be this button
        // itself, or at the first child; the forward scan then stops before the next WS_GROUP
        // control.
        auto first = me;
        while (first != kids.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
        for (auto it = first; it != kids.end(); ++it) {
          if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
          if (*it != this && IsRadio(*it)) static_cast<CButton*>(*it)->SetCheck(BST_UNCHECKED);
        }
      }
      check_ = BST_CHECKED;
      break;
    }
    default:
      break;
  }
  NotifyParent(BN_CLICKED);
}

// Edits.

void CEdit::SetWindowText(const std::string& text) {
  // Unlike typing with no change, setting text from code always sends EN_CHANGE.
  CWnd::SetWindowText(text);
  NotifyParent(EN_CHANGE);
}

// The selection is ordered and clamped to the text, so a reversed or stale one still works. With
// "hello", selection 4 to 1 and "XY", the result is "hXYo" with the caret at 3.
void CEdit::ReplaceSel(const std::string& text) {
  CWnd::NotifyChanged(WOC_CONTENT);
  std::string t = GetWindowText();
  size_t a = size_t(std::clamp(std::min(selStart_, selEnd_), 0, int(t.size())));
  size_t b = size_t(std::clamp(std::max(selStart_, selEnd_), 0, int(t.size())));
  t.replace(a, b - a, text);
  CWnd::SetWindowText(t);
  selStart_ = selEnd_ = int(a + text.size());
  NotifyParent(EN_CHANGE);
}

// Replaces the whole text as a user would. In ES_NUMBER edits, non-digits beep and are dropped, so
// "1a2" becomes "12". Text over limit_ is cut and EN_MAXTEXT goes out first. An unchanged result
// returns FALSE with no notifications; otherwise EN_UPDATE then EN_CHANGE follow.
BOOL CEdit::UserType(const std::string& text) {
  if (!TakesInput(this) || (GetStyle() & ES_READONLY)) return FALSE;
  std::string t;
  for (char c : text) {
    if ((GetStyle() & ES_NUMBER) && !(c >= '0' && c <= '9')) {
      plat::MessageBeep(0);
      continue;
    }
    t += c;
  }
  const HWND self = m_hWnd;
  if (limit_ > 0 && int(t.size()) > limit_) {
    t.resize(size_t(limit_));
    NotifyParent(EN_MAXTEXT);
    // The EN_MAXTEXT handler may destroy the edit, so its handle is checked before continuing.
    if (!Alive(self)) return FALSE;
  }
  if (t == GetWindowText()) return FALSE;
  CWnd::SetWindowText(t);
  selStart_ = selEnd_ = int(t.size());
  NotifyParent(EN_UPDATE);
  if (Alive(self)) NotifyParent(EN_CHANGE);
  return TRUE;
}

// List boxes.

int CListBox::AddString(const std::string& s) {
  CWnd::NotifyChanged(WOC_CONTENT);
  // Sorted boxes insert after any equal strings, so duplicates keep insertion order. Comparison is
  // plain byte order, so "B" sorts before "a".
  if (GetStyle() & LBS_SORT) {
    auto it = std::upper_bound(items_.begin(), items_.end(), s,
                               [](const std::string& v, const Item& i) { return v < i.text; });
    int index = int(it - items_.begin());
    return InsertString(index, s);
  }
  return InsertString(-1, s);
}

// Any index outside 0 to the count appends. An insertion at or before the current item shifts
// cur_, which keeps it on the same item.
int CListBox::InsertString(int index, const std::string& s) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, Item{s, 0, false, 0});
  if (cur_ >= index) ++cur_;
  return index;
}

// Deleting the current item clears cur_, and a later one shifts down. top_ stays within the
// remaining items, or 0 when the box is empty. Returns the new count.
int CListBox::DeleteString(UINT index) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index >= items_.size()) return LB_ERR;
  items_.erase(items_.begin() + long(index));
  if (cur_ == int(index))
    cur_ = LB_ERR;
  else if (cur_ > int(index))
    --cur_;
  top_ = std::clamp(top_, 0, std::max(0, GetCount() - 1));
  return GetCount();
}

void CListBox::ResetContent() {
  CWnd::NotifyChanged(WOC_CONTENT);
  items_.clear();
  cur_ = LB_ERR;
  top_ = 0;
}

// Returns the text length, or LB_ERR with out cleared when the index is out of range.
int CListBox::GetText(int index, std::string& out) const {
  if (index < 0 || index >= GetCount()) {
    out.clear();
    return LB_ERR;
  }
  out = items_[size_t(index)].text;
  return int(out.size());
}

std::string CListBox::GetText(int index) const {
  std::string s;
  GetText(index, s);
  return s;
}

int CListBox::GetTextLen(int index) const {
  return (index < 0 || index >= GetCount()) ? LB_ERR : int(items_[size_t(index)].text.size());
}

int CListBox::GetCurSel() const { return cur_; }

// An index of -1 clears cur_ and returns LB_ERR. Multi-select boxes keep their selection flags;
// single-select boxes lose all flags first. A chosen item outside the visible rows becomes the top
// row.
int CListBox::SetCurSel(int index) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < -1 || index >= GetCount()) return LB_ERR;
  if (!Multi())
    for (Item& i : items_) i.selected = false;
  cur_ = index;
  if (index >= 0) {
    items_[size_t(index)].selected = true;
    if (index < top_ || index >= top_ + VisibleRows()) top_ = index;
  }
  return index < 0 ? LB_ERR : index;
}

int CListBox::GetSel(int index) const {
  return (index < 0 || index >= GetCount()) ? LB_ERR : (items_[size_t(index)].selected ? 1 : 0);
}

// Works only in multi-select boxes. An index of -1 applies to every item without moving cur_,
// while a single index also becomes the current item.
int CListBox::SetSel(int index, BOOL select) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (!Multi()) return LB_ERR;
  if (index == -1) {
    for (Item& i : items_) i.selected = select != 0;
    return 0;
  }
  if (index < 0 || index >= GetCount()) return LB_ERR;
  items_[size_t(index)].selected = select != 0;
  cur_ = index;
  return 0;
}

// Returns LB_ERR for single-select boxes, though GetSelItems answers for either kind.
int CListBox::GetSelCount() const {
  if (!Multi()) return LB_ERR;
  return int(std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.selected; }));
}

std::vector<int> CListBox::GetSelItems() const {
  std::vector<int> out;
  for (int i = 0; i < GetCount(); ++i)
    if (items_[size_t(i)].selected) out.push_back(i);
  return out;
}

int CListBox::SetItemData(int index, std::uintptr_t data) {
  if (index < 0 || index >= GetCount()) return LB_ERR;
  items_[size_t(index)].data = data;
  return 0;
}

// Out of range yields LB_ERR converted to std::uintptr_t.
std::uintptr_t CListBox::GetItemData(int index) const {
  return (index < 0 || index >= GetCount()) ? std::uintptr_t(LB_ERR) : items_[size_t(index)].data;
}

// Prefix match ignoring case, wrapping from after start; an empty prefix matches the first item
// searched.
int CListBox::FindString(int start, const std::string& prefix) const {
  return Search(items_, start, [&](const std::string& t) { return StartsWithNoCase(t, prefix); });
}

int CListBox::FindStringExact(int start, const std::string& s) const {
  return Search(items_, start, [&](const std::string& t) { return EqualsNoCase(t, s); });
}

// Selects through SetCurSel, so no LBN_SELCHANGE is sent.
int CListBox::SelectString(int start, const std::string& prefix) {
  int i = FindString(start, prefix);
  if (i >= 0) SetCurSel(i);
  return i;
}

// Counts the rows that fit whole in the client height, at least 1, multiplied by the whole columns
// in multi-column boxes. A 100x45 client with 15-pixel items gives 3; multi-column with column
// width 40 gives 3 x 2 = 6.
int CListBox::VisibleRows() const {
  RECT r{};
  GetClientRect(&r);
  int h = std::max(1, itemHeight_);
  int rows = std::max(1, r.height() / h);
  if (GetStyle() & LBS_MULTICOLUMN) {
    int cw = columnWidth_ > 0 ? columnWidth_ : std::max(1, r.width());
    rows *= std::max(1, r.width() / std::max(1, cw));
  }
  return rows;
}

// A top of 0 is allowed on an empty box; otherwise it must name an existing item.
int CListBox::SetTopIndex(int index) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || (index >= GetCount() && GetCount() > 0)) return LB_ERR;
  top_ = index;
  Invalidate();
  return 0;
}

// Heights outside 1 to 255 are rejected. Variable owner-draw boxes store a per-item height for
// valid indexes; otherwise the common height changes.
int CListBox::SetItemHeight(int index, UINT cy) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (cy == 0 || cy > 255) return LB_ERR;
  if ((GetStyle() & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < GetCount())
    items_[size_t(index)].height = int(cy);
  else
    itemHeight_ = int(cy);
  return 0;
}

// A per-item height of 0 means unset and falls back to the common height.
int CListBox::GetItemHeight(int index) const {
  if ((GetStyle() & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < GetCount() && items_[size_t(index)].height)
    return items_[size_t(index)].height;
  return itemHeight_;
}

// Uses the common height only, and positions are relative to top_, so items above it get negative
// coordinates. Multi-column items fill each column top to bottom: with 3 rows per column, k = 4
// gives column 1, row 1, and k = -1 gives column -1, row 2. The floor division keeps the row in 0
// to rows-1.
int CListBox::GetItemRect(int index, RECT* r) const {
  if (index < 0 || index >= GetCount()) return LB_ERR;
  RECT c{};
  GetClientRect(&c);
  int h = std::max(1, itemHeight_);
  int k = index - top_;
  if (GetStyle() & LBS_MULTICOLUMN) {
    int rows = std::max(1, c.height() / h);
    int cw = columnWidth_ > 0 ? columnWidth_ : c.width();
    int col = k >= 0 ? k / rows : -1 - (-k - 1) / rows;
    int row = k - col * rows;
    *r = RECT{col * cw, row * h, col * cw + cw, row * h + h};
  } else {
    *r = RECT{0, k * h, c.width(), k * h + h};
  }
  return 0;
}

// Scans only from top_ onward. A miss sets outside and returns the last index, or 0 on an empty
// box.
int CListBox::ItemFromPoint(POINT p, BOOL& outside) const {
  for (int i = top_; i < GetCount(); ++i) {
    RECT r;
    GetItemRect(i, &r);
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
      outside = FALSE;
      return i;
    }
  }
  outside = TRUE;
  return GetCount() ? GetCount() - 1 : 0;
}

// Sends one WM_DRAWITEM per item from top_ until items leave the client area. Single-column boxes
// stop below the bottom edge; multi-column boxes stop when a column starts past the right edge.
void CListBox::DrawItems(plat::HDC dc) {
  CWnd* parent = GetParent();
  if (!parent) return;
  RECT c{};
  GetClientRect(&c);
  for (int i = top_; i < GetCount(); ++i) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = GetDlgCtrlID();
    dis.itemID = UINT(i);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (items_[size_t(i)].selected ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED);
    dis.hwndItem = m_hWnd;
    dis.hDC = dc;
    GetItemRect(i, &dis.rcItem);
    if (dis.rcItem.top >= c.bottom && !(GetStyle() & LBS_MULTICOLUMN)) break;
    if (dis.rcItem.left >= c.right) break;
    dis.itemData = items_[size_t(i)].data;
    parent->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), LPARAM(&dis));
  }
}

// Multi-select boxes toggle the item and other boxes select it alone. LBN_SELCHANGE is sent only
// with LBS_NOTIFY, even when the item was already selected.
void CListBox::UserSelect(int index) {
  if (!TakesInput(this) || index < 0 || index >= GetCount()) return;
  if (Multi()) {
    items_[size_t(index)].selected = !items_[size_t(index)].selected;
    cur_ = index;
  } else {
    SetCurSel(index);
  }
  if (GetStyle() & LBS_NOTIFY) NotifyParent(LBN_SELCHANGE);
}

// The parent gets LBN_SELCHANGE before LBN_DBLCLK. The double-click notice still goes when
// UserSelect rejected the index.
void CListBox::UserDoubleClick(int index) {
  if (!TakesInput(this)) return;
  UserSelect(index);
  if (GetStyle() & LBS_NOTIFY) NotifyParent(LBN_DBLCLK);
}

// Combo boxes.

int CComboBox::AddString(const std::string& s) {
  CWnd::NotifyChanged(WOC_CONTENT);
  // Sorted insertion as in the list box: after equal strings, in byte order.
  if (GetStyle() & CBS_SORT) {
    auto it = std::upper_bound(items_.begin(), items_.end(), s,
                               [](const std::string& v, const Item& i) { return v < i.text; });
    return InsertString(int(it - items_.begin()), s);
  }
  return InsertString(-1, s);
}

// Items carry no selection flags; cur_ alone marks the selection.
int CComboBox::InsertString(int index, const std::string& s) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, Item{s, 0});
  if (cur_ >= index) ++cur_;
  return index;
}

// Removing the selected item clears cur_ but leaves the shown text as it was.
int CComboBox::DeleteString(UINT index) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index >= items_.size()) return CB_ERR;
  items_.erase(items_.begin() + long(index));
  if (cur_ == int(index))
    cur_ = CB_ERR;
  else if (cur_ > int(index))
    --cur_;
  return GetCount();
}

// Clears the edit text as well as the list.
void CComboBox::ResetContent() {
  CWnd::NotifyChanged(WOC_CONTENT);
  items_.clear();
  cur_ = CB_ERR;
  CWnd::SetWindowText("");
}

// Any out-of-range index, -1 included, clears the selection and the text and returns CB_ERR.
// Otherwise the shown text becomes the item's.
int CComboBox::SetCurSel(int index) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index >= GetCount()) {
    cur_ = CB_ERR;
    CWnd::SetWindowText("");
    return CB_ERR;
  }
  cur_ = index;
  CWnd::SetWindowText(items_[size_t(index)].text);
  return index;
}

int CComboBox::GetLBText(int index, std::string& out) const {
  if (index < 0 || index >= GetCount()) {
    out.clear();
    return CB_ERR;
  }
  out = items_[size_t(index)].text;
  return int(out.size());
}

std::string CComboBox::GetLBText(int index) const {
  std::string s;
  GetLBText(index, s);
  return s;
}

int CComboBox::GetLBTextLen(int index) const {
  return (index < 0 || index >= GetCount()) ? CB_ERR : int(items_[size_t(index)].text.size());
}

int CComboBox::SetItemData(int index, std::uintptr_t data) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  items_[size_t(index)].data = data;
  return 0;
}

std::uintptr_t CComboBox::GetItemData(int index) const {
  return (index < 0 || index >= GetCount()) ? std::uintptr_t(CB_ERR) : items_[size_t(index)].data;
}

int CComboBox::FindString(int start, const std::string& prefix) const {
  return Search(items_, start, [&](const std::string& t) { return StartsWithNoCase(t, prefix); });
}

int CComboBox::FindStringExact(int start, const std::string& s) const {
  return Search(items_, start, [&](const std::string& t) { return EqualsNoCase(t, s); });
}

int CComboBox::SelectString(int start, const std::string& prefix) {
  int i = FindString(start, prefix);
  if (i >= 0) SetCurSel(i);
  return i;
}

// The index is ignored: all items share one height, limited to 1 to 255.
int CComboBox::SetItemHeight(int, UINT cy) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (cy == 0 || cy > 255) return CB_ERR;
  itemHeight_ = int(cy);
  return 0;
}

int CComboBox::GetItemHeight(int) const { return itemHeight_; }

// Sets the state without notifying; UserDropDown is the path that sends CBN_DROPDOWN and
// CBN_CLOSEUP.
void CComboBox::ShowDropDown(BOOL show) {
  CWnd::NotifyChanged(WOC_CONTENT);
  dropped_ = show;
}

// The text is cut to limit_. In drop-down-list style, the low two style bits, the selection
// follows the text: an exact case-insensitive match becomes cur_, and anything else gives -1.
void CComboBox::SetWindowText(const std::string& text) {
  std::string t = text;
  if (limit_ > 0 && int(t.size()) > limit_) t.resize(size_t(limit_));
  CWnd::SetWindowText(t);
  if ((GetStyle() & 3) == CBS_DROPDOWNLIST) cur_ = FindStringExact(-1, t);
}

// Lays items out in one column, itemHeight_ apart and as wide as the control, and only cur_ is
// marked selected.
void CComboBox::DrawItems(plat::HDC dc) {
  for (int i = 0; i < GetCount(); ++i)
    DrawItem(i, dc, RECT{0, i * itemHeight_, GetRectInParent().width(), (i + 1) * itemHeight_},
             i == cur_ ? ODS_SELECTED : 0);
}

// Returns false without a parent or for a bad index; the drawing itself happens in the parent's
// WM_DRAWITEM handler.
bool CComboBox::DrawItem(int index, plat::HDC dc, const RECT& r, UINT state) {
  CWnd* parent = GetParent();
  if (!parent || index < 0 || index >= GetCount()) return false;
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_COMBOBOX;
  dis.CtlID = GetDlgCtrlID();
  dis.itemID = UINT(index);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hwndItem = m_hWnd;
  dis.hDC = dc;
  dis.rcItem = r;
  dis.itemData = items_[size_t(index)].data;
  parent->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), LPARAM(&dis));
  return true;
}

// The selection changes before CBN_SELCHANGE, and CBN_SELENDOK follows only if that handler left
// the combo alive.
void CComboBox::UserSelect(int index) {
  if (!TakesInput(this) || index < 0 || index >= GetCount()) return;
  SetCurSel(index);
  const HWND self = m_hWnd;
  NotifyParent(CBN_SELCHANGE);
  if (Alive(self)) NotifyParent(CBN_SELENDOK);
}

// Matches the whole string ignoring case, searching from item 0.
BOOL CComboBox::UserSelectString(const std::string& exact) {
  int i = FindStringExact(-1, exact);
  if (i < 0) return FALSE;
  UserSelect(i);
  return TRUE;
}

// Asking for the current state does nothing. Closing works even when input is refused; opening
// does not.
void CComboBox::UserDropDown(BOOL open) {
  if (bool(open) == bool(dropped_) || (open && !TakesInput(this))) return;
  dropped_ = open;
  NotifyParent(open ? CBN_DROPDOWN : CBN_CLOSEUP);
}

// Drop-down lists take no typed text. Typing clears cur_ even when the text equals an item, then
// sends CBN_EDITUPDATE and CBN_EDITCHANGE.
void CComboBox::UserType(const std::string& text) {
  if (!TakesInput(this) || (GetStyle() & 3) == CBS_DROPDOWNLIST) return;
  std::string t = text;
  if (limit_ > 0 && int(t.size()) > limit_) t.resize(size_t(limit_));
  CWnd::SetWindowText(t);
  cur_ = CB_ERR;
  const HWND self = m_hWnd;
  NotifyParent(CBN_EDITUPDATE);
  if (Alive(self)) NotifyParent(CBN_EDITCHANGE);
}

// Spin buttons.

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  // Stores the bounds as given without clamping pos_, so an inverted range such as 100 to 0 is
  // kept. Later clamps use the min and max of the two.
  CWnd::NotifyChanged(WOC_CONTENT);
  lower_ = lower;
  upper_ = upper;
}

// Clamps to the range whichever way round it is, and a UDS_SETBUDDYINT buddy shows the new decimal
// value. Returns the old position.
int CSpinButtonCtrl::SetPos(int pos) {
  CWnd::NotifyChanged(WOC_CONTENT);
  int old = pos_;
  pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
  if (buddy_ && (GetStyle() & UDS_SETBUDDYINT)) buddy_->SetWindowText(std::to_string(pos_));
  return old;
}

// Accelerators are copied and kept in ascending nSec order; the stable sort keeps the given order
// among equal times.
BOOL CSpinButtonCtrl::SetAccel(int count, const UDACCEL* accel) {
  if (count <= 0 || !accel) return FALSE;
  accel_.assign(accel, accel + count);
  std::stable_sort(accel_.begin(), accel_.end(), [](const UDACCEL& a, const UDACCEL& b) { return a.nSec < b.nSec; });
  return TRUE;
}

// Copies at most count entries but returns the total held, so GetAccel(0, nullptr) gives the
// count.
UINT CSpinButtonCtrl::GetAccel(int count, UDACCEL* out) const {
  for (int i = 0; out && i < count && i < int(accel_.size()); ++i) out[i] = accel_[std::size_t(i)];
  return UINT(accel_.size());
}

// The step is the nInc of the last accelerator whose time has passed. With 0s:1, 2s:5 and 5s:20, a
// 3-second hold gives 5, and with no accelerator reached it is 1. nInc is capped at the int
// maximum.
int CSpinButtonCtrl::StepAfter(double seconds) const {
  int step = 1;
  for (const UDACCEL& a : accel_)
    if (seconds >= double(a.nSec)) step = int(std::min<UINT>(a.nInc, 0x7FFFFFFF));
  return step;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  CWnd* old = buddy_;
  buddy_ = buddy;
  return old;
}

// With UDS_AUTOBUDDY, the buddy is the sibling just before the spin in the parent's child order; a
// first child gets none.
int CSpinButtonCtrl::OnCreate(CREATESTRUCT* cs) {
  if ((cs->style & UDS_AUTOBUDDY) && GetParent()) {
    const auto& kids = GetParent()->Children();
    auto me = std::find(kids.begin(), kids.end(), this);
    if (me != kids.begin() && me != kids.end()) buddy_ = *(me - 1);
  }
  return CControl::OnCreate(cs);
}

// The buddy's number is read first and clamped, so typing 250 in range 0 to 100 starts from 100. A
// nonzero UDN_DELTAPOS reply cancels the step. Otherwise the position moves by iDelta and clamps,
// or under UDS_WRAP jumps to the other end: range 0 to 10 at 10 stepping +1 gives 0. The parent
// then gets a scroll message with SB_THUMBPOSITION and the new position.
void CSpinButtonCtrl::UserDelta(int delta) {
  if (!TakesInput(this)) return;
  // The up arrow raises the position toward the upper end of the range.
  // A buddy that shows the number holds the position the user may have typed.
  if (buddy_ && (GetStyle() & UDS_SETBUDDYINT)) {
    const std::string text = buddy_->GetWindowText();
    char* end = nullptr;
    const long typed = std::strtol(text.c_str(), &end, 10);
    // Text with no leading number leaves pos_ alone, while "42abc" reads as 42.
    if (end != text.c_str())
      pos_ = int(std::clamp<long>(typed, std::min(lower_, upper_), std::max(lower_, upper_)));
  }
  // iDelta is the change of position: an inverted range (the default 100 to 0) counts down.
  NMUPDOWN nm;
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = pos_;
  nm.iDelta = upper_ >= lower_ ? delta : -delta;
  const HWND self = m_hWnd;
  if (NotifyParent(nm.hdr) || !Alive(self)) return;
  int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
  long target = long(pos_) + long(nm.iDelta);
  int next = int(std::clamp<long>(target, lo, hi));
  if ((GetStyle() & UDS_WRAP) && (target > hi || target < lo)) next = target > hi ? lo : hi;
  SetPos(next);
  if (CWnd* p = GetParent())
    p->SendMessage((GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKELONG(SB_THUMBPOSITION, WORD(pos_)),
                   LPARAM(m_hWnd));
}

// Sliders.

void CSliderCtrl::SetRange(int lo, int hi, BOOL) {
  // The third argument is ignored. The current position is pulled into the new range, whichever
  // way round it is.
  CWnd::NotifyChanged(WOC_CONTENT);
  lo_ = lo;
  hi_ = hi;
  pos_ = std::clamp(pos_, std::min(lo_, hi_), std::max(lo_, hi_));
}

void CSliderCtrl::SetPos(int pos) {
  CWnd::NotifyChanged(WOC_CONTENT);
  pos_ = std::clamp(pos, std::min(lo_, hi_), std::max(lo_, hi_));
}

// The parent is reached by handle with TB_THUMBPOSITION, then TB_ENDTRACK only if the slider
// survived the first message. TBS_VERT picks the vertical message.
void CSliderCtrl::UserSetPos(int pos) {
  if (!TakesInput(this)) return;
  SetPos(pos);
  if (CWnd* p = GetParent()) {
    UINT msg = (GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    const HWND self = m_hWnd, parent = p->m_hWnd;
    fw::SendMessage(parent, msg, MAKELONG(TB_THUMBPOSITION, WORD(pos_)), LPARAM(self));
    if (Alive(self)) fw::SendMessage(parent, msg, MAKELONG(TB_ENDTRACK, 0), LPARAM(self));
  }
}

// Scroll bar.

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL) {
  // The bounds are ordered, so SetScrollRange(10, 0) gives 0 to 10, and the position is clamped
  // into it.
  min_ = std::min(minPos, maxPos);
  max_ = std::max(minPos, maxPos);
  pos_ = std::clamp(pos_, min_, max_);
  NotifyChanged(WOC_CONTENT);
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
  if (minPos) *minPos = min_;
  if (maxPos) *maxPos = max_;
}

// Reports a change only when clamping leaves a different position, and returns the old one.
int CScrollBar::SetScrollPos(int pos, BOOL) {
  const int old = pos_;
  pos_ = std::clamp(pos, min_, max_);
  if (pos_ != old) NotifyChanged(WOC_CONTENT);
  return old;
}

// Sends the user's code, then SB_ENDSCROLL. The high word carries thumbPos only for thumb codes
// and is 0 otherwise.
void CScrollBar::UserScroll(UINT code, int thumbPos) {
  if (!TakesInput(this)) return;
  if (CWnd* p = GetParent()) {
    const UINT msg = (GetStyle() & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    const WORD pos = code == SB_THUMBPOSITION || code == SB_THUMBTRACK ? WORD(thumbPos) : 0;
    const HWND self = m_hWnd, parent = p->m_hWnd;
    fw::SendMessage(parent, msg, MAKELONG(WORD(code), pos), LPARAM(self));
    if (Alive(self)) fw::SendMessage(parent, msg, MAKELONG(SB_ENDSCROLL, 0), LPARAM(self));
  }
}

// Progress.

int CProgressCtrl::SetPos(int pos) {
  CWnd::NotifyChanged(WOC_CONTENT);
  int old = pos_;
  pos_ = std::clamp(pos, std::min(lo_, hi_), std::max(lo_, hi_));
  return old;
}

// With range 0 to 100, position 95 and step 10, the result is 5. Returns the old position.
int CProgressCtrl::StepIt() {
  CWnd::NotifyChanged(WOC_CONTENT);
  int old = pos_;
  int next = pos_ + step_;
  if (next > hi_) next = lo_ + (next - hi_);  // wraps like the platform's bar
  pos_ = std::clamp(next, std::min(lo_, hi_), std::max(lo_, hi_));
  return old;
}

// List views.

int CListCtrl::InsertColumn(int index, const std::string& text, int format, int width) {
  // Out-of-range indexes append, and a negative width becomes 100. Rows already holding text at or
  // past that column get an empty cell, which keeps their texts under the same headers.
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index > GetColumnCount()) index = GetColumnCount();
  columns_.insert(columns_.begin() + index, Column{text, format, width < 0 ? 100 : width});
  for (Item& i : items_)
    if (i.texts.size() > size_t(index)) i.texts.insert(i.texts.begin() + index, std::string());
  return index;
}

// Rows with a cell at that column lose it, so later cells move left with their headers.
BOOL CListCtrl::DeleteColumn(int index) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index >= GetColumnCount()) return FALSE;
  columns_.erase(columns_.begin() + index);
  for (Item& i : items_)
    if (i.texts.size() > size_t(index)) i.texts.erase(i.texts.begin() + index);
  return TRUE;
}

const CListCtrl::Column* CListCtrl::GetColumn(int index) const {
  return (index < 0 || index >= GetColumnCount()) ? nullptr : &columns_[size_t(index)];
}

BOOL CListCtrl::SetColumnWidth(int index, int cx) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index >= GetColumnCount()) return FALSE;
  columns_[size_t(index)].width = cx;
  return TRUE;
}

int CListCtrl::GetColumnWidth(int index) const {
  return (index < 0 || index >= GetColumnCount()) ? 0 : columns_[size_t(index)].width;
}

// A row starts with its label text only; SetItemText adds subitem cells on demand.
int CListCtrl::InsertItem(int index, const std::string& text) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  Item it;
  it.texts.push_back(text);
  items_.insert(items_.begin() + index, std::move(it));
  SyncRowScroll();
  return index;
}

// sub may reach the column count minus one, or 0 when there are no columns, and the row's texts
// grow to hold it.
BOOL CListCtrl::SetItemText(int item, int sub, const std::string& text) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (item < 0 || item >= GetItemCount() || sub < 0 || sub >= std::max(1, GetColumnCount())) return FALSE;
  auto& t = items_[size_t(item)].texts;
  if (t.size() <= size_t(sub)) t.resize(size_t(sub) + 1);
  t[size_t(sub)] = text;
  return TRUE;
}

// Cells never set read as empty.
std::string CListCtrl::GetItemText(int item, int sub) const {
  if (item < 0 || item >= GetItemCount() || sub < 0) return std::string();
  const auto& t = items_[size_t(item)].texts;
  return size_t(sub) < t.size() ? t[size_t(sub)] : std::string();
}

BOOL CListCtrl::DeleteItem(int item) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (item < 0 || item >= GetItemCount()) return FALSE;
  items_.erase(items_.begin() + item);
  top_ = std::clamp(top_, 0, std::max(0, GetItemCount() - 1));
  SyncRowScroll();
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  CWnd::NotifyChanged(WOC_CONTENT);
  items_.clear();
  top_ = 0;
  SyncRowScroll();
  return TRUE;
}

BOOL CListCtrl::SetItemData(int item, std::uintptr_t data) {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  items_[size_t(item)].data = data;
  return TRUE;
}

std::uintptr_t CListCtrl::GetItemData(int item) const {
  return (item < 0 || item >= GetItemCount()) ? 0 : items_[size_t(item)].data;
}

// Callers pass only indexes already range-checked; the row's data goes in lParam.
void CListCtrl::NotifyChanged(int item, UINT oldState, UINT newState) {
  NMLISTVIEW nm;
  nm.hdr.code = LVN_ITEMCHANGED;
  nm.iItem = item;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.uChanged = LVIF_STATE;
  nm.lParam = LPARAM(items_[size_t(item)].data);
  NotifyParent(nm.hdr);
}

// An item of -1 applies to every row. In LVS_SINGLESEL lists, selecting a row first deselects the
// others, each with its own LVN_ITEMCHANGED. Notification happens only when the masked bits
// change: old SELECTED|FOCUSED, state 0 and mask SELECTED give FOCUSED.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (item == -1) {
    for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, state, mask);
    return TRUE;
  }
  if (item < 0 || item >= GetItemCount()) return FALSE;
  if ((GetStyle() & LVS_SINGLESEL) && (mask & state & LVIS_SELECTED))
    for (int i = 0; i < GetItemCount(); ++i)
      if (i != item && (items_[size_t(i)].state & LVIS_SELECTED)) SetItemState(i, 0, LVIS_SELECTED);
  UINT old = items_[size_t(item)].state;
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return TRUE;
  items_[size_t(item)].state = now;
  NotifyChanged(item, old, now);
  return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  return (item < 0 || item >= GetItemCount()) ? 0 : items_[size_t(item)].state & mask;
}

// The scan starts after start, so -1 begins at row 0. Without LVNI_SELECTED any next row
// qualifies, and other flags are ignored.
int CListCtrl::GetNextItem(int start, UINT flags) const {
  for (int i = start + 1; i < GetItemCount(); ++i)
    if (!(flags & LVNI_SELECTED) || (items_[size_t(i)].state & LVIS_SELECTED)) return i;
  return -1;
}

UINT CListCtrl::GetSelectedCount() const {
  return UINT(std::count_if(items_.begin(), items_.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; }));
}

// The header takes the first row height, so a 100-pixel client with 20-pixel rows holds 4 rows,
// never fewer than 1.
int CListCtrl::GetCountPerPage() const {
  RECT r{};
  GetClientRect(&r);
  return std::max(1, (r.height() - rowHeight_) / rowHeight_);
}

// Scrolls the least needed: an item above the view becomes the top row, and one below becomes the
// last visible row.
BOOL CListCtrl::EnsureVisible(int item, BOOL) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (item < 0 || item >= GetItemCount()) return FALSE;
  if (item < top_) top_ = item;
  if (item >= top_ + GetCountPerPage()) top_ = item - GetCountPerPage() + 1;
  SyncRowScroll();
  return TRUE;
}

// Only owner-drawn fixed lists with a window keep their own bar. It shows when the rows exceed a
// page, covers 0 to rows minus page, and top_ is pulled back so the last page stays full. With 10
// rows and 4 per page, last is 6, so a top of 8 becomes 6.
void CListCtrl::SyncRowScroll() {
  if (!m_hWnd || !(GetStyle() & LVS_OWNERDRAWFIXED)) return;
  const int rows = GetItemCount();
  const bool bar = rows > GetCountPerPage();
  if (bar != bool(GetStyle() & WS_VSCROLL)) ModifyStyle(bar ? 0 : WS_VSCROLL, bar ? WS_VSCROLL : 0);
  // The bar narrows the client only; the page keeps its rows.
  const int last = std::max(0, rows - GetCountPerPage());
  const int top = std::clamp(top_, 0, last);
  if (bar) {
    SetScrollRange(SB_VERT, 0, last, FALSE);
    SetScrollPos(SB_VERT, top, TRUE);
  }
  if (top != top_) {
    top_ = top;
    Invalidate(FALSE);
  }
}

void CListCtrl::OnSize(UINT type, int cx, int cy) {
  CControl::OnSize(type, cx, cy);
  SyncRowScroll();
}

// Lines move one row and pages move GetCountPerPage rows, while thumb codes take the position as
// the top row; the result clamps to 0 to last. Unknown codes, or no change, return without
// repainting.
void CListCtrl::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  if (!(GetStyle() & LVS_OWNERDRAWFIXED)) {
    CControl::OnVScroll(code, pos, bar);
    return;
  }
  const int page = GetCountPerPage(), last = std::max(0, GetItemCount() - page);
  int top = top_;
  switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = int(pos); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = last; break;
    default: return;
  }
  top = std::clamp(top, 0, last);
  if (top == top_) return;
  top_ = top;
  SetScrollPos(SB_VERT, top_, TRUE);
  Invalidate(FALSE);
}

// Rows begin one row height down, below the header, and span the total column width; rows above
// top_ get negative y.
BOOL CListCtrl::GetItemRect(int item, RECT* r) const {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  int width = 0;
  for (const Column& c : columns_) width += c.width;
  int y = rowHeight_ + (item - top_) * rowHeight_;
  *r = RECT{0, y, width, y + rowHeight_};
  return TRUE;
}

// icons sums the widths of the state and small image lists that are created. The label runs from
// after the icons to the end of the first column, or to the icons' end when that column is
// narrower.
BOOL CListCtrl::GetItemRect(int item, RECT* r, UINT part) const {
  if (!GetItemRect(item, r)) return FALSE;
  int icons = 0;
  for (int which : {LVSIL_STATE, LVSIL_SMALL})
    if (images_[which] && images_[which]->IsCreated()) icons += images_[which]->GetImageSize().cx;
  int first = columns_.empty() ? r->width() : columns_[0].width;
  switch (part) {
    case LVIR_BOUNDS:
      return TRUE;
    case LVIR_ICON:
      r->right = r->left + icons;
      return TRUE;
    case LVIR_LABEL:
      r->right = r->left + std::max(first, icons);
      r->left += icons;
      return TRUE;
    case LVIR_SELECTBOUNDS:
      r->right = r->left + std::max(first, icons);
      return TRUE;
    default:
      return FALSE;
  }
}

// Points in the header, right of the columns or below the last row return -1.
int CListCtrl::HitTest(POINT pt) const {
  if (pt.y < rowHeight_) return -1;
  int row = top_ + (pt.y - rowHeight_) / rowHeight_;
  RECT r{};
  if (!GetItemRect(row, &r) || pt.x < r.left || pt.x >= r.right) return -1;
  return row;
}

// Only indexes 0 to LVSIL_STATE are accepted, and the previous list is returned to the caller.
CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
  if (which < 0 || which > LVSIL_STATE) return nullptr;
  CImageList* old = images_[which];
  images_[which] = list;
  CWnd::NotifyChanged(WOC_CONTENT);
  return old;
}

CImageList* CListCtrl::GetImageList(int which) const {
  return which >= 0 && which <= LVSIL_STATE ? images_[which] : nullptr;
}

// A click outside any row passes -1, which changes no selection but still sends NM_CLICK.
void CListCtrl::OnLButtonDown(UINT, POINT pt) { UserClick(HitTest(pt)); }

void CListCtrl::OnLButtonDblClk(UINT, POINT pt) { UserDoubleClick(HitTest(pt)); }

// In report style with a device context, the header strip is painted gray with titles and
// separators and the area below the visible rows is painted white. Each visible row then goes to
// the parent as WM_DRAWITEM, even when dc is null.
void CListCtrl::DrawItems(plat::HDC dc) {
  CWnd* parent = GetParent();
  if (!parent) return;
  if (dc && (GetStyle() & LVS_REPORT)) {
    // The column header and the space below the last row.
    RECT client{};
    GetClientRect(&client);
    dc->FillSolidRect(RECT{client.left, client.top, client.right, client.top + rowHeight_}, plat::RGB(0xC0, 0xC0, 0xC0));
    int x = 0;
    dc->SetBkMode(plat::TRANSPARENT);
    dc->SetTextColor(plat::RGB(0, 0, 0));
    for (const Column& c : columns_) {
      plat::TextOut(dc, x + 4, client.top + 1, c.text);
      x += c.width;
      dc->FillSolidRect(RECT{x - 1, client.top + 2, x, client.top + rowHeight_ - 2}, plat::RGB(0x80, 0x80, 0x80));
    }
    int rows = std::max(0, std::min(GetItemCount() - top_, GetCountPerPage()));
    dc->FillSolidRect(RECT{client.left, rowHeight_ * (1 + rows), client.right, client.bottom}, plat::RGB(255, 255, 255));
  }
  for (int i = top_; i < GetItemCount() && i < top_ + GetCountPerPage(); ++i) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTVIEW;
    dis.CtlID = GetDlgCtrlID();
    dis.itemID = UINT(i);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (items_[size_t(i)].state & LVIS_SELECTED) ? ODS_SELECTED : 0;
    dis.hwndItem = m_hWnd;
    dis.hDC = dc;
    GetItemRect(i, &dis.rcItem);
    dis.itemData = items_[size_t(i)].data;
    parent->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), LPARAM(&dis));
  }
}

// Owner-drawn statics with a parent are painted by the parent's WM_DRAWITEM over the whole client
// area; the rest use the default painting.
void CStatic::OnPaint() {
  CWnd* parent = GetParent();
  if (!IsOwnerDrawn() || !parent) {
    CControl::OnPaint();
    return;
  }
  PAINTSTRUCT ps;
  BeginPaint(&ps);
  const HWND self = m_hWnd;
  if (ps.hdc) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_STATIC;
    dis.CtlID = GetDlgCtrlID();
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = IsWindowEnabled() ? 0 : ODS_DISABLED;
    dis.hwndItem = m_hWnd;
    dis.hDC = ps.hdc;
    GetClientRect(&dis.rcItem);
    parent->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), LPARAM(&dis));
  }
  // The owner may have destroyed the frame while drawing.
  if (Alive(self)) EndPaint(&ps);
}

void CListCtrl::OnPaint() {
  if (!(GetStyle() & LVS_OWNERDRAWFIXED)) {
    CControl::OnPaint();
    return;
  }
  PAINTSTRUCT ps;
  BeginPaint(&ps);
  const HWND self = m_hWnd;
  if (ps.hdc) DrawItems(ps.hdc);
  // The owner may have destroyed the list while drawing.
  if (Alive(self)) EndPaint(&ps);
}

// Before the clicked row gains selection and focus, every other selected row loses both, each
// change sending LVN_ITEMCHANGED.
void CListCtrl::UserClick(int item) {
  if (!TakesInput(this)) return;
  if (item >= 0 && item < GetItemCount()) {
    for (int i = 0; i < GetItemCount(); ++i)
      if (i != item && (items_[size_t(i)].state & LVIS_SELECTED)) SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  NMLISTVIEW nm;
  nm.hdr.code = NM_CLICK;
  nm.iItem = item;
  NotifyParent(nm.hdr);
}

// NM_DBLCLK follows the click's notifications only if the list still exists.
void CListCtrl::UserDoubleClick(int item) {
  if (!TakesInput(this)) return;
  const HWND self = m_hWnd;
  UserClick(item);
  if (!Alive(self)) return;
  NMLISTVIEW nm;
  nm.hdr.code = NM_DBLCLK;
  nm.iItem = item;
  NotifyParent(nm.hdr);
}

// The parent can veto with a nonzero reply to LVN_BEGINLABELEDIT. LVN_ENDLABELEDIT then carries
// the new text, or null when cancelled. The label changes only when the parent accepts with a
// nonzero reply and the edit was not cancelled, so FALSE means the text is unchanged.
BOOL CListCtrl::UserEditLabel(int item, const std::string& text, bool cancelled) {
  if (item < 0 || item >= GetItemCount() || !(GetStyle() & LVS_EDITLABELS) || !TakesInput(this)) return FALSE;
  const std::string old = GetItemText(item, 0);
  NMLVDISPINFO begin;
  begin.hdr.code = LVN_BEGINLABELEDIT;
  begin.item.iItem = item;
  begin.item.pszText = old.c_str();
  begin.item.lParam = LPARAM(GetItemData(item));
  if (NotifyParent(begin.hdr) != 0) return FALSE;
  // The parent may have removed the row meanwhile.
  if (item >= GetItemCount()) return FALSE;
  NMLVDISPINFO end;
  end.hdr.code = LVN_ENDLABELEDIT;
  end.item.iItem = item;
  end.item.pszText = cancelled ? nullptr : text.c_str();
  end.item.lParam = LPARAM(GetItemData(item));
  if (NotifyParent(end.hdr) == 0 || cancelled || item >= GetItemCount()) return FALSE;
  return SetItemText(item, 0, text);
}

// Tabs.

int CTabCtrl::InsertItem(int index, const std::string& text, int image) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  items_.insert(items_.begin() + index, Item{text, image});
  // The first tab inserted becomes current. Later insertions at or before the current tab shift
  // cur_, so the same tab stays current.
  if (cur_ < 0)
    cur_ = 0;
  else if (cur_ >= index && GetItemCount() > 1)
    ++cur_;
  return index;
}

// Deleting the current tab makes tab 0 current, or -1 when none remain; no TCN notification is
// sent.
BOOL CTabCtrl::DeleteItem(int index) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index >= GetItemCount()) return FALSE;
  items_.erase(items_.begin() + index);
  if (cur_ == index)
    cur_ = GetItemCount() ? 0 : -1;
  else if (cur_ > index)
    --cur_;
  return TRUE;
}

BOOL CTabCtrl::DeleteAllItems() {
  CWnd::NotifyChanged(WOC_CONTENT);
  items_.clear();
  cur_ = -1;
  return TRUE;
}

std::string CTabCtrl::GetItemText(int index) const {
  return (index < 0 || index >= GetItemCount()) ? std::string() : items_[size_t(index)].text;
}

// Returns the previous index, or -1 for a bad index with nothing changed; no notification is sent.
int CTabCtrl::SetCurSel(int index) {
  CWnd::NotifyChanged(WOC_CONTENT);
  if (index < 0 || index >= GetItemCount()) return -1;
  int old = cur_;
  cur_ = index;
  return old;
}

// Choosing the current tab does nothing. A nonzero TCN_SELCHANGING reply refuses the change; after
// the switch TCN_SELCHANGE is sent.
BOOL CTabCtrl::UserSelect(int index) {
  if (!TakesInput(this) || index < 0 || index >= GetItemCount() || index == cur_) return FALSE;
  NMHDR hdr;
  hdr.code = TCN_SELCHANGING;
  const HWND self = m_hWnd;
  if (NotifyParent(hdr) || !Alive(self)) return FALSE;
  cur_ = index;
  NMHDR done;
  done.code = TCN_SELCHANGE;
  NotifyParent(done);
  return TRUE;
}

// Creation from a template.

namespace {

// Pairs each kind with its control object and window class name; any other kind becomes a plain
// CControl under "Custom".
std::unique_ptr<CWnd> MakeControl(CtrlKind kind, const char** className) {
  switch (kind) {
    case CtrlKind::Button:
      *className = "Button";
      return std::make_unique<CButton>();
    case CtrlKind::Edit:
      *className = "Edit";
      return std::make_unique<CEdit>();
    case CtrlKind::Static:
      *className = "Static";
      return std::make_unique<CStatic>();
    case CtrlKind::ComboBox:
      *className = "ComboBox";
      return std::make_unique<CComboBox>();
    case CtrlKind::ListBox:
      *className = "ListBox";
      return std::make_unique<CListBox>();
    case CtrlKind::Spin:
      *className = "msctls_updown32";
      return std::make_unique<CSpinButtonCtrl>();
    case CtrlKind::Slider:
      *className = "msctls_trackbar32";
      return std::make_unique<CSliderCtrl>();
    case CtrlKind::ListView:
      *className = "SysListView32";
      return std::make_unique<CListCtrl>();
    case CtrlKind::TabCtrl:
      *className = "SysTabControl32";
      return std::make_unique<CTabCtrl>();
    case CtrlKind::Progress:
      *className = "msctls_progress32";
      return std::make_unique<CProgressCtrl>();
    case CtrlKind::TreeView:
      *className = "SysTreeView32";
      return std::make_unique<CTreeCtrl>();
    case CtrlKind::ScrollBar:
      *className = "ScrollBar";
      return std::make_unique<CScrollBar>();
    default:
      *className = "Custom";
      return std::make_unique<CControl>();
  }
}

}  // namespace

// Each control is created as a visible child of parent and kept in owned, and a failed creation is
// skipped. Combo text from the template goes through the base CWnd, so it bypasses the combo's
// limit and list matching.
void CreateDialogControls(CWnd* parent, const DialogTemplate& t, std::vector<std::unique_ptr<CWnd>>& owned) {
  for (const DlgItemDef& d : t.items) {
    const char* cls = "";
    std::unique_ptr<CWnd> c = MakeControl(d.kind, &cls);
    if (!c->CreateEx(d.exStyle, cls, d.text, d.style | WS_CHILD | WS_VISIBLE, d.rect, parent, d.id)) continue;
    if (auto* combo = dynamic_cast<CComboBox*>(c.get()); combo && !d.text.empty()) combo->CWnd::SetWindowText(d.text);
    owned.push_back(std::move(c));
  }
}

// Fails if ctrl already has a window or no child has the id. The old child's class, rectangle,
// styles and text are captured, it is destroyed, and ctrl is created from them under the same id.
// If that creation fails, FALSE is returned with the old child already destroyed.
BOOL SubclassDlgItem(CWnd& ctrl, UINT id, CWnd* parent) {
  if (!parent || ctrl.m_hWnd) return FALSE;
  CWnd* old = parent->GetDlgItem(id);
  if (!old) return FALSE;
  const auto& kids = parent->Children();
  auto pos = std::find(kids.begin(), kids.end(), old);
  CWnd* before = pos == kids.begin() ? nullptr : *(pos - 1);
  std::string cls = old->GetWndClass() ? old->GetWndClass()->name : std::string();
  RECT r = old->GetRectInParent();
  DWORD style = old->GetStyle(), ex = old->GetExStyle();
  std::string text = old->GetWindowText();
  old->DestroyWindow();
  if (!ctrl.CreateEx(ex, cls, text, style, r, parent, id)) return FALSE;
  // Back into the old control's place in the Z (and tab) order.
  if (before)
    ctrl.SetWindowPos(before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  else
    ctrl.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return TRUE;
}

}  // namespace fw
