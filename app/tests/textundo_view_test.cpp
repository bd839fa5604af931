// Text edits in the design view taken back with Undo: the text comes back as
// it was, record bytes and drawn view alike, whatever the frame did when the
// editing ended in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/designview.h"
#include "app/document.h"
#include "app/rulers.h"
#include "framework/clock.h"
#include "platform/gmem.h"
#include "text/tests/text_fixtures.h"
#include "text/textobject.h"
#include "view_fixture.h"

using namespace apptest;

namespace {

constexpr fw::UINT kGb = 32863;

// The physical pixels of the drawing area (right of and below the rulers).
std::vector<std::uint32_t> AreaPixels(CVORLAN98View& view) {
  return Pixels(view.GetSurface().surface(), view.GetRulers()->GetThickness());
}

std::vector<std::uint8_t> RecordOf(CGraphObject& o) {
  plat::HGLOBAL h = 0;
  const std::uint32_t n = o.WriteRecord(&h);
  std::vector<std::uint8_t> out;
  if (h) {
    {
      plat::GlobalLockGuard lock(h);
      if (lock && n <= lock.size()) out.assign(lock.bytes(), lock.bytes() + n);
    }
    plat::GlobalFree(h);
  }
  return out;
}

// Where two records part: "same", or the offset and the bytes there.
std::string Parting(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a == b) return "same";
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string out = "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", from offset " +
                    std::to_string(i) + ":";
  for (std::size_t k = i; k < i + 8; ++k)
    out += " " + (k < a.size() ? std::to_string(a[k]) : std::string("-")) + "/" +
           (k < b.size() ? std::to_string(b[k]) : std::string("-"));
  return out;
}

// One user step on the text being edited.
enum Op { kType, kDelete, kBack, kHome, kEnd, kLeft, kShiftLeft, kShiftRight };
struct Step {
  Op op;
  const char* text = nullptr;  // kType: GBK
};

class TextUndoViewTest : public StartedViewTest {
 protected:
  TextUndoViewTest() : StartedViewTest(kPageView) {}
  void SetUp() override {
    StartedViewTest::SetUp();
    saved = DefaultTextAttr();
    DefaultTextAttr() = TestAttr(10.0f);
    Command(kGb);
  }
  void TearDown() override {
    DefaultTextAttr() = saved;
    StartedViewTest::TearDown();
  }

  void Click(CFPoint page) {
    const fw::POINT d = Dev(page.x, page.y);
    view->OnLButtonDown(fw::MK_LBUTTON, d);
    view->OnLButtonUp(0, d);
  }
  // Characters as typing brings them: double-byte ones through the input method.
  void Type(const char* gbk) {
    for (const auto* p = reinterpret_cast<const std::uint8_t*>(gbk); *p; ++p) {
      if (*p >= 0x81 && p[1]) {
        view->SendMessage(fw::WM_IME_CHAR, fw::WPARAM((p[0] << 8) | p[1]), 0);
        ++p;
      } else {
        view->SendMessage(fw::WM_CHAR, fw::WPARAM(*p), 0);
      }
    }
  }
  void Key(fw::UINT vk, bool shift = false) {
    if (shift) fw::SetKeyDown(fw::VK_SHIFT, true);
    view->SendMessage(fw::WM_KEYDOWN, vk, shift ? 4 : 0);
    if (shift) fw::SetKeyDown(fw::VK_SHIFT, false);
  }
  // The layout timer runs out.
  void Settle() {
    for (int tick = 0; tick < 6; ++tick) view->SendMessage(fw::WM_TIMER, kTextLayoutTimer, 0);
    view->UpdateWindow();
  }
  void Do(const Step& s) {
    switch (s.op) {
      case kType: Type(s.text); break;
      case kDelete: Command(ID_EDIT_DELETE); break;
      case kBack: Key(fw::VK_BACK); break;
      case kHome: Key(fw::VK_HOME); break;
      case kEnd: Key(fw::VK_END); break;
      case kLeft: Key(fw::VK_LEFT); break;
      case kShiftLeft: Key(fw::VK_LEFT, true); break;
      case kShiftRight: Key(fw::VK_RIGHT, true); break;
    }
    Settle();
  }
  std::vector<std::uint32_t> FreshPaint() {
    view->Invalidate(fw::TRUE);
    view->UpdateWindow();
    return AreaPixels(*view);
  }
  // Undoes step by step down to `steps` undo steps, the view after each as a
  // fresh paint draws it.
  void UndoBackTo(int steps) {
    for (int guard = 0; Steps() > steps && guard < 30; ++guard) {
      Command(fw::ID_EDIT_UNDO);
      view->UpdateWindow();
      const std::vector<std::uint32_t> shown = AreaPixels(*view);
      ASSERT_EQ(Differing(shown, FreshPaint()), 0) << "undo " << guard + 1;
    }
    ASSERT_EQ(Steps(), steps);
  }

