/*
 * Tests the path layer that maps Windows drive paths onto the folder named by TINDREL_DRIVE_ROOT
 * (else HOME), finds and lists files in any ASCII letter case, matches wildcard patterns and
 * reports the program's own folder. The fixture builds a small Fonts tree in a temporary folder
 * and points the drive root at it before each test, so every expected path is built from
 * dir.path().
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/tests/temp_dir.h"

using namespace plat;

namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sub.cft is a folder whose name fits *.cft, so it shows up only in a listing that passes
    // true.
    std::filesystem::create_directories(dir / "Fonts/Sub.cft");
    // The name with bytes above 0x7F checks that only ASCII letters are folded; those bytes must
    // come back unchanged.
    for (const char* f : {"Fonts/Song.CFT", "Fonts/hei.cft", "Fonts/Readme", "Fonts/a.b.c", "Fonts/\xD6\xD0.cft"})
      WriteFileBytes(dir / f, "x");
    ::setenv("TINDREL_DRIVE_ROOT", dir.path().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TINDREL_DRIVE_ROOT"); }
  TempDir dir;
};

}  // namespace

TEST_F(PathsTest, MapsWindowsPaths) {
  struct Case {
    const char* in;
    std::string out;
  };
  // Only a letter before the colon makes a drive, so "1:\x" keeps its colon while its backslash
  // still turns into a slash; a bare "C:" is the root itself.
  const Case cases[] = {
      {"C:\\VORLAN\\", dir.path() + "VORLAN/"},
      {"d:\\Fonts\\Song.CFT", dir.path() + "Fonts/Song.CFT"},
      {"C:", dir.path()},
      {"..\\Lib\\A.LIB", "../Lib/A.LIB"},
      {"/usr/share/x", "/usr/share/x"},
      {"1:\\x", "1:/x"},  // no drive letter
  };
  for (const auto& c : cases) EXPECT_EQ(MapWindowsPath(c.in), c.out) << c.in;
  ::unsetenv("TINDREL_DRIVE_ROOT");
  // With the variable gone the root falls back to HOME, given a trailing slash; the check is
  // skipped when HOME is unset or empty.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty() && home.back() != '/') home += '/';
  if (!home.empty()) {
    EXPECT_EQ(MapWindowsPath("C:\\VORLAN\\"), home + "VORLAN/");
  }
}

TEST_F(PathsTest, FindsExistingFilesInAnyLetterCase) {
  EXPECT_EQ(FindFileNoCase("C:\\FONTS\\song.cft"), dir / "Fonts/Song.CFT");
  EXPECT_EQ(FindFileNoCase(dir / "fonts/HEI.CFT"), dir / "Fonts/hei.cft");
  EXPECT_EQ(FindFileNoCase(dir / "Fonts/Song.CFT"), dir / "Fonts/Song.CFT");
  EXPECT_EQ(FindFileNoCase(dir / "Fonts/\xD6\xD0.CFT"), dir / "Fonts/\xD6\xD0.cft");
  EXPECT_EQ(FindFileNoCase(dir / "Fonts/Kai.cft"), std::nullopt);
  EXPECT_EQ(FindFileNoCase(dir / "Nowhere/Song.cft"), std::nullopt);
  EXPECT_EQ(FindFileNoCase(""), std::nullopt);
  // An exact match wins over another case.
  WriteFileBytes(dir / "Fonts/SONG.CFT", "y");
  EXPECT_EQ(FindFileNoCase(dir / "Fonts/SONG.CFT"), dir / "Fonts/SONG.CFT");
  // A file to be made: its folders resolved, its own name as given.
  EXPECT_EQ(ResolvePath("C:\\FONTS\\New.CFT"), dir / "Fonts/New.CFT");
  EXPECT_EQ(ResolvePath("C:\\FONTS\\HEI.CFT"), dir / "Fonts/hei.cft");
  // A folder that does not exist leaves the path exactly as given.
  EXPECT_EQ(ResolvePath(dir / "None/New.CFT"), dir / "None/New.CFT");
  // Of several other cases the first in name order, however the folder lists them.
  for (const char* name : {"mIx.cft", "Mix.cft", "MIX.cft", "mix.cftx", "MIX.cf"}) WriteFileBytes(dir / (std::string("Fonts/") + name), "m");
  // Of the three matches, byte order puts uppercase first: "MIX.cft" before "Mix.cft" before
  // "mIx.cft"; "mix.cftx" and "MIX.cf" fail because the whole name must match.
  EXPECT_EQ(FindFileNoCase(dir / "Fonts/mix.CFT"), dir / "Fonts/MIX.cft");
  EXPECT_EQ(ResolvePath(dir / "FONTS/miX.CFT"), dir / "Fonts/MIX.cft");
}

TEST_F(PathsTest, ListsByPatternInAnyLetterCase) {
  using V = std::vector<std::string>;
  // Results are in byte order: 'S' (0x53), then 'h' (0x68), then 0xD6.
  EXPECT_EQ(ListFolderNoCase(dir / "FONTS", "*.CFT"), (V{"Song.CFT", "hei.cft", "\xD6\xD0.cft"}));
  EXPECT_EQ(ListFolderNoCase(dir / "Fonts", "*.cft", true), (V{"Song.CFT", "Sub.cft", "hei.cft", "\xD6\xD0.cft"}));
  EXPECT_EQ(ListFolderNoCase("C:\\Fonts\\", "*."), (V{"Readme"}));
  // All five files match, Readme included although it has no dot.
  EXPECT_EQ(ListFolderNoCase(dir / "Fonts", "*.*").size(), 5u);
  EXPECT_EQ(ListFolderNoCase(dir / "Fonts", "?ONG.*"), (V{"Song.CFT"}));
  EXPECT_TRUE(ListFolderNoCase(dir / "Nowhere", "*.CFT").empty());
  EXPECT_TRUE(ListFolderNoCase(dir / "Fonts/Song.CFT", "*").empty());  // not a folder
}

TEST(Paths, PatternMatching) {
  static const std::string longName(200, 'a');
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // The 200-character name against many stars must end as false without trying every split among
  // them.
  const Case cases[] = {
      {"SONG.CFT", "*.cft", true},  {"song.cftx", "*.CFT", false}, {"a.b.c", "*.c", true},
      {"abc", "a*b*c", true},       {"abc", "a*b*d", false},       {"", "*", true},
      {"x", "", false},             {"ab", "a?", true},            {"a", "a?", false},
      {"Readme", "*.", true},       {"a.b", "*.", false},          {"anything", "*.*", true},
      {longName.c_str(), "*a*a*a*a*a*a*a*b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchPatternNoCase(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(Paths, ProgramFolder) {
  EXPECT_EQ(GetProgramFolder(), std::string(TINDREL_BIN_DIR) + "/");
  EXPECT_EQ(GetProgramPath(), std::string(TINDREL_BIN_DIR) + "/platform_tests");
}
