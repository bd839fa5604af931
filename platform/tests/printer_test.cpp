#include "platform/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tests/temp_dir.h"

using namespace plat;

namespace {

// A4 at 50 dpi, a document started (the page file only: nothing is sent).
std::unique_ptr<PrinterDC> Started() {
  DevNames names;
  names.device = "nowhere";
  DevMode mode;
  mode.dpi = 50;
  auto p = PrinterDC::Create(names, mode);
  if (p && p->StartDoc("test") <= 0) p.reset();
  return p;
}

bool AllWhite(PrinterDC& p) {
  const Surface& s = p.GetDC()->GetSurface();
  for (LONG y = 0; y < s.height(); ++y) {
    const std::uint32_t* row = s.row(y);
    if (!std::all_of(row, row + s.width(), [](std::uint32_t v) { return (v & 0xFFFFFF) == 0xFFFFFF; }))
      return false;
  }
  return true;
}

}  // namespace

// Every page starts white: after a page drawn here and there, after a
// context whose page was left unfinished, and in a context that takes the
// raster of the one before.
TEST(PrinterDC, EveryPageStartsWhite) {
  auto p = Started();
  if (!p) GTEST_SKIP() << "the print libraries are missing";
  ASSERT_EQ(p->StartPage(), 1);
  EXPECT_TRUE(AllWhite(*p));
  p->GetDC()->FillSolidRect({10, 20, 30, 25}, RGB(0, 0, 0));
  p->GetDC()->FillSolidRect({300, 500, 301, 501}, RGB(255, 0, 0));
  ASSERT_EQ(p->EndPage(), 1);
  ASSERT_EQ(p->StartPage(), 1);
  EXPECT_TRUE(AllWhite(*p));
  p->GetDC()->FillSolidRect({0, 0, 5, 5}, RGB(0, 0, 255));
  ASSERT_EQ(p->EndPage(), 1);
  ASSERT_EQ(p->StartPage(), 1);
  EXPECT_TRUE(AllWhite(*p));
  p->GetDC()->FillSolidRect({100, 100, 200, 110}, RGB(0, 128, 0));  // left unfinished
  EXPECT_EQ(p->PagesAdded(), 2);
  p->AbortDoc();
  p.reset();

  for (int round = 0; round < 2; ++round) {
    auto q = Started();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->StartPage(), 1);
    EXPECT_TRUE(AllWhite(*q)) << round;
    q->GetDC()->FillSolidRect({50, 60, 70, 80}, RGB(0, 0, 0));
    ASSERT_EQ(q->EndPage(), 1);
    q->AbortDoc();
  }
}

namespace {

// A page as ghostscript renders it: 0x00RRGGBB pixels, top row first.
struct Rendered {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
};

// Reads a binary PPM; empty on anything unexpected.
Rendered ReadPpm(const std::string& bytes) {
  Rendered out;
  std::size_t at = 0;
  auto token = [&]() -> std::string {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
        ++at;
      } else {
        break;
      }
    }
    std::string t;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) t += bytes[at++];
    return t;
  };
  if (token() != "P6") return out;
  const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
  if (token() != "255" || w <= 0 || h <= 0) return out;
  ++at;
  if (bytes.size() - at < std::size_t(w) * std::size_t(h) * 3) return out;
  out.width = w, out.height = h;
  out.px.resize(std::size_t(w) * std::size_t(h));
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  std::uint32_t* px = out.px.data();
  for (std::size_t i = 0, n = out.px.size(); i < n; ++i, in += 3)
    px[i] = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
  return out;
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// The pages of a PDF rendered at `dpi`; empty when ghostscript is missing or fails.
std::vector<Rendered> RenderPdf(const TempDir& dir, const std::string& pdf, int dpi, int pages) {
  const std::string out = dir / ("page-" + std::to_string(dpi) + "-%d.ppm");
  const std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                          " -sOutputFile='" + out + "' '" + pdf + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<Rendered> rendered;
  for (int i = 1; i <= pages; ++i)
    rendered.push_back(ReadPpm(ReadWhole(dir / ("page-" + std::to_string(dpi) + "-" + std::to_string(i) + ".ppm"))));
  return rendered;
}

std::vector<std::uint32_t> Pixels(PrinterDC& p) {
  const Surface& s = p.GetDC()->GetSurface();
  std::vector<std::uint32_t> px(s.data(), s.data() + std::size_t(s.width()) * std::size_t(s.height()));
  for (std::uint32_t& v : px) v &= 0xFFFFFF;
  return px;
}

