// Simple TrueType glyphs read straight from the face file's glyf table, for
// the glyphs whose records leave no doubt: FreeType loads every other one.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/font_impl.h"

namespace plat {

namespace {

std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::int16_t S16(const std::uint8_t* p) { return std::int16_t(U16(p)); }
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A thread's arrays for the outline handed out.
struct OutlineRoom {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  std::vector<std::uint8_t> flags;
};

// What a point's flag tells of its delta on one axis (flag bit kShort: a
// byte, bit kSame its sign; neither: a word): the factors of the byte and
// of the word, and the bytes read.
struct alignas(4) DeltaStep {
  std::int8_t byte, word;
  std::uint8_t bytes;
};

template <int kShort, int kSame>
constexpr std::array<DeltaStep, 256> DeltaSteps() {
  std::array<DeltaStep, 256> t{};
  for (unsigned f = 0; f < 256; ++f) {
    const bool isShort = (f >> kShort) & 1, same = (f >> kSame) & 1;
    t[f] = isShort ? DeltaStep{std::int8_t(same ? 1 : -1), 0, 1} : same ? DeltaStep{0, 0, 0} : DeltaStep{0, 1, 2};
  }
  return t;
}

// One axis of the glyph's points from p on, each coordinate the last one's
// plus its delta, handed to store(i, c). Where two bytes are left both are
// read and the delta taken from the flag's step without branching.
template <int kShort, int kSame, class Store>
bool ReadAxis(const std::uint8_t* flags, std::size_t n, FT_Pos c, const std::uint8_t*& p,
              const std::uint8_t* limit, Store&& store) {
  static constexpr std::array<DeltaStep, 256> kSteps = DeltaSteps<kShort, kSame>();
  const std::uint8_t* q = p;
  // A point reads two bytes at most: the next half as many points as bytes
  // are left read both bytes without looking, again while that is many.
  std::size_t i = 0;
  for (;;) {
    const std::size_t room = std::min(n - i, std::size_t(limit - q) / 2);
    if (room < 8) break;
    for (const std::size_t end = i + room; i < end; ++i) {
      const DeltaStep& d = kSteps[flags[i]];
      c += FT_Pos(d.byte) * FT_Pos(q[0]) + FT_Pos(d.word) * FT_Pos(S16(q));
      q += d.bytes;
      store(i, c);
    }
  }
  for (; i < n; ++i) {
    const DeltaStep& d = kSteps[flags[i]];
    if (d.bytes > limit - q) return false;
    if (d.bytes == 1)
      c += FT_Pos(d.byte) * FT_Pos(q[0]);
    else if (d.bytes == 2)
      c += S16(q);
    q += d.bytes;
    store(i, c);
  }
  p = q;
  return true;
}

// A simple glyph's records up to its coordinates: the contours' ends and
// the points' flags in the thread's room, the move of x, and p at the
// coordinates; false for any glyph LoadSimpleGlyph leaves to FreeType.
struct SimpleHead {
  int contours = 0;
  std::size_t n = 0;
  FT_Pos shift = 0;
  const std::uint8_t* p = nullptr;
  const std::uint8_t* limit = nullptr;
};

bool ReadSimpleHead(const GlyfData& g, unsigned glyph, OutlineRoom& w, SimpleHead* out) {
  if (glyph >= g.numGlyphs) return false;
  const std::uint8_t* loca = g.base + g.loca;
  const std::size_t pos1 = g.longLoca ? U32(loca + 4 * std::size_t(glyph)) : 2 * std::size_t(U16(loca + 2 * std::size_t(glyph)));
  const std::size_t pos2 =
      g.longLoca ? U32(loca + 4 * std::size_t(glyph) + 4) : 2 * std::size_t(U16(loca + 2 * std::size_t(glyph) + 2));
  // A glyph of its header and more, wholly inside the table.
  if (pos2 > g.glyfLen || pos1 >= pos2 || pos2 - pos1 < 12) return false;
  const std::uint8_t* p = g.base + g.glyf + pos1;
  const std::uint8_t* const limit = g.base + g.glyf + pos2;
  const int contours = S16(p);
  if (contours <= 0 || contours >= 0xFFF) return false;  // none, or a composite
  // Moved so that the left side bearing lies at 0: by the bearing less the
  // box's left.
  const std::size_t h = g.hMetrics;
  const std::size_t bearing = glyph < h ? 4 * std::size_t(glyph) + 2 : 4 * h + 2 * (glyph - h);
  if (h == 0 || bearing + 2 > g.hmtxLen) return false;
  const FT_Pos shift = FT_Pos(S16(g.base + g.hmtx + bearing)) - S16(p + 2);
  p += 10;
  if (limit - p < 2 * (contours + 1)) return false;
  if (w.contours.size() < std::size_t(contours)) w.contours.resize(std::size_t(contours));
  short* const ends = w.contours.data();
  int prev = -1;
  for (int c = 0; c < contours; ++c, p += 2) {
    const int e = S16(p);
    if (e <= prev) return false;  // negative, or out of order
    ends[c] = short(e);
    prev = e;
  }
  const std::size_t n = std::size_t(prev) + 1;
  const std::size_t ins = U16(p);
  p += 2;
  if (ins > g.maxIns || std::size_t(limit - p) < ins) return false;
  p += ins;
  if (w.flags.size() < n) {
    w.flags.resize(n);
    w.tags.resize(n);
    w.points.resize(n);
  }
  // The flags: a repeat is rare, so the branch on it is well foretold (and
  // the next flag's place is known before the flag is read). Eight at a
  // time while none of them repeats.
  std::uint8_t* const flags = w.flags.data();
  for (std::size_t i = 0; i < n;) {
    if (n - i >= 8 && limit - p >= 8) {
      std::uint64_t eight;
      std::memcpy(&eight, p, sizeof eight);
      if ((eight & 0x0808080808080808u) == 0) {
        std::memcpy(flags + i, &eight, sizeof eight);
        p += 8;
        i += 8;
        continue;
      }
    }
    if (p >= limit) return false;
    const std::uint8_t f = *p++;
    flags[i++] = f;
    if (f & 8) {
      if (p >= limit) return false;
      const std::size_t count = *p++;
      if (count > n - i) return false;
      std::memset(flags + i, f, count);
      i += count;
    }
  }
  *out = SimpleHead{contours, n, shift, p, limit};
  return true;
}

thread_local OutlineRoom t_room;

}  // namespace

GlyfData::~GlyfData() {
  if (map) ::munmap(map, mapLen);
}

bool ReadGlyfTables(const std::uint8_t* data, std::size_t size, int index, GlyfData* out) {
  if (!data || index < 0 || size < 12) return false;
  std::size_t dir = 0;
  if (U32(data) == 0x74746366) {  // 'ttcf': the face's own directory
    const std::uint32_t fonts = U32(data + 8);
    if (std::uint32_t(index) >= fonts || 12 + 4 * std::size_t(index) + 4 > size) return false;
    dir = U32(data + 12 + 4 * std::size_t(index));
  } else if (index != 0) {
    return false;
  }
  if (dir > size || size - dir < 12) return false;
  const std::uint32_t version = U32(data + dir);
  if (version != 0x00010000 && version != 0x74727565) return false;  // TrueType outlines only
  const std::size_t tables = U16(data + dir + 4);
  if (tables > (size - dir - 12) / 16) return false;
  struct Table {
    std::size_t at = 0, len = 0;
    bool found = false;
  } head, maxp, loca, glyf, hhea, hmtx;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::uint8_t* r = data + dir + 12 + 16 * i;
    const std::uint32_t tag = U32(r), at = U32(r + 8), len = U32(r + 12);
    if (at > size || len > size - at) {
      if (tag == 0x68656164 || tag == 0x6D617870 || tag == 0x6C6F6361 || tag == 0x676C7966 || tag == 0x68686561 ||
          tag == 0x686D7478)
        return false;
      continue;
    }
    Table* t = nullptr;
    switch (tag) {
      case 0x68656164: t = &head; break;  // head
      case 0x6D617870: t = &maxp; break;  // maxp
      case 0x6C6F6361: t = &loca; break;  // loca
      case 0x676C7966: t = &glyf; break;  // glyf
      case 0x68686561: t = &hhea; break;  // hhea
      case 0x686D7478: t = &hmtx; break;  // hmtx
      case 0x66766172:                    // fvar
      case 0x67766172:                    // gvar
        return false;                     // glyphs that may vary: FreeType's
      default: break;
    }
    if (!t) continue;
    if (t->found) return false;  // a table twice: which one FreeType takes is its own affair
    *t = Table{at, len, true};
  }
  if (!head.found || !maxp.found || !loca.found || !glyf.found || !hhea.found || !hmtx.found || head.len < 54 ||
      maxp.len < 32 || hhea.len < 36)
    return false;
  if (U32(data + maxp.at) != 0x00010000) return false;
  // FreeType takes a glyf table at the file's first byte for none.
  if (glyf.at == 0) return false;
  const std::int16_t format = S16(data + head.at + 50);
  if (format != 0 && format != 1) return false;
  out->base = data;
  out->size = size;
  out->numGlyphs = U16(data + maxp.at + 4);
  out->maxIns = U16(data + maxp.at + 26);
  out->longLoca = format == 1;
  out->loca = loca.at;
  out->locaLen = loca.len;
  out->glyf = glyf.at;
  out->glyfLen = glyf.len;
  out->hmtx = hmtx.at;
  out->hmtxLen = hmtx.len;
  out->hMetrics = U16(data + hhea.at + 34);
  // Every glyph's start and end in the location table.
  return out->numGlyphs > 0 && (std::size_t(out->numGlyphs) + 1) * (out->longLoca ? 4 : 2) <= out->locaLen;
}

