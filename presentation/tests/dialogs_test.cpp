// Dialogs and bars of the design program as the user sees them under the
// presentation, at the screen's pixel ratio (1, or 2 under QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>

// Before Qt, whose "slots" is a macro.
#include "text/tests/text_fixtures.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <map>
#include <string>

#include "app/appids.h"
#include "app/mainframe.h"
#include "app/viewcmd_transform.h"
#include "framework/controls.h"
#include "framework/resources.h"
#include "presentation/host.h"
#include "presentation/tests/started_program.h"
#include "presentation/widgets.h"
#include "text/fontdlgs.h"
#include "text/libbrowser.h"

namespace {

using prestest::Pump;

class ShownDialogsTest : public ::testing::Test, protected prestest::StartedProgram {
 protected:
  void SetUp() override {
    Begin("dialogs");
    ASSERT_NO_FATAL_FAILURE(Start());
    // Wide enough for the bars' panels also on a screen of half the logical width.
    main->MoveWindow(0, 0, 900, 700, fw::TRUE);
    Pump();
  }
  void TearDown() override { Stop(); }
  pres::WindowWidget* Widget(fw::CWnd* w) { return host->WidgetOf(w->m_hWnd); }
};

// Red pixels of a picture.
int Red(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      n += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
    }
  return n;
}

// The glyph panel's chosen code in the mode bar: its number shows whole on the
// screen, as much red as the item drawn in a cell of ample height, for each
// face and the symbols.
TEST_F(ShownDialogsTest, GlyphPanelNumbersShowWhole) {
  main->GetModeBar().SetMode(appid::ID_TOOL_GRAPHLIB);
  Pump();
  CLibGlyphPanel* panel = main->GetModeBar().GetGlyphPanel();
  ASSERT_NE(panel, nullptr);
  auto* types = panel->Item<fw::CComboBox>(IDC_LIB_TYPE);
  auto* names = panel->Item<fw::CComboBox>(IDC_LIB_NAME);
  auto* pictures = panel->Item<fw::CComboBox>(IDC_LIB_PICTURE);
  QWidget* box = Widget(pictures);
  const qreal ratio = box->devicePixelRatioF();
  int checked = 0;
  for (int type = 0; type < 2 && type < types->GetCount(); ++type) {
    panel->SelectComboItem(IDC_LIB_TYPE, type);
    for (int face = 0; face < names->GetCount(); ++face) {
      panel->SelectComboItem(IDC_LIB_NAME, face);
      // Codes whose numbers end in 3, 8, 9 and 0.
      for (int item : {1, 6, 7, 8, 51}) {
        SCOPED_TRACE(testing::Message() << "type " << type << ", face " << face << ", item " << item << " at ratio "
                                        << ratio);
        panel->SelectComboItem(IDC_LIB_PICTURE, item);
        Pump();
        // The item alone, in a cell as tall as three of its own.
        plat::HDC dc = plat::CreateCompatibleDC(nullptr);
        plat::HBITMAP bmp = plat::CreateCompatibleBitmap(nullptr, 1, 1);
        ASSERT_TRUE(bmp->surface().Create(box->width(), 60, false, 0xFFFFFF, ratio));
        plat::HBITMAP old = dc->SelectObject(bmp);
        ASSERT_TRUE(pictures->DrawItem(item, dc, fw::RECT{0, 0, box->width(), 60}, 0));
        const plat::Surface& s = bmp->surface();
        QImage whole(s.width(), s.height(), QImage::Format_RGB32);
        for (int y = 0; y < s.height(); ++y)
          for (int x = 0; x < s.width(); ++x) whole.setPixel(x, y, 0xFF000000u | s.row(y)[x]);
        dc->SelectObject(old);
        plat::DeleteDC(dc);
        plat::DeleteObject(bmp);
        // The mode bar as the screen shows it, where the box stands.
        QWidget* bar = Widget(&main->GetModeBar());
        const QRect at(box->mapTo(bar, QPoint(0, 0)), box->size());
        const QImage shown = bar->grab(at & bar->rect()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_GT(Red(whole), 10);
        EXPECT_EQ(Red(shown), Red(whole));
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// Names longer than their box: the Font Setting dialog's list and a closed combo
// box end them in an ellipsis (the list shows no scrolling across; the name is
// whole in its tooltip).
TEST_F(ShownDialogsTest, LongNamesEndInAnEllipsis) {
  const std::string longName = "DejaVu Sans Condensed Bold Oblique Extra";
  {
    CFontSetDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FONT_SET, main));
    auto* fonts = dlg.Item<fw::CListBox>(IDC_FONT_LIST);
    ASSERT_NE(fonts, nullptr);
    fonts->AddString(longName);
    dlg.ShowWindow(fw::SW_SHOW);
    Pump();
    auto* list = Widget(fonts)->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const int room = list->viewport()->width();
    int wider = 0;
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      wider += list->fontMetrics().horizontalAdvance(item->text()) > room;
      EXPECT_LE(list->visualItemRect(item).right(), room) << item->text().toStdString();
      EXPECT_EQ(item->toolTip(), item->text());
    }
    EXPECT_GT(wider, 0) << "a name longer than the list";
    dlg.DestroyWindow();
  }
  // A closed box shows what a plain box of its size shows for the elided name.
  fw::res::SetDialog(910, fw::DialogTemplate{"Faces",
                                             fw::WS_POPUP | fw::WS_CAPTION,
                                             {0, 0, 200, 80},
                                             {fw::DlgItemDef(1, fw::CtrlKind::ComboBox, "",
                                                             fw::WS_CHILD | fw::WS_VISIBLE | fw::CBS_DROPDOWNLIST,
                                                             {10, 10, 130, 200})}});
  fw::CDialog dlg;
  ASSERT_TRUE(dlg.Create(910, main));
  auto* faces = dlg.Item<fw::CComboBox>(1);
  faces->AddString(longName);
  faces->SetCurSel(0);
  dlg.ShowWindow(fw::SW_SHOW);
  Pump();
  auto* box = Widget(faces)->findChild<QComboBox*>();
  ASSERT_NE(box, nullptr);
  QStyleOptionComboBox opt;
  opt.initFrom(box);
  const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
  QComboBox plain;
  plain.setFont(box->font());
  plain.resize(box->size());
  plain.addItem(box->fontMetrics().elidedText(QString::fromStdString(longName), Qt::ElideRight, field.width() - 2));
  ASSERT_TRUE(plain.currentText().endsWith(QChar(0x2026)));
  const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage expected = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), expected.size());
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
  EXPECT_EQ(differing, 0);
  dlg.DestroyWindow();
}

