// The transform, duplication and expand dialogs of the design view, opened
// by their commands and driven through the modal driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/designview.h"
#include "app/document.h"
#include "app/selecttracker.h"
#include "app/viewcmd_transform.h"
#include "app/viewcmd_weld.h"
#include "view_fixture.h"
#include "framework/clipboard.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/docview.h"
#include "framework/input.h"
#include "framework/menu.h"
#include "model/groupobject.h"
#include "model/pathobject.h"
#include "model/pathpoints.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/undoitems.h"
#include "platform/gmem.h"
#include "platform/report.h"

using namespace apptest;
using namespace transformdlg;

namespace {

// Collects the path's nodes in page coordinates. It locks the points block, walks the records
// until `count` runs out or a record flagged `PP_END` appears, leaves out records with the
// `PP_SPECIAL` bit, and maps each remaining point through the object's matrix. An object that is
// not a `CPathObject`, or one with no points block, gives an empty vector.
std::vector<CFPoint> Nodes(const CGraphObject* o) {
  std::vector<CFPoint> out;
  const auto* p = dynamic_cast<const CPathObject*>(o);
  if (!p || !p->points) return out;
  // The lock guard lives for the whole loop. `r` points into the locked block and is valid only
  // while `g` holds it.
  plat::GlobalLockGuard g(p->points);
  const auto* r = g.as<PathPoint>();
  // Both limits are checked, so the walk stops at whichever comes first: the record count or the
  // end marker.
  for (int i = 0; i < p->count && r[i].flags != PP_END; ++i) {
    if (r[i].flags & PP_SPECIAL) continue;
    CFPoint q{r[i].x, r[i].y};
    // The matrix is applied so the points can be compared with `bounds` and with page positions,
    // which the tests use.
    p->matrix.TransformPoint(q);
    out.push_back(q);
  }
  return out;
}

class TransformTest : public StartedViewTest {
 protected:
  // The Expand test points the weld library name at a missing file. Resetting it here keeps that
  // from reaching later tests, even when that test stops early on a failed ASSERT.
  void TearDown() override {
    weldcmd::LibraryFileName() = "Flexoril.dll";
    StartedViewTest::TearDown();
  }
  // Opens the command's dialog and runs the step in it; the run's result.
  int Run(fw::UINT command, std::function<void(fw::CDialog&)> step) {
    // The scripted driver must exist before the command is sent, so that the dialog the command
    // opens runs `step` instead of waiting for a user.
    fw::ScriptedModalDriver driver;
    driver.Then(std::move(step));
    view->SendMessage(fw::WM_COMMAND, command, 0);
    // -2 means no dialog was run at all. Otherwise this is the end result of the last run, such as
    // `IDOK` or `IDCANCEL`.
    return driver.Runs().empty() ? -2 : driver.Runs().back().result;
  }
  // Compares with exact float equality, so it suits only cases where the arithmetic comes out
  // exact.
  static void ExpectRect(const CFRect& r, float l, float t, float rr, float b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
  }
};

}  // namespace

