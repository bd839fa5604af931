/*
 * Implements the float rectangle helpers, the row-vector affine matrix and the builders of
 * rotation, skew and mirror matrices. Points map as x' = x*m00 + y*m10 + m20 and y' = x*m01 +
 * y*m11 + m21, so the third column only takes part in Determinant and CreateInverse. Conversions
 * to device integers go through TruncToLong. InverseLength uses CreateInverse to turn a distance
 * measured after the matrix into document units.
 */
#include "model/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/pathpoints.h"

namespace {

// This is pi to seven decimals, so sin of 180 degrees comes out slightly off zero; the rotation
// builder sets the right-angle cases exactly.
constexpr double kPi = 3.1415926;

double DegToRad(float degrees) { return double(degrees) * kPi / 180.0; }

// Returns the magnitude with v's sign; zero and -0 count as positive.
float Sign(float v, float magnitude) { return v < 0.0f ? -magnitude : magnitude; }

}  // namespace

plat::LONG TruncToLong(float v) { return plat::SatTrunc(v); }

// ---- CFRect ----

CFRect& CFRect::CopyTo(CFRect& dst) const {
  dst = *this;
  return dst;
}

// Each edge is tested on its own, so unordered edges work too; edges on the limits count as
// inside.
bool CFRect::IsInside(float l, float t, float r, float b) const {
  return left >= l && left <= r && right >= l && right <= r && top >= t && top <= b &&
         bottom >= t && bottom <= b;
}

bool CFRect::IsOutside(float l, float t, float r, float b) const {
  // Both edges must lie beyond or on the same limit, so a rectangle that straddles a limit is not
  // outside.
  return (left >= r && right >= r) || (left <= l && right <= l) || (top <= t && bottom <= t) ||
         (top >= b && bottom >= b);
}

void CFRect::Inflate(float dx, float dy) {
  left -= dx;
  right += dx;
  top -= dy;
  bottom += dy;
}

float CFRect::Width() const { return std::fabs(right - left); }
float CFRect::Height() const { return std::fabs(bottom - top); }
// The width is made positive from left, so an unnormalized rectangle with right < left is flipped.
void CFRect::SetWidth(float w) { right = left + std::fabs(w); }
void CFRect::SetHeight(float h) { bottom = top + std::fabs(h); }

void CFRect::GetSize(CFPoint& size) const {
  size.x = Width();
  size.y = Height();
}

void CFRect::SetSize(float w, float h) {
  SetWidth(w);
  SetHeight(h);
}

void CFRect::GetTopLeft(CFPoint& pt) const {
  pt.x = left;
  pt.y = top;
}

// Keeps the signed width and height, so the anchor corner's orientation survives.
void CFRect::MoveTo(float x, float y) {
  float w = right - left;
  float h = bottom - top;
  left = x;
  top = y;
  right = x + w;
  bottom = y + h;
}

void CFRect::Normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

void CFRect::ConstrainLine() {
  float w = right - left;
  float h = bottom - top;
  float aw = std::fabs(w);
  float ah = std::fabs(h);
  // A zero height counts as ratio 3 and forces a horizontal line, and so does a zero-size
  // rectangle. Examples: width 100 and height 30 give 3.33 and a horizontal line. 30 by 100 gives
  // 0.3 and a vertical line. 100 by -80 gives 1.25 and a diagonal of 80 by -80.
  float ratio = ah == 0.0f ? 3.0f : aw / ah;
  float nw = w;
  float nh = h;
  if (ratio >= 2.0f) nh = 0.0f;
  if (ratio <= 0.5f) nw = 0.0f;
  if (ratio > 0.5f && ratio < 2.0f) {
    float m = std::min(aw, ah);
    nw = Sign(w, m);
    nh = Sign(h, m);
  }
  right = left + nw;
  bottom = top + nh;
}

void CFRect::ConstrainSquare() {
  float w = right - left;
  float h = bottom - top;
  // Both sides take the shorter length and each keeps its sign: 100 by -40 becomes 40 by -40.
  float m = std::min(std::fabs(w), std::fabs(h));
  right = left + Sign(w, m);
  bottom = top + Sign(h, m);
}

// ---- CMatrix3 ----

bool CMatrix3::IsIdentity() const {
  return m00 == 1.0f && m01 == 0.0f && m02 == 0.0f && m10 == 0.0f && m11 == 1.0f && m12 == 0.0f &&
         m20 == 0.0f && m21 == 0.0f;
}

