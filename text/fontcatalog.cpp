#include "text/fontcatalog.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/pathbounds.h"
#include "model/segarray.h"
#include "model/settings.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "text/cftfont.h"
#include "text/language.h"
#include "text/truetype.h"

CFontCatalog g_FontCatalog;
CTtfFontTable g_TtfFontTable;
CCftFontTable g_CftFontTable;

namespace {

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path;
}

}  // namespace

// --- Common table.

const CFontEntry* CFontSourceTable::Entry(int slot, int group, int entry) const {
  if (slot < 0 || slot >= kSlots || group < 0 || entry < 0) return nullptr;
  const auto& groups = slots_[slot];
  if (std::size_t(group) >= groups.size()) return nullptr;
  const auto& entries = groups[std::size_t(group)].entries;
  if (std::size_t(entry) >= entries.size()) return nullptr;
  return &entries[std::size_t(entry)];
}

bool CFontSourceTable::GetEntryName(int slot, int group, int entry, std::string& out) const {
  const CFontEntry* e = Entry(slot, group, entry);
  out = e ? e->name : std::string();
  return e != nullptr;
}

bool CFontSourceTable::GetEntryPath(int slot, int group, int entry, std::string& out) const {
  const CFontEntry* e = Entry(slot, group, entry);
  out = e ? e->path : std::string();
  return e != nullptr;
}

int CFontSourceTable::FindEntry(int slot, int group, std::string_view name) const {
  int n = GetEntryCount(slot, group);
  for (int i = 0; i < n; ++i)
    if (slots_[slot][std::size_t(group)].entries[std::size_t(i)].name == name) return i;
  return -1;
}

int CFontSourceTable::GetGroupCount(int slot) const {
  if (slot < 0 || slot >= kSlots) return 0;
  return int(slots_[slot].size());
}

int CFontSourceTable::GetEntryCount(int slot, int group) const {
  if (slot < 0 || slot >= kSlots || group < 0 || std::size_t(group) >= slots_[slot].size()) return 0;
  return int(slots_[slot][std::size_t(group)].entries.size());
}

bool CFontSourceTable::AddEntry(int slot, int group, CFontEntry entry) {
  if (slot < 0 || slot >= kSlots || group < 0) return false;
  auto& groups = slots_[slot];
  if (std::size_t(group) > groups.size()) return false;
  if (std::size_t(group) == groups.size()) groups.emplace_back();
  groups[std::size_t(group)].entries.push_back(std::move(entry));
  return true;
}

plat::HGLOBAL CFontSourceTable::GetNameList(int slot, int group, int width) const {
  int n = GetEntryCount(slot, group);
  if (n == 0 || width < 2) return 0;
  const std::size_t w = std::size_t(width);
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, (std::size_t(n) + 1) * w);
  if (!h) return 0;
  plat::GlobalLockGuard g(h);
  for (int i = 0; i < n; ++i) {
    const std::string& name = slots_[slot][std::size_t(group)].entries[std::size_t(i)].name;
    std::memcpy(g.bytes() + w * std::size_t(i), name.data(), plat::GbkPrefixLength(name, w - 1));
  }
  return h;
}

void CFontSourceTable::MakeGroups(int slot, int count) {
  if (slot < 0 || slot >= kSlots || count < 0) return;
  if (slots_[slot].size() < std::size_t(count)) slots_[slot].resize(std::size_t(count));
}

void CFontSourceTable::Clear() {
  for (int i = kSlots - 1; i >= 0; --i) slots_[i].clear();
}

// --- Installed fonts.

int CFontCatalog::EnumWindowsFonts() {
  Clear();
  plat::EnumFontFamiliesEx(plat::DEFAULT_CHARSET, [this](const plat::LOGFONT& lf, plat::DWORD type) {
    if (!(type & plat::TRUETYPE_FONTTYPE)) return 1;
    if (static_cast<unsigned char>(lf.lfFaceName[0]) < 'A') return 1;
    int slot = g_Language.FindId(lf.lfCharSet);
    if (slot < 0) return 1;
    AddEntry(slot, 0, CFontEntry{std::string(), lf.FaceName()});
    return 1;
  });
  return 1;
}