TEST_F(TransformTest, RotateSkewAndMirrorChangeTheSelectionInOneStep) {
  CPathObject* rect = AddRect(0, 0, 40, 20);
  const int steps = Steps();
  std::string shown;
  // 40046 is the command the menu lists as "&Rotate..."; the last test in this file checks that
  // mapping.
  EXPECT_EQ(Run(40046,
                [&](fw::CDialog& d) {
                  shown = d.GetDlgItemText(IDC_ROTATE_ANGLE);
                  d.TypeText(IDC_ROTATE_ANGLE, "90");
                  d.ClickButton(fw::IDOK);
                }),
            fw::IDOK);
  // The angle field opens showing zero with one decimal.
  EXPECT_EQ(shown, "0.0");
  // About the centre (20, 10), with exact sine and cosine.
  ExpectRect(rect->bounds, 10, -10, 30, 30);
  // Corner (0,0) lies at (-20,-10) from the centre. A quarter turn puts it at (30,-10) or (10,30),
  // depending on direction, so every node must have x in {10,30} and y in {-10,30} exactly.
  for (const CFPoint& p : Nodes(rect)) {
    EXPECT_TRUE(p.x == 10.0f || p.x == 30.0f) << p.x;
    EXPECT_TRUE(p.y == -10.0f || p.y == 30.0f) << p.y;
  }
  // The whole rotation is one undo step, and `UndoStep` puts the rectangle back exactly.
  EXPECT_EQ(Steps(), steps + 1);
  UndoStep();
  ExpectRect(rect->bounds, 0, 0, 40, 20);

  // Skew by 45 degrees along x: the 20 high rectangle leans 20 over.
  Run(40047, [](fw::CDialog& d) {
    d.TypeText(IDC_SKEW_X, "45");
    d.ClickButton(fw::IDOK);
  });
  // Width: 40 plus 20 times tan 45, which is 60. The height stays 20. NEAR is used because tan 45
  // is not exact in float.
  EXPECT_NEAR(rect->bounds.right - rect->bounds.left, 60.0f, 1e-3f);
  EXPECT_NEAR(rect->bounds.bottom - rect->bounds.top, 20.0f, 1e-3f);
  UndoStep();

  // Mirror across the vertical centre line: a corner node changes sides.
  auto tri = std::make_unique<CPathObject>();
  tri->AddPoint(0, 0, 0x11);
  tri->AddPoint(40, 0, 0x01);
  tri->AddPoint(0, 20, 0x41);
  tri->EndPoints();
  // Clearing before the triangle is added keeps the rectangle out of what the Mirror dialog works
  // on.
  view->Tracker()->ClearSelection(nullptr, true);
  CPathObject* t = Add(std::move(tri));
  Run(40108, [](fw::CDialog& d) {
    // Mirror X opens unchecked.
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_MIRROR_X), 0u);
    d.SetCheckBox(IDC_MIRROR_X, 1);
    d.ClickButton(fw::IDOK);
  });
  const std::vector<CFPoint> nodes = Nodes(t);
  ASSERT_EQ(nodes.size(), 3u);
  // Across x = 20, node (0,0) goes to (40,0) and node (0,20) goes to (40,20). The order of the
  // nodes is kept.
  EXPECT_EQ(nodes[0].x, 40.0f);
  EXPECT_EQ(nodes[2].x, 40.0f);
  EXPECT_EQ(nodes[2].y, 20.0f);
  UndoStep();
  // Taken after the undo, as the reference the refusals below must leave untouched.
  const CFRect original = t->bounds;

  // Nothing to do: closed with OK and no step.
  const int before = Steps();
  // The defaults are angle 0, skew 0 and no mirror. OK with them closes the dialog and adds no
  // step.
  EXPECT_EQ(Run(40046, [](fw::CDialog& d) { d.ClickButton(fw::IDOK); }), fw::IDOK);
  EXPECT_EQ(Run(40047, [](fw::CDialog& d) { d.ClickButton(fw::IDOK); }), fw::IDOK);
  EXPECT_EQ(Run(40108, [](fw::CDialog& d) { d.ClickButton(fw::IDOK); }), fw::IDOK);
  EXPECT_EQ(Steps(), before);
  // Letters, an empty field or a number that is no finite float keep the dialog
  // open with the keyboard on the field, nothing moves. Each refusal says which
  // field takes what.
  for (const char* bad : {"nan", "1e40", "-inf", "abc", "", "x5"}) {
    // `sink` gathers the message boxes shown, so each pass counts only its own two.
    sink.clear();
    EXPECT_EQ(Run(40046,
                  [&](fw::CDialog& d) {
                    d.TypeText(IDC_ROTATE_ANGLE, bad);
                    // Focus is first moved onto OK, so the check below proves the refusal puts it
                    // back on the angle field.
                    d.GetDlgItem(fw::IDOK)->SetFocus();
                    d.ClickButton(fw::IDOK);
                    EXPECT_FALSE(d.IsEnded()) << bad;
                    EXPECT_EQ(fw::CWnd::GetFocus(), d.GetDlgItem(IDC_ROTATE_ANGLE)) << bad;
                    // Cancel ends the run, which is why `Run` returns `IDCANCEL`.
                    d.ClickButton(fw::IDCANCEL);
                  }),
              fw::IDCANCEL);
    EXPECT_EQ(Run(40047,
                  [&](fw::CDialog& d) {
                    // Only the Y field gets the bad text, and the message must name that field.
                    d.TypeText(IDC_SKEW_Y, bad);
                    d.ClickButton(fw::IDOK);
                    EXPECT_FALSE(d.IsEnded()) << bad;
                  }),
              fw::IDCANCEL);
    // Exactly one box per dialog: the Rotate one first, then the Skew one.
    ASSERT_EQ(sink.boxes.size(), 2u) << bad;
    EXPECT_EQ(sink.boxes[0].text, "Angle must be a number.");
    EXPECT_EQ(sink.boxes[0].caption, "Rotate");
    EXPECT_EQ(sink.boxes[1].text, "Y Angle must be a number.");
    EXPECT_EQ(sink.boxes[1].caption, "Skew");
  }
  ExpectRect(t->bounds, original.left, original.top, original.right, original.bottom);
  EXPECT_EQ(Steps(), before);
}

