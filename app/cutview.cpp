/*
 * Builds copies of the design's objects into the view's own list with BuildCutArrangement, paints
 * them over a white paper window taken from CCutInfo, and lets the paper's edges be dragged to
 * move or resize that paper. The view runs in its own CCutFrame, opened by OpenCutWindow, or
 * inside the main frame in preview mode, opened by OnCutViewInFrame with a bar whose "Close" ends
 * it. CutListServices shows the list to the selection tracker as if it were a document's list. An
 * edge drag sets m_currentTool to an edge tool on button down, shows the size while the mouse
 * moves, and changes the paper on button up.
 */
#include "app/cutview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/designview.h"
#include "app/document.h"
#include "app/rulers.h"
#include "framework/app.h"
#include "framework/controls.h"
#include "framework/resources.h"
#include "model/graphobject.h"
#include "output/cutarrange.h"
#include "output/cutinfo.h"
#include "output/cutrun.h"
#include "output/cutter.h"

FW_IMPLEMENT_DYNCREATE(CCUTView, CVORLANView)

FW_BEGIN_COMMAND_MAP(CCUTView, CVORLANView)
FW_ON_COMMAND(cutid::ID_CUT_REDRAW, OnRedraw)
FW_ON_COMMAND(cutid::ID_CUT_REBUILD, OnRebuild)
FW_ON_COMMAND(fw::AFX_ID_PREVIEW_CLOSE, OnPreviewClose)
FW_END_COMMAND_MAP()

namespace {

// The tool the view returns to after an edge drag and at each initial update; being outside the
// edge range, it sends the mouse to the tracker.
constexpr std::uint32_t kToolSelect = 40070;

// The bar over the cut view in the main frame: its "Close" ends the preview.
class CPreviewBar : public fw::CDialogBar {
  FW_DECLARE_COMMAND_MAP()

 public:
  explicit CPreviewBar(CCUTView& view) : m_view(view) {}
  // Forwards the bar's "Close" to the view, which closes only while it holds a preview state.
  void OnClose() override { m_view.OnPreviewClose(); }

 private:
  CCUTView& m_view;
};

FW_BEGIN_COMMAND_MAP(CPreviewBar, fw::CDialogBar)
FW_ON_COMMAND(fw::AFX_ID_PREVIEW_CLOSE, OnClose)
FW_END_COMMAND_MAP()
constexpr int kRulerThickness = 15;
constexpr int kPaperSlack = 2;  // px the paper may reach beyond the client

// The view's own list as the selection tracker sees a document.
class CutListServices final : public CDocumentServices {
 public:
  CutListServices(CSegArray& list, CCUTView& view) : list_(list), view_(view) {}
  CSegArray* GetObjectList() override { return &list_; }
  int GetObjectCount() const override { return list_.GetSize(); }
  CGraphObject* GetObjectAt(int index) const override { return list_.GetAt(index); }
  int IndexOfObject(const CGraphObject* object) const override { return list_.Find(object); }
  // The view is repainted only when the caller asks for it.
  int AddObject(CGraphObject* object, bool update) override {
    const int i = list_.Add(object);
    if (update) view_.RepaintView(true);
    return i;
  }
  void InsertObject(CGraphObject* object, int index) override { list_.InsertAt(index, object); }
  // Returns -1 and leaves the list alone when the object is not in it.
  int RemoveObject(CGraphObject* object) override {
    const int i = list_.Find(object);
    if (i >= 0) list_.RemoveAt(i);
    return i;
  }
  void RemoveObjects(const std::vector<CGraphObject*>& objects) override {
    for (CGraphObject* o : objects) RemoveObject(o);
  }
  float GetPageWidth() const override { return view_.GetPageWidth(); }
  float GetPageHeight() const override { return view_.GetPageHeight(); }
  // Reports no grid, and SetModified records nothing.
  float GetGridStep() const override { return 0.0f; }
  void SetModified(bool) override {}
  int GetViewCount() const override { return 1; }
  CViewServices* GetView(int index) override {
    // Only index 0 has a view: the cut view itself.
    if (index != 0) return nullptr;
    CViewServices& services = view_;  // the view as services, without a null test
    return &services;
  }

