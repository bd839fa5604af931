/*
 * Checks how CTextAttr gets its values: defaults read from a user profile and a settings file, a
 * start with every byte zero, language pairs set from a language id or a locale, field-by-field
 * Assign, and the running attributes GetRunningTextAttr collects from a line arrangement's items
 * up to an index. The fixture gives each test a fresh temporary directory and points the profile
 * environment variable, the app profile and the settings file at it. TearDown puts the previous
 * profile back before deleting the directory, so values written by one test never reach another.
 */
#include "text/textattr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "model/settings.h"
#include "platform/profile.h"
#include "text/arrange.h"
#include "text/boxarray.h"
#include "text/tests/text_fixtures.h"

namespace {

class TextAttrDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tindrel-attr-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of the buffer in place, so the string itself becomes
    // the created directory's path; a failure stops the test here.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // The trailing slash lets file names be appended by plain concatenation.
    dir = tmpl + "/";
    ::setenv("TINDREL_PROFILE_DIR", dir.c_str(), 1);
    // SetAppProfile hands back the profile it replaces, which TearDown restores.
    before = plat::SetAppProfile(&app);
    ini.SetPath(dir + "VORLAN98.INI");
  }
  void TearDown() override {
    // Restored first, so nothing still points at the directory removed below.
    plat::SetAppProfile(before);
    ::unsetenv("TINDREL_PROFILE_DIR");
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  plat::UserProfile app{"VorlanSoft", "TextTest"};
  plat::UserProfile* before = nullptr;
  CIniFile ini;
};

}  // namespace

TEST_F(TextAttrDefaults, FromTheProfileAndTheSettingsFile) {
  CProfile profile;
  ASSERT_TRUE(profile.WriteFloat("SystemParam", "FontSizeX", 12.5f));  // names ignore case
  ASSERT_TRUE(profile.WriteFloat("SystemParam", "FONTANGLE", 30.0f));
  ASSERT_TRUE(profile.WriteFloat("SystemParam", "FontSkewX", 5.0f));
  ASSERT_TRUE(profile.WriteFloat("SystemParam", "FONTSKEWY", -5.0f));
  ASSERT_TRUE(profile.WriteFloat("SystemParam", "LineGaps", 2.0f));
  ASSERT_TRUE(profile.WriteFloat("SystemParam", "BoxGaps", 1.0f));
  ASSERT_TRUE(profile.WriteInt("SystemParam", "TMState", 6));
  // Language1 gives slot 1 both a type and an id, so both are expected to change.
  ASSERT_TRUE(ini.WriteInt("Language1", "DefaultType", 2));
  ASSERT_TRUE(ini.WriteInt("Language1", "DefaultID", 7));
  ASSERT_TRUE(ini.WriteInt("Language2", "DefaultType", 1));  // no id: the id stays
  ASSERT_TRUE(ini.WriteInt("Language3", "DefaultID", 9));    // no type: not read

  // Slots 2 and 3 and the mode are preset, so the expectations show which values the load
  // overwrites and which it keeps.
  CTextAttr a;
  a.fontType[2] = 0;
  a.fontId[2] = 44;
  a.fontType[3] = 5;
  a.fontId[3] = 55;
  a.mode = 9;
  // No FontSizeY is written, so sizeY takes the fallback 40; locale 1041 yields double-byte 128
  // and single-byte 0, the same pair the locale table in the Languages test expects.
  EXPECT_TRUE(a.LoadDefaults(profile, ini, 1041));
  EXPECT_EQ(a.sizeX, 12.5f);
  EXPECT_EQ(a.sizeY, 40.0f);
  EXPECT_EQ(a.fontType[1], 2);
  EXPECT_EQ(a.fontId[1], 7);
  EXPECT_EQ(a.fontType[2], 1);
  EXPECT_EQ(a.fontId[2], 44);
  EXPECT_EQ(a.fontType[3], 5);
  EXPECT_EQ(a.fontId[3], 55);
  EXPECT_EQ(a.angle, 30.0f);
  EXPECT_EQ(a.skewX, 5.0f);
  EXPECT_EQ(a.skewY, -5.0f);
  EXPECT_EQ(a.lineGap, 2.0f);
  EXPECT_EQ(a.boxGap, 1.0f);
  EXPECT_EQ(a.tmState, 6);
  // The preset mode 9 is cleared by the load.
  EXPECT_EQ(a.mode, 0);
  EXPECT_EQ(a.doubleByteLanguage, 128);
  EXPECT_EQ(a.singleByteLanguage, 0);
}

