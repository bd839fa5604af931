// Characters on a circle: the shared cell placement, caret and page of the
// curved kinds, the arc and the arch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/geomutil.h"
#include "model/patharc.h"
#include "model/services.h"
#include "platform/bytes.h"
#include "platform/dc.h"
#include "text/arrange.h"
#include "text/boxarray.h"
#include "text/textattr.h"

namespace {

constexpr float kPi = 3.1415926f;
constexpr float kTwoPi = 6.283185f;
// The slightly larger turn is used only by handle hit-testing and handle moves; layout and drawing
// use kTwoPi.
constexpr float kTwoPiHandle = 6.2831852f;

bool Finite(float v) { return std::isfinite(v); }

// The smallest a + k * period (k a whole number) at or above `floor`, without
// a loop: huge differences cost nothing.
float RaiseTo(float a, float floor, float period) {
  if (a >= floor) return a;
  // Example with period 6.283: a = -1 and floor = 0 give d = 5.283, so the result is 5.283. The
  // last guard catches rounding that would land just below floor.
  float d = std::fmod(a - floor, period);  // in (-period, 0]
  if (d < 0.0f) d += period;
  const float r = floor + d;
  return r >= floor ? r : floor;
}

// The largest a - k * period at or below `ceiling`.
float LowerTo(float a, float ceiling, float period) {
  if (a <= ceiling) return a;
  // Example: a = 7 and ceiling = 0 give d = 0.717 - 6.283 = -5.566, which is at or below the
  // ceiling.
  float d = std::fmod(a - ceiling, period);  // in [0, period)
  if (d > 0.0f) d -= period;
  const float r = ceiling + d;
  return r <= ceiling ? r : ceiling;
}

// Text matrix then view matrix; the identity when neither.
CMatrix3 Through(const CMatrix3* text, const CMatrix3* view) {
  CMatrix3 m;
  if (text) m = *text;
  if (view) m.Multiply(*view);
  return m;
}

// XOR mode with the shared handle pen and no brush for a scope.
class HandleScope {
 public:
  explicit HandleScope(plat::DC* dc) : dc_(dc) {
    // The old mode, pen and brush are kept so that the destructor can restore them. In not-XOR
    // mode, drawing the same handles a second time erases them.
    rop_ = dc->SetROP2(plat::R2_NOTXORPEN);
    pen_ = SharedTools().handlePen ? dc->SelectObject(SharedTools().handlePen) : nullptr;
    brush_ = dc->SelectObject(static_cast<plat::HBRUSH>(plat::GetStockObject(plat::NULL_BRUSH)));
  }
  ~HandleScope() {
    dc_->SelectObject(brush_);
    // The old pen is put back only when a shared pen was selected in its place.
    if (pen_) dc_->SelectObject(pen_);
    dc_->SetROP2(rop_);
  }
  HandleScope(const HandleScope&) = delete;
  HandleScope& operator=(const HandleScope&) = delete;

  void Square(const CMatrix3& m, CFPoint p) {
    // p is in text units; the matrix takes it to device coordinates before truncation.
    m.TransformPoint(p);
    DrawHandleSquare(dc_, TruncToLong(p.x), TruncToLong(p.y), 3);
  }

 private:
  plat::DC* dc_;
  int rop_;
  plat::HPEN pen_;
  plat::HBRUSH brush_;
};

void DrawCircleArc(plat::DC* dc, const CMatrix3& m, CFPoint c, float r, float a0, float a1) {
  // The circle's bounding square plus the two angles describe the arc. Nothing is drawn when no
  // point list comes back.
  std::unique_ptr<CPathPointList> arc = MakeArcPointList(c.x - r, c.y - r, c.x + r, c.y + r, a0, a1);
  if (arc) arc->DrawOutlineWith(dc, &m);
}

bool NearPoint(CFPoint p, const CMatrix3* m, float x, float y, double tol) {
  if (m) m->TransformPoint(p);
  // A square tolerance test: each axis is checked on its own, so diagonal corners count as near.
  // Only the handle is transformed; x and y are used as given.
  return std::fabs(double(x) - p.x) <= tol && std::fabs(double(y) - p.y) <= tol;
}

}  // namespace

// --- Shared -------------------------------------------------------------------

bool CCurveArrange::ParseNumber(const std::string& text, float& out) {
  const char* s = text.c_str();
  char* end = nullptr;
  // strtof skips leading blanks. "12.5 " is accepted, while "12a", "" and "inf" are rejected: the
  // first by the trailing check, the second by end == s, the third by Finite.
  const float v = std::strtof(s, &end);
  if (end == s || !Finite(v)) return false;
  while (*end == ' ') ++end;
  if (*end != '\0') return false;
  out = v;
  return true;
}

