/*
 * Undo items for a text object, each holding part of the text's state taken when it was built and
 * putting it back in UndoIn against the view. The parts are an inserted item, the caret, a
 * character's flags or attributes, the arrangement or its flags, the frame (arrangement and layout
 * rectangle), or the whole item list with each item's record. Several of them first check by
 * address that the text still holds the item. Restoring usually invalidates around the change and
 * then relays out, either at once or through pendingLayoutStart and the typing layout timer.
 */
#include "text/textundo.h"

#include <algorithm>

#include "text/arrange.h"
#include "text/boxarray.h"
#include "text/textobject.h"
#include "platform/gmem.h"

// Takes the inserted item out, puts the caret after the character before it (side 0) and schedules
// a layout from its index; the removed item is then deleted here.
void CUndoInsertChar::UndoIn(CViewServices& view) {
  if (!m_text) return;
  // Found by address only: an item the text no longer holds is not touched.
  const int i = m_text->chars.IndexOf(m_item);
  if (i < 0) return;
  m_text->chars.RemoveAt(i);
  if (m_item->IsChar()) m_text->InvalidateCharBox(&view, static_cast<CBoxChar*>(m_item));
  m_text->idleTicks = 0;
  m_text->caretIndex = i - 1;
  m_text->caretSide = 0;
  // Only an earlier start replaces a pending one: with 3 pending and i = 5, the layout still
  // starts at 3.
  if (m_text->pendingLayoutStart == -1 || m_text->pendingLayoutStart > i) {
    m_text->pendingLayoutStart = i;
    view.SetTimer(kTextLayoutTimer, kTextLayoutTimerMs);
  }
  delete m_item;
  m_item = nullptr;
}

// The saved caret is normalized, so it lands on a character even when the items changed after it
// was recorded.
void CUndoCaret::UndoIn(CViewServices&) {
  if (!m_text) return;
  int index = m_index, side = m_side;
  m_text->NormalizeCaret(index, side);
  m_text->caretIndex = index;
  m_text->caretSide = side ? 1u : 0u;
}

// The flags are captured now; a null item saves 0.
CUndoCharFlags::CUndoCharFlags(CTextObject* text, CBoxChar* item)
    : m_text(text), m_item(item), m_flags(item ? item->flags : 0) {}

void CUndoCharFlags::UndoIn(CViewServices&) {
  if (m_text && m_item && m_text->chars.IndexOf(m_item) >= 0) m_item->flags = m_flags;
}

CUndoCharAttr::CUndoCharAttr(CTextObject* text, CBoxChar* item, bool fontChanged, int index)
    : m_text(text),
      m_item(item),
      m_index(index),
      m_fontChanged(fontChanged),
      m_kind(item ? item->kind : 0),
      m_fontId(item ? item->fontId : 0),
      m_sizeX(item ? item->sizeX : 0.0f),
      m_sizeY(item ? item->sizeY : 0.0f),
      m_angle(item ? item->angle : 0.0f),
      m_skewX(item ? item->skewX : 0.0f),
      m_skewY(item ? item->skewY : 0.0f) {}

void CUndoCharAttr::UndoIn(CViewServices& view) {
  if (!m_text || !m_item) return;
  // Undone in order, the item is found where it stood; else searched for.
  if (m_text->chars.GetAt(m_index) != m_item && m_text->chars.IndexOf(m_item) < 0) return;
  CBoxChar* c = m_item;
  // Invalidated before and after the change, so both the former and the new drawing get repainted.
  m_text->InvalidateCharBox(&view, c);
  if (m_fontChanged) {
    c->kind = m_kind;
    c->fontId = m_fontId;
    // The other font's glyph and advance do not fit this one.
    c->DropGlyph();
    c->advanceRatio = 0.0f;
  }
  c->sizeX = m_sizeX;
  c->sizeY = m_sizeY;
  // The extents are not saved; they are zeroed with the restored sizes.
  c->extentX = 0.0f;
  c->extentY = 0.0f;
  c->angle = m_angle;
  c->skewX = m_skewX;
  c->skewY = m_skewY;
  m_text->InvalidateCharBox(&view, c);
}

