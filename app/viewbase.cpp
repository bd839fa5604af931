/*
 * Implements the shared view base: it maps device pixels to page coordinates through the rulers'
 * thickness, zoom and origin, sets the page scroll ranges and remembers the fitted zoom, and
 * paints through a back buffer kept at client size. Drag shapes are drawn with a NOT-XOR pen, so
 * the same draw shows a shape and a second draw erases it. Every mouse move, scroll or release
 * therefore erases, changes, then redraws, in that order. A Shift+right-button drag picks a zoom
 * rectangle that the release passes to ZoomToRect, and Alt at release zooms out. The CViewServices
 * methods forward to the window and mostly do nothing while it has no handle.
 */
#include "app/viewbase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "app/rulers.h"
#include "framework/caret.h"
#include "framework/clock.h"
#include "framework/input.h"
#include "model/graphobject.h"

using fw::CView;
FW_IMPLEMENT_DYNAMIC(CVORLANView, CView)

FW_BEGIN_COMMAND_MAP(CVORLANView, fw::CView)
FW_ON_UPDATE_COMMAND_UI(ID_VIEW_GRID, OnUpdateGrid)
FW_END_COMMAND_MAP()

namespace {

constexpr fw::DWORD kScrollInterval = 100;  // ms between two steps in one direction
constexpr int kAutoScrollLeft = 10;          // px right of the vertical ruler
constexpr int kAutoScrollRight = 15;         // px from the right or bottom edge
constexpr float kPageMargin = 25.0f;         // mm around the whole page

// True for the rectangle shape with any of the four pens (low nibble 0 to 3) and for the band
// rectangle; OnRButtonUp zooms only for these kinds.
bool IsRectKind(std::uint16_t kind) { return (kind >= DRAG_RECT && kind <= DRAG_RECT + 3) || kind == DRAG_BAND_RECT; }

}  // namespace

// The low nibble picks the pen. DRAG_PEN_BLACK, and any nibble with no case, fall to the stock
// black pen. The shared tools are created first so that the returned handles exist.
plat::HPEN DragPen(std::uint16_t kind) {
  CreateSharedDrawingTools();
  switch (kind & 15) {
    case DRAG_PEN_DOTTED_BLUE: return SharedTools().dottedBluePen;
    case DRAG_PEN_RED: return SharedTools().xorPen;
    case DRAG_PEN_BLUE: return SharedTools().bluePen;
    default: return static_cast<plat::HPEN>(plat::GetStockObject(plat::BLACK_PEN));
  }
}

bool DrawDragShape(plat::DC* dc, std::uint16_t kind, const CMatrix3* matrix, CFPoint a, CFPoint b,
                   const CFPoint* ref) {
  // The band rectangle is drawn as a plain rectangle; for other kinds the pen nibble is masked
  // off, so 0x23 becomes DRAG_RECT.
  const std::uint16_t shape = kind == DRAG_BAND_RECT ? DRAG_RECT : std::uint16_t(kind & 0xFFF0);
  // The kind is checked before the DC, so a call with a null DC still tells the caller whether the
  // kind is one of these shapes.
  if (shape != DRAG_LINE && shape != DRAG_RECT && shape != DRAG_ELLIPSE && shape != DRAG_ROUND_RECT) return false;
  if (!dc) return true;
  // Without a matrix, page coordinates are truncated and used as pixels.
  auto toDevice = [matrix](CFPoint p) {
    plat::POINT out{TruncToLong(p.x), TruncToLong(p.y)};
    if (matrix) matrix->TransformPointToInt(p, &out);
    return out;
  };
  const plat::POINT p = toDevice(a), q = toDevice(b);
  plat::HPEN oldPen = dc->SelectObject(DragPen(kind));
  plat::HBRUSH oldBrush = dc->SelectObject(static_cast<plat::HBRUSH>(plat::GetStockObject(plat::NULL_BRUSH)));
  // With NOT-XOR a second identical draw restores the pixels, which is how callers erase; the
  // mode, brush and pen are restored at the end in reverse order.
  const int oldRop = dc->SetROP2(plat::R2_NOTXORPEN);
  switch (shape) {
    case DRAG_LINE:
      dc->MoveTo(p);
      dc->LineTo(q);
      break;
    case DRAG_RECT:
      dc->Rectangle(p.x, p.y, q.x, q.y);
      break;
    case DRAG_ELLIPSE:
      dc->Ellipse(p.x, p.y, q.x, q.y);
      break;
    default: {
      // Corners reach from the edges to the reference point when it lies inside.
      plat::LONG w = 0, h = 0;
      if (ref) {
        const plat::POINT r = toDevice(*ref);
        if (r.x > std::min(p.x, q.x) && r.x < std::max(p.x, q.x) && r.y > std::min(p.y, q.y) &&
            r.y < std::max(p.y, q.y)) {
          // Example: p (0,0), q (100,60), reference (20,10) give w = min(20,80) = 20 and h =
          // min(10,50) = 10.
          w = std::min(std::labs(long(p.x) - r.x), std::labs(long(q.x) - r.x));
          h = std::min(std::labs(long(p.y) - r.y), std::labs(long(q.y) - r.y));
        }
      }
      // A reference on or outside the edges leaves w or h at zero, so the shape falls back to a
      // plain rectangle.
      if (w > 0 && h > 0)
        dc->RoundRect(p.x, p.y, q.x, q.y, w, h);
      else
        dc->Rectangle(p.x, p.y, q.x, q.y);
      break;
    }
  }
  dc->SetROP2(oldRop);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  return true;
}