void CCurveArrange::SetNumber(CWindowServices* page, std::uint32_t id, float v) {
  char text[64];
  // One decimal only, so 45.04 shows as "45.0" and reads back as 45.
  std::snprintf(text, sizeof text, "%.1f", double(v));
  page->SetItemText(id, text);
}

CCurveArrange::CCurveArrange(std::uint8_t kindByte) : CTextArrange(kindByte) {
  // Gives the caret and placement a height before the first layout sets tallest from real
  // characters.
  tallest = DefaultTextAttr().sizeY;
}

std::unique_ptr<CMatrix3> CCurveArrange::CellMatrix(const CBoxChar& c, float lower) const {
  const float ratio = c.advanceRatio;
  CMatrix3 t;
  const bool upsideDown = (flags & ARRF_UPSIDE_DOWN) != 0;
  // This 180-degree turn maps the cell (0,0)-(1024r,1024) onto itself, taking x to 1024r - x and y
  // to 1024 - y.
  if (upsideDown) t = CMatrix3(-1, 0, 0, -1, 1024.0f * ratio, 1024.0f);
  float dy;
  // Example with sizeY 20, c.y 50 and tallest 30. Placement 0 gives dy 30, so the cell spans
  // 30..50. Placement 2 gives 50..70. Placement 3 gives 40..60. Placement 1 gives 45..65.
  switch (flags & ARRF_PLACEMENT) {
    case 2: dy = c.y; break;
    case 3: dy = c.y - c.sizeY / 2.0f; break;
    case 1: dy = upsideDown ? c.y - tallest : c.y - c.sizeY + tallest / 2.0f; break;
    default: dy = upsideDown ? c.y - tallest : c.y - c.sizeY; break;
  }
  // Centres the cell horizontally on c.x: sizeX 20, ratio 1 and x 100 give a cell from 90 to 110.
  const CMatrix3 p(c.sizeX / 1024.0f, 0, 0, c.sizeY / 1024.0f, c.x - c.sizeX * ratio / 2.0f,
                   dy - lower);
  t.Multiply(p);
  return std::make_unique<CMatrix3>(t);
}

std::unique_ptr<CMatrix3> CCurveArrange::CircleCharMatrix(const CBoxChar& c, CFPoint centre) const {
  std::unique_ptr<CMatrix3> m = CellMatrix(c, 0.0f);
  // phi is a quarter turn less than the direction from the centre to the character. The matrix
  // below rotates by phi about (c.x, c.y), which stays fixed. A character whose direction is
  // exactly a quarter turn gets phi 0 and stays unturned.
  const float phi = 1.5707963f - VectorAngle(centre.x, centre.y, c.x, c.y);
  const float s = std::sin(phi), co = std::cos(phi);
  const CMatrix3 r(co, s, -s, co, (1.0f - co) * c.x + s * c.y, (1.0f - co) * c.y - s * c.x);
  m->Multiply(r);
  return m;
}

std::unique_ptr<CMatrix3> CCurveArrange::GetCharMatrixAt(int index) const {
  // A negative index stands for the caret in empty text, which uses the default character's
  // matrix.
  if (index < 0) return GetCharMatrix(nullptr);
  const CBoxChar* c = items ? items->CharAt(index) : nullptr;
  return c ? GetCharMatrix(c) : nullptr;
}

void CCurveArrange::PlaceChar(CBoxChar* c) {
  if (!c) return;
  // Each curve kind supplies the matrix. When it is null, the old box is kept.
  std::unique_ptr<CMatrix3> m = GetCharMatrix(c);
  if (!m) return;
  // The box is the bounding rectangle of the turned cell, so it grows with the turn.
  CFRect cell(0.0f, 0.0f, 1024.0f * c->advanceRatio, 1024.0f);
  m->TransformRectBounds(cell);
  c->box = cell;
}

void CCurveArrange::PlaceChar(int index) {
  if (items) PlaceChar(items->CharAt(index));
}

