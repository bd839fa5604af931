/*
 * Tests the library picture browser against two mounted libraries, covering a glyph panel of three
 * combo boxes (type, kind name, picture), a symbol bar with a picture list box, the static cell
 * painter, and a modal info dialog that places a library picture object into the document. Every
 * test seeds the starting selection through three SystemParam keys in g_IniFile; the dialog writes
 * its final picture number back there. Drawing tests read pixels straight from a control's
 * surface. Dialog tests script the modal loop with a driver callback, which must be queued before
 * DoModal is called.
 */
#include <gtest/gtest.h>

#include "framework/bars.h"
#include "framework/dialog.h"
#include "framework/resources.h"
#include "model/tests/fakes.h"
#include "platform/report.h"
#include "text/fontcatalog.h"
#include "text/libbrowser.h"
#include "text/libpicobject.h"
#include "text/tests/graphlib_fixtures.h"
#include "text/tests/text_fixtures.h"

using namespace fw;

namespace {

// Collects every entry of a combo box in list order, so a whole list can be compared with one
// vector.
std::vector<std::string> ComboItems(const CComboBox* c) {
  std::vector<std::string> out;
  for (int i = 0; i < c->GetCount(); ++i) out.push_back(c->GetLBText(i));
  return out;
}

// Pixels of a surface in a colour, within a rectangle.
int CountPixels(const plat::Surface& s, plat::COLORREF c, RECT r) {
  // Counts exact colour matches only, so anti-aliased edge pixels are not counted; the rectangle's
  // right and bottom edges are excluded.
  int n = 0;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) n += s.GetPixel(x, y) == c ? 1 : 0;
  return n;
}

// Two mounted libraries: STAR.LIB (kinds of 3 and 12 squares) and BLANK.LIB (no kind).
struct LibBrowserTest : ::testing::Test {
  // Folder where the two test libraries are written and mounted; it is scoped, so the files go
  // away with the fixture.
  ScopedMountFolder mount;
  StubGlyphSource glyphs;
  plat::RecordingSink sink;
  // Routes reports raised during a test into the recording sink for as long as the fixture lives.
  plat::ScopedReportSink reports{&sink};
  FakeDocument doc;
  FakeView view{&doc};
  FakeApp app;
  CWnd parent;

  // The scan count must be exactly 2, or the type-list indices used by the tests (2 for Blank, 3
  // for Stars) would shift.
  void SetUp() override {
    RegisterLibBrowserResources();
    ASSERT_TRUE(MakeLibrary(mount / "STAR.LIB", {3, 12}, "Stars"));
    ASSERT_TRUE(MakeLibrary(mount / "BLANK.LIB", {}, "Blank"));
    ASSERT_EQ(g_MountLibList.ScanMountedLibraries(), 2);  // BLANK.LIB, STAR.LIB
    // Dialogs and panels find the document and undo list through the app's active view, so this
    // must be set before any of them is created.
    app.activeView = &view;
    // A visible 600 by 600 window that hosts each panel and bar created by the tests.
    parent.CreateEx(0, "", "", WS_VISIBLE, RECT{0, 0, 600, 600}, nullptr, 0);
  }
  void TearDown() override {
    // Destroys the windows and clears the registered resources, so the next SetUp can register
    // them again from scratch.
    ResetWindowSystem();
    res::Clear();
  }
  // Writes the starting selection as library type, kind number and picture number, in the keys the
  // browser reads on creation.
  void Store(int type, int number, int picture) {
    g_IniFile.WriteInt("SystemParam", "CurrentPicLibType", type);
    g_IniFile.WriteInt("SystemParam", "CurrentPicLibNo", number);
    g_IniFile.WriteInt("SystemParam", "CurrentPicNo", picture);
  }
};

