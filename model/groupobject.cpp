/*
 * Implements the group drawing object, which owns an ordered child list whose coordinates reach
 * the page through the group's matrix. Most slots forward to each non-null child. Drawing,
 * printing, hit testing and outlines combine the group matrix with the caller's before recursing,
 * while Transform, DetachChild, FlattenSubgroups and CollectKind push the matrix into the children
 * so they keep their page place. A record holds the group head and matrix followed by the
 * children's packed list, and reading one runs Settle, which dissolves groups of one child. The
 * bounds are kept as the union of the children's bounds through the matrix, refreshed by AddChild
 * and RecalcChildBounds.
 */
#include "model/groupobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/devices.h"
#include "model/dllholder.h"
#include "model/pathobject.h"
#include "model/pathpoints.h"
#include "model/records.h"
#include "model/shapeobject.h"

namespace {

// Whether the matrix carries the object to a place its own record can hold:
// its matrix stays finite, and so does its outline through the matrix (the
// corners of its bounds where it has none).
bool StaysFinite(CGraphObject& o, const CMatrix3& m) {
  // Composes the object's matrix with m; any non-finite entry in the product fails at once.
  CMatrix3 product = o.matrix;
  product.Append(m);
  if (!AllFinite(product)) return false;
  // An outline with points decides by whether its points still give a box; a missing or empty
  // outline falls back to the four corners of the bounds mapped through m.
  std::unique_ptr<CPathPointList> outline(o.MakeOutline(&m, 0));
  if (outline && outline->count > 0) return outline->BoxOfPoints().boxed;
  CFPoint corners[4];
  m.TransformRectToQuad(o.bounds, corners);
  for (const CFPoint& p : corners)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// Takes min and max of matching edges, so the result is the union only when both rectangles are
// normalized.
void Widen(CFRect& r, const CFRect& b) {
  r.left = std::min(r.left, b.left);
  r.top = std::min(r.top, b.top);
  r.right = std::max(r.right, b.right);
  r.bottom = std::max(r.bottom, b.bottom);
}

// Null-safe kind test, used before each static_cast to CGroupObject.
bool IsGroup(const CGraphObject* o) { return o && o->kind == OBJ_GROUP; }

}  // namespace

CGroupObject::CGroupObject() { kind = OBJ_GROUP; }

// The group owns its children, so deleting the group deletes them through the list.
CGroupObject::~CGroupObject() { children.DeleteAll(); }

// --- Forwarding slots ----------------------------------------------------------

void CGroupObject::ReplaceFont(std::uint16_t oldSource, int oldIndex, std::uint16_t newSource,
                               int newIndex) {
  children.ReplaceFont(oldSource, oldIndex, newSource, newIndex);
}

void CGroupObject::ListUsedFonts(const CLanguage* fontTable, CListBoxServices* list) {
  // Null entries in the list are skipped.
  for (CGraphObject* c : children.Objects())
    if (c) c->ListUsedFonts(fontTable, list);
}

void CGroupObject::SetFlags(CViewServices* view, std::uint16_t bits, std::uint16_t mask) {
  for (CGraphObject* c : children.Objects())
    if (c) c->SetFlags(view, bits, mask);
  // Bits outside the mask are kept and bits is ORed in unmasked. Example: flags 0x0F, mask 0x03,
  // bits 0x04 gives 0x0C | 0x04 = 0x0C.
  flags = static_cast<std::uint16_t>((flags & ~mask) | bits);
}

void CGroupObject::CollectText(std::vector<std::string>& texts) { children.CollectText(texts); }

void CGroupObject::AppendPlainText(std::string& text) {
  for (CGraphObject* c : children.Objects())
    if (c) c->AppendPlainText(text);
}

void CGroupObject::SetColorIndex(CViewServices* view, std::uint32_t color, int redraw) {
  for (CGraphObject* c : children.Objects())
    if (c) c->SetColorIndex(view, color, redraw);
}

void CGroupObject::AddColorToList(CListBoxServices* list) { children.FillColorList(list); }

std::unique_ptr<CGraphObject> CGroupObject::MakeTransformedCopy(std::uint32_t transform, const CFRect& target) {
  // The group is written to a block together with the target rectangle and handed to the transform
  // library. The block it returns becomes the new object, and a failed write gives null.
  CFlexorilBlock block;
  if (!block.Write(*this, &target)) return nullptr;
  return TakeResultBlock(TransformDll().DoTransform(transform, block.Get()));
}

// --- Drawing -------------------------------------------------------------------

void CGroupObject::Draw(plat::DC* dc, const CMatrix3* m, const CFRect* visible) {
  CFRect local;
  const CFRect* r = nullptr;
  if (visible) {
    bool singular = false;
    // The inverse maps the page-space visible rectangle into the children's local space. Its
    // bounds are taken, so the culling rectangle stays axis-aligned.
    std::unique_ptr<CMatrix3> inverse = matrix.CreateInverse(&singular);
    // A flat group cannot map the rectangle back: its children are not culled.
    if (inverse && !singular && matrix.IsInvertible()) {
      local = *visible;
      inverse->TransformRectBounds(local);
      r = &local;
    }
  }
  // The children see the group matrix followed by the caller's, which matters for matrices that do
  // not commute.
  CMatrix3 mm = matrix;
  if (m) mm.Multiply(*m);
  const auto& objs = children.Objects();
  // Reverse order: the first child is drawn last, so it paints over the others.
  for (auto it = objs.rbegin(); it != objs.rend(); ++it)
    if (*it) (*it)->Draw(dc, &mm, r);
}

CFRect CGroupObject::GetPaintBounds() {
  // Starts from the base class's paint bounds and widens them by each child's paint bounds through
  // the matrix. Normalize comes first because a flipping matrix can swap the edges.
  CFRect b = CGraphObject::GetPaintBounds();
  for (CGraphObject* child : children.Objects()) {
    if (!child) continue;
    CFRect c = child->GetPaintBounds();
    matrix.TransformRectBounds(c);
    c.Normalize();
    b = CFRect(std::min(b.left, c.left), std::min(b.top, c.top), std::max(b.right, c.right),
               std::max(b.bottom, c.bottom));
  }
  return b;
}

void CGroupObject::Print(plat::DC* dc, const CMatrix3* m, const PrintSettings* settings) {
  CMatrix3 mm = matrix;
  if (m) mm.Multiply(*m);
  const auto& objs = children.Objects();
  // Same reverse order as Draw.
  for (auto it = objs.rbegin(); it != objs.rend(); ++it)
    if (*it) (*it)->Print(dc, &mm, settings);
}

int CGroupObject::HitTest(CViewServices* view, float x, float y) {
  // The base test on the group's own bounds rejects early. Only then is the point mapped into
  // child space, and a singular matrix or a failed inverse counts as a miss.
  if (!CGraphObject::HitTest(view, x, y)) return 0;
  CFPoint p{x, y};
  if (!matrix.IsIdentity()) {
    if (!matrix.IsInvertible()) return 0;
    std::unique_ptr<CMatrix3> inverse = matrix.CreateInverse();
    if (!inverse) return 0;
    inverse->TransformPoint(p);
  }
  // The first child that hits ends the search; the result is always 1 or 0, whatever the child
  // returned.
  for (CGraphObject* c : children.Objects())
    if (c && c->HitTest(view, p.x, p.y)) return 1;
  return 0;
}

CPathPointList* CGroupObject::MakeOutline(const CMatrix3* m, int option) {
  CMatrix3 mm = matrix;
  if (m) mm.Multiply(*m);
  // The first non-null child outline becomes the result; later ones are appended to it and
  // deleted, so the caller owns a single list. The result is null when no child yields an outline.
  CPathPointList* result = nullptr;
  for (CGraphObject* c : children.Objects()) {
    if (!c) continue;
    CPathPointList* list = c->MakeOutline(&mm, option);
    if (!list) continue;
    if (!result) {
      result = list;
    } else {
      result->AppendList(list);
      delete list;
    }
  }
  return result;
}

// --- Geometry ------------------------------------------------------------------

void CGroupObject::Offset(float dx, float dy) {
  CGraphObject::Offset(dx, dy);
  // With the identity, the children are in page coordinates and each one moves. Otherwise only the
  // translation entries m20 and m21 change, and the children stay put in local space.
  if (matrix.IsIdentity()) {
    for (CGraphObject* c : children.Objects())
      if (c) c->Offset(dx, dy);
  } else {
    matrix.m20 += dx;
    matrix.m21 += dy;
  }
}

void CGroupObject::SetRect(float l, float t, float r, float b) {
  if (!matrix.IsIdentity()) {
    // Any non-identity matrix leaves the rescale to ScaleToRect.
    ScaleToRect(l, t, r, b);
    return;
  }
  // Per-axis scale from the old bounds to the new rectangle; a zero extent keeps scale 1 on that
  // axis. Example: bounds 10..30 to 0..40 gives sx = 2 and m20 = 0 - 2*10 = -20, so 10 maps to 0
  // and 30 to 40.
  const float sx = bounds.right != bounds.left ? (r - l) / (bounds.right - bounds.left) : 1.0f;
  const float sy = bounds.bottom != bounds.top ? (b - t) / (bounds.bottom - bounds.top) : 1.0f;
  CMatrix3 m;
  m.m00 = sx;
  m.m11 = sy;
  m.m20 = l - sx * bounds.left;
  m.m21 = t - sy * bounds.top;
  // Each child's bounds are remapped and passed to its own SetRect. The group's bounds are then
  // set directly rather than recomputed.
  for (CGraphObject* c : children.Objects()) {
    if (!c) continue;
    CFRect cb = c->bounds;
    m.TransformRect(cb);
    c->SetRect(cb.left, cb.top, cb.right, cb.bottom);
  }
  bounds = CFRect(l, t, r, b);
}

void CGroupObject::Transform(const CMatrix3& m) {
  // The matrix first absorbs m, and each child is transformed by the combined matrix. The matrix
  // is then reset and the bounds become the union of the new child bounds, which stays a default
  // CFRect when there is no child.
  matrix.Multiply(m);
  CFRect u;
  bool first = true;
  for (CGraphObject* c : children.Objects()) {
    if (!c) continue;
    c->Transform(matrix);
    if (first) {
      u = c->bounds;
      first = false;
    } else {
      Widen(u, c->bounds);
    }
  }
  matrix.SetIdentity();
  bounds = u;
}

// --- Records -------------------------------------------------------------------

std::uint32_t CGroupObject::WriteRecord(plat::HGLOBAL* out) {
  if (!out) return 0;
  *out = 0;
  plat::HGLOBAL block = 0;
  // n is the packed length of the children block; no block means no record.
  const std::uint32_t n = children.PackToGlobal(&block);
  if (!block) return 0;
  std::uint32_t length = 0;
  if (n > SEG_BLOCK_EMPTY &&
      n <= std::numeric_limits<std::uint32_t>::max() - kRecordOverhead - SEG_BLOCK_EXTRA) {
    plat::GlobalLockGuard src(block);
    // The lock must succeed and cover at least n bytes before n bytes are copied.
    if (src && n <= src.size()) {
      // Per the header layout: head, then the matrix at offset 24, then the n-byte children block
      // at offset 60.
      CRecordWriter w(REC_GROUP, *this);
      w.PutMatrix(matrix);
      w.PutBytes(src.bytes(), n);
      // One byte more than a record block: the group's blocks are L + 10 long.
      plat::HGLOBAL h = 0;
      length = w.Finish(&h);
      // A failed resize leaves the L + 9 block, which is still a whole record.
      if (h) plat::GlobalReAlloc(h, std::size_t(length) + SEG_BLOCK_EXTRA, plat::GHND);
      *out = h;
      if (!h) length = 0;
    }
  }
  // The packed block is freed whether or not a record was made; the record holds its own copy of
  // the bytes.
  plat::GlobalFree(block);
  return length;
}

std::unique_ptr<CGraphObject> CGroupObject::LoadFromRecord(const std::uint8_t* record,
                                                           std::uint32_t length) {
  // Too short for the overhead plus an empty children block: rejected before any parsing.
  if (!record || length < kRecordOverhead + SEG_BLOCK_EMPTY) return nullptr;
  CRecordReader r(record, length);
  auto group = std::make_unique<CGroupObject>();
  if (!ReadRecordHead(r, REC_GROUP, *group)) return nullptr;
  // A non-finite matrix is refused, so Settle never pushes one into a child.
  if (!r.ReadMatrix(group->matrix) || !AllFinite(group->matrix)) return nullptr;
  // All bytes left after the matrix go to the unpacker as its budget.
  const std::size_t budget = r.Remaining();
  const std::uint8_t* nested = r.Take(budget);
  if (!nested) return nullptr;
  std::unique_ptr<CSegArray> list = CSegArray::UnpackFromBuffer(nested, budget);
  if (!list) return nullptr;
  // The children move out of the temporary list. No children means no object; otherwise Settle
  // decides what is returned.
  group->children.TakeAll(*list);
  if (group->GetChildCount() == 0) return nullptr;
  return Settle(std::move(group));
}

// A group of one dissolves; its child keeps the place the group gave it.
// Where the child's own record could not hold that place, the group stays as
// it is. A child that is a group takes the matrix into its own instead of
// pushing it down its tree, so that a group kept below stays as it was read,
// and is settled in turn: what is read saves a record that reads the same.
std::unique_ptr<CGraphObject> CGroupObject::Settle(std::unique_ptr<CGroupObject> group) {
  // Repeats while the current group has exactly one child that can take its matrix, descending one
  // nested group per pass.
  for (;;) {
    CGraphObject* only = group->GetChildCount() == 1 ? group->GetChild(0) : nullptr;
    // Zero or several children, or a single non-null child that StaysFinite rejects: the group is
    // kept with fresh bounds. A null single child falls through, is detached, and gives null.
    if (group->GetChildCount() != 1 || (only && !StaysFinite(*only, group->matrix))) {
      group->RecalcChildBounds();
      return group;
    }
    std::unique_ptr<CGraphObject> child = group->children.Detach(0);
    if (!child || !IsGroup(child.get())) {
      // A non-group child takes the matrix through Transform and replaces the group.
      if (child) group->ApplyMatrixTo(*child);
      return child;
    }
    std::unique_ptr<CGroupObject> inner(static_cast<CGroupObject*>(child.release()));
    // A nested group multiplies the outer matrix into its own instead of transforming its
    // descendants. The next pass then settles it, so for group(group(A)) only A, if it stays
    // finite, receives the combined matrix.
    if (!group->matrix.IsIdentity()) inner->matrix.Multiply(group->matrix);
    group = std::move(inner);
  }
}

// --- Conversion ----------------------------------------------------------------

std::unique_ptr<CGraphObject> CGroupObject::ConvertToPath(int colorFilter) {
  // Each child's converted form, placed through the group matrix, goes into a fresh group that
  // keeps the identity. No result gives null, and a single result is returned on its own rather
  // than as a group.
  auto g = std::make_unique<CGroupObject>();
  for (CGraphObject* c : children.Objects()) {
    if (!c) continue;
    std::unique_ptr<CGraphObject> r = c->ConvertToPath(colorFilter);
    if (!r) continue;
    if (!matrix.IsIdentity()) r->Transform(matrix);
    g->AddChild(std::move(r));
  }
  if (g->GetChildCount() == 0) return nullptr;
  if (g->GetChildCount() == 1) return g->children.Detach(0);
  return g;
}

std::unique_ptr<CGraphObject> CGroupObject::CombineToPath(int colorFilter) {
  // Path children are appended directly and subgroups are combined recursively with -1 in place of
  // colorFilter. Other children are converted first; a converted result that is neither a path nor
  // a group adds nothing.
  auto path = std::make_unique<CPathObject>();
  auto take = [&](CGraphObject& o) {
    if (o.kind == OBJ_PATH) {
      path->AppendPath(static_cast<CPathObject&>(o));
    } else if (IsGroup(&o)) {
      std::unique_ptr<CGraphObject> sub = static_cast<CGroupObject&>(o).CombineToPath(-1);
      if (sub && sub->kind == OBJ_PATH) path->AppendPath(static_cast<CPathObject&>(*sub));
    }
  };
  for (CGraphObject* c : children.Objects()) {
    if (!c) continue;
    if (c->kind == OBJ_PATH || IsGroup(c)) {
      take(*c);
    } else if (std::unique_ptr<CGraphObject> r = c->ConvertToPath(colorFilter)) {
      take(*r);
    }
  }
  // The children are local to the group: the path goes where they are drawn.
  if (!matrix.IsIdentity()) path->Transform(matrix);
  return path;
}

// --- Children ------------------------------------------------------------------

void CGroupObject::AddChild(CGraphObject* child) {
  if (!child) return;
  // The first child sets the bounds outright, so the default rectangle never enters the union;
  // later children widen it.
  const bool first = children.IsEmpty();
  children.Add(child);
  CFRect b = child->bounds;
  matrix.TransformRectBounds(b);
  if (first)
    bounds = b;
  else
    Widen(bounds, b);
}

void CGroupObject::AddChildren(const CSegArray& list) {
  // The group now owns each object too, so the list must be emptied without deleting them.
  for (CGraphObject* o : list.Objects()) AddChild(o);
}

CGraphObject* CGroupObject::GetChild(int index) const { return children.GetAt(index); }

void CGroupObject::RemoveChild(CGraphObject* child) {
  // Only a pointer found in the list is deleted; an unknown pointer is left alone.
  const int i = children.Find(child);
  if (i < 0) return;
  children.RemoveAt(i);
  delete child;
}

void CGroupObject::RecalcChildBounds() {
  // Same union as in Transform, but through the matrix; with no non-null child the bounds become a
  // default CFRect.
  CFRect u;
  bool first = true;
  for (CGraphObject* c : children.Objects()) {
    if (!c) continue;
    CFRect b = c->bounds;
    matrix.TransformRectBounds(b);
    if (first) {
      u = b;
      first = false;
    } else {
      Widen(u, b);
    }
  }
  bounds = u;
}

void CGroupObject::ApplyMatrixTo(CGraphObject& child) const {
  if (!matrix.IsIdentity()) child.Transform(matrix);
}

void CGroupObject::DetachChild(CGraphObject* child) {
  // Ownership passes to the caller. The child is moved into parent coordinates, and the remaining
  // children's bounds are recomputed.
  const int i = children.Find(child);
  if (i < 0) return;
  children.RemoveAt(i);
  ApplyMatrixTo(*child);
  RecalcChildBounds();
}

namespace {

// Takes the children of the kind out of the group (subgroups searched
// first-to-last, emptied subgroups deleted), each placed in the group's
// parent coordinates.
void CollectKind(CGroupObject& group, std::uint8_t kind, std::vector<CGraphObject*>& out) {
  CSegArray& list = group.children;
  // i advances only when the current entry stays, because RemoveAt shifts the later entries down.
  int i = 0;
  bool changed = false;
  while (i < list.GetSize()) {
    CGraphObject* c = list.GetAt(i);
    if (c && c->kind == kind) {
      list.RemoveAt(i);
      if (!group.matrix.IsIdentity()) c->Transform(group.matrix);
      out.push_back(c);
      changed = true;
      continue;
    }
    if (IsGroup(c)) {
      auto* sub = static_cast<CGroupObject*>(c);
      std::vector<CGraphObject*> moved;
      // The recursion returns objects in the subgroup's parent space, which is this group's space,
      // so this group's matrix is applied once more.
      CollectKind(*sub, kind, moved);
      for (CGraphObject* m : moved) {
        if (!group.matrix.IsIdentity()) m->Transform(group.matrix);
        out.push_back(m);
      }
      // A subgroup left with no children is removed and deleted.
      if (sub->GetChildCount() == 0) {
        list.RemoveAt(i);
        delete sub;
        changed = true;
        continue;
      }
      if (!moved.empty()) changed = true;
    }
    ++i;
  }
  // The bounds are recomputed only when this level's list changed.
  if (changed) group.RecalcChildBounds();
}

}  // namespace

void CGroupObject::MoveChildrenOfKind(CGroupObject& target, std::uint8_t k) {
  // Using the group itself as target does nothing.
  if (&target == this) return;
  std::vector<CGraphObject*> moved;
  CollectKind(*this, k, moved);
  // The objects arrive in this group's parent coordinates, and target's AddChild widens its bounds
  // through target's own matrix.
  for (CGraphObject* m : moved) target.AddChild(m);
}

void CGroupObject::FlattenSubgroups() {
  int i = 0;
  while (i < children.GetSize()) {
    CGraphObject* c = children.GetAt(i);
    // Non-groups are kept in place. After a subgroup is spliced out, i stays, because the next
    // entry slides into its slot.
    if (!IsGroup(c)) {
      ++i;
      continue;
    }
    auto* sub = static_cast<CGroupObject*>(c);
    children.RemoveAt(i);
    // The children are appended at the end, not at the subgroup's place, so nested groups among
    // them are reached later by the loop and flattened in turn.
    for (CGraphObject* g : sub->children.Objects()) {
      if (!g) continue;
      if (!sub->matrix.IsIdentity()) g->Transform(sub->matrix);
      children.Add(g);
    }
    // The subgroup's list is emptied before delete so its destructor does not delete the moved
    // children.
    sub->children.RemoveAll();
    delete sub;
  }
}

int CGroupObject::CountPathPoints() const {
  int n = 0;
  // Only direct path children count; paths inside subgroups are not included.
  for (CGraphObject* c : children.Objects())
    if (c && c->kind == OBJ_PATH) n += static_cast<const CPathObject*>(c)->count;
  return n;
}

void CGroupObject::SortChildrenBy(float CFRect::*edge) {
  // Selection sort: each pass moves the largest edge among entries 0..k to k, giving ascending
  // order. Strict > keeps the first of equal maxima.
  for (int k = children.GetSize() - 1; k >= 1; --k) {
    int best = 0;
    for (int j = 1; j <= k; ++j)
      if (children.GetAt(j)->bounds.*edge > children.GetAt(best)->bounds.*edge) best = j;
    if (best != k) {
      CGraphObject* a = children.GetAt(best);
      children.SetAt(best, children.GetAt(k));
      children.SetAt(k, a);
    }
  }
}

void CGroupObject::SortChildrenByLeft() { SortChildrenBy(&CFRect::left); }

void CGroupObject::SortChildrenByTop() { SortChildrenBy(&CFRect::top); }