CFPoint CCurveArrange::GetCaretLine(int index, int side, CFPoint* p1, CFPoint* p2) {
  if (index < 0) index = NextCharIndex(-1);
  const CBoxChar* c = items ? items->CharAt(index) : nullptr;
  std::unique_ptr<CMatrix3> m = c ? GetCharMatrix(c) : GetCharMatrix(nullptr);
  // Side 1 (before) uses the cell's left edge, x 0. Side 0 (after) uses its right edge, x 1024 *
  // ratio. Without a character, the left edge of the default cell is used.
  const float x = side || !c ? 0.0f : 1024.0f * c->advanceRatio;
  CFPoint a{x, 0.0f}, b{x, 1024.0f};
  if (m) {
    m->TransformPoint(a);
    m->TransformPoint(b);
  }
  if (p1) *p1 = a;
  if (p2) *p2 = b;
  // The returned point is the cell's y 0 end of the caret line.
  return a;
}

// Width and height are ignored; the caret is the left edge of the default character's cell.
void CCurveArrange::GetDefaultCaret(CFPoint* p1, CFPoint* p2, float, float) {
  std::unique_ptr<CMatrix3> m = GetCharMatrix(nullptr);
  CFPoint a{0.0f, 0.0f}, b{0.0f, 1024.0f};
  if (m) {
    m->TransformPoint(a);
    m->TransformPoint(b);
  }
  if (p1) *p1 = a;
  if (p2) *p2 = b;
}

int CCurveArrange::SideAtPoint(int index, float x, float y) {
  const CBoxChar* c = items ? items->CharAt(index) : nullptr;
  if (!c) return 1;
  std::unique_ptr<CMatrix3> m = GetCharMatrix(c);
  // A missing character or a matrix that cannot be inverted counts as "before".
  if (!m || !m->IsInvertible()) return 1;
  CFPoint p{x, y};
  m->CreateInverse()->TransformPoint(p);
  // After the inverse, the point is in cell units. With ratio 1, x below 512 (the left half) means
  // before the character.
  return p.x < 512.0f * c->advanceRatio ? 1 : 0;
}

int CCurveArrange::CaretFromPoint(int index, float x, float y, CFPoint* p1, CFPoint* p2) {
  // index is the character already hit; only the side is worked out here, and the caret line is
  // filled for it.
  const int side = SideAtPoint(index, x, y);
  GetCaretLine(index, side, p1, p2);
  return side;
}

int CCurveArrange::NavigateKey(std::uint32_t key, int index, int* side) {
  // The caret is a character index plus a side: 1 for before it, 0 for after it.
  int s = side ? *side : 1;
  int result = index;
  switch (key) {
    case NAV_END: {
      int last = -1;
      // Walks the whole chain to find the last character. With empty text, the result is -1 with
      // side 0.
      for (int k = NextCharIndex(-1); k >= 0; k = NextCharIndex(k)) last = k;
      result = last;
      s = 0;
      break;
    }
    case NAV_HOME:
      result = NextCharIndex(-1);
      s = 1;
      break;
    case NAV_LEFT:
      // Left from "before" moves to before the previous character (-1 at the start). Left from
      // "after" only switches to "before" on the same character.
      if (s)
        result = PrevCharIndex(index);
      else
        s = 1;
      break;
    case NAV_RIGHT:
      // Right from "before" switches to "after" on the same character. Right from "after" moves to
      // after the next character.
      if (s)
        s = 0;
      else
        result = NextCharIndex(index);
      break;
    // Up, down and other keys leave the caret where it is.
    default:
      break;
  }
  if (side) *side = s;
  return result;
}

CWindowServices* CCurveArrange::CreatePage(CWindowServices* parent) {
  if (!parent) return nullptr;
  const std::uint32_t id = GetPageId();
  CWindowServices* page = parent->CreateChildDialog(id);
  if (!page) return nullptr;
  // The page is sized to its own client area and placed at the parent's origin. The parent, not
  // the page, takes the title.
  page->MoveWindow(0, 0, page->GetClientRect().right, page->GetClientRect().bottom);
  page->Show(true);
  parent->SetText(PageTitle());
  // FillPage checks this tag to tell whether the page shown belongs to this kind.
  page->SetUserData(std::intptr_t(id));
  return page;
}

void CCurveArrange::SetPageTitle(CWindowServices* page) {
  if (page) page->SetText(PageTitle());
}