std::unique_ptr<plat::Font> CFontCatalog::CreateCatalogFont(std::uint8_t charSet,
                                                            std::string_view face, int height) {
  if (face.empty()) return nullptr;
  plat::LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = plat::FW_DONTCARE;
  lf.lfCharSet = charSet;
  lf.lfQuality = plat::PROOF_QUALITY;
  lf.SetFaceName(face);
  return std::make_unique<plat::Font>(lf);
}

namespace {

// The font of (language ID, entry) at the em height 1024 scaled by scaleX,
// realised; null for an entry without a name. The last few made are kept: a
// text asks for the same fonts glyph after glyph. Safe to ask from several
// threads: each thread holds shares of the last fonts it was given, so a
// font stays while another thread's call replaces it among those kept; the
// pointer holds until this thread asks again.
plat::Font* EntryFont(const CFontCatalog& cat, std::uint8_t languageId, int index, int scaleX) {
  struct Kept {
    std::uint8_t charSet = 0;
    int height = 0;
    std::string face;
    std::shared_ptr<plat::Font> font;
    bool Is(std::uint8_t c, int h, const std::string& f) const {
      return font && charSet == c && height == h && face == f;
    }
  };
  static std::mutex mu;
  static std::vector<Kept> kept;
  static std::size_t next = 0;
  constexpr std::size_t kKept = 8;
  // This thread's last few, the last one given first.
  thread_local Kept mine[4];
  int slot = g_Language.FindId(languageId);
  thread_local std::string face;
  if (!cat.GetEntryName(slot, 0, index, face) || face.empty()) return nullptr;
  const int height = -(1024 * scaleX / 100);
  for (std::size_t i = 0; i < std::size(mine); ++i) {
    if (mine[i].Is(languageId, height, face)) {
      std::rotate(mine, mine + i, mine + i + 1);
      return mine[0].font.get();
    }
  }
  std::rotate(mine, mine + std::size(mine) - 1, mine + std::size(mine));
  std::lock_guard lock(mu);
  for (const Kept& k : kept) {
    if (k.Is(languageId, height, face)) {
      mine[0] = k;
      return mine[0].font.get();
    }
  }
  std::shared_ptr<plat::Font> font = CFontCatalog::CreateCatalogFont(languageId, face, height);
  // Realised here, once, before another thread can see it.
  font->IsRealized();
  Kept k{languageId, height, face, std::move(font)};
  if (kept.size() < kKept)
    kept.push_back(k);
  else
    kept[next++ % kKept] = k;
  mine[0] = std::move(k);
  return mine[0].font.get();
}

}  // namespace

void CFontCatalog::GetGlyphMetrics(std::uint8_t languageId, int index, unsigned code,
                                   plat::GLYPHMETRICS* gm) const {
  *gm = plat::GLYPHMETRICS{};
  plat::Font* font = EntryFont(*this, languageId, index, code > 256 ? 100 : scaleX);
  if (!font) return;
  plat::MAT2 id = plat::IdentityMat2();
  if (font->GetGlyphOutline(code, plat::GGO_METRICS, gm, 0, nullptr, &id) == plat::GDI_ERROR)
    *gm = plat::GLYPHMETRICS{};
}

namespace {

// The records of a glyph's outline (quadratic pieces raised to cubic ones,
// integer parts of the points), y flipped about the base line, then through
// the matrix; each contour closed at its start. The list's bounds are worked
// out once the records are written (each is known here for what it is).
class PointsToRecords : public plat::Font::GlyphPointSink {
 public:
  PointsToRecords(CPathPointBuilder& build, const CPathPointList& list, float base,
                  const CMatrix3* matrix)
      : build_(build), list_(list), base_(base), matrix_(matrix) {}
  void Points(const plat::Font::GlyphPoint* pts, std::size_t n) override {
    if (matrix_)
      Write<true>(pts, n);
    else
#if defined(__SSE2__)
      WritePairs(pts, n);
#else
      Write<false>(pts, n);
#endif
  }
  // Whether there was a contour.
  bool Finish() const { return records_ != 0; }

