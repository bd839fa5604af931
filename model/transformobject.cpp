/*
 * Wraps a source object in a transform made by the shape library. The source is converted to
 * paths, grouped and flattened, and handed to the library for a transformed copy. That copy is
 * cached as the result, and drawing, printing, outlining and path conversion go through it, each
 * combined with the object's pending matrix. The result is rebuilt lazily when missing, and
 * eagerly after node-editing input the library accepts, with the view invalidated before and
 * after. Records hold the matrix, bounds, the source's own record and the library's transform
 * data, from which reading recreates the library handle.
 */
#include "model/transformobject.h"

#include <cstring>

#include "model/dllholder.h"
#include "model/groupobject.h"
#include "model/pathpoints.h"
#include "model/records.h"
#include "model/services.h"
#include "model/shapeobject.h"
#include "platform/bytes.h"
#include "platform/dc.h"

namespace {

// The result is hidden: its flag words are set directly, without undo items.
void SetFlagWord(CGraphObject& object, std::uint16_t flags) {
  object.flags = flags;
  // Groups pass the word down recursively, so children at any depth carry it; null children are
  // skipped.
  if (object.kind == OBJ_GROUP)
    for (CGraphObject* c : static_cast<CGroupObject&>(object).children.Objects())
      if (c) SetFlagWord(*c, flags);
}

// Returns the object itself when it already is a group, otherwise a new group holding it as the
// only child. The object must not be null, since its kind is read first.
std::unique_ptr<CGroupObject> AsGroup(std::unique_ptr<CGraphObject> object) {
  if (object->kind == OBJ_GROUP) return std::unique_ptr<CGroupObject>(static_cast<CGroupObject*>(object.release()));
  auto group = std::make_unique<CGroupObject>();
  group->AddChild(std::move(object));
  return group;
}

}  // namespace

CTransformObject::CTransformObject() {
  kind = OBJ_TRANSFORM;
  // A hitIndex of 0 is what the node handlers treat as no handle held; only a positive value
  // starts a drag.
  hitIndex = 0;
}

// A null source leaves the object empty. Otherwise the bounds are copied before the source is
// moved in, the library creates the transform for the number over the source's bounds, and the
// transform and pending matrix are handed to TransSegData.
CTransformObject::CTransformObject(std::unique_ptr<CGraphObject> source, int number) : CTransformObject() {
  if (!source) return;
  bounds = source->bounds;
  m_source = std::move(source);
  m_transform = TransformDll().InitTransformSeg(std::uint16_t(number), m_source->bounds);
  TransformDll().TransSegData(m_transform, &matrix);
}

// DeleteTransform is called for every object, including empty ones whose handle is 0.
CTransformObject::~CTransformObject() { TransformDll().DeleteTransform(m_transform); }

// When the library gives handle 0, the source is moved back out of the half-built object into the
// caller's pointer before that object is destroyed, so the caller keeps ownership.
std::unique_ptr<CTransformObject> CTransformObject::Make(std::unique_ptr<CGraphObject>& source, int number) {
  if (!source) return nullptr;
  auto object = std::make_unique<CTransformObject>(std::move(source), number);
  if (object->m_transform == 0) {
    source = std::move(object->m_source);
    return nullptr;
  }
  return object;
}

std::unique_ptr<CGraphObject> CTransformObject::DetachSource() {
  // The cached result was computed from this source, so it is dropped with it; the handle and
  // matrix stay.
  m_result.reset();
  return std::move(m_source);
}

void CTransformObject::AttachSource(std::unique_ptr<CGraphObject> source) {
  m_source = std::move(source);
  // A new source makes the cached result stale; the next draw, outline or conversion rebuilds it.
  m_result.reset();
}

// --- The result ----------------------------------------------------------------

