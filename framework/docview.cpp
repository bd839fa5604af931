/*
 * Implements a document/view framework in which documents own a list of views, views live inside
 * frame windows, and document templates build a document, its frame and its first view together.
 * Commands travel from the frame to the active view, then the view's document and the document's
 * template, then the frame's own map and finally the application; an MDI frame puts its active
 * child frame in front of that chain. Lifetimes are linked: a view deletes itself after its window
 * is destroyed, frames do the same when m_bAutoDelete is set, and an auto-delete document closes
 * itself once its last view is removed. The MDI frame tracks its active child in active_ and
 * rebuilds the menu bar, window list and captions whenever that changes.
 */
#include "framework/docview.h"

#include <algorithm>

#include "framework/app.h"
#include "framework/dialog.h"
#include "framework/input.h"
#include "framework/resources.h"
#include "platform/codepage.h"
#include "platform/text_out.h"

namespace fw {

// If converting the name from CP_UTF8 leaves it unchanged, the name is returned as it is;
// otherwise it is converted from CP_ACP.
std::string ShownFileName(const std::string& name) {
  if (plat::MultiByteToUtf8(plat::CP_UTF8, name) == name) return name;
  return plat::MultiByteToUtf8(plat::CP_ACP, name);
}

// Doubles every '&' so the menu shows it literally instead of taking it as a mnemonic, for example
// "A&B" becomes "A&&B".
std::string MenuItemText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

FW_IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
FW_IMPLEMENT_DYNAMIC(CView, CWnd)
FW_IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)
FW_IMPLEMENT_DYNAMIC(CMDIChildWnd, CFrameWnd)
FW_IMPLEMENT_DYNAMIC(CMiniFrameWnd, CFrameWnd)
FW_IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)
FW_IMPLEMENT_DYNAMIC(CMDIFrameWnd, CFrameWnd)

FW_BEGIN_COMMAND_MAP(CFrameWnd, CWnd)
FW_ON_COMMAND_EX_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnBarCheck)
FW_ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
FW_END_COMMAND_MAP()

// A child frame leaves the bars to the main frame.
FW_BEGIN_COMMAND_MAP(CMDIChildWnd, CWnd)
FW_END_COMMAND_MAP()

FW_BEGIN_COMMAND_MAP(CMDIFrameWnd, CFrameWnd)
FW_ON_COMMAND_EX_RANGE(ID_WINDOW_CASCADE, ID_WINDOW_TILE_VERT, OnWindowCommand)
FW_ON_UPDATE_COMMAND_UI_RANGE(ID_WINDOW_CASCADE, ID_WINDOW_TILE_VERT, OnUpdateWindowCommand)
FW_END_COMMAND_MAP()
FW_IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
FW_IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace {

// Returns everything after the last '/' or '\\': "dir\\a.txt" gives "a.txt". A path with no
// separator comes back whole, and one ending in a separator gives an empty string.
std::string FileTitle(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Reads newline-separated field number index from string resource id. For "A\nB\nC", index 1 gives
// "B" and index 2 gives "C", while index 3 runs out of newlines and returns an empty string.
std::string ResourceField(UINT id, int index) {
  std::string s = res::String(id);
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) return std::string();
    start = nl + 1;
  }
  size_t end = s.find('\n', start);
  return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void SendInitialUpdate(CWnd* w) {
  // Iterates over a copy of the children because OnInitialUpdate may create or destroy windows; a
  // child whose handle no longer maps to an object was destroyed by an earlier update and is
  // skipped. A view is updated before its own children.
  for (CWnd* c : std::vector<CWnd*>(w->Children())) {
    if (!CWnd::FromHandle(c->m_hWnd)) continue;
    if (auto* v = dynamic_cast<CView*>(c)) v->OnInitialUpdate();
    SendInitialUpdate(c);
  }
}

}  // namespace

// Document.

CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Views are detached first so that their destructors do not call RemoveView on a document that
  // is already being destroyed.
  for (CView* v : views_) v->document_ = nullptr;
  views_.clear();
  if (template_) template_->RemoveDocument(this);
}

FW_BEGIN_COMMAND_MAP(CDocument, CCmdTarget)
FW_ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
FW_ON_COMMAND(ID_FILE_SAVE, OnFileSave)
FW_ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
FW_END_COMMAND_MAP()

