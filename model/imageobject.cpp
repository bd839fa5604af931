/*
 * Implements the image drawing object, which refers to a TIF or BMP file by name and keeps a
 * cached bitmap. The file type comes from the name's extension, and each reading method builds a
 * fresh reader for that file; any other type yields null or zero. A record is a fixed-size block
 * of flags, bounds and a name field. Drawing stretches the cached bitmap into the mapped bounds,
 * while printing decodes a new bitmap each time and frees it. Tracing and the grey-bar halftone
 * turn pixels into a path object placed over the bounds through its matrix.
 */
#include "model/imageobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/devices.h"
#include "model/filetype.h"
#include "model/geomutil.h"
#include "model/pathobject.h"
#include "model/records.h"
#include "model/settingranges.h"
#include "model/settings.h"
#include "platform/bytes.h"
#include "platform/dib.h"

namespace {

// More bar rows than this is no halftone any more: refused.
constexpr double kMaxBarRows = 65536.0;
// Bar rows times pixel columns: the work and, at worst, the points of the
// path; a larger image or more rows are refused.
constexpr double kMaxBarCells = double(1 << 25);

std::string NameFromField(const std::uint8_t* field, std::size_t n) {
  // Stops at the first NUL within n bytes, or takes all n when there is none, so an unterminated
  // field is never read past n.
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, n));
  return std::string(reinterpret_cast<const char*>(field), end ? std::size_t(end - field) : n);
}

// Stretches the whole bitmap into the rectangle with SRCCOPY.
void StretchInto(plat::DC* dc, plat::HBITMAP bmp, const plat::RECT& r) {
  // The bitmap is selected into a compatible memory DC and its full size is stretched into the
  // rectangle. A failed select skips the blit, and the old object is restored before the DC is
  // deleted.
  plat::HDC mem = plat::CreateCompatibleDC(dc);
  if (!mem) return;
  plat::HBITMAP old = mem->SelectObject(bmp);
  if (old)
    dc->StretchBlt(r.left, r.top, r.width(), r.height(), mem, 0, 0, bmp->width(),
                   bmp->height(), plat::SRCCOPY);
  if (old) mem->SelectObject(old);
  plat::DeleteDC(mem);
}

}  // namespace

bool CImageObject::IsStorableName(const std::string& name) {
  // The name must leave room in the fixed field for a terminator and contain no NUL, which would
  // cut it short when read back.
  return name.size() < IMAGE_NAME_FIELD && name.find('\0') == std::string::npos;
}

CImageObject::CImageObject(const std::string& name) {
  kind = OBJ_IMAGE;
  selected = 0;
  bounds = CFRect();
  // Any other name leaves fileName empty.
  if (IsStorableName(name)) fileName = name;
}

CImageObject::CImageObject(const std::uint8_t* record, std::size_t length) : CImageObject() {
  // A null or short record keeps the defaults. The offsets match WriteRecord: flags at 6, bounds
  // at 8 through 23, name field from 24.
  if (!record || length < IMAGE_RECORD_LENGTH) return;
  flags = plat::GetU16(record + 6);
  bounds = CFRect(plat::GetF32(record + 8), plat::GetF32(record + 12), plat::GetF32(record + 16),
                  plat::GetF32(record + 20));
  fileName = NameFromField(record + 24, IMAGE_NAME_FIELD);
}

CImageObject::~CImageObject() {
  // The object owns its cached bitmap.
  if (bitmap_) plat::DeleteObject(bitmap_);
}

std::unique_ptr<CGraphObject> CImageObject::ReadRecord(const std::uint8_t* record,
                                                       std::uint32_t length) {
  // The record has one size; another length is no image record.
  if (!record || length != IMAGE_RECORD_LENGTH || record[0] != REC_IMAGE) return nullptr;
  return std::make_unique<CImageObject>(record, length);
}

std::uint32_t CImageObject::WriteRecord(plat::HGLOBAL* out) {
  if (!out) return 0;
  *out = 0;
  // GHND memory is zero-filled, so the unused bytes of the name field stay zero.
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, IMAGE_RECORD_LENGTH + REC_BLOCK_EXTRA);
  if (!h) return 0;
  {
    plat::GlobalLockGuard g(h);
    std::uint8_t* p = g.bytes();
    p[5] = OBJ_IMAGE;
    plat::PutU16(p + 6, flags);
    plat::PutF32(p + 8, bounds.left);
    plat::PutF32(p + 12, bounds.top);
    plat::PutF32(p + 16, bounds.right);
    plat::PutF32(p + 20, bounds.bottom);
    // At most IMAGE_NAME_FIELD - 1 bytes are copied, so the field's last byte stays zero as a
    // terminator.
    std::memcpy(p + 24, fileName.data(), std::min(fileName.size(), IMAGE_NAME_FIELD - 1));
    p[84] = REC_END_BYTE;
    p[85] = REC_AFTER_BYTE;
    p[0] = REC_IMAGE;
    plat::PutU32(p + 1, IMAGE_RECORD_LENGTH);
  }
  *out = h;
  return IMAGE_RECORD_LENGTH;
}