// ---------------------------------------------------------------------------

CVORLANView::CVORLANView() = default;

// The view owns both the rulers and the back-buffer bitmap.
CVORLANView::~CVORLANView() {
  delete m_rulers;
  if (m_backBuffer) plat::DeleteObject(m_backBuffer);
}

void CVORLANView::PaintBuffered(const std::function<void(plat::DC*, const fw::RECT&)>& draw) {
  fw::PAINTSTRUCT ps;
  BeginPaint(&ps);
  const fw::SIZE size = GetClientSize();
  // Nothing is drawn when there is no DC, the client size is zero or the invalid area is empty,
  // but EndPaint still pairs BeginPaint.
  if (ps.hdc && size.cx > 0 && size.cy > 0 && !ps.rcPaint.empty()) {
    // Made again for a new size, and for a new pixel ratio of the window (a
    // move to a screen of another density), so the copy is one to one.
    if (!m_backBuffer || m_backSize.cx != size.cx || m_backSize.cy != size.cy ||
        m_backBuffer->surface().ratio() != ps.hdc->GetPixelRatio()) {
      if (m_backBuffer) plat::DeleteObject(m_backBuffer);
      m_backBuffer = plat::CreateCompatibleBitmap(ps.hdc, size.cx, size.cy);
      m_backSize = size;
    }
    // If the bitmap could not be made, this paint is skipped.
    if (m_backBuffer) {
      plat::DC mem;
      plat::HBITMAP old = mem.SelectObject(m_backBuffer);
      // The buffer has client size, so draw works in window coordinates, and only the invalid area
      // is copied out.
      draw(&mem, ps.rcPaint);
      const fw::RECT& r = ps.rcPaint;
      ps.hdc->BitBlt(r.left, r.top, r.width(), r.height(), &mem, r.left, r.top, plat::SRCCOPY);
      // The old bitmap goes back before mem is destroyed, so the buffer is not left selected in
      // it.
      mem.SelectObject(old);
    }
  }
  EndPaint(&ps);
}

// Page units per device pixel, or 1 without rulers.
double CVORLANView::GetScale() const { return m_rulers ? m_rulers->GetZoom() : 1.0; }

const CMatrix3* CVORLANView::GetViewMatrix() const { return m_rulers ? m_rulers->GetMatrix() : nullptr; }

// Example: with ruler thickness 20, zoom 0.5 and origin (10,5), device (120,45) maps to
// ((120-20)*0.5+10, (45-20)*0.5+5) = (60, 17.5).
CFPoint CVORLANView::DeviceToPage(int x, int y) const {
  if (!m_rulers) return CFPoint{float(x), float(y)};
  const double t = m_rulers->GetThickness();
  const double s = m_rulers->GetZoom();
  const CFPoint o = m_rulers->GetOrigin();
  return CFPoint{float((x - t) * s + o.x), float((y - t) * s + o.y)};
}

CFRect CVORLANView::DeviceRectToPage(int left, int top, int right, int bottom) const {
  const CFPoint a = DeviceToPage(left, top), b = DeviceToPage(right, bottom);
  return CFRect(a.x, a.y, b.x, b.y);
}