 private:
  CSegArray& list_;
  CCUTView& view_;
};

// Relies on the edge tool ids running without gaps from left to bottom.
bool IsEdgeTool(std::uint32_t tool) { return tool >= cutid::ID_TOOL_EDGE_LEFT && tool <= cutid::ID_TOOL_EDGE_BOTTOM; }

std::uint32_t EdgeCursor(std::uint32_t tool) {
  // Left and right edges get the west-east sizing cursor; top and bottom get the north-south one.
  return tool == cutid::ID_TOOL_EDGE_LEFT || tool == cutid::ID_TOOL_EDGE_RIGHT ? fw::IDC_SIZEWE : fw::IDC_SIZENS;
}

// A copy with left <= right and top <= bottom, even when CCutInfo holds the edges reversed.
CFRect Ordered(CFRect r) {
  r.Normalize();
  return r;
}

}  // namespace

// m_list holds references to m_objects and to the view, so m_objects has to be declared before
// m_list.
CCUTView::CCUTView() : m_list(std::make_unique<CutListServices>(m_objects, *this)) {
  m_currentTool = kToolSelect;
  m_tracker.SetView(this);
  // Here the tracker only selects, moves and rubber-bands: no handles.
  m_tracker.EnableHandles(false);
}

CCUTView::~CCUTView() {
  // The view owns the objects in its list and deletes them.
  m_objects.DeleteAll();
}

CVORLAN98Doc* CCUTView::GetDesign() const {
  // m_design comes from OnCreate; without it the main window's active document is used, and null
  // is returned when the main window is not a frame.
  if (m_design) return m_design;
  auto* main = dynamic_cast<fw::CFrameWnd*>(fw::AfxGetMainWnd());
  return main ? dynamic_cast<CVORLAN98Doc*>(main->GetActiveDocument()) : nullptr;
}

CCutFrame* CCUTView::GetCutFrame() const { return dynamic_cast<CCutFrame*>(GetParentFrame()); }

CCutInfo& CCUTView::Info() const {
  CCutFrame* frame = GetCutFrame();
  // Outside a cut frame, which means inside the main frame, the global g_CutInfo is used;
  // OnCutViewInFrame loads it first.
  return frame ? frame->GetInfo() : g_CutInfo;
}

void CCUTView::SetPreviewState(std::unique_ptr<fw::CPrintPreviewState> state) {
  m_preview = std::move(state);
  auto* frame = GetParentFrame();
  // The state is always kept, but the bar is built only once, and only when there is a state and a
  // parent frame.
  if (!m_preview || !frame || m_previewBar) return;
  // The bar's template is registered the first time only.
  if (!fw::res::FindDialog(fw::AFX_IDD_PREVIEW_TOOLBAR))
    fw::res::SetDialog(fw::AFX_IDD_PREVIEW_TOOLBAR,
                       fw::DialogTemplate{"", fw::WS_CHILD, {0, 0, 640, 28},
                                          {fw::DlgItemDef(fw::AFX_ID_PREVIEW_CLOSE, fw::CtrlKind::Button, "Close",
                                                          fw::WS_CHILD | fw::WS_VISIBLE | fw::BS_PUSHBUTTON,
                                                          {4, 3, 80, 25})}});
  auto bar = std::make_unique<CPreviewBar>(*this);
  // If Create fails, the bar is destroyed when the function returns and the view has no bar.
  if (!bar->Create(frame, fw::AFX_IDD_PREVIEW_TOOLBAR, fw::WS_CHILD | fw::CBRS_TOP, fw::AFX_IDW_PREVIEW_BAR)) return;
  frame->DockControlBar(bar.get(), fw::CBRS_ALIGN_TOP);
  m_previewBar = std::move(bar);
}

// Closed after the command that asked has returned.
void CCUTView::OnPreviewClose() {
  if (m_preview) PostMessage(fw::WM_CLOSE, 0, 0);
}

void CCUTView::OnKeyDown(fw::UINT ch, fw::UINT repeat, fw::UINT flags) {
  // Escape ends only the preview; in a cut frame it goes to the base class.
  if (ch == fw::VK_ESCAPE && m_preview) return OnPreviewClose();
  CVORLANView::OnKeyDown(ch, repeat, flags);
}

