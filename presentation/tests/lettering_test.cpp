// The design program's lettering as the user sees it under the presentation:
// the code table types the GB character it shows, the font dialogs' previews
// and the face box's sample popup draw, and typed characters are painted whole.
#include <gtest/gtest.h>

// Before Qt, whose "slots" is a macro.
#include "text/tests/text_fixtures.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/appids.h"
#include "app/designview.h"
#include "app/mainframe.h"
#include "framework/clock.h"
#include "framework/controls.h"
#include "framework/menu.h"
#include "platform/codepage.h"
#include "presentation/host.h"
#include "presentation/tests/started_program.h"
#include "presentation/widgets.h"
#include "text/fontcatalog.h"
#include "text/fontdlgs.h"
#include "text/language.h"
#include "text/textattr.h"
#include "text/textobject.h"

namespace {

using prestest::Pump;

constexpr fw::UINT kCodePageBig5 = 32864, kCodePageGb = 32863;

// The ink of a picture: pixels darker than the page's grey lines, and the box they span.
struct Ink {
  int pixels = 0;
  int left = -1, right = -1;
};
Ink InkOf(const QImage& img) {
  Ink ink;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100) {
        ++ink.pixels;
        ink.left = ink.left < 0 ? x : std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
  return ink;
}

// The program started with its own fonts (the test fonts), typing through the
// presentation in the typing language.
class LetteringTest : public ::testing::Test, protected prestest::StartedProgram {
 protected:
  fw::ManualClock clock;
  fw::ScopedClock useClock{&clock};

  void SetUp() override {
    saved = DefaultTextAttr();
    Begin("lettering");
    host->SetTypingLanguage([] { return int(DefaultTextAttr().doubleByteLanguage); });
    ASSERT_NO_FATAL_FAILURE(Start());
  }
  void TearDown() override {
    Stop();
    DefaultTextAttr() = saved;
  }

  // The layout timer runs out: the text is laid out and its caret placed.
  void Settle() {
    for (int i = 0; i < 8; ++i) {
      clock.Advance(fw::UINT(kTextLayoutTimerMs) + 10);
      Pump();
    }
  }
  // A new text edited at a page point, the view focused.
  CTextObject* StartText(CFPoint at = CFPoint{100, 100}) {
    view->SetTool(ID_TOOL_TEXT);
    const plat::POINT d = view->PageToDevice(at);
    view->OnLButtonDown(fw::MK_LBUTTON, fw::POINT{d.x, d.y});
    view->OnLButtonUp(0, fw::POINT{d.x, d.y});
    view->SetFocus();
    Pump();
    return dynamic_cast<CTextObject*>(view->GetEditObject());
  }
  pres::WindowWidget* Widget(fw::CWnd* w) { return host->WidgetOf(w->m_hWnd); }
  void Key(const char* utf8) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(utf8));
    QCoreApplication::sendEvent(Widget(view), &key);
    Pump();
  }
  void Press(int qtKey) {
    QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget(view), &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget(view), &up);
    Pump();
  }
  void Commit(const char* utf8) {
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(utf8));
    QCoreApplication::sendEvent(Widget(view), &commit);
    Pump();
  }
  // The text bar's Qt combo box of a control.
  QComboBox* BarCombo(fw::UINT id) {
    CFontPanelDlg* panel = main->GetModeBar().GetFontPanel();
    return panel ? Widget(panel->GetDlgItem(id))->findChild<QComboBox*>() : nullptr;
  }
  // The user picks a language slot in the text bar.
  void ChooseLanguage(std::uint8_t id) {
    QComboBox* languages = BarCombo(IDC_FONT_LANGUAGE);
    ASSERT_NE(languages, nullptr);
    const int slot = g_Language.FindId(id);
    ASSERT_GE(slot, 0) << int(id);
    languages->setCurrentIndex(slot);
    emit languages->activated(slot);
    Pump();
  }
  // Whether System > Code Page marks the item, as it shows when opened.
  bool CodePageMarked(fw::UINT id) {
    fw::CMenu* popup = PopupOf(main->GetMenu(), id);
    if (!popup) return false;
    main->SendMessage(fw::WM_INITMENUPOPUP, fw::WPARAM(popup), 0);
    return (popup->GetMenuState(id, fw::MF_BYCOMMAND) & fw::MF_CHECKED) != 0;
  }
  static fw::CMenu* PopupOf(fw::CMenu* menu, fw::UINT id) {
    if (!menu) return nullptr;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      if (menu->GetMenuItemID(i) == id) return menu;
      if (fw::CMenu* found = PopupOf(menu->GetSubMenu(i), id)) return found;
    }
    return nullptr;
  }
  // The view as shown, and as a fresh paint of the whole view shows it.
  QImage Shown() { return Widget(view)->image().copy(); }
  QImage Repainted() {
    view->Invalidate(fw::FALSE);
    view->UpdateWindow();
    Pump();
    return Shown();
  }
  // Pixels where two pictures differ, and their box.
  static std::pair<int, QRect> Differences(const QImage& a, const QImage& b) {
    int n = 0;
    QRect box;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
      for (int x = 0; x < std::min(a.width(), b.width()); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) {
          ++n;
          box |= QRect(x, y, 1, 1);
        }
    return {n, box};
  }

  CTextAttr saved;
};

