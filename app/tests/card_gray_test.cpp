// Name card duplication and the grey image bars, from their commands.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/carddupdlg.h"
#include "app/grayvectordlg.h"
#include "dialog_fixture.h"
#include "framework/clipboard.h"
#include "model/imageobject.h"
#include "model/rectobject.h"
#include "model/settings.h"
#include "model/tests/image_fixtures.h"
#include "platform/gmem.h"

using namespace apptest;
using namespace carddlg;

namespace {

// Sent through Run and IsCommandEnabled to reach the card duplicate and grey-bar dialogs via the
// view's command handling.
constexpr fw::UINT ID_CARD_DUP_CMD = 32871;
constexpr fw::UINT ID_GRAY_VECTOR_CMD = 32787;

// Adds nothing to its base; the card tests read the dialog's saved choices back from g_IniFile
// under the CARDDUP section.
class CardDupTest : public PrivateIniViewTest {};

// Copies strlen + 1 bytes so the terminating zero goes to the clipboard too. The lock guard's
// scope closes before SetClipboardData, so the memory is unlocked when it is handed over. A failed
// OpenClipboard ends the helper through ASSERT_TRUE, with nothing written.
void PutClipboardText(fw::CWnd* owner, const char* text) {
  ASSERT_TRUE(fw::OpenClipboard(owner));
  fw::EmptyClipboard();
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, std::strlen(text) + 1);
  {
    plat::GlobalLockGuard lock(h);
    std::memcpy(lock.bytes(), text, std::strlen(text) + 1);
  }
  fw::SetClipboardData(fw::CF_TEXT, h);
  fw::CloseClipboard();
}

// Returns an empty string if the clipboard cannot be opened or holds no CF_TEXT data; otherwise
// the text up to its first zero byte.
std::string ClipboardText(fw::CWnd* owner) {
  std::string out;
  if (!fw::OpenClipboard(owner)) return out;
  if (plat::HGLOBAL h = fw::GetClipboardData(fw::CF_TEXT)) {
    plat::GlobalLockGuard lock(h);
    out = reinterpret_cast<const char*>(lock.bytes());
  }
  fw::CloseClipboard();
  return out;
}

