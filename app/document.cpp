/*
 * Implements the design document: it keeps the object list and tells the views through hints when
 * objects are added, reads a ".t98" file section by section through CDocReadFile, and saves one
 * through CDocWriteFile, which replaces the target only at Commit. Opening claims the path in
 * heldfiles before reading, and a guard gives back the earlier claim if the open fails. The editor
 * text is handed over only after every section has been read. Open and save both record the path,
 * stamp and digest of the file as it then was. A later save checks them through StillKnown and
 * asks before overwriting a file another program changed.
 */
#include "app/document.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "app/appids.h"
#include "app/designview.h"
#include "app/docfile.h"
#include "app/heldfiles.h"
#include "app/mainframe.h"
#include "app/rulers.h"
#include "app/settingsload.h"
#include "app/textseams.h"
#include "framework/app.h"
#include "model/graphobject.h"
#include "model/settingranges.h"
#include "model/settings.h"
#include "platform/bytes.h"
#include "platform/report.h"

using fw::CDocument;
FW_IMPLEMENT_DYNCREATE(CVORLAN98Doc, CDocument)

namespace {

// Null when there is no main window or it is not a CMDIMainFrame.
CMDIMainFrame* MainFrame() { return dynamic_cast<CMDIMainFrame*>(fw::AfxGetMainWnd()); }

void ShowError(const char* text) { plat::MessageBox(text, kDocErrorCaption, plat::MB_OK); }

// "Create error!" with the file and the reason on a line of their own.
void ShowCreateError(const std::string& path, const CDocWriteFile& file) {
  std::string text = kDocCreateError;
  // A failure without a reason shows only "Create error!".
  if (!file.FailureReason().empty()) text += "\n" + path + ": " + file.FailureReason();
  ShowError(text.c_str());
}

std::string AppName() {
  fw::CWinApp* app = fw::AfxGetApp();
  // Falls back to "Tindrel" when there is no application object or its name is empty.
  return app && !app->m_pszAppName.empty() ? app->m_pszAppName : std::string("Tindrel");
}

// Asked when another program changed the file; No is the default.
bool MayOverwrite() {
  return plat::MessageBox(kDocChangedQuestion, AppName(),
                          plat::MB_YESNO | plat::MB_ICONEXCLAMATION | plat::MB_DEFBUTTON2) == plat::IDYES;
}

}  // namespace

CVORLAN98Doc::CVORLAN98Doc() { LoadAppSettings(SETTINGS_LAYOUT, nullptr); }

CVORLAN98Doc::~CVORLAN98Doc() { heldfiles::Hold(this, {}); }

CViewServices* CVORLAN98Doc::GetView(int index) {
  const auto& views = GetViews();
  // An index out of range gives null, and so does a view that does not implement CViewServices.
  if (index < 0 || index >= int(views.size())) return nullptr;
  return dynamic_cast<CViewServices*>(views[std::size_t(index)]);
}

// ---------------------------------------------------------------------------
// The object list.

void CVORLAN98Doc::AddObject(CGraphObject* object) { AddObject(object, true); }

int CVORLAN98Doc::AddObject(CGraphObject* object, bool update) {
  // With update false the object is still added and the document marked modified, but no view is
  // told.
  const int index = m_objects.Add(object);
  SetModifiedFlag(fw::TRUE);
  if (update) {
    CObjectHint hint(object);
    UpdateAllViews(nullptr, HINT_OBJECT_ADDED, &hint);
  }
  return index;
}

void CVORLAN98Doc::InsertObject(CGraphObject* object, int index) {
  m_objects.InsertAt(index, object);
  SetModifiedFlag(fw::TRUE);
  CObjectHint hint(object);
  UpdateAllViews(nullptr, HINT_OBJECT_ADDED, &hint);
}

void CVORLAN98Doc::AddObjects(CSegArray& objects) {
  const int before = m_objects.GetSize();
  m_objects.TakeAll(objects);
  SetModifiedFlag(fw::TRUE);
  // The hint carries the count before the append, so the views know where the new objects start:
  // 10 objects plus 3 taken gives hint 10, with the new ones at 10..12.
  CIndexHint hint(before);
  UpdateAllViews(nullptr, HINT_OBJECTS_APPENDED, &hint);
}

