/*
 * Draws the two ruler bars of a view and keeps the page-to-device mapping behind them. CViewRulers
 * holds the zoom, the page origin and the matrix. ZoomToRect and ScrollBy change these values,
 * pass the tick unit, origin and zoom to each CRulerBar through SetScale or SetOrigin, and then
 * repaint the bars. Each bar paints its ticks and labels from those stored values alone. Each bar
 * also keeps a cursor mark drawn with a NOTXOR pen, so drawing it twice at the same place restores
 * the pixels; MoveMark and the marker overrides erase at the old position before drawing at the
 * new one. Mouse presses on a bar go to the parent view in the parent's own coordinates.
 */
#include "app/rulers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "model/services.h"
#include "platform/font.h"
#include "platform/text_out.h"
#include "text/texteditordlg.h"

// The zoom is page millimetres per device pixel, so unit / zoom is the pixel gap between small
// ticks. The unit is the smallest power of ten from 1 to 100 000 above the zoom, times ten if that
// gap would be under 3 pixels. Zoom 0.5: unit 1, gap 2, so 10. Zoom 0.2: unit 1, gap 5, kept. Zoom
// 5: unit 10, gap 2, so 100.
std::uint32_t RulerTickUnit(double& zoom) {
  // Above the limit the caller's zoom itself is replaced, and both the zoom and the unit become
  // kHugeZoom.
  if (zoom > kMaxZoom) {
    zoom = kHugeZoom;
    return std::uint32_t(kHugeZoom);
  }
  std::uint32_t unit = 1000000;  // zooms of 100 000 and more
  for (std::uint32_t u = 1; u <= 100000; u *= 10)
    if (double(u) > zoom) {
      unit = u;
      break;
    }
  if (double(unit) / zoom < 3.0) unit *= 10;
  return unit;
}

// ---------------------------------------------------------------------------
// CRulerBar

CRulerBar::CRulerBar(bool vertical)
    : fw::CDialog(vertical ? appid::IDD_RULER_VERT : appid::IDD_RULER_HORZ), m_vertical(vertical) {}

CRulerBar::~CRulerBar() = default;

void CRulerBar::SetScale(std::uint32_t unit, float origin, double zoom) {
  // Medium and long ticks are fixed here at ten and a hundred small units.
  m_small = float(unit);
  m_medium = float(unit) * 10.0f;
  m_large = float(unit) * 100.0f;
  m_origin = origin;
  m_zoom = zoom;
}

// The page offset from the origin divided by millimetres per pixel: with origin 12.5 and zoom 0.5,
// page 20 gives 15.
int CRulerBar::ToDevice(double page) const { return plat::SatTrunc((page - double(m_origin)) / m_zoom); }

int CRulerBar::Length() const {
  fw::SIZE c = GetClientSize();
  return m_vertical ? c.cy : c.cx;
}

void CRulerBar::OnSize(fw::UINT type, int cx, int cy) {
  fw::CDialog::OnSize(type, cx, cy);
  // The bar's size across its axis is its thickness, which Paint and DrawMark use for tick lengths
  // and the mark line.
  m_thickness = m_vertical ? cx : cy;
}

namespace {
// The point in the parent's client coordinates.
fw::POINT InParent(const fw::CWnd& bar, fw::POINT pt) {
  // The conversion goes through screen coordinates; without a parent the point comes back
  // unchanged.
  if (fw::CWnd* parent = bar.GetParent()) {
    bar.ClientToScreen(&pt);
    parent->ScreenToClient(&pt);
  }
  return pt;
}
}  // namespace

// Each handler calls the parent's handler directly with the converted point; a bar without a
// parent drops the event.
void CRulerBar::OnLButtonDown(fw::UINT flags, fw::POINT pt) {
  if (fw::CWnd* parent = GetParent()) parent->OnLButtonDown(flags, InParent(*this, pt));
}
void CRulerBar::OnMouseMove(fw::UINT flags, fw::POINT pt) {
  if (fw::CWnd* parent = GetParent()) parent->OnMouseMove(flags, InParent(*this, pt));
}
void CRulerBar::OnLButtonUp(fw::UINT flags, fw::POINT pt) {
  if (fw::CWnd* parent = GetParent()) parent->OnLButtonUp(flags, InParent(*this, pt));
}

