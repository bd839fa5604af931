/*
 * Builds and runs the text font dialogs: a docked panel with language, font source, face and size
 * boxes; a Font Setting dialog for size, gaps, angle and skew; a Baseline Setting dialog; and a GB
 * code-table picker. Source lists come from CFontSourceChoice. Its integer codes carry the
 * language ID in the low byte and the source kind in bits 8 to 11. SetRecordFont turns a code and
 * a face index into the fields of a text record. Each dialog loads a record from the view's
 * selection or from the defaults and edits it. On OK it applies the record to the selection inside
 * an undo bracket, or else writes it to the defaults and the profile.
 */
#include "text/fontdlgs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "framework/controls.h"
#include "framework/resources.h"
#include "model/pathnodes_util.h"
#include "model/services.h"
#include "model/settingranges.h"
#include "model/settings.h"
#include "platform/codepage.h"
#include "platform/report.h"
#include "platform/text_out.h"
#include "text/boxarray.h"
#include "text/fontcatalog.h"
#include "text/language.h"
#include "text/textobject.h"

using namespace fw;

namespace {

// Profile section that holds the font size, angle, skew, gaps and baseline values written by the
// dialogs below.
constexpr const char* kSection = "SystemParam";
constexpr const char* kErrorCaption = "错误";
// The panel's size box keeps at most this many recent sizes.
constexpr int kSizeListLength = 10;
// DrawCodes and MeasureCodes stop after this many characters, so a long kept sample cannot run
// past the preview.
constexpr int kPreviewChars = 16;
// Upper end of the Font Setting slider. The slider position is the integer part of size Y.
constexpr int kSliderMax = 1500;
// The code table's zone and position bytes run from kZoneFirst; kPositions items fill a zone.
// kCodeColumn is the list's column width in pixels and the unit of a page step. kCodeLine is the
// top of the list, shared by the template and OnSize.
constexpr int kZoneFirst = 161, kZoneLast = 251, kPositions = 94, kCodeColumn = 20, kCodeLine = 25;

// Two decimals for every number the dialogs show, for example 12.5 becomes "12.50". PutSizeOnTop
// relies on this to match equal sizes as equal text.
std::string Format2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The numeric value of a control's text, read fresh on each call, so previews and OK always see
// what is typed now.
float ValueOf(const CDialog& dlg, UINT id) { return ParseSettingFloat(dlg.GetDlgItemText(id).c_str()); }

// Reads bytes as character codes: pairs for two-byte text, a lone lead byte
// taking 0xA1 as its trail.
std::vector<std::uint16_t> CodesOf(const std::string& bytes, bool twoByte) {
  // Example: with twoByte, the bytes B0 A1 41 give 0xB0A1 and then 0x41A1, because the lone last
  // byte takes 0xA1 as its trail. Without twoByte, each byte becomes its own code.
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto lead = std::uint8_t(bytes[i]);
    if (!twoByte) {
      codes.push_back(lead);
      continue;
    }
    const std::uint8_t trail = i + 1 < bytes.size() ? std::uint8_t(bytes[++i]) : 0xA1;
    codes.push_back(std::uint16_t((lead << 8) | trail));
  }
  return codes;
}

// Languages whose sample bytes CodesOf reads in pairs. SettingSample and BuildFontSampleText both
// use this test.
bool IsTwoByteSample(std::uint8_t id) { return id == 128 || id == 129 || id == 133 || id == 134 || id == 136; }

// Samples set through SetKeptFontSample, keyed by language ID. The map is a function-local static,
// so it exists from first use whatever the order of static initialisation.
std::map<std::uint8_t, std::string>& KeptSamples() {
  static std::map<std::uint8_t, std::string> kept;
  return kept;
}

const char kKorean[] = "\xB8\xF0\xB5\xA5\xBA\xB8\xB5\xE4";
const char kRussian[] = "\xF4\xD4\xE8\xC8\xF1\xD1\xE2\xC2\xF3\xD3\xE0\xC0\xEF\xCF";
const char kThai[] = "\xC8\xCB\xC3\xF1\xBD\xE2\xB7\xC5\xD6\xD0\xB9\xFA\xC4\xE0\xD3";
// "欢迎光临" in GBK and "歡迎光臨" in BIG5: what the Chinese slots show.
const char kGbSample[] = "\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9";
const char kBig5Sample[] = "\xC5\x77\xAA\xEF\xA5\xFA\xC1\x7B";

// An empty string when nothing is kept for the ID. KeptOrOwn relies on that to tell "none kept"
// apart.
std::string Kept(std::uint8_t id) {
  auto it = KeptSamples().find(id);
  return it == KeptSamples().end() ? std::string() : it->second;
}

// The kept sample of 128 or 136; BIG5 shows its phrase while none is kept.
std::string KeptOrOwn(std::uint8_t id) {
  std::string bytes = Kept(id);
  if (bytes.empty() && id == 136) bytes = kBig5Sample;
  return bytes;
}

// The Font Setting preview's sample bytes of a language.
std::vector<std::uint16_t> SettingSample(std::uint8_t id) {
  // This differs from BuildFontSampleText: ID 186 has its own sample here, 222 has none, and the
  // fallback text is different. A change to one list does not reach the other.
  std::string bytes;
  switch (id) {
    case 0: bytes = "CutterVorlan!"; break;
    case 129: bytes = kKorean; break;
    case 133: bytes = plat::Utf8ToGbk("，、。：；"); break;
    case 134: bytes = kGbSample; break;
    case 186: bytes = "abcdefghijklmn"; break;
    case 204: bytes = kRussian; break;
    case 128:
    case 136: bytes = KeptOrOwn(id); break;
    default: bytes = "CutterVorlan"; break;
  }
  return CodesOf(bytes, IsTwoByteSample(id));
}

// Whether a selected character can stand for the language in the preview.
bool SuitsLanguage(std::uint8_t id, std::uint16_t code) {
  // For example, 0xB0A1 suits 134 (lead 0xB0, trail 0xA1), while 0xA1A1 does not, because its lead
  // is below 0xB0. For 0, only one-byte codes 0x21 to 0xA0 qualify.
  const unsigned lead = code >> 8, trail = code & 0xFF;
  switch (id) {
    case 0: return code >= 0x21 && code <= 0xA0;
    case 129: return lead >= 0xA0 && lead <= 200 && trail >= 0xA0;
    case 133: return lead >= 0xA1 && lead <= 0xAF && trail >= 0xA1;
    case 134: return lead >= 0xB0 && trail >= 0xA1;
    case 186:
    case 204: return code != 0;
    default: return false;
  }
}

// The first character of the edited or selected text; 0 without one.
std::uint16_t FirstSelectedCode(CViewServices* view) {
  // The edit object comes first. Only when there is none does the design view's selected object
  // count. Objects that are not CTextObject give 0.
  if (!view) return 0;
  auto* text = dynamic_cast<CTextObject*>(view->GetEditObject());
  if (!text)
    if (CDesignViewServices* dv = view->GetDesignView()) text = dynamic_cast<CTextObject*>(dv->GetSelectedObject());
  if (!text) return 0;
  CBoxChar* first = nullptr;
  // Null characters are skipped. The first non-null character is the fallback when none is
  // selected.
  for (int i = 0; i < text->chars.GetSize(); ++i)
    if (CBoxChar* c = text->chars.CharAt(i)) {
      if (!first) first = c;
      if (c->IsSelected()) return c->code;
    }
  return first ? first->code : 0;
}

// The record: global defaults, then the selected text's attributes.
CTextAttr LoadRecord(CViewServices* view) {
  // A copy, so the dialog can edit it freely. Only OK writes it back to a selection or to the
  // defaults.
  CTextAttr record = DefaultTextAttr();
  if (ViewHasSelection(view))
    if (CDesignViewServices* dv = view->GetDesignView()) dv->GetTextAttributes(nullptr, &record, 0);
  return record;
}