int CVORLAN98Doc::RemoveObject(CGraphObject* object) {
  // Undoing a paste removes the newest objects: look from the end.
  for (int i = m_objects.GetSize() - 1; i >= 0; --i) {
    if (m_objects.GetAt(i) != object) continue;
    m_objects.RemoveAt(i);
    // Only the last match is removed, and the object is not deleted. Gives its former index, or -1
    // when it is not in the list.
    return i;
  }
  return -1;
}

void CVORLAN98Doc::RemoveObjects(const std::vector<CGraphObject*>& objects) {
  // Objects not in the list are passed over. Neither the modified flag nor the views are touched.
  for (CGraphObject* o : objects) RemoveObject(o);
}

CGraphObject* CVORLAN98Doc::RemoveObjectAt(int index) {
  // A null slot stays in the list and null is returned.
  CGraphObject* o = m_objects.GetAt(index);
  if (o) m_objects.RemoveAt(index);
  return o;
}

int CVORLAN98Doc::DeleteEmptyObjects(CGraphObject* object) {
  // Gives 1 when anything was deleted, not a count.
  int deleted = 0;
  if (object) {
    if (object->IsEmpty()) {
      RemoveObject(object);
      delete object;
      deleted = 1;
    }
    return deleted;
  }
  // With no object given, the whole list is scanned from the end, so RemoveAt never shifts an
  // index still to be visited.
  for (int i = m_objects.GetSize() - 1; i >= 0; --i) {
    CGraphObject* o = m_objects.GetAt(i);
    if (o && o->IsEmpty()) {
      m_objects.RemoveAt(i);
      delete o;
      deleted = 1;
    }
  }
  return deleted;
}

int CVORLAN98Doc::GetObjectsBounds(CFRect* out) const {
  if (m_objects.IsEmpty() || !out) return 0;
  // The first non-null object seeds the rectangle and null slots are skipped; when every slot is
  // null, *out stays untouched and 0 is returned.
  bool first = true;
  CFRect r;
  for (const CGraphObject* o : m_objects.Objects()) {
    if (!o) continue;
    if (first) {
      r = o->bounds;
      first = false;
    } else {
      // A union of the two rectangles: {0,0,10,10} and {5,-2,20,8} give {0,-2,20,10}.
      r.left = std::min(r.left, o->bounds.left);
      r.top = std::min(r.top, o->bounds.top);
      r.right = std::max(r.right, o->bounds.right);
      r.bottom = std::max(r.bottom, o->bounds.bottom);
    }
  }
  if (first) return 0;
  *out = r;
  return 1;
}

// ---------------------------------------------------------------------------
// New, open, save, close.

fw::BOOL CVORLAN98Doc::OnNewDocument() {
  if (!fw::CDocument::OnNewDocument()) return fw::FALSE;
  // Page defaults come from the profile, limited to their setting ranges, with 400 by 900 when
  // missing.
  m_page.m_pageWidth = g_Profile.GetFloat("SystemParam", "PageWidth", 400.0f, setrange::kPageLength);
  m_page.m_pageHeight = g_Profile.GetFloat("SystemParam", "PageHeight", 900.0f, setrange::kPageLength);
  m_page.m_paletteType = g_Profile.GetInt("SystemParam", "PaletteType", 0);
  m_page.m_backColor = std::uint32_t(g_Profile.GetInt("SystemParam", "BackColor", 0xFFFFFF));
  m_page.m_gridSize = g_Profile.GetInt("SystemParam", "GridSize", 50, setrange::kGridSize);
  m_page.m_gridColor = std::uint32_t(g_Profile.GetInt("SystemParam", "GridColor", 0x808080));
  UpdateAllViews(nullptr, HINT_NEW_PAGE);
  return fw::TRUE;
}

void CVORLAN98Doc::ShowLoadStep(std::uint32_t stringId) {
  if (fw::CWnd* main = fw::AfxGetMainWnd())
    main->SendMessage(fw::WM_COMMAND, appid::ID_STATUS_STRING, fw::LPARAM(stringId));
}