// --- Window ----------------------------------------------------------------------

fw::BOOL CCUTView::PreCreateWindow(fw::CREATESTRUCT& cs) {
  cs.style |= fw::WS_HSCROLL | fw::WS_VSCROLL;
  // A class of its own: light grey, and its cursor is the cut view's alone.
  cs.className = "TindrelCutView";
  if (fw::WndClass* c = fw::RegisterWndClass(cs.className, fw::CS_DBLCLKS, fw::IDC_ARROW)) c->background = plat::LTGRAY_BRUSH;
  return CVORLANView::PreCreateWindow(cs);
}

int CCUTView::OnCreate(fw::CREATESTRUCT* cs) {
  // The design is read, not shown: the view stays out of its view list.
  auto* ctx = static_cast<fw::CCreateContext*>(cs->lpCreateParams);
  fw::CDocument* doc = ctx ? ctx->m_pCurrentDoc : nullptr;
  m_design = dynamic_cast<CVORLAN98Doc*>(doc);
  // m_design has already been taken from the context, so GetDesign still works; the document is
  // put back into the context after the base OnCreate for the caller.
  if (ctx) ctx->m_pCurrentDoc = nullptr;
  const int result = CVORLANView::OnCreate(cs);
  if (ctx) ctx->m_pCurrentDoc = doc;
  if (result == -1) return -1;
  // Only in a cut frame does the view become the frame's arrangement host.
  if (CCutFrame* frame = GetCutFrame()) frame->SetArrangementHost(this);
  return result;
}

void CCUTView::OnDestroy() {
  // Only the current host detaches itself, and it empties the cutter bar's objects, since that bar
  // points at m_objects, which the view owns.
  if (CCutFrame* frame = GetCutFrame(); frame && frame->GetArrangementHost() == this) {
    frame->SetArrangementHost(nullptr);
    frame->GetCutterBar().SetCutObjects(nullptr, {});
  }
  // Standing in the main frame's panes: they come back, without the preview's bar.
  if (m_previewBar && m_previewBar->m_hWnd) m_previewBar->DestroyWindow();
  m_previewBar.reset();
  // Preview mode is left only if the frame is still in it, using the same state object the view
  // has held since OnCutViewInFrame.
  if (m_preview)
    if (auto* frame = GetParentFrame(); frame && frame->IsInPreviewMode()) frame->OnSetPreviewMode(fw::FALSE, m_preview.get());
  CVORLANView::OnDestroy();
}

void CCUTView::OnInitialUpdate() {
  m_currentTool = kToolSelect;
  // The selection is cleared before the objects it may point at are deleted.
  m_tracker.ClearSelection(nullptr, false);
  m_objects.DeleteAll();
  // Rulers are created once; the zoom pointer and the view matrix are taken from them.
  if (!m_rulers) {
    m_rulers = new CViewRulers(this, kRulerThickness);
    m_rulers->Reposition();
    m_zoom = m_rulers->GetZoomPointer();
    m_viewMatrix = m_rulers->GetMatrix();
  }
  // The page size is set from the normalised paper before the list is rebuilt.
  const CFRect paper = Ordered(Info());
  SetPageSize(paper.left, paper.top, paper.right, paper.bottom);
  Rebuild();
  CCutFrame* frame = GetCutFrame();
  // Colours are filled only after Rebuild, because Rebuild puts new objects in the list.
  if (frame) frame->GetCutBar().Options().FillColors(m_objects);
  const CFRect fit = FitRect();
  SetPageRect(fit.left, fit.top, fit.right, fit.bottom);
  // The matrix is read again because SetPageRect has just changed the page rect.
  m_viewMatrix = m_rulers->GetMatrix();
  if (frame) {
    CVORLAN98Doc* design = GetDesign();
    // The cutter bar gets the list and the design's title, or an empty title when there is no
    // design.
    frame->GetCutterBar().SetCutObjects(&m_objects, design ? design->GetTitle() : std::string());
  }
}

