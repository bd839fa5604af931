/*
 * Tests of dialogs driven by ScriptedModalDriver: each Then step runs inside one DoModal, in the
 * order they were queued, and a run with no step left is cancelled. SetUp registers template kDlg,
 * and TearDown resets the window system and clears the resource table, so every test starts from
 * an empty window list. RecordingSink collects the message boxes that validation raises. The tests
 * cover data exchange and validation, change notifications, owner drawing, Return and Escape
 * handling, initial focus, hit-testing through static controls, input to disabled windows, the
 * common dialogs and reflected notifications to a subclassed control.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/dialog.h"
#include "framework/input.h"
#include "framework/resources.h"
#include "platform/report.h"

using namespace fw;

namespace {

// Template id of the polygon dialog that SetUp registers.
constexpr UINT kDlg = 165;
// Control ids of that template; the radio pair kRound and kSquare is exchanged as a single index.
enum : UINT { kWidth = 1001, kAmount = 1002, kSharp = 1003, kKind = 1004, kRound = 1005, kSquare = 1006, kList = 1007 };

void RegisterTable() {
  // WS_GROUP on Round starts the radio group and WS_GROUP on OK ends it, so DDX_Radio counts Round
  // as 0 and Square as 1. The list is 48 pixels tall.
  res::SetDialog(kDlg, DialogTemplate{"RightPolygon Set",
                                      WS_POPUP | WS_CAPTION,
                                      RECT{0, 0, 200, 150},
                                      {
                                          {kWidth, CtrlKind::Edit, "", ES_AUTOHSCROLL},
                                          {kAmount, CtrlKind::ComboBox, "", CBS_DROPDOWNLIST},
                                          {kSharp, CtrlKind::Button, "Sharp", BS_AUTOCHECKBOX},
                                          {kRound, CtrlKind::Button, "Round", BS_AUTORADIOBUTTON | WS_GROUP},
                                          {kSquare, CtrlKind::Button, "Square", BS_AUTORADIOBUTTON},
                                          {kList, CtrlKind::ListBox, "", LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                                           RECT{0, 0, 100, 48}},
                                          {IDOK, CtrlKind::Button, "OK", BS_DEFPUSHBUTTON | WS_GROUP},
                                          {IDCANCEL, CtrlKind::Button, "Cancel", BS_PUSHBUTTON},
                                      }});
}

class PolygonDlg : public CDialog {
  FW_DECLARE_COMMAND_MAP()

 public:
  PolygonDlg() : CDialog(kDlg) {}
  float width = 2.0f;
  int amount = 3;
  int sharp = 0;
  int shape = 0;
  std::vector<std::string> notes;
  std::vector<UINT> drawn;

  // The combo gets "3" to "8" and the list gets decimal colour values that OnDrawItem paints. The
  // base call comes last, so its exchange finds the items already in place; its write of the width
  // text produces the first "width 2" note.
  BOOL OnInitDialog() override {
    auto* combo = Item<CComboBox>(kAmount);
    for (int i = 3; i <= 8; ++i) combo->AddString(std::to_string(i));
    Item<CEdit>(kWidth)->LimitText(5);
    auto* list = Item<CListBox>(kList);
    for (const char* c : {"255", "65280", "16711680", "0"}) list->AddString(c);
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kWidth, width);
    DDV_MinMaxFloat(dx, width, 0.1f, 100.0f);
    // The combo is exchanged as text, so the int goes out as a string and comes back through atoi
    // when saving: "6" becomes 6.
    std::string a = std::to_string(amount);
    DDX_CBString(dx, kAmount, a);
    if (dx->m_bSaveAndValidate) amount = std::atoi(a.c_str());
    DDX_Check(dx, kSharp, sharp);
    DDX_Radio(dx, kRound, shape);
  }
  void OnAmountChanged() { notes.push_back("amount " + Item<CComboBox>(kAmount)->GetLBText(Item<CComboBox>(kAmount)->GetCurSel())); }
  void OnWidthChanged() { notes.push_back("width " + GetDlgItemText(kWidth)); }
  void OnListChanged() { notes.push_back("list " + std::to_string(Item<CListBox>(kList)->GetCurSel())); }
  void OnDrawItem(int id, DRAWITEMSTRUCT* dis) override {
    if (UINT(id) == kList) {
      // Each entry is the item index, plus 0x100 when the item is selected: a selected row 1
      // records 0x101.
      drawn.push_back(dis->itemID | (dis->itemState & ODS_SELECTED ? 0x100u : 0u));
      // Each cell filled with its colour from the item text (owner drawing into our context).
      plat::HBRUSH b = plat::CreateSolidBrush(plat::COLORREF(std::stoul(Item<CListBox>(kList)->GetText(int(dis->itemID)))));
      dis->hDC->FillRect(dis->rcItem, b);
      plat::DeleteObject(b);
    }
    CDialog::OnDrawItem(id, dis);
  }
};
FW_BEGIN_COMMAND_MAP(PolygonDlg, CDialog)
FW_ON_CBN_SELCHANGE(kAmount, OnAmountChanged)
FW_ON_EN_CHANGE(kWidth, OnWidthChanged)
FW_ON_LBN_SELCHANGE(kList, OnListChanged)
FW_END_COMMAND_MAP()

struct DialogTest : ::testing::Test {
  // Message boxes go to this sink instead of a screen; ScopedReportSink installs it for the life
  // of the test.
  plat::RecordingSink sink;
  plat::ScopedReportSink rs{&sink};
  void SetUp() override { RegisterTable(); }
  void TearDown() override {
    ResetWindowSystem();
    res::Clear();
  }
};

TEST_F(DialogTest, ModalDriverSetsControlsPressesOkAndTheValuesComeBack) {
  ScriptedModalDriver driver;
  driver.Then([](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "RightPolygon Set");
    EXPECT_EQ(d.GetDlgItemText(kWidth), "2");  // initialised from the member
    EXPECT_TRUE(d.SelectComboString(kAmount, "6"));
    // "9" is not among the items, so the call fails and the selection stays "6".
    EXPECT_FALSE(d.SelectComboString(kAmount, "9"));
    EXPECT_TRUE(d.TypeText(kWidth, "12.5"));
    EXPECT_TRUE(d.SetCheckBox(kSharp, BST_CHECKED));
    EXPECT_TRUE(d.ClickButton(kSquare));
    EXPECT_TRUE(d.ClickButton(IDOK));
  });
  PolygonDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.amount, 6);
  EXPECT_FLOAT_EQ(dlg.width, 12.5f);
  EXPECT_EQ(dlg.sharp, 1);
  EXPECT_EQ(dlg.shape, 1);
  EXPECT_EQ(dlg.m_hWnd, 0u);  // destroyed after the run
  // A failed selection adds no note; the setting of the width in the exchange and the typed text
  // each add one.
  std::vector<std::string> want = {"width 2", "amount 6", "width 12.5"};
  EXPECT_EQ(dlg.notes, want);
  ASSERT_EQ(driver.Runs().size(), 1u);
  EXPECT_EQ(driver.Runs()[0].templateId, kDlg);
  EXPECT_EQ(driver.Runs()[0].result, IDOK);
}

TEST_F(DialogTest, BadValueKeepsTheDialogOpen) {
  ScriptedModalDriver driver;
  driver.Then([](CDialog& d) {
    // The text parses, but DDV_MinMaxFloat rejects 500, shows a box and keeps the dialog running.
    d.TypeText(kWidth, "500");  // out of range
    d.ClickButton(IDOK);
    EXPECT_FALSE(d.IsEnded());
    d.TypeText(kWidth, "abc");
    d.ClickButton(IDOK);
    EXPECT_FALSE(d.IsEnded());
    // LimitText(5) in OnInitDialog cuts the typed text to its first five characters.
    d.TypeText(kWidth, "1234567");  // cut at the limit of 5
    EXPECT_EQ(d.GetDlgItemText(kWidth), "12345");
    d.ClickButton(IDCANCEL);
  });
  PolygonDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The exchange writes a value that parses before the range check refuses it.
  EXPECT_FLOAT_EQ(dlg.width, 500.0f);
  ASSERT_EQ(sink.boxes.size(), 2u);
  EXPECT_EQ(sink.boxes[0].text, "Please enter a number between 0.1 and 100.");
  EXPECT_EQ(sink.boxes[1].text, "Please enter a number.");
  // A run nobody scripts is cancelled; so is one with no driver at all.
  PolygonDlg again;
  // The driver's one step was used by the first run, so this run is cancelled and recorded as
  // unscripted.
  EXPECT_EQ(again.DoModal(), IDCANCEL);
  EXPECT_FALSE(driver.Runs().back().scripted);
}

TEST_F(DialogTest, OwnerDrawnListDrawsVisibleRowsAndNotifiesSelection) {
  ScriptedModalDriver driver;
  std::vector<UINT> drawn;
  std::vector<std::string> notes;
  std::vector<plat::COLORREF> pixels;
  driver.Then([&](CDialog& d) {
    auto& dlg = static_cast<PolygonDlg&>(d);
    EXPECT_TRUE(d.SelectListItem(kList, 1));
    auto* list = d.Item<CListBox>(kList);
    plat::HDC dc = list->GetDC();
    list->DrawItems(dc);
    list->ReleaseDC(dc);
    drawn = dlg.drawn;
    notes = dlg.notes;
    // y values 5, 21 and 37 fall in rows 0, 1 and 2, since the rows are 16 pixels high.
    for (int y : {5, 21, 37}) pixels.push_back(list->GetSurface().surface().GetPixel(50, y));
    d.ClickButton(IDCANCEL);
  });
  PolygonDlg dlg;
  dlg.DoModal();
  // 48 pixels of 16-pixel rows: three rows, the second selected.
  EXPECT_EQ(drawn, (std::vector<UINT>{0, 0x101, 2}));
  EXPECT_EQ(pixels, (std::vector<plat::COLORREF>{255, 65280, 16711680}));
  EXPECT_EQ(notes.back(), "list 1");
}

TEST_F(DialogTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  ScriptedModalDriver driver;
  driver.Then([](CDialog& d) {
    MSG m{d.GetDlgItem(kWidth)->m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // Return in the edit field presses the default button, so the first run ends with IDOK.
    EXPECT_TRUE(d.PreTranslateMessage(&m));
  });
  driver.Then([](CDialog& d) {
    MSG m{d.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    d.PreTranslateMessage(&m);
  });
  // The two queued steps are used one per run, in order: a gets Return and b gets Escape.
  PolygonDlg a, b;
  EXPECT_EQ(a.DoModal(), IDOK);
  EXPECT_EQ(b.DoModal(), IDCANCEL);
}

// A greyed default button runs by no key: Return through the message road leaves
// the dialog open and its values untaken, from a field or from the dialog.
TEST_F(DialogTest, AGreyedDefaultButtonTakesNoReturn) {
  ScriptedModalDriver driver;
  bool open = false;
  driver.Then([&](CDialog& d) {
    d.TypeText(kWidth, "7");
    d.GetDlgItem(IDOK)->EnableWindow(FALSE);
    // The Return goes out once with the field focused and once with the dialog focused; with OK
    // disabled neither ends the run.
    for (CWnd* target : {d.GetDlgItem(kWidth), static_cast<CWnd*>(&d)}) {
      target->SetFocus();
      Keyboard::Stroke(VK_RETURN);
      PumpPendingMessages();
    }
    open = !d.IsEnded();
    d.GetDlgItem(IDOK)->EnableWindow(TRUE);
    d.GetDlgItem(kWidth)->SetFocus();
    Keyboard::Stroke(VK_RETURN);
    PumpPendingMessages();
  });
  PolygonDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(open);
  // The value comes back only from the final Return, after OK is enabled again.
  EXPECT_EQ(dlg.width, 7.0f);
}

TEST_F(DialogTest, ModelessDialogStaysUntilDestroyed) {
  CWnd parent;
  parent.CreateEx(0, "", "", WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0);
  res::SetDialog(264, DialogTemplate{"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 20}, {}});
  CDialog panel;
  ASSERT_TRUE(panel.Create(264, &parent));
  // User data stays with the window and is read back through the parent's child list.
  panel.SetUserData(264);
  EXPECT_EQ(parent.GetWindow(GW_CHILD), &panel);
  EXPECT_EQ(parent.GetWindow(GW_CHILD)->GetUserData(), 264);
  EXPECT_TRUE(panel.IsWindowVisible());
  // Create refuses because no template 264 ... wait, template 999 is not registered, and the panel
  // already exists.
  EXPECT_FALSE(panel.Create(999, &parent));  // no such template (and already created)
}

// Records whether it showed during its start and where the keyboard was at its run.
class FocusDlg : public CDialog {
 public:
  FocusDlg(UINT id, CWnd* parent, BOOL focusFirst) : CDialog(id, parent), focusFirst_(focusFirst) {}
  bool visibleAtStart = true;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    visibleAtStart = IsWindowVisible() != FALSE;
    if (!focusFirst_) GotoDlgCtrl(GetDlgItem(IDCANCEL));
    // TRUE leaves initial focus to the framework, which puts it on the first tab stop; FALSE keeps
    // the focus set by GotoDlgCtrl.
    return focusFirst_;
  }

 private:
  BOOL focusFirst_;
};

// A modal dialog shows once its start is done, with the keyboard in its first tab
// stop (else in itself, so that Escape ends even a dialog without controls), and
// the keyboard goes back where it was when the dialog ends.
TEST_F(DialogTest, ModalDialogShowsAfterItsStartWithTheKeyboardInIt) {
  constexpr DWORD kTab = WS_TABSTOP;
  // In 267 the label is not a tab stop and 21 is disabled, so the first usable tab stop is 22.
  // Template 268 has no controls, so focus goes to the dialog itself.
  res::SetDialog(267, DialogTemplate{"Tabs", WS_POPUP | WS_CAPTION, RECT{0, 0, 200, 100},
                                     {{20, CtrlKind::Static, "Name", 0},
                                      {21, CtrlKind::Edit, "", kTab | WS_DISABLED},
                                      {22, CtrlKind::Edit, "", kTab},
                                      {IDCANCEL, CtrlKind::Button, "Cancel", kTab}}});
  res::SetDialog(268, DialogTemplate{"Grab", WS_POPUP, RECT{0, 0, 200, 100}, {}});
  CWnd owner;
  owner.CreateEx(0, "", "", WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0);
  CWnd field;
  field.CreateEx(0, "", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20}, &owner, 7);
  // The focus is placed here beforehand; every case checks that it comes back here after the run.
  field.SetFocus();
  struct Case {
    UINT dialog;
    BOOL focusFirst;
    UINT focused;  // 0: the dialog itself
  };
  for (const Case& c : {Case{267, TRUE, 22}, Case{267, FALSE, IDCANCEL}, Case{268, TRUE, 0}}) {
    ScriptedModalDriver driver;
    FocusDlg dlg(c.dialog, &owner, c.focusFirst);
    bool visibleAtRun = false, focusInDialog = false, endedByEscape = false;
    // 99 stands for "no focus at all" and is distinct from every expected id.
    UINT focusedId = 99;
    driver.Then([&](CDialog& d) {
      CWnd* f = CWnd::GetFocus();
      visibleAtRun = d.IsWindowVisible() != FALSE;
      focusInDialog = f == &d || (f && d.IsChild(f));
      focusedId = f == &d ? 0u : f ? UINT(f->GetDlgCtrlID()) : 99u;
      // The key goes where the keyboard is.
      MSG esc{f ? f->m_hWnd : 0, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
      d.PreTranslateMessage(&esc);
      endedByEscape = d.IsEnded();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.dialog;
    EXPECT_TRUE(endedByEscape) << c.dialog;
    // The dialog is still hidden while OnInitDialog runs and shows only afterwards.
    EXPECT_FALSE(dlg.visibleAtStart) << c.dialog;
    EXPECT_TRUE(visibleAtRun) << c.dialog;
    EXPECT_TRUE(focusInDialog) << c.dialog;
    EXPECT_EQ(focusedId, c.focused) << c.dialog;
    EXPECT_EQ(CWnd::GetFocus(), &field) << c.dialog;
  }
}

// Labels, picture frames and group boxes let the mouse through to the dialog or the
// control under them; a label with SS_NOTIFY takes its own clicks.
TEST_F(DialogTest, MouseGoesThroughLabelsFramesAndGroupBoxes) {
  enum : UINT { kFrame = 10, kNotify = 11, kGroup = 12, kInGroup = 13, kEdit = 14 };
  // The frame is a label with no text, the group box contains a radio button, and only kNotify has
  // SS_NOTIFY.
  res::SetDialog(266, DialogTemplate{"Origin",
                                     WS_POPUP | WS_CAPTION,
                                     RECT{0, 0, 300, 200},
                                     {
                                         {kFrame, CtrlKind::Static, "", 0, RECT{10, 10, 110, 110}},
                                         {kNotify, CtrlKind::Static, "Go", SS_NOTIFY, RECT{120, 10, 160, 30}},
                                         {kGroup, CtrlKind::Button, "Set", BS_GROUPBOX, RECT{170, 10, 290, 110}},
                                         {kInGroup, CtrlKind::Button, "One", BS_AUTORADIOBUTTON, RECT{180, 30, 280, 50}},
                                         {kEdit, CtrlKind::Edit, "", 0, RECT{10, 120, 110, 140}},
                                     }});
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(266, nullptr));
  dlg.ShowWindow(SW_SHOW);
  struct Case {
    LONG x, y;
    CWnd* want;
  };
  const Case cases[] = {
      {50, 50, &dlg},                        // inside the frame: the dialog
      {130, 20, dlg.GetDlgItem(kNotify)},    // a label that asks for clicks
      {175, 80, &dlg},                       // the group box's inside
      {200, 40, dlg.GetDlgItem(kInGroup)},   // a control inside the group box
      {50, 130, dlg.GetDlgItem(kEdit)},      // any other control
  };
  for (const Case& c : cases) {
    POINT p{c.x, c.y};
    // WindowFromPoint takes screen coordinates, so each client point is converted first.
    dlg.ClientToScreen(&p);
    EXPECT_EQ(CWnd::WindowFromPoint(p), c.want) << c.x << "," << c.y;
  }
  dlg.DestroyWindow();
}

// A dialog that notes the commands its controls send.
struct NotingDlg : CDialog {
  std::vector<WPARAM> commands;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    commands.push_back(wp);
    return CDialog::OnCommand(wp, lp);
  }
  // Empty OnOK and OnCancel keep Return and Escape from ending the dialog, so the test can show
  // that they produced no command at all.
  void OnOK() override {}
  void OnCancel() override {}
};

// While its window is disabled no control of it acts, whichever way the user
// goes at it (a click, a choice, typing, the mouse, the keys), though each
// control's own flag says enabled; enabled again, the same click acts.
TEST_F(DialogTest, ControlsOfADisabledWindowTakeNoInput) {
  NotingDlg dlg;
  ASSERT_TRUE(dlg.Create(kDlg, nullptr));
  dlg.ShowWindow(SW_SHOW);
  auto* sharp = dlg.Item<CButton>(kSharp);
  auto* ok = dlg.Item<CButton>(IDOK);
  auto* amount = dlg.Item<CComboBox>(kAmount);
  auto* width = dlg.Item<CEdit>(kWidth);
  auto* list = dlg.Item<CListBox>(kList);
  ASSERT_TRUE(sharp && ok && amount && width && list);
  amount->AddString("3");
  amount->AddString("4");
  list->AddString("a");
  list->AddString("b");
  width->SetWindowText("2");
  ok->SetFocus();
  // The notifications raised while the controls were filled are discarded, so only the attempts
  // below count.
  dlg.commands.clear();

  dlg.EnableWindow(FALSE);
  // The control's own flag still says enabled; TakesInput refuses it because its parent dialog is
  // disabled.
  ASSERT_TRUE(sharp->IsWindowEnabled());
  EXPECT_FALSE(TakesInput(sharp));
  sharp->Click();
  ok->Click();
  amount->UserSelect(1);
  amount->UserDropDown(TRUE);
  width->UserType("9");
  list->UserSelect(1);
  list->UserDoubleClick(1);
  Keyboard::Stroke(VK_RETURN);
  Keyboard::Stroke(VK_ESCAPE);
  PumpPendingMessages();
  EXPECT_TRUE(dlg.commands.empty());
  EXPECT_EQ(sharp->GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(amount->GetCurSel(), -1);
  EXPECT_EQ(width->GetWindowText(), "2");
  EXPECT_EQ(list->GetCurSel(), -1);

  dlg.EnableWindow(TRUE);
  sharp->Click();
  EXPECT_EQ(sharp->GetCheck(), BST_CHECKED);
  // Exactly one command arrives once the dialog is enabled: the click on the check box.
  EXPECT_EQ(dlg.commands.size(), 1u);
  dlg.DestroyWindow();
}

// A window that notes the mouse and key messages it gets.
struct InputWnd : CWnd {
  std::vector<UINT> got;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    // The range 0x0200 to 0x0209 takes in the move and every button message of the three buttons.
    if ((msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) || msg == WM_KEYDOWN || msg == WM_KEYUP) got.push_back(msg);
    return CWnd::WindowProc(msg, wp, lp);
  }
};

// The mouse and the keys go nowhere in a disabled window, down to its children's
// children; enabled again, they arrive.
TEST_F(DialogTest, MouseAndKeysSkipADisabledWindow) {
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, "", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
  CWnd panel;
  ASSERT_TRUE(panel.CreateEx(0, "", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200}, &frame, 1));
  InputWnd view;
  ASSERT_TRUE(view.CreateEx(0, "", "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 150}, &panel, 2));
  view.SetFocus();
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    frame.EnableWindow(enabled ? TRUE : FALSE);
    view.got.clear();
    // The drag gives a down, two moves and an up, and the key stroke a down and an up, all aimed
    // at the view.
    MouseScript(&view).Drag(20, 20, 80, 60);
    Keyboard::Stroke('A');
    PumpPendingMessages();
    if (enabled) {
      EXPECT_GE(view.got.size(), 5u);
    } else {
      EXPECT_TRUE(view.got.empty());
    }
  }
  frame.DestroyWindow();
}

// The owner draws one combo item where it is asked to, into the context it is given.
struct ComboOwner : CDialog {
  std::vector<DRAWITEMSTRUCT> seen;
  void OnDrawItem(int, DRAWITEMSTRUCT* dis) override {
    seen.push_back(*dis);
    // The rectangle excludes its right and bottom edges, so pixel (12,8) is left black.
    dis->hDC->FillSolidRect(dis->rcItem, plat::RGB(9, 9, 9));
  }
};

TEST_F(DialogTest, ComboItemDrawsIntoAGivenContext) {
  CWnd parent;
  parent.CreateEx(0, "", "", WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0);
  res::SetDialog(265, DialogTemplate{"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 30},
                                     {DlgItemDef(40, CtrlKind::ComboBox, "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                                 RECT{0, 0, 150, 120})}});
  ComboOwner owner;
  ASSERT_TRUE(owner.Create(265, &parent));
  auto* combo = owner.Item<CComboBox>(40);
  for (const char* s : {"a", "b", "c"}) combo->AddString(s);
  // Item data set here comes back in the itemData field of the draw request.
  combo->SetItemData(2, 77);
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  plat::HBITMAP bmp = plat::CreateCompatibleBitmap(nullptr, 20, 10);
  plat::HBITMAP old = dc->SelectObject(bmp);
  EXPECT_TRUE(combo->DrawItem(2, dc, RECT{2, 3, 12, 8}, ODS_SELECTED));
  // Index 3 is past the three items and -1 is no item; both calls return false without calling the
  // owner.
  EXPECT_FALSE(combo->DrawItem(3, dc, RECT{0, 0, 20, 10}, 0));
  EXPECT_FALSE(combo->DrawItem(-1, dc, RECT{0, 0, 20, 10}, 0));
  ASSERT_EQ(owner.seen.size(), 1u);
  const DRAWITEMSTRUCT& d = owner.seen[0];
  EXPECT_EQ(d.CtlType, ODT_COMBOBOX);
  EXPECT_EQ(d.CtlID, 40u);
  EXPECT_EQ(d.itemID, 2u);
  EXPECT_EQ(d.itemState, ODS_SELECTED);
  EXPECT_EQ(d.itemData, 77u);
  EXPECT_EQ(d.hDC, dc);
  EXPECT_EQ(d.rcItem, (RECT{2, 3, 12, 8}));
  EXPECT_EQ(bmp->surface().GetPixel(2, 3), plat::RGB(9, 9, 9));
  EXPECT_EQ(bmp->surface().GetPixel(12, 8), plat::RGB(0, 0, 0));
  dc->SelectObject(old);
  plat::DeleteDC(dc);
  plat::DeleteObject(bmp);
}

TEST_F(DialogTest, CommonDialogsRunBehindTheDriver) {
  ScriptedModalDriver driver;
  // The three steps are used by the three DoModal calls below, in order.
  driver.Then([](CDialog& d) {
    auto& f = dynamic_cast<CFileDialog&>(d);
    EXPECT_FALSE(f.IsOpenDialog());
    ASSERT_EQ(f.Filters().size(), 1u);
    EXPECT_EQ(f.Filters()[0].second, "*.t98");
    f.Choose("/tmp/sign");
  });
  driver.Then([](CDialog& d) { dynamic_cast<CColorDialog&>(d).Choose(plat::RGB(1, 2, 3)); });
  driver.Then([](CDialog& d) { dynamic_cast<CPrintDialog&>(d).Choose("Cutter", 2); });
  // FALSE makes a save dialog. The filter string holds "label|pattern" pairs ending in "||", and
  // the default extension "t98" is appended, so choosing "/tmp/sign" gives "/tmp/sign.t98".
  CFileDialog save(FALSE, "t98", "Untitled", OFN_OVERWRITEPROMPT, "Tindrel Files (*.t98)|*.t98||");
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), "/tmp/sign.t98");
  EXPECT_EQ(save.GetFileTitle(), "sign");
  EXPECT_EQ(save.GetFileExt(), "t98");
  CColorDialog color(0);
  ASSERT_EQ(color.DoModal(), IDOK);
  EXPECT_EQ(color.GetColor(), plat::RGB(1, 2, 3));
  CPrintDialog print(FALSE);
  ASSERT_EQ(print.DoModal(), IDOK);
  EXPECT_EQ(print.GetDeviceName(), "Cutter");
  EXPECT_EQ(print.GetCopies(), 2);
  // The second run, the colour dialog, carries the caption "Color".
  EXPECT_EQ(driver.Runs()[1].caption, "Color");
}

// A member control object takes the place of the template's control.
class ColorList : public CListBox {
  FW_DECLARE_COMMAND_MAP()

 public:
  int reflected = 0;
  void OnSel() { ++reflected; }
};
FW_BEGIN_COMMAND_MAP(ColorList, CListBox)
FW_ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSel)
FW_END_COMMAND_MAP()

class ColorDlg : public PolygonDlg {
 public:
  ColorList list;
  void DoDataExchange(CDataExchange* dx) override {
    // Attaching the member control before the base exchange makes GetDlgItem(kList) return the
    // member.
    DDX_Control(dx, kList, list);
    PolygonDlg::DoDataExchange(dx);
  }
  BOOL OnInitDialog() override {
    // The member is attached before PolygonDlg::OnInitDialog adds the four items, so they land in
    // it; the base then exchanges again.
    UpdateData(FALSE);  // the member control first, then the items
    return PolygonDlg::OnInitDialog();
  }
};

TEST_F(DialogTest, SubclassedControlHandlesReflectedNotification) {
  ScriptedModalDriver driver;
  int reflected = -1;
  std::vector<std::string> notes;
  driver.Then([&](CDialog& d) {
    auto& dlg = static_cast<ColorDlg&>(d);
    EXPECT_EQ(d.GetDlgItem(kList), &dlg.list);
    EXPECT_EQ(dlg.list.GetCount(), 4);
    d.SelectListItem(kList, 2);
    reflected = dlg.list.reflected;
    notes = dlg.notes;
    d.ClickButton(IDCANCEL);
  });
  ColorDlg dlg;
  dlg.DoModal();
  // A single selection change reaches the control's own reflect entry exactly once.
  EXPECT_EQ(reflected, 1);
  // The reflected notification does not reach the parent's map.
  EXPECT_TRUE(notes.empty() || notes.back().rfind("list", 0) != 0);
}

}  // namespace