void CTransformObject::Rebuild() {
  if (!m_source) return;
  std::unique_ptr<CGraphObject> converted = m_source->ConvertToPath(-1);
  if (!converted) return;
  // The old result is dropped only once a converted copy exists; with no source or a failed
  // conversion it stays as it was.
  m_result.reset();
  // Wrapping and flattening give the library, and MakeOutline later, a single level of children.
  std::unique_ptr<CGroupObject> group = AsGroup(std::move(converted));
  group->FlattenSubgroups();
  std::unique_ptr<CGraphObject> made;
  // A handle of 0 takes the same untransformed path as an unloaded library.
  if (m_transform && TransformDll().IsLoaded()) {
    made = group->MakeTransformedCopy(m_transform, group->bounds);
  } else {
    // Without the library the source shows through the pending matrix only.
    made = std::move(group);
  }
  // A failed copy leaves no result at all, so Draw and the others return early until a later
  // Rebuild succeeds.
  if (!made) return;
  m_result = AsGroup(std::move(made));
  // The bounds become the result's bounds mapped through the pending matrix, e.g. a result
  // spanning 0..10 across, with m20 = 5 and no scaling, gives 5..15.
  CFRect r = m_result->bounds;
  matrix.TransformRectBounds(r);
  bounds = r;
}

void CTransformObject::EnsureResult() {
  // A failed rebuild leaves m_result null, so it is tried again on each later call.
  if (!m_result) Rebuild();
}

void CTransformObject::RebuildIn(CViewServices* view) {
  // Invalidating both before and after covers the old and the new extent, since Rebuild can change
  // the bounds.
  if (view) InvalidateObjectRect(view, true);
  Rebuild();
  if (view) InvalidateObjectRect(view, true);
}

// --- Drawing -------------------------------------------------------------------

void CTransformObject::Draw(plat::DC* dc, const CMatrix3* m, const CFRect*) {
  EnsureResult();
  if (!m_result) return;
  // The result takes this object's flag word on every draw, down through nested children.
  SetFlagWord(*m_result, flags);
  // The caller's matrix is multiplied onto a copy, so the stored pending matrix is left unchanged.
  CMatrix3 mm = matrix;
  if (m) mm.Multiply(*m);
  m_result->Draw(dc, &mm, nullptr);
}

void CTransformObject::Print(plat::DC* dc, const CMatrix3* m, const PrintSettings* settings) {
  // Prints only an already cached result; nothing is printed when none is cached.
  if (!m_result) return;
  CMatrix3 mm = matrix;
  if (m) mm.Multiply(*m);
  m_result->Print(dc, &mm, settings);
}

CPathPointList* CTransformObject::MakeOutline(const CMatrix3* m, int option) {
  EnsureResult();
  if (!m_result) return nullptr;
  CMatrix3 mm = matrix;
  if (m) mm.Multiply(*m);
  CPathPointList* first = nullptr;
  // m_result is only ever set from AsGroup, so this cast holds.
  for (CGraphObject* c : static_cast<CGroupObject&>(*m_result).children.Objects()) {
    if (!c) continue;
    CPathPointList* outline = c->MakeOutline(&mm, option);
    if (!outline) continue;
    // The first non-null list is returned, and every later one is appended to it and deleted, so
    // the caller owns a single list. The return is null when no child yields an outline.
    if (!first) {
      first = outline;
    } else {
      first->AppendList(outline);
      delete outline;
    }
  }
  return first;
}

std::unique_ptr<CGraphObject> CTransformObject::ConvertToPath(int colorFilter) {
  EnsureResult();
  if (!m_result) return nullptr;
  std::unique_ptr<CGraphObject> path = m_result->ConvertToPath(colorFilter);
  // The pending matrix is applied to the converted copy, so the path lands where the object is
  // drawn.
  if (path) path->Transform(matrix);
  return path;
}

void CTransformObject::DrawOutline(plat::DC* dc, const CMatrix3* m, const CFRect*) {
  if (!dc) return;
  // In NOT-XOR mode, drawing the same outline twice restores the pixels beneath.
  dc->SetROP2(plat::R2_NOTXORPEN);
  std::unique_ptr<CPathPointList> outline(MakeOutline(m, 0));
  if (outline) outline->DrawOutline(dc);
}