int CImageObject::FileType() const { return GetFileTypeByExtension(fileName); }

// --- Reading the file -------------------------------------------------------------

plat::HBITMAP CImageObject::MakeBitmap(plat::DC*) {
  // The dc is not used; TIF gets two null arguments and BMP uses its quiet variant.
  switch (FileType()) {
    case kImportTif: return CTiffReader(fileName).CreateBitmap(nullptr, nullptr);
    case kImportBmp: return CBmpReader(fileName).CreateBitmapQuiet();
    default: return nullptr;
  }
}

void CImageObject::LoadBitmap(plat::DC* dc) {
  // The previous bitmap is freed before reloading, and a failed load leaves bitmap_ null.
  if (bitmap_) plat::DeleteObject(bitmap_);
  bitmap_ = MakeBitmap(dc);
}

int CImageObject::ReadImage(ImageInfo& info) {
  switch (FileType()) {
    // TIF collects the info before its header read and BMP after; both return the header read's
    // result.
    case kImportTif: {
      CTiffReader r(fileName);
      r.GetImageInfo(info);
      return r.ReadHeader();
    }
    case kImportBmp: {
      CBmpReader r(fileName);
      const int ok = r.ReadHeader();
      r.GetImageInfo(info);
      return ok;
    }
    default: return 0;
  }
}

plat::HGLOBAL CImageObject::ReadPalette() {
  switch (FileType()) {
    case kImportTif: return CTiffReader(fileName).ReadPalette();
    case kImportBmp: return CBmpReader(fileName).ReadPalette();
    default: return 0;
  }
}

std::uint32_t CImageObject::GetPaletteSize() {
  switch (FileType()) {
    case kImportTif: return CTiffReader(fileName).GetPaletteSize();
    case kImportBmp: {
      CBmpReader r(fileName);
      // The BMP header is read before the palette size is asked for, and its result is ignored.
      r.ReadHeader();
      return r.GetPaletteSize();
    }
    default: return 0;
  }
}

plat::HGLOBAL CImageObject::ReadPixels(bool topDown) {
  switch (FileType()) {
    case kImportTif: return CTiffReader(fileName).ReadPixels(topDown);
    case kImportBmp: return CBmpReader(fileName).ReadPixels(topDown);
    default: return 0;
  }
}

// --- Drawing and printing -----------------------------------------------------------

void CImageObject::DrawImage(plat::DC* dc, const CMatrix3* matrix) {
  if (!dc) return;
  CFRect f = bounds;
  // The bounds are mapped through the optional matrix and truncated to integer device coordinates.
  // The bitmap is loaded on first draw and kept afterwards.
  if (matrix) matrix->TransformRect(f);
  const plat::RECT r{TruncToLong(f.left), TruncToLong(f.top), TruncToLong(f.right),
                     TruncToLong(f.bottom)};
  if (!bitmap_) LoadBitmap(dc);
  if (bitmap_) StretchInto(dc, bitmap_, r);
}

void CImageObject::DrawOutline(plat::DC* dc, const CMatrix3* matrix, const CFRect*) {
  DrawImage(dc, matrix);
}

void CImageObject::DrawFilled(plat::DC* dc, const CMatrix3* matrix, const CFRect*) {
  DrawImage(dc, matrix);
}

void CImageObject::Print(plat::DC* dc, const CMatrix3* matrix, const PrintSettings* settings) {
  // Null settings still print; only printImages == 0 suppresses printing.
  if (!dc || (settings && settings->printImages == 0)) return;
  CFRect f = bounds;
  plat::RECT r{};
  if (matrix)
    matrix->TransformRectBounds(f, &r);
  else
    r = {TruncToLong(f.left), TruncToLong(f.top), TruncToLong(f.right), TruncToLong(f.bottom)};
  // A fresh bitmap per print, deleted afterwards, so the drawing cache is untouched.
  plat::HBITMAP bmp = MakeBitmap(dc);
  if (!bmp) return;
  StretchInto(dc, bmp, r);
  plat::DeleteObject(bmp);
}