// Draws characters of a record left to right from x with the baseline at y,
// sizeX wide and sizeY high, each advancing by its own width.
void DrawCodes(plat::HDC dc, const std::vector<std::uint16_t>& codes, std::uint8_t language, const CTextAttr& attr,
               float sizeX, float sizeY, float x, float y) {
  // Counts characters so that at most kPreviewChars are drawn; MeasureCodes counts the same way.
  int n = 0;
  for (std::uint16_t code : codes) {
    if (n++ >= kPreviewChars) break;
    CBoxChar c(language, code, attr);
    c.sizeX = sizeX;
    c.sizeY = sizeY;
    // Rotation and skew are zeroed so the preview shows the face upright, whatever the record
    // holds.
    c.angle = c.skewX = c.skewY = 0.0f;
    c.x = x;
    c.y = y;
    c.DrawPlaced(dc, nullptr, 0);
    // Measure is taken after the size is set, so the advance follows sizeX.
    x += c.Measure(0);
  }
}

// The advance of the characters DrawCodes draws at a size.
float MeasureCodes(const std::vector<std::uint16_t>& codes, std::uint8_t language, const CTextAttr& attr, float size) {
  // Must stop at the same kPreviewChars as DrawCodes, or the popup's fit-to-width scale would be
  // computed for characters that are never drawn.
  float wide = 0.0f;
  int n = 0;
  for (std::uint16_t code : codes) {
    if (n++ >= kPreviewChars) break;
    CBoxChar c(language, code, attr);
    c.sizeX = c.sizeY = size;
    wide += c.Measure(0);
  }
  return wide;
}

// Serves both CComboBox and CListBox. The old items are removed first, so the position of each
// label is its index in `labels`.
template <class Box>
void SetItems(Box& box, const std::vector<std::string>& labels) {
  box.ResetContent();
  for (const std::string& label : labels) box.AddString(label);
}

// The language names of the named slots (UTF-8), slot i at position i.
std::vector<std::string> LanguageNames() {
  // Stops at the first slot without a name. The combo position therefore equals the slot number,
  // and the language handlers use GetCurSel directly as a slot.
  std::vector<std::string> names;
  for (int i = 0; i < CLanguage::kSlots; ++i) {
    std::string name = g_Language.GetName(i);
    if (name.empty()) break;
    names.push_back(plat::GbkToUtf8(name));
  }
  return names;
}

// Example: code 0x0186 writes DefaultType 1 and the index to the section of the slot whose
// language ID is 0x86. An unknown ID falls back to slot 0 through FontSlotOf.
void StoreSlotFont(std::uint16_t code, int index) {
  char section[32];
  std::snprintf(section, sizeof section, "Language%d", FontSlotOf(code));
  g_IniFile.WriteInt(section, "DefaultType", (code >> 8) & 15);
  g_IniFile.WriteInt(section, "DefaultID", index);
}

// The preview frame of a dialog drawn again now: its paint asks the dialog
// (WM_DRAWITEM) to draw it.
void RepaintPreview(CDialog& dlg) {
  // Invalidate(FALSE) skips the background erase, because BeginPreview fills the frame itself.
  // UpdateWindow then paints at once, before this call returns.
  if (CWnd* frame = dlg.GetDlgItem(IDC_FONT_PREVIEW)) {
    frame->Invalidate(FALSE);
    frame->UpdateWindow();
  }
}

// The preview frame's drawing context set up: cleared white, its origin at the
// frame's top left.
bool BeginPreview(DRAWITEMSTRUCT* dis) {
  // False for any other control or a missing DC. Callers then pass the item to
  // CDialog::OnDrawItem.
  if (!dis || !dis->hDC || dis->CtlID != IDC_FONT_PREVIEW) return false;
  dis->hDC->FillSolidRect(dis->rcItem, plat::RGB(255, 255, 255));
  return true;
}

// The font the face names (GBK) are drawn in: one that holds GB characters.
plat::Font* FaceNameFont() {
  // Created once on the first call and never deleted. The initialisation of the local static runs
  // once even when threads race to it.
  static plat::Font* font = [] {
    plat::LOGFONT lf;
    lf.lfHeight = 16;
    lf.lfWeight = plat::FW_NORMAL;
    lf.lfCharSet = plat::GB2312_CHARSET;
    return new plat::Font(lf);  // lives for the process
  }();
  return font;
}

// A spin's step: -1 for a step of 0 or less (up), +1 for a positive one.
int SpinDirection(NMHDR* hdr) { return reinterpret_cast<NMUPDOWN*>(hdr)->iDelta <= 0 ? 1 : -1; }

}  // namespace

// --- Templates --------------------------------------------------------------------