void CTransformObject::DrawFilled(plat::DC* dc, const CMatrix3* m, const CFRect*) {
  if (!dc) return;
  dc->SetROP2(plat::R2_NOTXORPEN);
  std::unique_ptr<CPathPointList> outline(MakeOutline(m, 0));
  if (outline) outline->DrawFilled(dc);
}

// --- Node editing through the library ---------------------------------------------

void CTransformObject::DrawNodeMarks(plat::DC* dc, const CMatrix3* viewMatrix) {
  if (!dc) return;
  // The previous raster operation is saved so it can be put back after the library draws the
  // handles.
  const int old = dc->SetROP2(plat::R2_NOTXORPEN);
  CMatrix3 mm = matrix;
  if (viewMatrix) mm.Multiply(*viewMatrix);
  TransformDll().DrawTransform(dc, m_transform, &mm);
  dc->SetROP2(old);
}

int CTransformObject::OnLButtonDownNode(CViewServices*, std::uint32_t flags, float x, float y) {
  // The library's answer is the hit handle. A positive one starts a drag by recording the start
  // and last points in the shared ObjectDrag state, which handle-drag undo items read.
  const std::uint32_t r = TransformDll().DoMouseCmd(m_transform, flexoril::kLButtonDown, flags, x, y);
  hitIndex = std::int32_t(r);
  if (hitIndex > 0) {
    ObjectDrag().start = {x, y};
    ObjectDrag().last = {x, y};
    ObjectDrag().moved = 0;
  }
  return hitIndex > 0;
}

int CTransformObject::OnMouseMoveNode(CViewServices* view, std::uint32_t flags, float x, float y) {
  // A held handle: the marks move with it and the shape is made again, so it
  // shows as it will come out.
  const bool held = view && hitIndex > 0 && (flags & flexoril::kMkLButton);
  // The marks are XOR-drawn, so drawing them before and after the library moves the handle erases
  // the old marks and shows the new ones.
  if (held) DrawMarksOn(view);
  // The move goes to the library even with no handle held; its positive answer means it took the
  // move.
  const bool taken = std::int32_t(TransformDll().DoMouseCmd(m_transform, flexoril::kMouseMove, flags, x, y)) > 0;
  if (held) {
    if (taken) RebuildIn(view);
    DrawMarksOn(view);
  }
  return taken;
}

void CTransformObject::DrawMarksOn(CViewServices* view) {
  ViewDC dc(view);
  // Does nothing when the view yields no device context.
  if (dc.get()) DrawNodeMarks(dc.get(), view->GetViewMatrix());
}

int CTransformObject::OnLButtonUpNode(CViewServices* view, std::uint32_t flags, float x, float y) {
  // Only a release the library accepts rebuilds the result.
  if (TransformDll().DoMouseCmd(m_transform, flexoril::kLButtonUp, flags, x, y) == 0) return 0;
  RebuildIn(view);
  return 1;
}

int CTransformObject::OnRButtonUp(CViewServices* view, std::uint32_t flags, float x, float y) {
  if (TransformDll().DoMouseCmd(m_transform, flexoril::kRButtonUp, flags, x, y) == 0) return 0;
  RebuildIn(view);
  return 1;
}

int CTransformObject::OnRButtonDown(CViewServices*, std::uint32_t flags, float x, float y) {
  // The library's answer is returned as is, with no rebuild.
  return int(TransformDll().DoMouseCmd(m_transform, flexoril::kRButtonDown, flags, x, y));
}

int CTransformObject::OnLButtonDblClk(CViewServices*, std::uint32_t flags, float x, float y) {
  // Double clicks reach the library only in node-edit mode.
  if (editMode != ID_TOOL_NODE) return 0;
  return int(TransformDll().DoMouseCmd(m_transform, flexoril::kLButtonDblClk, flags, x, y));
}

int CTransformObject::OnCharNode(CViewServices* view, std::uint32_t ch, std::uint32_t keyData) {
  // An accepted character may change the transform, so the result is rebuilt.
  if (TransformDll().OnChar(m_transform, ch, keyData) == 0) return 0;
  RebuildIn(view);
  return 1;
}