void CCUTView::OnSize(fw::UINT type, int cx, int cy) {
  CVORLANView::OnSize(type, cx, cy);
  if (m_rulers) m_rulers->Reposition();
}

// --- Arrangement -----------------------------------------------------------------

void CCUTView::Rebuild() {
  CVORLAN98Doc* design = GetDesign();
  // Without a design the list is emptied and m_arrangement keeps its old value.
  if (!design) {
    m_objects.DeleteAll();
    return;
  }
  // Fills m_objects and m_arrangement from the design's objects, its output areas, its page size
  // and the paper.
  BuildCutArrangement(*design->GetObjectList(), design->GetOutAreaList(), design->GetPageWidth(),
                      design->GetPageHeight(), Info(), m_objects, m_arrangement);
}

// The union of the paper and the objects' bounds; for example, paper (0,0,100,50) and bounds
// (-10,5,80,60) give (-10,0,100,60). With no bounds the result is the paper alone.
CFRect CCUTView::FitRect() {
  CFRect u = Ordered(Info());
  CFRect b;
  if (m_objects.GetBoundRect(&b, 0)) {
    u.left = std::min(u.left, b.left);
    u.top = std::min(u.top, b.top);
    u.right = std::max(u.right, b.right);
    u.bottom = std::max(u.bottom, b.bottom);
  }
  return u;
}

void CCUTView::OnRedraw() {
  ZoomToRect(FitRect());
  RepaintAll();
}

void CCUTView::OnRebuild() {
  // The selection is cleared, with a repaint, before Rebuild replaces the objects it pointed at.
  m_tracker.ClearSelection(nullptr, true);
  Rebuild();
  RepaintAll();
}

// --- Painting --------------------------------------------------------------------

void CCUTView::OnPaint() {
  PaintBuffered([this](plat::DC* dc, const fw::RECT&) { Paint(dc); });
}

void CCUTView::Paint(plat::DC* dc) {
  const fw::SIZE size = GetClientSize();
  // The whole client is filled with grey first; without a view matrix nothing else is drawn.
  dc->FillRect(fw::RECT{0, 0, size.cx, size.cy}, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::LTGRAY_BRUSH)));
  const CMatrix3* m = GetViewMatrix();
  if (!m) return;
  // The paper window, kept within a few pixels of the client.
  const CFRect paper = Ordered(Info());
  const plat::POINT a = PageToDevice(CFPoint{paper.left, paper.top});
  const plat::POINT b = PageToDevice(CFPoint{paper.right, paper.bottom});
  // The paper's device rectangle is clamped to 2 px beyond the client; for example, a paper
  // spanning x -500..2000 in a client 800 px wide is drawn from -2 to 802.
  const fw::RECT r{std::max<plat::LONG>(a.x, -kPaperSlack), std::max<plat::LONG>(a.y, -kPaperSlack),
                   std::min<plat::LONG>(b.x, size.cx + kPaperSlack), std::min<plat::LONG>(b.y, size.cy + kPaperSlack)};
  // Empty when the paper lies wholly off the client, and then no paper is drawn.
  if (r.left < r.right && r.top < r.bottom) {
    plat::HBRUSH old = dc->SelectObject(static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));
    dc->Rectangle(r.left, r.top, r.right, r.bottom);
    dc->SelectObject(old);
  }
  // Drawn from the last object to the first so that index 0 ends on top; selection marks come
  // last, over everything.
  for (int i = m_objects.GetSize() - 1; i >= 0; --i)
    if (CGraphObject* o = m_objects.GetAt(i)) o->Draw(dc, m, nullptr);
  m_tracker.DrawSelected(dc, m);
}

// --- Mouse -----------------------------------------------------------------------