// Paints from the stored scale only. The pen, ROP mode, background mode and font it changes are
// restored at the end, before the mark is drawn again.
void CRulerBar::Paint(plat::DC* dc, int length) {
  const int t = m_thickness;
  const int inner = t - 1;
  const fw::RECT all = m_vertical ? fw::RECT{0, 0, t, length} : fw::RECT{0, 0, length, t};
  dc->FillRect(all, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::LTGRAY_BRUSH)));

  // Edge lines: white outside, black next to the drawing area.
  plat::HPEN oldPen = dc->SelectObject(static_cast<plat::HPEN>(plat::GetStockObject(plat::WHITE_PEN)));
  const int oldRop = dc->SetROP2(plat::R2_COPYPEN);
  if (m_vertical) {
    dc->MoveTo(0, 0);
    dc->LineTo(0, length);
  } else {
    dc->MoveTo(0, 0);
    dc->LineTo(length, 0);
  }
  dc->SelectObject(static_cast<plat::HPEN>(plat::GetStockObject(plat::BLACK_PEN)));
  if (m_vertical) {
    dc->MoveTo(inner, 0);
    dc->LineTo(inner, length);
  } else {
    dc->MoveTo(0, inner);
    dc->LineTo(length, inner);
  }
  const int oldBk = dc->SetBkMode(plat::TRANSPARENT);

  // Only the vertical bar uses its own font, created here and deleted after the ticks; the
  // horizontal one labels in the context's current font.
  plat::Font* font = nullptr;
  plat::Font* oldFont = nullptr;
  if (m_vertical) {
    font = plat::CreateFont(8, 6, -900, 0, plat::FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    oldFont = dc->SelectFont(font);
  }

  // Ticks by an integer index: k × unit is the page position. The unit keeps
  // at least 3 pixels between ticks, so the walk is bounded by the length.
  const double unit = m_small;
  const double zoom = m_zoom;
  if (unit > 0.0 && zoom > 0.0 && std::isfinite(zoom) && std::isfinite(double(m_origin))) {
    // trunc rounds toward zero, so for negative origins the first tick lies just after the origin.
    // end is the page position at the bar's far end. Example: origin 12.5, unit 10, zoom 0.5,
    // length 100 give first 1, end 62.5 and count floor(52.5 / 10) = 5. The ticks are then k = 1
    // to 6 at page 10 to 60, and the first sits at device -5, off the bar.
    const double first = std::trunc(double(m_origin) / unit);
    const double end = double(m_origin) + double(length) * zoom;
    const double count = std::floor((end - first * unit) / unit);
    // A negative count leaves n at -1 and the loop draws nothing. The cap at length + 2 bounds the
    // loop, and the clamp keeps the cast to long long defined.
    const long long n = count < 0.0 ? -1 : (long long)(std::min(count, double(length) + 2.0));
    const long long k0 = (long long)std::clamp(first, -9.0e15, 9.0e15);
    const long long labelEvery = LabelEvery(dc, k0, k0 + std::max(n, 0LL));
    // A label stands `offset` pixels past its tick. Up to as far past its text,
    // the ticks stay as short as the fine ones, below the digits.
    const int offset = m_vertical ? 3 : 1;
    int clearTo = INT_MIN;  // the last pixel the label before keeps clear
    for (long long i = 0; i <= n; ++i) {
      const long long k = k0 + i;
      const double p = double(k) * unit;
      const int at = ToDevice(p);
      int reach;  // the tick's far end across the bar
      // Lines run from the inner edge at t - 1 to reach, so lower ranks are shorter. With t = 16,
      // a hundredth tick ends at 4, a tenth at 8 and a small one at 12.
      if (k % 100 == 0) {
        reach = t / 4;
      } else if (k % 10 == 0) {
        reach = t / 2;
      } else {
        reach = t * 3 / 4;
      }
      // labelEvery is at least 1, so the remainder is defined; negative multiples also give 0.
      const bool label = k % labelEvery == 0;
      // A tick that falls under the previous label's text is kept at small length whatever its
      // rank, so it stays below the digits.
      if (!label && at <= clearTo) reach = std::max(reach, t * 3 / 4);
      if (m_vertical) {
        dc->MoveTo(inner, at);
        dc->LineTo(reach, at);
      } else {
        dc->MoveTo(at, inner);
        dc->LineTo(at, reach);
      }
      if (label) {
        char text[32];
        // The value is clamped to the int range before the cast, because casting an out-of-range
        // double to int is undefined.
        const double mm = std::clamp(p, -2147483648.0, 2147483647.0);
        // The label is padded on the right to six characters, but the clear range below is
        // measured on the unpadded digits.
        std::snprintf(text, sizeof text, "%-6d", int(mm));
        if (m_vertical)
          plat::TextOut(dc, t * 3 / 4, plat::SatAdd(at, offset), text);
        else
          plat::TextOut(dc, plat::SatAdd(at, offset), 0, text);
        char digits[32];
        std::snprintf(digits, sizeof digits, "%d", int(mm));
        plat::SIZE size{};
        if (!plat::GetTextExtentPoint32(dc, digits, &size)) size.cx = 0;
        // Saturating adds keep a tick near the int limit from wrapping. A failed measurement
        // counts the text as zero wide.
        clearTo = plat::SatAdd(plat::SatAdd(at, offset), plat::SatAdd(int(size.cx), offset));
      }
    }
  }

  if (font) {
    dc->SelectFont(oldFont);
    plat::DeleteFont(font);
  }
  dc->SetBkMode(oldBk);
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
  // Painting has covered the mark, so one draw here puts it back, and the next erasing draw in
  // MoveMark takes it off again.
  DrawMark(dc);
}