// How many rendered pixels differ from the raster drawn at 300 dpi, each
// rendered pixel showing the raster pixel under its centre; -1 for a page of
// another size.
long Differences(const std::vector<std::uint32_t>& raster, int w, int h, const Rendered& page, int dpi) {
  if (page.width != w * dpi / 300 || page.height != h * dpi / 300) return -1;
  std::vector<std::size_t> column(std::size_t(page.width));
  for (int x = 0; x < page.width; ++x) column[std::size_t(x)] = std::size_t((2 * x + 1) * 300 / (2 * dpi));
  long bad = 0;
  for (int y = 0; y < page.height; ++y) {
    const std::uint32_t* from = raster.data() + std::size_t((2 * y + 1) * 300 / (2 * dpi)) * std::size_t(w);
    const std::uint32_t* got = page.px.data() + std::size_t(y) * std::size_t(page.width);
    const std::size_t* at = column.data();
    for (int x = 0; x < page.width; ++x) bad += got[x] != from[at[x]];
  }
  return bad;
}

struct Page {
  const char* name;
  std::function<void(DC*)> draw;
};

// Prints the pages in a document written to a file and checks each page as
// rendered at each resolution against the raster drawn for it.
void ExpectPrintedAsDrawn(PrinterDC& p, const std::vector<Page>& pages, std::initializer_list<int> dpis) {
  const int w = p.GetDeviceCaps(HORZRES), h = p.GetDeviceCaps(VERTRES);
  std::vector<std::vector<std::uint32_t>> rasters;
  for (const Page& page : pages) {
    ASSERT_EQ(p.StartPage(), 1) << page.name;
    page.draw(p.GetDC());
    rasters.push_back(Pixels(p));
    ASSERT_EQ(p.EndPage(), 1) << page.name;
  }
  TempDir dir;
  const std::string pdf = dir / "job.pdf";
  ASSERT_EQ(p.EndDocToFile(pdf), 1) << p.LastError();
  const int n = int(pages.size());
  for (int dpi : dpis) {
    const std::vector<Rendered> rendered = RenderPdf(dir, pdf, dpi, n);
    ASSERT_EQ(int(rendered.size()), n) << "ghostscript did not render the job";
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(Differences(rasters[std::size_t(i)], w, h, rendered[std::size_t(i)], dpi), 0)
          << pages[std::size_t(i)].name << " at " << dpi << " dpi";
  }
}

void Line(DC* dc, COLORREF c, int width, std::initializer_list<POINT> pts) {
  HPEN pen = CreatePen(PS_SOLID, width, c);
  HPEN old = dc->SelectObject(pen);
  dc->Polyline(std::data(pts), int(pts.size()));
  dc->SelectObject(old);
  DeleteObject(pen);
}

bool HaveGhostscript() { return std::system("command -v gs >/dev/null 2>&1") == 0; }

}  // namespace