void CDocument::SetTitle(const std::string& title) {
  title_ = title;
  // Each frame holding one of the views refreshes its title, so a frame with two views of this
  // document does so twice.
  for (CView* v : views_)
    if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(const std::string& path, BOOL addToMRU) {
  // The title becomes the displayed form of the path's last component; the full path is passed to
  // the recent-file list only when addToMRU is set.
  path_ = path;
  SetTitle(ShownFileName(FileTitle(path)));
  if (addToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
}

void CDocument::AddView(CView* view) {
  // Adding the same view twice is ignored, so document_ and the list stay in step.
  if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->document_ = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->document_ = nullptr;
  // When the removed view was the last one and m_bAutoDelete is set, this closes and deletes the
  // document, so callers must not use it afterwards.
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  if (views_.empty() && m_bAutoDelete) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  // Works on a copy and checks membership again before each call, because an OnUpdate can remove
  // other views; the sender is never told.
  std::vector<CView*> views = views_;
  for (CView* v : views)
    if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end()) v->OnUpdate(sender, hint, hintObject);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const std::string&) {
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(const std::string&) {
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // Auto-delete is switched off while the views go, so that RemoveView on the last view does not
  // start a nested OnCloseDocument and delete the document in the middle of this loop.
  BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;
  while (!views_.empty()) {
    CView* v = views_.front();
    if (CFrameWnd* f = v->GetParentFrame()) {
      PreCloseFrame(f);
      // Destroying the frame also destroys the view, whose destructor takes it out of views_.
      f->DestroyWindow();
    } else {
      v->DestroyWindow();
    }
    // When the view is still first after the destroy, it is removed explicitly so the loop always
    // progresses.
    if (!views_.empty() && views_.front() == v) RemoveView(v);
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // With auto-delete the object is gone when this returns; callers must not touch it again.
  if (m_bAutoDelete) delete this;
}

// An unmodified document returns TRUE at once. Yes returns the save's result, No returns TRUE
// without saving, and Cancel or any other answer returns FALSE.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  std::string name = title_.empty() ? ShownFileName(FileTitle(path_)) : title_;
  CWinApp* app = AfxGetApp();
  int r = plat::MessageBox("Save changes to " + name + "?", app ? app->m_pszAppName : std::string(),
                           plat::MB_YESNOCANCEL | plat::MB_ICONEXCLAMATION);
  if (r == plat::IDYES) return DoFileSave();
  return r == plat::IDNO;
}

// Asks only when no view of the document outlives the frame (a frame closes its child frames too).
BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
  for (CView* v : views_)
    if (CFrameWnd* f = v->GetParentFrame(); f && f != frame && !(frame && frame->IsChild(f))) return TRUE;
  // Every view is inside this frame, one of its child frames, or has no frame, so closing the
  // frame ends the document and the user is asked about unsaved changes.
  return SaveModified();
}

BOOL CDocument::DoSave(const std::string& path, BOOL replace) {
  std::string name = path;
  // The dialog is shown for an unnamed document or for Save As; a plain save with a known path
  // writes directly.
  if (name.empty() || replace) {
    std::string ext, filter;
    if (template_) {
      template_->GetDocString(ext, CDocTemplate::filterExt);
      std::string f;
      // With filterName "Text Files" and filterExt ".txt" the filter becomes "Text Files|*.txt||";
      // a leading dot is stripped from the default extension passed to the dialog.
      if (template_->GetDocString(f, CDocTemplate::filterName) && !f.empty()) filter = f + "|*" + ext + "||";
    }
    CFileDialog dlg(FALSE, ext.empty() ? nullptr : ext.c_str() + (ext[0] == '.' ? 1 : 0),
                    (path.empty() ? title_ : path).c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
    // A cancelled dialog returns FALSE and leaves the document unsaved and still modified.
    if (dlg.DoModal() != IDOK) return FALSE;
    name = dlg.GetPathName();
  }
  if (!OnSaveDocument(name)) return FALSE;
  // The stored path changes only on Save As or the first save of an untitled document, and it is
  // set only after OnSaveDocument succeeds.
  if (replace || path_.empty()) SetPathName(name);
  return TRUE;
}

// An untitled document has no path, so its Save goes through the Save As dialog.
BOOL CDocument::DoFileSave() { return DoSave(path_, path_.empty() ? TRUE : FALSE); }

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(path_, TRUE); }

BOOL CDocument::OnCmdMsg(CmdCall& call) {
  if (DispatchCmdMsg(call)) return TRUE;
  // The document's own map is tried first, then its template's; a document with no template stops
  // here.
  return template_ ? template_->OnCmdMsg(call) : FALSE;
}

// View.

CView::CView() = default;

CView::~CView() {
  // Removing the last view of an auto-delete document closes and deletes the document at this
  // point.
  if (document_) document_->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const {
  // Returns the nearest ancestor frame, so a view in an MDI child gets the child frame rather than
  // the main frame.
  for (CWnd* p = GetParent(); p; p = p->GetParent())
    if (auto* f = dynamic_cast<CFrameWnd*>(p)) return f;
  return nullptr;
}

int CView::OnCreate(CREATESTRUCT* cs) {
  // The view joins the creation context's document before the base OnCreate runs, so its document
  // is already set during the rest of creation.
  if (auto* ctx = static_cast<CCreateContext*>(cs->lpCreateParams); ctx && ctx->m_pCurrentDoc)
    ctx->m_pCurrentDoc->AddView(this);
  return CWnd::OnCreate(cs);
}

void CView::OnDestroy() {
  // The frame must not keep a view that is going away alone.
  if (CFrameWnd* f = GetParentFrame(); f && f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

// Views own themselves: after DestroyWindow the object is deleted, so nothing else may delete or
// use it.
void CView::PostNcDestroy() { delete this; }

void CView::OnPaint() {
  PAINTSTRUCT ps;
  BeginPaint(&ps);
  OnDraw(ps.hdc);
  EndPaint(&ps);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
// The default update repaints the whole view; OnInitialUpdate reaches here with no sender and no
// hint.
void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL activate, CView* activateView, CView*) {
  if (activate && activateView == this) SetFocus();
}

int CView::OnMouseActivate(CWnd* top, UINT hitTest, UINT message) {
  // The handle is saved because activating the surrounding frames can destroy this view;
  // Alive(self) checks that it still exists before this is used.
  const HWND self = m_hWnd;
  const int r = CWnd::OnMouseActivate(top, hitTest, message);  // the frames around it first
  if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT || !Alive(self)) return r;
  if (CFrameWnd* frame = GetParentFrame()) {
    // A view that is not yet active becomes active, and the notification gives it the focus; an
    // already active view without the focus is activated again to get it back.
    if (frame->GetActiveView() != this) {
      frame->SetActiveView(this);
    } else if (CWnd* f = GetFocus(); f != this && !IsChild(f)) {
      OnActivateView(TRUE, this, this);
    }
  }
  return r;
}

BOOL CView::OnCmdMsg(CmdCall& call) {
  if (DispatchCmdMsg(call)) return TRUE;
  // Routing goes view, then document, then template.
  return document_ ? document_->OnCmdMsg(call) : FALSE;
}

// Frame.

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  // Destroys a window that is still open, and clears the application's main window pointer so it
  // never refers to a deleted frame.
  if (m_hWnd) DestroyWindow();
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDResource = id;
  // The frame title is field 0 of string resource id; the menu is kept only when it loads.
  frameTitle_ = ResourceField(id, 0);
  auto menu = std::make_unique<CMenu>();
  if (menu->LoadMenu(id)) menuDefault_ = std::move(menu);
  m_hAccelTable = res::FindAccelerators(id);
  SIZE screen = GetScreenSize();
  // The initial size is three quarters of the screen at the origin: a 1024x768 screen gives a
  // 768x576 frame. WS_CHILD is removed because this frame is never a child window.
  RECT r{0, 0, screen.cx * 3 / 4, screen.cy * 3 / 4};
  if (!CreateEx(0, "FwFrame", frameTitle_, style & ~WS_CHILD, r, parent, 0, context)) return FALSE;
  if (menuDefault_) SetMenu(menuDefault_.get());
  OnUpdateFrameTitle(TRUE);
  return TRUE;
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
  auto* ctx = static_cast<CCreateContext*>(cs->lpCreateParams);
  // Returning -1 from OnCreate makes window creation fail when the client area could not be built.
  if (!OnCreateClient(cs, ctx)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
  // A view is made only when the context names a view class; otherwise the client is left empty
  // and creation still succeeds.
  if (context && context->m_pNewViewClass) return CreateView(context) != nullptr;
  return TRUE;
}

CView* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  if (!context || !context->m_pNewViewClass) return nullptr;
  CObject* o = context->m_pNewViewClass->CreateObject();
  // An object that is not a view is deleted at once; the view is created over the whole client
  // rectangle.
  auto* view = dynamic_cast<CView*>(o);
  if (!view) {
    delete o;
    return nullptr;
  }
  RECT r{};
  GetClientRect(&r);
  if (!view->Create("FwView", "", WS_CHILD | WS_VISIBLE, r, this, id, context)) {
    // A view whose WM_CREATE failed has already deleted itself.
    return nullptr;
  }
  return view;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = activeView_;
  // When notify is FALSE only the pointer changes. Otherwise the old view is deactivated before
  // the new one is activated, and both are told which view is coming and which going.
  if (old == view) return;
  activeView_ = view;
  if (notify) {
    if (old) old->OnActivateView(FALSE, view, old);
    if (view) view->OnActivateView(TRUE, view, old);
  }
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* v = GetActiveView();
  return v ? v->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible) {
  // The view in the first pane becomes active without notification, so it is not focused before it
  // has had its initial update.
  if (!activeView_)
    if (auto* v = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST))) SetActiveView(v, FALSE);
  SendInitialUpdate(this);
  // An initial update can destroy the frame, which is why its handle is checked before anything
  // else is done.
  if (!m_hWnd) return;
  if (makeVisible) {
    ActivateFrame(-1);
    // MDI children get the activation through MDIActivate, so only other frames notify their view
    // here.
    if (activeView_ && !dynamic_cast<CMDIChildWnd*>(this)) activeView_->OnActivateView(TRUE, activeView_, activeView_);
  }
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int cmdShow) {
  // With -1 a maximised frame stays maximised; any other value is passed straight to ShowWindow.
  ShowWindow(cmdShow == -1 ? (IsZoomed() ? SW_SHOWMAXIMIZED : SW_SHOW) : cmdShow);
  BringWindowToTop();
  // Only a top-level frame becomes the active window; a child frame is merely brought to the top.
  if (!GetParent()) SetActiveWindow();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!(GetStyle() & FWS_ADDTOTITLE) || !addToTitle) return;
  CDocument* doc = GetActiveDocument();
  // With frame title "Editor" and document title "a.txt" the text becomes "Editor - a.txt"; with
  // no document or an empty title it is just "Editor".
  SetWindowText(doc && !doc->GetTitle().empty() ? frameTitle_ + " - " + doc->GetTitle() : frameTitle_);
}

void CFrameWnd::SetMessageText(const std::string& text) {
  if (auto* s = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR))) s->SetPaneText(0, text);
}