long long CRulerBar::LabelEvery(plat::DC* dc, long long k0, long long k1) const {
  // The unit the screen's own pixels would tick at: on a dense screen finer
  // than the unit of logical pixels, so labels may come as often as on a plain one.
  double physical = m_zoom / std::max(1.0, dc->GetPixelRatio());
  // physical is the zoom in millimetres per physical pixel; RulerTickUnit may change only this
  // local copy. fine is the finer of its unit and the bar's own. On a plain screen the two match
  // when m_small came from the same zoom.
  const double fine = std::min(double(RulerTickUnit(physical)), double(m_small));
  // The widest label is one at either end of the bar; between two labels at
  // least a digit's width stays free.
  plat::LONG widest = 0;
  for (long long k : {k0, k1}) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", int(std::clamp(double(k) * m_small, -2147483648.0, 2147483647.0)));
    plat::SIZE size{};
    if (plat::GetTextExtentPoint32(dc, text, &size)) widest = std::max(widest, size.cx);
  }
  plat::SIZE digit{};
  if (!plat::GetTextExtentPoint32(dc, "0", &digit)) digit.cx = 0;
  // Ticks fall on whole pixels: labels come at least the whole pixels of their step apart.
  const double room = double(widest) + double(std::max<plat::LONG>(digit.cx, 4));
  // Checks that the gap between labels, in whole pixels, holds the widest label plus a digit of at
  // least 4 pixels. Unit 10, zoom 0.5 and every 10 give 200 pixels.
  auto fits = [&](long long every) { return std::floor(double(every) * double(m_small) / m_zoom) >= room; };
  // The finest of 10, 20, 50 and 100 fine units whose labels fit, below the ten
  // units of the long ticks; else the long ticks, every other one, every fifth,
  // and so on, as coarse as the labels need.
  const long long most = 10;
  for (double times : {10.0, 20.0, 50.0, 100.0}) {
    // Converts the fine multiples to counts of small ticks. Unit 10 with fine 1 gives 1, 2, 5,
    // then 10, which stops the loop. On a plain screen the first count is already 10, so it stops
    // at once.
    const long long every = (long long)std::llround(times * fine / double(m_small));
    if (every < 1 || every >= most) break;
    if (fits(every)) return every;
  }
  // Tries 10, 20, 50, 100, 200, 500 and on; the final fallback is returned without a fit test.
  for (long long every = most; every < 1000000000000000LL; every *= 10)
    for (long long times : {1LL, 2LL, 5LL})
      if (fits(every * times)) return every * times;
  return 1000000000000000LL;
}