// Same as Multiply: m is applied after this matrix.
void CMatrix3::Append(const CMatrix3& m) { Multiply(m); }

float CMatrix3::Determinant() const {
  return m00 * m11 * m22 + m01 * m12 * m20 + m02 * m10 * m21 - m02 * m11 * m20 -
         m01 * m10 * m22 - m00 * m12 * m21;
}

bool CMatrix3::IsInvertible() const {
  const float v[9] = {m00, m01, m02, m10, m11, m12, m20, m21, m22};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  float det = Determinant();
  return det != 0.0f && std::isfinite(det);
}

void CMatrix3::DivideBy(float s) {
  // Zero leaves the matrix as it was, which CreateInverse relies on for singular matrices.
  if (s == 0.0f) return;
  m00 /= s;
  m01 /= s;
  m02 /= s;
  m10 /= s;
  m11 /= s;
  m12 /= s;
  m20 /= s;
  m21 /= s;
  m22 /= s;
}

void CMatrix3::TransformPoint(CFPoint& pt) const { TransformPointTo(pt, nullptr); }

// x and y are read before writing, so dst may be null or equal to src; with null the result goes
// back into src.
CFPoint& CMatrix3::TransformPointTo(CFPoint& src, CFPoint* dst) const {
  float x = src.x;
  float y = src.y;
  CFPoint& out = dst ? *dst : src;
  out.x = x * m00 + y * m10 + m20;
  out.y = x * m01 + y * m11 + m21;
  return out;
}

void CMatrix3::TransformPointToInt(CFPoint& src, plat::POINT* out) const {
  if (out) {
    CFPoint t;
    TransformPointTo(src, &t);
    out->x = TruncToLong(t.x);
    out->y = TruncToLong(t.y);
  } else {
    TransformPointTo(src, nullptr);
  }
}

// Same affine map as TransformPointTo; the m02 and m12 column is ignored.
void CMatrix3::TransformPathPoint(PathPoint& pt) const {
  float x = pt.x;
  float y = pt.y;
  pt.x = x * m00 + y * m10 + m20;
  pt.y = x * m01 + y * m11 + m21;
}

// Only two corners are mapped. Under rotation or skew the result is not the bounding box;
// TransformRectBounds gives that.
void CMatrix3::TransformRect(CFRect& r) const {
  CFPoint lt{r.left, r.top};
  CFPoint rb{r.right, r.bottom};
  TransformPoint(lt);
  TransformPoint(rb);
  r = CFRect(lt.x, lt.y, rb.x, rb.y);
  r.Normalize();
}

// No normalizing here, so a mirror leaves right below left. With out given, r is left untouched.
void CMatrix3::TransformRectCorners(CFRect& r, plat::RECT* out) const {
  CFPoint lt{r.left, r.top};
  CFPoint rb{r.right, r.bottom};
  TransformPoint(lt);
  TransformPoint(rb);
  if (out) {
    out->left = TruncToLong(lt.x);
    out->top = TruncToLong(lt.y);
    out->right = TruncToLong(rb.x);
    out->bottom = TruncToLong(rb.y);
  } else {
    r = CFRect(lt.x, lt.y, rb.x, rb.y);
  }
}

// All four corners are mapped and their extremes taken, so the result encloses the transformed
// rectangle under any affine map.
void CMatrix3::TransformRectBounds(CFRect& r, plat::RECT* out) const {
  CFPoint q[4];
  TransformRectToQuad(r, q);
  float minx = q[0].x, maxx = q[0].x, miny = q[0].y, maxy = q[0].y;
  for (int i = 1; i < 4; ++i) {
    minx = std::min(minx, q[i].x);
    maxx = std::max(maxx, q[i].x);
    miny = std::min(miny, q[i].y);
    maxy = std::max(maxy, q[i].y);
  }
  if (out) {
    out->left = TruncToLong(minx);
    out->top = TruncToLong(miny);
    out->right = TruncToLong(maxx);
    out->bottom = TruncToLong(maxy);
  } else {
    r = CFRect(minx, miny, maxx, maxy);
  }
}