void CFrameWnd::OnSetPreviewMode(BOOL preview, CPrintPreviewState* state) {
  if (!state) return;
  // Entering preview saves and removes the menu, the accelerators, the visible bars and the active
  // view, and hides the main pane; a second entry while a preview runs is ignored.
  if (preview) {
    if (previewState_) return;
    state->hMenu = GetMenu();
    SetMenu(nullptr);
    state->hAccelTable = m_hAccelTable;
    m_hAccelTable = nullptr;
    state->hiddenBars.clear();
    for (CControlBar* b : bars_)
      if (b->IsVisible()) {
        state->hiddenBars.push_back(b);
        b->ShowWindow(SW_HIDE);
      }
    state->pViewActiveOld = GetActiveView();
    state->hWndViewActiveOld = state->pViewActiveOld ? state->pViewActiveOld->m_hWnd : 0;
    if (CWnd* pane = GetDlgItem(state->nIDMainPane)) {
      pane->ShowWindow(SW_HIDE);
      // The main pane is renamed to AFX_IDW_PANE_SAVE so that the preview's view can take the pane
      // ID and be laid out by RecalcLayout.
      pane->SetDlgCtrlID(AFX_IDW_PANE_SAVE);
    }
    m_lpfnCloseProc = state->lpfnCloseProc;
    previewState_ = state;
    RecalcLayout();
    return;
  }
  if (!previewState_) return;
  // The preview's own view is gone or stops being the active one.
  if (activeView_ && activeView_->GetDlgCtrlID() == AFX_IDW_PANE_FIRST && activeView_->GetParent() == this)
    SetActiveView(nullptr, FALSE);
  if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_SAVE)) {
    pane->SetDlgCtrlID(state->nIDMainPane);
    pane->ShowWindow(SW_SHOW);
  }
  SetMenu(state->hMenu);
  m_hAccelTable = state->hAccelTable;
  for (CControlBar* b : state->hiddenBars)
    if (std::find(bars_.begin(), bars_.end(), b) != bars_.end() && b->m_hWnd) b->ShowWindow(SW_SHOWNA);
  state->hiddenBars.clear();
  m_lpfnCloseProc = nullptr;
  previewState_ = nullptr;
  // The old view is used only when its handle still maps to the same object, so a view destroyed
  // during the preview is never touched.
  CView* old = state->hWndViewActiveOld && CWnd::FromHandle(state->hWndViewActiveOld) == state->pViewActiveOld
                   ? state->pViewActiveOld
                   : nullptr;
  // The old view becomes active again in this frame; a view living in another frame only gets the
  // activation notification.
  if (old && old->GetParentFrame() == this)
    SetActiveView(old);
  else if (old)
    old->OnActivateView(TRUE, old, old);
  RecalcLayout();
}

void CFrameWnd::OnDropFiles(HDROP drop) {
  CWinApp* app = AfxGetApp();
  SetActiveWindow();
  // Passing index 0xFFFFFFFF asks DragQueryFile for the number of dropped files; each file is then
  // opened through the application.
  UINT n = DragQueryFile(drop, 0xFFFFFFFFu, nullptr);
  for (UINT i = 0; i < n && app; ++i) {
    std::string path;
    if (DragQueryFile(drop, i, &path)) app->OpenDocumentFile(path);
  }
}

void CFrameWnd::OnHelp() {
  // The help context is HID_BASE_RESOURCE plus this frame's resource ID.
  if (CWinApp* app = AfxGetApp()) app->WinHelp(HID_BASE_RESOURCE + m_nIDResource, HELP_CONTEXT);
}

void CFrameWnd::OnHelpFinder() {
  if (CWinApp* app = AfxGetApp()) app->WinHelp(0, HELP_FINDER);
}

void CFrameWnd::OnHelpIndex() {
  if (CWinApp* app = AfxGetApp()) app->WinHelp(0, HELP_INDEX);
}

void CFrameWnd::AddControlBar(CControlBar* bar) {
  // A bar is registered once; bars_ order is the order LayoutBars carves space in.
  if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end()) bars_.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) { bars_.erase(std::remove(bars_.begin(), bars_.end(), bar), bars_.end()); }

void CFrameWnd::DockControlBar(CControlBar* bar, DWORD side) {
  if (!bar) return;
  // Only sides the bar allows and the frame accepts count. With side 0, the first of top, bottom,
  // left and right in the bar's own alignment wins, otherwise the first allowed one; if none is
  // allowed, side stays 0 and LayoutBars treats the bar as floating.
  DWORD allowed = bar->GetDockStyle() & dockSides_;
  if (side == 0) {
    DWORD own = bar->GetBarStyle() & CBRS_ALIGN_ANY;
    if (own & allowed) {
      for (DWORD s : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT})
        if (own & allowed & s) {
          side = s;
          break;
        }
    } else {
      for (DWORD s : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT})
        if (allowed & s) {
          side = s;
          break;
        }
    }
  }
  bar->SetDockSide(side);
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
  if (!bar || !bar->m_hWnd) return;
  bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  if (delay)
    DelayRecalcLayout();
  else
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const {
  for (CControlBar* b : bars_)
    if (b->GetDlgCtrlID() == id) return b;
  return nullptr;
}

CControlBar* CFrameWnd::GetCommandBar(UINT id) const {
  // A toolbar command with no bar of that ID falls back to the first registered toolbar.
  if (CControlBar* b = GetControlBar(id)) return b;
  if (id == ID_VIEW_TOOLBAR)
    for (CControlBar* b : bars_)
      if (dynamic_cast<CToolBar*>(b)) return b;
  return nullptr;
}

BOOL CFrameWnd::OnBarCheck(UINT id) {
  CControlBar* bar = GetCommandBar(id);
  if (!bar || !bar->m_hWnd) return FALSE;
  // Toggles visibility and lays out at once; a bar without a window is not handled, so the command
  // goes on to other handlers.
  ShowControlBar(bar, bar->IsVisible() ? FALSE : TRUE, FALSE);
  return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui) {
  CControlBar* bar = GetCommandBar(ui->m_nID);
  // Without a matching bar the item is disabled and unchecked.
  ui->Enable(bar && bar->m_hWnd);
  ui->SetCheck(bar && bar->m_hWnd && bar->IsVisible() ? 1 : 0);
}

// Each visible bar, in registration order, takes its size from one edge of the client area and the
// rest is returned. For example, an 800x600 client with a top bar 30 high and a bottom bar 20 high
// leaves top 30 and bottom 580. The min and max keep the area from becoming negative.
RECT CFrameWnd::LayoutBars() {
  RECT area{};
  GetClientRect(&area);
  for (CControlBar* b : bars_) {
    if (!b->IsVisible()) continue;
    DWORD side = b->GetDockSide();
    bool horz = side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM;
    SIZE s = b->CalcFixedLayout(FALSE, horz);
    switch (side) {
      case CBRS_ALIGN_TOP:
        b->MoveWindow(area.left, area.top, area.width(), s.cy, FALSE);
        area.top = std::min(area.bottom, area.top + s.cy);
        break;
      case CBRS_ALIGN_BOTTOM:
        b->MoveWindow(area.left, area.bottom - s.cy, area.width(), s.cy, FALSE);
        area.bottom = std::max(area.top, area.bottom - s.cy);
        break;
      case CBRS_ALIGN_LEFT:
        b->MoveWindow(area.left, area.top, s.cx, area.height(), FALSE);
        area.left = std::min(area.right, area.left + s.cx);
        break;
      case CBRS_ALIGN_RIGHT:
        b->MoveWindow(area.right - s.cx, area.top, s.cx, area.height(), FALSE);
        area.right = std::max(area.left, area.right - s.cx);
        break;
      default:
        break;  // floating
    }
  }
  return area;
}

void CFrameWnd::RecalcLayout(BOOL) {
  LayoutDone();
  RECT area = LayoutBars();
  // The first pane receives whatever the bars leave over.
  if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) pane->MoveWindow(area, TRUE);
}