TEST_F(LibBrowserTest, GlyphPanelListsTypesKindsAndPictures) {
  Store(3, 0, 0);
  CLibGlyphPanel panel;
  ASSERT_TRUE(panel.Create(&parent));
  auto* types = panel.Item<CComboBox>(IDC_LIB_TYPE);
  auto* names = panel.Item<CComboBox>(IDC_LIB_NAME);
  auto* pictures = panel.Item<CComboBox>(IDC_LIB_PICTURE);
  // Two built-in types come first, then the mounted libraries in scan order; Store(3, ...)
  // therefore selects Stars.
  EXPECT_EQ(ComboItems(types), (std::vector<std::string>{"Eng Symbols", "Eng Fonts", "Blank", "Stars"}));
  EXPECT_EQ(types->GetCurSel(), 3);
  EXPECT_EQ(ComboItems(names), (std::vector<std::string>{"Kind0", "Kind1"}));
  // A library kind lists 255 picture numbers starting at 0, even though kind 0 holds only 3
  // graphs.
  EXPECT_EQ(pictures->GetCount(), 255);
  EXPECT_EQ(pictures->GetLBText(0), "0");

  panel.SelectComboItem(IDC_LIB_TYPE, 0);
  EXPECT_EQ(pictures->GetCount(), 223);  // codes 32 to 254
  EXPECT_EQ(pictures->GetLBText(0), "32");
  panel.SelectComboItem(IDC_LIB_TYPE, 2);  // a library without kinds
  EXPECT_EQ(names->GetCount(), 0);

  panel.SelectComboItem(IDC_LIB_TYPE, 3);
  panel.SelectComboItem(IDC_LIB_NAME, 1);
  panel.SelectComboItem(IDC_LIB_PICTURE, 2);
  int type, number, picture;
  panel.GetSelection(&type, &number, &picture);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(picture, 2);
  std::unique_ptr<CPathPointList> o = panel.CreatePicObject();
  ASSERT_TRUE(o);
  // The expected left edge 1002 matches kind 1 and graph 2 when read as 1000 × kind + graph.
  EXPECT_EQ(LeftOf(*o), 1002.0f);  // kind 1, graph 2
  panel.SelectComboItem(IDC_LIB_PICTURE, 200);  // no such graph
  // A picture number with no graph yields a null object rather than an empty outline.
  EXPECT_EQ(panel.CreatePicObject(), nullptr);
}

TEST_F(LibBrowserTest, GlyphPanelDrawsPictureAndNumber) {
  Store(3, 0, 0);
  CLibGlyphPanel panel;
  ASSERT_TRUE(panel.Create(&parent));
  auto* pictures = panel.Item<CComboBox>(IDC_LIB_PICTURE);
  // Rows are 40 pixels high, so row 0 spans y 0–40 and row 3 spans y 120–160.
  pictures->SetItemHeight(0, 40);
  pictures->ShowDropDown(TRUE);
  plat::HDC dc = pictures->GetDC();
  pictures->DrawItems(dc);
  pictures->ReleaseDC(dc);
  const plat::Surface& s = pictures->GetSurface().surface();
  // Row 0 (graph 0, selected): dark blue, a white outline from x 25, a red number at x 1.
  EXPECT_EQ(s.GetPixel(100, 20), plat::RGB(0, 0, 128));
  EXPECT_GT(CountPixels(s, plat::RGB(255, 255, 255), RECT{25, 0, 130, 40}), 20);
  EXPECT_GT(CountPixels(s, plat::RGB(255, 0, 0), RECT{0, 0, 25, 40}), 0);
  // Row 3 (graph 3 does not exist in kind 0): white, nothing drawn.
  EXPECT_EQ(CountPixels(s, plat::RGB(255, 255, 255), RECT{0, 120, s.width(), 160}), s.width() * 40);
}