int CTransformObject::OnKeyDownNode(CViewServices*, std::uint32_t key, std::uint32_t modifiers) {
  return int(TransformDll().KeyDown(m_transform, key, modifiers));
}

// --- Geometry ------------------------------------------------------------------

void CTransformObject::Offset(float dx, float dy) {
  CGraphObject::Offset(dx, dy);
  // Shifting the translation terms moves the result, which is drawn through this matrix, by dx, dy
  // without a rebuild.
  matrix.m20 += dx;
  matrix.m21 += dy;
}

void CTransformObject::Transform(const CMatrix3& m) {
  // Only the pending matrix changes. The bounds are recomputed from the cached result when one
  // exists, otherwise left as they were.
  matrix.Multiply(m);
  if (!m_result) return;
  CFRect r = m_result->bounds;
  matrix.TransformRectBounds(r);
  bounds = r;
}

void CTransformObject::ScaleToRect(float left, float top, float right, float bottom) {
  const float w = bounds.right - bounds.left;
  const float h = bounds.bottom - bounds.top;
  // A zero width or height keeps scale 1 on that axis. Example: bounds 10..20 mapped to 0..40 give
  // sx = 4 and offset 0 - 4*10 = -40, so 10 goes to 0 and 20 to 40.
  const float sx = w != 0.0f ? (right - left) / w : 1.0f;
  const float sy = h != 0.0f ? (bottom - top) / h : 1.0f;
  Transform(CMatrix3(sx, 0.0f, 0.0f, sy, left - sx * bounds.left, top - sy * bounds.top));
}

// --- Forwarding ------------------------------------------------------------------

void CTransformObject::SetColorIndex(CViewServices* view, std::uint32_t color, int redraw) {
  // Only the cached result is recoloured, with its own redraw off; this object invalidates once
  // itself when redraw is asked for.
  if (m_result) m_result->SetColorIndex(view, color, 0);
  if (redraw && view) InvalidateObjectRect(view, true);
}

void CTransformObject::ReplaceFont(std::uint16_t oldSource, int oldIndex, std::uint16_t newSource, int newIndex) {
  // Font changes go to the source only, with the indexes narrowed to int16_t.
  if (m_source)
    m_source->ReplaceFont(oldSource, std::int16_t(oldIndex), newSource, std::int16_t(newIndex));
}

void CTransformObject::ListUsedFonts(const CLanguage* fontTable, CListBoxServices* list) {
  if (m_source) m_source->ListUsedFonts(fontTable, list);
}

void CTransformObject::AppendPlainText(std::string& text) {
  if (m_source) m_source->AppendPlainText(text);
}

// --- Records -------------------------------------------------------------------

std::uint32_t CTransformObject::WriteRecord(plat::HGLOBAL* out) {
  if (!out) return 0;
  *out = 0;
  // out is cleared first, so any failure returns 0 with no block handed out.
  if (!m_source) return 0;
  plat::HGLOBAL sourceBlock = 0;
  const std::uint32_t s = m_source->WriteRecord(&sourceBlock);
  plat::GlobalBlock sourceOwner(sourceBlock);
  if (s == 0 || !sourceBlock || plat::GlobalSize(sourceBlock) < s) return 0;
  // The library's data when it has them, else the data last read or made.
  plat::HGLOBAL dataBlock = 0;
  // Fresh library data replace m_data only when they are at least kMinData long and their leading
  // u32 equals the size reported. Otherwise the stored data are written, and with none the record
  // fails.
  const std::uint32_t d = TransformDll().CreateData(m_transform, &dataBlock);
  plat::GlobalBlock dataOwner(dataBlock);
  if (d >= kMinData && dataBlock) {
    plat::GlobalLockGuard g(dataBlock);
    if (g && plat::GetU32(g.bytes()) == d) m_data.assign(g.bytes(), g.bytes() + d);
  }
  if (m_data.empty()) return 0;
  // The fields follow the record layout: matrix, bounds, the source's record bytes, then the
  // transform data.
  CRecordWriter w(REC_TRANSFORM, OBJ_TRANSFORM, flags);
  w.PutMatrix(matrix);
  w.PutRect(bounds);
  {
    plat::GlobalLockGuard g(sourceBlock);
    if (!g) return 0;
    w.PutBytes(g.bytes(), s);
  }
  w.PutBytes(m_data.data(), m_data.size());
  return w.Finish(out);
}