void CRulerBar::DrawMark(plat::DC* dc) const {
  // A null context draws nothing, which is what MoveMark passes when the bar has no window.
  if (!dc) return;
  // Falls back to the black stock pen. Under NOTXOR, drawing twice at one place restores the
  // pixels whatever the pen.
  plat::HPEN pen = SharedTools().xorPen;
  if (!pen) pen = static_cast<plat::HPEN>(plat::GetStockObject(plat::BLACK_PEN));
  plat::HPEN oldPen = dc->SelectObject(pen);
  const int oldRop = dc->SetROP2(plat::R2_NOTXORPEN);
  const int at = ToDevice(m_mark);
  if (m_vertical) {
    dc->MoveTo(0, at);
    dc->LineTo(m_thickness, at);
  } else {
    dc->MoveTo(at, 0);
    dc->LineTo(at, m_thickness);
  }
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
}

void CRulerBar::MoveMark(float pagePos) {
  // Without a window the new position is still stored, so the next Paint draws the mark there.
  plat::HDC dc = m_hWnd ? fw::CWnd::GetDC() : nullptr;
  DrawMark(dc);
  m_mark = pagePos;
  DrawMark(dc);
  if (dc) ReleaseDC(dc);
}

void CRulerBar::OnPaint() {
  fw::PAINTSTRUCT ps;
  BeginPaint(&ps);
  // Painting is skipped when BeginPaint yields no context, but EndPaint runs either way.
  if (ps.hdc) Paint(ps.hdc, Length());
  EndPaint(&ps);
}

// ---------------------------------------------------------------------------
// CViewRulers

CViewRulers::CViewRulers(fw::CWnd* view, int thickness)
    : m_thickness(thickness), m_view(view), m_guides(dynamic_cast<CViewServices*>(view), thickness, this) {
  // The guide half gets the view as CViewServices, null when the view is not one, and this object
  // as its marker services.
  CreateSharedDrawingTools();
  // Bars are one pixel thicker than the ruler band; Reposition places them one pixel past the
  // view's edge, so their outer edge line falls outside the client area.
  m_horz.SetThickness(thickness + 1);
  m_vert.SetThickness(thickness + 1);
  // Windows are made only when the view already has one; elsewhere the m_hWnd checks skip
  // windowless bars.
  if (view && view->m_hWnd) {
    m_horz.Create(appid::IDD_RULER_HORZ, view);
    m_vert.Create(appid::IDD_RULER_VERT, view);
    m_corner = std::make_unique<CRulerCornerDlg>();
    if (m_corner->Create(view)) {
      m_corner->MoveWindow(0, 0, thickness, thickness);
      m_corner->ShowWindow(fw::SW_SHOW);
    }
  }
}

CViewRulers::~CViewRulers() {
  // Only windows that were created are destroyed.
  if (m_corner && m_corner->m_hWnd) m_corner->DestroyWindow();
  if (m_horz.m_hWnd) m_horz.DestroyWindow();
  if (m_vert.m_hWnd) m_vert.DestroyWindow();
}

// Each side is held at least 1, so ZoomToRect's divisions stay finite.
void CViewRulers::DrawingArea(double* w, double* h) const {
  fw::SIZE c{0, 0};
  if (m_view) c = m_view->GetClientSize();
  *w = std::max(1.0, double(c.cx) - m_thickness);
  *h = std::max(1.0, double(c.cy) - m_thickness);
}

void CViewRulers::SetMatrix() {
  // The matrix is created at the first zoom, so GetMatrix is null until then; later calls reset
  // the same matrix.
  if (!m_matrix)
    m_matrix = std::make_unique<CMatrix3>();
  else
    m_matrix->SetIdentity();
  // Maps device = (page - origin) / zoom + thickness. With zoom 0.5, origin x 10 and thickness 16,
  // page x 20 maps to 36.
  const double inv = 1.0 / m_zoom;
  m_matrix->m00 = float(inv);
  m_matrix->m11 = float(inv);
  m_matrix->m20 = float(m_thickness - double(m_origin.x) / m_zoom);
  m_matrix->m21 = float(m_thickness - double(m_origin.y) / m_zoom);
}

double CViewRulers::ZoomToRect(const plat::RECT* rect) {
  if (!rect) return 1.0;
  CFRect r(float(rect->left), float(rect->top), float(rect->right), float(rect->bottom));
  return ZoomToRect(&r);
}