// Expects eight cards, two across and four down, each holding a copy of both rectangles plus an
// outline, added by one undoable step that leaves the clipboard alone.
TEST_F(CardDupTest, TwoByFourCardsAreCopiedInMemoryInOneStep) {
  // Set beforehand so the last checks can show the duplication left the clipboard's text
  // unchanged.
  PutClipboardText(view, "keep me");
  AddRect(10, 10, 80, 40);
  AddRect(0, 0, 5, 5);  // not selected: copied too
  Run(ID_CARD_DUP_CMD, [](fw::CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Name Card Duplicate");
    EXPECT_EQ(d.GetDlgItemText(IDC_CARD_DUPX), "2");
    EXPECT_EQ(d.GetDlgItemText(IDC_CARD_DUPY), "4");
    EXPECT_EQ(d.GetDlgItemText(IDC_CARD_GAPX), "2.00");
    EXPECT_EQ(d.GetDlgItemText(IDC_CARD_SIZE_X), "90.00");
    EXPECT_EQ(d.GetDlgItemText(IDC_CARD_SIZE_Y), "55.00");
    // Turns on the card outline; the choice is saved and read back as CARDRECT = 1 after Undo.
    d.SetCheckBox(IDC_CARD_RECT, 1);
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  // Two objects and the card outline, on eight cards.
  ASSERT_EQ(doc->GetObjectCount(), 3 * 8);
  int outlines = 0;
  std::vector<std::pair<float, float>> corners;
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    // Only the outlines are counted here: eight of them, each 90 wide, one per card.
    if (o->kind == 2) {
      ++outlines;
      corners.emplace_back(o->bounds.left, o->bounds.top);
      EXPECT_NEAR(o->bounds.right - o->bounds.left, 90.0f, 1e-3f);
    }
  }
  EXPECT_EQ(outlines, 8);
  // Card pitch is size plus gap: 90 + 2 = 92 across and 55 + 2 = 57 down, so the corners are x 0
  // and 92 with y 0, 57, 114 and 171.
  for (float x : {0.0f, 92.0f})
    for (float y : {0.0f, 57.0f, 114.0f, 171.0f})
      EXPECT_NE(std::find(corners.begin(), corners.end(), std::make_pair(x, y)), corners.end()) << x << "," << y;
  EXPECT_EQ(ClipboardText(view), "keep me");
  EXPECT_EQ(Steps(), 1);
  // One Undo removes all 24 added objects and leaves the two original rectangles.
  ASSERT_TRUE(Undo());
  EXPECT_EQ(doc->GetObjectCount(), 2);
  EXPECT_EQ(g_IniFile.GetInt("CARDDUP", "CARDRECT", 0), 1);
}

// The second rectangle reaches 95 x 56 on a 90 x 55 card, so the first OK is refused. The card is
// then resized to exactly 95 x 56 and laid out 1 x 2, which is accepted: two objects on two cards
// give 4.
TEST_F(CardDupTest, AnObjectOffTheCardIsRefused) {
  AddRect(10, 10, 80, 40);
  AddRect(85, 50, 95, 56);  // sticks out below and right
  sink.clear();
  Run(ID_CARD_DUP_CMD, [](fw::CDialog& d) {
    d.ClickButton(fw::IDOK);
    EXPECT_FALSE(d.IsEnded());
    // Exactly on the card's edge is inside.
    d.SetDlgItemText(IDC_CARD_SIZE_X, "95");
    d.SetDlgItemText(IDC_CARD_SIZE_Y, "56");
    d.SetDlgItemText(IDC_CARD_DUPX, "1");
    d.SetDlgItemText(IDC_CARD_DUPY, "2");
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  ASSERT_EQ(sink.boxes.size(), 1u);
  // Right and bottom are both out, but only the right side is reported, with one box for the whole
  // test.
  EXPECT_EQ(sink.boxes[0].text, "名片位置超出名片大小: 设计右边 95.00 超出名片宽度 90.00");
  EXPECT_EQ(doc->GetObjectCount(), 4);
}

// The refusal names the side that sticks out and puts the keyboard on the size it
// passes; a size fixed by the card format sends it to the format.
TEST_F(CardDupTest, TheRefusalNamesTheValueOutAndFocusesIt) {
  // One row per refusal: the design rectangle, the card-format combo item, the expected message
  // and the control that must hold the focus afterwards.
  struct Case {
    CFRect design;
    int format;
    const char* text;
    fw::UINT focus;
  } cases[] = {
      {{0, 0, 120, 40}, 0, "名片位置超出名片大小: 设计右边 120.00 超出名片宽度 90.00", IDC_CARD_SIZE_X},
      {{0, 0, 80, 70}, 0, "名片位置超出名片大小: 设计下边 70.00 超出名片高度 55.00", IDC_CARD_SIZE_Y},
      {{0, 0, 120, 40}, 1, "名片位置超出名片大小: 设计右边 120.00 超出名片宽度 90.00", IDC_CARD_TYPE},
      {{-5, 0, 80, 40}, 0, "名片位置超出名片大小: 设计左边 -5.00 小于 0", fw::IDOK},
      {{0, -2, 80, 40}, 0, "名片位置超出名片大小: 设计上边 -2.00 小于 0", fw::IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The selection is cleared before the objects are deleted, so the tracker holds none of them;
    // each round starts from one selected rectangle.
    view->Tracker()->ClearSelection(nullptr, true);
    while (doc->GetObjectCount() > 0) delete doc->RemoveObjectAt(0);
    view->Tracker()->Select(AddRect(c.design.left, c.design.top, c.design.right, c.design.bottom));
    sink.clear();
    Run(ID_CARD_DUP_CMD, [&](fw::CDialog& d) {
      d.SelectComboItem(IDC_CARD_TYPE, c.format);
      // Focus is placed on OK first, so the later check shows the refusal itself moved it. A
      // format item fixes the size, so focus goes to IDC_CARD_TYPE; a negative left or top has no
      // size field to fix and leaves it on OK.
      d.GetDlgItem(fw::IDOK)->SetFocus();
      d.ClickButton(fw::IDOK);
      EXPECT_FALSE(d.IsEnded());
      EXPECT_EQ(fw::CWnd::GetFocus(), d.GetDlgItem(c.focus));
      d.ClickButton(fw::IDCANCEL);
    });
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, c.text);
    EXPECT_EQ(sink.boxes[0].caption, "Name Card Duplicate");
    // Cancel after the refusal leaves the single design rectangle in place.
    EXPECT_EQ(doc->GetObjectCount(), 1);
  }
}

// Fixed card and page formats fill both size fields and disable them; item 0 of each combo
// re-enables editing.
TEST_F(CardDupTest, FormatsAndAuto) {
  Run(ID_CARD_DUP_CMD, [](fw::CDialog& d) {
    struct Case {
      fw::UINT combo;
      int item;
      fw::UINT x, y;
      const char *w, *h;
      bool editable;
    } cases[] = {
        {IDC_CARD_TYPE, 1, IDC_CARD_SIZE_X, IDC_CARD_SIZE_Y, "90.00", "55.00", false},
        {IDC_CARD_TYPE, 2, IDC_CARD_SIZE_X, IDC_CARD_SIZE_Y, "55.00", "90.00", false},
        {IDC_CARD_PAGE_TYPE, 2, IDC_CARD_PAGE_X, IDC_CARD_PAGE_Y, "260.00", "190.00", false},
        {IDC_CARD_PAGE_TYPE, 8, IDC_CARD_PAGE_X, IDC_CARD_PAGE_Y, "203.00", "140.00", false},
        {IDC_CARD_PAGE_TYPE, 0, IDC_CARD_PAGE_X, IDC_CARD_PAGE_Y, "190.00", "260.00", true},
        {IDC_CARD_TYPE, 0, IDC_CARD_SIZE_X, IDC_CARD_SIZE_Y, "90.00", "55.00", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.combo << ":" << c.item);
      d.SelectComboItem(c.combo, c.item);
      EXPECT_EQ(d.GetDlgItemText(c.x), c.w);
      EXPECT_EQ(d.GetDlgItemText(c.y), c.h);
      // IsWindowEnabled gives an integer, so it is compared with nonzero before matching the bool.
      EXPECT_EQ(d.GetDlgItem(c.x)->IsWindowEnabled() != 0, c.editable);
    }
    // (190 + 2) / 90 across, (260 + 2) / 55 down; a card width of 0 counts as 55.
    d.ClickButton(IDC_CARD_AUTO);
    EXPECT_EQ(d.GetDlgItemText(IDC_CARD_DUPX), "2");
    EXPECT_EQ(d.GetDlgItemText(IDC_CARD_DUPY), "4");
    d.SetDlgItemText(IDC_CARD_SIZE_X, "0");
    d.ClickButton(IDC_CARD_AUTO);
    // With a width of 0, 192 / 55 = 3.49 is cut down to 3 across.
    EXPECT_EQ(d.GetDlgItemText(IDC_CARD_DUPX), "3");
    // An empty design without the outline adds nothing; the settings are kept.
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  // Nothing is added and no undo step is recorded, but the DUPX of 3 from the dialog is still
  // saved.
  EXPECT_EQ(doc->GetObjectCount(), 0);
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(g_IniFile.GetInt("CARDDUP", "DUPX", 0), 3);
}

// --- Grey bars ----------------------------------------------------------------------

class GrayBarsTest : public DialogViewTest {
 protected:
  // Writes a 16 x 12 BMP with a grey palette of 2^bits entries: entry i is i * 255 / (2^bits - 1),
  // so 1 bit gives 0 and 255. Pixels are x * 16 at 8 bits and alternate 0/1 at 1 bit. The image is
  // loaded from that file, placed at 80 x 60, added and selected.
  CImageObject* AddImage(int bits) {
    BmpLayout layout;
    layout.width = 16;
    layout.height = 12;
    layout.bits = bits;
    for (int i = 0; i < (1 << bits); ++i) {
      const std::uint32_t g = std::uint32_t(i * 255 / ((1 << bits) - 1));
      // The same value in all three bytes keeps every palette entry grey.
      layout.palette.push_back((g << 16) | (g << 8) | g);
    }
    layout.value = [bits](int x, int) { return std::uint32_t(bits == 8 ? x * 16 : x & 1); };
    const std::string path = Path("g" + std::to_string(bits) + ".bmp");
    const ImageBytes bytes = MakeBmp(layout);
    // The temporary stream is flushed and closed at the end of this statement, before CImageObject
    // opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto image = std::make_unique<CImageObject>(path);
    image->bounds = CFRect(10, 20, 90, 80);  // 80 x 60 mm
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
    CImageObject* raw = image.get();
    Add(std::move(image));
    view->Tracker()->Select(raw);
    return raw;
  }
  static bool OkEnabled(fw::CDialog& d) { return d.GetDlgItem(fw::IDOK)->IsWindowEnabled() != 0; }
};

// The command is disabled without an image and enabled once an 8-bit one is selected.
TEST_F(GrayBarsTest, GreyImageBecomesBarsInOneStep) {
  using namespace graydlg;
  EXPECT_FALSE(IsCommandEnabled(*view, ID_GRAY_VECTOR_CMD));
  AddImage(8);
  EXPECT_TRUE(IsCommandEnabled(*view, ID_GRAY_VECTOR_CMD));
  Run(ID_GRAY_VECTOR_CMD, [&](fw::CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_WIDTH), "80.00");
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_HEIGHT), "60.00");
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_BAR), "7.00");
    // Width and height come from the image bounds (80 x 60); bar height and percents show their
    // defaults.
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_MIN), "20");
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_MAX), "80");
    EXPECT_TRUE(OkEnabled(d));
    d.TypeText(IDC_GRAY_COUNT, "5");
    EXPECT_FALSE(OkEnabled(d));
    d.TypeText(IDC_GRAY_COUNT, "6");
    EXPECT_TRUE(OkEnabled(d));
    // Six bars over the 60 mm height give 60 / 6 = 10.00.
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_BAR), "10.00");
    d.TypeText(IDC_GRAY_BAR, "0");
    EXPECT_FALSE(OkEnabled(d));
    d.TypeText(IDC_GRAY_BAR, "0.5");
    EXPECT_TRUE(OkEnabled(d));
    // A bar height of 0.5 gives 60 / 0.5 = 120 bars, yet OK refuses it because bar height must be
    // at least 1.
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_COUNT), "120");
    d.ClickButton(fw::IDOK);
    EXPECT_FALSE(d.IsEnded());
    // Refused with the reason.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Bar Height must be a number from 1 to 1000000.");
    EXPECT_EQ(sink.boxes[0].caption, "Gray Image Vector");
    d.TypeText(IDC_GRAY_BAR, "12");
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  ASSERT_EQ(doc->GetObjectCount(), 2);
  // The bar object is added after the image, which stays in the document.
  EXPECT_EQ(doc->GetObjectAt(1)->kind, 128);
  const CProfile p;
  // The bar height is stored as formatted text, the percents as integers.
  EXPECT_EQ(p.GetString("IMAGE", "BarHeight", ""), "12.00");
  EXPECT_EQ(p.GetInt("IMAGE", "BarMinHeight", 0), 20);
  EXPECT_EQ(p.GetInt("IMAGE", "BarMaxHeight", 0), 80);
  EXPECT_EQ(Steps(), 1);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(doc->GetObjectCount(), 1);
}