void CFrameWnd::SaveBarState(const std::string& name) const {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // Bars with ID 0 are skipped and n counts only saved bars, so sections are numbered "name-Bar0",
  // "name-Bar1" and so on without gaps, and the summary records that count.
  int n = 0;
  for (CControlBar* b : bars_) {
    if (b->GetDlgCtrlID() == 0) continue;
    std::string section = name + "-Bar" + std::to_string(n++);
    app->WriteProfileInt(section, "BarID", int(b->GetDlgCtrlID()));
    app->WriteProfileInt(section, "Visible", b->IsVisible() ? 1 : 0);
    app->WriteProfileInt(section, "DockSide", int(b->GetDockSide()));
  }
  app->WriteProfileInt(name + "-Summary", "Bars", n);
}

void CFrameWnd::LoadBarState(const std::string& name) {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // The stored count is clamped to 0 through 256; a bar ID that matches no registered bar is
  // skipped.
  int n = std::clamp(app->GetProfileInt(name + "-Summary", "Bars", 0), 0, 256);
  for (int i = 0; i < n; ++i) {
    std::string section = name + "-Bar" + std::to_string(i);
    CControlBar* b = GetControlBar(UINT(app->GetProfileInt(section, "BarID", 0)));
    if (!b) continue;
    DWORD side = DWORD(app->GetProfileInt(section, "DockSide", int(b->GetDockSide())));
    // Only 0 or a single side is accepted, so a stored mix of sides leaves the current side
    // unchanged.
    if (side == 0 || side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM || side == CBRS_ALIGN_LEFT ||
        side == CBRS_ALIGN_RIGHT)
      b->SetDockSide(side);
    b->ShowWindow(app->GetProfileInt(section, "Visible", 1) ? SW_SHOWNA : SW_HIDE);
  }
  RecalcLayout();
}

void CFrameWnd::UpdateControlBars(BOOL disableIfNoHandler) {
  // A copy is iterated because update handlers may add or remove bars.
  for (CControlBar* b : std::vector<CControlBar*>(bars_))
    if (b->IsVisible()) b->OnUpdateCmdUI(this, disableIfNoHandler);
  if (layoutPending_) RecalcLayout();
}

void CFrameWnd::UpdateMenuPopup(CMenu* popup) {
  if (!popup) return;
  CCmdUI state;
  state.m_pMenu = popup;
  for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
    UINT id = popup->GetMenuItemID(i);
    // Items with ID 0 and MENU_NOT_FOUND are skipped; each other item is updated through the
    // command route with the menu and its position.
    if (id == 0 || id == MENU_NOT_FOUND) continue;
    state.m_nIndex = UINT(i);
    state.m_nIndexMax = UINT(popup->GetMenuItemCount());
    state.m_nID = id;
    state.DoUpdate(this, m_bAutoMenuEnable);
  }
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
  if (!sysMenu) UpdateMenuPopup(popup);
}

BOOL CFrameWnd::OnCmdMsg(CmdCall& call) {
  // The active view's route (view, document, template) comes first, then this frame's map. An MDI
  // child stops before the application, because its MDI frame asks the application after it, which
  // would otherwise happen twice.
  if (CView* v = GetActiveView(); v && v->OnCmdMsg(call)) return TRUE;
  if (DispatchCmdMsg(call)) return TRUE;
  if (!dynamic_cast<CMDIChildWnd*>(this))
    if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(call)) return TRUE;
  return FALSE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (m_hAccelTable && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN || msg->message == WM_CHAR))
    return TranslateAccelerator(GetTopLevelParent()->m_hWnd, m_hAccelTable, msg);
  return FALSE;
}

void CFrameWnd::OnClose() {
  // A close procedure, installed while preview mode runs, replaces normal closing.
  if (m_lpfnCloseProc) {
    m_lpfnCloseProc(this);
    return;
  }
  CDocument* doc = GetActiveDocument();
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // The program ends: every modified document asks, the active one first.
    if (!app->SaveAllModified(doc)) return;
    const HWND self = m_hWnd;
    // Closing every document can destroy this frame, so the saved handle is checked before
    // continuing.
    app->CloseAllDocuments(FALSE);
    if (!Alive(self)) return;
    // All documents are already closed, so the auto-delete block below is skipped and the window
    // is simply destroyed.
    doc = nullptr;
  } else if (doc && !doc->CanCloseFrame(this)) {
    return;
  }
  // If every view of an auto-delete document is in this frame, closing the document destroys the
  // frame as well, so nothing more is done here.
  if (doc && doc->m_bAutoDelete) {
    bool other = false;
    for (CView* v : doc->GetViews())
      if (v->GetParentFrame() != this) other = true;
    if (!other) {
      doc->PreCloseFrame(this);
      doc->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  // Destroying the main window ends the message loop.
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) PostQuitMessage(0);
  CWnd::OnDestroy();
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

// The keys go on to the active view (an MDI frame's: its active child's), as after a
// click on a tool bar.
void CFrameWnd::OnSetFocus(CWnd*) {
  if (CView* v = GetActiveView(); v && v->IsWindowVisible()) v->SetFocus();
}

void CFrameWnd::PostNcDestroy() {
  // The main window pointer is cleared before a possible delete; without m_bAutoDelete the object
  // outlives its window and its owner must delete it.
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  if (m_bAutoDelete) delete this;
}

// Mini frame.

BOOL CMiniFrameWnd::Create(const std::string& className, const std::string& title, DWORD style, const RECT& rect,
                           CWnd* parent, UINT id) {
  // A mini frame is always a popup, never a child, and uses "FwMiniFrame" when no class name is
  // given.
  frameTitle_ = title;
  return CreateEx(0, className.empty() ? std::string("FwMiniFrame") : className, title, (style & ~WS_CHILD) | WS_POPUP,
                  rect, parent, id);
}

// MDI child.

BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDResource = id;
  // The parent must be an MDI frame, or the main window must be one when no parent is given;
  // otherwise loading fails.
  auto* mdi = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
  if (!mdi) return FALSE;
  if (context && context->m_pNewDocTemplate) {
    // The template's shared menu and accelerators are used so all children of one template share
    // them.
    m_hMenuShared = context->m_pNewDocTemplate->GetSharedMenu();
    m_hAccelTable = context->m_pNewDocTemplate->GetSharedAccelerators();
  }
  frameTitle_ = ResourceField(id, 0);
  RECT r{};
  mdi->GetMDIClient()->GetClientRect(&r);
  // The child fills the MDI client and is created hidden; ActivateFrame shows it later.
  if (!CreateEx(0, "FwMDIChild", frameTitle_, (style | WS_CHILD) & ~WS_VISIBLE, r, mdi->GetMDIClient(), 0, context))
    return FALSE;
  return TRUE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  CWnd* client = GetParent();
  // A child's parent is the MDI client, whose parent is the MDI frame.
  return client ? dynamic_cast<CMDIFrameWnd*>(client->GetParent()) : nullptr;
}

void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() {
  if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIMaximize(this);
}

void CMDIChildWnd::MDIRestore() {
  if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIRestore(this);
}

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  CMDIFrameWnd* f = GetMDIFrame();
  if (!f) return CFrameWnd::ActivateFrame(cmdShow);
  BOOL prevMax = FALSE;
  CMDIChildWnd* prev = f->MDIGetActive(&prevMax);
  // The child is maximised when asked, or under -1 when it is already zoomed or the active child
  // is another maximised one, so maximised mode carries over to a newly opened child.
  bool maximize = cmdShow == SW_SHOWMAXIMIZED || (cmdShow == -1 && (IsZoomed() || (prev && prev != this && prevMax)));
  ShowWindow(maximize ? SW_SHOW : (cmdShow == -1 ? SW_SHOW : cmdShow));
  f->MDIActivate(this);
  if (maximize) f->MDIMaximize(this);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  // A child's title is only its document's title; the main frame then rebuilds its own title.
  if (addToTitle && doc) SetWindowText(doc->GetTitle());
  if (CMDIFrameWnd* f = GetMDIFrame()) f->OnUpdateFrameTitle(addToTitle);
}