std::shared_ptr<const GlyfData> MapGlyf(const std::string& path, int index) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* map = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return nullptr;
  auto g = std::make_shared<GlyfData>();
  g->map = map;
  g->mapLen = std::size_t(st.st_size);
  if (!ReadGlyfTables(static_cast<const std::uint8_t*>(map), g->mapLen, index, g.get())) return nullptr;
  return g;
}

bool LoadSimpleGlyph(const GlyfData& g, unsigned glyph, FT_Outline* out) {
  OutlineRoom& w = t_room;
  SimpleHead head;
  if (!ReadSimpleHead(g, glyph, w, &head)) return false;
  const std::size_t n = head.n;
  const std::uint8_t* const flags = w.flags.data();
  char* const tags = w.tags.data();
  for (std::size_t i = 0; i < n; ++i) tags[i] = char(flags[i] & FT_CURVE_TAG_ON);
  FT_Vector* const v = w.points.data();
  const std::uint8_t* p = head.p;
  if (!ReadAxis<1, 4>(flags, n, head.shift, p, head.limit, [v](std::size_t i, FT_Pos c) { v[i].x = c; }) ||
      !ReadAxis<2, 5>(flags, n, 0, p, head.limit, [v](std::size_t i, FT_Pos c) { v[i].y = c; }))
    return false;
  *out = FT_Outline{};
  out->n_contours = short(head.contours);
  out->n_points = short(n);
  out->points = v;
  out->tags = tags;
  out->contours = w.contours.data();
  return true;
}