std::unique_ptr<CGraphObject> CTransformObject::ReadRecord(const std::uint8_t* rec, std::uint32_t length) {
  if (!rec || rec[0] != REC_TRANSFORM) return nullptr;
  // The record must hold the fixed overhead plus a minimal source and the minimal data.
  if (length < kRecordOverhead + REC_MIN_LENGTH + kMinData) return nullptr;
  const std::uint32_t room = length - kRecordOverhead;  // source and data
  const std::uint8_t* source = rec + kSourceOffset;
  const std::uint32_t s = plat::GetU32(source + 1);
  // The source's own length sits at its offset 1, and it must leave at least kMinData bytes for
  // the data.
  if (s < REC_MIN_LENGTH || s > room - kMinData) return nullptr;
  // The source is a whole record of its own kind, never another transformed
  // object or an image.
  if (source[0] == REC_TRANSFORM || source[0] == REC_IMAGE || source[s - 1] != REC_END_BYTE) return nullptr;
  // The data take the rest and must start with that size, e.g. length 61+100+40 with s = 100
  // leaves d = 40, which the data's first u32 must equal.
  const std::uint32_t d = room - s;
  const std::uint8_t* data = source + s;
  if (plat::GetU32(data) != d) return nullptr;

  auto object = std::make_unique<CTransformObject>();
  object->flags = plat::GetU16(rec + 6);
  std::memcpy(&object->matrix, rec + kMatrixOffset, sizeof(CMatrix3));
  std::memcpy(&object->bounds, rec + kBoundsOffset, sizeof(CFRect));
  // Non-finite matrix or bounds values reject the record.
  if (!AllFinite(object->matrix) || !AllFinite(object->bounds)) return nullptr;
  object->m_source = CreateObjectFromRecord(source, s);
  // The kind is checked again on the built object, not only on the record's first byte.
  if (!object->m_source || object->m_source->kind == OBJ_TRANSFORM || object->m_source->kind == OBJ_IMAGE)
    return nullptr;
  object->m_data.assign(data, data + d);
  // The library handle is recreated from the saved data, then given the pending matrix as in the
  // constructor.
  object->m_transform = TransformDll().CreateFromData(object->m_data.data());
  TransformDll().TransSegData(object->m_transform, &object->matrix);
  return object;
}

// --- Undo ----------------------------------------------------------------------

void CUndoMakeTransform::UndoIn(CViewServices& view) {
  CDocumentServices* doc = view.GetDocument();
  // Nothing happens unless the document still held the transformed object.
  if (!doc || !m_object || doc->RemoveObject(m_object) < 0) return;
  m_object->InvalidateObjectRect(&view, true);
  // The source is taken out before the object is deleted. It returns selected at the saved index,
  // and other views forget the deleted object first.
  std::unique_ptr<CGraphObject> source = m_object->DetachSource();
  ForgetInOtherViews(view, doc, m_object);
  delete m_object;
  // The pointer is cleared, so a second undo returns early.
  m_object = nullptr;
  if (source) {
    source->selected = 1;
    doc->InsertObject(source.release(), m_index);
  }
  view.RepaintView(false);
}

void CUndoRemoveTransform::UndoIn(CViewServices& view) {
  CDocumentServices* doc = view.GetDocument();
  // Swaps back only if the source still stands in the document.
  if (!doc || !m_object || !m_source || doc->RemoveObject(m_source) < 0) return;
  ForgetInOtherViews(view, doc, m_source);
  // The raw source pointer passes into the transformed object's ownership, and the transformed
  // object into the document's.
  m_object->AttachSource(std::unique_ptr<CGraphObject>(m_source));
  m_source = nullptr;
  m_object->selected = 1;
  doc->InsertObject(m_object.release(), m_index);
  view.RepaintView(false);
}