void CCurveArrange::FillPage(CWindowServices* parent) {
  CWindowServices* page = parent ? parent->GetFirstChild() : nullptr;
  // Does nothing unless the first child is a page created for this kind's id.
  if (!page || page->GetUserData() != std::intptr_t(GetPageId())) return;
  // This order matches the placement values 0 to 3, the same mapping ReadPage uses; the control
  // ids themselves are not in that order.
  static const std::uint32_t radios[4] = {IDC_ARR_PLACE_ON, IDC_ARR_PLACE_CENTRED,
                                          IDC_ARR_PLACE_HANG, IDC_ARR_PLACE_MIDDLE};
  const int placement = flags & ARRF_PLACEMENT;
  for (int i = 0; i < 4; ++i) page->CheckItem(radios[i], i == placement);
  page->CheckItem(IDC_ARR_FIT, (flags & ARRF_FIT) != 0);
  page->CheckItem(IDC_ARR_UPSIDE_DOWN, (flags & ARRF_UPSIDE_DOWN) != 0);
  page->CheckItem(IDC_ARR_REVERSE, (flags & ARRF_REVERSE) != 0);
  FillFields(page);
}

int CCurveArrange::ReadPage(CWindowServices* page) {
  if (!page) return 0;
  // The radio button rewrites the whole word; the boxes add their bits.
  std::uint16_t f = 0;
  // With no radio button checked, or only "on the line", placement is 0.
  if (page->IsItemChecked(IDC_ARR_PLACE_CENTRED))
    f = 1;
  else if (page->IsItemChecked(IDC_ARR_PLACE_HANG))
    f = 2;
  else if (page->IsItemChecked(IDC_ARR_PLACE_MIDDLE))
    f = 3;
  if (page->IsItemChecked(IDC_ARR_FIT)) f |= ARRF_FIT;
  if (page->IsItemChecked(IDC_ARR_UPSIDE_DOWN)) f |= ARRF_UPSIDE_DOWN;
  if (page->IsItemChecked(IDC_ARR_REVERSE)) f |= ARRF_REVERSE;
  // Any other bit of flags, such as ARRF_TURN_ALONG, is dropped here.
  flags = f;
  ReadFields(page);
  return 1;
}

void CCurveArrange::LayoutOnCircle(CFPoint centre, float radius, float a0, float a1) {
  if (!items) return;
  // Nothing can be placed on a circle without a usable radius or angles.
  if (!Finite(radius) || radius <= 0.0f || !Finite(centre.x) || !Finite(centre.y) || !Finite(a0) ||
      !Finite(a1))
    return;
  // Makes the sweep run forward from a0: a0 3 and a1 1 give a1 7.283.
  a1 = RaiseTo(a1, a0, kTwoPi);
  const float circumference = 2.0f * radius * kPi;
  // Reset so that it ends as the tallest of the characters laid out below.
  tallest = 0.0f;
  // Characters with no advance ratio yet are measured first so their widths are known below.
  for (CBoxItem* item : items->Items())
    if (item->IsChar() && static_cast<CBoxChar*>(item)->advanceRatio == 0.0f)
      static_cast<CBoxChar*>(item)->Measure(kind);

  float gap = 0.0f;
  if (flags & ARRF_FIT) {
    int n = 0;
    float sum = 0.0f, prev = 0.0f;
    for (CBoxItem* item : items->Items()) {
      if (!item->IsChar()) continue;
      const auto* c = static_cast<CBoxChar*>(item);
      const float w = c->sizeX * c->advanceRatio;
      // Sums the centre-to-centre distances between neighbours: half of each one's width plus half
      // of the next one's.
      if (n > 0) sum += prev / 2.0f + w / 2.0f;
      prev = w;
      ++n;
    }
    // Spreads the leftover arc length over the n - 1 gaps. For three characters 10 wide on an arc
    // 100 long, sum is 20 and the gap is 40. With fewer than two characters, the gap stays 0.
    if (n > 1) gap = ((a1 - a0) * radius - sum) / float(n - 1);
  }

  const bool reverse = (flags & ARRF_REVERSE) != 0;
  // In reverse, the characters start at a1 and walk back toward a0.
  float angle = reverse ? a1 : a0;
  float d = 0.0f, boxGap = 0.0f;
  bool first = true;
  for (CBoxItem* item : items->Items()) {
    // Control items take no room. A box-gap code sets the extra distance between all later
    // neighbours until the next such code.
    if (item->IsCode()) {
      const auto* code = static_cast<CBoxCode*>(item);
      if (code->code == BOXC_BOX_GAP) boxGap = code->FloatValue();
      continue;
    }
    auto* c = static_cast<CBoxChar*>(item);
    tallest = std::max(tallest, c->sizeY);
    const float w = c->sizeX * c->advanceRatio;
    if (!first) {
      d += w / 2.0f + gap;
      // Arc length to angle, which equals d / radius. With radius 50 and d 31.4, the turn is about
      // 0.628 radians.
      const float turn = d / circumference * 2.0f * kPi;
      angle += reverse ? -turn : turn;
    }
    c->x = centre.x + radius * std::cos(angle);
    // y is subtracted, so when y grows downward, larger angles go counter-clockwise; PointAt uses
    // the same rule.
    c->y = centre.y - radius * std::sin(angle);
    // Every pair of neighbours is a box gap apart, the first pair too.
    d = boxGap + w / 2.0f;
    first = false;
    // Marks each placed character as moved; control items are skipped.
    c->flags |= BOXF_MOVED;
  }
}