bool SimpleGlyphPoints(const GlyfData& g, unsigned glyph, std::int64_t ix, std::int64_t iy,
                       std::vector<Font::GlyphPoint>* out, std::size_t* written) {
  OutlineRoom& w = t_room;
  SimpleHead head;
  if (!ReadSimpleHead(g, glyph, w, &head)) return false;
  const std::size_t n = head.n;
  if (n > 0x7FFF) return false;  // more than the outline's count holds
  const std::uint8_t* const flags = w.flags.data();
  // Each contour of two points or more from an on-curve point: the walk
  // starts each at its first point and goes in the file's order.
  const short* const ends = w.contours.data();
  std::size_t first = 0;
  for (int c = 0; c < head.contours; ++c) {
    const std::size_t last = std::size_t(ends[c]);
    if (last == first || !(flags[first] & FT_CURVE_TAG_ON)) return false;
    first = last + 1;
  }
  if (out->size() < n) out->resize(n);
  Font::GlyphPoint* const o = out->data();
  for (std::size_t i = 0; i < n; ++i)
    o[i].kind = (flags[i] & FT_CURVE_TAG_ON) ? Font::kGlyphOn : Font::kGlyphOff;
  // Each coordinate's 16.16 product kept to its low 32 bits, as the walk
  // through whole steps keeps it (its integer part written); bits above them
  // set in `spill` where one did not fit.
  std::uint64_t spill = 0;
  auto whole = [&spill](FT_Pos c, std::int64_t k) {
    const std::int64_t v = std::int64_t(c) * k;
    spill |= std::uint64_t(v) + 0x80000000u;
    return std::int16_t(std::int32_t(std::uint32_t(std::uint64_t(v))) >> 16);
  };
  const std::uint8_t* p = head.p;
  if (!ReadAxis<1, 4>(flags, n, head.shift, p, head.limit,
                      [&](std::size_t i, FT_Pos c) { o[i].x = whole(c, ix); }) ||
      !ReadAxis<2, 5>(flags, n, 0, p, head.limit, [&](std::size_t i, FT_Pos c) { o[i].y = whole(c, iy); }))
    return false;
  if (spill >> 32) return false;
  first = 0;
  for (int c = 0; c < head.contours; ++c) {
    o[first].kind = Font::kGlyphStart;
    first = std::size_t(ends[c]) + 1;
  }
  *written = n;
  return true;
}

}  // namespace plat