TEST_F(TextAttrDefaults, SizesThatCannotBeUsedGive40) {
  CProfile profile;
  // Zero, negative, NaN, infinite and non-numeric sizes all fall back to 40; each pass overwrites
  // the same two entries, and the result of LoadDefaults is not checked.
  for (const char* text : {"0", "-3", "nan", "inf", "abc"}) {
    ASSERT_TRUE(profile.WriteString("SystemParam", "FONTSIZEX", text));
    ASSERT_TRUE(profile.WriteString("SystemParam", "FONTSIZEY", text));
    CTextAttr a;
    a.LoadDefaults(profile, ini, 2052);
    EXPECT_EQ(a.sizeX, 40.0f) << text;
    EXPECT_EQ(a.sizeY, 40.0f) << text;
  }
}

TEST(TextAttr, StartsZeroed) {
  const CTextAttr a;
  // Every byte is read through unsigned char, padding included, so a constructor that set only the
  // named fields would fail here.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&a);
  for (std::size_t i = 0; i < sizeof a; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(TextAttr, Languages) {
  struct Case {
    std::uint8_t id;
    std::uint8_t doubleByte, singleByte;
  };
  // Starting from double-byte 136, single-byte 204.
  const Case set[] = {{128, 128, 204}, {129, 129, 204}, {134, 134, 204}, {136, 136, 204},
                      {133, 134, 204}, {204, 136, 204}, {222, 136, 222}, {0, 136, 0},
                      {130, 136, 0},   {255, 136, 0}};
  // Traced from the table: 128, 129, 134 and 136 replace the double-byte language, 133 is taken as
  // 134, 204 and 222 replace the single-byte language, and 0, 130 and 255 clear the single-byte
  // language while the double-byte one stays; each call returns 1.
  for (const Case& c : set) {
    CTextAttr a;
    a.doubleByteLanguage = 136;
    a.singleByteLanguage = 204;
    EXPECT_EQ(a.SetLanguage(c.id), 1);
    EXPECT_EQ(a.doubleByteLanguage, c.doubleByte) << int(c.id);
    EXPECT_EQ(a.singleByteLanguage, c.singleByte) << int(c.id);
  }
  struct Locale {
    std::uint32_t id;
    std::uint8_t doubleByte, singleByte;
  };
  const Locale locales[] = {{1028, 136, 0}, {3076, 136, 0},     {4100, 136, 0},
                            {1041, 128, 0}, {1042, 129, 0},     {2066, 129, 0},
                            {2052, 134, 0}, {1049, 134, 204},   {1054, 134, 222},
                            {1033, 134, 0}, {0x10404, 136, 0}};  // high bits ignored
  // Both fields start at 1, so every case has to write both; 0x10404 gives the same pair as 1028
  // because its low 16 bits are 0x0404.
  for (const Locale& l : locales) {
    CTextAttr a;
    a.doubleByteLanguage = 1;
    a.singleByteLanguage = 1;
    EXPECT_EQ(a.SetLanguageFromLocale(l.id), 1);
    EXPECT_EQ(a.doubleByteLanguage, l.doubleByte) << l.id;
    EXPECT_EQ(a.singleByteLanguage, l.singleByte) << l.id;
  }
  CTextAttr a = TestAttr(3.0f);
  a.angle = 4.0f;
  a.currentFont = 0x186;
  CTextAttr b;
  b.Assign(a);
  // Field by field: the bytes between fields are no part of the copy.
  auto fields = [](const CTextAttr& t) {
    // The arrays become vectors so that the tuple compares their contents with ==.
    return std::tuple(t.sizeX, t.sizeY, t.doubleByteLanguage, t.singleByteLanguage,
                      std::vector<std::uint8_t>(std::begin(t.fontType), std::end(t.fontType)),
                      std::vector<std::uint16_t>(std::begin(t.fontId), std::end(t.fontId)), t.tmState, t.mode,
                      t.indentLevel, t.lineGap, t.boxGap, t.angle, t.skewX, t.skewY, t.currentFont);
  };
  EXPECT_EQ(fields(a), fields(b));
  EXPECT_EQ(b.angle, 4.0f);
  EXPECT_EQ(b.currentFont, 0x186);
}

TEST(TextAttr, RunningAttributesWalkEveryItemBeforeN) {
  StubGlyphSource glyphs;
  CBoxArray items;
  CMatrix3 m;
  CLineArrange arrange(10.0f, 20.0f, 200.0f, 300.0f, &m, &items);
  CTextAttr attr = TestAttr();
  // The items are a line gap, 'a', a box gap, an indent, codes 16, 4 and 512, then 'b'.
  items.Add(CBoxCode::MakeGap(BOXC_LINE_GAP, 2.0f));
  items.Add(std::make_unique<CBoxChar>(std::uint16_t('a'), attr));
  items.Add(CBoxCode::MakeGap(BOXC_BOX_GAP, 1.5f));  // after the first character
  items.Add(std::make_unique<CBoxCode>(BOXC_INDENT, 0u));
  items.Add(std::make_unique<CBoxCode>(16, 0u));
  items.Add(std::make_unique<CBoxCode>(4, 0u));
  items.Add(std::make_unique<CBoxCode>(512, 0u, 1u));
  items.Add(std::make_unique<CBoxChar>(std::uint16_t('b'), attr));

  float extent = 0, start = 0;
  // Walking no items leaves the zeroed attributes and puts the start at the arrangement's second
  // argument, 20.
  std::unique_ptr<CTextAttr> none(GetRunningTextAttr(&arrange, 0, &extent, &start));
  EXPECT_EQ(start, 20.0f);
  EXPECT_EQ(none->sizeX, 0.0f);
  EXPECT_EQ(none->mode, 0);

  // An index past the end walks every item, and extent may be null; the expected mode 516 is 4 |
  // 512, so code 16 leaves it unchanged, and the one indent item gives level 1.
  std::unique_ptr<CTextAttr> all(GetRunningTextAttr(&arrange, 100, nullptr, &start));
  EXPECT_EQ(all->lineGap, 2.0f);
  EXPECT_EQ(all->boxGap, 1.5f);
  EXPECT_EQ(all->indentLevel, 1);
  EXPECT_EQ(all->mode, 4 | 512);

  // Lines: the extent of the last line, its first character counted.
  CBoxChar* a = items.CharAt(1);
  CBoxChar* b = items.CharAt(7);
  // With a ending the first line at y 50, the last line holds only b; the expected start 52 and
  // extent 32 exceed a.y and b.sizeY by 2.0, the line gap walked in.
  a->y = 50.0f;
  a->flags = BOXF_LINE_END;
  b->y = 62.0f;
  b->sizeY = 30.0f;
  std::unique_ptr<CTextAttr> lines(GetRunningTextAttr(&arrange, 8, &extent, &start));
  EXPECT_EQ(start, 52.0f);
  EXPECT_EQ(extent, 32.0f);

  // Columns: variant 3 starts at the right edge and steps left.
  arrange.kind = 3;
  // Here the expected start 178 is a.x 180 less the same 2.0.
  a->x = 180.0f;
  b->x = 160.0f;
  std::unique_ptr<CTextAttr> cols(GetRunningTextAttr(&arrange, 8, &extent, &start));
  EXPECT_EQ(start, 178.0f);
  EXPECT_EQ(extent, 30.0f);  // single-byte: its size y across the column
  arrange.kind = 2;
  // Kind 2 with no items walked starts at the first argument, 10.
  std::unique_ptr<CTextAttr> first(GetRunningTextAttr(&arrange, 0, &extent, &start));
  EXPECT_EQ(start, 10.0f);
}
