// The shape-operation library's 28 entry points: transforms with their
// handles and data, weld and cut, self-weld and expand. Inputs are read,
// never kept or freed; every result is a new movable block that belongs to
// the caller; 0 means nothing was produced or the input was refused.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "model/flexoril.h"
#include "outside/flexoril/clip.h"
#include "outside/flexoril/shapes.h"
#include "outside/flexoril/transforms.h"
#include "platform/dc.h"
#include "platform/gmem.h"

// Each entry point gets C linkage, so its name is not mangled, and default visibility, so it stays
// exported even when the library is built with symbols hidden by default.
#define FLEXORIL_EXPORT extern "C" __attribute__((visibility("default")))

using std::uint16_t;
using std::uint32_t;
using flx::Pt;
using flx::Transform;

namespace {

// The table is a function-local static, so it is built on first use by whichever entry point
// reaches it first. Every Add, Find and erase goes through it, and the handles index it.
std::map<uint32_t, Transform>& Table() {
  static std::map<uint32_t, Transform> table;
  return table;
}
// This is the next handle to give out. It starts at kFirstHandle and only grows, so a deleted
// handle's number is never handed out again.
uint32_t g_nextHandle = flexoril::kFirstHandle;
// Set by dllSetGlobalVarPointer. The pointer is stored as given, so the caller's matrix must stay
// alive for as long as HitTolerance may read it.
const FlexMatrix* g_viewMatrix = nullptr;

// The pointer points into the map. A std::map node stays put when other keys are inserted, so it
// stays valid until dllDeleteTransform erases that handle.
Transform* Find(uint32_t handle) {
  auto it = Table().find(handle);
  return it == Table().end() ? nullptr : &it->second;
}

uint32_t Add(Transform t) {
  // When g_nextHandle is 0xFFFFFFFF, that value is given out and the counter wraps to 0. Every
  // later Add then returns 0, the same value the entry points use for refusal.
  if (g_nextHandle == 0) return 0;  // every handle given out once
  const uint32_t h = g_nextHandle++;
  Table().emplace(h, std::move(t));
  return h;
}

bool GoodRect(const FlexRect& r) {
  // All four edges are checked. NaN, infinities and anything beyond kMaxCoord are refused, but the
  // order of the edges (left below right) is not checked.
  for (float v : {r.left, r.top, r.right, r.bottom})
    if (!std::isfinite(v) || std::fabs(v) > flx::kMaxCoord) return false;
  return true;
}

Pt Apply(const FlexMatrix& m, Pt p) {
  // The matrix is used with row vectors, and m20 and m21 are the translation. Example: with m00=2,
  // m11=1, m20=5 and the rest 0, the point (1,3) maps to (7,3).
  return {p.x * m.m00 + p.y * m.m10 + m.m20, p.x * m.m01 + p.y * m.m11 + m.m21};
}

// Page point back to source coordinates; false for a singular matrix.
bool Unapply(const FlexMatrix* m, Pt page, Pt& out) {
  if (!m) {
    out = page;
    return true;
  }
  // This inverts the 2x2 part after the translation is removed, with the determinant in double.
  // Example: m00=m11=2 and m20=5 give det 4. The page point (7,6) becomes x=2, y=6, which maps
  // back to (4/4, 12/4) = (1,3).
  const double det = double(m->m00) * m->m11 - double(m->m01) * m->m10;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double x = page.x - m->m20, y = page.y - m->m21;
  out = {(x * m->m11 - y * m->m10) / det, (y * m->m00 - x * m->m01) / det};
  return std::isfinite(out.x) && std::isfinite(out.y);
}

plat::LONG ToDevice(double v) {
  // v==v is false only for NaN, so NaN becomes 0. The clamp keeps infinities and huge values
  // inside ±1e9, so the cast to LONG stays defined.
  if (!(v == v)) return 0;
  return plat::LONG(std::clamp(v, -1.0e9, 1.0e9));
}

void DrawPolyline(plat::DC& dc, const std::vector<Pt>& pts, const FlexMatrix* m) {
  // The first point starts the polyline with MoveTo, and each later point draws with LineTo. An
  // empty vector draws nothing.
  bool first = true;
  for (Pt p : pts) {
    if (m) p = Apply(*m, p);
    if (first)
      dc.MoveTo(ToDevice(p.x), ToDevice(p.y));
    else
      dc.LineTo(ToDevice(p.x), ToDevice(p.y));
    first = false;
  }
}

// 3 pixels in page units from the view's matrix, else 1 mm.
double HitTolerance() {
  if (g_viewMatrix) {
    // sqrt(|det|) is the view's linear scale. Example: det 4 gives scale 2, so 3 pixels is 1.5
    // page units. A singular or non-finite matrix falls back to 1.
    const double det = double(g_viewMatrix->m00) * g_viewMatrix->m11 - double(g_viewMatrix->m01) * g_viewMatrix->m10;
    const double scale = std::sqrt(std::fabs(det));
    if (std::isfinite(scale) && scale > 0.0) return 3.0 / scale;
  }
  return 1.0;
}

// The hit area is a square of half-side tolerance, not a circle. The first handle in order wins,
// handles are mapped through the transform's own matrix when one is set, and -1 means no hit.
int HitHandle(const Transform& t, Pt page, double tolerance) {
  for (std::size_t i = 0; i < t.handles.size(); ++i) {
    const Pt h = t.matrix ? Apply(*t.matrix, t.handles[i]) : t.handles[i];
    if (std::fabs(h.x - page.x) <= tolerance && std::fabs(h.y - page.y) <= tolerance) return int(i);
  }
  return -1;
}

plat::HBITMAP MakePicture(uint16_t number) {
  const int n = flexoril::kPictureSize;
  plat::HBITMAP bmp = plat::CreateBitmap(n, n, 1, 32, nullptr);
  if (!bmp) return nullptr;
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  if (!dc) {
    plat::DeleteObject(bmp);
    return nullptr;
  }
  plat::HBITMAP old = dc->SelectObject(bmp);
  dc->FillSolidRect(plat::RECT{0, 0, n, n}, flexoril::kPictureBack);
  dc->SelectStockObject(plat::BLACK_PEN);
  // Five vertical and five horizontal lines (i = 0 to 4) span the picture inside a 10-pixel
  // margin. Each is bent by the default transform of this number.
  const double lo = 10, hi = n - 10, step = (hi - lo) / 4;
  const Transform t = Transform::Default(number, FlexRect{float(lo), float(lo), float(hi), float(hi)});
  for (int i = 0; i <= 4; ++i) {
    const double c = lo + step * i;
    for (const auto& [a, b] : {std::pair<Pt, Pt>{{c, lo}, {c, hi}}, std::pair<Pt, Pt>{{lo, c}, {hi, c}}}) {
      // Each line starts with its mapped start point, and MapLine extends it. The points are then
      // rounded to whole pixels before drawing.
      std::vector<Pt> line{t.Map(a)};
      flx::MapLine(t, a, b, line);
      for (Pt& p : line) p = {std::floor(p.x + 0.5), std::floor(p.y + 0.5)};
      DrawPolyline(*dc, line, nullptr);
    }
  }
  // The previous bitmap is selected back before the DC is deleted, so the picture handed back is
  // no longer selected into any DC.
  dc->SelectObject(old);
  plat::DeleteDC(dc);
  return bmp;
}

template <class F>
plat::HGLOBAL Guard(F&& f) {
  // Any exception becomes 0, so no exception crosses the C boundary. The caller cannot tell a
  // failure from a refusal.
  try {
    return f();
  } catch (...) {
    return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Transforms.

FLEXORIL_EXPORT uint32_t dllGetTransformInfo(uint32_t index, char* name, plat::HBITMAP* bitmap) {
  // Only the low 16 bits count. Example: index 0x10000 gives i=0, which asks for the number of
  // transforms rather than a transform.
  const uint32_t i = index & 0xFFFF;
  if (i == 0) return flexoril::kTransformCount;
  const char* text = flx::TransformName(uint16_t(i));
  if (!text) return 0;
  if (name) {
    // The buffer is zero-filled and at most kNameSize-1 characters are copied, so the name is
    // always terminated, even when it is cut short.
    std::memset(name, 0, flexoril::kNameSize);
    std::strncpy(name, text, flexoril::kNameSize - 1);
  }
  if (bitmap) {
    // If the picture fails, the bitmap is left null, but the call still returns 1 because the name
    // is valid.
    try {
      *bitmap = MakePicture(uint16_t(i));
    } catch (...) {
      *bitmap = nullptr;
    }
  }
  return 1;
}

FLEXORIL_EXPORT uint32_t dllInitTransformSeg(uint16_t number, FlexRect bounds) {
  // Numbers with no handles and bad bounds are refused before a handle is used up.
  if (flx::HandleCount(number) == 0 || !GoodRect(bounds)) return 0;
  return Add(Transform::Default(number, bounds));
}

FLEXORIL_EXPORT void dllDrawTransform(plat::HDC dc, uint32_t handle, const FlexMatrix* matrix) {
  const Transform* t = Find(handle);
  if (!dc || !t) return;
  // The handles only: the shape under the envelope shows its edges, and a frame
  // drawn over them in the caller's mix mode would wipe them out.
  for (Pt h : t->handles) {
    // The handles are mapped through the matrix given here, not through the transform's own. Each
    // is drawn as a 7x7 device-pixel square, closed by repeating its first corner.
    if (matrix) h = Apply(*matrix, h);
    const plat::LONG x = ToDevice(h.x), y = ToDevice(h.y);
    const plat::POINT sq[5] = {{x - 3, y - 3}, {x + 3, y - 3}, {x + 3, y + 3}, {x - 3, y + 3}, {x - 3, y - 3}};
    dc->Polyline(sq, 5);
  }
}

FLEXORIL_EXPORT void dllSetGlobalVarPointer(const void*, const FlexMatrix* viewMatrix, const double*,
                                            const uint32_t*) {
  // Only the view matrix is kept. The other three arguments are ignored.
  g_viewMatrix = viewMatrix;
}

FLEXORIL_EXPORT uint32_t dllDoMouseCmd(uint32_t handle, uint32_t message, uint32_t keys, float x, float y) {
  Transform* t = Find(handle);
  if (!t) return 0;
  const Pt page{x, y};
  switch (message) {
    case flexoril::kLButtonDown: {
      // A press clears the moved flag and picks the handle under the point. The return is its
      // index plus 1, so 0 means nothing was hit.
      t->moved = false;
      t->active = HitHandle(*t, page, HitTolerance());
      return t->active >= 0 ? uint32_t(t->active + 1) : 0;
    }
    case flexoril::kMouseMove: {
      // A move does something only while the left button is held and a handle is picked. A
      // singular matrix or a refused move still returns 1 but leaves moved unchanged.
      if (!(keys & flexoril::kMkLButton) || t->active < 0) return 0;
      Pt src;
      if (Unapply(t->matrix, page, src) && t->MoveHandle(std::size_t(t->active), src)) t->moved = true;
      return 1;
    }
    case flexoril::kLButtonUp: {
      // A release reports 1 only if this drag actually moved a handle. It then clears the state
      // for the next press.
      const bool moved = t->active >= 0 && t->moved;
      t->active = -1;
      t->moved = false;
      return moved ? 1 : 0;
    }
    default:
      return 0;
  }
}

FLEXORIL_EXPORT uint32_t dllMoveSegHandle(uint32_t handle, uint32_t index, float x, float y) {
  Transform* t = Find(handle);
  // Indexes are 1-based, as the hit functions return them. The coordinates are used as they are,
  // without mapping back.
  if (!t || index == 0) return 0;
  return t->MoveHandle(index - 1, Pt{x, y}) ? 1 : 0;
}

FLEXORIL_EXPORT uint32_t dllIsPointInSegHandle(uint32_t handle, float x, float y, float tolerance) {
  const Transform* t = Find(handle);
  // !(tolerance >= 0) also refuses NaN. Unlike HitHandle, the raw handles are compared here, not
  // the mapped ones.
  if (!t || !(tolerance >= 0)) return 0;
  for (std::size_t i = 0; i < t->handles.size(); ++i)
    if (std::fabs(t->handles[i].x - x) <= tolerance && std::fabs(t->handles[i].y - y) <= tolerance)
      return uint32_t(i + 1);
  return 0;
}

FLEXORIL_EXPORT void dllTFTransSegData(uint32_t handle, const FlexMatrix* matrix) {
  // Only the pointer is kept, and null clears it. HitHandle, Unapply and dllTFGetTransformMatrix
  // read it later.
  if (Transform* t = Find(handle)) t->matrix = matrix;
}

FLEXORIL_EXPORT uint32_t dllDoCommand(uint32_t handle, uint32_t command) {
  Transform* t = Find(handle);
  // Command 1 (reset) is the only command acted on.
  if (!t || command != 1) return 0;
  t->Reset();
  return 1;
}

FLEXORIL_EXPORT uint32_t dllTFKeyDown(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

FLEXORIL_EXPORT uint32_t dllTFOnChar(uint32_t handle, uint32_t ch, uint32_t) {
  Transform* t = Find(handle);
  // Only a lowercase 'r' resets. Any other character returns 0.
  if (!t || ch != 'r') return 0;
  t->Reset();
  return 1;
}

FLEXORIL_EXPORT uint32_t dllTFGetNewGlyph() { return 0; }

FLEXORIL_EXPORT plat::HGLOBAL dllDoTransform(uint32_t handle, const FlexorilRecordBlock* block) {
  return Guard([&]() -> plat::HGLOBAL {
    if (!block) return 0;
    Transform local;
    const Transform* t = nullptr;
    // Handles 1 to kTransformCount are taken as transform numbers, not table keys. A default
    // transform on the block's target is built for this call only and never stored.
    if (handle >= 1 && handle <= flexoril::kTransformCount) {
      if (!GoodRect(block->target)) return 0;
      local = Transform::Default(uint16_t(handle), block->target);
      t = &local;
    } else {
      t = Find(handle);
    }
    if (!t) return 0;
    const std::optional<flx::Node> node = flx::ReadBlock(block);
    if (!node) return 0;
    return flx::ToBlock(flx::MapNode(*t, *node));
  });
}

FLEXORIL_EXPORT uint32_t dllTFGetOutRect(uint32_t handle, FlexRect* out) {
  const Transform* t = Find(handle);
  if (!t || !out) return 0;
  const std::vector<Pt> frame = flx::MapFrame(*t);
  // The result is the bounding box of the mapped frame. It starts from the first point and grows
  // to take in every point.
  double l = frame[0].x, r = l, tp = frame[0].y, b = tp;
  for (const Pt& p : frame) {
    l = std::min(l, p.x), r = std::max(r, p.x), tp = std::min(tp, p.y), b = std::max(b, p.y);
  }
  *out = FlexRect{float(l), float(tp), float(r), float(b)};
  return 1;
}

// Erasing an unknown handle does nothing.
FLEXORIL_EXPORT void dllDeleteTransform(uint32_t handle) { Table().erase(handle); }

FLEXORIL_EXPORT uint32_t dllTFCreateData(uint32_t handle, plat::HGLOBAL* out) {
  // *out is cleared first, so every failure leaves the caller with 0.
  if (out) *out = 0;
  const Transform* t = Find(handle);
  if (!t || !out) return 0;
  const std::vector<std::uint8_t> data = flx::EncodeData(*t);
  // GHND memory is movable and zero-filled, and the caller owns it. The return value is the number
  // of bytes written.
  const plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, data.size());
  if (!h) return 0;
  {
    plat::GlobalLockGuard g(h);
    std::memcpy(g.bytes(), data.data(), data.size());
  }
  *out = h;
  return uint32_t(data.size());
}

FLEXORIL_EXPORT uint32_t dllTFCreateTransformFromData(const void* data) {
  Transform t;
  if (!flx::DecodeData(static_cast<const std::uint8_t*>(data), t)) return 0;
  // A decoded transform gets a fresh handle, never its old one.
  return Add(std::move(t));
}

FLEXORIL_EXPORT uint32_t dllTFMatrixTransformSeg(uint32_t handle, const FlexMatrix* matrix) {
  Transform* t = Find(handle);
  if (!t || !matrix) return 0;
  std::vector<Pt> moved;
  // All handles are mapped before any is stored. If any result is non-finite or beyond kMaxCoord,
  // the transform is left unchanged. Each accepted value is rounded to float precision.
  for (const Pt& h : t->handles) {
    const Pt p = Apply(*matrix, h);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > flx::kMaxCoord ||
        std::fabs(p.y) > flx::kMaxCoord)
      return 0;
    moved.push_back({double(float(p.x)), double(float(p.y))});
  }
  t->handles = std::move(moved);
  return 1;
}

FLEXORIL_EXPORT void dllTFGetTransformMatrix(uint32_t handle, FlexMatrix* out) {
  if (!out) return;
  const Transform* t = Find(handle);
  *out = t && t->matrix ? *t->matrix : FlexMatrix{};
}

// ---------------------------------------------------------------------------
// Expand.

FLEXORIL_EXPORT plat::HGLOBAL dllExpand(plat::HGLOBAL record, double size, double, double limit, double,
                                        std::int32_t mode) {
  return Guard([&]() -> plat::HGLOBAL {
    // The unnamed doubles are ignored. Here each path is offset on its own (asOne false), while
    // dllExpandOutLine merges all paths before offsetting.
    const std::optional<flx::Node> node = flx::ReadHandle(record);
    return node ? flx::ToBlock(flx::Expand(*node, size, limit, mode, false)) : 0;
  });
}

FLEXORIL_EXPORT plat::HGLOBAL dllExpandOutLine(plat::HGLOBAL record, double size, double, double limit, double,
                                               std::int32_t mode) {
  return Guard([&]() -> plat::HGLOBAL {
    const std::optional<flx::Node> node = flx::ReadHandle(record);
    return node ? flx::ToBlock(flx::Expand(*node, size, limit, mode, true)) : 0;
  });
}

// ---------------------------------------------------------------------------
// Weld and cut.

namespace {
plat::HGLOBAL Boolean(const WeldShape* a, const WeldShape* b, flx::BoolOp op) {
  return Guard([&]() -> plat::HGLOBAL {
    // Both records must read successfully, or the result is 0. Weld runs with its default
    // Resolve::WhereNeeded.
    const std::optional<flx::Node> na = flx::ReadBlock(a);
    if (!na) return 0;
    const std::optional<flx::Node> nb = flx::ReadBlock(b);
    if (!nb) return 0;
    return flx::ToBlock(flx::Weld(*na, *nb, op));
  });
}
}  // namespace

FLEXORIL_EXPORT plat::HGLOBAL dllWeld(const WeldShape* a, const WeldShape* b) {
  return Boolean(a, b, flx::BoolOp::Union);
}
FLEXORIL_EXPORT plat::HGLOBAL dllWeldCut(const WeldShape* a, const WeldShape* b) {
  return Boolean(a, b, flx::BoolOp::Difference);
}
FLEXORIL_EXPORT plat::HGLOBAL dllWeldAnd(const WeldShape* a, const WeldShape* b) {
  return Boolean(a, b, flx::BoolOp::Intersection);
}
FLEXORIL_EXPORT plat::HGLOBAL dllWeldXor(const WeldShape* a, const WeldShape* b) {
  return Boolean(a, b, flx::BoolOp::Xor);
}

FLEXORIL_EXPORT plat::HGLOBAL dllLineCut(const WeldShape* a, float x1, float y1, float x2, float y2) {
  return Guard([&]() -> plat::HGLOBAL {
    const std::optional<flx::Node> na = flx::ReadBlock(a);
    // The float line ends widen to double. LineCut yields an empty record for a zero-length line
    // or when either side is empty.
    return na ? flx::ToBlock(flx::LineCut(*na, x1, y1, x2, y2)) : 0;
  });
}

FLEXORIL_EXPORT plat::HGLOBAL dllFigureCut(const WeldShape* a, const WeldShape* b, uint32_t mode) {
  return Guard([&]() -> plat::HGLOBAL {
    const std::optional<flx::Node> na = flx::ReadBlock(a);
    if (!na) return 0;
    const std::optional<flx::Node> nb = flx::ReadBlock(b);
    if (!nb) return 0;
    // A nonzero mode keeps each path's pieces inside b as well as those outside it. Mode 0 keeps
    // only the outside pieces.
    return flx::ToBlock(flx::FigureCut(*na, *nb, mode));
  });
}

FLEXORIL_EXPORT plat::HGLOBAL dllSelfWeld(const WeldShape* path) {
  return Guard([&]() -> plat::HGLOBAL {
    const std::optional<flx::Node> n = flx::ReadBlock(path);
    // SelfWeld unions only the closed contours, with the nonzero rule. Open contours are dropped.
    return n ? flx::ToBlock(flx::SelfWeld(*n)) : 0;
  });
}
