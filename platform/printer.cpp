#include "platform/printer.h"

#include <cups/cups.h>
#include <cups/pwg.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dc_impl.h"
#include "platform/workers.h"

namespace plat {

namespace {

constexpr int kMaxDpi = 600;
constexpr int kDefaultDpi = 300;
// Paper beyond this (tenths of a mm on a side) is refused: 2 m.
constexpr int kMaxPaper = 20000;

// The print server's and the PDF writer's libraries are loaded at their first
// use: a start that never prints does not map them.
#define TINDREL_CUPS_CALLS(X) \
  X(cupsCopyDestInfo) \
  X(cupsFindDestDefault) \
  X(ippGetString) \
  X(cupsGetOption) \
  X(ippGetResolution) \
  X(cupsFreeDestInfo) \
  X(cupsGetDests2) \
  X(cupsGetDest) \
  X(cupsFreeDests) \
  X(pwgMediaForPWG) \
  X(cupsCreateJob) \
  X(cupsLastErrorString) \
  X(cupsStartDocument) \
  X(cupsWriteRequestData) \
  X(cupsFinishDocument) \
  X(cupsCancelJob2)
#define TINDREL_CAIRO_CALLS(X) \
  X(cairo_surface_destroy) \
  X(cairo_pdf_surface_create) \
  X(cairo_surface_status) \
  X(cairo_image_surface_create) \
  X(cairo_image_surface_get_data) \
  X(cairo_image_surface_get_stride) \
  X(cairo_surface_mark_dirty) \
  X(cairo_set_source_rgb) \
  X(cairo_pattern_create_for_surface) \
  X(cairo_pattern_set_matrix) \
  X(cairo_pattern_destroy) \
  X(cairo_mask) \
  X(cairo_create) \
  X(cairo_scale) \
  X(cairo_set_source_surface) \
  X(cairo_pattern_set_filter) \
  X(cairo_get_source) \
  X(cairo_paint) \
  X(cairo_show_page) \
  X(cairo_status) \
  X(cairo_destroy) \
  X(cairo_surface_flush) \
  X(cairo_surface_finish) \
  X(cairo_status_to_string)

struct PrintLibraries {
#define TINDREL_MEMBER(name) decltype(&::name) name = nullptr;
  TINDREL_CUPS_CALLS(TINDREL_MEMBER)
  TINDREL_CAIRO_CALLS(TINDREL_MEMBER)
#undef TINDREL_MEMBER
  bool ok = false;
};

PrintLibraries LoadPrintLibraries() {
  PrintLibraries libs;
  void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  void* cairo = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!cups || !cairo) return libs;
  bool all = true;
#define TINDREL_LOAD(lib, name)                                     \
  libs.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  all = all && libs.name != nullptr;
#define TINDREL_LOAD_CUPS(name) TINDREL_LOAD(cups, name)
#define TINDREL_LOAD_CAIRO(name) TINDREL_LOAD(cairo, name)
  TINDREL_CUPS_CALLS(TINDREL_LOAD_CUPS)
  TINDREL_CAIRO_CALLS(TINDREL_LOAD_CAIRO)
#undef TINDREL_LOAD_CAIRO
#undef TINDREL_LOAD_CUPS
#undef TINDREL_LOAD
  libs.ok = all;
  return libs;
}

// Null when the libraries are not there.
const PrintLibraries* Lib() {
  static const PrintLibraries libs = LoadPrintLibraries();
  return libs.ok ? &libs : nullptr;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The server's answers are taken as they come: bounded, clamped, defaulted.
void FillFromDest(cups_dest_t* dest, DevNames* names, DevMode* mode) {
  if (names) {
    names->driver = "winspool";
    names->device = dest->name ? dest->name : "";
    names->output = "";
  }
  if (!mode) return;
  *mode = DevMode{};
  const PrintLibraries* L = Lib();
  cups_dinfo_t* info = L->cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (!info) return;
  // The default media by its PWG name ("iso_a4_210x297mm"), its size from the name.
  const char* media = nullptr;
  if (ipp_attribute_t* m = L->cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media")) media = L->ippGetString(m, 0, nullptr);
  if (!media) media = L->cupsGetOption("media", dest->num_options, dest->options);
  if (media) {
    const std::string_view name(media, strnlen(media, 256));
    mode->paperSize = PaperCodeFromMedia(name);
    int width = 0, length = 0;
    if (MediaSize(name, &width, &length)) {
      mode->paperWidth = short(width);
      mode->paperLength = short(length);
    }
  }
  if (ipp_attribute_t* res = L->cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
    ipp_res_t units = IPP_RES_PER_INCH;
    int y = 0;
    int x = L->ippGetResolution(res, 0, &y, &units);
    if (units == IPP_RES_PER_CM) x = int(std::lround(x * 2.54));
    if (x > 0) mode->dpi = short(std::min(x, kMaxDpi));
  }
  L->cupsFreeDestInfo(info);
}

bool FindPrinter(const char* name, DevNames* names, DevMode* mode) {
  const PrintLibraries* L = Lib();
  if (!L) return false;
  cups_dest_t* dests = nullptr;
  const int n = L->cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cups_dest_t* dest = L->cupsGetDest(name, nullptr, n, dests);
  const bool found = dest != nullptr;
  if (dest) FillFromDest(dest, names, mode);
  L->cupsFreeDests(n, dests);
  return found;
}

}  // namespace

short PaperCodeFromMedia(std::string_view media) {
  struct Entry {
    const char* prefix;
    short code;
  };
  static const Entry kTable[] = {{"na_letter_", DMPAPER_LETTER}, {"na_legal_", DMPAPER_LEGAL},
                                 {"iso_a3_", DMPAPER_A3},        {"iso_a4_", DMPAPER_A4},
                                 {"iso_a5_", DMPAPER_A5}};
  for (const Entry& e : kTable)
    if (StartsWith(media, e.prefix)) return e.code;
  return DMPAPER_USER;
}

bool MediaSize(std::string_view media, int* width, int* length) {
  *width = *length = 0;
  if (media.empty() || media.size() > 255) return false;
  const PrintLibraries* L = Lib();
  if (!L) return false;
  const std::string name(media);
  pwg_media_t* pwg = L->pwgMediaForPWG(name.c_str());
  if (!pwg || pwg->width <= 0 || pwg->length <= 0 || pwg->width / 10 > kMaxPaper || pwg->length / 10 > kMaxPaper)
    return false;
  // Sizes under a tenth of a millimetre give no paper.
  if (pwg->width / 10 <= 0 || pwg->length / 10 <= 0) return false;
  *width = pwg->width / 10;
  *length = pwg->length / 10;
  return true;
}

std::vector<std::string> GetPrinterNames() {
  std::vector<std::string> out;
  const PrintLibraries* L = Lib();
  if (!L) return out;
  cups_dest_t* dests = nullptr;
  const int n = L->cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i)
    if (dests[i].name && !dests[i].instance) out.emplace_back(dests[i].name);
  L->cupsFreeDests(n, dests);
  return out;
}

bool GetDefaultPrinter(DevNames* names, DevMode* mode) { return FindPrinter(nullptr, names, mode); }

bool GetPrinter(const std::string& name, DevNames* names, DevMode* mode) {
  if (name.empty()) return false;
  return FindPrinter(name.c_str(), names, mode);
}

// ---- PrinterDC --------------------------------------------------------------

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// The page raster of the last context, kept for the next one of its size:
// a new raster of a page is tens of megabytes of fresh memory to fault in.
struct SpareRaster {
  std::mutex mu;
  HBITMAP bitmap = nullptr;
  LONG width = 0, height = 0;
  RECT used{};
};

SpareRaster& Spare() {
  static SpareRaster* s = new SpareRaster;  // never destroyed: contexts may outlive statics
  return *s;
}

HBITMAP TakeSpare(LONG w, LONG h, RECT& used) {
  SpareRaster& s = Spare();
  std::lock_guard lock(s.mu);
  if (!s.bitmap || s.width != w || s.height != h) return nullptr;
  used = s.used;
  return std::exchange(s.bitmap, nullptr);
}

void KeepSpare(HBITMAP bitmap, LONG w, LONG h, const RECT& used) {
  SpareRaster& s = Spare();
  HBITMAP old;
  {
    std::lock_guard lock(s.mu);
    old = std::exchange(s.bitmap, bitmap);
    s.width = w, s.height = h, s.used = used;
  }
  if (old) DeleteObject(old);
}

bool IsWhite(std::uint32_t p) { return (p & kWhite) == kWhite; }

// Whether the kRun pixels from p are all white: one pass the compiler can
// do several pixels at a time.
constexpr LONG kRun = 32;
bool RunIsWhite(const std::uint32_t* p) {
  std::uint32_t all = kWhite;
  for (LONG i = 0; i < kRun; ++i) all &= p[i];
  return IsWhite(all);
}

// The pixels of a page that are not white ("ink"): the stretches of kRun
// pixels (fewer at a row's end) that hold some, row by row, with their
// pixels, taken out of the page (which is left white).
struct Ink {
  std::vector<LONG> runs;  // y, x of each stretch with ink
  std::vector<std::uint32_t> pixels;  // kRun for each stretch, a short one's padded
  LONG width = 0, height = 0;  // of the page
  LONG RunEnd(LONG x) const { return std::min(x + kRun, width); }
  // The pixels of the stretch at runs[r].
  const std::uint32_t* PixelsAt(std::size_t r) const { return pixels.data() + r / 2 * std::size_t(kRun); }
};

void TakeRun(std::uint32_t* row, LONG y, LONG x, LONG n, Ink* ink) {
  ink->runs.insert(ink->runs.end(), {y, x});
  ink->pixels.insert(ink->pixels.end(), row + x, row + x + n);
  ink->pixels.resize(ink->pixels.size() + std::size_t(kRun - n));
  std::fill(row + x, row + x + n, kWhite);
}

// Takes the ink of rows [y0, y1), stretches [x0, x1) (x0 a multiple of
// kRun, x1 one or the page's width), into *ink.
void TakeInk(Surface& page, LONG x0, LONG x1, LONG y0, LONG y1, Ink* ink) {
  const LONG whole = x1 - (x1 - x0) % kRun;
  for (LONG y = y0; y < y1; ++y) {
    std::uint32_t* row = page.row(y);
    for (LONG x = x0; x < whole; x += kRun)
      if (!RunIsWhite(row + x)) TakeRun(row, y, x, kRun, ink);
    if (!std::all_of(row + whole, row + x1, IsWhite)) TakeRun(row, y, whole, x1 - whole, ink);
  }
}

// A page raster is tens of megabytes read from memory: a large one is read
// by several threads, each a band of rows.
constexpr std::size_t kPixelsForThreads = std::size_t(1) << 22;
constexpr unsigned kMaxThreads = 4;

// The ink within `touched` (the page is white outside it), in the
// stretches a whole page's rows would give.
Ink TakeInk(Surface& page, const RECT& touched) {
  const LONG w = page.width(), h = page.height();
  Ink ink;
  ink.width = w, ink.height = h;
  const LONG x0 = std::max<LONG>(touched.left, 0) / kRun * kRun;
  const LONG x1 = std::min<LONG>(w, (std::min<LONG>(touched.right, w) + kRun - 1) / kRun * kRun);
  const LONG top = std::max<LONG>(touched.top, 0), bottom = std::min(touched.bottom, h);
  if (x1 <= x0 || bottom <= top) return ink;
  page.data();  // made before the threads look at it
  const std::int64_t rows = bottom - top;
  const unsigned threads = std::size_t(x1 - x0) * std::size_t(rows) < kPixelsForThreads
                               ? 1u
                               : std::min(PoolThreads() + 1, kMaxThreads);
  std::vector<Ink> bands(threads);
  auto band = [&](unsigned i) { return LONG(top + rows * i / threads); };
  {
    TaskGroup helpers;
    for (unsigned i = 1; i < threads; ++i)
      helpers.Run([&page, &bands, i, x0, x1, y0 = band(i), y1 = band(i + 1)] {
        TakeInk(page, x0, x1, y0, y1, &bands[i]);
      });
    try {
      TakeInk(page, x0, x1, top, band(1), &bands[0]);
    } catch (...) {
      try {
        helpers.Wait();
      } catch (...) {
      }
      throw;
    }
    helpers.Wait();
  }
  ink = std::move(bands[0]);
  ink.width = w, ink.height = h;
  for (unsigned i = 1; i < threads; ++i) {
    ink.runs.insert(ink.runs.end(), bands[i].runs.begin(), bands[i].runs.end());
    ink.pixels.insert(ink.pixels.end(), bands[i].pixels.begin(), bands[i].pixels.end());
  }
  return ink;
}

// The page goes to the PDF writer in pieces that leave out its blank parts.
// On a grid of tiles, each stretch of neighbouring tiles with ink in a tile
// row is a piece, carried on down while the rows below have the same
// stretch. Pieces do not overlap and keep to whole tiles (a renderer may
// round a very thin image away). With more than kMaxPieces the tiles grow.
constexpr LONG kTile = kRun;  // a run lies in one tile
constexpr std::size_t kMaxPieces = 48;

struct Pieces {
  LONG tile = 0, across = 0;
  std::vector<int> of;  // the piece of each tile, -1 for a blank one
  std::vector<RECT> boxes;
  int At(LONG x, LONG y) const { return of[std::size_t(y / tile) * std::size_t(across) + std::size_t(x / tile)]; }
};

Pieces CutIntoPieces(const Ink& ink) {
  const LONG w = ink.width, h = ink.height;
  for (LONG tile = kTile;; tile *= 2) {
    Pieces p;
    p.tile = tile;
    p.across = (w + tile - 1) / tile;
    const LONG down = (h + tile - 1) / tile, across = p.across;
    p.of.assign(std::size_t(across) * std::size_t(down), -1);
    std::vector<char> inked(p.of.size());
    for (std::size_t r = 0; r < ink.runs.size(); r += 2)
      inked[std::size_t(ink.runs[r] / tile) * std::size_t(across) + std::size_t(ink.runs[r + 1] / tile)] = 1;
    // The end and piece of each stretch of the tile row above, at its first tile.
    std::vector<std::pair<LONG, int>> above(std::size_t(across), {-1, -1}), here(above);
    for (LONG ty = 0; ty < down; ++ty) {
      std::fill(here.begin(), here.end(), std::pair<LONG, int>{-1, -1});
      const std::size_t at = std::size_t(ty) * std::size_t(across);
      for (LONG tx = 0; tx < across;) {
        if (!inked[at + std::size_t(tx)]) {
          ++tx;
          continue;
        }
        LONG end = tx;
        while (end < across && inked[at + std::size_t(end)]) ++end;
        int piece = above[std::size_t(tx)].first == end ? above[std::size_t(tx)].second : -1;
        if (piece < 0) {
          piece = int(p.boxes.size());
          p.boxes.push_back({tx * tile, ty * tile, std::min(end * tile, w), 0});
        }
        p.boxes[std::size_t(piece)].bottom = std::min((ty + 1) * tile, h);
        here[std::size_t(tx)] = {end, piece};
        std::fill(p.of.begin() + std::ptrdiff_t(at) + tx, p.of.begin() + std::ptrdiff_t(at) + end, piece);
        tx = end;
      }
      std::swap(above, here);
    }
    if (p.boxes.size() <= kMaxPieces || tile >= std::max(w, h)) return p;
  }
}

// A page of few colours goes as 1-bit masks, one for each colour in each
// piece, painted in the colour: a small part of the data of colour images.
constexpr std::size_t kMaxColours = 8;

struct Mask {
  std::uint32_t pixel;
  int piece;
  cairo_surface_t* bits;  // A1 over the piece, set where the page has the colour
  unsigned char* data;
  std::size_t stride;
};

// The masks of the page's ink; none when it has more than kMaxColours
// colours or cairo cannot make one.
std::vector<Mask> MasksByColour(const PrintLibraries* L, const Ink& ink, const Pieces& pieces) {
  std::vector<Mask> masks;
  std::vector<std::uint32_t> colours;
  std::vector<int> maskOf(pieces.boxes.size() * kMaxColours, -1);
  auto fail = [&] {
    for (const Mask& m : masks) L->cairo_surface_destroy(m.bits);
    return std::vector<Mask>();
  };
  std::size_t colour = 0;  // of the last ink pixel
  for (std::size_t r = 0; r < ink.runs.size(); r += 2) {
    const LONG y = ink.runs[r], x0 = ink.runs[r + 1];
    const int piece = pieces.At(x0, y);
    const RECT& box = pieces.boxes[std::size_t(piece)];
    int* maskOfColour = maskOf.data() + std::size_t(piece) * kMaxColours;
    const std::uint32_t* run = ink.PixelsAt(r);
    for (LONG x = x0, end = ink.RunEnd(x0); x < end; ++x) {
      const std::uint32_t p = run[x - x0] & kWhite;
      if (p == kWhite) continue;
      if (colours.empty() || colours[colour] != p) {
        colour = std::size_t(std::find(colours.begin(), colours.end(), p) - colours.begin());
        if (colour == colours.size()) {
          if (colours.size() == kMaxColours) return fail();
          colours.push_back(p);
        }
      }
      if (maskOfColour[colour] < 0) {
        cairo_surface_t* bits =
            L->cairo_image_surface_create(CAIRO_FORMAT_A1, box.right - box.left, box.bottom - box.top);
        if (L->cairo_surface_status(bits) != CAIRO_STATUS_SUCCESS) {
          L->cairo_surface_destroy(bits);
          return fail();
        }
        L->cairo_surface_flush(bits);
        maskOfColour[colour] = int(masks.size());
        masks.push_back({p, piece, bits, L->cairo_image_surface_get_data(bits),
                         std::size_t(L->cairo_image_surface_get_stride(bits))});
      }
      // A1 rows hold the first pixel in the lowest bit on this machine.
      const Mask& m = masks[std::size_t(maskOfColour[colour])];
      const LONG bx = x - box.left;
      m.data[std::size_t(y - box.top) * m.stride + std::size_t(bx >> 3)] |= std::uint8_t(1u << (bx & 7));
    }
  }
  for (const Mask& m : masks) L->cairo_surface_mark_dirty(m.bits);
  return masks;
}

// Many colours: each piece as a colour image, white but for the ink. Our
// pixels are 0x00RRGGBB, cairo's RGB24 in the machine's order.
cairo_status_t PaintImages(const PrintLibraries* L, cairo_t* cr, const Ink& ink, const Pieces& pieces,
                           std::vector<cairo_surface_t*>* made) {
  struct Image {
    cairo_surface_t* surface;
    std::uint32_t* data;
    std::size_t stride;  // in pixels
  };
  std::vector<Image> images;
  for (const RECT& box : pieces.boxes) {
    const LONG bw = box.right - box.left, bh = box.bottom - box.top;
    cairo_surface_t* image = L->cairo_image_surface_create(CAIRO_FORMAT_RGB24, bw, bh);
    made->push_back(image);
    if (const cairo_status_t status = L->cairo_surface_status(image); status != CAIRO_STATUS_SUCCESS) return status;
    L->cairo_surface_flush(image);
    const Image in{image, reinterpret_cast<std::uint32_t*>(L->cairo_image_surface_get_data(image)),
                   std::size_t(L->cairo_image_surface_get_stride(image)) / 4};
    for (LONG y = 0; y < bh; ++y) std::fill_n(in.data + std::size_t(y) * in.stride, bw, kWhite);
    images.push_back(in);
  }
  for (std::size_t r = 0; r < ink.runs.size(); r += 2) {
    const LONG y = ink.runs[r], x = ink.runs[r + 1];
    const std::size_t piece = std::size_t(pieces.At(x, y));
    const RECT& box = pieces.boxes[piece];
    std::copy_n(ink.PixelsAt(r), ink.RunEnd(x) - x,
                images[piece].data + std::size_t(y - box.top) * images[piece].stride + std::size_t(x - box.left));
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    L->cairo_surface_mark_dirty(images[i].surface);
    L->cairo_set_source_surface(cr, images[i].surface, pieces.boxes[i].left, pieces.boxes[i].top);
    L->cairo_pattern_set_filter(L->cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    L->cairo_paint(cr);
  }
  return CAIRO_STATUS_SUCCESS;
}

static_assert(std::endian::native == std::endian::little, "A1 bit order");

}  // namespace

std::unique_ptr<PrinterDC> PrinterDC::Create(const DevNames& names, const DevMode& mode) {
  int w = mode.paperWidth, l = mode.paperLength;
  if (w <= 0 || l <= 0 || w > kMaxPaper || l > kMaxPaper) return nullptr;
  if (mode.orientation == DMORIENT_LANDSCAPE) std::swap(w, l);
  const int dpi = mode.dpi > 0 ? std::min<int>(mode.dpi, kMaxDpi) : kDefaultDpi;
  std::unique_ptr<PrinterDC> p(new PrinterDC());
  p->device_ = names.device;
  p->dpi_ = dpi;
  p->widthPx_ = int(std::lround(w / 254.0 * dpi));
  p->heightPx_ = int(std::lround(l / 254.0 * dpi));
  p->widthPt_ = w / 254.0 * 72.0;
  p->heightPt_ = l / 254.0 * 72.0;
  if (p->widthPx_ <= 0 || p->heightPx_ <= 0) return nullptr;
  p->bitmap_ = TakeSpare(p->widthPx_, p->heightPx_, p->used_);
  if (!p->bitmap_) {
    p->bitmap_ = CreateBitmap(p->widthPx_, p->heightPx_, 1, 32, nullptr);
    p->used_ = {0, 0, p->widthPx_, p->heightPx_};
  }
  if (!p->bitmap_) return nullptr;
  p->oldBitmap_ = p->dc_.SelectObject(p->bitmap_);
  // The page's ink is looked for only where drawing went.
  DcImpl::Track(p->dc_);
  return p;
}

PrinterDC::~PrinterDC() {
  Discard();
  if (bitmap_) {
    dc_.SelectObject(oldBitmap_);
    KeepSpare(bitmap_, widthPx_, heightPx_, used_);
  }
}

void PrinterDC::Discard() {
  if (pdf_) {
    Lib()->cairo_surface_destroy(static_cast<cairo_surface_t*>(pdf_));
    pdf_ = nullptr;
  }
  if (!pdfPath_.empty()) {
    ::unlink(pdfPath_.c_str());
    pdfPath_.clear();
  }
  inDoc_ = inPage_ = false;
}

int PrinterDC::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi_;
    case HORZRES: return widthPx_;
    case VERTRES: return heightPx_;
    case HORZSIZE: return int(widthPx_ * 25.4 / dpi_);
    case VERTSIZE: return int(heightPx_ * 25.4 / dpi_);
    default: return 0;
  }
}