void CMDIChildWnd::OnDestroy() {
  // The MDI frame is told before the base teardown so it can move activation to another child.
  if (CMDIFrameWnd* f = GetMDIFrame()) f->ChildDestroyed(this);
  CFrameWnd::OnDestroy();
}

void CMDIChildWnd::OnClose() { CFrameWnd::OnClose(); }

RECT CMDIChildWnd::CaptionRect() const {
  // The drawn caption lies in the client area's top kCaptionHeight pixels and exists only for a
  // child with a full WS_CAPTION that is neither maximised nor minimised.
  if (IsZoomed() || IsIconic() || (GetStyle() & WS_CAPTION) != WS_CAPTION) return RECT{};
  RECT r{};
  GetClientRect(&r);
  r.bottom = std::min(r.bottom, r.top + kCaptionHeight);
  return r;
}

RECT CMDIChildWnd::CloseBoxRect() const {
  const RECT caption = CaptionRect();
  // The box is a square of side caption height minus 4, with 2-pixel margins. A caption
  // {0,0,300,20} gives side 16 and box {282,2,298,18}; a caption narrower than side plus 4 gets no
  // box.
  const LONG side = caption.height() - 4;
  if (caption.empty() || side <= 0 || caption.width() < side + 4) return RECT{};
  return RECT{caption.right - 2 - side, caption.top + 2, caption.right - 2, caption.top + 2 + side};
}

void CMDIChildWnd::RecalcLayout(BOOL notify) {
  const RECT caption = CaptionRect();
  // Without a drawn caption, or in preview mode, the base layout is used.
  if (caption.empty() || IsInPreviewMode()) return CFrameWnd::RecalcLayout(notify);
  LayoutDone();
  RECT area = LayoutBars();
  // The pane starts below the caption and is inset by kEdge on the left, right and bottom, with
  // each side clamped so the area never turns inside out.
  area.top = std::max(area.top, caption.bottom);
  area.left = std::min(area.right, area.left + kEdge);
  area.right = std::max(area.left, area.right - kEdge);
  area.bottom = std::max(area.top, area.bottom - kEdge);
  if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) pane->MoveWindow(area, TRUE);
}

void CMDIChildWnd::SetWindowText(const std::string& text) {
  // Unchanged text returns early to avoid a repaint; changed text repaints only the caption.
  if (text == GetWindowText()) return;
  CFrameWnd::SetWindowText(text);
  const RECT caption = CaptionRect();
  if (!caption.empty()) InvalidateRect(&caption, TRUE);
}

void CMDIChildWnd::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  Invalidate(TRUE);  // the caption comes or goes with the state
}

void CMDIChildWnd::OnPaint() {
  PAINTSTRUCT ps;
  BeginPaint(&ps);
  const RECT caption = CaptionRect();
  if (!caption.empty() && ps.hdc) {
    CMDIFrameWnd* f = GetMDIFrame();
    // A child counts as active when the MDI frame reports it as active, which selects the caption
    // and text colours.
    const bool active = f && f->MDIGetActive() == this;
    const plat::COLORREF face = active ? plat::RGB(0, 0, 128) : plat::RGB(128, 128, 128);
    RECT client{};
    GetClientRect(&client);
    // The caption and the edge around the view in the caption's colour.
    ps.hdc->FillSolidRect(caption, face);
    ps.hdc->FillSolidRect(RECT{client.left, caption.bottom, client.left + kEdge, client.bottom}, face);
    ps.hdc->FillSolidRect(RECT{client.right - kEdge, caption.bottom, client.right, client.bottom}, face);
    ps.hdc->FillSolidRect(RECT{client.left, client.bottom - kEdge, client.right, client.bottom}, face);
    // The title is converted with Utf8ToGbk before measuring and drawing.
    const std::string title = plat::Utf8ToGbk(GetWindowText());
    SIZE extent{};
    plat::GetTextExtentPoint32(ps.hdc, title, &extent);
    ps.hdc->SetBkMode(plat::TRANSPARENT);
    ps.hdc->SetTextColor(active ? plat::RGB(255, 255, 255) : plat::RGB(212, 208, 200));
    // The text is centred vertically: with a caption 20 high and text 14 high the offset is 3;
    // when the text is taller, the offset is 0.
    plat::TextOut(ps.hdc, caption.left + 4, caption.top + std::max<LONG>(0, (caption.height() - extent.cy) / 2), title);
    // The close box over the title's end: a raised face with a cross.
    if (const RECT box = CloseBoxRect(); !box.empty()) {
      ps.hdc->FillSolidRect(box, plat::RGB(212, 208, 200));
      // The top and left edges use one colour and the bottom and right edges another, giving the
      // raised face the comment describes.
      ps.hdc->FillSolidRect(RECT{box.left, box.top, box.right, box.top + 1}, plat::RGB(255, 255, 255));
      ps.hdc->FillSolidRect(RECT{box.left, box.top, box.left + 1, box.bottom}, plat::RGB(255, 255, 255));
      ps.hdc->FillSolidRect(RECT{box.left, box.bottom - 1, box.right, box.bottom}, plat::RGB(64, 64, 64));
      ps.hdc->FillSolidRect(RECT{box.right - 1, box.top, box.right, box.bottom}, plat::RGB(64, 64, 64));
      // The inset is a quarter of the box width but at least 3: a 16-pixel box gives 4. The d loop
      // draws each diagonal twice, one pixel apart, for a 2-pixel-wide cross.
      const LONG inset = std::max<LONG>(3, box.width() / 4);
      plat::HPEN old = ps.hdc->SelectObject(static_cast<plat::HPEN>(plat::GetStockObject(plat::BLACK_PEN)));
      for (LONG d = 0; d < 2; ++d) {
        ps.hdc->MoveTo(box.left + inset + d, box.top + inset);
        ps.hdc->LineTo(box.right - inset + d, box.bottom - inset);
        ps.hdc->MoveTo(box.right - inset - 1 + d, box.top + inset);
        ps.hdc->LineTo(box.left + inset - 1 + d, box.bottom - inset);
      }
      ps.hdc->SelectObject(old);
    }
  }
  EndPaint(&ps);
}

namespace {
// The rectangle is half-open, and an empty RECT contains no point, so a missing box never matches.
bool Inside(const RECT& r, POINT pt) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; }
}  // namespace

void CMDIChildWnd::OnLButtonDown(UINT flags, POINT pt) {
  if (!Inside(CloseBoxRect(), pt)) return CFrameWnd::OnLButtonDown(flags, pt);
  closePressed_ = true;
  // Capturing the mouse makes the button-up arrive here even when the pointer leaves the window.
  SetCapture();
}

// Closes as the system menu's Close does, when the button comes up on the box it went down on.
void CMDIChildWnd::OnLButtonUp(UINT flags, POINT pt) {
  if (!closePressed_) return CFrameWnd::OnLButtonUp(flags, pt);
  closePressed_ = false;
  if (GetCapture() == this) ReleaseCapture();
  // Posting SC_CLOSE lets the close run after this handler returns rather than inside it.
  if (Inside(CloseBoxRect(), pt)) PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CMDIChildWnd::OnLButtonDblClk(UINT flags, POINT pt) {
  // A second quick press on the close box is a press as the first.
  if (Inside(CloseBoxRect(), pt)) return OnLButtonDown(flags, pt);
  // A double click on the caption maximises the child.
  if (Inside(CaptionRect(), pt)) MDIMaximize();
}

int CMDIChildWnd::OnMouseActivate(CWnd* top, UINT hitTest, UINT message) {
  const HWND self = m_hWnd;
  const int r = CFrameWnd::OnMouseActivate(top, hitTest, message);
  // Same pattern as the view: the handle is kept because the frames' activation can destroy this
  // child.
  if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT || !Alive(self)) return r;
  CMDIFrameWnd* f = GetMDIFrame();
  if (f && f->MDIGetActive() != this) {
    MDIActivate();
  } else if (CView* v = GetActiveView(); v && GetFocus() != v && !v->IsChild(GetFocus())) {
    v->OnActivateView(TRUE, v, v);  // the keys come back to the active child
  }
  return r;
}