TEST_F(TransformTest, ScaleEditsFollowEachOtherAndOkFitsTheSelection) {
  // Each row types `text` into `edit` and expects the X, Y and ratio fields to read `x`, `y` and
  // `ratio` afterwards. `proportion` sets the keep-proportion checkbox first.
  struct Case {
    bool line;  // a horizontal line (no height) instead of 40 x 20
    bool proportion;
    fw::UINT edit;
    const char* text;
    const char* x;
    const char* y;
    const char* ratio;
  };
  // Fields filled when the dialog opens keep trailing spaces, such as "20.00   ", while values a
  // handler recomputes have none. With proportion, X 80 on width 40 gives ratio 80/40 = 2, so Y
  // becomes 20 times 2, which is 40.00. Y 10 on height 20 gives 0.50, so X becomes 20.00.
  const Case cases[] = {
      {false, false, IDC_SCALE_X, "80", "80", "20.00   ", "1"},
      {false, true, IDC_SCALE_X, "80", "80", "40.00", "2.00"},
      {false, true, IDC_SCALE_Y, "10", "20.00", "10", "0.50"},
      {false, false, IDC_SCALE_RATIO, "1.5", "60.00", "30.00", "1.5"},
      {false, true, IDC_SCALE_RATIO, "3", "120.00", "60.00", "3"},
      // Each handler divides by its own old size: a line scales by its width.
      {true, true, IDC_SCALE_X, "80", "80", "0.00", "2.00"},
      {true, true, IDC_SCALE_Y, "5", "40.00   ", "5", "1"},
  };
  for (const Case& c : cases) {
    // Each case starts from a single fresh object.
    Clear();
    if (c.line)
      Add(MakeLinePath(0, 0, 40, 0));
    else
      AddRect(0, 0, 40, 20);
    Run(40050, [&](fw::CDialog& d) {
      // By size is the default choice, and the unit label shows that choice's text.
      EXPECT_EQ(d.GetDlgItemText(IDC_SCALE_UNIT), "mm 2<n");
      EXPECT_EQ(d.GetCheckedRadioButton(IDC_SCALE_BY_RATIO, IDC_SCALE_BY_SIZE), IDC_SCALE_BY_SIZE);
      if (c.proportion) d.SetCheckBox(IDC_SCALE_PROPORTION, 1);
      d.TypeText(c.edit, c.text);
      EXPECT_EQ(d.GetDlgItemText(IDC_SCALE_X), c.x) << c.text;
      EXPECT_EQ(d.GetDlgItemText(IDC_SCALE_Y), c.y) << c.text;
      EXPECT_EQ(d.GetDlgItemText(IDC_SCALE_RATIO), c.ratio) << c.text;
    });
  }

  Clear();
  // 40 by 20 at (10,10).
  CPathObject* rect = AddRect(10, 10, 50, 30);
  const int steps = Steps();
  sink.clear();
  EXPECT_EQ(Run(40050,
                [&](fw::CDialog& d) {
                  // Switching to by ratio and back checks that the unit label follows the radio
                  // and that X still shows the opening width.
                  d.SetCheckBox(IDC_SCALE_BY_RATIO, 1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_SCALE_UNIT), "比例 0.01<n<15");
                  d.SetCheckBox(IDC_SCALE_BY_SIZE, 1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_SCALE_X), "40.00   ");
                  // Zero or not a number: the dialog stays and says why.
                  d.TypeText(IDC_SCALE_X, "0");
                  d.ClickButton(fw::IDOK);
                  EXPECT_FALSE(d.IsEnded());
                  d.TypeText(IDC_SCALE_X, "nan");
                  d.ClickButton(fw::IDOK);
                  EXPECT_FALSE(d.IsEnded());
                  d.TypeText(IDC_SCALE_X, "80");
                  // X is made valid first, so the third refusal names Y.
                  d.TypeText(IDC_SCALE_Y, "-1");
                  d.ClickButton(fw::IDOK);
                  EXPECT_FALSE(d.IsEnded());
                  // One box per refused OK. Each message states the allowed range.
                  ASSERT_EQ(sink.boxes.size(), 3u);
                  for (int i : {0, 1}) EXPECT_EQ(sink.boxes[i].text, "X must be a number over 0 up to 1000000.");
                  EXPECT_EQ(sink.boxes[2].text, "Y must be a number over 0 up to 1000000.");
                  EXPECT_EQ(sink.boxes[2].caption, "Scale");
                  d.TypeText(IDC_SCALE_X, "80");
                  d.TypeText(IDC_SCALE_Y, "10");
                  d.ClickButton(fw::IDOK);
                }),
            fw::IDOK);
  // X 80 and Y 10 give a width of 80 and a height of 10, with the top-left corner held at (10,10).
  ExpectRect(rect->bounds, 10, 10, 90, 20);
  EXPECT_EQ(Steps(), steps + 1);
  UndoStep();
  ExpectRect(rect->bounds, 10, 10, 50, 30);
}