int PrinterDC::StartDoc(const std::string& title) {
  if (inDoc_) return -1;
  error_.clear();
  const PrintLibraries* L = Lib();
  if (!L) {
    error_ = "the print libraries are missing";
    return -1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tindrel-print-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    error_ = "cannot create the print file";
    return -1;
  }
  ::close(fd);
  pdfPath_ = buf.data();
  cairo_surface_t* s = L->cairo_pdf_surface_create(pdfPath_.c_str(), widthPt_, heightPt_);
  if (L->cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    L->cairo_surface_destroy(s);
    error_ = "cannot create the print file";
    Discard();
    return -1;
  }
  pdf_ = s;
  title_ = title;
  pages_ = 0;
  inDoc_ = true;
  return 1;
}

int PrinterDC::StartPage() {
  if (!inDoc_ || inPage_) return -1;
  Surface& page = DcImpl::Target(dc_);
  for (LONG y = used_.top; y < used_.bottom; ++y)
    std::fill(page.row(y) + used_.left, page.row(y) + used_.right, kWhite);
  used_ = {0, 0, widthPx_, heightPx_};  // until EndPage takes the ink out
  inPage_ = true;
  return 1;
}

int PrinterDC::EndPage() {
  if (!inDoc_ || !inPage_) return -1;
  inPage_ = false;
  const PrintLibraries* L = Lib();
  // Drawing since the last page (before StartPage too) went only where the
  // context tracked it.
  Surface& page = DcImpl::Target(dc_);
  const Ink ink = TakeInk(page, DcImpl::TakeTouched(dc_));
  used_ = {};
  const Pieces pieces = CutIntoPieces(ink);
  auto* pdf = static_cast<cairo_surface_t*>(pdf_);
  cairo_t* cr = L->cairo_create(pdf);
  // Surfaces made here are cairo's own: the document's copy of one is taken
  // from it when it goes, not copied.
  std::vector<cairo_surface_t*> made;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (!pieces.boxes.empty()) {
    L->cairo_scale(cr, 72.0 / dpi_, 72.0 / dpi_);
    const std::vector<Mask> masks = MasksByColour(L, ink, pieces);
    for (const Mask& m : masks) {
      made.push_back(m.bits);
      const RECT& box = pieces.boxes[std::size_t(m.piece)];
      L->cairo_set_source_rgb(cr, double(m.pixel >> 16 & 0xFF) / 255.0, double(m.pixel >> 8 & 0xFF) / 255.0,
                              double(m.pixel & 0xFF) / 255.0);
      cairo_pattern_t* mask = L->cairo_pattern_create_for_surface(m.bits);
      const cairo_matrix_t at{1, 0, 0, 1, -double(box.left), -double(box.top)};
      L->cairo_pattern_set_matrix(mask, &at);
      L->cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);
      L->cairo_mask(cr, mask);
      L->cairo_pattern_destroy(mask);
    }
    if (masks.empty()) status = PaintImages(L, cr, ink, pieces, &made);
  }
  L->cairo_show_page(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = L->cairo_status(cr);
  L->cairo_destroy(cr);
  for (cairo_surface_t* s : made) L->cairo_surface_destroy(s);
  if (status != CAIRO_STATUS_SUCCESS) {
    error_ = L->cairo_status_to_string(status);
    return -1;
  }
  ++pages_;
  return 1;
}