// Stored percents and threshold outside the dialog's ranges show the defaults;
// typed ones outside are refused with the range.
TEST_F(GrayBarsTest, PercentsAndThresholdStayInTheirRanges) {
  using namespace graydlg;
  // The stored -5, 250 and 999 lie outside their ranges, so the dialog shows the defaults 20, 80
  // and 3.
  const CProfile p;
  p.WriteInt("IMAGE", "BarMinHeight", -5);
  p.WriteInt("IMAGE", "BarMaxHeight", 250);
  p.WriteInt("IMAGE", "GrayThreshold", 999);
  AddImage(8);
  Run(ID_GRAY_VECTOR_CMD, [](fw::CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_MIN), "20");
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_MAX), "80");
    EXPECT_EQ(d.GetDlgItemText(IDC_GRAY_THRESHOLD), "3");
    // The limits are inclusive: 101 and 256 are refused, while 100 and 255 pass and are saved.
    d.TypeText(IDC_GRAY_MAX, "101");
    d.ClickButton(fw::IDOK);
    EXPECT_FALSE(d.IsEnded());
    d.TypeText(IDC_GRAY_MAX, "100");
    d.TypeText(IDC_GRAY_THRESHOLD, "256");
    d.ClickButton(fw::IDOK);
    EXPECT_FALSE(d.IsEnded());
    d.TypeText(IDC_GRAY_THRESHOLD, "255");
    d.ClickButton(fw::IDOK);
    EXPECT_TRUE(d.IsEnded());
  });
  ASSERT_EQ(sink.boxes.size(), 2u);
  EXPECT_EQ(sink.boxes[0].text, "Min and Max Height are 0 to 100 %.");
  EXPECT_EQ(sink.boxes[1].text, "Threshold is 0 to 255.");
  EXPECT_EQ(p.GetInt("IMAGE", "BarMaxHeight", 0), 100);
  EXPECT_EQ(p.GetInt("IMAGE", "GrayThreshold", 0), 255);
  EXPECT_EQ(doc->GetObjectCount(), 2);
  EXPECT_EQ(Steps(), 1);
}