int CCUTView::EdgeAt(CFPoint p) const {
  // The grab tolerance is three times GetScale(); for example, a scale of 0.5 gives 1.5.
  const float tol = float(3.0 * GetScale());
  const CFRect paper = Ordered(Info());
  // Returns -1 outside the paper grown by the tolerance, and 0 inside it but away from every edge.
  if (p.x < paper.left - tol || p.x > paper.right + tol || p.y < paper.top - tol || p.y > paper.bottom + tol)
    return -1;
  // Left and right are tested before top and bottom, so a corner counts as a left or right edge.
  if (std::fabs(p.x - paper.left) <= tol) return int(cutid::ID_TOOL_EDGE_LEFT);
  if (std::fabs(p.x - paper.right) <= tol) return int(cutid::ID_TOOL_EDGE_RIGHT);
  if (std::fabs(p.y - paper.top) <= tol) return int(cutid::ID_TOOL_EDGE_TOP);
  if (std::fabs(p.y - paper.bottom) <= tol) return int(cutid::ID_TOOL_EDGE_BOTTOM);
  return 0;
}

void CCUTView::OnLButtonDown(fw::UINT flags, fw::POINT pt) {
  if (CutRunActive()) return;  // the layout stays while it is cut
  SetFocus();
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  const int edge = EdgeAt(p);
  // Starting an edge drag: the edge's id becomes the current tool, the start point is kept, a red
  // drag line is set up and the mouse is captured; button up ends the drag.
  if (edge > 0) {
    m_currentTool = std::uint32_t(edge);
    SetClassCursor(EdgeCursor(m_currentTool));
    m_edgeStart = p;
    m_drag = CFRect(p.x, p.y, p.x, p.y);
    m_dragKind = DRAG_LINE | DRAG_PEN_RED;
    CaptureMouse();
    DrawCurrentDragShape();
    return;
  }
  // Outside the grown paper the cursor is set to the arrow; in both cases the press goes to the
  // tracker.
  if (edge < 0) SetCursor(fw::IDC_ARROW);
  m_tracker.OnLButtonDown(flags, p.x, p.y);
}

void CCUTView::ShowPaperSize(std::uint32_t tool, CFPoint p) {
  CCutFrame* frame = GetCutFrame();
  if (!frame || !frame->GetCutterBar().m_hWnd) return;
  const CFRect paper = Ordered(Info());
  // Only the right and bottom edges show a live size; left and top move the paper, so the current
  // size is shown. For example, paper.left 10 with the right edge dragged to x 150 shows "140.0".
  const bool across = tool == cutid::ID_TOOL_EDGE_LEFT || tool == cutid::ID_TOOL_EDGE_RIGHT;
  float size = across ? paper.Width() : paper.Height();
  if (tool == cutid::ID_TOOL_EDGE_RIGHT) size = p.x - paper.left;
  if (tool == cutid::ID_TOOL_EDGE_BOTTOM) size = p.y - paper.top;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", double(size));
  if (fw::CWnd* edit = frame->GetCutterBar().GetDlgItem(across ? cutid::IDC_PAPER_WIDTH : cutid::IDC_PAPER_HEIGHT))
    edit->SetWindowText(text);
}

void CCUTView::OnMouseMove(fw::UINT flags, fw::POINT pt) {
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  // During an edge drag only the size is updated; otherwise the cursor follows the edge under the
  // pointer.
  if (IsEdgeTool(m_currentTool)) {
    ShowPaperSize(m_currentTool, p);
  } else {
    const int edge = EdgeAt(p);
    SetCursor(edge > 0 ? EdgeCursor(std::uint32_t(edge)) : fw::IDC_ARROW);
    m_tracker.OnMouseMove(flags, p.x, p.y);
  }
  CVORLANView::OnMouseMove(flags, pt);
}