void RegisterFontDialogResources() {
  // Shared style sets. IDC_FONT_LANGUAGE and IDC_FONT_SOURCE are reused: IDC_FONT_SOURCE is a
  // combo box in the panel and a list box in Font Setting, and each dialog's code reaches it
  // through the matching control class.
  constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kTab = kChild | WS_TABSTOP;
  constexpr DWORD kList = kTab | CBS_DROPDOWNLIST | WS_VSCROLL;
  constexpr DWORD kNumber = kTab | ES_AUTOHSCROLL;
  // The panel's face box is owner-drawn yet keeps its strings (CBS_HASSTRINGS).
  // CFontPanelDlg::OnDrawItem therefore draws each name and can still read it back with GetLBText.
  res::SetDialog(IDD_FONT_PANEL,
                 DialogTemplate{"", WS_CHILD, {0, 0, 560, 26},
                                {DlgItemDef(IDC_FONT_LANGUAGE, CtrlKind::ComboBox, "", kList, {2, 2, 82, 200}),
                                 DlgItemDef(IDC_FONT_SOURCE, CtrlKind::ComboBox, "", kList, {86, 2, 226, 200}),
                                 DlgItemDef(IDC_PANEL_FONT, CtrlKind::ComboBox, "",
                                            kList | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, {230, 2, 450, 300}),
                                 DlgItemDef(IDC_PANEL_SIZE, CtrlKind::ComboBox, "", kTab | CBS_DROPDOWN | WS_VSCROLL,
                                            {454, 2, 556, 200})}});
  // The sample popup has no controls; CFontPreviewDlg paints its whole client area.
  res::SetDialog(IDD_FONT_PREVIEW, DialogTemplate{"", WS_POPUP | WS_BORDER, {0, 0, 240, 60}, {}});

  std::vector<DlgItemDef> set = {
      DlgItemDef(0, CtrlKind::Static, "Size X", kChild, {6, 12, 66, 28}),
      DlgItemDef(IDC_FONT_SIZE_X, CtrlKind::Edit, "", kNumber, {68, 10, 130, 28}),
      DlgItemDef(IDC_FONT_SPIN_X, CtrlKind::Spin, "", kChild, {130, 10, 146, 28}),
      DlgItemDef(0, CtrlKind::Static, "Size Y", kChild, {6, 36, 66, 52}),
      DlgItemDef(IDC_FONT_SIZE_Y, CtrlKind::Edit, "", kNumber, {68, 34, 130, 52}),
      DlgItemDef(IDC_FONT_SPIN_Y, CtrlKind::Spin, "", kChild, {130, 34, 146, 52}),
      DlgItemDef(IDC_FONT_SLIDER, CtrlKind::Slider, "", kChild | TBS_VERT, {150, 10, 170, 130}),
      DlgItemDef(0, CtrlKind::Static, "WordGap", kChild, {6, 60, 66, 76}),
      DlgItemDef(IDC_FONT_BOX_GAP, CtrlKind::Edit, "", kNumber, {68, 58, 130, 76}),
      DlgItemDef(0, CtrlKind::Static, "LineGap", kChild, {6, 84, 66, 100}),
      DlgItemDef(IDC_FONT_LINE_GAP, CtrlKind::Edit, "", kNumber, {68, 82, 130, 100}),
      DlgItemDef(0, CtrlKind::Static, "Rotate", kChild, {6, 108, 66, 124}),
      DlgItemDef(IDC_FONT_ANGLE, CtrlKind::Edit, "", kNumber, {68, 106, 130, 124}),
      DlgItemDef(0, CtrlKind::Static, "Skew X", kChild, {6, 132, 66, 148}),
      DlgItemDef(IDC_FONT_SKEW_X, CtrlKind::Edit, "", kNumber, {68, 130, 130, 148}),
      DlgItemDef(0, CtrlKind::Static, "Skew Y", kChild, {6, 156, 66, 172}),
      DlgItemDef(IDC_FONT_SKEW_Y, CtrlKind::Edit, "", kNumber, {68, 154, 130, 172}),
      DlgItemDef(0, CtrlKind::Static, "Language", kChild, {180, 12, 250, 28}),
      DlgItemDef(IDC_FONT_LANGUAGE, CtrlKind::ComboBox, "", kList, {252, 10, 400, 200}),
      DlgItemDef(0, CtrlKind::Static, "FontTypes", kChild, {180, 36, 290, 52}),
      DlgItemDef(IDC_FONT_SOURCE, CtrlKind::ListBox, "", kTab | LBS_NOTIFY | WS_VSCROLL, {180, 54, 290, 180}),
      DlgItemDef(0, CtrlKind::Static, "Fonts", kChild, {294, 36, 400, 52}),
      DlgItemDef(IDC_FONT_LIST, CtrlKind::ListBox, "", kTab | LBS_NOTIFY | WS_VSCROLL, {294, 54, 400, 180}),
      DlgItemDef(IDC_FONT_PREVIEW, CtrlKind::Static, "", kChild | SS_OWNERDRAW, {410, 10, 560, 180}),
      DlgItemDef(IDOK, CtrlKind::Button, "OK", kTab | BS_DEFPUSHBUTTON, {380, 190, 460, 214}),
      DlgItemDef(IDCANCEL, CtrlKind::Button, "Cancel", kTab | BS_PUSHBUTTON, {470, 190, 550, 214}),
  };
  // The owner-drawn IDC_FONT_PREVIEW static is painted in CFontSetDlg::OnDrawItem through
  // WM_DRAWITEM.
  res::SetDialog(IDD_FONT_SET, DialogTemplate{"Font Setting", kPopup, {0, 0, 570, 224}, std::move(set)});

  res::SetDialog(IDD_BASELINE,
                 DialogTemplate{"Baseline Setting", kPopup, {0, 0, 330, 130},
                                {DlgItemDef(0, CtrlKind::Static, "Base:", kChild, {10, 12, 70, 28}),
                                 DlgItemDef(IDC_BASE_VALUE, CtrlKind::Edit, "", kNumber, {72, 10, 130, 28}),
                                 DlgItemDef(IDC_BASE_SPIN, CtrlKind::Spin, "", kChild, {130, 10, 146, 28}),
                                 DlgItemDef(0, CtrlKind::Static, "Scale(%):", kChild, {10, 40, 70, 56}),
                                 DlgItemDef(IDC_BASE_SCALE, CtrlKind::Edit, "", kNumber, {72, 38, 130, 56}),
                                 DlgItemDef(IDC_BASE_SCALE_SPIN, CtrlKind::Spin, "", kChild, {130, 38, 146, 56}),
                                 DlgItemDef(IDC_FONT_PREVIEW, CtrlKind::Static, "", kChild | SS_OWNERDRAW,
                                            {156, 10, 320, 90}),
                                 DlgItemDef(IDOK, CtrlKind::Button, "OK", kTab | BS_DEFPUSHBUTTON, {150, 98, 230, 122}),
                                 DlgItemDef(IDCANCEL, CtrlKind::Button, "Cancel", kTab | BS_PUSHBUTTON,
                                            {240, 98, 320, 122})}});

  // The list starts at kCodeLine, the same top that OnSize keeps when the thick frame resizes the
  // window. The page spin is horizontal because the list scrolls by columns.
  res::SetDialog(IDD_CODE_TABLE,
                 DialogTemplate{"CHS QW", kPopup | WS_THICKFRAME, {0, 0, 300, 105},
                                {DlgItemDef(IDC_CODE_TEXT, CtrlKind::Static, "", kChild, {4, 4, 60, 22}),
                                 DlgItemDef(IDC_CODE_ZONE_SPIN, CtrlKind::Spin, "", kChild, {64, 2, 80, 22}),
                                 DlgItemDef(IDC_CODE_PAGE_SPIN, CtrlKind::Spin, "", kChild | UDS_HORZ, {84, 2, 116, 22}),
                                 DlgItemDef(IDC_CODE_LIST, CtrlKind::ListBox, "",
                                            kTab | LBS_NOTIFY | LBS_MULTICOLUMN | WS_HSCROLL, {0, kCodeLine, 300, 105})}});
}

// --- Samples and shared pieces ------------------------------------------------------

std::vector<std::uint16_t> BuildFontSampleText(std::uint8_t id) {
  // The sample of the panel's popup. It is read in pairs for the same IDs as SettingSample.
  std::string bytes;
  switch (id) {
    case 0: bytes = "CutterVorlan!"; break;
    case 129: bytes = kKorean; break;
    case 133: bytes = plat::Utf8ToGbk("，、。：；"); break;
    case 134: bytes = kGbSample; break;
    case 204: bytes = kRussian; break;
    case 222: bytes = kThai; break;
    case 128:
    case 136: bytes = KeptOrOwn(id); break;
    default: bytes = "AgeOther"; break;
  }
  return CodesOf(bytes, IsTwoByteSample(id));
}

void SetKeptFontSample(std::uint8_t id, const std::string& bytes) {
  // Any other ID is ignored, since only 128 and 136 read a kept sample.
  if (id == 128 || id == 136) KeptSamples()[id] = bytes;
}

std::vector<std::string> CFontSourceChoice::FillAll() {
  // Stands in for a list box, so that FillFontSources writes its labels and codes into plain
  // vectors. It reports no existing match and appends every string.
  struct Collect : CListBoxServices {
    std::vector<std::string>* out;
    int FindStringExact(std::string_view) const override { return -1; }
    int AddString(std::string_view text) override {
      out->emplace_back(text);
      return int(out->size()) - 1;
    }
  };
  std::vector<std::string> labels, codes;
  Collect l, c;
  l.out = &labels;
  c.out = &codes;
  g_Language.FillFontSources(l, c);
  codes_.clear();
  // atoi gives 0 for text without a number. CodeAt reads codes_ by list position, so codes_ must
  // stay in step with the labels returned.
  for (const std::string& code : codes) codes_.push_back(std::atoi(code.c_str()));
  for (std::string& label : labels) {
    while (!label.empty() && label.back() == ' ') label.pop_back();
    label = plat::GbkToUtf8(label);
  }
  return labels;
}

std::vector<std::string> CFontSourceChoice::FillSlot(int slot) {
  std::vector<std::string> labels;
  codes_.clear();
  const std::string name = g_Language.GetName(slot);
  // An unnamed slot leaves both lists empty, so CodeAt then gives -1 for every position.
  if (name.empty()) return labels;
  const auto id = std::uint8_t(g_Language.GetId(slot));
  labels.push_back(plat::GbkToUtf8(name + "WinFonts"));
  // Position 0 is the installed fonts and position 1 the TrueType files. The handlers use a stored
  // font type as a position in this list.
  codes_.push_back(MakeFontSource(0, id));
  labels.push_back(plat::GbkToUtf8(name + "TTFFonts"));
  codes_.push_back(MakeFontSource(1, id));
  const int mounts = g_Language.GetMountCount(slot);
  // At most 256 mount entries are listed. Each mount's code is whatever GetMountName returns.
  for (int j = 0; j < mounts && j < 256; ++j) {
    std::string label;
    codes_.push_back(g_Language.GetMountName(slot, j, label));
    labels.push_back(plat::GbkToUtf8(label));
  }
  return labels;
}