// --- Arc ----------------------------------------------------------------------

CArcArrange::CArcArrange() : CCurveArrange(ARR_ARC) { tallest = 0.0f; }

CArcArrange::CArcArrange(float x1, float y1, float x2, float y2, CMatrix3* m, CBoxArray* it)
    : CCurveArrange(ARR_ARC) {
  matrix = m;
  items = it;
  flags = ARRF_FIT;
  // The radius comes from the dragged rectangle and the centre sits midway across it. ARRF_FIT is
  // always on.
  radius = ArcCircleFromRect(x1, y1, x2, y2);
  centre.x = (x1 + x2) / 2.0f;
  // When the drag does not go down, the centre is one radius before y1 and the sweep runs from
  // (x1, y1) to (x2, y1). Otherwise the centre is one radius past y1 and the sweep runs from (x2,
  // y2) to (x1, y2), reversed.
  if (y2 <= y1) {
    centre.y = y1 - radius;
    start = VectorAngle(centre.x, centre.y, x1, y1);
    end = VectorAngle(centre.x, centre.y, x2, y1);
  } else {
    flags |= ARRF_REVERSE;
    centre.y = y1 + radius;
    start = VectorAngle(centre.x, centre.y, x2, y2);
    end = VectorAngle(centre.x, centre.y, x1, y2);
  }
}

std::unique_ptr<CArcArrange> CArcArrange::FromRecord(const std::uint8_t* rec, std::size_t available) {
  // The kind byte at 5 is not read; the constructor always sets ARR_ARC.
  if (!rec || available < kRecordSize || rec[0] != '5') return nullptr;
  const std::uint32_t length = plat::GetU32(rec + 1);
  // The stated length must cover the whole arc record and fit in the bytes given.
  if (length < kRecordSize || length > available) return nullptr;
  auto a = std::make_unique<CArcArrange>();
  a->radius = plat::GetF32(rec + 6);
  a->centre.x = plat::GetF32(rec + 10);
  a->centre.y = plat::GetF32(rec + 14);
  a->start = plat::GetF32(rec + 18);
  a->end = plat::GetF32(rec + 22);
  a->flags = plat::GetU16(rec + 26);
  // Not used by the arc code; read only so WriteRecord can write it back.
  a->reserved = plat::GetU32(rec + 28);
  a->tallest = plat::GetF32(rec + 32);
  if (!Finite(a->radius) || !Finite(a->centre.x) || !Finite(a->centre.y) || !Finite(a->start) ||
      !Finite(a->end) || !Finite(a->tallest))
    return nullptr;
  return a;
}

std::uint32_t CArcArrange::WriteRecord(plat::HGLOBAL* out) {
  if (out) *out = 0;
  // The block is 10 bytes longer than the record, and the record's own length is written as 36.
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, kRecordSize + 10);
  if (!h) return 0;
  {
    plat::GlobalLockGuard g(h);
    std::uint8_t* p = g.bytes();
    p[0] = '5';
    plat::PutU32(p + 1, kRecordSize);
    p[5] = ARR_ARC;
    plat::PutF32(p + 6, radius);
    plat::PutF32(p + 10, centre.x);
    plat::PutF32(p + 14, centre.y);
    plat::PutF32(p + 18, start);
    plat::PutF32(p + 22, end);
    plat::PutU16(p + 26, flags);
    plat::PutU32(p + 28, reserved);
    plat::PutF32(p + 32, tallest);
  }
  // Without an out pointer, the block is freed but the length is still returned. On allocation
  // failure, 0 is returned and *out stays 0.
  if (out)
    *out = h;
  else
    plat::GlobalFree(h);
  return kRecordSize;
}

CFPoint CArcArrange::PointAt(float a) const {
  return CFPoint{centre.x + radius * std::cos(a), centre.y - radius * std::sin(a)};
}