// A face lists every code with its number in red; a code whose glyph the face
// lacks or leaves empty ('X' here) shows its number over an empty cell, the
// others their glyph too.
TEST_F(LibBrowserTest, GlyphPanelNumbersEveryCodeOfAFace) {
  struct Catalogue {
    // Gives the font type one face with the name "Face"; the destructor clears the global
    // catalogue so later tests do not see it.
    Catalogue() { g_FontCatalog.AddEntry(0, 0, {"", "Face"}); }
    ~Catalogue() { g_FontCatalog.Clear(); }
  } catalogue;
  Store(1, 0, 0);
  CLibGlyphPanel panel;
  ASSERT_TRUE(panel.Create(&parent));
  auto* names = panel.Item<CComboBox>(IDC_LIB_NAME);
  auto* pictures = panel.Item<CComboBox>(IDC_LIB_PICTURE);
  ASSERT_EQ(ComboItems(names), (std::vector<std::string>{"Face"}));
  ASSERT_EQ(pictures->GetCount(), 223);
  // Each item as the dropped list shows it, drawn on its own.
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  // A 132 by 40 white bitmap; each item is drawn over it in turn, one item at a time.
  plat::HBITMAP bmp = plat::CreateCompatibleBitmap(nullptr, 132, 40);
  ASSERT_TRUE(bmp->surface().Create(132, 40, false, 0xFFFFFF, 1.0));
  plat::HBITMAP old = dc->SelectObject(bmp);
  const plat::Surface& s = bmp->surface();
  struct Row {
    int code;
    bool glyph;
  };
  for (const Row& r : {Row{' ', true}, Row{'A', true}, Row{'X', false}, Row{254, true}}) {
    SCOPED_TRACE(r.code);
    // Item index is code − 32, so ' ' is item 0 and code 254 is item 222.
    ASSERT_TRUE(pictures->DrawItem(r.code - 32, dc, RECT{0, 0, 132, 40}, 0));
    EXPECT_GT(CountPixels(s, plat::RGB(255, 0, 0), RECT{0, 0, 25, 40}), 0) << "its number";
    const int ink = CountPixels(s, plat::RGB(0, 0, 0), RECT{25, 0, 132, 40});
    if (r.glyph)
      EXPECT_GT(ink, 20);
    else
      EXPECT_EQ(ink, 0);
  }
  dc->SelectObject(old);
  plat::DeleteDC(dc);
  plat::DeleteObject(bmp);
}

TEST_F(LibBrowserTest, GlyphPanelFollowsTheSelectedPicture) {
  Store(3, 0, 0);
  CLibGlyphPanel panel;
  ASSERT_TRUE(panel.Create(&parent));
  // Returns 0 while the view has no edit object, and 1 once it holds a library picture object,
  // whose type, kind and number the panel then adopts.
  EXPECT_EQ(panel.SyncWithSelection(), 0);
  CLibPicObject pic(3, 1, 7);
  view.editObject = &pic;
  EXPECT_EQ(panel.SyncWithSelection(), 1);
  int type, number, picture;
  panel.GetSelection(&type, &number, &picture);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(picture, 7);
  CLibPicObject font(1, 0, 'A');
  view.editObject = &font;
  EXPECT_EQ(panel.SyncWithSelection(), 1);
  // A null pointer skips that output, here the kind number.
  panel.GetSelection(&type, nullptr, &picture);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(picture, 'A');
  view.editObject = nullptr;
}

TEST_F(LibBrowserTest, SymbolBarNumbersGraphsFromOne) {
  Store(3, 0, 0);
  CLibSymbolBar bar;
  ASSERT_TRUE(bar.Create(&parent, 59500));
  auto* pictures = dynamic_cast<CListBox*>(bar.GetDlgItem(IDC_LIB_PICTURE));
  ASSERT_NE(pictures, nullptr);
  // 254 entries labelled from "1", so each label is the graph number plus one.
  EXPECT_EQ(pictures->GetCount(), 254);
  EXPECT_EQ(pictures->GetText(0), "1");
  int type, number, picture;
  bar.GetSelection(&type, &number, &picture);
  EXPECT_EQ(picture, 0);  // item "1" is graph 0
  // Choosing a kind by the user refills the list.
  auto* names = dynamic_cast<CComboBox*>(bar.GetDlgItem(IDC_LIB_NAME));
  // Goes through user selection, so the bar's own change handling refills the picture list for
  // kind 1.
  names->UserSelect(1);
  pictures->UserSelect(2);
  bar.GetSelection(&type, &number, &picture);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(picture, 2);
  plat::HDC dc = pictures->GetDC();
  pictures->DrawItems(dc);
  pictures->ReleaseDC(dc);
  const plat::Surface& s = pictures->GetSurface().surface();
  EXPECT_GT(CountPixels(s, plat::RGB(0, 0, 0), RECT{0, 0, 140, 40}), 20);  // graph 0, black on white
  // y 100 lies in the third 40-pixel row (80–120), which is item 2, drawn in the selection colour.
  EXPECT_EQ(s.GetPixel(70, 100), plat::RGB(0, 0, 128));                   // item 2 chosen
}