TEST_F(TransformTest, MultiDuplicatePastesInMemoryInOneStep) {
  CPathObject* rect = AddRect(0, 0, 10, 10);
  // The user's clipboard text survives.
  ASSERT_TRUE(fw::OpenClipboard(view));
  fw::EmptyClipboard();
  // 6 bytes: the five letters and the terminating zero.
  const plat::HGLOBAL text = plat::GlobalAlloc(plat::GHND, 6);
  std::memcpy(plat::GlobalLock(text), "hello", 6);
  plat::GlobalUnlock(text);
  fw::SetClipboardData(fw::CF_TEXT, text);
  fw::CloseClipboard();
  const int steps = Steps();
  EXPECT_EQ(Run(40045,
                [](fw::CDialog& d) {
                  // The size fields show the selection's width 10. The default gap is 2.0.
                  EXPECT_EQ(d.GetDlgItemText(IDC_DUP_SIZE_X), "10.00   ");
                  EXPECT_EQ(d.GetDlgItemText(IDC_DUP_GAPS_X), "2.0");
                  EXPECT_EQ(d.GetDlgItemText(IDC_DUP_LABEL_X), "横向间隔:");
                  d.TypeText(IDC_DUP_COLUMNS, "4");
                  d.TypeText(IDC_DUP_ROWS, "2");
                  // A gap list: the first gap is 2, and later gaps reuse the last entry, 5.
                  d.TypeText(IDC_DUP_GAPS_X, "2,5");
                  d.TypeText(IDC_DUP_GAPS_Y, "3");
                  d.ClickButton(fw::IDOK);
                }),
            fw::IDOK);
  // Gaps 2, 5, 5 along a row; rows 13 apart.
  ASSERT_EQ(doc->GetObjectCount(), 8);
  std::vector<std::pair<float, float>> corners;
  for (int i = 0; i < doc->GetObjectCount(); ++i)
    corners.emplace_back(doc->GetObjectAt(i)->bounds.left, doc->GetObjectAt(i)->bounds.top);
  // Sorting by top, then left, makes the comparison independent of the order the copies entered
  // the document.
  std::sort(corners.begin(), corners.end(),
            [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  // Each left edge is the previous one plus width 10 plus the gap: 0, 12, 27, 42. Rows are 10 plus
  // 3 apart.
  const std::vector<std::pair<float, float>> expected = {{0, 0},  {12, 0},  {27, 0},  {42, 0},
                                                         {0, 13}, {12, 13}, {27, 13}, {42, 13}};
  EXPECT_EQ(corners, expected);
  EXPECT_EQ(Steps(), steps + 1);
  ASSERT_TRUE(fw::OpenClipboard(view));
  // The clipboard still holds the same text after the copies were made.
  const plat::HGLOBAL kept = fw::GetClipboardData(fw::CF_TEXT);
  ASSERT_NE(kept, 0u);
  EXPECT_STREQ(static_cast<const char*>(plat::GlobalLock(kept)), "hello");
  plat::GlobalUnlock(kept);
  fw::CloseClipboard();
  UndoStep();
  // One undo removes all seven copies, leaving the original at index 0.
  ASSERT_EQ(doc->GetObjectCount(), 1);
  EXPECT_EQ(doc->GetObjectAt(0), rect);

  // One by one: no copy, no step.
  Run(40045, [](fw::CDialog& d) {
    d.TypeText(IDC_DUP_COLUMNS, "1");
    d.ClickButton(fw::IDOK);
  });
  // A single column adds nothing and records no step.
  EXPECT_EQ(doc->GetObjectCount(), 1);
  EXPECT_EQ(Steps(), steps);

  // Fit Page: margins of 5 on a 100 x 50 page fit 5 x 2 squares of 20.
  doc->GetPageInfo().m_pageWidth = 100;
  doc->GetPageInfo().m_pageHeight = 50;
  Run(40045, [](fw::CDialog& d) {
    d.TypeText(IDC_DUP_GAPS_X, "5");
    d.TypeText(IDC_DUP_GAPS_Y, "-3");
    d.SetCheckBox(IDC_DUP_FIT_PAGE, 1);
    EXPECT_EQ(d.GetDlgItemText(IDC_DUP_LABEL_X), "左右留空:");
    // The negative margin is replaced by 1 and redisplayed as "1.00".
    EXPECT_EQ(d.GetDlgItemText(IDC_DUP_GAPS_Y), "1.00");  // negative: 1
    EXPECT_EQ(d.GetDlgItemText(IDC_DUP_COLUMNS), "5");
    EXPECT_EQ(d.GetDlgItemText(IDC_DUP_ROWS), "4");
    d.TypeText(IDC_DUP_GAPS_Y, "5");
    d.TypeText(IDC_DUP_ROWS, "2");
    d.ClickButton(fw::IDOK);
  });
  // 5 columns by 2 rows of 20 by 20 cells. The lefts run 5, 25, ... 85 and the tops 5 and 25, with
  // the original moved into the first cell.
  ASSERT_EQ(doc->GetObjectCount(), 10);
  ExpectRect(rect->bounds, 5, 5, 15, 15);
  float maxLeft = 0, maxTop = 0;
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    maxLeft = std::max(maxLeft, doc->GetObjectAt(i)->bounds.left);
    maxTop = std::max(maxTop, doc->GetObjectAt(i)->bounds.top);
  }
  EXPECT_EQ(maxLeft, 85.0f);
  EXPECT_EQ(maxTop, 25.0f);
  UndoStep();
  ASSERT_EQ(doc->GetObjectCount(), 1);
  ExpectRect(rect->bounds, 0, 0, 10, 10);

  // A margin that is no number keeps the dialog open and says which, by its label.
  sink.clear();
  EXPECT_EQ(Run(40045,
                [](fw::CDialog& d) {
                  d.SetCheckBox(IDC_DUP_FIT_PAGE, 1);
                  // 1e40 is beyond the float range, so the vertical margin is refused.
                  d.SetDlgItemText(IDC_DUP_GAPS_Y, "1e40");
                  d.ClickButton(fw::IDOK);
                  EXPECT_FALSE(d.IsEnded());
                }),
            fw::IDCANCEL);
  ASSERT_EQ(sink.boxes.size(), 1u);
  // The field is named by its label, which under Fit Page is the vertical-margin label.
  EXPECT_EQ(sink.boxes[0].text, "上下留空 must be a number.");
  EXPECT_EQ(sink.boxes[0].caption, "Multi Duplicate");
  EXPECT_EQ(doc->GetObjectCount(), 1);
  sink.clear();

  // A vertical line with no margin divides by nothing: one copy across.
  Clear();
  Add(MakeLinePath(10, 0, 10, 20));
  Run(40045, [](fw::CDialog& d) {
    d.TypeText(IDC_DUP_GAPS_X, "0");
    d.SetCheckBox(IDC_DUP_FIT_PAGE, 1);
    EXPECT_EQ(d.GetDlgItemText(IDC_DUP_COLUMNS), "1");
    d.ClickButton(fw::IDCANCEL);
  });

  // Nothing selected: OK does nothing.
  Clear();
  // With no selection, OK closes the dialog and nothing is added.
  EXPECT_EQ(Run(40045, [](fw::CDialog& d) { d.ClickButton(fw::IDOK); }), fw::IDOK);
  EXPECT_EQ(doc->GetObjectCount(), 0);

  // A selection that makes no block: the message, the dialog stays.
  auto* blank = new CGraphObject();
  blank->bounds = CFRect(0, 0, 5, 5);
  doc->AddObject(blank, false);
  view->Tracker()->Select(blank);
  const int before = Steps();
  EXPECT_EQ(Run(40045,
                [](fw::CDialog& d) {
                  d.ClickButton(fw::IDOK);
                  EXPECT_FALSE(d.IsEnded());
                }),
            fw::IDCANCEL);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "缓冲区申请错误!");
  EXPECT_EQ(sink.boxes[0].caption, "错误");
  // The style must include the stop icon; other style bits are not checked.
  EXPECT_EQ(sink.boxes[0].style & plat::MB_ICONSTOP, plat::MB_ICONSTOP);
  EXPECT_EQ(doc->GetObjectCount(), 1);
  EXPECT_EQ(Steps(), before);
}