  CTextAttr saved;
  StubGlyphSource glyphs;
  fw::ManualClock clock;
  fw::ScopedClock useClock{&clock};
  // A new text of the typed characters on a clear page at the ratio, in editing.
  CTextObject* TypeNewText(double ratio, const char* typed) {
    if (view->GetEditObject()) Command(ID_TOOL_SELECT);
    Clear();
    view->GetUndoList()->DeleteAll();
    view->GetSurface().SetRatio(ratio);
    Command(ID_TOOL_TEXT);
    Click(CFPoint{40, 200});
    auto* text = dynamic_cast<CTextObject*>(view->GetEditObject());
    if (!text) return nullptr;
    Type(typed);
    Settle();
    return text;
  }
};

const char kSign[] = "Sign 2026";
const char kChinese[] = "\xD6\xD0\xCE\xC4\xB1\xEA\xC5\xC6";  // four characters

struct Case {
  const char* what;
  const char* typed;
  std::vector<Step> edits;
};

std::vector<Case> Cases() {
  return {
      {"delete the first", kSign, {{kHome}, {kDelete}}},
      {"delete three", kSign, {{kHome}, {kDelete}, {kDelete}, {kDelete}}},
      {"backspace the last", kSign, {{kEnd}, {kBack}}},
      {"backspace in the middle twice", kSign, {{kEnd}, {kLeft}, {kLeft}, {kBack}, {kBack}}},
      {"selection deleted", kSign, {{kHome}, {kShiftRight}, {kShiftRight}, {kShiftRight}, {kDelete}}},
      {"selection backspaced", kSign, {{kEnd}, {kShiftLeft}, {kShiftLeft}, {kBack}}},
      {"typed at the start", kSign, {{kHome}, {kType, "Big "}}},
      {"typed at the end", kSign, {{kEnd}, {kType, "X"}}},
      {"chinese deleted to one", kChinese, {{kEnd}, {kBack}, {kBack}, {kBack}}},
      {"chinese first deleted", kChinese, {{kHome}, {kDelete}}},
      {"chinese selection deleted", kChinese, {{kHome}, {kShiftRight}, {kShiftRight}, {kDelete}}},
      {"chinese typed", kChinese, {{kHome}, {kType, "\xB1\xEA"}}},
  };
}

}  // namespace

// Each edit in the session the text was typed in, then the editing ended with
// the Select tool: Undo back to before the edit gives the text's record and
// the view as they were just before it.
TEST_F(TextUndoViewTest, EditsUndoneInTheirSessionBringTheTextBack) {
  for (double ratio : {1.0, 2.0}) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(c.what) + " at ratio " + std::to_string(ratio));
      CTextObject* text = TypeNewText(ratio, c.typed);
      ASSERT_NE(text, nullptr);
      view->GetUndoList()->DeleteAll();  // room for the edits' steps
      // The text and the view just before the first edit that makes a step
      // (keys that move the caret or select make none).
      std::vector<std::uint8_t> before;
      std::vector<std::uint32_t> seen;
      int steps = -1;
      for (const Step& s : c.edits) {
        if (steps < 0) {
          before = RecordOf(*text);
          seen = FreshPaint();
          steps = Steps();
        }
        Do(s);
        if (Steps() == steps) steps = -1;
      }
      ASSERT_GE(steps, 0);
      ASSERT_NE(RecordOf(*text), before);
      view->SendMessage(fw::WM_CHAR, fw::VK_ESCAPE, 0);
      Command(ID_TOOL_SELECT);
      ASSERT_EQ(view->GetEditObject(), nullptr);
      ASSERT_NO_FATAL_FAILURE(UndoBackTo(steps));
      EXPECT_EQ(Parting(RecordOf(*text), before), "same");
      EXPECT_EQ(Differing(FreshPaint(), seen), 0);
    }
  }
}

// The text typed, ended, and edited again in a later session that also ends:
// undoing the later session gives back the record and the view of the text
// between the two.
TEST_F(TextUndoViewTest, EditsOfALaterSessionUndoneBringTheEndedTextBack) {
  for (double ratio : {1.0, 2.0}) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(c.what) + " at ratio " + std::to_string(ratio));
      CTextObject* text = TypeNewText(ratio, c.typed);
      ASSERT_NE(text, nullptr);
      Command(ID_TOOL_SELECT);
      ASSERT_EQ(view->GetEditObject(), nullptr);
      view->GetUndoList()->DeleteAll();  // room for the edits' steps
      const std::vector<std::uint8_t> before = RecordOf(*text);
      const std::vector<std::uint32_t> seen = FreshPaint();
      const int steps = Steps();

      Command(ID_TOOL_TEXT);
      const CFRect b = text->bounds;
      Click(CFPoint{b.left + 2.0f, (b.top + b.bottom) / 2});
      ASSERT_EQ(view->GetEditObject(), text);
      for (const Step& s : c.edits) Do(s);
      Command(ID_TOOL_SELECT);
      ASSERT_NE(RecordOf(*text), before);
      ASSERT_NO_FATAL_FAILURE(UndoBackTo(steps));
      // Back in the editing the undone steps left (with the selection they
      // found): ended again.
      if (view->GetEditObject()) Command(ID_TOOL_SELECT);
      EXPECT_EQ(Parting(RecordOf(*text), before), "same");
      EXPECT_EQ(Differing(FreshPaint(), seen), 0);
    }
  }
}