void CMDIChildWnd::OnSysCommand(UINT id, LPARAM lp) {
  CMDIFrameWnd* f = GetMDIFrame();
  // The low four bits of a system command are masked off. Restore, maximise and next or previous
  // window are handled by the MDI frame; any other command, or any command when there is no frame,
  // goes to the base.
  switch (id & 0xFFF0) {
    case SC_RESTORE:
      if (f) return f->MDIRestore(this);
      break;
    case SC_MAXIMIZE:
      if (f) return f->MDIMaximize(this);
      break;
    case SC_NEXTWINDOW:
      if (f) return f->MDINext();
      break;
    case SC_PREVWINDOW:
      if (f) return f->MDIPrev();
      break;
    default:
      break;
  }
  CFrameWnd::OnSysCommand(id, lp);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* msg) {
  // The window keys come before the child's own accelerators.
  if (CMDIFrameWnd* f = GetMDIFrame(); f && f->TranslateMDIKey(msg)) return TRUE;
  return CFrameWnd::PreTranslateMessage(msg);
}

// MDI frame.

// The MDI client forwards the MDI messages to its frame.
LRESULT CMDIClientWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // wParam carries the child's handle; a handle that is not an MDI child is ignored by the
    // activate, maximise and restore cases.
    auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(HWND(wp)));
    switch (msg) {
      case WM_MDIACTIVATE:
        if (child) frame->MDIActivate(child);
        return 0;
      case WM_MDIMAXIMIZE:
        if (child) frame->MDIMaximize(child);
        return 0;
      case WM_MDIRESTORE:
        if (child) frame->MDIRestore(child);
        return 0;
      case WM_MDINEXT:
        // A nonzero lParam means previous, otherwise next.
        if (lp)
          frame->MDIPrev();
        else
          frame->MDINext();
        return 0;
      case WM_MDIGETACTIVE: {
        BOOL max = FALSE;
        CMDIChildWnd* a = frame->MDIGetActive(&max);
        // When lParam is given, it is taken as a BOOL pointer that receives whether the active
        // child is maximised.
        if (lp) *reinterpret_cast<BOOL*>(lp) = max;
        return a ? LRESULT(a->m_hWnd) : 0;
      }
      default:
        return CWnd::WindowProc(msg, wp, lp);
    }
}


CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd() {
  if (m_hWnd) DestroyWindow();
}

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext*) {
  // The frame pointer is set before creation so messages sent while the client is created can be
  // forwarded. The client takes AFX_IDW_PANE_FIRST, so the base layout can size it in preview
  // mode.
  mdiClient_.frame = this;
  RECT r{};
  GetClientRect(&r);
  return mdiClient_.CreateEx(0, "MDIClient", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r, this, AFX_IDW_PANE_FIRST);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  // The maximised flag is FALSE when there is no active child.
  if (maximized) *maximized = active_ && active_->IsZoomed();
  return active_;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetMDIChildren() const {
  std::vector<CMDIChildWnd*> out;
  // Children are returned in the MDI client's order, front first as RestoreChildren notes.
  for (CWnd* c : mdiClient_.Children())
    if (auto* m = dynamic_cast<CMDIChildWnd*>(c)) out.push_back(m);
  return out;
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
  if (child == active_) return;
  CMDIChildWnd* old = active_;
  // Only one child is maximised at a time: when the old child was maximised, the new one is
  // maximised and the old one restored.
  bool keepMax = old && old->IsZoomed();
  if (old)
    if (CView* v = old->GetActiveView()) v->OnActivateView(FALSE, v, v);
  active_ = child;
  if (child) {
    child->BringWindowToTop();
    if (keepMax && !child->IsZoomed()) child->ShowWindow(SW_SHOWMAXIMIZED);
  }
  if (old && keepMax && old->m_hWnd) old->ShowWindow(SW_RESTORE);
  // The captions show which child is active.
  for (CMDIChildWnd* c : {old, child})
    if (c && c->m_hWnd)
      if (const RECT caption = c->CaptionRect(); !caption.empty()) c->InvalidateRect(&caption, TRUE);
  // The menu bar changes with the active child's shared menu and with whether it is maximised.
  UpdateMenuBar();
  if (child)
    if (CView* v = child->GetActiveView()) v->OnActivateView(TRUE, v, v);
  OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::MDIMaximize(CMDIChildWnd* child) {
  if (!child) return;
  // A child maximised behind the others would stay hidden: it becomes the active one.
  if (child != active_) MDIActivate(child);
  child->ShowWindow(SW_SHOWMAXIMIZED);
  // The menu bar is rebuilt because maximising inserts or removes the system popup.
  UpdateMenuBar();
}

void CMDIFrameWnd::MDIRestore(CMDIChildWnd* child) {
  if (!child) return;
  child->ShowWindow(SW_RESTORE);
  UpdateMenuBar();
}

void CMDIFrameWnd::MDINext() {
  std::vector<CMDIChildWnd*> kids = GetMDIChildren();
  if (kids.size() < 2) return;
  // The Z order's front is the active child; the next one comes up, the active goes last.
  CMDIChildWnd* next = kids[1];
  // Example: with A, B, C front first and A active, A moves to the bottom and B is activated,
  // giving B, C, A.
  if (active_) active_->SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  MDIActivate(next);
}

void CMDIFrameWnd::MDIPrev() {
  std::vector<CMDIChildWnd*> kids = GetMDIChildren();
  if (kids.size() < 2) return;
  // The back child comes forward: A, B, C becomes C first.
  MDIActivate(kids.back());
}

BOOL CMDIFrameWnd::TranslateMDIKey(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  if (msg->wParam != VK_F6 && msg->wParam != VK_TAB && msg->wParam != VK_F4) return FALSE;
  // Only Ctrl without Alt counts, and only with an active child outside preview; GetKeyState is
  // negative while a key is down.
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0 || !active_ || IsInPreviewMode()) return FALSE;
  // Ctrl+F4 closes the active child as its system menu's Close does.
  if (msg->wParam == VK_F4) {
    // Ctrl+Shift+F4 is not handled.
    if (GetKeyState(VK_SHIFT) < 0) return FALSE;
    active_->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  // Ctrl+F6 and Ctrl+Tab go to the next child; with Shift they go to the previous one.
  if (GetKeyState(VK_SHIFT) < 0)
    MDIPrev();
  else
    MDINext();
  return TRUE;
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
  if (TranslateMDIKey(msg)) return TRUE;
  CWnd* target = CWnd::FromHandle(msg->hwnd);
  // Only for a window whose top-level parent is another window are the active child's accelerators
  // tried; the qualified call skips the child's own override, so TranslateMDIKey does not run
  // twice.
  if (target && target->GetTopLevelParent() != this)
    if (CMDIChildWnd* child = MDIGetActive(); child && child->CFrameWnd::PreTranslateMessage(msg)) return TRUE;
  return CFrameWnd::PreTranslateMessage(msg);
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetMDIChildrenInOrder() const {
  std::vector<CMDIChildWnd*> kids = GetMDIChildren();
  // Handles grow with each new window and are never used again.
  std::sort(kids.begin(), kids.end(), [](const CMDIChildWnd* a, const CMDIChildWnd* b) { return a->m_hWnd < b->m_hWnd; });
  return kids;
}

CMenu* CMDIFrameWnd::FindWindowPopup(CMenu* bar) {
  if (!bar) return nullptr;
  // The first submenu holding a cascade or tile command counts as the Window menu.
  for (int i = 0; i < bar->GetMenuItemCount(); ++i)
    if (CMenu* p = bar->GetSubMenu(i))
      for (UINT id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT})
        for (int k = 0; k < p->GetMenuItemCount(); ++k)
          if (p->GetMenuItemID(k) == id) return p;
  return nullptr;
}

namespace {
// Covers 255 IDs, from AFX_IDM_FIRST_MDICHILD to that value plus 0xFE.
bool IsListedChild(UINT id) { return id >= AFX_IDM_FIRST_MDICHILD && id <= AFX_IDM_FIRST_MDICHILD + 0xFE; }

}  // namespace

void CMDIFrameWnd::UpdateWindowList(CMenu* popup) {
  if (!popup) return;
  // The list made last time goes, with the separator before it.
  int first = -1;
  // Deleting from the end keeps the remaining positions valid; first ends at the lowest deleted
  // position, so the separator directly before it can be found.
  for (int i = popup->GetMenuItemCount() - 1; i >= 0; --i)
    if (IsListedChild(popup->GetMenuItemID(i))) {
      popup->DeleteMenu(UINT(i), MF_BYPOSITION);
      first = i;
    }
  if (first > 0)
    if (const CMenu::Item* sep = popup->FindItem(UINT(first - 1), MF_BYPOSITION); sep && (sep->flags & MF_SEPARATOR))
      popup->DeleteMenu(UINT(first - 1), MF_BYPOSITION);
  std::vector<CMDIChildWnd*> kids = GetMDIChildrenInOrder();
  if (kids.empty()) return;
  popup->AppendMenu(MF_SEPARATOR);
  // At most 255 entries are listed. The first nine get a mnemonic digit, so the third child shows
  // "&3 a.txt" and the tenth "10 b.txt"; the active child is checked.
  for (size_t n = 0; n < kids.size() && n <= 0xFE; ++n) {
    const std::string number = n < 9 ? "&" + std::to_string(n + 1) : std::to_string(n + 1);
    popup->AppendMenu(MF_STRING | (kids[n] == active_ ? MF_CHECKED : 0), AFX_IDM_FIRST_MDICHILD + UINT(n),
                      number + " " + MenuItemText(kids[n]->GetWindowText()));
  }
}

void CMDIFrameWnd::UpdateSystemPopup(CMenu* popup) {
  if (!popup) return;
  const size_t n = GetMDIChildren().size();
  auto enable = [popup](UINT id, bool on) { popup->EnableMenuItem(id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  // Restore is enabled only for a zoomed or minimised active child, Close for any active child,
  // and Next when there are at least two children.
  enable(SC_RESTORE, active_ && (active_->IsZoomed() || active_->IsIconic()));
  enable(SC_CLOSE, active_ != nullptr);
  enable(SC_NEXTWINDOW, n > 1);
}

void CMDIFrameWnd::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
  const CMenu::Item* first = GetMenu() ? GetMenu()->FindItem(0, MF_BYPOSITION) : nullptr;
  // The system popup inserted for a maximised child sits at position 0 of the bar and is flagged
  // MF_SYSMENU; it gets the system items updated instead of the normal command update.
  if (popup && first && (first->flags & MF_SYSMENU) && first->popup.get() == popup) {
    UpdateSystemPopup(popup);
    return;
  }
  CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
  // The window list is rebuilt each time the Window menu opens, so it reflects the current
  // children.
  if (popup && popup == FindWindowPopup(GetMenu())) UpdateWindowList(popup);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wp, LPARAM lp) {
  const UINT id = LOWORD(std::uintptr_t(wp));
  if (IsListedChild(id)) {
    std::vector<CMDIChildWnd*> kids = GetMDIChildrenInOrder();
    // n indexes the children in the same handle order that UpdateWindowList numbered them in; an
    // out-of-range index goes on to the base handler.
    const size_t n = id - AFX_IDM_FIRST_MDICHILD;
    if (n < kids.size()) {
      MDIActivate(kids[n]);
      // The keys go to the chosen child, wherever they were.
      if (CView* v = kids[n]->GetActiveView(); v && GetFocus() != v) v->OnActivateView(TRUE, v, v);
      return TRUE;
    }
  }
  return CFrameWnd::OnCommand(wp, lp);
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::RestoreChildren(RECT& area) {
  std::vector<CMDIChildWnd*> kids = GetMDIChildren();  // front first
  // Maximised children are restored before arranging; area receives the MDI client's client
  // rectangle.
  for (CMDIChildWnd* c : kids)
    if (c->IsZoomed()) c->ShowWindow(SW_RESTORE);
  mdiClient_.GetClientRect(&area);
  return kids;
}

void CMDIFrameWnd::MDICascade() {
  RECT area{};
  std::vector<CMDIChildWnd*> kids = RestoreChildren(area);
  if (kids.empty()) return;
  constexpr int step = 24;  // about a caption's height
  const int n = int(kids.size());
  // Example: an 800x600 area with 3 children gives cx = max(400, 752) = 752, cy = max(300, 552) =
  // 552, and fit = min(48, 48)/24 + 1 = 3.
  const int cx = std::max(area.width() / 2, area.width() - step * (n - 1));
  const int cy = std::max(area.height() / 2, area.height() - step * (n - 1));
  // The back one at the top left; a step that would leave the client starts over.
  const int fit = std::max(1, std::min(area.width() - cx, area.height() - cy) / step + 1);
  for (int i = 0; i < n; ++i) {
    // The back child gets offset 0 and the front child the largest, so the front one lies furthest
    // down and right, on top. The offset wraps after fit steps so no window leaves the client.
    const int at = ((n - 1 - i) % fit) * step;
    kids[size_t(i)]->MoveWindow(RECT{at, at, at + cx, at + cy}, TRUE);
  }
  UpdateMenuBar();
}

void CMDIFrameWnd::MDITile(UINT how) {
  RECT area{};
  std::vector<CMDIChildWnd*> kids = RestoreChildren(area);
  if (kids.empty()) return;
  const int n = int(kids.size());
  // Tile vertical puts the children side by side; anything else stacks them in rows.
  const bool across = how == ID_WINDOW_TILE_VERT;
  const int total = across ? area.width() : area.height();
  for (int i = 0; i < n; ++i) {
    // Integer split: 600 pixels over 3 children gives 0-200, 200-400 and 400-600, with the front
    // child first; any remainder goes to the later bands.
    const int a = total * i / n, b = total * (i + 1) / n;
    kids[size_t(i)]->MoveWindow(across ? RECT{a, 0, b, area.height()} : RECT{0, a, area.width(), b}, TRUE);
  }
  UpdateMenuBar();
}

BOOL CMDIFrameWnd::OnWindowCommand(UINT id) {
  // Every command ID other than cascade goes to MDITile.
  if (id == ID_WINDOW_CASCADE)
    MDICascade();
  else
    MDITile(id);
  return TRUE;
}

// The window commands are enabled only while there is an active child.
void CMDIFrameWnd::OnUpdateWindowCommand(CCmdUI* ui) { ui->Enable(active_ != nullptr); }

void CMDIFrameWnd::ChildDestroyed(CMDIChildWnd* child) {
  if (active_ != child) return;
  // While the frame itself is being destroyed, the pointer is just cleared, with no reactivation.
  if (IsDestroying()) {
    active_ = nullptr;
    return;
  }
  if (CView* v = child->GetActiveView()) v->OnActivateView(FALSE, v, v);
  bool wasMax = child->IsZoomed();
  active_ = nullptr;
  CMDIChildWnd* next = nullptr;
  // The front-most remaining child becomes active and inherits the maximised state.
  for (CMDIChildWnd* c : GetMDIChildren())
    if (c != child) {
      next = c;
      break;
    }
  if (next) {
    if (wasMax) next->ShowWindow(SW_SHOWMAXIMIZED);
    MDIActivate(next);
  } else {
    UpdateMenuBar();
    OnUpdateFrameTitle(TRUE);
    // The last child had the keys: the frame takes them.
    if (CWnd* f = GetFocus(); !f || f == child || child->IsChild(f)) SetFocus();
  }
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() { return active_ ? static_cast<CFrameWnd*>(active_) : this; }

CView* CMDIFrameWnd::GetActiveView() const {
  // A preview in the frame's own pane comes before the children.
  if (IsInPreviewMode() && CFrameWnd::GetActiveView()) return CFrameWnd::GetActiveView();
  // With an active child, its view is returned; otherwise the frame's own view.
  return active_ ? active_->GetActiveView() : CFrameWnd::GetActiveView();
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  if (IsInPreviewMode() && CFrameWnd::GetActiveView()) return CFrameWnd::GetActiveView()->GetDocument();
  return active_ ? active_->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::RecalcLayout(BOOL notify) {
  // Without a client window, or in preview, the base layout sizes the first pane instead.
  if (!mdiClient_.m_hWnd || IsInPreviewMode()) return CFrameWnd::RecalcLayout(notify);
  LayoutDone();
  RECT area = LayoutBars();
  mdiClient_.MoveWindow(area, TRUE);
  // Maximised children fill the client, whose coordinates start at 0,0.
  RECT client{0, 0, area.width(), area.height()};
  for (CMDIChildWnd* c : GetMDIChildren())
    if (c->IsZoomed()) c->MoveWindow(client, TRUE);
}

void CMDIFrameWnd::UpdateMenuBar() {
  // The system popup inserted into the previous menu is removed first, so a shared menu carries at
  // most one; barSource_ and barMaximized_ record where it was inserted.
  if (barSource_ && barMaximized_) {
    const CMenu::Item* first = barSource_->FindItem(0, MF_BYPOSITION);
    if (first && (first->flags & MF_SYSMENU)) barSource_->DeleteMenu(0, MF_BYPOSITION);
  }
  // The active child's shared menu is used when it has one, otherwise the frame's default menu.
  CMenu* source = (active_ && active_->m_hMenuShared) ? active_->m_hMenuShared : menuDefault_.get();
  barMaximized_ = active_ && active_->IsZoomed() && source;
  if (barMaximized_) {
    auto sys = std::make_unique<CMenu>();
    sys->AppendMenu(MF_STRING, SC_RESTORE, "&Restore");
    sys->AppendMenu(MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
    sys->AppendMenu(MF_SEPARATOR);
    sys->AppendMenu(MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
    UpdateSystemPopup(sys.get());
    // For a maximised child a system popup with restore, close and next is inserted at position 0
    // of the bar.
    source->InsertPopup(0, MF_BYPOSITION | MF_BITMAP | MF_SYSMENU, "", std::move(sys));
  }
  barSource_ = source;
  UpdateWindowList(FindWindowPopup(source));
  SetMenu(source);
}

BOOL CMDIFrameWnd::OnCmdMsg(CmdCall& call) {
  // A preview in the frame's own pane gets the base routing, which reaches its view first.
  if (IsInPreviewMode() && CFrameWnd::GetActiveView()) return CFrameWnd::OnCmdMsg(call);
  // The active child routes to its view, document, template and own map, but not the application,
  // which is asked once at the end.
  if (active_ && active_->OnCmdMsg(call)) return TRUE;
  if (DispatchCmdMsg(call)) return TRUE;
  if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(call)) return TRUE;
  return FALSE;
}

LRESULT CMDIFrameWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    // The menus shown may belong to templates that outlive the frame.
    if (barSource_ && barMaximized_) {
      const CMenu::Item* first = barSource_->FindItem(0, MF_BYPOSITION);
      if (first && (first->flags & MF_SYSMENU)) barSource_->DeleteMenu(0, MF_BYPOSITION);
    }
    // Clearing these keeps UpdateMenuBar from touching a template's menu after the frame is gone.
    barSource_ = nullptr;
    barMaximized_ = false;
  }
  return CFrameWnd::WindowProc(msg, wp, lp);
}

// Templates.

CDocTemplate::CDocTemplate(UINT id, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : resourceId_(id), docClass_(docClass), frameClass_(frameClass), viewClass_(viewClass) {
  auto menu = std::make_unique<CMenu>();
  // The menu is kept only when it loads; MDI children share it and the accelerators.
  if (menu->LoadMenu(id)) menu_ = std::move(menu);
  accel_ = res::FindAccelerators(id);
}

CDocTemplate::~CDocTemplate() {
  // Closing the documents destroys their frames; any document still listed is detached so it never
  // refers to this template.
  CloseAllDocuments(TRUE);
  for (CDocument* d : docs_) d->template_ = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!docClass_) return nullptr;
  CObject* o = docClass_->CreateObject();
  auto* doc = dynamic_cast<CDocument*>(o);
  if (!doc) {
    delete o;
    return nullptr;
  }
  // The new document is registered with this template.
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  if (!frameClass_) return nullptr;
  CCreateContext ctx;
  ctx.m_pNewViewClass = viewClass_;
  ctx.m_pCurrentDoc = doc;
  ctx.m_pNewDocTemplate = this;
  ctx.m_pCurrentFrame = other;
  CObject* o = frameClass_->CreateObject();
  auto* frame = dynamic_cast<CFrameWnd*>(o);
  if (!frame) {
    delete o;
    return nullptr;
  }
  // Auto-delete is off while loading, so a failed load's DestroyWindow does not delete the frame
  // and the explicit delete below is the only one.
  frame->m_bAutoDelete = FALSE;
  // Frames are created without a parent; an MDI child's LoadFrame then falls back to the main
  // window.
  if (!frame->LoadFrame(resourceId_, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &ctx)) {
    if (frame->m_hWnd) frame->DestroyWindow();
    delete frame;
    return nullptr;
  }
  frame->m_bAutoDelete = TRUE;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::string name;
  // With no document name string, or an empty one, the first untitled document is "Untitled1"; the
  // count advances only in OpenDocumentFile after OnNewDocument succeeds.
  if (!GetDocString(name, docName) || name.empty()) name = "Untitled";
  doc->SetTitle(name + std::to_string(untitledCount_ + 1));
}

void CDocTemplate::AddDocument(CDocument* doc) {
  if (std::find(docs_.begin(), docs_.end(), doc) == docs_.end()) docs_.push_back(doc);
  doc->template_ = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
  docs_.erase(std::remove(docs_.begin(), docs_.end(), doc), docs_.end());
  if (doc->template_ == this) doc->template_ = nullptr;
}

BOOL CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
  out.clear();
  std::string s;
  // FALSE only when the template's string resource is missing; a field index past the end still
  // returns TRUE with an empty string.
  if (!res::LoadString(resourceId_, s)) return FALSE;
  out = ResourceField(resourceId_, int(index));
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // A copy is iterated and membership checked again, because closing one document can remove
  // others.
  for (CDocument* d : std::vector<CDocument*>(docs_))
    if (std::find(docs_.begin(), docs_.end(), d) != docs_.end()) d->OnCloseDocument();
}

BOOL CDocTemplate::SaveAllModified(CDocument* skip) {
  // Stops at the first document whose question is cancelled or whose save fails; the skip document
  // is not asked here.
  for (CDocument* d : std::vector<CDocument*>(docs_))
    if (d != skip && !d->SaveModified()) return FALSE;
  return TRUE;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) return nullptr;
  BOOL autoDelete = doc->m_bAutoDelete;
  // Auto-delete is off while the frame and view are built, so a view that joins and then leaves
  // during a failed creation does not delete the document before the explicit delete below.
  doc->m_bAutoDelete = FALSE;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    delete doc;
    return nullptr;
  }
  if (!path) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      frame->DestroyWindow();  // takes the view and with it the document
      return nullptr;
    }
    ++untitledCount_;
  } else {
    if (!doc->OnOpenDocument(path)) {
      frame->DestroyWindow();
      return nullptr;
    }
    // The path is stored only after a successful open, which also adds it to the recent-file list.
    doc->SetPathName(path);
  }
  // The initial update makes the view active, sends OnInitialUpdate and, when asked, shows the
  // frame.
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

}  // namespace fw