int CFontSourceChoice::CodeAt(int index) const {
  // -1 for a position outside the list, including the -1 of an empty selection. Every caller
  // checks for a negative code.
  return index >= 0 && index < Count() ? codes_[std::size_t(index)] : -1;
}

int CFontSourceChoice::IndexOf(std::uint16_t code) const {
  for (int i = 0; i < Count(); ++i)
    if ((codes_[std::size_t(i)] & 0xFFF) == (code & 0xFFF)) return i;
  return -1;
}

// An ID that FindId does not know falls back to slot 0 and never gives a negative index.
int FontSlotOf(std::uint16_t code) { return std::max(0, g_Language.FindId(std::uint8_t(code & 0xFF))); }

void SetRecordFont(CTextAttr& attr, std::uint16_t code, int index) {
  const int slot = FontSlotOf(code);
  // The per-slot type and face are kept for each language, while currentFont holds the whole code,
  // upper bits included.
  attr.fontType[slot] = std::uint8_t((code >> 8) & 15);
  attr.fontId[slot] = std::uint16_t(index);
  attr.currentFont = code;
}

bool ViewHasSelection(CViewServices* view) {
  if (!view) return false;
  // An edit object counts as a selection even when no characters in it are selected.
  if (view->GetEditObject()) return true;
  CDesignViewServices* dv = view->GetDesignView();
  return dv && dv->GetSelectedCount() > 0;
}

// --- Sample popup -------------------------------------------------------------------

CFontPreviewDlg::CFontPreviewDlg() : CDialog(IDD_FONT_PREVIEW) {}

// Builds the window from IDD_FONT_PREVIEW with the panel as parent. CFontPanelDlg::OnFontDropDown
// calls this once and keeps the window.
BOOL CFontPreviewDlg::Create(CWnd* parent) { return CDialog::Create(IDD_FONT_PREVIEW, parent); }

void CFontPreviewDlg::OnPaint() {
  PAINTSTRUCT ps;
  BeginPaint(&ps);
  // Paint is also called directly with a GetDC context from the panel's OnDrawItem, so it does not
  // rely on the paint rectangle.
  Paint(ps.hdc);
  EndPaint(&ps);
}

void CFontPreviewDlg::Paint(plat::HDC dc) {
  if (!dc) return;
  RECT client;
  GetClientRect(&client);
  dc->FillSolidRect(client, plat::RGB(255, 255, 255));
  // Starts at 80% of the smaller side of the client area. For example, a 300 by 75 pixel client
  // gives 60.
  float height = float(std::min(client.width(), client.height())) * 0.8f;
  const auto language = std::uint8_t(record.currentFont & 0xFF);
  const std::vector<std::uint16_t> sample = BuildFontSampleText(language);
  // A sample wider than the popup is set smaller, to end 5 pixels inside it
  // as it starts.
  const float room = float(client.width()) - 10.0f;
  const float wide = MeasureCodes(sample, language, record, height);
  // Continuing the example: room is 290, so a sample 580 wide at height 60 is scaled to height 30.
  // The height never drops below 1.
  if (wide > room && room > 0.0f) height = std::max(1.0f, height * room / wide);
  // Written back into `record` so that the size drawn is the size stored. The baseline sits one
  // height plus 5 pixels below the top.
  record.sizeX = record.sizeY = height;
  DrawCodes(dc, sample, language, record, height, height, 5.0f, record.sizeY + 5.0f);
}

// --- Font panel ---------------------------------------------------------------------

FW_BEGIN_COMMAND_MAP(CFontPanelDlg, CDialog)
FW_ON_CBN_SELCHANGE(IDC_FONT_SOURCE, OnSourceChanged)
FW_ON_CBN_SELCHANGE(IDC_FONT_LANGUAGE, OnLanguageChanged)
FW_ON_CBN_SELCHANGE(IDC_PANEL_FONT, OnFontChanged)
FW_ON_CBN_SELCHANGE(IDC_PANEL_SIZE, OnSizeChosen)
FW_ON_CBN_EDITCHANGE(IDC_PANEL_SIZE, OnSizeTyped)
FW_ON_CONTROL(CBN_KILLFOCUS, IDC_PANEL_SIZE, OnSizeEdited)
FW_ON_CBN_DROPDOWN(IDC_PANEL_FONT, OnFontDropDown)
FW_ON_CBN_CLOSEUP(IDC_PANEL_FONT, OnFontCloseUp)
FW_END_COMMAND_MAP()

CFontPanelDlg::CFontPanelDlg() : CDialog(IDD_FONT_PANEL) {}
// Defaulted here rather than inline so that unique_ptr can destroy preview_.
CFontPanelDlg::~CFontPanelDlg() = default;

BOOL CFontPanelDlg::Create(CWnd* parent) { return CDialog::Create(IDD_FONT_PANEL, parent); }

BOOL CFontPanelDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The language list is filled once; UpdateControls refills only the sources and faces.
  if (auto* languages = Item<CComboBox>(IDC_FONT_LANGUAGE)) SetItems(*languages, LanguageNames());
  UpdateControls();
  return TRUE;
}

void CFontPanelDlg::UpdateControls() {
  // Reloaded from the active view on each call, and every pending change flag is dropped with it.
  record_ = LoadRecord(GetActiveView());
  fontChanged_ = sizeChanged_ = sizeEdited_ = false;
  auto* sources = Item<CComboBox>(IDC_FONT_SOURCE);
  auto* fonts = Item<CComboBox>(IDC_PANEL_FONT);
  if (!sources || !fonts) return;
  SetItems(*sources, sources_.FillAll());
  const int index = sources_.IndexOf(record_.currentFont);
  // A current font that matches no source leaves the source, language and face boxes without a
  // selection.
  if (index < 0) return;
  sources->SetCurSel(index);
  if (auto* languages = Item<CComboBox>(IDC_FONT_LANGUAGE))
    languages->SetCurSel(g_Language.FindId(std::uint8_t(record_.currentFont & 0xFF)));
  FillFonts();
  // The face index stored for the current font's slot is used directly as a list position.
  fonts->SetCurSel(record_.fontId[FontSlotOf(record_.currentFont)]);
  // One size box shows the larger of size X and size Y.
  SetDlgItemText(IDC_PANEL_SIZE, Format2(std::max(record_.sizeX, record_.sizeY)));
}

void CFontPanelDlg::FillFonts() {
  auto* sources = Item<CComboBox>(IDC_FONT_SOURCE);
  auto* fonts = Item<CComboBox>(IDC_PANEL_FONT);
  if (!sources || !fonts) return;
  fonts->ResetContent();
  const int code = sources_.CodeAt(sources->GetCurSel());
  if (code < 0) return;
  const auto id = std::uint8_t(code & 0xFF);
  // The face names are filled in the order of the catalogue entries, so a list position is the
  // face index that SetRecordFont stores.
  for (const std::string& name : FontSourceNames(id, (code >> 8) & 15)) fonts->AddString(plat::GbkToUtf8(name));
  CTextAttr& defaults = DefaultTextAttr();
  // Side effect on the global defaults on every fill, including those from UpdateControls and
  // OnLanguageChanged. Choosing a source decides which languages new typing uses.
  switch (id) {
    case 128: case 129: case 134: case 136:
      defaults.doubleByteLanguage = id;
      break;
    case 0: case 1: case 2: case 77: case 161: case 162: case 186: case 204: case 238: case 255:
      // A single-byte language gives two-byte typing back to the profile's language.
      defaults.singleByteLanguage = id;
      defaults.doubleByteLanguage = ProfileDoubleByteLanguage();
      break;
    default:
      break;
  }
}