CUndoArrange::CUndoArrange(CTextObject* text, std::unique_ptr<CTextArrange> former)
    : m_text(text), m_former(std::move(former)) {}

CUndoArrange::~CUndoArrange() = default;

void CUndoArrange::UndoIn(CViewServices& view) {
  if (!m_text || !m_former) return;
  // Invalidated before the swap, so the area of the current layout is repainted.
  m_text->InvalidateObjectRect(&view, false);
  m_text->SetArrange(std::move(m_former));  // the current one is deleted
  m_text->Relayout(&view, -1);
}

CUndoArrangeFlags::CUndoArrangeFlags(CTextObject* text)
    : m_text(text), m_flags(text && text->arrange ? text->arrange->flags : 0) {}

void CUndoArrangeFlags::UndoIn(CViewServices& view) {
  if (!m_text || !m_text->arrange) return;
  m_text->InvalidateObjectRect(&view, false);
  m_text->arrange->flags = m_flags;
  m_text->Relayout(&view, -1);
}

// Without an arrangement nothing is saved, m_former stays null and UndoIn does nothing.
CUndoTextFrame::CUndoTextFrame(CTextObject* text) : m_text(text) {
  if (!text || !text->arrange) return;
  m_layoutRect = text->layoutRect;
  // A copy through the arrangement's own record.
  plat::HGLOBAL h = 0;
  const std::uint32_t n = text->arrange->WriteRecord(&h);
  if (h) {
    {
      plat::GlobalLockGuard lock(h);
      // The length is checked against the locked block before CreateArrange reads it.
      if (lock && n > 0 && n <= lock.size()) m_former = CreateArrange(lock.bytes(), n);
    }
    plat::GlobalFree(h);
  }
}

CUndoTextFrame::~CUndoTextFrame() = default;

// Invalidated again after the relayout from 0, so the area under the restored frame repaints too.
void CUndoTextFrame::UndoIn(CViewServices& view) {
  if (!m_text || !m_former) return;
  m_text->InvalidateObjectRect(&view, false);
  m_text->SetArrange(std::move(m_former));
  m_text->layoutRect = m_layoutRect;
  m_text->Relayout(&view, 0);
  m_text->InvalidateObjectRect(&view, false);
}

namespace {

// The arrangement's record bytes, used to compare arrangements by content; empty for no
// arrangement or a write that gave nothing.
std::vector<std::uint8_t> ArrangeRecord(CTextArrange* arrange) {
  std::vector<std::uint8_t> out;
  if (!arrange) return out;
  plat::HGLOBAL h = 0;
  const std::uint32_t n = arrange->WriteRecord(&h);
  if (h) {
    {
      plat::GlobalLockGuard lock(h);
      if (lock && n > 0 && n <= lock.size()) out.assign(lock.bytes(), lock.bytes() + n);
    }
    plat::GlobalFree(h);
  }
  return out;
}

// The item's record appended; its length.
std::uint32_t AppendRecord(const CBoxItem& item, std::vector<std::uint8_t>& out) {
  // The length is capped at the buffer's size, so each appended record is at most BOXREC_CHAR_SIZE
  // bytes.
  std::uint8_t rec[BOXREC_CHAR_SIZE] = {};
  const std::uint32_t n = std::min(item.WriteRecord(rec), BOXREC_CHAR_SIZE);
  out.insert(out.end(), rec, rec + n);
  return n;
}

// Gives the item the fields of its saved record; a character whose glyph
// the record names otherwise forgets the one it has.
void PutBack(CBoxItem& item, const std::uint8_t* rec, std::uint32_t n) {
  // Control items are only reloaded.
  if (item.IsCode()) {
    LoadItemFields(item, rec, n);
    return;
  }
  auto& c = static_cast<CBoxChar&>(item);
  const auto key = c.GlyphKey();
  // The glyph is dropped only when the load succeeded and the glyph key changed.
  if (LoadItemFields(c, rec, n) && c.GlyphKey() != key) c.DropGlyph();
}

}  // namespace