// 繁體中文, then English in the text bar; the code table's 【 (zone 01,
// position 30) goes into the GB slot as A1BE, and the input code page is the
// profile's again, as System > Code Page shows. With 繁體中文 chosen the table
// still types GB.
TEST_F(LetteringTest, CodeTableTypesTheGbCharacterItShowsAfterATraditionalSlotAndBack) {
  main->GetModeBar().SetMode(ID_TOOL_TEXT);
  ASSERT_NE(main->GetModeBar().GetFontPanel(), nullptr);
  main->GetModeBar().GetFontPanel()->UpdateControls();
  Pump();
  const std::uint8_t profile = ProfileDoubleByteLanguage();
  ASSERT_EQ(profile, 134);
  ChooseLanguage(136);
  EXPECT_EQ(DefaultTextAttr().doubleByteLanguage, 136);
  EXPECT_TRUE(CodePageMarked(kCodePageBig5));
  ChooseLanguage(0);
  EXPECT_EQ(DefaultTextAttr().doubleByteLanguage, profile) << "English gives back the profile's code page";
  EXPECT_TRUE(CodePageMarked(kCodePageGb));
  EXPECT_FALSE(CodePageMarked(kCodePageBig5));

  CTextObject* text = StartText();
  ASSERT_NE(text, nullptr);
  Key("A");
  Key("B");
  main->SendMessage(fw::WM_COMMAND, appid::ID_SHOW_QUWEI, 0);
  Pump();
  CQuWeiDlg& table = main->GetQuWei();
  ASSERT_TRUE(table.IsWindowVisible());
  auto* list = Widget(table.GetDlgItem(IDC_CODE_LIST))->findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  auto doubleClick = [&](int row) {
    list->setCurrentRow(row);
    emit list->itemPressed(list->item(row));
    emit list->itemDoubleClicked(list->item(row));
    Pump();
    Settle();
  };
  ASSERT_EQ(list->item(29)->text().toStdString(), "【");
  doubleClick(29);
  EXPECT_EQ(table.GetDlgItemText(IDC_CODE_TEXT), "0130");
  ChooseLanguage(136);
  text = dynamic_cast<CTextObject*>(view->GetEditObject());
  ASSERT_NE(text, nullptr);
  doubleClick(29);

  // What the text keeps and stores: the language and code bytes of each character.
  std::vector<std::pair<int, int>> stored;
  for (int k = 0; k < text->chars.GetSize(); ++k)
    if (const CBoxChar* c = text->chars.CharAt(k)) {
      std::uint8_t rec[BOXREC_CHAR_SIZE] = {};
      ASSERT_EQ(c->WriteRecord(rec), std::uint32_t(BOXREC_CHAR_SIZE));
      const std::unique_ptr<CBoxChar> back = CBoxChar::FromRecord(rec);
      stored.emplace_back(back->LanguageId(), back->code);
    }
  using Items = std::vector<std::pair<int, int>>;
  EXPECT_EQ(stored, (Items{{0, 'A'}, {0, 'B'}, {134, 0xA1BE}, {134, 0xA1BE}}));
  // And shown: a glyph of the slot's font, its ink in the first one's box (the
  // caret stands after the second).
  const CBoxChar* bracket = text->chars.CharAt(2);
  ASSERT_NE(bracket, nullptr);
  EXPECT_NE(bracket->CachedGlyph(), nullptr);
  CFRect box = bracket->box;
  CMatrix3 m = text->matrix;
  m.Multiply(*view->GetViewMatrix());
  m.TransformRectBounds(box);
  box.Normalize();
  const QImage shown = Widget(view)->image();
  const qreal k = shown.devicePixelRatio();  // the picture's pixels a logical one
  const QRect r(QPoint(int(box.left * k), int(box.top * k)), QPoint(int(box.right * k) - 1, int(box.bottom * k) - 1));
  EXPECT_GT(InkOf(shown.copy(r)).pixels, 20) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

// Font Setting's preview frame shows the sample and follows the font, the
// sizes and a spin step; Baseline Setting's follows the base and the scale.
TEST_F(LetteringTest, FontAndBaselinePreviewsDrawAndFollowEveryChange) {
  DefaultTextAttr().currentFont = MakeFontSource(0, 0);
  DefaultTextAttr().fontId[g_Language.FindId(0)] = 0;
  auto shown = [&](fw::CDialog& dlg) {
    Pump();
    return Widget(dlg.GetDlgItem(IDC_FONT_PREVIEW))->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  using Changes = std::vector<std::pair<const char*, std::function<void()>>>;
  // Each change redraws the preview: ink stays and more than `moved` pixels change.
  auto followsEach = [&](fw::CDialog& dlg, QImage last, const Changes& changes, int moved) {
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(what);
      change();
      const QImage now = shown(dlg);
      EXPECT_GT(InkOf(now).pixels, 100);
      EXPECT_GT(Differences(last, now).first, moved) << "the preview follows";
      last = now;
    }
  };
  {
    CFontSetDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FONT_SET, main));
    dlg.ShowWindow(fw::SW_SHOW);
    const QImage last = shown(dlg);
    EXPECT_GT(InkOf(last).pixels, 200) << "the sample drawn in the frame";
    auto* fonts = dlg.Item<fw::CListBox>(IDC_FONT_LIST);
    ASSERT_NE(fonts, nullptr);
    ASSERT_GE(fonts->GetCount(), 2);
    // Another face: a mono one where the first is not.
    int other = -1;
    for (int i = 0; i < fonts->GetCount() && other < 0; ++i)
      if (fonts->GetText(i).find("Mono") != std::string::npos) other = i;
    ASSERT_GE(other, 0);
    followsEach(dlg, last, {
        {"font", [&] { fonts->UserSelect(other); }},
        {"size X", [&] { dlg.Item<fw::CEdit>(IDC_FONT_SIZE_X)->UserType("60"); }},
        {"size Y", [&] { dlg.Item<fw::CEdit>(IDC_FONT_SIZE_Y)->UserType("30"); }},
        {"spin step", [&] { dlg.Item<fw::CSpinButtonCtrl>(IDC_FONT_SPIN_Y)->UserDelta(-1); }},
    }, 50);
    dlg.DestroyWindow();
  }
  {
    CBaseLineDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_BASELINE, main));
    dlg.ShowWindow(fw::SW_SHOW);
    const QImage last = shown(dlg);
    EXPECT_GT(InkOf(last).pixels, 200) << "\"SkelPagebrin\" drawn in the frame";
    followsEach(dlg, last, {
        {"base spin", [&] { dlg.Item<fw::CSpinButtonCtrl>(IDC_BASE_SPIN)->UserDelta(1); }},
        {"base typed", [&] { dlg.Item<fw::CEdit>(IDC_BASE_VALUE)->UserType("-0.30"); }},
        {"scale spin", [&] { dlg.Item<fw::CSpinButtonCtrl>(IDC_BASE_SCALE_SPIN)->UserDelta(-1); }},
        {"scale typed", [&] { dlg.Item<fw::CEdit>(IDC_BASE_SCALE)->UserType("60"); }},
    }, 20);
    dlg.DestroyWindow();
  }
}

