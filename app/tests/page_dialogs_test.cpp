// Page and path setting, palette set, coordinates and page alignment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/coorddlg.h"
#include "app/pagedlgs.h"
#include "app/palettesetdlg.h"
#include "app/settingsload.h"
#include "dialog_fixture.h"
#include "framework/menu.h"
#include "model/palette.h"
#include "model/helpers.h"
#include "model/settings.h"
#include "platform/dc.h"
#include "text/language.h"

using namespace apptest;

namespace {

constexpr fw::UINT ID_PAGE_SET_CMD = 40061;
constexpr fw::UINT ID_PATH_SET_CMD = 40059;
constexpr fw::UINT ID_COORDINATE_CMD = 32820;

// The main settings file moved to a private copy while a test runs.
class SettingsDialogTest : public DialogViewTest {
 protected:
  void SetUp() override {
    DialogViewTest::SetUp();
    // Saved before UseIni repoints the settings, so TearDown can put the program's own settings
    // file back.
    savedIni = g_IniFile.GetPath();
    std::filesystem::create_directory(Path("pal"));
    // Two palettes: PAL0 named Base, with one entry for colour 16, and PAL1 named Mine, with
    // entries for colours 16 and 17. Later tests expect 17 colours in palette 0 and 18 in palette
    // 1.
    std::ofstream(Path("pal/PALETTE.INI"))
        << "[PALETTE]\nPAL0=PAL0\nPAL1=PAL1\n\n[PAL0]\nPalName=Base\nColor16=10,20,30\n\n[PAL1]\nPalName=Mine\n"
           "Color16=1,2,3\nColor17=4,5,6\n";
    // The store must be opened only after the settings name the pal folder, or it would read the
    // palette file from the folder named in the program's own settings.
    UseIni("");
    ThePaletteStore().Open("PALETTE.INI");
  }
  // Restores the settings path first, so that the language list and the palette store reload from
  // the program's own settings rather than from the test copy.
  void TearDown() override {
    g_IniFile.SetPath(savedIni);
    g_Language.Load();
    ThePaletteStore().Open("PALETTE.INI");
    // Clears any copy or rename fault set by a save-failure test, so it cannot carry over into the
    // next test.
    TestPaletteSaveFaults() = {};
    DialogViewTest::TearDown();
  }
  // The settings text after a [PATH] section naming the palette folder.
  void UseIni(const std::string& text, const std::string& palettes = "pal") {
    // Binary and truncating, so each call replaces the whole file. PALETTE is the folder's path
    // plus "/", and the caller's text follows the [PATH] section. A key given before any header,
    // such as MOUNTLIB in kPathIni, therefore lands in [PATH].
    std::ofstream(Path("VORLAN98.INI"), std::ios::binary | std::ios::trunc)
        << "[PATH]\nPALETTE=" << Path(palettes) << "/\n" << text;
    g_IniFile.SetPath(Path("VORLAN98.INI"));
  }
  std::string savedIni;
};

// --- Page setting -------------------------------------------------------------------

TEST_F(SettingsDialogTest, PageSettingOkPutsTheSameSixValuesInProfileAndPage) {
  using namespace pagedlg;
  // These are filled inside the dialog callback and checked after the dialog has closed, against
  // both the page and the profile.
  std::uint32_t back = 0, grid = 0;
  Run(ID_PAGE_SET_CMD, [&](fw::CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Page Setting");
    // A new page is 400 x 900, and the dialog shows it with two decimals.
    EXPECT_EQ(d.GetDlgItemText(IDC_PAGE_WIDTH), "400.00");
    EXPECT_EQ(d.GetDlgItemText(IDC_PAGE_HEIGHT), "900.00");
    auto* backs = d.Item<fw::CComboBox>(IDC_PAGE_BACK);
    auto* grids = d.Item<fw::CComboBox>(IDC_PAGE_GRID_COLOR);
    ASSERT_TRUE(backs && grids);
    // The colour combos list every colour of the store's current palette, one item per colour.
    ASSERT_EQ(backs->GetCount(), ThePaletteStore().GetColorCount());
    // The page's colours are selected by their decimal text.
    EXPECT_EQ(backs->GetLBText(backs->GetCurSel()), std::to_string(doc->GetPageInfo().m_backColor));
    EXPECT_EQ(d.GetDlgItemText(IDC_PAGE_GRID_SIZE), std::to_string(doc->GetPageInfo().m_gridSize));
    // The expected colours are whatever decimal text items 16 and 3 show. The test compares with
    // that text rather than with fixed numbers.
    d.SelectComboItem(IDC_PAGE_BACK, 16);
    d.SelectComboItem(IDC_PAGE_GRID_COLOR, 3);
    back = std::uint32_t(std::stoul(backs->GetLBText(16)));
    grid = std::uint32_t(std::stoul(grids->GetLBText(3)));
    d.SetDlgItemText(IDC_PAGE_GRID_SIZE, "20");
    d.SetDlgItemText(IDC_PAGE_WIDTH, "600.50");
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  // Only width and grid size were typed. Height stays 900, and the palette type is the store's
  // current palette, because the dialog offers no choice for it.
  const CPageInfo& page = doc->GetPageInfo();
  EXPECT_FLOAT_EQ(page.m_pageWidth, 600.5f);
  EXPECT_FLOAT_EQ(page.m_pageHeight, 900.0f);
  EXPECT_EQ(page.m_paletteType, ThePaletteStore().GetCurrentPalette());
  EXPECT_EQ(page.m_backColor, back);
  EXPECT_EQ(page.m_gridSize, 20);
  EXPECT_EQ(page.m_gridColor, grid);
  // The view takes the new width at once, not only the document.
  EXPECT_FLOAT_EQ(view->GetPageWidth(), 600.5f);
  // A fresh profile reads the stored values back. PALETTETYPE defaults to -5 so that a missing key
  // cannot pass by chance.
  const CProfile p;
  EXPECT_FLOAT_EQ(p.GetFloat("SystemParam", "PAGEWIDTH", 0), 600.5f);
  EXPECT_FLOAT_EQ(p.GetFloat("SystemParam", "PAGEHEIGHT", 0), 900.0f);
  EXPECT_EQ(p.GetInt("SystemParam", "PALETTETYPE", -5), page.m_paletteType);
  EXPECT_EQ(std::uint32_t(p.GetInt("SystemParam", "BACKCOLOR", 0)), back);
  EXPECT_EQ(p.GetInt("SystemParam", "GRIDSIZE", 0), 20);
  EXPECT_EQ(std::uint32_t(p.GetInt("SystemParam", "GRIDCOLOR", 0)), grid);
}

TEST_F(SettingsDialogTest, PageSizesOfNineOrUnreadableKeepTheDialogOpen) {
  using namespace pagedlg;
  // The messages are compared word for word, spelling included.
  constexpr char kWidth[] = "Width must be a number over 9 up to 1000000.";
  constexpr char kLenth[] = "Lenth must be a number over 9 up to 1000000.";
  constexpr char kNumbers[] = "Width and Lenth must be numbers.";
  struct Case {
    const char *width, *height;
    bool closes;
    const char* says;  // why it stays open
  } cases[] = {{"400.00", "900.00", true, nullptr}, {"9", "900", false, kWidth},      {"400", "9.0", false, kLenth},
               {"abc", "900", false, kNumbers},     {"9.5", "10", true, nullptr},     {"", "900", false, kNumbers},
               {"9.00", "8", false, kWidth},        {"400", "-20", false, kLenth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + "x" + c.height);
    // Each case starts with no recorded message boxes.
    sink.clear();
    bool ended = false;
    fw::UINT focus = 0;
    Run(ID_PAGE_SET_CMD, [&](fw::CDialog& d) {
      d.SetDlgItemText(IDC_PAGE_WIDTH, c.width);
      d.SetDlgItemText(IDC_PAGE_HEIGHT, c.height);
      d.ClickButton(fw::IDOK);
      ended = d.IsEnded();
      // The focus is read right after OK, before Cancel is clicked to close a dialog that stayed
      // open.
      if (fw::CWnd* f = fw::CWnd::GetFocus()) focus = fw::UINT(f->GetDlgCtrlID());
      if (!ended) d.ClickButton(fw::IDCANCEL);
    });
    EXPECT_EQ(ended, c.closes);
    if (!c.says) {
      EXPECT_TRUE(sink.boxes.empty());
      continue;
    }
    // A refused size produces exactly one box, with the dialog's caption and an exclamation icon.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, c.says);
    EXPECT_EQ(sink.boxes[0].caption, "Page Setting");
    EXPECT_EQ(sink.boxes[0].style & plat::MB_ICONMASK, plat::MB_ICONEXCLAMATION);
    // The field the message names takes the focus.
    if (c.says != kNumbers) {
      // A length message moves the focus to the height field. A width message moves it to the
      // width field.
      EXPECT_EQ(focus, c.says == kLenth ? IDC_PAGE_HEIGHT : IDC_PAGE_WIDTH);
    }
  }
  // The cases run in order, and the last accepted one is "9.5" x "10". The refused cases after it
  // leave the width at 9.5.
  EXPECT_FLOAT_EQ(doc->GetPageWidth(), 9.5f);
}

// A page size from the profile is one the dialog shows and takes back as it is:
// held to two decimals, and still over 9 mm when that rounding reaches 9.
TEST_F(SettingsDialogTest, AStoredPageSizeIsOneTheDialogConfirms) {
  using namespace pagedlg;
  struct Case {
    const char* stored;
    float page;
    const char* shown;
  } cases[] = {
      {"9.001", 9.01f, "9.01"},          {"9.004", 9.01f, "9.01"},          {"9.005", 9.01f, "9.01"},
      {"9.0149", 9.01f, "9.01"},         {"9.0151", 9.02f, "9.02"},         {"400.004", 400.0f, "400.00"},
      {"400.006", 400.01f, "400.01"},    {"123.45", 123.45f, "123.45"},     {"999999.996", 1.0e6f, "1000000.00"},
      {"9", 400.0f, "400.00"},           {"8.999", 400.0f, "400.00"},       {"1000000.01", 1.0e6f, "1000000.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    sink.clear();
    const CProfile profile;
    // OnNewDocument reads this profile value into the new page, so the case's stored text decides
    // the page width before the dialog opens.
    ASSERT_TRUE(profile.WriteString("SystemParam", "PageWidth", c.stored));
    ASSERT_TRUE(doc->OnNewDocument());
    // Exact float comparison: the page must hold the float nearest the rounded decimal, not the
    // raw stored value.
    EXPECT_EQ(doc->GetPageWidth(), c.page);
    bool ended = false;
    Run(ID_PAGE_SET_CMD, [&](fw::CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(IDC_PAGE_WIDTH), c.shown);
      // OK with the shown text untouched must close without a message and leave the width as it
      // was. The displayed value is always one that passes the dialog's own check.
      d.ClickButton(fw::IDOK);
      ended = d.IsEnded();
      if (!ended) d.ClickButton(fw::IDCANCEL);
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_EQ(doc->GetPageWidth(), c.page);
  }
}

TEST_F(SettingsDialogTest, PageTypesComeFromTheSettingsFile) {
  using namespace pagedlg;
  // Each [PAGE] key becomes a page type. "Blank=" has no sizes, and "Half=300" has only a width.
  UseIni("[PAGE]\nA4=210,297\nBlank=\nHalf=300\n");
  Run(ID_PAGE_SET_CMD, [](fw::CDialog& d) {
    auto* types = d.Item<fw::CComboBox>(IDC_PAGE_TYPE);
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->GetCount(), 3);
    struct Case {
      int item;
      const char *width, *height;
    } cases[] = {{0, "210", "297"}, {1, "400", "900"}, {2, "300", "0"}};
    for (const Case& c : cases) {
      d.SelectComboItem(IDC_PAGE_TYPE, c.item);
      EXPECT_EQ(d.GetDlgItemText(IDC_PAGE_WIDTH), c.width);
      EXPECT_EQ(d.GetDlgItemText(IDC_PAGE_HEIGHT), c.height);
    }
    d.ClickButton(fw::IDCANCEL);
  });
  // Cancel changes neither the page nor the profile.
  EXPECT_FLOAT_EQ(doc->GetPageWidth(), 400.0f);
  // With no PAGEWIDTH key the default -1 comes back, which shows that Cancel wrote nothing.
  EXPECT_FLOAT_EQ(CProfile().GetFloat("SystemParam", "PAGEWIDTH", -1.0f), -1.0f);
}

TEST_F(SettingsDialogTest, PageWithoutPaletteColoursStoresZeroColours) {
  using namespace pagedlg;
  // An empty folder holds no palette file, so the reopened store has no colours.
  std::filesystem::create_directory(Path("empty"));
  UseIni("", "empty");
  ThePaletteStore().Open("PALETTE.INI");
  Run(ID_PAGE_SET_CMD, [](fw::CDialog& d) {
    EXPECT_EQ(d.Item<fw::CComboBox>(IDC_PAGE_BACK)->GetCount(), 0);
    EXPECT_EQ(d.Item<fw::CComboBox>(IDC_PAGE_GRID_COLOR)->GetCount(), 0);
    // OK still closes with both colour combos empty.
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  // With nothing to select, both page colours and the profile's BACKCOLOR become 0. The default 7
  // shows the key was written.
  EXPECT_EQ(doc->GetPageInfo().m_backColor, 0u);
  EXPECT_EQ(doc->GetPageInfo().m_gridColor, 0u);
  EXPECT_EQ(CProfile().GetInt("SystemParam", "BACKCOLOR", 7), 0);
}

TEST_F(SettingsDialogTest, ColourItemsAreFramedByTheirSelection) {
  using namespace pagedlg;
  // The driver hands each modal dialog, in the order they open, to the next queued step. Here the
  // dialog is built and run directly instead of through the command.
  fw::ScriptedModalDriver driver;
  driver.Then([](fw::CDialog& d) {
    auto* backs = d.Item<fw::CComboBox>(IDC_PAGE_BACK);
    ASSERT_NE(backs, nullptr);
    d.SelectComboItem(IDC_PAGE_BACK, 16);
    plat::WindowSurface surface;
    surface.Resize(200, 40);
    plat::DC dc(surface);
    // A black background, so pixels the item leaves undrawn read back as 0.
    dc.FillSolidRect(fw::RECT{0, 0, 200, 40}, 0);
    // A selected item inside 0..100 x 0..20. Its frame pixel (3, 0) is 0x800000, and its middle
    // (50, 10) is colour 16 converted from packed RGB to a COLORREF.
    backs->DrawItem(16, &dc, fw::RECT{0, 0, 100, 20}, fw::ODS_SELECTED);
    EXPECT_EQ(dc.GetPixel(3, 0), 0x800000u);
    EXPECT_EQ(dc.GetPixel(50, 10), PackedRGBToColorRef(ThePaletteStore().GetColor(16)));
    EXPECT_EQ(dc.GetPixel(0, 10), 0u);  // two pixels left out on each side
    // An unselected item in the row below gets a white frame pixel at (3, 20) instead.
    backs->DrawItem(3, &dc, fw::RECT{0, 20, 100, 40}, 0);
    EXPECT_EQ(dc.GetPixel(3, 20), 0xFFFFFFu);
    d.ClickButton(fw::IDCANCEL);
  });
  CPageSetDlg dlg(*view);
  dlg.DoModal();
}

// --- Path setting -------------------------------------------------------------------

const char kPathIni[] =
    "MOUNTLIB=/p/lib/\n"
    "[Language0]\nID=0\nNAME=English\nTTFMountPath=/p/ttf/\nMounts=1\nMountName0=Own\nMountPath0=/p/own/\n"
    "[Language1]\nID=134\nNAME=Second\n";

// The second column names each folder. The two Language0 rows join NAME with "TTFFonts", and NAME
// and MountName0 with "Fonts", giving "EnglishTTFFonts" and "EnglishOwnFonts". Language1 has no
// folders and adds no row.
TEST_F(SettingsDialogTest, PathRowsShowTheFoldersAndEditsGoBackToTheirKeys) {
  using namespace pagedlg;
  UseIni(kPathIni);
  // The language list is reloaded after UseIni, so its rows come from kPathIni.
  g_Language.Load();
  Run(ID_PATH_SET_CMD, [&](fw::CDialog& d) {
    auto* list = d.Item<fw::CListCtrl>(IDC_PATH_LIST);
    ASSERT_NE(list, nullptr);
    // The column header is compared word for word.
    EXPECT_EQ(list->GetColumn(0)->text, "路径");
    EXPECT_EQ(list->GetColumnWidth(1), 150);
    ASSERT_EQ(list->GetItemCount(), 4);
    const std::string pal = Path("pal") + "/";
    const char* rows[4][2] = {
        {pal.c_str(), "调色板"}, {"/p/lib/", "GraphLib"}, {"/p/ttf/", "EnglishTTFFonts"}, {"/p/own/", "EnglishOwnFonts"}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(list->GetItemText(i, 0), rows[i][0]);
      EXPECT_EQ(list->GetItemText(i, 1), rows[i][1]);
    }
    // A cancelled edit keeps the row; a cleared one takes the folder above the program's.
    EXPECT_FALSE(list->UserEditLabel(2, "x", true));
    list->UserEditLabel(2, "");
    EXPECT_EQ(list->GetItemText(2, 0), GetProgramParentFolder());
    // A typed folder gets a trailing slash added, so "/q/own" becomes "/q/own/".
    list->UserEditLabel(3, "/q/own");
    EXPECT_EQ(list->GetItemText(3, 0), "/q/own/");
    d.ClickButton(fw::IDOK);
  });
  // After OK, both edited Language0 keys hold the shown folders, and the untouched PALETTE key
  // keeps its value.
  std::string ttf, own;
  g_IniFile.GetString("Language0", "TTFMountPath", ttf, "");
  g_IniFile.GetString("Language0", "MountPath0", own, "");
  EXPECT_EQ(ttf, GetProgramParentFolder());
  EXPECT_EQ(own, "/q/own/");
  std::string pal;
  g_IniFile.GetString("PATH", "PALETTE", pal, "");
  EXPECT_EQ(pal, Path("pal") + "/");
}

// Settings written the other system's way (a drive, backslashes, any case) show
// as the folders the program opens here; so does an edited row.
TEST_F(SettingsDialogTest, PathRowsShowTheFoldersAsThisSystemWritesThem) {
  using namespace pagedlg;
  const std::string drive = Path("drive") + "/";
  std::filesystem::create_directories(drive + "vorlan/mountlib");
  std::filesystem::create_directories(Path("pal"));
  ::setenv("TINDREL_DRIVE_ROOT", drive.c_str(), 1);
  std::ofstream(Path("VORLAN98.INI"), std::ios::binary | std::ios::trunc)
      << "[PATH]\nPALETTE=" << Path("PAL") << "\\\n"
      << "[Language0]\nID=0\nNAME=English\nTTFMountPath=C:\\Fonts\\TTF\nMounts=1\nMountName0=Own\n"
         "MountPath0=D:\\own\\\n";
  g_IniFile.SetPath(Path("VORLAN98.INI"));
  g_Language.Load();
  Run(ID_PATH_SET_CMD, [&](fw::CDialog& d) {
    auto* list = d.Item<fw::CListCtrl>(IDC_PATH_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 4);
    const std::string rows[4] = {Path("pal") + "/", drive + "vorlan/mountlib/", drive + "Fonts/TTF/", drive + "own/"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list->GetItemText(i, 0), rows[i]) << i;
    // A typed Windows-style path is shown the same way, as the drive root plus "q/own/".
    list->UserEditLabel(3, "C:\\q\\own");
    EXPECT_EQ(list->GetItemText(3, 0), drive + "q/own/");
    d.ClickButton(fw::IDCANCEL);
  });
  ::unsetenv("TINDREL_DRIVE_ROOT");
}

// The length the folders' readers take is that of the folder as shown: a short
// edit whose drive grows it past 4095 bytes is refused and the row kept.
TEST_F(SettingsDialogTest, PathEditIsHeldToWhatTheSettingsKeepOnceExpanded) {
  using namespace pagedlg;
  const struct {
    std::size_t rootName;  // the drive root is "/<name>/"
    bool kept;
  } cases[] = {{4091, true}, {4092, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rootName);
    UseIni(kPathIni);
    g_Language.Load();
    sink.clear();
    // The typed text "C:\q" is only four characters. Only after mapping does the path reach the
    // limit.
    const std::string root = "/" + std::string(c.rootName, 'd') + "/";
    const std::string shown = root + "q/";  // "C:\q" as shown
    ::setenv("TINDREL_DRIVE_ROOT", root.c_str(), 1);
    Run(ID_PATH_SET_CMD, [&](fw::CDialog& d) {
      auto* list = d.Item<fw::CListCtrl>(IDC_PATH_LIST);
      ASSERT_NE(list, nullptr);
      list->UserEditLabel(3, "C:\\q");
      EXPECT_EQ(list->GetItemText(3, 0), c.kept ? shown : "/p/own/");
      d.ClickButton(fw::IDOK);
    });
    ::unsetenv("TINDREL_DRIVE_ROOT");
    // The buffer is far larger than either case, so the stored value is read back whole.
    std::vector<char> stored(8192);
    g_IniFile.GetString("Language0", "MountPath0", stored.data(), int(stored.size()), "");
    EXPECT_EQ(std::string(stored.data()), c.kept ? shown : "/p/own/");
    if (c.kept) {
      EXPECT_TRUE(sink.boxes.empty());
      continue;
    }
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The refusal is one box, with text compared word for word and the dialog's caption.
    EXPECT_EQ(sink.boxes[0].text, "路径太长");
    EXPECT_EQ(sink.boxes[0].caption, "Path Set");
  }
}

TEST_F(SettingsDialogTest, PathOkWithoutAnEditLeavesTheFileAsItWas) {
  UseIni(kPathIni);
  g_Language.Load();
  // The file's bytes are compared before and after: OK without an edit must not rewrite the file
  // at all, not even with the same content.
  const auto before = ReadBytes(Path("VORLAN98.INI"));
  Run(ID_PATH_SET_CMD, [](fw::CDialog& d) { d.ClickButton(fw::IDOK); });
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].result, fw::IDOK);
  EXPECT_EQ(ReadBytes(Path("VORLAN98.INI")), before);
}

// --- Palette set --------------------------------------------------------------------

class PaletteSetTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    // Taken after the base SetUp has written PALETTE.INI, so later tests can show that the file
    // itself did or did not change.
    original = ReadBytes(Path("pal/PALETTE.INI"));
  }
  // Runs the palette command as the menu does (the design window's frame takes it).
  void RunPalette(std::vector<fw::ScriptedModalDriver::Step> steps) {
    fw::ScriptedModalDriver driver;
    for (auto& s : steps) driver.Then(std::move(s));
    // 40058 is the design menu's Palette command, sent to the main frame as a menu click would be.
    main->SendMessage(fw::WM_COMMAND, 40058, 0);
    runs = driver.Runs();
  }
  static bool Enabled(fw::CDialog& d, fw::UINT id) { return d.GetDlgItem(id)->IsWindowEnabled() != 0; }
  std::vector<std::uint8_t> original;
};

TEST_F(PaletteSetTest, PaletteZeroIsProtectedWithoutTheSwitch) {
  using namespace palettedlg;
  // Only a service switch of 1 unlocks editing of palette 0. The loop runs once with it off and
  // once with it on.
  for (bool vorlan : {false, true}) {
    SCOPED_TRACE(vorlan);
    TheAppGlobals().serviceSwitch = vorlan ? 1 : 0;
    RunPalette({[&](fw::CDialog& d) {
      EXPECT_EQ(d.GetWindowText(), "Palette Set");
      auto* colours = d.Item<fw::CListBox>(IDC_PALETTE_COLORS);
      ASSERT_EQ(colours->GetCount(), 17);
      // List items show the colour's index as three digits.
      EXPECT_EQ(colours->GetText(16), "016");
      for (fw::UINT id : {IDC_COLOR_ADD, IDC_COLOR_MODIFY, IDC_COLOR_DELETE, IDC_PALETTE_DELETE})
        EXPECT_EQ(Enabled(d, id), vorlan) << id;
      // Add and rename stay disabled while the name box still shows an existing palette's name
      // unchanged.
      EXPECT_FALSE(Enabled(d, IDC_PALETTE_ADD));
      EXPECT_FALSE(Enabled(d, IDC_PALETTE_RENAME));
      // Palette 1 has 18 colours, and its colour add and palette delete buttons are enabled even
      // without the switch.
      d.SelectComboItem(IDC_PALETTE_NAMES, 1);
      EXPECT_EQ(colours->GetCount(), 18);
      EXPECT_TRUE(Enabled(d, IDC_COLOR_ADD));
      EXPECT_TRUE(Enabled(d, IDC_PALETTE_DELETE));
      d.ClickButton(fw::IDCANCEL);
    }});
  }
  // The switch is reset so that no later test runs with it on.
  TheAppGlobals().serviceSwitch = 0;
  EXPECT_EQ(ReadBytes(Path("pal/PALETTE.INI")), original);
  // The dialog edits a working copy, PALETTE.TMP, which remains after Cancel. PALETTE.INI stays
  // byte for byte as it was.
  EXPECT_TRUE(std::filesystem::exists(Path("pal/PALETTE.TMP")));
}

TEST_F(PaletteSetTest, EditsGoToTheCopyAndSaveRefillsTheBar) {
  using namespace palettedlg;
  RunPalette({[&](fw::CDialog& d) {
                // Palette 1 starts with colours 0 to 17. Modify sets 16 to (7, 8, 9). Add appends
                // (70, 80, 90) as item 18, and the cancelled add changes nothing. Deleting item
                // 17, the old (4, 5, 6), leaves 18 colours with the added one at 17.
                d.SelectComboItem(IDC_PALETTE_NAMES, 1);
                d.SelectListItem(IDC_PALETTE_COLORS, 16);
                d.ClickButton(IDC_COLOR_MODIFY);  // the colour dialog, step 2
                d.ClickButton(IDC_COLOR_ADD);     // step 3
                d.ClickButton(IDC_COLOR_ADD);     // cancelled (no step left is cancel)
                // Once colours are edited, the palette name box is disabled, so no other palette
                // can be picked before saving.
                EXPECT_FALSE(Enabled(d, IDC_PALETTE_NAMES));
                auto* colours = d.Item<fw::CListBox>(IDC_PALETTE_COLORS);
                EXPECT_EQ(colours->GetCount(), 19);
                EXPECT_EQ(colours->GetCurSel(), 18);
                d.SelectListItem(IDC_PALETTE_COLORS, 17);
                d.ClickButton(IDC_COLOR_DELETE);
                EXPECT_EQ(colours->GetCount(), 18);
                // The file itself is not touched before Save.
                EXPECT_EQ(ReadBytes(Path("pal/PALETTE.INI")), original);
                d.ClickButton(fw::IDOK);
                EXPECT_TRUE(d.IsEnded());
              },
              [](fw::CDialog& d) { static_cast<fw::CColorDialog&>(d).Choose(plat::RGB(7, 8, 9)); },
              [](fw::CDialog& d) { static_cast<fw::CColorDialog&>(d).Choose(plat::RGB(70, 80, 90)); }});
  // The palette dialog plus three colour dialogs, one of them cancelled.
  ASSERT_EQ(runs.size(), 4u);
  CPaletteStore saved(Path("pal/PALETTE.INI"));
  ASSERT_TRUE(saved.LoadPalette(1));
  ASSERT_EQ(saved.GetColorCount(), 18);
  EXPECT_EQ(saved.GetColor(16), MakePackedRGB(7, 8, 9));
  EXPECT_EQ(saved.GetColor(17), MakePackedRGB(70, 80, 90));
  // Saving keeps the previous file as PALETTE.OLD, byte for byte.
  EXPECT_EQ(ReadBytes(Path("pal/PALETTE.OLD")), original);
  CColorListBox& bar = main->GetPaletteBar().GetList();
  // After saving, the main window's palette bar is refilled from the store and shows its colour
  // count.
  EXPECT_EQ(bar.GetCount(), ThePaletteStore().GetColorCount());
}

TEST_F(PaletteSetTest, PalettesAreAddedRenamedAndDeleted) {
  using namespace palettedlg;
  RunPalette({[&](fw::CDialog& d) {
    auto* names = d.Item<fw::CComboBox>(IDC_PALETTE_NAMES);
    // A name already in the list keeps Add disabled. A new name enables it.
    names->UserType("Mine");
    EXPECT_FALSE(Enabled(d, IDC_PALETTE_ADD));
    names->UserType("Third");
    EXPECT_TRUE(Enabled(d, IDC_PALETTE_ADD));
    // Rename stays off while palette 0 is selected, even though the typed name is new.
    EXPECT_FALSE(Enabled(d, IDC_PALETTE_RENAME));  // palette 0
    // The added palette becomes item 2 and is selected, so typing a new name now enables Rename
    // for it.
    d.ClickButton(IDC_PALETTE_ADD);
    ASSERT_EQ(names->GetCount(), 3);
    EXPECT_EQ(names->GetCurSel(), 2);
    names->UserType("Renamed");
    EXPECT_TRUE(Enabled(d, IDC_PALETTE_RENAME));
    d.ClickButton(IDC_PALETTE_RENAME);
    EXPECT_EQ(names->GetLBText(2), "Renamed");
    // Deleting Mine, item 1, moves Renamed up to item 1, and it stays selected.
    d.SelectComboItem(IDC_PALETTE_NAMES, 1);
    d.ClickButton(IDC_PALETTE_DELETE);
    ASSERT_EQ(names->GetCount(), 2);
    EXPECT_EQ(names->GetLBText(1), "Renamed");
    EXPECT_EQ(names->GetCurSel(), 1);
    d.ClickButton(fw::IDOK);
  }});
  // The saved file shows the add, rename and delete together: two palettes, with Renamed at index
  // 1.
  CPaletteStore saved(Path("pal/PALETTE.INI"));
  ASSERT_EQ(saved.GetPaletteCount(), 2);
  std::string name;
  saved.GetPaletteName(1, name);
  EXPECT_EQ(name, "Renamed");
}

TEST_F(PaletteSetTest, FailedSaveKeepsThePaletteFileAndTheDialog) {
  using namespace palettedlg;
  for (int fault = 0; fault < 2; ++fault) {
    SCOPED_TRACE(fault);
    sink.clear();
    // Reset before each case, so that only one fault is active at a time: first the copy, then the
    // rename.
    TestPaletteSaveFaults() = {};
    (fault == 0 ? TestPaletteSaveFaults().copy : TestPaletteSaveFaults().rename) = true;
    bool open = false;
    RunPalette({[&](fw::CDialog& d) {
      d.SelectComboItem(IDC_PALETTE_NAMES, 1);
      d.SelectListItem(IDC_PALETTE_COLORS, 16);
      d.ClickButton(IDC_COLOR_DELETE);
      d.ClickButton(fw::IDOK);
      // A failed save keeps the dialog open. It still shows the unsaved deletion, 17 of palette
      // 1's 18 colours.
      open = !d.IsEnded();
      EXPECT_EQ(d.Item<fw::CListBox>(IDC_PALETTE_COLORS)->GetCount(), 17);
      d.ClickButton(fw::IDCANCEL);
    }});
    EXPECT_TRUE(open);
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The error text and caption are compared word for word, and PALETTE.INI must be left
    // untouched.
    EXPECT_EQ(sink.boxes[0].text, "调色板保存失败!");
    EXPECT_EQ(sink.boxes[0].caption, "错误");
    EXPECT_EQ(ReadBytes(Path("pal/PALETTE.INI")), original);
  }
}

TEST_F(PaletteSetTest, NoWorkingCopyNoDialog) {
  // A folder at the working copy's path means the copy cannot be opened. The command then shows
  // only a message naming that path, and no dialog runs.
  std::filesystem::create_directory(Path("pal/PALETTE.TMP"));  // a folder where the copy goes
  RunPalette({[](fw::CDialog& d) { d.ClickButton(fw::IDOK); }});
  EXPECT_TRUE(runs.empty());
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "文件:[" + Path("pal") + "/PALETTE.TMP]打开失败!");
}

// --- Coordinates and page alignment ---------------------------------------------------

class CoordinateTest : public DialogViewTest {
 protected:
  void TearDown() override {
    // The shift key is released so that its faked state cannot reach other tests.
    fw::SetKeyDown(fw::VK_SHIFT, false);
    DialogViewTest::TearDown();
  }
  CFRect Selection() {
    CFRect r;
    // The tracker's own selection rectangle, checked alongside the object's bounds so that both
    // stay in step.
    view->Tracker()->GetSelectionRect(&r);
    return r;
  }
};

TEST_F(CoordinateTest, AlignmentsMoveTheSelectionAgainstThePageInOneStep) {
  using namespace coorddlg;
  // Page 400 x 900; selection 20 x 10 at (30, 40).
  struct Case {
    fw::UINT id;
    bool shift;
    float left, top;
  } cases[] = {
      {ID_PAGE_LEFT, false, 0, 40},     {ID_PAGE_LEFT, true, 0, 0},       {ID_PAGE_RIGHT, false, 380, 40},
      {ID_PAGE_RIGHT, true, 380, 0},    {ID_PAGE_TOP, false, 30, 0},      {ID_PAGE_TOP, true, 0, 890},
      {ID_PAGE_BOTTOM, false, 30, 890}, {ID_PAGE_BOTTOM, true, 380, 890}, {ID_PAGE_HCENTER, false, 190, 40},
      {ID_PAGE_VCENTER, true, 30, 445}, {ID_PAGE_CENTER, false, 190, 445}, {ID_PAGE_CENTER, true, 190, 445},
  };
  CGraphObject* o = AddRect(30, 40, 50, 50);
  view->Tracker()->Select(o);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << (c.shift ? " shift" : ""));
    // The undo count is read before each command, so each alignment must add exactly one step.
    const int steps = Steps();
    // The shift state is faked before the command is sent, because the handler reads it then.
    fw::SetKeyDown(fw::VK_SHIFT, c.shift);
    view->SendMessage(fw::WM_COMMAND, c.id, 0);
    ExpectRect(o->bounds, c.left, c.top, c.left + 20, c.top + 10);
    ExpectRect(Selection(), c.left, c.top, c.left + 20, c.top + 10);
    EXPECT_EQ(Steps(), steps + 1);
    // Each case is undone, so every case starts from (30, 40).
    ASSERT_TRUE(Undo());
    ExpectRect(o->bounds, 30, 40, 50, 50);
  }
}