void CMatrix3::TransformRectToQuad(const CFRect& r, CFPoint quad[4]) const {
  CFPoint c[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  for (int i = 0; i < 4; ++i) TransformPointTo(c[i], &quad[i]);
}

std::unique_ptr<CMatrix3> CMatrix3::CreateInverse(bool* singular) const {
  float det = Determinant();
  auto q = std::make_unique<CMatrix3>();
  // The adjugate: element ij is the cofactor of element ji.
  q->m00 = m11 * m22 - m12 * m21;
  q->m01 = -(m01 * m22 - m02 * m21);
  q->m02 = m01 * m12 - m02 * m11;
  q->m10 = -(m10 * m22 - m12 * m20);
  q->m11 = m00 * m22 - m02 * m20;
  q->m12 = -(m00 * m12 - m02 * m10);
  q->m20 = m10 * m21 - m11 * m20;
  q->m21 = -(m00 * m21 - m01 * m20);
  q->m22 = m00 * m11 - m01 * m10;
  q->DivideBy(det);
  if (singular) {
    // An inverse that overflows is no more usable than none.
    bool finite = IsInvertible();
    const float v[9] = {q->m00, q->m01, q->m02, q->m10, q->m11, q->m12, q->m20, q->m21, q->m22};
    for (float f : v) finite = finite && std::isfinite(f);
    *singular = !finite;
  }
  return q;
}

// Maps (0,0) and (0,d) through the inverse and measures the gap, so translation drops out. Under a
// uniform scale of 2, d = 15 gives 7.5.
float CMatrix3::InverseLength(float d) const {
  bool singular = false;
  auto inv = CreateInverse(&singular);
  if (singular) return std::fabs(d);
  CFPoint a{0.0f, 0.0f};
  CFPoint b{0.0f, d};
  inv->TransformPoint(a);
  inv->TransformPoint(b);
  float dx = a.x - b.x;
  float dy = a.y - b.y;
  return std::fabs(std::sqrt(dx * dx + dy * dy));
}

// ---- Builders ----

std::unique_ptr<CMatrix3> MakeRotateMatrixAt(float cx, float cy, float angle) {
  double rad = DegToRad(angle);
  double s = std::sin(rad);
  double c = std::cos(rad);
  // Exact values at plus or minus 90 and 180 degrees keep right-angle turns free of the residues
  // the approximate pi leaves.
  if (angle == 90.0f) {
    s = 1.0;
    c = 0.0;
  } else if (angle == -90.0f) {
    s = -1.0;
    c = 0.0;
  } else if (angle == 180.0f || angle == -180.0f) {
    s = 0.0;
    c = -1.0;
  }
  auto m = std::make_unique<CMatrix3>();
  m->m00 = float(c);
  m->m01 = float(s);
  m->m10 = float(-s);
  m->m11 = float(c);
  // The translation keeps (cx, cy) fixed: cx*c - cy*s + (1-c)*cx + cy*s = cx.
  m->m20 = float((1.0 - c) * cx + cy * s);
  m->m21 = float((1.0 - c) * cy - cx * s);
  return m;
}

std::unique_ptr<CMatrix3> MakeRotateMatrix(float x1, float y1, float x2, float y2, float angle) {
  float cx = (x1 + x2) / 2.0f;
  float cy = (y1 + y2) / 2.0f;
  return MakeRotateMatrixAt(cx, cy, angle);
}

std::unique_ptr<CMatrix3> MakeSkewMatrix(float x1, float y1, float x2, float y2, float angleX,
                                         float angleY) {
  float cx = (x1 + x2) / 2.0f;
  float cy = (y1 + y2) / 2.0f;
  double tx = std::tan(DegToRad(angleX));
  double ty = std::tan(DegToRad(angleY));
  auto m = std::make_unique<CMatrix3>();
  // The result is x' = x + tx*(y - cy) and y' = y + ty*(x - cx), so the centre stays in place.
  m->m10 = float(tx);
  m->m20 = float(-cy * tx);
  m->m01 = float(ty);
  m->m21 = float(-cx * ty);
  return m;
}

std::unique_ptr<CMatrix3> MakeMirrorMatrix(float x1, float y1, float x2, float y2, int horizontal,
                                           int vertical) {
  float cx = (x1 + x2) / 2.0f;
  float cy = (y1 + y2) / 2.0f;
  float sx = horizontal ? -1.0f : 1.0f;
  float sy = vertical ? -1.0f : 1.0f;
  auto m = std::make_unique<CMatrix3>();
  m->m00 = sx;
  m->m11 = sy;
  // When mirrored, x' = -x + 2*cx, so the centre stays fixed.
  m->m20 = (1.0f - sx) * cx;
  m->m21 = (1.0f - sy) * cy;
  return m;
}