// --- Tracing -------------------------------------------------------------------------

std::unique_ptr<CPathObject> CImageObject::TraceImage(CViewServices*, int option) {
  if (!bitmap_) LoadBitmap(nullptr);
  if (!bitmap_) return nullptr;
  std::unique_ptr<CPathObject> path = TraceBitmap(bitmap_, option);
  if (!path) return nullptr;
  // A header-only GetDIBits query (no bits, zero lines) fills in the bitmap's size; a negative
  // height is made positive.
  plat::BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  plat::GetDIBits(nullptr, bitmap_, 0, 0, nullptr, 0, &info, plat::DIB_RGB_COLORS);
  const plat::LONG w = info.bmiHeader.biWidth;
  const plat::LONG h = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
  if (w <= 0 || h <= 0) return nullptr;
  path->matrix.SetIdentity();
  // The path is traced in pixel units. The matrix scales each pixel to bounds width / w and moves
  // the origin to the bounds' top-left; for example, bounds 100 wide over a 50-pixel bitmap give
  // m00 = 2.
  path->matrix.m00 = (bounds.right - bounds.left) / float(w);
  path->matrix.m11 = (bounds.bottom - bounds.top) / float(h);
  path->matrix.m20 = bounds.left;
  path->matrix.m21 = bounds.top;
  // The path's bounds are mapped through the new matrix into page coordinates.
  path->matrix.TransformRect(path->bounds);
  path->color = 255;
  return path;
}

// --- Bars -----------------------------------------------------------------------------

ImageBarSettings ImageBarSettings::Load() {
  ImageBarSettings s;
  // Each value is read from the IMAGE section with a default and its allowed range.
  s.barHeight = g_Profile.GetFloat("IMAGE", "BarHeight", 7.0f, setrange::kBarHeight);
  s.minPercent = g_Profile.GetInt("IMAGE", "BarMinHeight", 15, setrange::kBarPercent);
  s.maxPercent = g_Profile.GetInt("IMAGE", "BarMaxHeight", 85, setrange::kBarPercent);
  s.grayThreshold = g_Profile.GetInt("IMAGE", "GrayThreshold", 3, setrange::kGrayThreshold);
  return s;
}