TEST_F(CoordinateTest, NothingSelectedAlignsNothing) {
  CGraphObject* o = AddRect(30, 40, 50, 50);
  // With no selection, both commands leave the object and the undo history alone.
  for (fw::UINT id : {coorddlg::ID_PAGE_LEFT, coorddlg::ID_PAGE_CENTER}) view->SendMessage(fw::WM_COMMAND, id, 0);
  ExpectRect(o->bounds, 30, 40, 50, 50);
  EXPECT_EQ(Steps(), 0);
  // The dialog shows zeros and OK only stores the margins.
  Run(ID_COORDINATE_CMD, [](fw::CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(coorddlg::IDC_COORD_X), "0.00");
    EXPECT_EQ(d.GetDlgItemText(coorddlg::IDC_COORD_Y), "0.00");
    d.SetDlgItemText(coorddlg::IDC_COORD_SPACE_LR, "4.5");
    // The typed X is ignored with nothing selected. Only the left and right margin reaches the
    // profile.
    d.SetDlgItemText(coorddlg::IDC_COORD_X, "100");
    d.ClickButton(fw::IDOK);
  });
  ExpectRect(o->bounds, 30, 40, 50, 50);
  EXPECT_EQ(Steps(), 0);
  EXPECT_FLOAT_EQ(CProfile().GetFloat("Coordinate", "SPACELR", 0), 4.5f);
}