// A refused value puts the keyboard on its field; a greyed Ok runs by no key.
TEST_F(GrayBarsTest, RefusalsFocusTheirFieldAndAGreyedOkTakesNoReturn) {
  using namespace graydlg;
  // Each bad value, including letters and an empty field, is refused with focus back on its field,
  // then restored so the next case fails only on its own field.
  AddImage(8);
  Run(ID_GRAY_VECTOR_CMD, [&](fw::CDialog& d) {
    struct Case {
      fw::UINT id;
      const char* bad;
      const char* good;
    } cases[] = {{IDC_GRAY_MAX, "150", "80"},
                 {IDC_GRAY_MIN, "abc", "20"},
                 {IDC_GRAY_THRESHOLD, "300", "3"},
                 {IDC_GRAY_THRESHOLD, "", "3"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.bad);
      d.TypeText(c.id, c.bad);
      d.GetDlgItem(fw::IDOK)->SetFocus();
      d.ClickButton(fw::IDOK);
      EXPECT_FALSE(d.IsEnded());
      EXPECT_EQ(fw::CWnd::GetFocus(), d.GetDlgItem(c.id));
      d.TypeText(c.id, c.good);
    }
    // Cleared so the loop below can show that Return produces no message box.
    sink.clear();
    // Greyed by fewer than 6 bars (the bar height itself good), then by a bar
    // height of 0: Return in a field runs nothing.
    for (auto [id, text] : {std::pair{IDC_GRAY_COUNT, "5"}, std::pair{IDC_GRAY_BAR, "0"}}) {
      SCOPED_TRACE(text);
      d.TypeText(id, text);
      ASSERT_FALSE(OkEnabled(d));
      d.GetDlgItem(id)->SetFocus();
      fw::Keyboard::Stroke(fw::VK_RETURN);
      // Handles the queued key messages before the dialog's state is checked.
      fw::PumpPendingMessages();
      EXPECT_FALSE(d.IsEnded());
      EXPECT_TRUE(sink.boxes.empty());
    }
    d.ClickButton(fw::IDCANCEL);
  });
  EXPECT_EQ(doc->GetObjectCount(), 1);
  EXPECT_EQ(Steps(), 0);
}

// Without an image, OK and IDC_GRAY_BUTTON are disabled; with a 1-bit image, OK stays disabled
// even for a bar count of 8.
TEST_F(GrayBarsTest, OneBitImageAndNoImageDisableOk) {
  using namespace graydlg;
  Run(ID_GRAY_VECTOR_CMD, [](fw::CDialog& d) {
    EXPECT_FALSE(OkEnabled(d));
    EXPECT_FALSE(d.GetDlgItem(IDC_GRAY_BUTTON)->IsWindowEnabled());
    d.ClickButton(fw::IDCANCEL);
  });
  AddImage(1);
  Run(ID_GRAY_VECTOR_CMD, [](fw::CDialog& d) {
    EXPECT_FALSE(OkEnabled(d));
    d.TypeText(IDC_GRAY_COUNT, "8");
    EXPECT_FALSE(OkEnabled(d));
    d.ClickButton(fw::IDCANCEL);
  });
  // Only the image remains, and neither run recorded an undo step.
  EXPECT_EQ(doc->GetObjectCount(), 1);
  EXPECT_EQ(Steps(), 0);
}

}  // namespace