void CFontPanelDlg::OnSourceChanged() {
  FillFonts();
  ReturnFocus();
}

void CFontPanelDlg::OnLanguageChanged() {
  auto* languages = Item<CComboBox>(IDC_FONT_LANGUAGE);
  auto* sources = Item<CComboBox>(IDC_FONT_SOURCE);
  auto* fonts = Item<CComboBox>(IDC_PANEL_FONT);
  if (!languages || !sources || !fonts) return;
  const int slot = languages->GetCurSel();
  SetItems(*sources, sources_.FillSlot(slot));
  if (slot < 0 || slot >= kLanguageSlots || sources->GetCount() == 0) return;
  // The slot's stored face, else the first installed face of its language.
  const int kind = record_.fontType[slot];
  const int face = record_.fontId[slot];
  // Example: a stored kind of 5 with 3 sources selects position 2. That differs from the kind, so
  // the stored face is not used below.
  sources->SetCurSel(std::min(kind, sources->GetCount() - 1));
  FillFonts();
  // The stored face is used only when the selection equals the stored kind and the face index
  // exists in the refilled list. Otherwise the first source is chosen and refilled.
  const bool stored = sources->GetCurSel() == kind && face < fonts->GetCount();
  if (!stored) {
    sources->SetCurSel(0);
    FillFonts();
  }
  if (fonts->GetCount() > 0) {
    fonts->SetCurSel(stored ? face : 0);
    // Choosing a language applies the resulting font at once, like a face choice.
    fontChanged_ = true;
    OnOK();
  }
  ReturnFocus();
}

void CFontPanelDlg::OnFontChanged() {
  fontChanged_ = true;
  OnOK();
  ReturnFocus();
}

void CFontPanelDlg::OnSizeChosen() {
  auto* sizes = Item<CComboBox>(IDC_PANEL_SIZE);
  // The chosen item's text is applied straight away; typed sizes wait for focus to leave the box.
  if (sizes && sizes->GetCurSel() >= 0) ApplySize(sizes->GetLBText(sizes->GetCurSel()));
  ReturnFocus();
}

void CFontPanelDlg::ReturnFocus() {
  // Hands keyboard focus back to the view after each choice, so typing continues in the document.
  if (CViewServices* view = GetActiveView()) view->TakeFocus();
}

void CFontPanelDlg::OnSizeEdited() {
  // Applies only when sizeEdited_ is set. OnOK clears it, so leaving the box again after an apply
  // does nothing.
  if (sizeEdited_) ApplySize(GetDlgItemText(IDC_PANEL_SIZE));
}

void CFontPanelDlg::ApplySize(const std::string& text) {
  sizeChanged_ = true;
  // The text goes into the box first, because OnOK reads the size from the box and not from the
  // argument.
  SetDlgItemText(IDC_PANEL_SIZE, text);
  OnOK();
}

void CFontPanelDlg::PutSizeOnTop(const std::string& text) {
  auto* sizes = Item<CComboBox>(IDC_PANEL_SIZE);
  if (!sizes) return;
  // Walks backwards so that deleting an item does not shift the ones still to be checked.
  for (int i = sizes->GetCount() - 1; i >= 0; --i)
    if (sizes->GetLBText(i) == text) sizes->DeleteString(UINT(i));
  // Most recent size first. For example, with "12.00" already third, it is removed and put back at
  // the top. The list is then cut to kSizeListLength.
  sizes->InsertString(0, text);
  while (sizes->GetCount() > kSizeListLength) sizes->DeleteString(UINT(sizes->GetCount() - 1));
  sizes->SetWindowText(text);
}

void CFontPanelDlg::OnOK() {
  auto* sources = Item<CComboBox>(IDC_FONT_SOURCE);
  auto* fonts = Item<CComboBox>(IDC_PANEL_FONT);
  const int font = fonts ? fonts->GetCurSel() : -1;
  const int code = sources ? sources_.CodeAt(sources->GetCurSel()) : -1;
  // Without a selected face and source nothing is applied. The beep signals the failure, and the
  // flags are cleared so a later call does not apply a stale change.
  if (font < 0 || code < 0) {
    plat::MessageBeep(0);
    fontChanged_ = sizeChanged_ = sizeEdited_ = false;
    return;
  }
  std::uint32_t mask = 0;
  // A typed size counts as a change from here on.
  sizeChanged_ = sizeChanged_ || sizeEdited_;
  if (fontChanged_) {
    SetRecordFont(record_, std::uint16_t(code), font);
    mask |= FONT_CHANGE_FONT;
  }
  const std::string sizeText = GetDlgItemText(IDC_PANEL_SIZE);
  const float size = ParseSettingFloat(sizeText.c_str());
  // A size outside the allowed range is dropped without a message, and only a font change, if any,
  // is applied.
  if (sizeChanged_ && setrange::kFontSize.Holds(size)) {
    record_.sizeX = record_.sizeY = size;
    mask |= FONT_CHANGE_SIZE;
    PutSizeOnTop(Format2(size));
  }
  fontChanged_ = sizeChanged_ = sizeEdited_ = false;
  if (!mask) return;
  CViewServices* view = GetActiveView();
  CDesignViewServices* dv = view ? view->GetDesignView() : nullptr;
  if (dv && ViewHasSelection(view)) {
    // The bracket spans only the attribute change, so one undo step restores the selection.
    pathnodes::UndoBracket bracket(view, 0);
    // When the selection takes the change, the defaults and the profile stay as they are.
    if (dv->SetTextAttributes(&record_, mask)) return;
  }
  CTextAttr& defaults = DefaultTextAttr();
  if (mask & FONT_CHANGE_SIZE) {
    // Reached when there is no selection or the view refused the change. The size then becomes the
    // default for new text and is saved.
    defaults.sizeX = defaults.sizeY = size;
    g_Profile.WriteFloat(kSection, "FontSizeX", size);
    g_Profile.WriteFloat(kSection, "FontSizeY", size);
  }
  if (mask & FONT_CHANGE_FONT) {
    SetRecordFont(defaults, std::uint16_t(code), font);
    // The font goes to the defaults and to the slot's section through StoreSlotFont.
    StoreSlotFont(std::uint16_t(code), font);
  }
}