std::unique_ptr<CMatrix3> CArcArrange::GetCharMatrix(const CBoxChar* item) const {
  if (item) return CircleCharMatrix(*item, centre);
  // With no character, a character of the default size stands at the arc's end point
  // (DefaultOrigin) and is turned like a laid-out one.
  CBoxChar def;
  const CTextAttr& d = DefaultTextAttr();
  def.sizeX = d.sizeX;
  def.sizeY = d.sizeY;
  const CFPoint o = DefaultOrigin();
  def.x = o.x;
  def.y = o.y;
  return CircleCharMatrix(def, centre);
}

void CArcArrange::Layout(int) {
  if (!Finite(start) || !Finite(end)) return;
  // The normalised end is stored, so start <= end < start + 2π after each layout.
  end = RaiseTo(end, start, kTwoPi);
  LayoutOnCircle(centre, radius, start, end);
}

void CArcArrange::DrawHandles(plat::DC* dc, const CMatrix3* viewMatrix) {
  if (!dc) return;
  const CMatrix3 m = Through(matrix, viewMatrix);
  HandleScope scope(dc);
  DrawCircleArc(dc, m, centre, radius, start, end);
  scope.Square(m, PointAt(start));
  scope.Square(m, PointAt(end));
  // The middle handle uses MidAngle here, while HitTestHandle uses the plain average of start and
  // end.
  scope.Square(m, PointAt(MidAngle(start, end)));
}

int CArcArrange::HitTestHandle(CViewServices* view, float x, float y, int* handle) {
  // The tolerance is three pixels expressed in the view's units, or three units without a view.
  const double tol = 3.0 * (view ? view->GetUnitsPerPixel() : 1.0);
  // Handle numbers: 1 middle (rotate), 2 start, 3 end, and 4 for anywhere else on the arc (bend).
  // The first one hit wins.
  const CFPoint points[3] = {PointAt((start + end) / 2.0f), PointAt(start), PointAt(end)};
  for (int i = 0; i < 3; ++i) {
    if (NearPoint(points[i], matrix, x, y, tol)) {
      if (handle) *handle = i + 1;
      return 1;
    }
  }
  // On the arc between the ends: the bend handle.
  CFPoint p{x, y};
  if (matrix && !matrix->IsIdentity()) {
    if (!matrix->IsInvertible()) return 0;
    matrix->CreateInverse()->TransformPoint(p);
  }
  float a = VectorAngle(centre.x, centre.y, p.x, p.y);
  if (!Finite(a) || !Finite(start) || !Finite(end)) return 0;
  // Brings the angle to at most end, then to at least start. With start 0 and end 1.5, 7.0 becomes
  // 0.717, which is on the sweep. 6.0 becomes -0.283 and then 6.0 again, which is off the sweep.
  a = LowerTo(a, end, kTwoPiHandle);
  a = RaiseTo(a, start, kTwoPiHandle);
  if (a > start && a < end) {
    const CFPoint on = PointAt(a);
    if (PointDistance(on.x, on.y, p.x, p.y) < tol) {
      if (handle) *handle = 4;
      return 1;
    }
  }
  return 0;
}

int CArcArrange::MoveHandle(std::uint32_t, int handle, float x, float y, const CFPoint* point) {
  const CFPoint target = point ? *point : CFPoint{x, y};
  switch (handle) {
    case 1: {
      // Turns both ends by the same amount so that the middle angle follows the target; the sweep
      // and radius stay.
      const float turn = VectorAngle(centre.x, centre.y, target.x, target.y) - (start + end) / 2.0f;
      start += turn;
      end += turn;
      break;
    }
    // Ends move only in angle; the radius and centre stay.
    case 2: start = VectorAngle(centre.x, centre.y, target.x, target.y); break;
    case 3: end = VectorAngle(centre.x, centre.y, target.x, target.y); break;
    case 4: {
      const CFPoint a = PointAt(start), b = PointAt(end);
      CFPoint c;
      // A new circle through both old end points and the target; the end points stay where they
      // were on the page.
      const float r = CircleFromThreePoints(a.x, a.y, target.x, target.y, b.x, b.y, &c);
      radius = r;
      centre = c;
      start = VectorAngle(c.x, c.y, a.x, a.y);
      end = RaiseTo(VectorAngle(c.x, c.y, b.x, b.y), start, kTwoPiHandle);
      const float dragged = RaiseTo(VectorAngle(c.x, c.y, target.x, target.y), start, kTwoPiHandle);
      // When the target lies beyond end, swapping makes the sweep from start to end (after Layout
      // raises end) run through the target.
      if (dragged > end) std::swap(start, end);
      break;
    }
    default: return 0;
  }
  // Keeps the sweep within one turn: start 0 and end 7 become start 0 and end 0.717.
  if (end - start > kTwoPiHandle) end -= kTwoPi;
  return 1;
}