// How dark the strokes of the first `chars` characters of a static text are: the
// mean of its ink pixels' darkening from the background toward the darkest pixel
// (1: full ink), and its pixels drawn grey (neither background nor darkest).
struct Strokes {
  double darkness = 0;
  int grey = 0;
  int ink = 0;
};
Strokes StrokesOf(QWidget* w, const QString& text, int chars) {
  const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = img.devicePixelRatio();
  const int right = int(QFontMetrics(w->font()).horizontalAdvance(text.left(chars)) * ratio);
  std::map<QRgb, int> counts;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ++counts[img.pixel(x, y)];
  QRgb bg = counts.begin()->first, dark = bg;
  for (auto [c, n] : counts) {
    if (n > counts[bg]) bg = c;
    if (qGray(c) < qGray(dark)) dark = c;
  }
  Strokes s;
  const double span = qGray(bg) - qGray(dark);
  if (span <= 0) return s;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < std::min(right, img.width()); ++x) {
      const QRgb p = img.pixel(x, y);
      if (p == bg) continue;
      ++s.ink;
      s.darkness += (qGray(bg) - qGray(p)) / span;
      s.grey += p != dark;
    }
  if (s.ink) s.darkness /= s.ink;
  return s;
}

// Multi Duplicate's gap labels read as margins when Fit Page is ticked, drawn as
// dark as the gaps' labels. At ratio 1 the test fonts' Song face asks for no grey
// at the dialog's size, and its strokes are drawn in full ink.
TEST_F(ShownDialogsTest, ChineseLabelsAreDrawnInFullInk) {
  CMultiDupDlg dlg(view);
  ASSERT_TRUE(dlg.Create(transformdlg::IDD_MULTI_DUP, main));
  dlg.ShowWindow(fw::SW_SHOW);
  Pump();
  auto strokes = [&](fw::UINT id, const char* expected) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(dlg.GetDlgItemText(id), expected);
    QWidget* label = Widget(dlg.GetDlgItem(id));
    const QString text = QString::fromUtf8(expected);
    return StrokesOf(label, text, int(text.size()) - 1);  // the Han, not the colon
  };
  const Strokes gapX = strokes(transformdlg::IDC_DUP_LABEL_X, "横向间隔:");
  const Strokes gapY = strokes(transformdlg::IDC_DUP_LABEL_Y, "纵向间隔:");
  dlg.SetCheckBox(transformdlg::IDC_DUP_FIT_PAGE, 1);
  Pump();
  const Strokes marginX = strokes(transformdlg::IDC_DUP_LABEL_X, "左右留空:");
  const Strokes marginY = strokes(transformdlg::IDC_DUP_LABEL_Y, "上下留空:");
  const qreal ratio = Widget(&dlg)->devicePixelRatioF();
  for (const Strokes* s : {&gapX, &gapY, &marginX, &marginY}) {
    ASSERT_GT(s->ink, 20);
    EXPECT_GE(s->darkness, 0.9 * std::min(gapX.darkness, gapY.darkness));
    if (ratio == 1) EXPECT_EQ(s->grey, 0) << "of " << s->ink << " ink pixels";
  }
  dlg.DestroyWindow();
}

}  // namespace