TEST_F(CoordinateTest, ButtonsFillTheCoordinatesOfEachReference) {
  using namespace coorddlg;
  CGraphObject* o = AddRect(30, 40, 50, 50);  // 20 x 10
  view->Tracker()->Select(o);
  // Page 400 x 900, margins 5 and 7.
  struct Case {
    int reference;
    fw::UINT button;
    fw::UINT edit;
    const char* value;
  } cases[] = {
      {kLeftTop, IDC_COORD_LEFT, IDC_COORD_X, "5.00"},      {kCentre, IDC_COORD_LEFT, IDC_COORD_X, "15.00"},
      {kRightBottom, IDC_COORD_LEFT, IDC_COORD_X, "25.00"}, {kLeftBottom, IDC_COORD_HCENTER, IDC_COORD_X, "190.00"},
      {kCentre, IDC_COORD_HCENTER, IDC_COORD_X, "200.00"},  {kRightTop, IDC_COORD_HCENTER, IDC_COORD_X, "210.00"},
      {kLeftTop, IDC_COORD_RIGHT, IDC_COORD_X, "375.00"},   {kCentre, IDC_COORD_RIGHT, IDC_COORD_X, "385.00"},
      {kRightBottom, IDC_COORD_RIGHT, IDC_COORD_X, "395.00"}, {kRightTop, IDC_COORD_TOP, IDC_COORD_Y, "7.00"},
      {kCentre, IDC_COORD_TOP, IDC_COORD_Y, "12.00"},       {kLeftBottom, IDC_COORD_TOP, IDC_COORD_Y, "17.00"},
      {kLeftTop, IDC_COORD_VCENTER, IDC_COORD_Y, "445.00"}, {kCentre, IDC_COORD_VCENTER, IDC_COORD_Y, "450.00"},
      {kRightBottom, IDC_COORD_VCENTER, IDC_COORD_Y, "455.00"}, {kRightTop, IDC_COORD_BOTTOM, IDC_COORD_Y, "883.00"},
      {kCentre, IDC_COORD_BOTTOM, IDC_COORD_Y, "888.00"},   {kLeftBottom, IDC_COORD_BOTTOM, IDC_COORD_Y, "893.00"},
  };
  Run(ID_COORDINATE_CMD, [&](fw::CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Coordinate Setting");
    EXPECT_EQ(d.GetDlgItemText(IDC_COORD_X), "30.00");
    EXPECT_EQ(d.GetDlgItemText(IDC_COORD_Y), "40.00");
    d.TypeText(IDC_COORD_SPACE_LR, "5");
    d.TypeText(IDC_COORD_SPACE_TB, "7");
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.reference << " " << c.button);
      d.SelectComboItem(IDC_COORD_REFERENCE, c.reference);
      d.ClickButton(c.button);
      EXPECT_EQ(d.GetDlgItemText(c.edit), c.value);
    }
    d.ClickButton(fw::IDCANCEL);
  });
  // Cancel leaves the object where it was, whatever the buttons filled in.
  ExpectRect(o->bounds, 30, 40, 50, 50);
}

