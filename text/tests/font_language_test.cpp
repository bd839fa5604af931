/*
 * Tests the language table loaded from ini text, the font source tables, writing and reading the
 * document font table, and glyph outlines from installed and mounted TrueType fonts. Outlines are
 * fetched both through the free functions and through the installed glyph source. UseIni reloads
 * g_Language from a scoped ini, and TearDown clears the three font tables and reloads, so each
 * test starts from the plain configuration whatever it changed. MemFile gives the file interface a
 * growable byte string with a position and switchable write and seek failures. Several tests
 * depend on fonts installed on the machine and fail or skip when those are absent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "model/pathpoints.h"
#include "model/segarray.h"
#include "model/tests/fakes.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/report.h"
#include "text/fontcatalog.h"
#include "text/glyphsource.h"
#include "text/language.h"
#include "text/tests/font_fixtures.h"

namespace {

// Restores the global tables after a test.
class LanguageTest : public ::testing::Test {
 protected:
  // Tables are cleared first, then the scoped ini is dropped before Load, so the table is read
  // from the normal ini again.
  void TearDown() override {
    g_FontCatalog.Clear();
    g_TtfFontTable.Clear();
    g_CftFontTable.Clear();
    ini_.reset();
    g_Language.Load();
  }
  void UseIni(const std::string& text) {
    // The scoped ini must exist before Load reads it.
    ini_ = std::make_unique<ScopedIni>(text);
    g_Language.Load();
  }
  std::unique_ptr<ScopedIni> ini_;
};

// A memory file through the file interface.
class MemFile : public CFileServices {
 public:
  std::uint64_t GetPosition() const override { return pos; }
  bool Seek(std::uint64_t p) override {
    if (failSeek) return false;
    pos = p;
    return true;
  }
  std::uint64_t GetLength() const override { return data.size(); }
  // At the end, a read returns only what is left; at or past the end it returns 0.
  std::size_t Read(void* b, std::size_t n) override {
    if (pos >= data.size()) return 0;
    n = std::min<std::size_t>(n, data.size() - pos);
    std::memcpy(b, data.data() + pos, n);
    pos += n;
    return n;
  }
  bool Write(const void* b, std::size_t n) override {
    if (failWrites) return false;
    // Writing past the end grows the data, and a gap before the position fills with zero bytes.
    if (data.size() < pos + n) data.resize(pos + n);
    std::memcpy(data.data() + pos, b, n);
    pos += n;
    return true;
  }
  std::string data;
  std::uint64_t pos = 0;
  bool failWrites = false, failSeek = false;
};

TEST_F(LanguageTest, WithoutLanguageSectionsEverySlotIsEmpty) {
  UseIni("[Other]\nx=1\n");
  EXPECT_EQ(g_Language.GetLastIndex(), 0);
  // All 30 slots read id 0xFF and have no name.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(g_Language.GetId(i), 0xFF);
    char name[20];
    EXPECT_FALSE(g_Language.GetName(i, name));
  }
  EXPECT_EQ(g_Language.FindId(0xFF), -1);
  // No id from 0 to 254 maps to a slot.
  for (int id = 0; id < 255; ++id) EXPECT_EQ(g_Language.FindId(std::uint8_t(id)), -1);
}

TEST_F(LanguageTest, SlotsIdsNamesAndTheLeadingRun) {
  UseIni(
      "[LANGUAGE0]\nID=134\nNAME=Simplified\n"
      "[LANGUAGE1]\nID=136\nNAME=Traditional\n"
      "[language2]\nID=0\nNAME=English\n"
      "[LANGUAGE3]\nID=134\nNAME=Again\n"
      "[LANGUAGE5]\nID=204\nNAME=Russian\n"
      "[LANGUAGE6]\nID=-1\nNAME=NoId\n");
  // The run of slots 0 to 3 is unbroken and ends at the missing slot 4. Section names match in any
  // case, as language2 shows.
  EXPECT_EQ(g_Language.GetLastIndex(), 3);
  EXPECT_EQ(g_Language.FindId(134), 0);  // the first slot wins
  EXPECT_EQ(g_Language.FindId(0), 2);
  EXPECT_EQ(g_Language.FindId(204), 5);  // named after an empty slot: kept
  EXPECT_EQ(g_Language.GetName(5), "Russian");
  // ID=-1 leaves slot 6 without an id.
  EXPECT_EQ(g_Language.GetId(6), 0xFF);
  EXPECT_EQ(g_Language.FindId(0xFF), -1);
  // Index 30 is beyond the slots and reads 0xFF.
  EXPECT_EQ(g_Language.GetId(30), 0xFF);
  EXPECT_EQ(g_Language.GetName(-1), "");
}

TEST_F(LanguageTest, LongNamesAreCutOnACharacterBoundary) {
  // 18 ASCII bytes and a GBK pair would cut the pair at 19 bytes.
  std::string gbk = plat::Utf8ToGbk("中文");
  UseIni("[LANGUAGE0]\nID=134\nNAME=ABCDEFGHIJKLMNOPQR" + gbk + "\n"
         "MountName0=0123456789012345678901234567890123456789\n");
  EXPECT_EQ(g_Language.GetName(0), "ABCDEFGHIJKLMNOPQR");
  std::string label;
  g_Language.GetMountName(0, 0, label);
  // The label joins the cut language name, the 40-byte mount name cut to 39 bytes, and Fonts.
  EXPECT_EQ(label, "ABCDEFGHIJKLMNOPQR012345678901234567890123456789012345678Fonts");
}

TEST_F(LanguageTest, MountNamesPathsAndCodes) {
  std::string longPath = "/" + std::string(150, 'p') + "/fonts";
  UseIni("[LANGUAGE2]\nID=129\nNAME=X\nMounts=2\nMountName1=Song\nMountPath1=" + longPath +
         "\nTTFMountPath=/ttf\n");
  std::string out;
  // Mount name and path return 0x0300 | id, the TTF path 0x0100 | id; for 129 those are 0x381 and
  // 0x181.
  EXPECT_EQ(g_Language.GetMountName(2, 1, out), 0x0300 | 129);
  EXPECT_EQ(out, "XSongFonts");
  EXPECT_EQ(g_Language.GetMountPath(2, 1, out), 0x0300 | 129);
  EXPECT_EQ(out, longPath);  // read whole
  EXPECT_EQ(g_Language.GetTtfMountPath(2, out), 0x0100 | 129);
  EXPECT_EQ(out, "/ttf");
  EXPECT_EQ(g_Language.GetMountCount(2), 2);
  // Slot 3 has no section, so it has no mounts.
  EXPECT_EQ(g_Language.GetMountCount(3), 0);
}

TEST_F(LanguageTest, FontSourcesOfTheNamedSlots) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\nMounts=1\nMountName0=Song\n"
         "[LANGUAGE1]\nID=0\nNAME=EN\n"
         "[LANGUAGE3]\nID=204\nNAME=RU\n");
  g_FontCatalog.AddEntry(0, 0, {"", "Face"});
  g_FontCatalog.AddEntry(1, 0, {"", "Arial"});
  g_TtfFontTable.AddEntry(0, 0, {"/a.ttf", "T"});
  g_FontCatalog.AddEntry(3, 0, {"", "Cyr"});  // after the first unnamed slot
  FakeListBox labels, codes;
  g_Language.FillFontSources(labels, codes);
  // Codes pack kind << 8 | id, so GB's three sources are 134, 256 + 134 = 390 and 512 + 134 = 646.
  // RU in slot 3 lies past the empty slot 2 and is not listed.
  EXPECT_EQ(labels.items, (std::vector<std::string>{"GBWinFonts  ", "GBTTFFonts  ", "GBSongFonts",
                                                    "ENWinFonts  "}));
  EXPECT_EQ(codes.items, (std::vector<std::string>{"134", "390", "646", "0"}));
  FakeListBox list;
  g_Language.ListLanguageFonts(134, list);
  ASSERT_EQ(list.items.size(), 3u);
  // Each item pads the label to 40 columns and then appends the id and kind.
  EXPECT_EQ(list.items[0], std::string("GBWinFonts") + std::string(30, ' ') + " -[134,0]");
  EXPECT_EQ(list.items[2].substr(40), " -[134,2]");
  FakeListBox none;
  g_Language.ListLanguageFonts(77, none);
  EXPECT_TRUE(none.items.empty());
  // Kind 1 searches the mounted TrueType table and kind 0 the installed catalog; kind 5 and slot
  // 31 give -1.
  EXPECT_EQ(g_Language.FindFontInSource(0, 1, "T"), 0);
  EXPECT_EQ(g_Language.FindFontInSource(0, 0, "T"), -1);
  EXPECT_EQ(g_Language.FindFontInSource(0, 5, "T"), -1);
  EXPECT_EQ(g_Language.FindFontInSource(31, 0, "Face"), -1);
}

TEST_F(LanguageTest, EmptyFontTableIsFourZeroBytes) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n");
  MemFile f;
  f.data = "xx";
  f.pos = 2;
  // Writing at position 2 keeps the earlier bytes and appends a zero record count of four bytes.
  ASSERT_EQ(g_Language.WriteToFile(f), 1);
  EXPECT_EQ(f.data, std::string("xx\0\0\0\0", 6));
  f.pos = 2;
  // An empty table reads back as no block.
  EXPECT_EQ(g_Language.ReadFromFile(f), 0u);
}

TEST_F(LanguageTest, FontTableRoundTrip) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n[LANGUAGE1]\nID=0\nNAME=EN\n[LANGUAGE2]\nID=204\nNAME=RU\n"
         "[LANGUAGE3]\nID=129\n");
  g_FontCatalog.AddEntry(0, 0, {"", "Song"});
  g_FontCatalog.AddEntry(0, 0, {"", "Hei"});
  g_FontCatalog.AddEntry(0, 0, {"", "Kai"});
  g_CftFontTable.MakeGroups(0, 1);
  g_CftFontTable.AddEntry(0, 1, {"/x/A.CFT", "Mine"});
  g_FontCatalog.AddEntry(2, 0, {"", "Cyr"});
  g_FontCatalog.AddEntry(3, 0, {"", "Beyond"});  // slot 3 is past the leading run
  MemFile f;
  f.data = "HEAD";
  f.pos = 4;
  ASSERT_EQ(g_Language.WriteToFile(f), 1);
  EXPECT_EQ(f.pos, f.data.size());
  const auto* d = reinterpret_cast<const std::uint8_t*>(f.data.data()) + 4;
  ASSERT_EQ(plat::GetU32(d), 3u * 14);
  // Records: (134, kind 0, 4 entries), (134, kind 3, 2), (204, kind 0, 2).
  EXPECT_EQ(plat::GetU32(d + 4), 160u);
  EXPECT_EQ(d[8], 134);
  EXPECT_EQ(d[9], 0);
  EXPECT_EQ(plat::GetU32(d + 10), 40u);
  EXPECT_EQ(plat::GetU32(d + 14), 4u + 4 + 42);  // absolute
  // Record 1's kind byte is 5 bytes into the second record; record 2's id is 4 bytes into the
  // third.
  EXPECT_EQ(d[4 + 14 + 5], 3);
  EXPECT_EQ(d[4 + 28 + 4], 204);
  // HEAD, the count, 42 bytes of records, then 160 + 80 + 80 bytes of names.
  EXPECT_EQ(f.data.size(), 4u + 4 + 42 + 160 + 80 + 80);

  f.pos = 4;
  plat::GlobalBlock block(g_Language.ReadFromFile(f));
  ASSERT_TRUE(block);
  plat::GlobalLockGuard g(block.get());
  FontTableRecord r;
  ASSERT_TRUE(GetFontTableRecord(g.bytes(), g.size(), 0, &r));
  // 46 = 4 + 42: offsets now count from the block's start and no longer include the 4-byte HEAD.
  EXPECT_EQ(r.offset, 46u);  // in the block now
  EXPECT_STREQ(reinterpret_cast<const char*>(g.bytes() + r.offset + 40), "Hei");
  ASSERT_TRUE(GetFontTableRecord(g.bytes(), g.size(), 1, &r));
  EXPECT_STREQ(reinterpret_cast<const char*>(g.bytes() + r.offset), "Mine");
  ASSERT_TRUE(GetFontTableRecord(g.bytes(), g.size(), 2, &r));
  EXPECT_STREQ(reinterpret_cast<const char*>(g.bytes() + r.offset), "Cyr");
  EXPECT_FALSE(GetFontTableRecord(g.bytes(), g.size(), 3, &r));
  // Names by language, kind and index.
  std::string name;
  EXPECT_TRUE(GetFontTableName(g.bytes(), g.size(), 134, 0, 2, &name));
  EXPECT_EQ(name, "Kai");
  EXPECT_TRUE(GetFontTableName(g.bytes(), g.size(), 134, 3, 0, &name));
  EXPECT_EQ(name, "Mine");
  EXPECT_FALSE(GetFontTableName(g.bytes(), g.size(), 134, 0, 3, &name));  // the empty last entry
  EXPECT_FALSE(GetFontTableName(g.bytes(), g.size(), 134, 0, 4, &name));  // past the list
  EXPECT_FALSE(GetFontTableName(g.bytes(), g.size(), 134, 1, 0, &name));
  // A font id of -1 converts to 65535 and falls past the list.
  EXPECT_FALSE(GetFontTableName(g.bytes(), g.size(), 204, 0, -1, &name));
  EXPECT_FALSE(GetFontTableName(g.bytes(), 60, 204, 0, 0, &name));  // cut block
}

TEST_F(LanguageTest, FailedWritesAreReported) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n");
  g_FontCatalog.AddEntry(0, 0, {"", "Song"});
  MemFile f;
  f.failWrites = true;
  // A failing write and a failing seek each make WriteToFile return 0.
  EXPECT_EQ(g_Language.WriteToFile(f), 0);
  MemFile s;
  s.failSeek = true;
  EXPECT_EQ(g_Language.WriteToFile(s), 0);
}

TEST_F(LanguageTest, HostileFontTablesAreBoundedByTheFile) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n");
  g_FontCatalog.AddEntry(0, 0, {"", "Song"});
  MemFile f;
  ASSERT_EQ(g_Language.WriteToFile(f), 1);
  const std::string good = f.data;
  auto read = [](const std::string& bytes) {
    MemFile m;
    m.data = bytes;
    return plat::GlobalBlock(g_Language.ReadFromFile(m));
  };
  // T not a multiple of 14, T past the file, sizes beyond the file.
  std::string bad = good;
  bad[0] = 13;
  EXPECT_FALSE(read(bad));
  bad = good;
  bad[0] = char(0xFF);
  bad[3] = 0x7F;
  EXPECT_FALSE(read(bad));
  bad = good;
  bad[4 + 3] = 0x7F;  // data size ~2 GB
  EXPECT_FALSE(read(bad));
  // An offset past the file leaves zeros.
  bad = good;
  // Changes the top byte of record 0's offset so it points past the file; the read still succeeds
  // and the names come back as zeros.
  bad[4 + 13] = 0x70;
  auto z = read(bad);
  ASSERT_TRUE(z);
  {
    plat::GlobalLockGuard g(z.get());
    // Byte 18 is the first name byte, just after the 4-byte count and one 14-byte record.
    EXPECT_EQ(g.bytes()[18], 0);
  }
  // Every truncation and every single-byte change is read without checking the result; these reads
  // only have to finish without failing the process.
  for (std::size_t n = 0; n < good.size(); ++n) read(good.substr(0, n));
  for (std::size_t i = 0; i < good.size(); ++i)
    for (int v : {0x00, 0x0E, 0x80, 0xFF}) {
      bad = good;
      bad[i] = char(v);
      read(bad);
    }
}

TEST_F(LanguageTest, SourceTables) {
  CFontSourceTable& t = g_TtfFontTable;
  // Group 1 needs group 0 first, and a group can only be added one past the last.
  EXPECT_FALSE(t.AddEntry(0, 1, {"p", "n"}));  // no group 0 yet
  EXPECT_TRUE(t.AddEntry(0, 0, {"p", "n"}));
  EXPECT_FALSE(t.AddEntry(0, 2, {"p", "n"}));
  EXPECT_TRUE(t.AddEntry(0, 1, {"q", "m"}));
  EXPECT_EQ(t.GetGroupCount(0), 2);
  EXPECT_EQ(t.GetGroupCount(30), 0);
  EXPECT_FALSE(t.AddEntry(30, 0, {"", ""}));
  std::string s = "junk";
  // A failed lookup still clears the output string.
  EXPECT_FALSE(t.GetEntryName(0, 0, 1, s));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(t.GetEntryPath(0, 1, 0, s));
  EXPECT_EQ(s, "q");
  EXPECT_EQ(t.FindEntry(0, 1, "m"), 0);
  // Names match case-sensitively.
  EXPECT_EQ(t.FindEntry(0, 1, "M"), -1);
  // Three names at width 40 and one cut on a character boundary.
  t.AddEntry(5, 0, {"", "A"});
  // 38 bytes plus a two-byte character leave no room for a terminator in 40, so the whole pair is
  // dropped.
  t.AddEntry(5, 0, {"", std::string(38, 'x') + "\xD6\xD0"});
  t.AddEntry(5, 0, {"", "C"});
  plat::GlobalBlock list(t.GetNameList(5, 0, 40));
  // Three names plus an empty closing entry: 4 x 40 bytes.
  ASSERT_EQ(list.size(), 160u);
  plat::GlobalLockGuard g(list.get());
  EXPECT_STREQ(reinterpret_cast<const char*>(g.bytes() + 40), std::string(38, 'x').c_str());
  EXPECT_STREQ(reinterpret_cast<const char*>(g.bytes() + 80), "C");
  for (int i = 120; i < 160; ++i) EXPECT_EQ(g.bytes()[i], 0);
  // Group 6 has no entries, so no block is made.
  EXPECT_EQ(t.GetNameList(6, 0, 40), 0u);
  t.Clear();
  EXPECT_EQ(t.GetGroupCount(0), 0);
}

TEST_F(LanguageTest, InstalledFontsAreFiledByCharacterSet) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n[LANGUAGE1]\nID=136\nNAME=BIG5\n"
         "[LANGUAGE2]\nID=0\nNAME=EN\n[LANGUAGE3]\nID=204\nNAME=RU\n");
  g_FontCatalog.EnumWindowsFonts();
  // Installed fonts are filed by character set, so the Latin face appears under both EN and RU but
  // not under GB.
  EXPECT_GE(g_FontCatalog.FindEntry(0, 0, plat::Utf8ToGbk("文鼎ＰＬ简报宋")), 0);
  EXPECT_GE(g_FontCatalog.FindEntry(1, 0, "AR PL Mingti2L Big5"), 0);
  EXPECT_GE(g_FontCatalog.FindEntry(2, 0, "DejaVu Sans"), 0);
  EXPECT_GE(g_FontCatalog.FindEntry(3, 0, "DejaVu Sans"), 0);
  EXPECT_EQ(g_FontCatalog.FindEntry(0, 0, "DejaVu Sans"), -1);
  for (int slot = 0; slot < 4; ++slot)
    for (int i = 0; i < g_FontCatalog.GetEntryCount(slot, 0); ++i) {
      std::string name;
      g_FontCatalog.GetEntryName(slot, 0, i, name);
      // Read as unsigned, so GBK lead bytes count as above 'A'; no listed name starts with a lower
      // byte.
      EXPECT_GE(static_cast<unsigned char>(name[0]), 'A') << name;
    }
}

TEST_F(LanguageTest, InstalledFontOutlinesInThe1024Frame) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n[LANGUAGE1]\nID=0\nNAME=EN\n");
  g_FontCatalog.EnumWindowsFonts();
  int song = g_FontCatalog.FindEntry(0, 0, plat::Utf8ToGbk("文鼎ＰＬ简报宋"));
  ASSERT_GE(song, 0);
  auto yi = GetTrueTypeGlyphOutline(134, song, 0xD2BB);  // 一
  ASSERT_TRUE(yi);
  auto pts = PointsOf(*yi);
  // Contours open with 0x11 and close with 0x41, and the list ends with PP_END.
  EXPECT_EQ(pts[0].flags, 0x11);
  EXPECT_EQ(pts.back().flags, PP_END);
  EXPECT_EQ(pts[pts.size() - 2].flags, 0x41);
  for (const Pt& p : pts) {
    if (p.flags == PP_END) continue;
    // Points stay near the 1024 em, allowing a little overshoot.
    EXPECT_GE(p.x, -50.0f);
    EXPECT_LE(p.x, 1100.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.y, 1100.0f);
  }
  // A matrix is applied after the frame.
  CMatrix3 shift(1, 0, 0, 1, 5000, 0);
  auto moved = GetTrueTypeGlyphOutline(134, song, 0xD2BB, &shift);
  ASSERT_TRUE(moved);
  // The matrix shifts the first point by exactly 5000.
  EXPECT_EQ(PointsOf(*moved)[0].x, pts[0].x + 5000.0f);
  // Latin letters sit on the 800 baseline.
  int dejavu = g_FontCatalog.FindEntry(1, 0, "DejaVu Sans");
  ASSERT_GE(dejavu, 0);
  auto l = GetTrueTypeGlyphOutline(0, dejavu, 'L');
  ASSERT_TRUE(l);
  float maxY = 0;
  for (const Pt& p : PointsOf(*l))
    if (p.flags != PP_END) maxY = std::max(maxY, p.y);
  EXPECT_EQ(maxY, 800.0f);
  g_FontCatalog.descent = 0.25f;
  auto lower = GetTrueTypeGlyphOutline(0, dejavu, 'L');
  // Restored before the assert so an early return leaves the catalog as other tests expect.
  g_FontCatalog.descent = 0.2f;
  ASSERT_TRUE(lower);
  // Raising descent from 0.2 to 0.25 lowers the base line by 0.05 x 1000 = 50 units.
  EXPECT_EQ(PointsOf(*lower)[0].y, PointsOf(*l)[0].y - 50.0f);
  plat::GLYPHMETRICS gm;
  g_FontCatalog.GetGlyphMetrics(0, dejavu, 'L', &gm);
  EXPECT_GT(gm.gmBlackBoxX, 0u);
  EXPECT_GT(gm.gmCellIncX, 0);
  g_FontCatalog.GetGlyphMetrics(0, 999, 'L', &gm);
  // An unknown font id leaves zero metrics.
  EXPECT_EQ(gm.gmBlackBoxX, 0u);
  // No such font: null; a blank glyph beeps and gives null.
  plat::RecordingSink sink;
  plat::ScopedReportSink scope(&sink);
  EXPECT_FALSE(GetTrueTypeGlyphOutline(0, 999, 'L'));
  EXPECT_FALSE(GetTrueTypeGlyphOutline(0, dejavu, ' '));
  // Only the blank glyph beeps; the missing font does not.
  EXPECT_EQ(sink.beeps.size(), 1u);
  {
    // Fetched ahead of the drawing, which tells.
    QuietGlyphFetches quiet;
    EXPECT_FALSE(GetTrueTypeGlyphOutline(0, dejavu, ' '));
  }
  // Still one beep, since the quiet scope silenced the second blank glyph.
  EXPECT_EQ(sink.beeps.size(), 1u);
}

// The kept glyphs come from GetSharedOutline: for the installed fonts built
// in the shared block itself, the same list as GetOutline's in every field;
// for another source its GetOutline's.
TEST_F(LanguageTest, SharedOutlineIsTheOutline) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n[LANGUAGE1]\nID=0\nNAME=EN\n");
  g_FontCatalog.EnumWindowsFonts();
  const int song = g_FontCatalog.FindEntry(0, 0, plat::Utf8ToGbk("文鼎ＰＬ简报宋"));
  const int dejavu = g_FontCatalog.FindEntry(1, 0, "DejaVu Sans");
  ASSERT_GE(song, 0);
  ASSERT_GE(dejavu, 0);
  auto same = [](const CPathPointList& a, const CPathPointList& b) {
    plat::GlobalLockGuard ga(a.points), gb(b.points);
    // Compares the point block's bytes first, then every other field.
    if (!ga || !gb || ga.size() != gb.size() || std::memcmp(ga.bytes(), gb.bytes(), ga.size()) != 0) return false;
    return a.count == b.count && a.capacity == b.capacity && a.hasBounds == b.hasBounds &&
           std::memcmp(&a.bounds, &b.bounds, sizeof a.bounds) == 0 &&
           std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix) == 0;
  };
  CGlyphSource& fonts = GetGlyphSource();
  struct Case {
    std::uint8_t language;
    int font;
    std::uint16_t code;
    bool made;
  };
  const Case cases[] = {
      {134, song, 0xD2BB, true},   // 一
      {134, song, 0xB9FA, true},   // 国
      {0, dejavu, 'g', true},      // a single-byte glyph of curves
      {0, dejavu, ' ', false},     // blank
      {0, 999, 'L', false},        // no such font
  };
  plat::RecordingSink sink;
  plat::ScopedReportSink scope(&sink);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int slot = fonts.FindSlot(c.language);
    ASSERT_GE(slot, 0);
    std::unique_ptr<CPathPointList> own = fonts.GetOutline(0, c.language, slot, std::uint16_t(c.font), c.code);
    std::shared_ptr<const CPathPointList> shared =
        fonts.GetSharedOutline(0, c.language, slot, std::uint16_t(c.font), c.code);
    // Both calls must agree on whether the glyph exists.
    ASSERT_EQ(bool(own), c.made);
    ASSERT_EQ(bool(shared), c.made);
    if (c.made) EXPECT_TRUE(same(*own, *shared));
  }
  // Both beeped for the blank glyph alike.
  EXPECT_EQ(sink.beeps.size(), 2u);
  // A source of its own: its GetOutline's list.
  struct OneGlyph : CGlyphSource {
    int FindSlot(std::uint8_t) override { return 0; }
    std::unique_ptr<CPathPointList> GetOutline(std::uint8_t, std::uint8_t, int, std::uint16_t, std::uint16_t) override {
      auto l = std::make_unique<CPathPointList>();
      l->AddPoint(PathPoint{1.0f, 2.0f, 0x11});
      l->AddPoint(PathPoint{30.0f, 2.0f, 0x41});
      l->EndPoints();
      return l;
    }
    bool GetMetrics(std::uint8_t, std::uint16_t, std::uint16_t, GlyphMetrics&) override { return false; }
  } one;
  // OneGlyph keeps the base GetSharedOutline, which wraps its GetOutline.
  auto shared = one.GetSharedOutline(0, 0, 0, 0, 'A');
  ASSERT_TRUE(shared);
  EXPECT_TRUE(same(*one.GetOutline(0, 0, 0, 0, 'A'), *shared));
}

TEST_F(LanguageTest, MountedTrueTypeFilesInThe1024Frame) {
  TempDir dir;
  std::filesystem::copy_file("/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf",
                             dir / "gbsn00lp.ttf");
  std::filesystem::create_directories(dir / "empty");
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\nTTFMountPath=" + dir.path() + "\n"
         "[LANGUAGE1]\nID=136\nNAME=BIG5\nTTFMountPath=" + (dir / "empty") + "\n"
         "[LANGUAGE2]\nID=0\nNAME=EN\nTTFMountPath=" + dir.path() + "\n");
  // The empty folder of slot 1 does not stop the scan of slot 2.
  EXPECT_EQ(g_TtfFontTable.ScanTtfMounts(), 0);
  ASSERT_EQ(g_TtfFontTable.GetEntryCount(0, 0), 1);
  EXPECT_EQ(g_TtfFontTable.GetEntryCount(2, 0), 1);
  std::string name;
  g_TtfFontTable.GetEntryName(0, 0, 0, name);
  EXPECT_EQ(plat::GbkToUtf8(name), "文鼎ＰＬ简报宋");
  auto g = g_TtfFontTable.GetGlyph(0, 0, 0xD2BB);
  ASSERT_TRUE(g);
  g->ApplyTransform();
  for (const Pt& p : PointsOf(*g)) {
    if (p.flags == PP_END) continue;
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LE(p.x, 1100.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.y, 1100.0f);
  }
  // Font 1 of slot 0 and slot 1's empty folder both give no glyph.
  EXPECT_FALSE(g_TtfFontTable.GetGlyph(0, 1, 0xD2BB));
  EXPECT_FALSE(g_TtfFontTable.GetGlyph(1, 0, 0xD2BB));
}

TEST_F(LanguageTest, NoTrueTypeFoldersScanToAnEmptySource) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n");
  // With no TrueType folder the scan returns 1 and makes no groups.
  EXPECT_EQ(g_TtfFontTable.ScanTtfMounts(), 1);
  EXPECT_EQ(g_TtfFontTable.GetGroupCount(0), 0);
}

}  // namespace

// Glyphs fetched from several threads at once, each thread going through the
// installed faces of four character sets in its own order (more fonts than
// are kept, so fonts are made and dropped while other threads draw on them):
// the same records and bounds as fetched one by one, also by threads reading
// faces of their own.
TEST_F(LanguageTest, InstalledFontGlyphsFetchedFromSeveralThreadsAlike) {
  UseIni("[LANGUAGE0]\nID=0\nNAME=EN\n[LANGUAGE1]\nID=204\nNAME=RU\n"
         "[LANGUAGE2]\nID=238\nNAME=EE\n[LANGUAGE3]\nID=161\nNAME=EL\n");
  g_FontCatalog.EnumWindowsFonts();
  struct Entry {
    std::uint8_t language;
    int index;
  };
  std::vector<Entry> fonts;
  for (int slot = 0; slot < 4; ++slot)
    for (int i = 0; i < g_FontCatalog.GetEntryCount(slot, 0); ++i)
      fonts.push_back({std::uint8_t(g_Language.GetId(slot)), i});
  if (fonts.size() < 2) GTEST_SKIP() << "fewer than two faces installed";
  // The compared bytes are the point records, then the bounds and hasBounds; a null list compares
  // as empty.
  auto bytes = [](const CPathPointList* l) {
    std::vector<std::uint8_t> b;
    if (!l) return b;
    plat::GlobalLockGuard g(l->points);
    b.assign(g.bytes(), g.bytes() + g.size());
    const auto* box = reinterpret_cast<const std::uint8_t*>(&l->bounds);
    b.insert(b.end(), box, box + sizeof l->bounds);
    b.push_back(l->hasBounds);
    return b;
  };
  const std::string codes = "AgQ&8@";
  std::vector<std::vector<std::uint8_t>> want;
  for (const Entry& f : fonts)
    for (char c : codes) want.push_back(bytes(GetTrueTypeGlyphOutline(f.language, f.index, std::uint8_t(c)).get()));
  const std::size_t n = fonts.size();
  std::atomic<int> differ{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Two threads on faces of their own.
      std::optional<plat::Font::OwnFaces> own;
      // Threads 2 and 3 hold faces of their own for their whole run.
      if (t >= 2) own.emplace();
      for (int round = 0; round < 4; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
          // Odd threads walk the faces backwards, even threads forwards from an offset of 3t; with
          // n = 10, thread 2 starts at face 6.
          const std::size_t f = (t % 2 ? n - 1 - k : k + t * 3) % n;
          for (std::size_t i = 0; i < codes.size(); ++i) {
            const std::uint8_t c = std::uint8_t(codes[i]);
            plat::GLYPHMETRICS gm;
            // Metrics are fetched between outlines so those calls interleave too; their results
            // are not checked.
            g_FontCatalog.GetGlyphMetrics(fonts[f].language, fonts[f].index, c, &gm);
            if (bytes(GetTrueTypeGlyphOutline(fonts[f].language, fonts[f].index, c).get()) !=
                want[f * codes.size() + i])
              ++differ;
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // Every thread's mismatches count into the one atomic.
  EXPECT_EQ(differ.load(), 0);
}

// A glyph's list as the list's own AddPoint builds it from the native
// outline: each contour from its start (0x11) through its curves (a
// quadratic spline raised to cubic pieces, integer parts of the points) back
// to its start (0x41), y flipped about the base line, then through the
// matrix; records, counts, block and bounds alike.
TEST_F(LanguageTest, InstalledFontGlyphsAsTheListsOwnAddPointBuildsThem) {
  UseIni("[LANGUAGE0]\nID=134\nNAME=GB\n[LANGUAGE1]\nID=0\nNAME=EN\n");
  g_FontCatalog.EnumWindowsFonts();
  const std::string songName = plat::Utf8ToGbk("文鼎ＰＬ简报宋");
  const int song = g_FontCatalog.FindEntry(0, 0, songName);
  const int dejavu = g_FontCatalog.FindEntry(1, 0, "DejaVu Sans");
  ASSERT_GE(song, 0);
  ASSERT_GE(dejavu, 0);
  // Reference fonts at a 1024 em; the Latin one is scaled by the catalog's scaleX percentage.
  auto gb = CFontCatalog::CreateCatalogFont(134, songName, -1024);
  auto latin = CFontCatalog::CreateCatalogFont(0, "DejaVu Sans", -(1024 * g_FontCatalog.scaleX / 100));
  // A rotation built on a 3-4-5 triangle plus a shift, to check that the matrix is applied after
  // the y flip.
  const CMatrix3 turn(0.8f, 0.6f, -0.6f, 0.8f, 100.0f, -50.0f);
  plat::RecordingSink sink;
  plat::ScopedReportSink scope(&sink);
  auto expected = [&](const plat::Font& font, unsigned code, const CMatrix3* m) {
    auto list = std::make_unique<CPathPointList>();
    const plat::MAT2 id = plat::IdentityMat2();
    plat::GLYPHMETRICS gm;
    const plat::DWORD n = font.GetGlyphOutline(code, plat::GGO_NATIVE, &gm, 0, nullptr, &id);
    // An error or an empty outline means the function under test must also return null.
    if (n == plat::GDI_ERROR || n == 0) return std::unique_ptr<CPathPointList>();
    std::vector<unsigned char> buf(n);
    font.GetGlyphOutline(code, plat::GGO_NATIVE, &gm, n, buf.data(), &id);
    std::vector<plat::NativeContour> contours;
    EXPECT_TRUE(plat::ParseNativeOutline(buf.data(), n, &contours));
    // Single-byte codes use base (1 - descent) x 1000, which is 800 at descent 0.2; two-byte codes
    // use 1000.
    const float base = code < 256 ? (1.0f - g_FontCatalog.descent) * 1000.0f : 1000.0f;
    auto put = [&](float x, float y, std::uint8_t flags) {
      // y is flipped about the base line before the matrix is applied.
      PathPoint p{x, base - y, flags};
      if (m) m->TransformPathPoint(p);
      list->AddPoint(p);
    };
    for (const plat::NativeContour& c : contours) {
      float px = c.start.x.value, py = c.start.y.value;
      put(px, py, 0x11);
      for (const plat::NativeCurve& cv : c.curves) {
        const auto& q = cv.points;
        if (cv.type != plat::TT_PRIM_QSPLINE) {
          // Records other than splines are straight lines, so each point becomes an on-curve 0x01
          // point.
          for (const plat::POINTFX& p : q) put(px = p.x.value, py = p.y.value, 0x01);
          continue;
        }
        for (std::size_t i = 0; i + 1 < q.size(); ++i) {
          const float bx = q[i].x.value, by = q[i].y.value;
          float ex = q[i + 1].x.value, ey = q[i + 1].y.value;
          // Between two off-curve points the implied on-curve point is their midpoint; the last
          // pair ends at the real end point.
          if (i + 2 < q.size()) ex = (bx + ex) / 2.0f, ey = (by + ey) / 2.0f;
          // Raising a quadratic to a cubic puts the two controls two-thirds of the way toward the
          // quadratic control; from 0 via 3 to 6 they are 2 and 4.
          put((px + 2.0f * bx) / 3.0f, (py + 2.0f * by) / 3.0f, 0x00);
          put((ex + 2.0f * bx) / 3.0f, (ey + 2.0f * by) / 3.0f, 0x00);
          put(px = ex, py = ey, 0x01);
        }
      }
      // Each contour closes back at its start with 0x41.
      put(c.start.x.value, c.start.y.value, 0x41);
    }
    list->AddPoint(PathPoint{0.0f, 0.0f, PP_END});
    return list;
  };
  auto same = [](const CPathPointList& a, const CPathPointList& b) {
    if (a.count != b.count || a.capacity != b.capacity || a.hasBounds != b.hasBounds ||
        std::memcmp(&a.bounds, &b.bounds, sizeof a.bounds) != 0)
      return false;
    plat::GlobalLockGuard ga(a.points), gb(b.points);
    return ga.size() == gb.size() && std::memcmp(ga.bytes(), gb.bytes(), ga.size()) == 0;
  };
  std::vector<unsigned> gbCodes, latinCodes;
  // Every code of the two-byte rows 0xB0 to 0xF7, and Latin codes 33 to 255.
  for (unsigned lead = 0xB0; lead <= 0xF7; ++lead)
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) gbCodes.push_back(lead << 8 | trail);
  for (unsigned c = 33; c < 256; ++c) latinCodes.push_back(c);
  struct Run {
    std::uint8_t language;
    int index;
    const plat::Font* font;
    const std::vector<unsigned>* codes;
  } runs[] = {{134, song, gb.get(), &gbCodes}, {0, dejavu, latin.get(), &latinCodes}};
  int checked = 0;
  for (const Run& run : runs) {
    for (unsigned code : *run.codes) {
      for (const CMatrix3* m : {static_cast<const CMatrix3*>(nullptr), &turn}) {
        auto got = GetTrueTypeGlyphOutline(run.language, run.index, code, m);
        auto want = expected(*run.font, code, m);
        ASSERT_EQ(bool(got), bool(want)) << std::hex << code;
        if (!got) continue;
        ASSERT_TRUE(same(*got, *want)) << std::hex << code << (m ? " turned" : "");
        ++checked;
      }
    }
  }
  // Of at most (6768 + 223) x 2 = 13982 code and matrix pairs, more than 13500 must produce a
  // glyph and match.
  EXPECT_GT(checked, 13500);
}