// Without a view matrix the page point is only truncated, the same fallback that DrawDragShape
// uses.
plat::POINT CVORLANView::PageToDevice(CFPoint page) const {
  plat::POINT out{TruncToLong(page.x), TruncToLong(page.y)};
  if (const CMatrix3* m = GetViewMatrix()) m->TransformPointToInt(page, &out);
  return out;
}

void CVORLANView::SetPageSize(float left, float top, float width, float height) {
  m_pageWidth = width;
  m_pageHeight = height;
  if (!m_rulers) return;
  CFRect r(left, top, width, height);
  m_rulers->ZoomToRect(&r);
  // Both -2n and 3n must fit the scroll range's integers.
  constexpr double kMaxSide = std::numeric_limits<int>::max() / 3;
  // kMaxSide is INT_MAX/3, computed in int, so 3*side never overflows. Example: a 400 by 900 page
  // gives n = 900 and ranges -1800 to 2700.
  double n = std::max(double(width), double(height));
  // A NaN or infinite size gives a zero range instead of an out-of-range conversion to int.
  if (!std::isfinite(n)) n = 0.0;
  n = std::clamp(std::trunc(n), -kMaxSide, kMaxSide);
  const int side = int(n);
  SetScrollRange(fw::SB_HORZ, -2 * side, 3 * side, fw::TRUE);
  SetScrollRange(fw::SB_VERT, -2 * side, 3 * side, fw::TRUE);
  // The scroll positions follow the rulers' origin after the zoom.
  const CFPoint o = m_rulers->GetOrigin();
  SetScrollPos(fw::SB_HORZ, TruncToLong(o.x), fw::TRUE);
  SetScrollPos(fw::SB_VERT, TruncToLong(o.y), fw::TRUE);
  KeepAsFitted();
  RepaintAll();
}

void CVORLANView::KeepAsFitted() {
  if (!m_rulers) return;
  m_fitted = true;
  m_fitZoom = m_rulers->GetZoom();
  m_fitOrigin = m_rulers->GetOrigin();
}

// The comparison is exact, so any zoom or scroll that changes these values, even slightly, ends
// the fitted state.
bool CVORLANView::ShowsFittedPage() const {
  if (!m_rulers || !m_fitted) return false;
  const CFPoint o = m_rulers->GetOrigin();
  return m_rulers->GetZoom() == m_fitZoom && o.x == m_fitOrigin.x && o.y == m_fitOrigin.y;
}

double CVORLANView::ZoomToRect(const CFRect& rect) {
  if (!m_rulers) return 1.0;
  m_rulers->ZoomToRect(&rect);
  // m_zoom and m_viewMatrix keep pointers into the rulers and are refreshed on each call.
  m_zoom = m_rulers->GetZoomPointer();
  m_viewMatrix = m_rulers->GetMatrix();
  return m_rulers->GetZoom();
}

void CVORLANView::RepaintAll() {
  if (m_hWnd) Invalidate(fw::TRUE);
  if (m_rulers) {
    // The rulers are invalidated without erasing.
    if (m_rulers->Horizontal().m_hWnd) m_rulers->Horizontal().Invalidate(fw::FALSE);
    if (m_rulers->Vertical().m_hWnd) m_rulers->Vertical().Invalidate(fw::FALSE);
  }
}

// --- Drag feedback ------------------------------------------------------------

void CVORLANView::DrawDragFeedback(plat::DC* dc) {
  // With no drag in progress there is nothing to erase or draw.
  if (m_dragKind == 0) return;
  plat::HDC own = nullptr;
  if (!dc) {
    if (!m_hWnd) return;
    // A DC taken here is released here; a DC passed in stays with the caller.
    own = fw::CWnd::GetDC();
    dc = own;
  }
  // Uses the view's own rectangle but the shared drag state's reference point for the rounded
  // corners.
  DrawDragShape(dc, m_dragKind, GetViewMatrix(), CFPoint{m_drag.left, m_drag.top},
                CFPoint{m_drag.right, m_drag.bottom}, &ObjectDrag().refPoint);
  if (own) fw::CWnd::ReleaseDC(own);
}