bool CVORLAN98Doc::FailOpen(const char* message) {
  if (message) ShowError(message);
  return false;
}

fw::BOOL CVORLAN98Doc::OnOpenDocument(const std::string& path) {
  // The file is held from here on, before it is read, so that a copy opening it
  // at the same moment is told; a failed open gives it back.
  const std::string before = heldfiles::Held(this);
  // A non-empty answer from Claim leads to the question; No returns before anything is read, and
  // Yes holds the path anyway.
  if (!heldfiles::Claim(this, path).empty()) {
    if (plat::MessageBox(std::string(kDocHeldNote) + "\n" + path + "\n" + kDocHeldQuestion, AppName(),
                         plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
      return fw::FALSE;
    heldfiles::Hold(this, path);
  }
  // On every early return before opened is set, the guard restores the earlier held path. Its
  // reference stays valid because before was declared first.
  struct GiveBack {
    CVORLAN98Doc* doc;
    const std::string& file;
    bool opened = false;
    ~GiveBack() {
      if (!opened) heldfiles::Hold(doc, file);
    }
  } giveBack{this, before};
  RemoveStaleDocTemporaries(path);
  // The stamp is taken before the file is read; once the open succeeds it is kept as m_diskStamp
  // for the next save's comparison.
  const DocFileStamp stamp = DocFileStamp::Of(path);
  m_page.m_pageWidth = 400.0f;
  m_page.m_pageHeight = 900.0f;
  std::uint32_t step = appid::IDS_LOAD_FIRST;
  ShowLoadStep(step++);  // 108
  CDocReadFile file;
  if (!file.Open(path)) return FailOpen(kDocOpenError);

  ShowLoadStep(step++);  // 109: the magic up to its first zero
  // Zero-filled with one byte to spare, so strcmp stops inside the buffer even when all 256 bytes
  // are read. The magic must be followed by a zero byte.
  char start[257] = {};
  file.Read(start, std::min<std::uint64_t>(256, file.GetLength()));
  if (std::strcmp(start, kDocMagic) != 0) return FailOpen(kDocFormatError);

  ShowLoadStep(step++);  // 110
  // A file shorter than 16 bytes leaves these bytes zero, giving version 0, which fails.
  const float version = std::bit_cast<float>(plat::GetU32(reinterpret_cast<std::uint8_t*>(start) + 12));
  if (version != kDocVersion) return FailOpen(kDocVersionError);

  ShowLoadStep(step++);  // 111
  std::uint8_t header[16];
  std::uint32_t dir[8];
  if (!ReadDocHeader(file, header, dir) || !DocDirectoryFits(dir, file.GetLength()))
    return FailOpen(kDocFormatError);
  ShowLoadStep(step++);  // 112
  // The page record and font table must be present; text, guide and object sections are optional.
  if (dir[kPageEntry] == 0) return FailOpen(kDocFormatError);
  ShowLoadStep(step++);  // 113
  if (dir[kFontEntry] == 0) return FailOpen(kDocFormatError);

  ShowLoadStep(step++);  // 114
  std::uint8_t page[kDocPageRecordSize];
  if (!file.Seek(dir[kPageEntry]) || !file.ReadExact(page, sizeof page)) return FailOpen(kDocFormatError);
  m_page.Read(page, sizeof page, version);

  // The text goes to the editor only once the whole file has been read.
  ShowLoadStep(step++);  // 115
  std::string text;
  const bool hasText = dir[kTextEntry] != 0;
  // The step number advances whether or not the section exists, so the later steps keep their ids:
  // without text, 117 still follows.
  if (hasText) {
    ShowLoadStep(step);  // 116
    if (!file.Seek(dir[kTextEntry]) || !ReadDocText(file, text)) return FailOpen(kDocFormatError);
  }
  ++step;

  ShowLoadStep(step++);  // 117
  if (dir[kObjectEntry] != 0) {
    ShowLoadStep(step);  // 118
    if (!file.Seek(dir[kObjectEntry])) return FailOpen(kDocFormatError);
    // The objects are appended to m_objects, which is not cleared first.
    const int code = ReadDocObjects(file, m_objects);
    if (code == kDocBadHeader) return FailOpen(kDocFormatError);
    // A bad record was reported by the list; what came before it stays.
    if (code != 0) return FailOpen(nullptr);
  }
  ++step;

  ShowLoadStep(step++);  // 119
  m_guideBlock.clear();
  if (dir[kGuideEntry] != 0) {
    ShowLoadStep(step);  // 120
    std::uint8_t head[5];
    // The head is u8 1 and a u32 length that counts the 5 head bytes themselves.
    if (!file.Seek(dir[kGuideEntry]) || !file.ReadExact(head, sizeof head) || head[0] != 1)
      return FailOpen(kDocFormatError);
    const std::uint32_t length = plat::GetU32(head + 1);
    // The length is checked against what remains before resize allocates: a length of 21 needs 16
    // more bytes in the file.
    if (length < sizeof head || length - sizeof head > file.Remaining()) return FailOpen(kDocFormatError);
    m_guideBlock.assign(head, head + sizeof head);
    m_guideBlock.resize(length);
    if (!file.ReadExact(m_guideBlock.data() + sizeof head, length - sizeof head)) return FailOpen(kDocFormatError);
  }
  ++step;

  ShowLoadStep(step++);  // 121
  // An empty table (size 0) has no fonts to replace.
  std::uint32_t tableSize = 0;
  // Only the size is peeked; the seek back lets ReadFontTable read the table from its start.
  if (!file.Seek(dir[kFontEntry]) || !file.ReadU32(tableSize)) return FailOpen(kDocFormatError);
  if (tableSize != 0) {
    if (!file.Seek(dir[kFontEntry])) return FailOpen(kDocFormatError);
    const plat::HGLOBAL fonts = appseam::ReadFontTable(file);
    if (!fonts) return FailOpen(kDocFormatError);
    // The loaded objects take their fonts from the file's table, which is freed afterwards.
    appseam::ReplaceFonts(fonts, m_objects);
    plat::GlobalFree(fonts);
  }

  // The editor gets the text only now, so a failed open leaves the editor unchanged.
  if (hasText && !text.empty())
    if (CMDIMainFrame* main = MainFrame()) main->GetTextEditor().AddLoadedText(text);

  ShowLoadStep(step);  // 122
  // The digest of the whole file as read, which StillKnown later compares against.
  m_diskDigest = file.Digest();
  file.Close();
  m_diskPath = path;
  m_diskStamp = stamp;
  // Keeps the claim on the new path when the guard goes out of scope.
  giveBack.opened = true;
  SetModifiedFlag(fw::FALSE);
  UpdateAllViews(nullptr, HINT_NEW_PAGE);
  return fw::TRUE;
}

namespace {

// Writes one section: its offset into the directory entry, or 0 when the
// writer wrote nothing.
template <class Writer>
void WriteSection(CDocWriteFile& file, std::uint32_t dir[8], int entry, Writer&& writer) {
  // The offset is taken before the writer runs. When the writer gives false the entry becomes 0,
  // but any bytes it wrote stay in the file.
  dir[entry] = std::uint32_t(file.GetPosition());
  if (!writer()) dir[entry] = 0;
}

void PutDirectory(std::uint8_t out[kDocDirSize], const std::uint32_t dir[8]) {
  for (std::uint32_t i = 0; i < kDocDirEntries; ++i) plat::PutU32(out + 4 * i, dir[i]);
}

}  // namespace

CViewRulers* CVORLAN98Doc::FirstRulers() const {
  for (fw::CView* v : GetViews())
    if (auto* view = dynamic_cast<CVORLAN98View*>(v)) return view->GetRulers();
  return nullptr;
}

bool CVORLAN98Doc::StillKnown(const DocFileStamp& now) const {
  // The cheap stamp comparison comes first; the file is hashed only when just its change time
  // differs.
  if (now == m_diskStamp) return true;
  // Only the change time moved: the bytes tell.
  return now.OnlyChangeTimeMoved(m_diskStamp) && m_diskDigest.known && DocDigest::Of(m_diskPath) == m_diskDigest;
}

fw::BOOL CVORLAN98Doc::OnSaveDocument(const std::string& path) {
  RemoveStaleDocTemporaries(path);
  // A file another program wrote since the design knew it is replaced only when the user says so.
  const DocFileStamp seen = DocFileStamp::Of(path);
  // Asks only when saving over the path last read or written, and only when that file existed then
  // and exists now; a first save or Save As never asks.
  if (path == m_diskPath && m_diskStamp.exists && seen.exists && !StillKnown(seen) && !MayOverwrite())
    return fw::FALSE;
  CDocWriteFile file;
  if (!file.Create(path)) {
    ShowCreateError(path, file);
    return fw::FALSE;
  }
  // Five magic bytes, zeros, then the bit pattern of the version float at offset 12.
  std::uint8_t header[kDocHeaderSize] = {};
  std::memcpy(header, kDocMagic, 5);
  plat::PutU32(header + 12, std::bit_cast<std::uint32_t>(kDocVersion));
  // Only entry 0 (the directory size 32) is set. This placeholder directory is rewritten once the
  // section offsets are known.
  std::uint32_t dir[kDocDirEntries] = {kDocDirSize};
  std::uint8_t dirBytes[kDocDirSize];
  PutDirectory(dirBytes, dir);
  file.Write(header, sizeof header);
  file.Write(dirBytes, sizeof dirBytes);

  WriteSection(file, dir, kPageEntry, [&] {
    std::vector<std::uint8_t> page;
    m_page.Write(page);
    return file.Write(page.data(), page.size());
  });
  WriteSection(file, dir, kFontEntry, [&] { return appseam::WriteFontTable(file) != 0; });
  WriteSection(file, dir, kTextEntry, [&] {
    CMDIMainFrame* main = MainFrame();
    if (main) return main->GetTextEditor().WriteText(file) > 0;
    // Without a main frame, a zero length is written, but false keeps the directory entry 0.
    std::uint8_t none[4] = {};
    file.Write(none, sizeof none);
    return false;
  });
  // The guide lines are those of the first view's rulers; none without them.
  WriteSection(file, dir, kGuideEntry, [&] {
    if (CViewRulers* rulers = FirstRulers()) return rulers->SaveGuides(file) != 0;
    // Without a view the guide lines read from the file go back unchanged.
    if (m_guideBlock.empty()) return false;
    return file.Write(m_guideBlock.data(), m_guideBlock.size());
  });
  WriteSection(file, dir, kObjectEntry, [&] { return WriteDocObjectBlock(file, m_objects) != 0; });

  PutDirectory(dirBytes, dir);
  // The directory goes back over the placeholder at offset 16, now with each section's offset.
  file.Seek(kDocDirOffset);
  file.Write(dirBytes, sizeof dirBytes);
  // And again when it changed while the new file was written.
  const auto mayReplace = [&] {
    const DocFileStamp now = DocFileStamp::Of(path);
    // The target is replaced when it is unchanged since the save began, gone, still the known
    // file, or the user agrees.
    return now == seen || !now.exists || (path == m_diskPath && StillKnown(now)) || MayOverwrite();
  };
  // Failed catches a write that failed earlier, since the writes above ignore their results.
  // Cancelled means the user refused, so no error box is shown.
  if (file.Failed() || !file.Commit(mayReplace)) {
    file.Abort();
    if (!file.Cancelled()) ShowCreateError(path, file);
    return fw::FALSE;
  }
  // The next save compares against the file as this save left it.
  m_diskPath = path;
  m_diskStamp = file.Written();
  m_diskDigest = file.WrittenDigest();
  heldfiles::Hold(this, path);
  SetModifiedFlag(fw::FALSE);
  return fw::TRUE;
}

void CVORLAN98Doc::OnCloseDocument() {
  fw::CDocument::OnCloseDocument();  // the document is gone now
  // The main window is told only after the framework has closed the document.
  if (fw::CWnd* main = fw::AfxGetMainWnd()) main->SendMessage(fw::WM_COMMAND, appid::ID_DOC_CLOSED, 0);
}
