// Faces drawn as their grid-fitting tables ask, under the tests' own fonts.
#include <gtest/gtest.h>
#include <fontconfig/fontconfig.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "presentation/facerendering.h"

namespace {

// The file of the face fontconfig gives for a family.
std::string FileOf(const char* family) {
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, p, &result);
  std::string file;
  FcChar8* f = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<char*>(f);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(p);
  return file;
}

// Whether fontconfig draws a face's glyphs of a pixel size grey.
bool Antialiased(const std::string& file, double pixels) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
  FcPatternAddInteger(p, FC_INDEX, 0);
  FcPatternAddDouble(p, FC_PIXEL_SIZE, pixels);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, p, &result);
  FcBool aa = FcTrue;
  if (match) FcPatternGetBool(match, FC_ANTIALIAS, 0, &aa);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(p);
  return aa;
}

// The test fonts' Song face asks for no grey up to 18 pixels; the sans face and
// anything not a face ask nothing.
TEST(FaceRendering, SizesWithoutGreyAreTheFacesOwn) {
  const std::string song = FileOf("AR PL SungtiL GB");
  const std::string sans = FileOf("DejaVu Sans");
  ASSERT_NE(song.find("gbsn00lp"), std::string::npos) << song;
  ASSERT_NE(sans.find("DejaVuSans"), std::string::npos) << sans;
  char notAFace[] = "/tmp/tindrel-face-XXXXXX";
  const int fd = ::mkstemp(notAFace);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "OTTO not a face", 15), 15);
  ::close(fd);
  struct Case {
    std::string file;
    int index;
    std::vector<plat::PixelSizes> sizes;
  };
  const Case cases[] = {
      {song, 0, {{1, 18}}},
      {song, 1, {}},  // no second face in the file
      {sans, 0, {}},
      {notAFace, 0, {}},
      {"/nonexistent/face.ttf", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " #" + std::to_string(c.index));
    const std::vector<plat::PixelSizes> got = plat::FaceSizesWithoutGrey(c.file, c.index);
    ASSERT_EQ(got.size(), c.sizes.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].from, c.sizes[i].from);
      EXPECT_EQ(got[i].to, c.sizes[i].to);
    }
  }
  ::unlink(notAFace);
}

// Once the rules are loaded, the Song face is drawn without grey at the sizes it
// asks (fractional sizes rounding to them) and grey above; the sans face keeps grey.
TEST(FaceRendering, HanFacesAreDrawnAsTheyAsk) {
  const std::string song = FileOf("AR PL SungtiL GB");
  const std::string sans = FileOf("DejaVu Sans");
  EXPECT_GE(pres::DrawHanFacesAsTheyAsk(), 1);
  EXPECT_EQ(pres::DrawHanFacesAsTheyAsk(), pres::DrawHanFacesAsTheyAsk()) << "loaded once";
  for (double px : {9.0, 12.0, 16.0, 18.4})
    EXPECT_FALSE(Antialiased(song, px)) << px;
  for (double px : {18.6, 24.0, 32.0})
    EXPECT_TRUE(Antialiased(song, px)) << px;
  for (double px : {12.0, 24.0})
    EXPECT_TRUE(Antialiased(sans, px)) << px;
}

}  // namespace
