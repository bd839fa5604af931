// Far values where they enter the design: a pasted far coordinate, stored and
// typed lengths a page cannot hold, and commands that would make very many objects.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <ostream>

#include "app/carddupdlg.h"
#include "app/coorddlg.h"
#include "app/cutpatterndlg.h"
#include "app/imagevectordlg.h"
#include "app/pagedlgs.h"
#include "app/palettesetdlg.h"
#include "app/shapedlgs.h"
#include "app/viewcmd_transform.h"
#include "dialog_fixture.h"
#include "framework/clipboard.h"
#include "model/helpers.h"
#include "model/imageobject.h"
#include "model/palette.h"
#include "model/polygonobject.h"
#include "model/segarray.h"
#include "model/settings.h"
#include "text/textattr.h"

using namespace apptest;

namespace {

// Command IDs sent as the WM_COMMAND wParam to the view or the main frame; each has to equal the
// ID the receiving window's command handling expects, or the dialog never opens.
constexpr fw::UINT ID_CARD_DUP_CMD = 32871;
constexpr fw::UINT ID_MULTI_DUP_CMD = 40045;
constexpr fw::UINT ID_OUT_RECT_CMD = 40106;
constexpr fw::UINT ID_COORDINATE_CMD = 32820;
constexpr fw::UINT ID_PAGE_SET_CMD = 40061;
constexpr fw::UINT ID_PATH_SET_CMD = 40059;
constexpr fw::UINT ID_POLYGON_SET_CMD = 40105;
constexpr fw::UINT ID_PALETTE_SET_CMD = 40058;
constexpr fw::UINT ID_VECTOR_SET_CMD = 40149;
constexpr fw::UINT ID_GRAPH_VECTOR_SET_CMD = 40062;
// 199 fields, the most a table's list keeps: an empty field repeats the one before.
const std::string kManyFieldsText = "1" + std::string(198, ',');
// Points into kManyFieldsText, which is defined just above in the same file and so is built first
// and lives for the whole run. "1" followed by 198 commas gives 199 fields, every one after the
// first empty.
const char* const kManyFields = kManyFieldsText.c_str();

// Fixture whose profile settings are private to each test, so values written here do not reach
// other tests.
class FarValuesTest : public PrivateIniViewTest {
 protected:
  // Every object's bounds within what a page holds.
  void ExpectBounded() {
    // The objects' limit is four page lengths, not one, because some commands place objects
    // outside the page. The frame test expects a left edge two page lengths out. A NaN bound fails
    // too, because the comparison is then false.
    for (int i = 0; i < doc->GetObjectCount(); ++i) {
      const CFRect& b = doc->GetObjectAt(i)->bounds;
      for (float v : {b.left, b.top, b.right, b.bottom})
        EXPECT_TRUE(std::fabs(v) <= 4.0 * kMaxPageLength) << "object " << i << ": " << v;
    }
    // The page's width, height and grid size are held to one page length, with no wider allowance.
    EXPECT_LE(doc->GetPageWidth(), kMaxPageLength);
    EXPECT_LE(doc->GetPageHeight(), kMaxPageLength);
    EXPECT_LE(doc->GetPageInfo().m_gridSize, kMaxPageLength);
  }
};

TEST_F(FarValuesTest, APastedFarCoordinateIsRedrawnWithinTheDeviceRange) {
  CSegArray list;
  // At 1.01e32 a float cannot tell x from x + 10, so this rectangle has no width. Both paths sit
  // far outside any device coordinate range.
  list.Add(MakeRectPath(1.01e32f, 0, 1.01e32f + 10, 10));
  list.Add(MakeRectPath(-1.01e32f, -1.01e32f, 0, 10));
  // The list is put where the paste command reads it, then pasted through the view's own command.
  ASSERT_NO_FATAL_FAILURE(PutObjectList(view, list));
  view->SendMessage(fw::WM_COMMAND, fw::ID_EDIT_PASTE, 0);
  ASSERT_EQ(doc->GetObjectCount(), 2);
  // The paste keeps the far coordinate as it is. Only invalidation and painting have to cope with
  // it.
  EXPECT_FLOAT_EQ(doc->GetObjectAt(0)->bounds.left, 1.01e32f);
  // Invalidating, selecting and painting them stays within the device range.
  for (int i = 0; i < doc->GetObjectCount(); ++i) doc->GetObjectAt(i)->InvalidateObjectRect(view, true);
  SelectAll();
  view->RepaintAll();
  view->UpdateWindow();
}

// GAPX and GAPY are stored far outside the dialog's range, one positive and one negative. Both
// must show the default 2.00.
TEST_F(FarValuesTest, AStoredFarCardGapGivesTheDefault) {
  g_IniFile.WriteString("CARDDUP", "GAPX", "1e30");
  g_IniFile.WriteString("CARDDUP", "GAPY", "-1e30");
  AddRect(10, 10, 80, 40);
  Run(ID_CARD_DUP_CMD, [](fw::CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(carddlg::IDC_CARD_GAPX), "2.00");
    EXPECT_EQ(d.GetDlgItemText(carddlg::IDC_CARD_GAPY), "2.00");
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  // After OK the design holds eight objects. The last one's offset from the rectangle is one step
  // of 92 across and three steps of 57 down. These steps come from the default gap, not from the
  // stored 1e30.
  ASSERT_EQ(doc->GetObjectCount(), 8);
  EXPECT_FLOAT_EQ(doc->GetObjectAt(7)->bounds.left, 10.0f + 92.0f);
  EXPECT_FLOAT_EQ(doc->GetObjectAt(7)->bounds.top, 10.0f + 3 * 57.0f);
}

// All four double-line spacing and width keys are set to 1e30 in the system parameters.
TEST_F(FarValuesTest, AStoredFarFrameSpacingIsHeldToThePage) {
  for (const char* key : {"LINEXSPACE", "LINEXWIDTH", "LINEYSPACE", "LINEYWIDTH"})
    CProfile().WriteString("SystemParam", key, "1e30");
  AddRect(10, 10, 30, 20);
  SelectAll();
  Run(ID_OUT_RECT_CMD, [](fw::CDialog& d) {
    d.ClickButton(shapedlg::IDC_LINE_DOUBLE);
    d.ClickButton(fw::IDOK);
  });
  ASSERT_EQ(doc->GetObjectCount(), 2);
  const CFRect& b = doc->GetObjectAt(1)->bounds;
  // With each far value held to one page length, the outer frame's left edge lies two page lengths
  // left of the rectangle's 10. One length comes from the x spacing and one from the x width.
  EXPECT_FLOAT_EQ(b.left, 10.0f - float(kMaxPageLength) - float(kMaxPageLength));
  ExpectBounded();
}

// Both setting readers must give the same answers. Values within ±1000000 are taken, including
// -1000000 itself. 1000001, out-of-range numbers, 1e39 (too large for a float), nan and inf all
// give the caller's default.
TEST_F(FarValuesTest, SettingsGiveTheDefaultForValuesAPageCannotHold) {
  const struct {
    const char* text;
    float expected;
  } cases[] = {{"12.5", 12.5f},    {"-1000000", -1.0e6f}, {"1000001", 7.0f}, {"1e30", 7.0f},
               {"-1e30", 7.0f},    {"1e39", 7.0f},        {"nan", 7.0f},     {"inf", 7.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    g_IniFile.WriteString("T", "K", c.text);
    // An exact comparison works because the result is either the parsed value or the default
    // passed in, with no arithmetic in between.
    EXPECT_EQ(g_IniFile.GetFloat("T", "K", 7.0f), c.expected);
    CProfile().WriteString("T", "K", c.text);
    EXPECT_EQ(CProfile().GetFloat("T", "K", 7.0f), c.expected);
  }
}

// A stored value outside what its dialog takes reads as its default (the
// reader's value without the key); one inside is taken.
TEST_F(FarValuesTest, StoredValuesOutsideTheirDialogsRangeGiveTheDefault) {
  using Probe = std::function<double()>;
  // Each page probe builds a fresh document so that OnNewDocument reads the current setting.
  const Probe newPageWidth = [] {
    CVORLAN98Doc d;
    d.OnNewDocument();
    return d.GetPageWidth();
  };
  const Probe newPageHeight = [] {
    CVORLAN98Doc d;
    d.OnNewDocument();
    return d.GetPageHeight();
  };
  const Probe newGrid = [] {
    CVORLAN98Doc d;
    d.OnNewDocument();
    return d.GetPageInfo().m_gridSize;
  };
  // The sides of a polygon drawn with the tool (each somewhere else: a press
  // where the last one was would be a double click).
  int drawn = 0;
  // Each call offsets its drag 20 units further right, using the captured counter. It then checks
  // that exactly one object was added, and returns -1 when that object is not a polygon.
  const Probe polygonSides = [this, &drawn] {
    const int before = doc->GetObjectCount();
    view->SetTool(ID_TOOL_RIGHT_POLYGON);
    const float x = 100.0f + 20.0f * float(drawn++);
    const fw::POINT a = Dev(x, 100), b = Dev(x + 60, 160);
    fw::MouseScript(view).Drag(a.x, a.y, b.x, b.y, 3);
    view->SetTool(ID_TOOL_SELECT);
    EXPECT_EQ(doc->GetObjectCount(), before + 1);
    const auto* p = dynamic_cast<CPolygonObject*>(doc->GetObjectAt(doc->GetObjectCount() - 1));
    return p ? double(p->sides) : -1.0;
  };
  // The strips and rings of a cut pattern over a selected rectangle.
  auto cutPieces = [this](std::uint32_t tool) -> Probe {
    return [this, tool] {
      view->Tracker()->Select(doc->GetObjectAt(0));
      std::unique_ptr<CPathObject> p = view->MakeCutPattern(tool, 50, 40, 0);
      return p ? double(Contours(*p).size()) : -1.0;
    };
  };
  // This probe reads one float member, through a pointer to member, from freshly loaded text
  // defaults.
  auto textDefault = [](float CTextAttr::*field) -> Probe {
    return [field] {
      CTextAttr a;
      a.LoadDefaults();
      return a.*field;
    };
  };
  // The auto pointer to member lets one helper serve bar fields of any type, each widened to
  // double.
  auto barSetting = [](auto ImageBarSettings::*field) -> Probe {
    return [field] { return double(ImageBarSettings::Load().*field); };
  };
  const struct {
    const char* section;
    const char* key;
    Probe probe;
    std::vector<const char*> outside;
    // Each case has values the dialog would refuse, which must all read as the default, and one
    // value it takes, which must read as something else. For example, PAGEHEIGHT refuses "9.0000"
    // but takes "9.5".
    const char* inside;
  } cases[] = {
      {"SystemParam", "PageWidth", newPageWidth, {"0", "-400", "0.001", "9", "1e7", "nan"}, "50"},
      {"SystemParam", "PAGEHEIGHT", newPageHeight, {"-400", "0", "9.0000"}, "9.5"},
      {"SystemParam", "GridSize", newGrid, {"2000000", "-2000000"}, "20"},
      {"SystemParam", "PolygonAmount", polygonSides, {"2", "0", "-7", "20000"}, "6"},
      {"ParallelCut", "CutLines", cutPieces(ID_TOOL_PARALLEL_CUT), {"1", "0", "-3", "20000"}, "4"},
      {"CircleCut", "CutParts", cutPieces(ID_TOOL_CIRCLE_CUT), {"1", "-3", "10001"}, "3"},
      {"SystemParam", "FONTSIZEX", textDefault(&CTextAttr::sizeX), {"0", "-3.5", "2000000"}, "12"},
      {"SystemParam", "FontSkewY", textDefault(&CTextAttr::skewY), {"61", "-89"}, "-30"},
      {"IMAGE", "BarHeight", barSetting(&ImageBarSettings::barHeight), {"0.5", "0", "-7"}, "3"},
      {"IMAGE", "BarMinHeight", barSetting(&ImageBarSettings::minPercent), {"-5", "101"}, "10"},
      {"IMAGE", "BarMaxHeight", barSetting(&ImageBarSettings::maxPercent), {"101", "-1"}, "90"},
      {"IMAGE", "GrayThreshold", barSetting(&ImageBarSettings::grayThreshold), {"256", "-1"}, "9"},
  };
  // This rectangle must be object 0 before any probe runs. The polygon probe only appends objects,
  // so index 0 stays this rectangle for the cut probes.
  AddRect(0, 0, 100, 80);
  const CProfile profile;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const double def = c.probe();
    for (const char* text : c.outside) {
      SCOPED_TRACE(text);
      profile.WriteString(c.section, c.key, text);
      EXPECT_EQ(c.probe(), def);
    }
    profile.WriteString(c.section, c.key, c.inside);
    // The accepted value has to differ from the default, or the test could not tell that it was
    // taken.
    EXPECT_NE(c.probe(), def);
    // Clearing the key with null keeps this case's value from leaking into the next probe's
    // default.
    profile.WriteString(c.section, c.key, nullptr);
  }
}

// Each design dialog with a value a page cannot hold, or a count beyond
// 10,000 objects: refused (nothing made, no undo step) or held to the page.
enum Outcome { kRefused, kAsked, kBounded };
// How the dialog opens: a command to the view, to the main frame (which
// passes it to the design window's frame), or the drawing tool's dialog.
enum Opener { kViewCommand, kFrameCommand, kShapeTool };
using DialogAct = std::function<void(fw::CDialog&)>;
struct BoundsCase {
  const char* name;
  fw::UINT command;
  // Pairs of control ID and text, set in order before the act or the OK click.
  std::vector<std::pair<fw::UINT, const char*>> fields;
  Outcome outcome;
  // The exact text of the one message box expected, or null when no box may appear.
  const char* message;  // the box shown, or null
  Opener opener = kViewCommand;
  DialogAct act = nullptr;  // what the user does after the fields; OK when null
  // Called with the fixture's directory before the rectangle is added, to prepare files a case
  // needs.
  void (*setup)(const std::string& dir) = nullptr;
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

// Palette 1 holds as many colours as a palette can.
void FullPalette(const std::string& dir) {
  std::filesystem::create_directory(dir + "/pal");
  std::ofstream out(dir + "/pal/PALETTE.INI");
  out << "[PALETTE]\nPAL0=PAL0\nPAL1=PAL1\n\n[PAL0]\nPalName=Base\n\n[PAL1]\nPalName=Full\n";
  for (int i = 16; i < CPaletteStore::kMaxColors; ++i)
    out << "Color" << i << "=" << (i & 255) << "," << ((i >> 8) & 255) << ",7\n";
  // Closing flushes PALETTE.INI before the store opens it. The temporary stream on the next line
  // flushes at the end of its statement.
  out.close();
  std::ofstream(dir + "/VORLAN98.INI") << "[PATH]\nPALETTE=" << dir << "/pal/\n";
  ThePaletteStore().Open("PALETTE.INI");
}

class DialogBoundsTest : public FarValuesTest, public ::testing::WithParamInterface<BoundsCase> {
 protected:
  // Reopening after the base teardown reloads the palette store, so a full palette loaded for one
  // case does not carry into later tests.
  void TearDown() override {
    FarValuesTest::TearDown();
    ThePaletteStore().Open("PALETTE.INI");
  }
};

TEST_P(DialogBoundsTest, RefusesOrClampsWhatAPageCannotHold) {
  const BoundsCase& c = GetParam();
  if (c.setup) c.setup(dir);
  AddRect(10, 10, 30, 20);
  SelectAll();
  // A fixed drag from (5, 5) to (0, 0), so every shape-tool case starts from the same drag state.
  ObjectDrag().start = CFPoint{5, 5};
  ObjectDrag().last = CFPoint{0, 0};
  // Kept so that refused cases can be shown to leave the page size unchanged.
  const float pageWidth = doc->GetPageWidth(), pageHeight = doc->GetPageHeight();
  // Clearing the sink means only the boxes shown by this dialog are counted.
  sink.clear();
  fw::ScriptedModalDriver driver;
  driver.Then([&](fw::CDialog& d) {
    for (const auto& [id, text] : c.fields) d.SetDlgItemText(id, text);
    if (c.act)
      c.act(d);
    else
      d.ClickButton(fw::IDOK);
    // Refused and asked cases must leave the dialog open after OK, so the answer to the question
    // does not go ahead. The dialog is then cancelled, so the modal loop can end.
    if (c.outcome != kBounded) {
      EXPECT_FALSE(d.IsEnded());
      d.ClickButton(fw::IDCANCEL);
    }
  });
  if (c.opener == kShapeTool)
    OpenShapeDialog(*view, c.command);
  else
    (c.opener == kFrameCommand ? static_cast<fw::CWnd*>(main) : view)->SendMessage(fw::WM_COMMAND, c.command, 0);
  // Exactly one dialog ran, so the scripted step was used and no second modal opened.
  EXPECT_EQ(driver.Runs().size(), 1u);
  if (c.message) {
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, c.message);
    if (c.outcome == kAsked) {
      // Only the button bits of the style are compared, and they must be a Yes/No question.
      EXPECT_EQ(sink.boxes[0].style & plat::MB_TYPEMASK, plat::MB_YESNO);
    }
  } else {
    EXPECT_TRUE(sink.boxes.empty());
  }
  if (c.outcome == kBounded) {
    EXPECT_GE(doc->GetObjectCount(), 1);
    ExpectBounded();
  } else {
    // Nothing made, nothing left behind.
    EXPECT_EQ(doc->GetObjectCount(), 1);
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(doc->GetPageWidth(), pageWidth);
    EXPECT_EQ(doc->GetPageHeight(), pageHeight);
  }
}

// A width list's parts with the check box of equal parts cleared.
DialogAct ListParts(fw::UINT list, const char* text) {
  // Clicking this box clears the equal-parts option, so the typed width list is what the dialog
  // checks.
  return [=](fw::CDialog& d) {
    d.ClickButton(scutid::IDC_BISECTRIX);
    d.SetDlgItemText(list, text);
    d.ClickButton(fw::IDOK);
  };
}

using namespace transformdlg;
// Test names come from each case's name, so the names must be unique and made only of letters,
// digits and underscores, as gtest requires. Worked counts: 10000 × 10000 copies less the original
// gives 99999999, 200 × 100 less one gives 19999, and 199 × 199 table cells give 39601.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogBoundsTest,
    ::testing::Values(
        BoundsCase{"MultiDup10000x10000", ID_MULTI_DUP_CMD, {{IDC_DUP_COLUMNS, "10000"}, {IDC_DUP_ROWS, "10000"}},
                   kAsked, "将生成 99999999 个对象，是否继续？"},
        BoundsCase{"MultiDupFarGaps", ID_MULTI_DUP_CMD,
                   {{IDC_DUP_COLUMNS, "3"}, {IDC_DUP_ROWS, "2"}, {IDC_DUP_GAPS_X, "1e30"},
                    {IDC_DUP_GAPS_Y, "99999999999999999999999999999999"}},
                   kBounded, nullptr},
        BoundsCase{"NameCards2000Across", ID_CARD_DUP_CMD, {{carddlg::IDC_CARD_DUPX, "2000"}}, kRefused,
                   "名片数量超出范围"},
        BoundsCase{"NameCards200x100", ID_CARD_DUP_CMD,
                   {{carddlg::IDC_CARD_DUPX, "200"}, {carddlg::IDC_CARD_DUPY, "100"}}, kAsked,
                   "将生成 19999 个对象，是否继续？"},
        BoundsCase{"NameCardsFarGaps", ID_CARD_DUP_CMD,
                   {{carddlg::IDC_CARD_GAPX, "1e30"}, {carddlg::IDC_CARD_GAPY, "-inf"}}, kBounded, nullptr},
        BoundsCase{"FramesFarSpacing", ID_OUT_RECT_CMD,
                   {{shapedlg::IDC_LINE_XSPACE, "1e30"},
                    {shapedlg::IDC_LINE_YSPACE, "-1e30"},
                    {shapedlg::IDC_LINE_WIDTH, "nan"}},
                   kBounded, nullptr},
        BoundsCase{"CoordinateFarAway", ID_COORDINATE_CMD,
                   {{coorddlg::IDC_COORD_X, "1e30"}, {coorddlg::IDC_COORD_Y, "-1e38"}}, kBounded, nullptr},
        BoundsCase{"CoordinateNotANumber", ID_COORDINATE_CMD, {{coorddlg::IDC_COORD_X, "nan"}}, kRefused,
                   "X and Y must be numbers."},
        BoundsCase{"PageNotANumber", ID_PAGE_SET_CMD, {{pagedlg::IDC_PAGE_WIDTH, "inf"}}, kRefused,
                   "Width and Lenth must be numbers."},
        BoundsCase{"PageFarSizeAndGrid", ID_PAGE_SET_CMD,
                   {{pagedlg::IDC_PAGE_WIDTH, "1e30"},
                    {pagedlg::IDC_PAGE_HEIGHT, "99999999999"},
                    {pagedlg::IDC_PAGE_GRID_SIZE, "2000000000"}},
                   kBounded, nullptr},
        BoundsCase{"PathLongerThanTheSettingsKeep", ID_PATH_SET_CMD, {}, kRefused, "路径太长", kViewCommand,
                   [](fw::CDialog& d) {
                     // The list must exist before its row 1 is edited. A 5000-character path is
                     // refused, and the row keeps its old text.
                     auto* list = d.Item<fw::CListCtrl>(pagedlg::IDC_PATH_LIST);
                     ASSERT_NE(list, nullptr);
                     const std::string before = list->GetItemText(1, 0);
                     list->UserEditLabel(1, "/" + std::string(5000, 'p') + "/");
                     EXPECT_EQ(list->GetItemText(1, 0), before);
                   }},
        BoundsCase{"Polygon20000Sides", ID_POLYGON_SET_CMD, {{shapedlg::IDC_POLY_SIDES, "20000"}}, kRefused,
                   "A polygon has 3 to 10000 sides."},
        BoundsCase{"TableBeyondThePage", ID_TOOL_TABLE, {{shapedlg::IDC_WIDTHS, "99999999999,1000000"}}, kRefused,
                   "The table is larger than a page can hold."},
        BoundsCase{"Table199x199Cells", ID_TOOL_TABLE,
                   {{shapedlg::IDC_WIDTHS, kManyFields}, {shapedlg::IDC_HEIGHTS, kManyFields}}, kAsked,
                   "This makes 39601 objects. Go on?"},
        BoundsCase{"TableFarMargin", ID_TOOL_TABLE, {{shapedlg::IDC_TABLE_LINE, "1e30"}}, kRefused,
                   "The table is larger than a page can hold."},
        BoundsCase{"RectangleFarWidth", ID_TOOL_RECT, {{shapedlg::IDC_WIDTHS, "99999999999999999999,5"}}, kBounded,
                   nullptr, kShapeTool},
        BoundsCase{"CircleFarRadius", ID_TOOL_CIRCLE, {{shapedlg::IDC_CIRCLE_RX, "1e30"}}, kBounded, nullptr,
                   kShapeTool},
        BoundsCase{"ArcsFarRadii", ID_TOOL_CIRCLE,
                   {{shapedlg::IDC_CIRCLE_RX, "99999999999,5"}, {shapedlg::IDC_CIRCLE_RY, "99999999999"}}, kBounded,
                   nullptr, kShapeTool,
                   [](fw::CDialog& d) {
                     // The pie option makes arcs from the far radii, and those arcs must still be
                     // held to the page.
                     d.ClickButton(shapedlg::IDC_CIRCLE_PIE);
                     d.ClickButton(fw::IDOK);
                   }},
        BoundsCase{"PaletteFull", ID_PALETTE_SET_CMD, {}, kRefused, "调色板颜色已满", kFrameCommand,
                   [](fw::CDialog& d) {
                     // Selecting the full palette (entry 1) and pressing add must show the box at
                     // once. The comment says no colour dialog opens, and the one-run check
                     // enforces it.
                     d.SelectComboItem(palettedlg::IDC_PALETTE_NAMES, 1);
                     d.ClickButton(palettedlg::IDC_COLOR_ADD);  // no colour dialog opens
                   },
                   FullPalette},
        BoundsCase{"ParallelCut20000Parts", ID_TOOL_PARALLEL_CUT, {{scutid::IDC_CUT_LINES, "20000"}}, kRefused,
                   "等分数不能大于10000"},
        BoundsCase{"ParallelCutFineList", ID_TOOL_PARALLEL_CUT, {}, kRefused, "分割数不能大于10000", kViewCommand,
                   ListParts(scutid::IDC_LINE_WIDTHS, "0.0005")},
        BoundsCase{"ParallelCutFarList", ID_TOOL_PARALLEL_CUT, {}, kRefused, "间隔数值超出范围", kViewCommand,
                   ListParts(scutid::IDC_LINE_WIDTHS, "1,+2000000")},
        BoundsCase{"RadiationCut20000Parts", ID_TOOL_RADIATION_CUT, {{scutid::IDC_CUT_PARTS, "20000"}}, kRefused,
                   "等分数不能大于10000"},
        BoundsCase{"RadiationCutFineList", ID_TOOL_RADIATION_CUT, {}, kRefused, "分割数不能大于10000", kViewCommand,
                   ListParts(scutid::IDC_SECTOR_WIDTHS, "0.005")},
        BoundsCase{"RadiationCutInfiniteList", ID_TOOL_RADIATION_CUT, {}, kRefused, "间隔数值超出范围", kViewCommand,
                   ListParts(scutid::IDC_SECTOR_WIDTHS, "1e39")},
        BoundsCase{"CircleCut20000Parts", ID_TOOL_CIRCLE_CUT, {{scutid::IDC_CUT_PARTS, "20000"}}, kRefused,
                   "等分数不能大于10000"},
        BoundsCase{"CircleCutFineList", ID_TOOL_CIRCLE_CUT, {}, kRefused, "分割数不能大于10000", kViewCommand,
                   ListParts(scutid::IDC_RING_WIDTHS, "0.001")},
        BoundsCase{"CircleCutFarList", ID_TOOL_CIRCLE_CUT, {}, kRefused, "间隔数值超出范围", kViewCommand,
                   ListParts(scutid::IDC_RING_WIDTHS, "-3000000")},
        BoundsCase{"VectorSettingsFarValue", ID_VECTOR_SET_CMD, {}, kRefused,
                   "Values must be numbers within ±1000000.", kViewCommand,
                   [](fw::CDialog& d) {
                     // Changing parameter 0 to 1e30 must be refused, with the list row's text left
                     // unchanged.
                     d.SelectListItem(ivdlg::IDC_PARAM_LIST, 0);
                     const std::string before = d.Item<fw::CListBox>(ivdlg::IDC_PARAM_LIST)->GetText(0);
                     d.SetDlgItemText(ivdlg::IDC_PARAM_VALUE, "1e30");
                     d.ClickButton(ivdlg::IDC_PARAM_MODIFY);
                     EXPECT_EQ(d.Item<fw::CListBox>(ivdlg::IDC_PARAM_LIST)->GetText(0), before);
                   }},
        BoundsCase{"FittingSettingsFarValue", ID_GRAPH_VECTOR_SET_CMD,
                   {{ivdlg::IDC_CORNERS, "4"}, {ivdlg::IDC_ANGLE_CAPTURE, "inf"}}, kRefused,
                   "Values must be numbers within ±1000000."}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

TEST_F(FarValuesTest, ShapeListsAndThePageAreHeldToThePage) {
  ObjectDrag().start = CFPoint{5, 5};
  ObjectDrag().last = CFPoint{0, 0};
  // The two scripted steps are used in order, one by each of the two shape dialogs opened below.
  fw::ScriptedModalDriver driver;
  driver.Then([](fw::CDialog& d) {
    // This 41-digit width is beyond a float's range, yet the rectangle is made and held to the
    // page.
    d.SetDlgItemText(shapedlg::IDC_WIDTHS, "99999999999999999999999999999999999999999,10");
    d.SetDlgItemText(shapedlg::IDC_HEIGHTS, "5");
    d.ClickButton(fw::IDOK);
  });
  driver.Then([](fw::CDialog& d) {
    d.SetDlgItemText(shapedlg::IDC_CIRCLE_RX, "1e30");
    d.ClickButton(fw::IDOK);
  });
  OpenShapeDialog(*view, ID_TOOL_RECT);
  OpenShapeDialog(*view, ID_TOOL_CIRCLE);
  ASSERT_EQ(doc->GetObjectCount(), 2);
  // The far width is held so that the rectangle's right edge lands at half a page length.
  EXPECT_FLOAT_EQ(doc->GetObjectAt(0)->bounds.right, float(kMaxPageLength / 2));
  ExpectBounded();

  Run(ID_PAGE_SET_CMD, [](fw::CDialog& d) {
    d.SetDlgItemText(pagedlg::IDC_PAGE_WIDTH, "1e30");
    d.SetDlgItemText(pagedlg::IDC_PAGE_HEIGHT, "inf");
    d.ClickButton(fw::IDOK);
    // The first OK is refused because the height inf is not a number. The second OK, with 1e30, is
    // taken, and both sides are then held to one page length.
    EXPECT_FALSE(d.IsEnded());  // not a number a page can take
    d.SetDlgItemText(pagedlg::IDC_PAGE_HEIGHT, "1e30");
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  EXPECT_EQ(doc->GetPageWidth(), float(kMaxPageLength));
  EXPECT_EQ(doc->GetPageHeight(), float(kMaxPageLength));
}

}  // namespace