// The printed page shows the raster's pixels at their place and resolution:
// the job rendered back at the raster's resolution, at twice it and at 2.4
// times it (each pixel the raster's under its centre), page by page, for an
// empty page, ink of one colour (black and not), greys, several colours side
// by side, many colours, scattered dots, a lone dot by the page's foot, and
// ink on the page's edges.
TEST(PrinterDC, PrintedPagesShowTheRaster) {
  if (!HaveGhostscript()) GTEST_SKIP() << "ghostscript is missing";
  DevNames names;
  names.device = "nowhere";
  DevMode mode;
  mode.paperSize = DMPAPER_USER;
  mode.paperWidth = 508;  // 2 x 3 inches: 600 x 900 pixels at 300 dpi
  mode.paperLength = 762;
  mode.dpi = 300;
  auto p = PrinterDC::Create(names, mode);
  if (!p || p->StartDoc("test") <= 0) GTEST_SKIP() << "the print libraries are missing";
  ASSERT_EQ(p->GetDeviceCaps(HORZRES), 600);
  ASSERT_EQ(p->GetDeviceCaps(VERTRES), 900);
  const std::vector<Page> pages = {
      {"empty", [](DC*) {}},
      {"black",
       [](DC* dc) {
         dc->FillSolidRect({100, 120, 161, 333}, RGB(0, 0, 0));
         Line(dc, RGB(0, 0, 0), 1, {{10, 890}, {590, 20}, {333, 777}});
         Line(dc, RGB(0, 0, 0), 7, {{50, 50}, {400, 500}});
         dc->SetPixel(301, 601, RGB(0, 0, 0));
       }},
      {"one colour",
       [](DC* dc) {
         Line(dc, RGB(200, 30, 90), 3, {{590, 890}, {20, 30}});
         dc->FillSolidRect({7, 800, 8, 890}, RGB(200, 30, 90));
       }},
      {"greys",
       [](DC* dc) {
         dc->FillSolidRect({30, 30, 570, 200}, RGB(128, 128, 128));
         dc->FillSolidRect({30, 200, 570, 210}, RGB(1, 1, 1));
         Line(dc, RGB(0, 0, 0), 1, {{0, 899}, {599, 0}});
       }},
      {"several colours",
       [](DC* dc) {
         dc->FillSolidRect({100, 100, 200, 300}, RGB(255, 0, 0));
         dc->FillSolidRect({200, 100, 300, 300}, RGB(0, 0, 255));
         dc->FillSolidRect({150, 300, 250, 400}, RGB(0, 128, 0));
         dc->FillSolidRect({300, 100, 333, 300}, RGB(128, 128, 128));
         Line(dc, RGB(0, 0, 0), 1, {{90, 350}, {350, 90}});
         Line(dc, RGB(255, 255, 0), 2, {{90, 90}, {350, 350}, {351, 899}});
       }},
      {"many colours",
       [](DC* dc) {
         for (int i = 0; i < 64; ++i)
           dc->FillSolidRect({40 + i * 8, 200 + i, 48 + i * 8, 700 - i},
                             RGB(BYTE(i * 4), BYTE(255 - i * 3), BYTE(i * 2 + 1)));
       }},
      {"scattered",
       [](DC* dc) {
         for (int i = 0; i < 400; ++i) {
           const LONG x = (i * 37) % 600, y = (i * 53 + i / 7) % 900;
           dc->FillSolidRect({x, y, std::min<LONG>(x + 1 + i % 3, 600), y + 1}, i % 5 ? RGB(0, 0, 0) : RGB(0, 0, 200));
         }
         dc->FillSolidRect({63, 0, 65, 900}, RGB(0, 0, 0));
         dc->FillSolidRect({0, 127, 600, 129}, RGB(0, 0, 0));
       }},
      {"a dot by the foot", [](DC* dc) { dc->FillSolidRect({398, 898, 401, 899}, RGB(0, 0, 0)); }},
      {"edges",
       [](DC* dc) {
         dc->FillSolidRect({0, 0, 600, 1}, RGB(0, 0, 0));
         dc->FillSolidRect({0, 899, 600, 900}, RGB(0, 0, 0));
         dc->FillSolidRect({0, 0, 1, 900}, RGB(0, 0, 0));
         dc->FillSolidRect({599, 0, 600, 900}, RGB(0, 0, 0));
         dc->SetPixel(0, 0, RGB(10, 20, 30));
         dc->SetPixel(599, 899, RGB(10, 20, 30));
         // The byte above the colour is not part of it.
         dc->GetSurface().row(450)[300] = 0xAB000000u;
         dc->GetSurface().row(451)[300] = 0xABFFFFFFu;
       }},
  };
  ExpectPrintedAsDrawn(*p, pages, {300, 600, 720});
}

// The same for an A4 page at 300 dpi, whose raster is read in bands: ink on
// and beside the rows where one band meets the next, and across them.
TEST(PrinterDC, LargePrintedPagesShowTheRaster) {
  if (!HaveGhostscript()) GTEST_SKIP() << "ghostscript is missing";
  DevNames names;
  names.device = "nowhere";
  auto p = PrinterDC::Create(names, DevMode{});
  if (!p || p->StartDoc("test") <= 0) GTEST_SKIP() << "the print libraries are missing";
  const LONG w = p->GetDeviceCaps(HORZRES), h = p->GetDeviceCaps(VERTRES);
  ASSERT_EQ(w, 2480);
  ASSERT_EQ(h, 3508);
  const std::vector<Page> pages = {
      {"bands",
       [&](DC* dc) {
         for (LONG part = 1; part < 8; ++part) {
           const LONG y = h * part / 8;
           dc->FillSolidRect({part * 100, y - 1, part * 100 + 50, y}, RGB(0, 0, 0));
           dc->FillSolidRect({part * 100 + 60, y, part * 100 + 110, y + 1}, RGB(0, 0, 200));
           dc->SetPixel(w - part, y + part - 4, RGB(0, 0, 0));
         }
         Line(dc, RGB(0, 0, 0), 1, {{5, 5}, {w - 5, h - 5}});
         Line(dc, RGB(200, 0, 0), 3, {{w - 40, 0}, {40, h - 1}});
         dc->SetPixel(0, h - 1, RGB(0, 0, 0));
       }},
      {"many colours",
       [&](DC* dc) {
         for (int i = 0; i < 40; ++i)
           dc->FillSolidRect({60 * i, h * i / 40, 60 * i + 45, h * i / 40 + 90}, RGB(BYTE(i * 6), 90, BYTE(250 - i)));
       }},
  };
  ExpectPrintedAsDrawn(*p, pages, {300});
}