 private:
  template <bool kMatrix>
  void Write(const plat::Font::GlyphPoint* pts, std::size_t n) {
    // A contour of k points (two at least) gives at most 3k + 2 records: its
    // start and close, a piece for each other point and one closing it.
    const std::size_t most = 4 * n + 2;
    PathPoint* const room = build_.Room(most);
    PathPoint* w = room;
    thread_local std::vector<CPathNodeBox::Note> notes;
    if (notes.size() < n + 1) notes.resize(n + 1);
    CPathNodeBox kept(CPathBounds(list_.bounds, list_.hasBounds), notes.data());
    const float base = base_;
    const CMatrix3* const m = matrix_;
    struct XY {
      float x, y;
    };
    auto put = [&](float x, float y, std::uint8_t flags) {
      XY p{x, base - y};
      if constexpr (kMatrix) {
        PathPoint q{p.x, p.y, flags};
        m->TransformPathPoint(q);
        p = XY{q.x, q.y};
      }
      w->x = p.x;
      w->y = p.y;
      w->flags = flags;
      ++w;
      return p;
    };
    // The piece from (px, py) over (bx, by) to (cx, cy).
    float px = 0, py = 0;
    XY last{0, 0};
    auto piece = [&](float bx, float by, float cx, float cy) {
      const XY c1 = put(ThirdOf(px + 2.0f * bx), ThirdOf(py + 2.0f * by), 0x00);
      const XY c2 = put(ThirdOf(cx + 2.0f * bx), ThirdOf(cy + 2.0f * by), 0x00);
      const XY e = put(cx, cy, 0x01);
      kept.PieceEnd(std::uint32_t(w - room - 1), last.x, last.y, c1.x, c1.y, c2.x, c2.y, e.x, e.y);
      last = e;
      px = cx;
      py = cy;
    };
    std::size_t i = 0;
    while (i < n) {
      // pts[i] is a contour's start.
      const float sx = pts[i].x, sy = pts[i].y;
      px = sx;
      py = sy;
      last = put(sx, sy, 0x11);
      kept.Node(last.x, last.y);
      bool off = false;  // the point before was off-curve
      float bx = 0, by = 0;
      for (++i; i < n && pts[i].kind != plat::Font::kGlyphStart; ++i) {
        const float x = pts[i].x, y = pts[i].y;
        if (pts[i].kind == plat::Font::kGlyphOff) {
          // Two off-curve points imply an on-point halfway.
          if (off) piece(bx, by, (bx + x) / 2.0f, (by + y) / 2.0f);
          bx = x;
          by = y;
          off = true;
        } else if (off) {
          piece(bx, by, x, y);
          off = false;
        } else {
          px = x;
          py = y;
          last = put(x, y, 0x01);
          kept.Node(last.x, last.y);
        }
      }
      if (off) piece(bx, by, sx, sy);
      last = put(sx, sy, 0x41);
      kept.Node(last.x, last.y);
    }
    records_ = std::size_t(w - room);
    // Settled as a copy: the box the walk keeps never has its address taken
    // (and stays in registers).
    const CPathBounds bounds = CPathNodeBox::Settle(kept, room, records_);
    if (records_) build_.Commit(records_, bounds);
  }

#if defined(__SSE2__)
  // Write<false> with each point's x and y side by side in the low lanes of
  // a register, each lane worked out as Write works out that coordinate;
  // the nodes' box as its least and greatest corners. Every point is finite
  // here: a piece's start and end lie within the box, and only its control
  // points are looked at for its note.
  void WritePairs(const plat::Font::GlyphPoint* pts, std::size_t n) {
    const std::size_t most = 4 * n + 2;
    PathPoint* const room = build_.Room(most);
    PathPoint* w = room;
    std::uint32_t done = 0;  // records written (w - room)
    thread_local std::vector<CPathNodeBox::Note> notes;
    if (notes.size() < n + 1) notes.resize(n + 1);
    CPathNodeBox::Note* const note = notes.data();
    std::size_t noted = 0;
    const CPathBounds from(list_.bounds, list_.hasBounds);
    const CFRect r0 = from.Rect();
    bool has = from.Has();
    __m128 lo = _mm_setr_ps(r0.left, r0.top, 0, 0), hi = _mm_setr_ps(r0.right, r0.bottom, 0, 0);
    const __m128 base = _mm_set1_ps(base_), two = _mm_set1_ps(2.0f);
    const __m128d third = _mm_set1_pd(1.0 / 3.0);
    // (x, base - y)
    auto flip = [base](__m128 v) { return _mm_move_ss(_mm_sub_ps(base, v), v); };
    // ThirdOf of each lane.
    auto thirds = [third](__m128 v) { return _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(v), third)); };
    auto at = [pts](std::size_t i) {
      return _mm_setr_ps(float(pts[i].x), float(pts[i].y), 0.0f, 0.0f);
    };
    auto put = [&](__m128 p, std::uint8_t flags) {
      _mm_storel_pi(reinterpret_cast<__m64*>(w), p);
      w->flags = flags;
      ++w;
      ++done;
    };
    auto node = [&](__m128 p) {
      if (!has) {
        lo = hi = p;
        has = true;
        return;
      }
      lo = _mm_min_ps(p, lo);
      hi = _mm_max_ps(p, hi);
    };
    // The previous end as given, and the piece from it over b to c.
    __m128 prev = _mm_setzero_ps();
    auto piece = [&](__m128 b, __m128 c) {
      const __m128 twice = _mm_mul_ps(two, b);
      const __m128 c1 = flip(thirds(_mm_add_ps(prev, twice)));
      const __m128 c2 = flip(thirds(_mm_add_ps(c, twice)));
      const __m128 e = flip(c);
      put(c1, 0x00);
      put(c2, 0x00);
      put(e, 0x01);
      lo = _mm_min_ps(e, lo);
      hi = _mm_max_ps(e, hi);
      const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(lo, c1), _mm_cmple_ps(c1, hi)),
                                   _mm_and_ps(_mm_cmple_ps(lo, c2), _mm_cmple_ps(c2, hi)));
      CPathNodeBox::Note& k = note[noted];
      k.at = done - 1;
      _mm_storel_pi(reinterpret_cast<__m64*>(&k.l), lo);
      _mm_storel_pi(reinterpret_cast<__m64*>(&k.r), hi);
      noted += (_mm_movemask_ps(in) & 3) != 3;
      prev = c;
    };
    std::size_t i = 0;
    while (i < n) {
      // pts[i] is a contour's start.
      const __m128 s = at(i);
      prev = s;
      const __m128 fs = flip(s);
      put(fs, 0x11);
      node(fs);
      bool off = false;  // the point before was off-curve
      __m128 b = _mm_setzero_ps();
      for (++i; i < n && pts[i].kind != plat::Font::kGlyphStart; ++i) {
        const __m128 p = at(i);
        if (pts[i].kind == plat::Font::kGlyphOff) {
          // Two off-curve points imply an on-point halfway.
          if (off) piece(b, _mm_div_ps(_mm_add_ps(b, p), two));
          b = p;
          off = true;
        } else if (off) {
          piece(b, p);
          off = false;
        } else {
          prev = p;
          const __m128 fp = flip(p);
          put(fp, 0x01);
          node(fp);
        }
      }
      if (off) piece(b, s);
      put(fs, 0x41);
      node(fs);
    }
    records_ = std::size_t(w - room);
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    const CPathNodeBox kept(from, note, l[0], l[1], h[0], h[1], has, noted);
    const CPathBounds bounds = CPathNodeBox::Settle(kept, room, records_);
    if (records_) build_.Commit(records_, bounds);
  }