TEST_F(TransformTest, ExpandKeepsItsSettingsAndAddsOneOutline) {
  AddRect(0, 0, 20, 20);
  AddRect(50, 0, 70, 20);
  // The spins keep the inverted default range: the up arrow reports -1.
  auto spin = [](fw::CDialog& d, fw::UINT id, int delta) { d.Item<fw::CSpinButtonCtrl>(id)->UserDelta(-delta); };
  const int steps = Steps();
  EXPECT_EQ(Run(40153,
                [&](fw::CDialog& d) {
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_SIZE), "5.0");
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ANGLE), "120.0");
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_LIMIT), "50.0");
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ACCURATE), "-10");
                  EXPECT_EQ(d.IsDlgButtonChecked(IDC_EXPAND_WORD), 1u);
                  EXPECT_EQ(d.GetCheckedRadioButton(IDC_EXPAND_KEEP, IDC_EXPAND_SMOOTH), IDC_EXPAND_CORNER);
                  // Spins: up adds 1, down takes 1; the angles and the accuracy keep their bounds.
                  d.TypeText(IDC_EXPAND_SIZE, "0.5");
                  spin(d, IDC_EXPAND_SIZE_SPIN, 1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_SIZE), "-0.5");
                  spin(d, IDC_EXPAND_SIZE_SPIN, -1);
                  spin(d, IDC_EXPAND_SIZE_SPIN, 0);
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_SIZE), "1.5");
                  // Each step keeps the decimals the field shows.
                  spin(d, IDC_EXPAND_ANGLE_SPIN, -1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ANGLE), "121.0");
                  d.TypeText(IDC_EXPAND_ANGLE, "179.25");
                  spin(d, IDC_EXPAND_ANGLE_SPIN, 1);
                  // 179.25 minus 1 is 178.25: two decimals are kept. Below, 179.5 plus 1 stops at
                  // 180.0, the limit stops at 0.0, and the accuracy stays within -15 to -5.
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ANGLE), "178.25");
                  d.TypeText(IDC_EXPAND_ANGLE, "179.5");
                  spin(d, IDC_EXPAND_ANGLE_SPIN, -1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ANGLE), "180.0");
                  d.TypeText(IDC_EXPAND_LIMIT, "3");
                  spin(d, IDC_EXPAND_LIMIT_SPIN, 1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_LIMIT), "2");
                  d.TypeText(IDC_EXPAND_LIMIT, "0.5");
                  spin(d, IDC_EXPAND_LIMIT_SPIN, 1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_LIMIT), "0.0");
                  d.TypeText(IDC_EXPAND_ACCURATE, "-6");
                  spin(d, IDC_EXPAND_ACCURATE_SPIN, -1);
                  spin(d, IDC_EXPAND_ACCURATE_SPIN, -1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ACCURATE), "-5");
                  d.TypeText(IDC_EXPAND_ACCURATE, "-14");
                  spin(d, IDC_EXPAND_ACCURATE_SPIN, 1);
                  spin(d, IDC_EXPAND_ACCURATE_SPIN, 1);
                  EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ACCURATE), "-15");
                  // Typed beyond the spins' range: kept as typed.
                  d.TypeText(IDC_EXPAND_ANGLE, "200");
                  d.SetCheckBox(IDC_EXPAND_SMOOTH, 1);
                  d.ClickButton(fw::IDOK);
                }),
            fw::IDOK);
  // The settings are saved under SystemParam as the fields showed them: the typed "200" stays
  // "200", and the smooth radio is stored as mode 2.
  EXPECT_EQ(g_Profile.GetString("SystemParam", "EXPANDTHICK", ""), "1.5");
  EXPECT_EQ(g_Profile.GetString("SystemParam", "EXPANDTHORHOLD", ""), "200");
  EXPECT_EQ(g_Profile.GetString("SystemParam", "EXPANDANGLELIMITED", ""), "0.0");
  EXPECT_EQ(g_Profile.GetInt("SystemParam", "EXPANDACCURATE", 0), -15);
  EXPECT_EQ(g_Profile.GetInt("SystemParam", "EXPANDOUTLINE", 0), 1);
  EXPECT_EQ(g_Profile.GetInt("SystemParam", "EXPANDMODE", 0), 2);
  // "Word": both squares in one outline path, on top of them.
  ASSERT_EQ(doc->GetObjectCount(), 3);
  const CGraphObject* outline = doc->GetObjectAt(2);
  EXPECT_EQ(outline->kind, OBJ_PATH);
  // The squares span x 0 to 70. An outline 1.5 wide on each side gives -1.5 to 71.5.
  EXPECT_NEAR(outline->bounds.left, -1.5f, 0.01f);
  EXPECT_NEAR(outline->bounds.right, 71.5f, 0.01f);
  EXPECT_EQ(Steps(), steps + 1);
  UndoStep();
  EXPECT_EQ(doc->GetObjectCount(), 2);

  // Reopened with the stored values; without "Word" one outline each.
  Run(40153, [](fw::CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_SIZE), "1.5");
    // The stored 200 is shown again with one decimal.
    EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ANGLE), "200.0");
    EXPECT_EQ(d.GetDlgItemText(IDC_EXPAND_ACCURATE), "-15");
    EXPECT_EQ(d.GetCheckedRadioButton(IDC_EXPAND_KEEP, IDC_EXPAND_SMOOTH), IDC_EXPAND_SMOOTH);
    d.SetCheckBox(IDC_EXPAND_WORD, 0);
    d.ClickButton(fw::IDOK);
  });
  ASSERT_EQ(doc->GetObjectCount(), 3);
  // Without "Word" the outlines come as one group with one child per square.
  const auto* group = dynamic_cast<const CGroupObject*>(doc->GetObjectAt(2));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetChildCount(), 2);
  UndoStep();

  // The library missing: both messages, the dialog open, nothing added.
  weldcmd::LibraryFileName() = "NoSuchFlexoril.dll";
  sink.boxes.clear();
  const int before = Steps();
  Run(40153, [](fw::CDialog& d) {
    d.ClickButton(fw::IDOK);
    EXPECT_FALSE(d.IsEnded());
  });
  ASSERT_EQ(sink.boxes.size(), 2u);
  EXPECT_EQ(sink.boxes[1].text, "Flexoril.Dll调用失败");
  EXPECT_EQ(doc->GetObjectCount(), 2);
  EXPECT_EQ(Steps(), before);

  // Nothing selected: nothing sent, the dialog closes.
  weldcmd::LibraryFileName() = "Flexoril.dll";
  view->Tracker()->ClearSelection(nullptr, true);
  // Counts the live global blocks, so the check below shows nothing was allocated and left behind
  // when the selection is empty.
  const std::size_t blocks = plat::GlobalLiveCount();
  EXPECT_EQ(Run(40153, [](fw::CDialog& d) { d.ClickButton(fw::IDOK); }), fw::IDOK);
  EXPECT_EQ(doc->GetObjectCount(), 2);
  EXPECT_EQ(plat::GlobalLiveCount(), blocks);
}