// Dropping the face box in the text bar: the sample popup shows each slot's
// sample in its own script and face, several characters across.
TEST_F(LetteringTest, FaceSamplePopupShowsEachSlotsSample) {
  main->GetModeBar().SetMode(ID_TOOL_TEXT);
  CFontPanelDlg* panel = main->GetModeBar().GetFontPanel();
  ASSERT_NE(panel, nullptr);
  panel->UpdateControls();
  Pump();
  QComboBox* faces = BarCombo(IDC_PANEL_FONT);
  ASSERT_NE(faces, nullptr);
  for (std::uint8_t id : {std::uint8_t(134), std::uint8_t(0), std::uint8_t(136)}) {
    SCOPED_TRACE(int(id));
    ChooseLanguage(id);
    faces->showPopup();
    Pump();
    CFontPreviewDlg* popup = panel->GetPreview();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(popup->record.currentFont & 0xFF, id);
    const Ink ink = InkOf(Widget(popup)->image());
    EXPECT_GT(ink.pixels, 300) << "the sample is drawn";
    // Four Chinese characters, or five letters and more, across the 240 pixels.
    EXPECT_LT(ink.left, 20);
    EXPECT_GT(ink.right, 150) << "characters advance by their own width";
    faces->hidePopup();
    Pump();
  }
}