#endif

  CPathPointBuilder& build_;
  const CPathPointList& list_;
  const float base_;
  const CMatrix3* matrix_;
  std::size_t records_ = 0;
};

}  // namespace

namespace {
thread_local int t_quietFetches = 0;
}  // namespace

QuietGlyphFetches::QuietGlyphFetches() { ++t_quietFetches; }
QuietGlyphFetches::~QuietGlyphFetches() { --t_quietFetches; }

bool GetTrueTypeGlyphOutlineInto(CPathPointList& out, std::uint8_t languageId, int index, unsigned code,
                                 const CMatrix3* matrix) {
  plat::Font* font =
      EntryFont(g_FontCatalog, languageId, index, code > 256 ? 100 : g_FontCatalog.scaleX);
  if (!font) return false;
  const plat::MAT2 id = plat::IdentityMat2();
  const float base = code < 256 ? (1.0f - g_FontCatalog.descent) * 1000.0f : 1000.0f;
  bool made = false;
  {
    CPathPointBuilder build(out);
    PointsToRecords records(build, out, base, matrix);
    // No outline, or a blank one: nothing.
    made = font->WalkGlyphPoints(code, &id, records) && records.Finish();
    if (made) build.EndPoints();
  }
  if (made) return true;
  if (t_quietFetches == 0) plat::MessageBeep(0);
  return false;
}