TEST_F(TransformTest, MenuItemsAndKeysOpenTheDialogs) {
  fw::CMenu menu;
  // Menu resource 129 holds the edit commands. Each id's text, accelerator hint included, must
  // match exactly.
  ASSERT_TRUE(menu.LoadMenu(129));
  const std::pair<fw::UINT, const char*> items[] = {{32830, "&Weld"},
                                                    {32831, "&Cut"},
                                                    {32832, "&And"},
                                                    {32833, "&Xor"},
                                                    {32834, "&LineCut"},
                                                    {32887, "&Reference Cut"},
                                                    {40153, "&Expand...\t[Ctrl+E]"},
                                                    {40046, "&Rotate..."},
                                                    {40108, "&Mirror..."},
                                                    {40047, "&Italic..."},
                                                    {40050, "&Scale...\t[F8]"},
                                                    {40045, "Muti Dup...(&M)\t[F7]"}};
  for (const auto& [id, text] : items) EXPECT_EQ(menu.GetMenuString(id, fw::MF_BYCOMMAND), text) << id;

  AddRect(0, 0, 10, 10);
  fw::CFrameWnd* frame = view->GetParentFrame();
  ASSERT_NE(frame, nullptr);
  struct Key {
    fw::UINT vk;
    bool control;
    fw::UINT dialog;
  };
  // `VK_F1 + 7` is F8 for Scale, `VK_F1 + 6` is F7 for Multi Duplicate, and Ctrl+E is Expand,
  // matching the hints in the menu texts.
  const Key keys[] = {
      {fw::VK_F1 + 7, false, IDD_SCALE}, {fw::VK_F1 + 6, false, IDD_MULTI_DUP}, {'E', true, IDD_EXPAND}};
  for (const Key& k : keys) {
    // A fresh driver for each key, so `Runs` holds only the dialog this key opened.
    fw::ScriptedModalDriver driver;
    fw::SetKeyDown(fw::VK_CONTROL, k.control);
    fw::MSG msg;
    msg.hwnd = view->m_hWnd;
    msg.message = fw::WM_KEYDOWN;
    msg.wParam = k.vk;
    // True means the frame took the key as its own, instead of passing it on to the view.
    EXPECT_TRUE(frame->PreTranslateMessage(&msg)) << k.vk;
    // Control is released so the next key, and later tests, do not see it held.
    fw::SetKeyDown(fw::VK_CONTROL, false);
    ASSERT_EQ(driver.Runs().size(), 1u) << k.vk;
    EXPECT_EQ(driver.Runs()[0].templateId, k.dialog);
  }
}