void CFontPanelDlg::OnFontDropDown() {
  auto* fonts = Item<CComboBox>(IDC_PANEL_FONT);
  if (!fonts) return;
  // The popup is made on the first drop only. If creation fails it is dropped, so the next drop
  // tries again.
  if (!preview_) {
    preview_ = std::make_unique<CFontPreviewDlg>();
    if (!preview_->Create(this)) {
      preview_.reset();
      return;
    }
  }
  RECT list, panel, own;
  fonts->GetDroppedControlRect(&list);
  GetWindowRect(&panel);
  preview_->GetWindowRect(&own);
  // The popup starts from the panel's record, so its size and attributes match the panel until a
  // highlighted face replaces the font.
  preview_->record = record_;
  // Placed at the right edge of the dropped list, lowered by the panel's height; its own size is
  // kept.
  preview_->SetWindowPos(nullptr, list.right, list.top + panel.height(), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Shown without activation, so the dropped list keeps the focus and stays open.
  preview_->ShowWindow(SW_SHOWNOACTIVATE);
}

void CFontPanelDlg::OnFontCloseUp() {
  if (preview_ && preview_->m_hWnd) preview_->ShowWindow(SW_HIDE);
}

void CFontPanelDlg::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
  auto* fonts = Item<CComboBox>(IDC_PANEL_FONT);
  if (UINT(id) != IDC_PANEL_FONT || !dis || !dis->hDC || !fonts) return CDialog::OnDrawItem(id, dis);
  const int item = int(dis->itemID);
  // An item index outside the list (such as an empty box) draws nothing.
  if (item < 0 || item >= fonts->GetCount()) return;
  // Only the dropped list shows the highlight; the closed box reads black on white.
  const bool highlighted = (dis->itemState & ODS_SELECTED) != 0 && fonts->GetDroppedState();
  plat::HDC dc = dis->hDC;
  dc->FillSolidRect(dis->rcItem, highlighted ? plat::RGB(0, 0, 128) : plat::RGB(255, 255, 255));
  const plat::COLORREF oldColor = dc->SetTextColor(highlighted ? plat::RGB(255, 255, 255) : plat::RGB(0, 0, 0));
  const int oldMode = dc->SetBkMode(plat::TRANSPARENT);
  plat::Font* oldFont = dc->SelectFont(FaceNameFont());
  // The labels are stored as UTF-8 but drawn as GBK bytes in FaceNameFont.
  plat::TextOut(dc, dis->rcItem.left + 2, dis->rcItem.top + 1, plat::Utf8ToGbk(fonts->GetLBText(item)));
  // The font, background mode and colour are restored in reverse order, so the control's DC is
  // left as it was found.
  dc->SelectFont(oldFont);
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColor);
  // The highlighted font of the dropped list in the sample popup.
  auto* sources = Item<CComboBox>(IDC_FONT_SOURCE);
  const int code = sources ? sources_.CodeAt(sources->GetCurSel()) : -1;
  if (highlighted && preview_ && preview_->m_hWnd && code >= 0) {
    // The drawn item's index is the face index, so the popup shows the highlighted face before it
    // is chosen. The panel's own record is left unchanged.
    SetRecordFont(preview_->record, std::uint16_t(code), item);
    plat::HDC pdc = preview_->GetDC();
    preview_->Paint(pdc);
    preview_->ReleaseDC(pdc);
  }
}

// --- Font Setting -------------------------------------------------------------------

FW_BEGIN_COMMAND_MAP(CFontSetDlg, CDialog)
FW_ON_LBN_SELCHANGE(IDC_FONT_SOURCE, OnSourceChanged)
FW_ON_LBN_SELCHANGE(IDC_FONT_LIST, OnFontChanged)
FW_ON_CBN_SELCHANGE(IDC_FONT_LANGUAGE, OnLanguageChanged)
FW_ON_EN_CHANGE(IDC_FONT_SIZE_X, OnSizeEdited)
FW_ON_EN_CHANGE(IDC_FONT_SIZE_Y, OnSizeEdited)
FW_ON_EN_CHANGE(IDC_FONT_ANGLE, OnAngleEdited)
FW_ON_EN_CHANGE(IDC_FONT_SKEW_X, OnSkewEdited)
FW_ON_EN_CHANGE(IDC_FONT_SKEW_Y, OnSkewEdited)
FW_ON_NOTIFY(UDN_DELTAPOS, IDC_FONT_SPIN_X, OnSpin)
FW_ON_NOTIFY(UDN_DELTAPOS, IDC_FONT_SPIN_Y, OnSpin)
FW_END_COMMAND_MAP()

CFontSetDlg::CFontSetDlg() : CDialog(IDD_FONT_SET) {}

BOOL CFontSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // EN_CHANGE fires while the fields are filled below; filling_ keeps OnSizeEdited from repainting
  // the preview during that.
  filling_ = true;
  CViewServices* view = GetActiveView();
  record_ = LoadRecord(view);
  // Kept for the preview, which shows this character instead of the stock sample when it suits the
  // language.
  sampleCode_ = FirstSelectedCode(view);
  SetDlgItemText(IDC_FONT_SIZE_X, Format2(record_.sizeX));
  SetDlgItemText(IDC_FONT_SIZE_Y, Format2(record_.sizeY));
  SetDlgItemText(IDC_FONT_LINE_GAP, Format2(record_.lineGap));
  SetDlgItemText(IDC_FONT_BOX_GAP, Format2(record_.boxGap));
  SetDlgItemText(IDC_FONT_ANGLE, Format2(record_.angle));
  SetDlgItemText(IDC_FONT_SKEW_X, Format2(record_.skewX));
  SetDlgItemText(IDC_FONT_SKEW_Y, Format2(record_.skewY));
  if (auto* slider = Item<CSliderCtrl>(IDC_FONT_SLIDER)) {
    slider->SetRange(0, kSliderMax);
    // The slider holds whole units, so size Y is truncated; for example 12.75 sets position 12.
    slider->SetPos(int(record_.sizeY));
  }
  if (auto* languages = Item<CComboBox>(IDC_FONT_LANGUAGE)) {
    SetItems(*languages, LanguageNames());
    languages->SetCurSel(g_Language.FindId(std::uint8_t(record_.currentFont & 0xFF)));
  }
  if (auto* sources = Item<CListBox>(IDC_FONT_SOURCE)) {
    SetItems(*sources, sources_.FillAll());
    const int index = sources_.IndexOf(record_.currentFont);
    if (index >= 0) {
      sources->SetCurSel(index);
      // The stored face of the current font's slot is selected. ListFonts ignores an index outside
      // the list.
      ListFonts(record_.fontId[FontSlotOf(record_.currentFont)]);
    }
  }
  filling_ = false;
  // Cleared after filling, so the Mark calls made by the setup's EN_CHANGE messages count as no
  // change.
  mask_ = 0;
  return TRUE;
}

void CFontSetDlg::ListFonts(int select) {
  auto* sources = Item<CListBox>(IDC_FONT_SOURCE);
  auto* fonts = Item<CListBox>(IDC_FONT_LIST);
  if (!sources || !fonts) return;
  fonts->ResetContent();
  const int code = sources_.CodeAt(sources->GetCurSel());
  if (code < 0) return;
  for (const std::string& name : FontSourceNames(std::uint8_t(code & 0xFF), (code >> 8) & 15))
    fonts->AddString(plat::GbkToUtf8(name));
  // -1 or an index outside the refilled list leaves no face selected. OK then fails with its
  // message until a face is chosen.
  if (select >= 0 && select < fonts->GetCount()) fonts->SetCurSel(select);
}

// A new source clears the face choice, since face indices differ between sources.
void CFontSetDlg::OnSourceChanged() { ListFonts(-1); }

void CFontSetDlg::OnFontChanged() {
  auto* sources = Item<CListBox>(IDC_FONT_SOURCE);
  auto* fonts = Item<CListBox>(IDC_FONT_LIST);
  const int code = sources ? sources_.CodeAt(sources->GetCurSel()) : -1;
  const int font = fonts ? fonts->GetCurSel() : -1;
  if (code < 0 || font < 0) return;
  SetRecordFont(record_, std::uint16_t(code), font);
  Mark(FONT_CHANGE_FONT);
  // The record takes the face at once, so the preview draws it before OK.
  DrawPreview();
}

void CFontSetDlg::OnLanguageChanged() {
  auto* languages = Item<CComboBox>(IDC_FONT_LANGUAGE);
  auto* sources = Item<CListBox>(IDC_FONT_SOURCE);
  if (!languages || !sources) return;
  SetItems(*sources, sources_.FillSlot(languages->GetCurSel()));
  // Keeps the current font's source kind in the new language when that position exists. Otherwise
  // nothing is selected and ListFonts leaves the face list empty.
  const int kind = (record_.currentFont >> 8) & 15;
  if (kind < sources->GetCount()) sources->SetCurSel(kind);
  ListFonts(-1);
}