TEST_F(LibBrowserTest, CellsFitTheOutlineAtOneScale) {
  FakeView v(nullptr, 100, 100);
  CPathPointList flat;
  flat.AddPoint(0, 0, PP_NODE | PP_START);
  flat.AddPoint(200, 0, PP_NODE | PP_OPENEND);
  flat.EndPoints();
  // The cell keeps a 2-pixel margin, leaving 56 of its 60 pixels; the 200-unit line has no height,
  // so width alone sets the scale at 56/200 = 0.28.
  CLibBrowser::DrawCell(v.dc.get(), RECT{0, 0, 60, 40}, false, &flat);
  // Drawn at the width's scale: from x 2 to 57 on row 2.
  EXPECT_EQ(v.dc->GetPixel(2, 2), plat::RGB(0, 0, 0));
  EXPECT_EQ(v.dc->GetPixel(56, 2), plat::RGB(0, 0, 0));
  EXPECT_EQ(v.dc->GetPixel(59, 2), plat::RGB(255, 255, 255));
  CPathPointList dot;
  dot.AddPoint(5, 5, PP_NODE | PP_START);
  dot.AddPoint(5, 5, PP_NODE | PP_OPENEND);
  dot.EndPoints();
  // The dot has zero extent in both directions, so no scale exists and the selected cell only gets
  // its dark-blue fill.
  CLibBrowser::DrawCell(v.dc.get(), RECT{0, 50, 60, 90}, true, &dot);  // nothing to fit: only the fill
  EXPECT_EQ(CountPixels(v.surface.surface(), plat::RGB(0, 0, 128), RECT{0, 50, 60, 90}), 60 * 40);
  // A tall square in a wide cell keeps its proportions.
  auto square = Square(0, 100);
  // One scale for both axes: the smaller of 96/100 and 36/100 is 0.36, so the 100-unit square is
  // 36 pixels wide, ending at x 37.
  CLibBrowser::DrawCell(v.dc.get(), RECT{0, 0, 100, 40}, false, square.get());
  EXPECT_EQ(v.dc->GetPixel(37, 20), plat::RGB(0, 0, 0));  // right edge at 2 + 35
  EXPECT_EQ(v.dc->GetPixel(60, 20), plat::RGB(255, 255, 255));
}

TEST_F(LibBrowserTest, LibInfoScrollsAndPlacesThePicture) {
  Store(3, 1, 3);
  std::vector<int> shown;
  ScriptedModalDriver driver;
  driver.Then([&](CDialog& d) {
    auto& dlg = static_cast<CLibInfoDlg&>(d);
    // The target's width, 50 − 10 = 40, is shown right-aligned in ten characters with two
    // decimals.
    EXPECT_EQ(d.GetDlgItemText(IDC_LIB_WIDTH), "     40.00");
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LIB_RATIO), UINT(BST_UNCHECKED));
    auto* bar = d.Item<CScrollBar>(IDC_LIB_SCROLL);
    ASSERT_NE(bar, nullptr);
    shown.push_back(bar->GetScrollPos());
    bar->UserScroll(SB_LINERIGHT);
    shown.push_back(bar->GetScrollPos());
    bar->UserScroll(SB_PAGELEFT);
    shown.push_back(bar->GetScrollPos());
    bar->UserScroll(SB_THUMBPOSITION, 300);
    shown.push_back(bar->GetScrollPos());
    bar->UserScroll(SB_THUMBPOSITION, 5);
    // After the thumb moves to 5, the first cell shows picture 5.
    shown.push_back(dlg.CellPicture(0));
    // Choosing the third cell gives picture 5 + 2 = 7, which is shown in the number field.
    dlg.ChooseCell(2);
    EXPECT_EQ(d.GetDlgItemText(IDC_LIB_NUMBER), "7");
    // The chosen cell is drawn selected, with graph 7 (kind 1 holds 12).
    const plat::Surface& s = d.GetDlgItem(IDC_LIB_CELL_FIRST + 2)->GetSurface().surface();
    EXPECT_EQ(s.GetPixel(55, 55), plat::RGB(0, 0, 128));
    EXPECT_GT(CountPixels(s, plat::RGB(255, 255, 255), RECT{0, 0, 60, 60}), 20);
    d.ClickButton(IDOK);
  });
  CLibInfoDlg dlg;
  dlg.target = CFRect(10, 20, 50, 100);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // The scroll position starts at the stored 3, rises by one line to 4, is clamped to 0 by the
  // page-left step and is clamped to 247 by the thumb at 300; the last value, 5, is the first
  // cell's picture.
  EXPECT_EQ(shown, (std::vector<int>{3, 4, 0, 247, 5}));
  EXPECT_EQ(g_IniFile.GetInt("SystemParam", "CurrentPicNo", 0), 7);
  ASSERT_EQ(doc.GetObjectCount(), 1);
  auto* pic = dynamic_cast<CLibPicObject*>(doc.GetObjectAt(0));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->libraryType, 3);
  EXPECT_EQ(pic->libraryNumber, 1);
  EXPECT_EQ(pic->pictureNumber, 7);
  // The placed outline is stretched to fill the target rectangle exactly.
  std::unique_ptr<CPathPointList> o(pic->MakeOutline(nullptr, 0));
  ASSERT_TRUE(o);
  EXPECT_NEAR(o->bounds.left, 10, 1e-3);
  EXPECT_NEAR(o->bounds.top, 20, 1e-3);
  EXPECT_NEAR(o->bounds.right, 50, 1e-3);
  EXPECT_NEAR(o->bounds.bottom, 100, 1e-3);
  // Placement is recorded as one undo step, and undoing it removes the object again.
  ASSERT_EQ(view.undo.GetSize(), 1);
  ASSERT_TRUE(view.undo.UndoLastStep(view));
  EXPECT_EQ(doc.GetObjectCount(), 0);
}

