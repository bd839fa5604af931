// Parallel-line, radiation and circle cuts: their dialogs on the selection, and the
// patterns made at an origin clicked in the view.
#include <memory>
#include <string>

#include "app/cutpatterndlg.h"
#include "app/designview.h"
#include "app/document.h"
#include "app/selecttracker.h"
#include "app/viewcmd.h"
#include "app/viewcmd_weld.h"
#include "model/geomutil.h"
#include "model/groupobject.h"
#include "model/pathobject.h"
#include "model/settingranges.h"
#include "model/settings.h"
#include "model/undoitems.h"
#include "output/cutpatterns.h"
#include "platform/report.h"

namespace {

// Each command opens its dialog modally on this view; the dialog's result is not read here.
void OnParallelCut(CVORLAN98View& view) {
  CParallelCutDlg dlg(view);
  dlg.DoModal();
}

void OnRadiationCut(CVORLAN98View& view) {
  CRadiationCutDlg dlg(view);
  dlg.DoModal();
}

void OnCircleCut(CVORLAN98View& view) {
  CCircleCutDlg dlg(view);
  dlg.DoModal();
}

// Gives the profile section for each cut tool. It returns null for any other tool, and
// MakeCutPattern and CutPatternAt then stop.
const char* SectionOf(std::uint32_t tool) {
  switch (tool) {
    case ID_TOOL_PARALLEL_CUT: return "ParallelCut";
    case ID_TOOL_RADIATION_CUT: return "RadiationCut";
    case ID_TOOL_CIRCLE_CUT: return "CircleCut";
    default: return nullptr;
  }
}

// A stored list text, as long as the settings keep it.
std::string ListText(const char* section, const char* key, int size, const char* def) {
  // The buffer holds size characters, and the text is cut at the first NUL left in it.
  std::string text(size_t(size), '\0');
  g_Profile.GetString(section, key, text.data(), size, def);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

}  // namespace

// Builds one pattern over the normalized bounds of the tracker's current object, with x, y as the
// origin; returns null without a cut tool or a current object. Pass 1 adds kCutPatternGapFirst.
// BisectrixCut, on by default, picks the even-parts makers; otherwise the makers read a stored
// list.
std::unique_ptr<CPathObject> CVORLAN98View::MakeCutPattern(std::uint32_t tool, float x, float y, int pass) {
  const char* section = SectionOf(tool);
  CSelectTracker* tracker = Tracker();
  CGraphObject* current = tracker ? tracker->GetCurrentObject() : nullptr;
  if (!section || !current) return nullptr;
  CFRect b = current->bounds;
  b.Normalize();
  const bool bisectrix = g_Profile.GetInt(section, "BisectrixCut", 1) != 0;
  const int parts =
      g_Profile.GetInt(section, tool == ID_TOOL_PARALLEL_CUT ? "CutLines" : "CutParts", 8, setrange::kCutParts);
  std::uint32_t flags = pass ? kCutPatternGapFirst : 0;
  if (tool == ID_TOOL_PARALLEL_CUT) {
    const float angle = ParseSettingFloat(ListText(section, "CutAngle", 20, "0.0").c_str());
    std::string list;
    // Type 1 adds flag 0x1 with the gaps list, and type 2 adds 0x2 with the line widths; the list
    // is used only when BisectrixCut is off.
    switch (g_Profile.GetInt(section, "BisectrixType", 0)) {
      case 1:
        flags |= 0x1;
        list = ListText(section, "CutGaps", 20, "");
        break;
      case 2:
        flags |= 0x2;
        list = ListText(section, "CutLineWidth", 20, "");
        break;
      default:
        break;
    }
    return bisectrix ? MakeParallelCutLines(b.left, b.top, b.right, b.bottom, angle, parts, x, y, flags)
                     : MakeParallelCutLinesEx(b.left, b.top, b.right, b.bottom, angle, x, y, list, flags);
  }
  // ThrowBack, on by default, reaches only the radiation and circle cuts.
  if (g_Profile.GetInt(section, "ThrowBack", 1) != 0) flags |= kCutPatternThrowBack;
  if (tool == ID_TOOL_RADIATION_CUT) {
    float start = 0.0f, end = 0.0f;
    // The start and end angles come from the rectangle as seen from the origin.
    GetRectAngleRange(b.left, b.top, b.right, b.bottom, x, y, start, end);
    return bisectrix ? MakeRadiationCutByParts(b.left, b.top, b.right, b.bottom, x, y, start, end, parts, flags)
                     : MakeRadiationCutByAngles(b.left, b.top, b.right, b.bottom, x, y, start, end,
                                                ListText(section, "CutAngle", 20, ""), flags);
  }
  return bisectrix ? MakeCircleCutByParts(b.left, b.top, b.right, b.bottom, x, y, parts, flags)
                   : MakeCircleCutByDistances(b.left, b.top, b.right, b.bottom, x, y,
                                              ListText(section, "CutDistance", 200, ""), flags);
}

bool CVORLAN98View::CutByPatterns(const std::function<std::unique_ptr<CPathObject>(int pass)>& pattern,
                                  bool noCut, int parts) {
  CVORLAN98Doc* doc = GetDoc();
  // Both passes are built before any check, so the work sum covers both.
  std::unique_ptr<CPathObject> made[2] = {pattern(0), pattern(1)};
  PatternCut cuts[2];
  if (doc && !noCut) {
    std::size_t work = 0;
    for (int pass = 0; pass < 2; ++pass) {
      if (made[pass]) cuts[pass] = PreparePatternCut(made[pass].get());
      work += cuts[pass].work;
    }
    // Over kMaxPatternWork, the cut is reported and false is returned before any undo record is
    // opened or any object is added. When parts is 0, the message names no count.
    if (work > weldcmd::kMaxPatternWork) {
      const std::string text = parts > 0 ? "等分数 " + std::to_string(parts) + " 太多：切割结果超出可绘制的范围"
                                         : std::string("分割数太多：切割结果超出可绘制的范围");
      plat::MessageBox(text.c_str(), "", plat::MB_OK);
      return false;
    }
  }
  m_undo.StartRecord(0);
  auto add = [&](CGraphObject* object) {
    // An undo item is appended only while a record is open.
    if (m_undo.GetRecordDepth() != 0) m_undo.AppendUndoItem(std::make_unique<CUndoAddObject>(object));
    doc->AddObject(object, true);
  };
  if (doc) {
    bool cut = false;
    for (int pass = 0; pass < 2; ++pass) {
      if (!made[pass]) continue;
      // With noCut the patterns themselves are added; otherwise a pass's group of pieces is added
      // only when the cut produced one.
      if (noCut) {
        add(made[pass].release());
      } else if (std::unique_ptr<CGroupObject> pieces = CutWithPattern(cuts[pass])) {
        add(pieces.release());
        cut = true;
      }
    }
    // Sources that gave no piece (no library, no pattern) stay.
    if (cut && Tracker()) Tracker()->DeleteSelected();
  }
  m_undo.EndRecord();
  if (m_hWnd) Invalidate(fw::TRUE);
  return true;
}

// Cuts at a clicked origin with the stored settings, then switches to the select tool. The outer
// record spans both the record nested in CutByPatterns and the tool change. parts is 0 when
// BisectrixCut is off.
void CVORLAN98View::CutPatternAt(std::uint32_t tool, float x, float y) {
  const char* section = SectionOf(tool);
  if (!section) return;
  m_undo.StartRecord(0);
  const bool bisectrix = g_Profile.GetInt(section, "BisectrixCut", 1) != 0;
  const int parts = bisectrix ? g_Profile.GetInt(section, tool == ID_TOOL_PARALLEL_CUT ? "CutLines" : "CutParts", 8,
                                                 setrange::kCutParts)
                              : 0;
  CutByPatterns([&](int pass) { return MakeCutPattern(tool, x, y, pass); },
                g_Profile.GetInt(section, "NoCut", 1) != 0, parts);
  SetTool(ID_TOOL_SELECT);
  m_undo.EndRecord();
}

// Routes the three cut-tool commands to their dialog handlers.
FW_BEGIN_COMMAND_FAMILY(CVORLAN98View, viewcmd::CutPatternMap)
VIEW_ON_COMMAND(ID_TOOL_PARALLEL_CUT, OnParallelCut)
VIEW_ON_COMMAND(ID_TOOL_RADIATION_CUT, OnRadiationCut)
VIEW_ON_COMMAND(ID_TOOL_CIRCLE_CUT, OnCircleCut)
FW_END_COMMAND_FAMILY()