void CFontSetDlg::OnSpin(NMHDR* hdr, LRESULT* result) {
  *result = 1;  // the step is taken here
  const UINT id = hdr->idFrom == IDC_FONT_SPIN_X ? IDC_FONT_SIZE_X : IDC_FONT_SIZE_Y;
  const float value = ValueOf(*this, id) + float(SpinDirection(hdr));
  // A step that would make the size negative is ignored. Otherwise the size moves by one unit in
  // the spin's direction, and EN_CHANGE repaints the preview.
  if (value < 0.0f) return;
  SetDlgItemText(id, Format2(value));
  Mark(FONT_CHANGE_SIZE);
}

void CFontSetDlg::OnSlider(UINT code, UINT pos) {
  float y = ValueOf(*this, IDC_FONT_SIZE_Y);
  switch (code) {
    // Example: size Y 30 with SB_PAGEDOWN becomes 50, and SB_LINEUP becomes 29. Thumb messages
    // take the slider position as the size.
    case SB_LINEUP: y -= 1.0f; break;
    case SB_LINEDOWN: y += 1.0f; break;
    case SB_PAGEUP: y -= 20.0f; break;
    case SB_PAGEDOWN: y += 20.0f; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: y = float(pos); break;
    default: return;
  }
  // Sizes below 0 become 0. The slider is moved to match keyboard steps, and the text change marks
  // and repaints through EN_CHANGE as well.
  y = std::max(y, 0.0f);
  if (auto* slider = Item<CSliderCtrl>(IDC_FONT_SLIDER)) slider->SetPos(int(y));
  SetDlgItemText(IDC_FONT_SIZE_Y, Format2(y));
  Mark(FONT_CHANGE_SIZE);
}

void CFontSetDlg::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  // The slider is routed from both scroll messages, so it works whichever way it is oriented.
  if (bar && bar->GetDlgCtrlID() == int(IDC_FONT_SLIDER)) return OnSlider(code, pos);
  CDialog::OnHScroll(code, pos, bar);
}

void CFontSetDlg::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  if (bar && bar->GetDlgCtrlID() == int(IDC_FONT_SLIDER)) return OnSlider(code, pos);
  CDialog::OnVScroll(code, pos, bar);
}

void CFontSetDlg::OnSizeEdited() {
  Mark(FONT_CHANGE_SIZE);
  // Marked even while filling; OnInitDialog clears mask_ afterwards.
  if (!filling_) DrawPreview();
}

void CFontSetDlg::DrawPreview() { RepaintPreview(*this); }

void CFontSetDlg::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
  if (!BeginPreview(dis)) return CDialog::OnDrawItem(id, dis);
  const auto language = std::uint8_t(record_.currentFont & 0xFF);
  std::vector<std::uint16_t> codes = SettingSample(language);
  // The selected text's own character replaces the sample when SuitsLanguage accepts it for the
  // record's language.
  if (sampleCode_ && SuitsLanguage(language, sampleCode_)) codes = {sampleCode_};
  // 60 high, as wide as size X is to size Y.
  constexpr float kHeight = 60.0f;
  const float sizeX = ValueOf(*this, IDC_FONT_SIZE_X), sizeY = ValueOf(*this, IDC_FONT_SIZE_Y);
  float width = kHeight;
  // Example: size X 20 and size Y 10 give a width of 120. The ratio is held between 0.05 and 20,
  // and unset or zero sizes keep a square 60.
  if (sizeX > 0.0f && sizeY > 0.0f && std::isfinite(sizeX / sizeY))
    width = kHeight * std::clamp(sizeX / sizeY, 0.05f, 20.0f);
  // A baseline 65 below the frame's top leaves 5 pixels above a 60-pixel character, matching the
  // 5-pixel left margin.
  DrawCodes(dis->hDC, codes, language, record_, width, kHeight, float(dis->rcItem.left) + 5.0f,
            float(dis->rcItem.top) + 65.0f);
}

void CFontSetDlg::OnOK() {
  auto fail = [](const char* message) {
    plat::MessageBox(std::string("     ") + message + "     ", kErrorCaption, plat::MB_OK | plat::MB_ICONSTOP);
  };
  const float sizeX = ValueOf(*this, IDC_FONT_SIZE_X), sizeY = ValueOf(*this, IDC_FONT_SIZE_Y);
  const float skewX = ValueOf(*this, IDC_FONT_SKEW_X), skewY = ValueOf(*this, IDC_FONT_SKEW_Y);
  auto* sources = Item<CListBox>(IDC_FONT_SOURCE);
  auto* fonts = Item<CListBox>(IDC_FONT_LIST);
  const int code = sources ? sources_.CodeAt(sources->GetCurSel()) : -1;
  const int font = fonts ? fonts->GetCurSel() : -1;
  // Checks run in this order and stop at the first failure. The negated comparison also rejects a
  // size that does not parse as a number.
  if (!(sizeX > 0.0f) || !(sizeY > 0.0f)) return fail("  字号<=0  ");
  if (!setrange::kFontSize.Holds(sizeX) || !setrange::kFontSize.Holds(sizeY)) return fail("  字号>1000000  ");
  if (!setrange::kFontSkew.Holds(skewX) || !setrange::kFontSkew.Holds(skewY)) return fail(" -60 < 倾斜向度 < 60");
  if (code < 0) return fail(" 请选择一种字体类型 ");
  if (font < 0) return fail(" 请选择一种字体 ");

  // Every field is taken from the controls here, whatever mask_ says, so the defaults path below
  // stores them all.
  record_.sizeX = sizeX;
  record_.sizeY = sizeY;
  record_.skewX = skewX;
  record_.skewY = skewY;
  record_.angle = ValueOf(*this, IDC_FONT_ANGLE);
  record_.lineGap = ValueOf(*this, IDC_FONT_LINE_GAP);
  record_.boxGap = ValueOf(*this, IDC_FONT_BOX_GAP);
  SetRecordFont(record_, std::uint16_t(code), font);

  CViewServices* view = GetActiveView();
  CDesignViewServices* dv = view ? view->GetDesignView() : nullptr;
  bool applied = false;
  if (dv && ViewHasSelection(view)) {
    pathnodes::UndoBracket bracket(view, 0);
    // mask_ limits which attributes reach the selection: only those marked since the dialog
    // opened.
    applied = dv->SetTextAttributes(&record_, mask_) != 0;
  }
  if (!applied) {
    // Sizes of 1 or less are not saved to the profile, yet they still reach the defaults through
    // Assign below.
    if (sizeX > 1.0f) g_Profile.WriteFloat(kSection, "FontSizeX", sizeX);
    if (sizeY > 1.0f) g_Profile.WriteFloat(kSection, "FontSizeY", sizeY);
    g_Profile.WriteFloat(kSection, "FontAngle", record_.angle);
    g_Profile.WriteFloat(kSection, "FontSkewX", skewX);
    g_Profile.WriteFloat(kSection, "FontSkewY", skewY);
    g_Profile.WriteFloat(kSection, "LineGaps", record_.lineGap);
    g_Profile.WriteFloat(kSection, "BoxGaps", record_.boxGap);
    StoreSlotFont(std::uint16_t(code), font);
    DefaultTextAttr().Assign(record_);
  }
  // The dialog closes whether the change reached the selection or the defaults.
  EndDialog(IDOK);
}

// --- Baseline Setting ---------------------------------------------------------------

FW_BEGIN_COMMAND_MAP(CBaseLineDlg, CDialog)
FW_ON_NOTIFY(UDN_DELTAPOS, IDC_BASE_SPIN, OnSpin)
FW_ON_NOTIFY(UDN_DELTAPOS, IDC_BASE_SCALE_SPIN, OnSpin)
FW_ON_EN_CHANGE(IDC_BASE_VALUE, DrawPreview)
FW_ON_EN_CHANGE(IDC_BASE_SCALE, DrawPreview)
FW_END_COMMAND_MAP()

CBaseLineDlg::CBaseLineDlg() : CDialog(IDD_BASELINE) {}