void CVORLANView::DrawCurrentDragShape() {
  // Unlike DrawDragFeedback, this does not test the kind; a kind of zero is rejected inside
  // DrawDragShape before anything is drawn.
  if (!m_hWnd) return;
  plat::HDC dc = fw::CWnd::GetDC();
  DrawDragShape(dc, m_dragKind, GetViewMatrix(), CFPoint{m_drag.left, m_drag.top},
                CFPoint{m_drag.right, m_drag.bottom}, &ObjectDrag().refPoint);
  fw::CWnd::ReleaseDC(dc);
}

void CVORLANView::DrawRubberBand(plat::DC* dc) {
  const ObjectDragState& d = ObjectDrag();
  if (d.dragKind == 0) return;
  plat::HDC own = nullptr;
  if (!dc) {
    if (!m_hWnd) return;
    own = fw::CWnd::GetDC();
    dc = own;
  }
  const std::uint16_t shape = std::uint16_t(d.dragKind & 0xFFF0);
  // Edited and pending objects go to the derived view; any kind that DrawDragShape rejects goes to
  // the graph object's band drawing.
  if (shape == DRAG_EDIT_OBJECT || shape == DRAG_PENDING_OBJECT)
    DrawObjectBand(dc, d.dragKind);
  else if (!DrawDragShape(dc, d.dragKind, GetViewMatrix(), d.start, d.last, &d.refPoint))
    CGraphObject::DrawDragBand(this, dc);
  if (own) fw::CWnd::ReleaseDC(own);
}

// --- CViewServices --------------------------------------------------------------

plat::RECT CVORLANView::GetClientRect() const {
  // Returns an empty rectangle while no window exists.
  fw::RECT r{};
  if (m_hWnd) fw::CView::GetClientRect(&r);
  return r;
}

plat::DC* CVORLANView::GetDC() { return m_hWnd ? fw::CWnd::GetDC() : nullptr; }

void CVORLANView::ReleaseDC(plat::DC* dc) {
  if (dc) fw::CWnd::ReleaseDC(dc);
}

void CVORLANView::SetClassCursor(std::uint32_t cursor) {
  if (m_hWnd) fw::CWnd::SetClassCursor(cursor);
}

bool CVORLANView::SnapRect(CFRect& rect, float tolerance) {
  return m_rulers && m_rulers->Guides().SnapRect(rect, tolerance) != 0;
}

void CVORLANView::CaptureMouse() {
  if (m_hWnd) fw::CView::SetCapture();
}

void CVORLANView::ReleaseMouse() {
  // Releases only a capture this view holds, so a capture held by another window is left alone.
  if (fw::CWnd::GetCapture() == this) fw::CWnd::ReleaseCapture();
}

void CVORLANView::UpdateNow() {
  if (m_hWnd) fw::CView::UpdateWindow();
}

void CVORLANView::SetCursor(std::uint32_t cursor) { fw::SetCursor(cursor); }

void CVORLANView::InvalidateRect(const plat::RECT& rect, bool erase) {
  if (m_hWnd) fw::CWnd::InvalidateRect(&rect, erase ? fw::TRUE : fw::FALSE);
}

void CVORLANView::SetTimer(std::uint32_t id, std::uint32_t milliseconds) {
  if (m_hWnd) fw::CWnd::SetTimer(id, milliseconds);
}

void CVORLANView::KillTimer(std::uint32_t id) {
  if (m_hWnd) fw::CWnd::KillTimer(id);
}

// The high bit of the key state means the key is down now.
bool CVORLANView::IsKeyDown(int virtualKey) const { return (fw::GetKeyState(fw::UINT(virtualKey)) & 0x8000) != 0; }

void CVORLANView::PostCommand(std::uint32_t id) {
  if (m_hWnd) PostMessage(fw::WM_COMMAND, id, 0);
}

void CVORLANView::SendCommand(std::uint32_t id) {
  if (m_hWnd) SendMessage(fw::WM_COMMAND, id, 0);
}

void CVORLANView::TakeFocus() {
  if (!m_hWnd) return;
  // From a window of its own (the code table): the design's frame is activated
  // too, so its accelerators and menus take the keys again.
  if (fw::CWnd* top = GetTopLevelParent(); top && fw::CWnd::GetActiveWindow() != top) {
    top->SetActiveWindow();
    top->NotifyChanged(fw::WOC_ZORDER);
  }
  SetFocus();
}

void CVORLANView::PostChar(std::uint32_t ch) {
  if (m_hWnd) PostMessage(fw::WM_CHAR, ch, 0);
}