void CArcArrange::OffsetBy(float dx, float dy) {
  // Only the centre moves; radius and angles keep the arc's shape.
  centre.x += dx;
  centre.y += dy;
}

void CArcArrange::FillFields(CWindowServices* page) {
  // Angles are shown in degrees with one decimal: π/2 shows as "90.0".
  SetNumber(page, IDC_ARC_START, start * 180.0f / kPi);
  SetNumber(page, IDC_ARC_END, end * 180.0f / kPi);
  SetNumber(page, IDC_ARC_RADIUS, radius);
}

void CArcArrange::ReadFields(CWindowServices* page) {
  float v = 0.0f;
  // A radius that is not positive is ignored. Any field that does not parse keeps its old value.
  if (ParseNumber(page->GetItemText(IDC_ARC_RADIUS), v) && v > 0.0f) radius = v;
  if (ParseNumber(page->GetItemText(IDC_ARC_START), v)) start = v * kPi / 180.0f;
  if (ParseNumber(page->GetItemText(IDC_ARC_END), v)) end = v * kPi / 180.0f;
}

// --- Arch ---------------------------------------------------------------------

CArchArrange::CArchArrange() : CCurveArrange(ARR_ARCH) {}

CArchArrange::CArchArrange(float x1, float y1, float x2, float y2, CMatrix3* m, CBoxArray* it)
    : CCurveArrange(ARR_ARCH) {
  matrix = m;
  items = it;
  flags = ARRF_FIT;
  // The ends sit on the lower edge of the drag (the larger y) and the apex sits midway on the
  // other edge. Example: (0,10)-(100,40) gives ends (0,40) and (100,40) and apex (50,10), reversed
  // because y2 > y1.
  const float base = std::max(y1, y2);
  endA = CFPoint{x1, base};
  endB = CFPoint{x2, base};
  apex = CFPoint{(x1 + x2) / 2.0f, std::min(y1, y2)};
  if (y2 > y1) flags |= ARRF_REVERSE;
}

std::unique_ptr<CArchArrange> CArchArrange::FromRecord(const std::uint8_t* rec,
                                                       std::size_t available) {
  // Bytes 32 to 35 are not read. The kind comes from the constructor, as for the arc.
  if (!rec || available < kRecordSize || rec[0] != '6') return nullptr;
  const std::uint32_t length = plat::GetU32(rec + 1);
  if (length < kRecordSize || length > available) return nullptr;
  auto a = std::make_unique<CArchArrange>();
  a->endA = CFPoint{plat::GetF32(rec + 6), plat::GetF32(rec + 10)};
  a->endB = CFPoint{plat::GetF32(rec + 14), plat::GetF32(rec + 18)};
  a->apex = CFPoint{plat::GetF32(rec + 22), plat::GetF32(rec + 26)};
  a->flags = plat::GetU16(rec + 30);
  a->tallest = plat::GetF32(rec + 36);
  for (float v : {a->endA.x, a->endA.y, a->endB.x, a->endB.y, a->apex.x, a->apex.y, a->tallest})
    if (!Finite(v)) return nullptr;
  return a;
}

std::uint32_t CArchArrange::WriteRecord(plat::HGLOBAL* out) {
  if (out) *out = 0;
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, kRecordSize + 10);
  if (!h) return 0;
  {
    plat::GlobalLockGuard g(h);
    std::uint8_t* p = g.bytes();
    p[0] = '6';
    plat::PutU32(p + 1, kRecordSize);
    p[5] = ARR_ARCH;
    plat::PutF32(p + 6, endA.x);
    plat::PutF32(p + 10, endA.y);
    plat::PutF32(p + 14, endB.x);
    plat::PutF32(p + 18, endB.y);
    plat::PutF32(p + 22, apex.x);
    plat::PutF32(p + 26, apex.y);
    plat::PutU16(p + 30, flags);
    plat::PutU32(p + 32, 0);
    plat::PutF32(p + 36, tallest);
  }
  if (out)
    *out = h;
  else
    plat::GlobalFree(h);
  return kRecordSize;
}

float CArchArrange::Circle(CFPoint* c) const {
  return CircleFromThreePoints(endA.x, endA.y, apex.x, apex.y, endB.x, endB.y, c);
}