TEST_F(LibBrowserTest, LibInfoRatioGraphAndCancel) {
  Store(3, 0, 1);
  view.unitsPerPixel = 0.5;
  ScriptedModalDriver driver;
  driver.Then([&](CDialog& d) {
    // With a zero-width target the ratio box starts checked and the picture keeps its own
    // proportions.
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LIB_RATIO), UINT(BST_CHECKED));  // the target has no width
    d.ClickButton(IDOK);
  });
  CLibInfoDlg dlg;
  dlg.target = CFRect(10, 20, 10, 60);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(doc.GetObjectCount(), 1);
  std::unique_ptr<CPathPointList> o(doc.GetObjectAt(0)->MakeOutline(nullptr, 0));
  ASSERT_TRUE(o);
  // 100 pixels at 0.5 units per pixel gives 50 units on each side.
  EXPECT_NEAR(o->bounds.right - o->bounds.left, 50, 1e-3);  // 100 pixels of 0.5
  EXPECT_NEAR(o->bounds.bottom - o->bounds.top, 50, 1e-3);

  // Closing otherwise stores scroll position + chosen cell.
  driver.Then([&](CDialog& d) {
    d.Item<CScrollBar>(IDC_LIB_SCROLL)->UserScroll(SB_THUMBPOSITION, 20);
    static_cast<CLibInfoDlg&>(d).ChooseCell(5);
    d.ClickButton(IDCANCEL);
  });
  CLibInfoDlg again;
  EXPECT_EQ(again.DoModal(), IDCANCEL);
  // Cancel still stores the scroll position plus the chosen cell, 20 + 5 = 25, but adds nothing to
  // the document.
  EXPECT_EQ(g_IniFile.GetInt("SystemParam", "CurrentPicNo", 0), 25);
  EXPECT_EQ(doc.GetObjectCount(), 1);
}

TEST_F(LibBrowserTest, LibInfoShowsTypedCharacters) {
  Store(1, 0, 40);
  ScriptedModalDriver driver;
  std::vector<int> cells;
  driver.Then([&](CDialog& d) {
    auto& dlg = static_cast<CLibInfoDlg&>(d);
    cells.push_back(dlg.CellPicture(0));
    // Types a space, 'A' and 'B' into the number field of a font-type dialog.
    d.TypeText(IDC_LIB_NUMBER, " AB");
    for (int i = 0; i < 3; ++i) cells.push_back(dlg.CellPicture(i));
    d.ClickButton(IDCANCEL);
  });
  CLibInfoDlg dlg;
  dlg.DoModal();
  // Before typing, the first cell shows the stored 40; after typing, the three cells hold 'A', 'B'
  // and 32.
  EXPECT_EQ(cells, (std::vector<int>{40, 'A', 'B', 32}));
}

}  // namespace