void CVORLANView::PostCode(std::uint8_t language, std::uint16_t code) {
  if (m_hWnd) PostMessage(WM_TYPE_CODE, code, language);
}

void CVORLANView::PlaceCaret(const plat::RECT* rect) {
  if (!m_hWnd) return;
  fw::RECT now{};
  bool shown = false;
  // owned tells whether this window has the caret; now and shown receive its rectangle and its
  // visibility.
  const bool owned = fw::GetWindowCaret(m_hWnd, &now, &shown);
  if (!rect) {
    if (owned && shown) fw::HideCaret(this);
    return;
  }
  // Width and height are at least one pixel, so an empty or inverted rectangle (left 10, right 8)
  // gives 1; the 64-bit difference cannot overflow.
  const auto extent = [](plat::LONG from, plat::LONG to) {
    return int(std::clamp<std::int64_t>(std::int64_t(to) - from, 1, INT32_MAX));
  };
  const int cx = extent(rect->left, rect->right), cy = extent(rect->top, rect->bottom);
  // The caret is made again only when it is missing or its size changed, and a new caret counts as
  // hidden so that it is shown below.
  if (!owned || extent(now.left, now.right) != cx || extent(now.top, now.bottom) != cy) {
    fw::CreateCaret(this, cx, cy);
    shown = false;
  }
  fw::SetCaretPos(rect->left, rect->top);
  if (!shown) fw::ShowCaret(this);
}

void CVORLANView::SetStatusText(const std::string& text) {
  if (CMainFrameServices* main = ::GetMainFrame()) main->SetStatusText(text);
}

void CVORLANView::RepaintView(bool erase) {
  if (m_hWnd) Invalidate(erase ? fw::TRUE : fw::FALSE);
}

// --- Messages ------------------------------------------------------------------

fw::BOOL CVORLANView::PreCreateWindow(fw::CREATESTRUCT& cs) {
  cs.style |= fw::WS_CLIPSIBLINGS | fw::WS_CLIPCHILDREN;
  return fw::CView::PreCreateWindow(cs);
}

void CVORLANView::OnRButtonDown(fw::UINT flags, fw::POINT pt) {
  // A Shift+right press starts a zoom rectangle at the clicked page point; the first draw is the
  // XOR shape of a single point.
  if (flags & fw::MK_SHIFT) {
    const CFPoint p = DeviceToPage(pt.x, pt.y);
    m_drag = CFRect(p.x, p.y, p.x, p.y);
    m_dragKind = DRAG_RECT | DRAG_PEN_BLACK;
    SetCapture();
    DrawCurrentDragShape();
  }
  Default();
}

void CVORLANView::OnMouseMove(fw::UINT flags, fw::POINT pt) {
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  if (m_rulers) m_rulers->TrackMouse(p);
  if ((flags & fw::MK_LBUTTON) && m_rulers) {
    const int t = m_rulers->GetThickness();
    const fw::SIZE c = GetClientSize();
    // Autoscroll example with a 20 px ruler: x below 30 steps left, and x above the client width
    // minus 15 steps right. Scroll allows at most one step per 100 ms on each axis.
    if (pt.x < t + kAutoScrollLeft)
      Scroll(fw::SB_HORZ, fw::SB_LINELEFT);
    else if (pt.x > c.cx - kAutoScrollRight)
      Scroll(fw::SB_HORZ, fw::SB_LINERIGHT);
    if (pt.y < t + kAutoScrollLeft)
      Scroll(fw::SB_VERT, fw::SB_LINEUP);
    else if (pt.y > c.cy - kAutoScrollRight)
      Scroll(fw::SB_VERT, fw::SB_LINEDOWN);
  }
  if (m_dragKind != 0) {
    // Erase at the old corner, move the corner, then draw again; the start corner stays fixed.
    DrawCurrentDragShape();
    m_drag.right = p.x;
    m_drag.bottom = p.y;
    DrawCurrentDragShape();
  }
}