// The circle is worked out again on every call from the three points. A default character stands
// at end A.
std::unique_ptr<CMatrix3> CArchArrange::GetCharMatrix(const CBoxChar* item) const {
  CFPoint c;
  Circle(&c);
  if (item) return CircleCharMatrix(*item, c);
  CBoxChar def;
  const CTextAttr& d = DefaultTextAttr();
  def.sizeX = d.sizeX;
  def.sizeY = d.sizeY;
  def.x = endA.x;
  def.y = endA.y;
  return CircleCharMatrix(def, c);
}

void CArchArrange::Layout(int) {
  CFPoint c;
  const float r = Circle(&c);
  // The sweep runs over the top of the arch: from the end on its left as
  // seen from the centre.
  float a0, a1;
  // When the apex's y is past the ends' y, the sweep runs from A to B; otherwise it runs from B to
  // A. LayoutOnCircle then raises the second angle above the first.
  if (apex.y > endA.y) {
    a0 = VectorAngle(c.x, c.y, endA.x, endA.y);
    a1 = VectorAngle(c.x, c.y, endB.x, endB.y);
  } else {
    a0 = VectorAngle(c.x, c.y, endB.x, endB.y);
    a1 = VectorAngle(c.x, c.y, endA.x, endA.y);
  }
  LayoutOnCircle(c, r, a0, a1);
}

void CArchArrange::DrawHandles(plat::DC* dc, const CMatrix3* viewMatrix) {
  if (!dc) return;
  const CMatrix3 m = Through(matrix, viewMatrix);
  HandleScope scope(dc);
  CFPoint c;
  const float r = Circle(&c);
  float a0 = VectorAngle(c.x, c.y, endA.x, endA.y), a1 = VectorAngle(c.x, c.y, endB.x, endB.y);
  // Same choice of angles as Layout, so the arc drawn is the arc laid out.
  if (apex.y <= endA.y) std::swap(a0, a1);
  if (Finite(a0) && Finite(a1)) DrawCircleArc(dc, m, c, r, a0, RaiseTo(a1, a0, kTwoPi));
  scope.Square(m, endA);
  scope.Square(m, endB);
  // Handle numbers: 1 end A, 2 end B, 3 apex.
  scope.Square(m, apex);
}

int CArchArrange::HitTestHandle(CViewServices* view, float x, float y, int* handle) {
  const double tol = 3.0 * (view ? view->GetUnitsPerPixel() : 1.0);
  const CFPoint points[3] = {endA, endB, apex};
  for (int i = 0; i < 3; ++i) {
    if (NearPoint(points[i], matrix, x, y, tol)) {
      if (handle) *handle = i + 1;
      return 1;
    }
  }
  // A miss sets the handle to -1, unlike the arc, which leaves it as it was.
  if (handle) *handle = -1;
  return 0;
}

int CArchArrange::MoveHandle(std::uint32_t, int handle, float x, float y, const CFPoint*) {
  switch (handle) {
    case 1:
      // Dragging one end mirrors the other across the apex's x at the same height, so the arch
      // stays level and symmetric. With apex x 50, dragging A to (10,45) puts B at (90,45).
      endA = CFPoint{x, y};
      endB = CFPoint{2.0f * apex.x - x, y};
      return 1;
    case 2:
      endB = CFPoint{x, y};
      endA = CFPoint{2.0f * apex.x - x, y};
      return 1;
    // The apex moves only up or down, and the point argument is ignored.
    case 3: apex.y = y; return 1;
    default: return 0;
  }
}

void CArchArrange::OffsetBy(float dx, float dy) {
  for (CFPoint* p : {&endA, &endB, &apex}) {
    p->x += dx;
    p->y += dy;
  }
}

void CArchArrange::FillFields(CWindowServices* page) {
  // Height is measured from end A's y to the apex's y; width is the distance between the ends.
  SetNumber(page, IDC_ARCH_HEIGHT, endA.y - apex.y);
  SetNumber(page, IDC_ARCH_WIDTH, std::fabs(endB.x - endA.x));
}

void CArchArrange::ReadFields(CWindowServices* page) {
  float w = 0.0f;
  if (ParseNumber(page->GetItemText(IDC_ARCH_WIDTH), w)) {
    // The new width is centred on the apex's x and keeps the ends' y.
    endA.x = apex.x - w / 2.0f;
    endB.x = apex.x + w / 2.0f;
  }
  float h = 0.0f;
  // A height of 0 is ignored; otherwise the apex is placed that far from end A's y.
  if (ParseNumber(page->GetItemText(IDC_ARCH_HEIGHT), h) && h != 0.0f) apex.y = endA.y - h;
}