TEST_F(CoordinateTest, ReferenceChangeAndOkMoveTheSelection) {
  using namespace coorddlg;
  CGraphObject* o = AddRect(30, 40, 50, 50);
  view->Tracker()->Select(o);
  Run(ID_COORDINATE_CMD, [&](fw::CDialog& d) {
    d.SelectComboItem(IDC_COORD_REFERENCE, kRightBottom);
    // Switching the reference changes what the fields show for the same rect: (50, 50) at the
    // right-bottom and (40, 45) at the centre.
    EXPECT_EQ(d.GetDlgItemText(IDC_COORD_X), "50.00");
    EXPECT_EQ(d.GetDlgItemText(IDC_COORD_Y), "50.00");
    d.SelectComboItem(IDC_COORD_REFERENCE, kCentre);
    EXPECT_EQ(d.GetDlgItemText(IDC_COORD_X), "40.00");
    EXPECT_EQ(d.GetDlgItemText(IDC_COORD_Y), "45.00");
    // The right edge at the page's width less the margin.
    d.SelectComboItem(IDC_COORD_REFERENCE, kRightBottom);
    d.TypeText(IDC_COORD_SPACE_LR, "10");
    // With a margin of 10, the right edge goes to 400 - 10 = 390. Y still shows the bottom, 50, so
    // OK moves the rect to 370..390 and leaves its height alone.
    d.ClickButton(IDC_COORD_RIGHT);
    d.ClickButton(fw::IDOK);
  });
  ExpectRect(o->bounds, 370, 40, 390, 50);
  EXPECT_EQ(Steps(), 1);
  ASSERT_TRUE(Undo());
  ExpectRect(o->bounds, 30, 40, 50, 50);
}

}  // namespace