void CVORLANView::OnRButtonUp(fw::UINT flags, fw::POINT pt) {
  (void)pt;
  ReleaseMouse();
  // The kind is saved before it is cleared so the release can still test it, and the shape is
  // erased while m_drag still holds it.
  const std::uint16_t kind = m_dragKind;
  if (kind != 0) DrawCurrentDragShape();
  m_dragKind = 0;

  bool zoom = false;
  CFRect target;
  const fw::SIZE c = GetClientSize();
  auto zoomOut = [&] {
    const int w = c.cx, h = c.cy;
    // Zooms out to the client grown by half its size on every side. Example: 800 by 600 gives
    // device (-400,-300) to (1200,900), which is twice the width and height.
    target = DeviceRectToPage(-w / 2, -h / 2, w + w / 2, h + h / 2);
    zoom = true;
  };
  // Alt at release zooms out whatever the drag was; otherwise only a Shift release of a rectangle
  // drag zooms.
  if (IsKeyDown(fw::VK_MENU)) {
    zoomOut();
  } else if ((flags & fw::MK_SHIFT) && IsRectKind(kind)) {
    // A side shorter than 3 pixels, measured in page units, counts as a click rather than a
    // rectangle.
    const double tiny = 3.0 * GetScale();
    CFRect r = m_drag;
    if (std::fabs(double(r.right) - r.left) < tiny || std::fabs(double(r.bottom) - r.top) < tiny) {
      if (m_currentTool == ID_TOOL_NODE) {
        zoomOut();
      } else {
        // Other tools fit the page, starting the margin before the page origin.
        target = CFRect(-kPageMargin, -kPageMargin, m_pageWidth, m_pageHeight);
        zoom = true;
      }
    } else {
      // The drag may have gone in any direction, so the corners are ordered first.
      r.Normalize();
      target = r;
      zoom = true;
    }
  }
  if (zoom && m_rulers) {
    ZoomToRect(target);
    RepaintAll();
  }
  Default();
}

bool CVORLANView::Scroll(int bar, fw::UINT code) {
  const fw::SIZE c = GetClientSize();
  // Steps are fractions of the client extent on that axis: 800 px gives 80 px per line and 266 px
  // per page. Up and left steps are positive.
  const double extent = bar == fw::SB_HORZ ? c.cx : c.cy;
  double step;
  switch (code) {
    case fw::SB_LINEUP: step = extent / 10.0; break;
    case fw::SB_LINEDOWN: step = -extent / 10.0; break;
    case fw::SB_PAGEUP: step = extent / 3.0; break;
    case fw::SB_PAGEDOWN: step = -extent / 3.0; break;
    // Other codes, such as the thumb codes, are dropped.
    default: return false;
  }
  const fw::DWORD now = fw::GetTickCount();
  // Each axis has its own rate limit. The unsigned subtraction stays correct when the tick count
  // wraps, and the first step on an axis is never dropped.
  if (m_stepped[bar] && now - m_lastStep[bar] < kScrollInterval) return false;
  m_stepped[bar] = true;
  m_lastStep[bar] = now;
  // Without rulers the step counts toward the rate limit, but nothing moves.
  if (!m_rulers) return true;
  const int px = int(step);
  const int dx = bar == fw::SB_HORZ ? px : 0, dy = bar == fw::SB_VERT ? px : 0;
  // The XOR feedback is erased before the pixels move and drawn again afterwards, so the moved
  // area carries no stale shape.
  DrawDragFeedback(nullptr);
  m_rulers->ScrollBy(dx, dy);
  if (m_hWnd) {
    const int t = m_rulers->GetThickness();
    // Only the area to the right of and below the rulers is scrolled.
    const fw::RECT area{t, t, c.cx, c.cy};
    ScrollWindow(dx, dy, &area, &area);
    const CFPoint o = m_rulers->GetOrigin();
    SetScrollPos(bar, TruncToLong(bar == fw::SB_HORZ ? o.x : o.y), fw::TRUE);
    // The uncovered strip is painted before the feedback is redrawn.
    UpdateWindow();
  }
  DrawDragFeedback(nullptr);
  return true;
}

void CVORLANView::OnHScroll(fw::UINT code, fw::UINT, fw::CWnd*) { Scroll(fw::SB_HORZ, code); }

void CVORLANView::OnVScroll(fw::UINT code, fw::UINT, fw::CWnd*) { Scroll(fw::SB_VERT, code); }

// The low bit of the ScrollLock state is its toggle, which is shown as the grid check.
void CVORLANView::OnUpdateGrid(fw::CCmdUI* ui) { ui->SetCheck((fw::GetKeyState(fw::VK_SCROLL) & 1) ? 1 : 0); }