// Keeps the item pointers, their records back to back, the arrangement bytes, the rectangles, the
// pending layout start and the caret.
CUndoTextState::CUndoTextState(CTextObject* text)
    : m_text(text), m_pendingLayoutStart(-1), m_caretIndex(-1), m_caretSide(1) {
  if (!text) return;
  m_items.assign(text->chars.Items().begin(), text->chars.Items().end());
  m_records.reserve(m_items.size() * BOXREC_CHAR_SIZE);
  for (const CBoxItem* item : m_items) AppendRecord(*item, m_records);
  m_arrange = ArrangeRecord(text->arrange.get());
  m_layoutRect = text->layoutRect;
  m_bounds = text->bounds;
  m_pendingLayoutStart = text->pendingLayoutStart;
  m_caretIndex = text->caretIndex;
  m_caretSide = text->caretSide;
}

CUndoTextState::~CUndoTextState() = default;

void CUndoTextState::UndoIn(CViewServices& view) {
  if (!m_text) return;
  CTextObject& t = *m_text;
  t.HideCaret(&view);
  t.InvalidateObjectRect(&view, true);
  // The arrangement is rebuilt only when its bytes differ from the saved ones and the saved record
  // yields one.
  if (!m_arrange.empty() && ArrangeRecord(t.arrange.get()) != m_arrange)
    if (std::unique_ptr<CTextArrange> a = CreateArrange(m_arrange.data(), m_arrange.size())) t.SetArrange(std::move(a));
  t.layoutRect = m_layoutRect;
  const std::vector<CBoxItem*>& now = t.chars.Items();
  // Same items in the same order: each item whose record differs gets its saved fields back, and
  // the saved bounds stand without a layout; otherwise everything is laid out again from 0.
  if (now.size() == m_items.size() && std::equal(now.begin(), now.end(), m_items.begin())) {
    std::vector<std::uint8_t> current;
    std::size_t at = 0;
    for (CBoxItem* item : now) {
      current.clear();
      const std::uint32_t n = AppendRecord(*item, current);
      // Stops when the saved records run out, as when a record length differs from the saved one.
      if (at + n > m_records.size()) break;
      if (!std::equal(current.begin(), current.end(), m_records.begin() + std::ptrdiff_t(at)))
        PutBack(*item, m_records.data() + at, n);
      at += n;
    }
    t.bounds = m_bounds;
    t.PlacingChanged();
  } else {
    t.Relayout(&view, 0);
  }
  // A selection, a caret and a layout to come stand only while the text is
  // edited.
  const bool edited = t.editMode == ID_TOOL_TEXT;
  if (edited)
    t.selectedCount = std::uint32_t(t.CountSelected());
  else
    t.ClearSelection();
  // A saved pending layout runs now outside editing, or is rescheduled on the timer while editing;
  // a pending one the step left behind is cancelled.
  if (m_pendingLayoutStart >= 0 && !edited) {
    // Nothing lays it out later: now.
    t.Relayout(&view, m_pendingLayoutStart);
  } else if (m_pendingLayoutStart >= 0) {
    t.pendingLayoutStart = m_pendingLayoutStart;
    t.idleTicks = 0;
    view.SetTimer(kTextLayoutTimer, kTextLayoutTimerMs);
  } else if (t.pendingLayoutStart >= 0) {
    // Set by an item of the step: nothing waits for a layout any more.
    t.pendingLayoutStart = -1;
    t.idleTicks = -1;
    view.KillTimer(kTextLayoutTimer);
  }
  t.InvalidateObjectRect(&view, true);
  // The caret where the edit found it.
  t.caretIndex = edited ? m_caretIndex : -1;
  t.caretSide = edited ? m_caretSide : 1u;
  if (edited && t.caretIndex >= 0) t.MoveCaret(&view, t.caretIndex, int(t.caretSide));
}