void CCUTView::OnLButtonUp(fw::UINT flags, fw::POINT pt) {
  const CFPoint p = DeviceToPage(pt.x, pt.y);
  if (!IsEdgeTool(m_currentTool)) {
    m_tracker.OnLButtonUp(flags, p.x, p.y);
    return;
  }
  // When a drag shape is active it is drawn once more before the drag kind is cleared and the
  // mouse released.
  if (m_dragKind) DrawCurrentDragShape();
  m_dragKind = 0;
  ReleaseMouse();
  CCutInfo& paper = Info();
  // The stored paper is normalised in place before its width and height are read.
  paper.Normalize();
  const float w = paper.Width(), h = paper.Height();
  // A release at the start point leaves the paper unchanged.
  if (!(p == m_edgeStart)) {
    switch (m_currentTool) {
      // Left and top move the whole paper and keep its size; for example, width 200 and release at
      // x 30 give left 30, right 230. Right and bottom resize it.
      case cutid::ID_TOOL_EDGE_LEFT:
        paper.left = p.x;
        paper.right = p.x + w;
        break;
      case cutid::ID_TOOL_EDGE_RIGHT:
        // A paper narrower than a millimetre is refused.
        if (p.x - paper.left >= 1.0f) paper.right = p.x;
        break;
      case cutid::ID_TOOL_EDGE_TOP:
        paper.top = p.y;
        paper.bottom = p.y + h;
        break;
      default:
        if (p.y - paper.top >= 1.0f) paper.bottom = p.y;
        break;
    }
  }
  // Back to the select tool; OnRedraw zooms again to fit the changed paper.
  m_currentTool = kToolSelect;
  SetClassCursor(fw::IDC_ARROW);
  OnRedraw();
}

// --- The design view's cut-out commands --------------------------------------------

CCutFrame* CVORLAN98View::OpenCutWindow() {
  RegisterCutWindowResources();
  auto frame = std::make_unique<CCutFrame>();
  // With auto-delete off during LoadFrame, a failure leaves the unique_ptr as the only deleter;
  // after success, ownership passes to the frame itself.
  frame->m_bAutoDelete = fw::FALSE;
  fw::CCreateContext ctx;
  ctx.m_pNewViewClass = FW_RUNTIME_CLASS(CCUTView);
  ctx.m_pCurrentDoc = GetDoc();
  if (!frame->LoadFrame(cutid::IDR_CUT_FRAME, fw::WS_OVERLAPPEDWINDOW, this, &ctx)) {
    if (frame->m_hWnd) frame->DestroyWindow();
    return nullptr;
  }
  frame->m_bAutoDelete = fw::TRUE;
  CCutFrame* cut = frame.release();
  cut->SetMenu(nullptr);
  cut->InitialUpdateFrame(nullptr, fw::FALSE);
  cut->SetWindowText("CutOut  ");
  cut->ShowWindow(fw::SW_SHOWMAXIMIZED);
  cut->UpdateWindow();
  // The main window is hidden while the cut frame is shown; nothing here shows it again.
  if (fw::CWnd* main = fw::AfxGetMainWnd()) main->ShowWindow(fw::SW_HIDE);
  return cut;
}

void CVORLAN98View::OnCutout() { OpenCutWindow(); }

void CVORLAN98View::OnCutViewInFrame() {
  auto* main = dynamic_cast<fw::CFrameWnd*>(fw::AfxGetMainWnd());
  // Refused when the main window is not a frame or is already in preview mode.
  if (!main || main->IsInPreviewMode()) return;
  RegisterCutWindowResources();
  // The paper window comes from the stored parameters, as in the cut window.
  g_CutInfo.Load();
  auto state = std::make_unique<fw::CPrintPreviewState>();
  // The main frame enters preview mode with the state and gets no close procedure.
  main->OnSetPreviewMode(fw::TRUE, state.get());
  main->m_lpfnCloseProc = nullptr;
  fw::CCreateContext ctx;
  ctx.m_pNewViewClass = FW_RUNTIME_CLASS(CCUTView);
  ctx.m_pCurrentDoc = GetDoc();
  ctx.m_pCurrentFrame = main;
  auto* view = new CCUTView;
  fw::RECT r{};
  main->GetClientRect(&r);
  if (!view->Create("", "", fw::WS_CHILD | fw::WS_VISIBLE | fw::WS_BORDER, r, main, fw::AFX_IDW_PANE_FIRST, &ctx)) {
    // If the view cannot be created, preview mode is left with the same state, which then dies
    // with the function.
    main->OnSetPreviewMode(fw::FALSE, state.get());
    return;
  }
  // From here on the view owns the state and uses it in OnDestroy to leave preview mode.
  view->SetPreviewState(std::move(state));
  main->SetActiveView(view);
  // The view is created by hand, so its initial update is called directly.
  view->OnInitialUpdate();
  main->RecalcLayout();
  main->UpdateWindow();
}