std::unique_ptr<CPathPointList> GetTrueTypeGlyphOutline(std::uint8_t languageId, int index,
                                                        unsigned code, const CMatrix3* matrix) {
  auto out = std::make_unique<CPathPointList>();
  if (!GetTrueTypeGlyphOutlineInto(*out, languageId, index, code, matrix)) return nullptr;
  return out;
}

// --- Mounted TrueType files.

int CTtfFontTable::ScanTtfMounts() {
  Clear();
  int result = 1;
  for (int slot = 0; slot < kSlots; ++slot) {
    std::string folder;
    g_Language.GetTtfMountPath(slot, folder);
    if (folder.empty()) continue;
    folder = WithSlash(folder);
    std::vector<std::string> files = plat::ListFolderNoCase(plat::MapWindowsPath(folder), "*.TTF");
    if (files.empty()) {
      result = 0;
      continue;
    }
    for (const std::string& f : files) {
      std::string path = folder + f;
      std::string name;
      if (CTrueTypeReader::GetFamilyName(plat::ResolvePath(path), name))
        AddEntry(slot, 0, CFontEntry{path, name});
    }
  }
  return result;
}

std::unique_ptr<CPathPointList> CTtfFontTable::GetGlyph(int slot, int index, unsigned code) const {
  std::string path;
  if (!GetEntryPath(slot, 0, index, path) || code > 0xFFFF) return nullptr;
  int charSet = g_Language.GetId(slot) == plat::CHINESEBIG5_CHARSET ? CTrueTypeReader::kBig5
                                                                   : CTrueTypeReader::kGb2312;
  TtFontMetrics m;
  auto out = CTrueTypeReader::GetGlyphOutline(plat::ResolvePath(path), std::uint16_t(code), charSet, &m);
  if (!out || m.unitsPerEm == 0) return nullptr;
  const float s = 1024.0f / float(m.unitsPerEm);
  CMatrix3 t(s, 0.0f, 0.0f, -s, -s * float(m.xMin), s * float(m.yMin) + 1024.0f);
  out->Transform(&t);
  return out;
}

// --- Own font files.

int CFontCatalog::ScanCftMounts() {
  g_CftFontTable.Clear();
  for (int slot = 0; slot < kSlots; ++slot) {
    int mounts = g_Language.GetMountCount(slot);
    for (int j = 0; j < mounts; ++j) {
      std::string folder;
      g_Language.GetMountPath(slot, j, folder);
      if (folder.empty()) break;
      folder = WithSlash(folder);
      for (const std::string& f : plat::ListFolderNoCase(plat::MapWindowsPath(folder), "*.CFT")) {
        std::string path = folder + f;
        CDiskFile file;
        if (!file.Open(plat::ResolvePath(path), "rb")) continue;
        CftHeader h;
        CCftFont::ReadHeader(file, &h);
        // Group j stands for mount folder j, also after a folder without files.
        g_CftFontTable.MakeGroups(slot, j);
        g_CftFontTable.AddEntry(slot, j, CFontEntry{path, CCftFont::DisplayName(h)});
      }
    }
  }
  return 1;
}