bool PrinterDC::FinishFile() {
  if (inPage_) EndPage();
  const PrintLibraries* L = Lib();
  auto* pdf = static_cast<cairo_surface_t*>(pdf_);
  L->cairo_surface_finish(pdf);
  const cairo_status_t status = L->cairo_surface_status(pdf);
  L->cairo_surface_destroy(pdf);
  pdf_ = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    error_ = L->cairo_status_to_string(status);
    Discard();
    return false;
  }
  return true;
}

int PrinterDC::EndDocToFile(const std::string& path) {
  if (!inDoc_) return -1;
  if (!FinishFile()) return -1;
  std::error_code failed;
  std::filesystem::copy_file(pdfPath_, path, std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) error_ = "cannot write the print file";
  Discard();
  return failed ? -1 : 1;
}

int PrinterDC::EndDoc() {
  if (!inDoc_) return -1;
  if (!FinishFile()) return -1;
  const PrintLibraries* L = Lib();
  int result = 1;
  const int job = L->cupsCreateJob(CUPS_HTTP_DEFAULT, device_.c_str(), title_.c_str(), 0, nullptr);
  if (job <= 0) {
    error_ = L->cupsLastErrorString();
    result = -1;
  } else if (L->cupsStartDocument(CUPS_HTTP_DEFAULT, device_.c_str(), job, title_.c_str(), CUPS_FORMAT_PDF, 1) !=
             HTTP_STATUS_CONTINUE) {
    error_ = L->cupsLastErrorString();
    result = -1;
  } else {
    bool sent = true;
    if (FILE* f = std::fopen(pdfPath_.c_str(), "rb")) {
      char buf[65536];
      std::size_t n;
      while (sent && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        sent = L->cupsWriteRequestData(CUPS_HTTP_DEFAULT, buf, n) == HTTP_STATUS_CONTINUE;
      std::fclose(f);
    } else {
      sent = false;
    }
    const ipp_status_t finished = L->cupsFinishDocument(CUPS_HTTP_DEFAULT, device_.c_str());
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
      error_ = L->cupsLastErrorString();
      if (error_.empty() || !sent) error_ = "the job could not be sent";
      L->cupsCancelJob2(CUPS_HTTP_DEFAULT, device_.c_str(), job, 0);
      result = -1;
    }
  }
  Discard();
  return result;
}

int PrinterDC::AbortDoc() {
  if (!inDoc_) return -1;
  Discard();
  return 1;
}

}  // namespace plat