std::unique_ptr<CPathObject> MakeGreyBars(const std::uint8_t* rows, std::size_t stride,
                                          std::int32_t width, std::int32_t height,
                                          const std::uint32_t* palette, std::size_t paletteSize,
                                          const CFRect& rect, const ImageBarSettings& s) {
  const double H = s.barHeight;
  if (!rows || width <= 0 || height <= 0 || stride < std::size_t(width) || !(H > 0.0) ||
      !std::isfinite(H))
    return nullptr;
  const double span = std::fabs(double(rect.bottom) - rect.top);
  if (!std::isfinite(span)) return nullptr;
  // The number of whole bars of height H in the rectangle's height. Example: span 100 with H 7
  // gives 14.
  const double barRows = std::trunc(span / H);
  if (barRows < 1.0 || barRows > kMaxBarRows || barRows * width > kMaxBarCells) return nullptr;
  const int nBars = int(barRows);
  // base is minPercent of H, and perGrey is the extra height per grey level, so grey 255 reaches
  // maxPercent. With defaults 15, 85 and H 7: base 1.05, perGrey about 0.0192, and grey 255 adds
  // 4.9 for 5.95.
  const float base = float(s.minPercent / 100.0 * H);
  const float perGrey = float((s.maxPercent - s.minPercent) / 100.0 / 255.0 * H);
  const float perBar = float(double(height) / nBars);  // pixel rows per bar

  // Grey of an index: the palette entry's luminance, the index without one.
  float grey[256];
  for (int i = 0; i < 256; ++i) {
    if (std::size_t(i) < paletteSize) {
      const std::uint32_t c = palette[i];
      const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      grey[i] = float((299.0 * r + 587.0 * g + 114.0 * b) / 1000.0);
    } else {
      // Indices past a non-empty palette give 0; without a palette the index itself is the grey.
      grey[i] = paletteSize == 0 ? float(i) : 0.0f;
    }
  }

  auto path = std::make_unique<CPathObject>();
  // x stays in pixel columns, scaled by H / perBar so that a column matches a bar's row height,
  // while y is built in page units from i·H. The translation puts the path at the rectangle's
  // top-left.
  path->matrix.m00 = float(H / perBar);
  path->matrix.m20 = rect.left;
  path->matrix.m21 = rect.top;
  // One page unit expressed in pixel columns.
  const float xStep = 1.0f / path->matrix.m00;
  const float fw = float(width);
  const float halfH = float(H / 2.0);
  std::vector<float> g(static_cast<std::size_t>(width));
  std::vector<double> sum(static_cast<std::size_t>(width));
  for (int i = 0; i < nBars; ++i) {
    const float ybase = float(i * H);
    // The covered pixel rows, each weighted by the share of the bar it covers.
    std::fill(sum.begin(), sum.end(), 0.0);
    // Bar i covers pixel rows i·perBar up to (i+1)·perBar, and each row weighs its share of that
    // span. Example: with perBar 2.5, bar 1 gives row 2 weight 0.2 and rows 3 and 4 weight 0.4
    // each, each less 0.0025.
    const double start = double(i) * perBar, end = start + perBar;
    for (double cur = start; cur < end;) {
      const double row = std::floor(cur);
      const double next = std::min(row + 1.0, end);
      // Stops if a floating step would fail to advance.
      if (!(next > cur)) break;
      const double weight = (next - cur) / perBar - 0.0025;
      // Rows outside the image add nothing.
      if (row >= 0.0 && row < double(height)) {
        const std::uint8_t* src = rows + std::size_t(row) * stride;
        for (std::int32_t x = 0; x < width; ++x) sum[std::size_t(x)] += grey[src[x]] * weight;
      }
      cur = next;
    }
    for (std::int32_t x = 0; x < width; ++x)
      g[std::size_t(x)] = float(std::clamp(sum[std::size_t(x)], 0.0, 255.0));
    // A column's y is the bar's top plus base plus its grey times perGrey.
    const auto yOf = [&](std::int32_t x) { return ybase + g[std::size_t(x)] * perGrey + base; };

    // Each bar starts with a fixed lead-in at x = width + 1, width + 1 + xStep and 0, at heights
    // ybase + halfH and ybase. The first column's height point follows.
    path->AddPoint(fw + 1.0f, ybase + halfH, 0x11);
    path->AddPoint(fw + 1.0f + xStep, ybase + halfH, 0x01);
    path->AddPoint(fw + 1.0f + xStep, ybase, 0x01);
    path->AddPoint(0.0f, ybase, 0x01);
    path->AddPoint(0.0f, ybase + halfH, 0x01);
    path->AddPoint(xStep, yOf(0), 0x01);
    std::int32_t sx = 0, px = 1;
    // Column x is skipped while it lies within grayThreshold of the line from the last emitted
    // column sx through px. When it strays, or is the last column, column x - 1 is emitted and
    // starts the next line.
    for (std::int32_t x = 2; x < width; ++x) {
      const std::int32_t p = std::min(px, width - 1);
      const float d = PointLineDistance(float(sx), g[std::size_t(sx)], float(p), g[std::size_t(p)],
                                        float(x), g[std::size_t(x)]);
      if (d <= float(s.grayThreshold) && x != width - 1) continue;
      path->AddPoint(float(x - 1), yOf(x - 1), 0x01);
      sx = x - 1;
      px = x;
    }
    // Each bar closes back at its lead-in's first point.
    path->AddPoint(fw + 1.0f, ybase + halfH, 0x41);
  }
  path->EndPoints();
  path->bounds = rect;
  return path;
}

std::unique_ptr<CPathObject> CImageObject::MakeImageBars() {
  ImagePixels px;
  std::vector<std::uint32_t> palette;
  bool ok = false;
  switch (FileType()) {
    case kImportTif: ok = CTiffReader(fileName).ReadImage(px, palette); break;
    case kImportBmp: ok = CBmpReader(fileName).ReadImage(px, palette); break;
    default: break;
  }
  // Only 8-bit indexed pixels are used.
  if (!ok || px.bitCount != 8) return nullptr;
  // Top row first for both readers.
  if (!px.topFirst) {
    // Bottom-up rows are swapped in place, row y with row height - 1 - y; the middle row of an odd
    // height stays where it is.
    for (std::int32_t y = 0; y < px.height / 2; ++y)
      std::swap_ranges(px.rows.begin() + std::ptrdiff_t(std::size_t(y) * px.stride),
                       px.rows.begin() + std::ptrdiff_t(std::size_t(y + 1) * px.stride),
                       px.rows.begin() + std::ptrdiff_t(std::size_t(px.height - 1 - y) * px.stride));
    px.topFirst = true;
  }
  return MakeGreyBars(px.rows.data(), px.stride, px.width, px.height, palette.data(),
                      palette.size(), bounds, ImageBarSettings::Load());
}