namespace {

TEST(PageMenus, ItemsAndKeysOfTheDesignWindow) {
  fw::ResetWindowSystem();
  appres::RegisterAppResources();
  fw::CMenu design;
  // 129 is the design window's menu and accelerator resource, and registration must come first.
  // Each text holds its mnemonic and, after a tab, its key.
  ASSERT_TRUE(design.LoadMenu(129));
  for (auto [id, text] : std::initializer_list<std::pair<fw::UINT, const char*>>{
           {40061, "&PageSet\t[F10]"},
           {40059, "Pa&thSet..."},
           {40058, "P&alette..."},
           {40105, "RightPolygonSet..."},
           {40107, "Table..."},
           {40106, "OutRect...\t[F9]"},
           {32820, "Coordinate...(&O)\t[F5]"},
           {40115, "Center\t[CTRL+ENTER]"},
           {32872, "Left(&L)"},
           {32877, "Vert Center(&F)"},
           {32871, "Card Dup...(R)\tShift+[F7]"},
           {32787, "Gray Image Vector...(&B)"}})
    EXPECT_EQ(design.GetMenuString(id, fw::MF_BYCOMMAND), text) << id;
  const auto* keys = fw::res::FindAccelerators(129);
  ASSERT_NE(keys, nullptr);
  // The lambda matches the key and only the shift, control and alt bits, ignoring any other fVirt
  // flags. It returns 0 when no entry matches.
  auto find = [&](fw::BYTE mods, fw::UINT key) {
    for (const fw::ACCEL& a : *keys)
      if (a.key == key && (a.fVirt & (fw::FSHIFT | fw::FCONTROL | fw::FALT)) == mods) return fw::UINT(a.cmd);
    return fw::UINT(0);
  };
  EXPECT_EQ(find(0, fw::VK_F10), 40061u);
  EXPECT_EQ(find(0, fw::VK_F5), 32820u);
  EXPECT_EQ(find(fw::FCONTROL, fw::VK_RETURN), 40115u);
  EXPECT_EQ(find(fw::FSHIFT, fw::VK_F7), 32871u);
  // The window system is reset again, so later tests do not see this test's resources.
  fw::ResetWindowSystem();
}

}  // namespace