// 欢迎光临 typed into the GB slot: what the view shows is what a fresh paint
// shows, the glyphs' lower parts and the caret included; the same after a
// character in the middle is deleted (those behind it move), and after the
// text is dragged to another place.
TEST_F(LetteringTest, TypedChineseIsPaintedWhole) {
  view->SendMessage(fw::WM_COMMAND, kCodePageGb, 0);
  // Large enough for the glyphs' reach below their boxes to pass the 3 pixels
  // every object's repaint takes round it.
  DefaultTextAttr().sizeX = DefaultTextAttr().sizeY = 100.0f;
  CTextObject* text = StartText(CFPoint{30, 40});
  ASSERT_NE(text, nullptr);
  Settle();
  ASSERT_EQ(Differences(Shown(), Repainted()).first, 0);
  Commit("欢迎光临");
  Settle();
  ASSERT_EQ(text->chars.GetSize(), 4);
  const QImage typed = Shown();
  const auto [typedOff, typedBox] = Differences(typed, Repainted());
  EXPECT_EQ(typedOff, 0) << "typed: " << typedBox.x() << "," << typedBox.y() << " " << typedBox.width() << "x"
                         << typedBox.height();
  Press(Qt::Key_Left);
  Press(Qt::Key_Left);
  Press(Qt::Key_Backspace);
  Settle();
  ASSERT_EQ(text->chars.GetSize(), 3);
  const QImage deleted = Shown();
  const auto [deletedOff, deletedBox] = Differences(deleted, Repainted());
  EXPECT_EQ(deletedOff, 0) << "deleted: " << deletedBox.x() << "," << deletedBox.y() << " " << deletedBox.width()
                           << "x" << deletedBox.height();

  // The text dragged with the select tool: nothing left where it was, nothing
  // short where it lands.
  view->SetTool(ID_TOOL_SELECT);
  Pump();
  ASSERT_EQ(Differences(Shown(), Repainted()).first, 0);
  const CFRect b = text->bounds;
  const CFPoint from{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  const plat::POINT p0 = view->PageToDevice(from);
  view->OnLButtonDown(fw::MK_LBUTTON, fw::POINT{p0.x, p0.y});
  Pump();
  plat::POINT p = p0;
  for (int step = 1; step <= 4; ++step) {
    p = view->PageToDevice(CFPoint{from.x + 8.0f * float(step), from.y + 6.0f * float(step)});
    view->OnMouseMove(fw::MK_LBUTTON, fw::POINT{p.x, p.y});
    Pump();
  }
  view->OnLButtonUp(0, fw::POINT{p.x, p.y});
  Pump();
  ASSERT_NE(text->bounds.left, b.left) << "the text moved";
  const QImage moved = Shown();
  const auto [movedOff, movedBox] = Differences(moved, Repainted());
  EXPECT_EQ(movedOff, 0) << "moved: " << movedBox.x() << "," << movedBox.y() << " " << movedBox.width() << "x"
                         << movedBox.height();
}

}  // namespace