double CViewRulers::ZoomToRect(const CFRect* rect) {
  if (!rect) return 1.0;
  const double x0 = rect->left, y0 = rect->top, x1 = rect->right, y1 = rect->bottom;
  // Non-finite corners return the current zoom and change nothing.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return m_zoom;
  double w, h;
  DrawingArea(&w, &h);
  // Takes the larger ratio so the rectangle fits both ways. Rect 0..100 by 0..50 in a 200 by 200
  // area gives zoom 0.5, origin x 0 and origin y -25, centring it vertically.
  double zoom = std::max((x1 - x0) / w, (y1 - y0) / h);
  // The negated test also catches NaN; a zero or inverted rectangle ends at kMinZoom.
  if (!(zoom >= kMinZoom)) zoom = kMinZoom;
  // This call may raise the zoom to kHugeZoom before it is stored.
  m_unit = RulerTickUnit(zoom);
  m_zoom = zoom;
  m_origin.x = float(x0 - (w * zoom - (x1 - x0)) / 2.0);
  m_origin.y = float(y0 - (h * zoom - (y1 - y0)) / 2.0);
  m_horz.SetScale(m_unit, m_origin.x, m_zoom);
  m_vert.SetScale(m_unit, m_origin.y, m_zoom);
  SetMatrix();
  // Bars are invalidated without erasing, since Paint fills the whole bar anyway.
  if (m_horz.m_hWnd) m_horz.Invalidate(fw::FALSE);
  if (m_vert.m_hWnd) m_vert.Invalidate(fw::FALSE);
  return m_zoom;
}

void CViewRulers::ScrollBy(int dx, int dy) {
  if (dx != 0) {
    // Positive dx lowers the origin, so the page moves right. The matrix offset is in pixels and
    // moves by dx directly.
    m_origin.x = float(double(m_origin.x) - dx * m_zoom);
    if (m_matrix) m_matrix->m20 += float(dx);
    m_horz.SetOrigin(m_origin.x);
    if (m_horz.m_hWnd) {
      // The bar's pixels are scrolled first, then repainted at once.
      m_horz.ScrollWindow(dx, 0);
      m_horz.Invalidate(fw::FALSE);
      m_horz.UpdateWindow();
    }
  }
  if (dy != 0) {
    m_origin.y = float(double(m_origin.y) - dy * m_zoom);
    if (m_matrix) m_matrix->m21 += float(dy);
    m_vert.SetOrigin(m_origin.y);
    if (m_vert.m_hWnd) {
      m_vert.ScrollWindow(0, dy);
      m_vert.Invalidate(fw::FALSE);
      m_vert.UpdateWindow();
    }
  }
}

void CViewRulers::Reposition() {
  if (!m_view || !m_view->m_hWnd) return;
  fw::RECT c;
  m_view->GetClientRect(&c);
  const int t = m_thickness;
  if (m_horz.m_hWnd) {
    // Bars start one pixel outside the client edge and are t + 1 thick, matching their
    // SetThickness; negative lengths are held at 0.
    m_horz.MoveWindow(t, -1, std::max(0, c.right - t), t + 1);
    m_horz.ShowWindow(fw::SW_SHOW);
    m_horz.UpdateWindow();
  }
  if (m_vert.m_hWnd) {
    m_vert.MoveWindow(-1, t, t + 1, std::max(0, c.bottom - t));
    m_vert.ShowWindow(fw::SW_SHOW);
    m_vert.UpdateWindow();
  }
}

void CViewRulers::TrackMouse(CFPoint page) {
  // The marks are kept as given, and the guide half receives the same page point.
  m_markX = page.x;
  m_markY = page.y;
  m_guides.TrackMouse(page.x, page.y);
}

void CViewRulers::DrawHorzMarker(float x, plat::DC* dc) {
  // With a context, the mark is erased, moved and redrawn on it; without one, MoveMark uses the
  // bar's own context.
  if (dc) {
    m_horz.DrawMark(dc);
    m_horz.SetMark(x);
    m_horz.DrawMark(dc);
  } else {
    m_horz.MoveMark(x);
  }
}

void CViewRulers::DrawVertMarker(float y, plat::DC* dc) {
  if (dc) {
    m_vert.DrawMark(dc);
    m_vert.SetMark(y);
    m_vert.DrawMark(dc);
  } else {
    m_vert.MoveMark(y);
  }
}

void CViewRulers::UpdateBars() {
  // Each existing bar is repainted now rather than at the next paint message.
  for (CRulerBar* bar : {&m_horz, &m_vert})
    if (bar->m_hWnd) {
      bar->Invalidate(fw::FALSE);
      bar->UpdateWindow();
    }
}