BOOL CBaseLineDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The base value is shown as stored, as text; the scale is shown as an integer percentage.
  SetDlgItemText(IDC_BASE_VALUE, g_Profile.GetString(kSection, "EnBaseLine", "0.20"));
  SetDlgItemText(IDC_BASE_SCALE, std::to_string(g_Profile.GetInt(kSection, "EnZoom", 100)));
  return TRUE;
}

void CBaseLineDlg::OnSpin(NMHDR* hdr, LRESULT* result) {
  *result = 1;  // the step is taken here
  const int direction = SpinDirection(hdr);
  if (hdr->idFrom == IDC_BASE_SPIN) {
    // In hundredths, so that 0.45 + 0.05 reaches the limit exactly.
    const long next = std::lround(double(ValueOf(*this, IDC_BASE_VALUE)) * 100.0) + 5 * direction;
    if (next < -50 || next > 50) return;
    SetDlgItemText(IDC_BASE_VALUE, Format2(double(next) / 100.0));
  } else {
    const long next = std::lround(ValueOf(*this, IDC_BASE_SCALE)) + direction;
    // The scale steps by one within 50 to 200. A typed value is not held to this range.
    if (next < 50 || next > 200) return;
    SetDlgItemText(IDC_BASE_SCALE, std::to_string(next));
  }
}

void CBaseLineDlg::DrawPreview() { RepaintPreview(*this); }

void CBaseLineDlg::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
  if (!BeginPreview(dis)) return CDialog::OnDrawItem(id, dis);
  const float scale = ValueOf(*this, IDC_BASE_SCALE);
  // A scale below 50, or text that does not parse, leaves the frame white.
  if (scale >= 50.0f) {
    // The catalogue's scale and descent are swapped for the typed values only while the sample is
    // drawn, then restored. Nothing else may draw glyphs in between.
    const int oldScale = g_FontCatalog.scaleX;
    const float oldDescent = g_FontCatalog.descent;
    g_FontCatalog.scaleX = int(scale);
    g_FontCatalog.descent = ValueOf(*this, IDC_BASE_VALUE);
    const CTextAttr& attr = DefaultTextAttr();
    std::vector<std::uint16_t> codes;
    for (const char* p = "SkelPagebrin"; *p; ++p) codes.push_back(std::uint8_t(*p));
    // The sample is drawn in the default single-byte language at 50 by 50, with the baseline 55
    // below the top.
    DrawCodes(dis->hDC, codes, attr.singleByteLanguage, attr, 50.0f, 50.0f, float(dis->rcItem.left) + 5.0f,
              float(dis->rcItem.top) + 55.0f);
    g_FontCatalog.scaleX = oldScale;
    g_FontCatalog.descent = oldDescent;
  }
}

void CBaseLineDlg::OnOK() {
  const float scale = ValueOf(*this, IDC_BASE_SCALE);
  // The same limit as the preview: below 50 the dialog stays open without a message.
  if (!(scale >= 50.0f)) return;
  const float base = ValueOf(*this, IDC_BASE_VALUE);
  g_FontCatalog.scaleX = int(scale);
  g_FontCatalog.descent = base;
  g_Profile.WriteString(kSection, "EnBaseLine", Format2(base).c_str());
  g_Profile.WriteInt(kSection, "EnZoom", int(scale));
  EndDialog(IDOK);
  // The view is repainted after the dialog ends, so existing text is redrawn with the new baseline
  // and scale.
  if (CViewServices* view = GetActiveView()) view->RepaintView(true);
}

// --- Code-table input ---------------------------------------------------------------

FW_BEGIN_COMMAND_MAP(CQuWeiDlg, CDialog)
FW_ON_LBN_SELCHANGE(IDC_CODE_LIST, OnItemChosen)
FW_ON_LBN_DBLCLK(IDC_CODE_LIST, OnItemDoubleClick)
FW_ON_NOTIFY(UDN_DELTAPOS, IDC_CODE_ZONE_SPIN, OnSpin)
FW_ON_NOTIFY(UDN_DELTAPOS, IDC_CODE_PAGE_SPIN, OnSpin)
FW_END_COMMAND_MAP()

CQuWeiDlg::CQuWeiDlg() : CDialog(IDD_CODE_TABLE) {}

BOOL CQuWeiDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Both hold byte values, not table numbers: the first zone and its first position.
  zone_ = position_ = kZoneFirst;
  // Matches kCodeColumn, which OnSpin also uses to work out how many columns are visible.
  if (auto* list = Item<CListBox>(IDC_CODE_LIST)) list->SetColumnWidth(kCodeColumn);
  FillZone();
  return TRUE;
}

void CQuWeiDlg::FillZone() {
  if (auto* list = Item<CListBox>(IDC_CODE_LIST)) {
    list->ResetContent();
    for (int p = 0; p < kPositions; ++p) {
      // Each item is the two-byte character of the current zone and position kZoneFirst + p, shown
      // after conversion to UTF-8.
      const char bytes[2] = {char(zone_), char(kZoneFirst + p)};
      list->AddString(plat::GbkToUtf8(std::string(bytes, 2)));
    }
  }
  ShowCode();
}

void CQuWeiDlg::ShowCode() {
  char text[32];
  // Shows zone and position as table numbers. For example, zone byte 0xB0 (176) and position byte
  // 0xA1 (161) show "1601".
  std::snprintf(text, sizeof text, "%02d%02d", zone_ - 160, position_ - 160);
  SetDlgItemText(IDC_CODE_TEXT, text);
}

void CQuWeiDlg::OnItemChosen() {
  auto* list = Item<CListBox>(IDC_CODE_LIST);
  const int item = list ? list->GetCurSel() : -1;
  // A list position maps back to a position byte by adding kZoneFirst.
  if (item < 0 || item >= kPositions) return;
  position_ = kZoneFirst + item;
  ShowCode();
}

void CQuWeiDlg::OnItemDoubleClick() {
  OnItemChosen();
  CViewServices* view = GetActiveView();
  if (!view) return;
  view->TakeFocus();
  // The table is a GB one: its character goes into a GB slot, whatever the
  // language being typed.
  view->PostCode(134, std::uint16_t((zone_ << 8) | position_));
}

void CQuWeiDlg::OnSpin(NMHDR* hdr, LRESULT* result) {
  *result = 1;  // the step is taken here
  const int delta = reinterpret_cast<NMUPDOWN*>(hdr)->iDelta;
  if (hdr->idFrom == IDC_CODE_ZONE_SPIN) {
    // Moves one zone per step, stopping at kZoneFirst and kZoneLast. A new zone starts again at
    // its first position.
    const int zone = zone_ + (delta <= 0 ? -1 : 1);
    if (zone < kZoneFirst || zone > kZoneLast) return;
    zone_ = zone;
    position_ = kZoneFirst;
    FillZone();
    return;
  }
  auto* list = Item<CListBox>(IDC_CODE_LIST);
  if (!list) return;
  RECT client;
  list->GetClientRect(&client);
  // A page is the visible columns less one, and at least one. For example, a 300-pixel wide list
  // shows 15 columns, so the step is 14.
  const int step = std::max(1, client.width() / kCodeColumn - 1);
  // A non-negative step scrolls back and a negative one forward. The top index is kept within the
  // zone's items.
  const int top = list->GetTopIndex() + (delta >= 0 ? -step : step);
  list->SetTopIndex(std::clamp(top, 0, kPositions - 1));
}

void CQuWeiDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // The list fills the window below the code line and never gets a negative height.
  if (CWnd* list = GetDlgItem(IDC_CODE_LIST)) list->MoveWindow(0, kCodeLine, cx, std::max(0, cy - kCodeLine));
}

// Cancel only hides the window. The dialog object and its zone and position stay as they are.
void CQuWeiDlg::OnCancel() { ShowWindow(SW_HIDE); }
