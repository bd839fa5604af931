/*
 * Drives an engraver through a serial port, using command templates read per model from a settings
 * file. Load finds the model's section through the "CarveDevices" list and reads its limits,
 * origin, resolution, speed and force settings and its templates. Begin opens the port and sends
 * the start sequence, the drawing calls fill templates with plotter coordinates, and End flushes,
 * sends the finish command and closes the port. Held text collects in m_held and goes out in one
 * write once it reaches kHeldBytes, or on Release. The stop word given to Begin is shared with the
 * port and makes Send refuse further output.
 */
#include "output/carver.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "model/helpers.h"
#include "output/cmdformat.h"
#include "output/cutter.h"
#include "output/portfile.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace {

constexpr const char* kModels = "CarveDevices";
// Raw template text read from the file; escapes only shrink it.
constexpr int kRawTemplate = 1024;

// Indexed by the Command enum, so its order follows that enum.
constexpr const char* kCommandKeys[CCarveDriver::kCommandCount] = {
    "RSCMD",    "InitCmd", "RelativeCmd", "AbsCmd",  "SubJoin", "HomeCmd",  "MoveTo",   "LineTo",
    "LineToEx", "RMoveTo", "RLineTo",     "RLineToEx", "PenUp", "PenDown",  "SpeedCmd", "ForceCmd",
    "PlotCmd",  "CutCmd",  "FeedCmd",     "NewFrame", "OffsetCmd", "FinishCmd",
};

// Copies at most max characters; null gives an empty string.
std::string Cut(const char* text, std::size_t max) {
  if (!text) return {};
  return std::string(text, strnlen(text, max));
}

}  // namespace

// Fixed notation with two places: 3.5f gives "3.50". Infinity, NaN or a failed conversion give
// "0.00".
std::string FormatTwoDecimals(float value) {
  if (!std::isfinite(value)) return "0.00";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 2);
  if (r.ec != std::errc()) return "0.00";
  return std::string(buf, r.ptr);
}

// An out-of-range command gives an empty key rather than reading past the table.
const char* CCarveDriver::CommandKey(Command c) {
  return c >= 0 && c < kCommandCount ? kCommandKeys[c] : "";
}

namespace {
std::string& SettingsOverride() {
  static std::string path;
  return path;
}
}  // namespace

std::string CCarveDriver::DefaultSettingsPath() {
  // Uses the program folder's "Carves.INI" until SetDefaultSettingsPath sets a non-empty path.
  return SettingsOverride().empty() ? GetProgramFolder() + "Carves.INI" : SettingsOverride();
}

void CCarveDriver::SetDefaultSettingsPath(const std::string& path) { SettingsOverride() = path; }

CCarveDriver::CCarveDriver(const char* model, const std::string& iniPath) : m_ini(iniPath) {
  if (model) Load(model);
}

void CCarveDriver::FindSection(const char* model) {
  // A null model keeps the previous name, so SaveOrigin(nullptr) writes to the model loaded
  // before.
  if (model) modelName = Cut(model, kMaxModelName);
  sectionName.clear();
  // The model list maps each model name to its section name; an unknown model leaves sectionName
  // empty.
  if (!modelName.empty()) {
    char sec[kMaxSectionName + 1] = {};
    m_ini.GetString(kModels, modelName.c_str(), sec, sizeof sec, "");
    sectionName = sec;
  }
}

void CCarveDriver::Load(const char* model) {
  FindSection(model);
  // Without a section, every value below takes its default and every command template stays empty.
  const bool has = !sectionName.empty();
  const char* s = sectionName.c_str();
  auto getInt = [&](const char* key, int def) { return has ? m_ini.GetInt(s, key, def) : def; };
  auto getText = [&](const char* key) {
    std::string out;
    if (has) m_ini.GetString(s, key, out, "");
    return out;
  };

  maxWidth = getInt("mmMaxWidth", 0);
  maxHeight = getInt("mmMaxHeight", 0);
  originX = ParseSettingFloat(getText("OriginX").c_str());
  originY = ParseSettingFloat(getText("OriginY").c_str());
  // Origins that do not parse to a finite number fall back to 0.
  if (!std::isfinite(originX)) originX = 0.0f;
  if (!std::isfinite(originY)) originY = 0.0f;
  resolution = has ? m_ini.GetFloat(s, "SoftWareRes", kDefaultResolution) : kDefaultResolution;
  // A step of zero or less, or none at all, would divide by zero.
  if (!(resolution > 0.0f) || !std::isfinite(resolution)) resolution = kDefaultResolution;
  swapXY = getInt("SWAPXY", 0);
  useOrigin = getInt("Origin", 0);
  for (int c = 0; c < kCommandCount; ++c) {
    std::string& cmd = commands[std::size_t(c)];
    cmd.clear();
    if (!has) continue;
    char raw[kRawTemplate] = {};
    m_ini.GetString(s, kCommandKeys[c], raw, sizeof raw, "");
    // Escapes from the file are decoded. One that yields a NUL ends the template there, and the
    // result is cut to kMaxTemplate characters.
    cmd = UnescapeString(raw);
    const std::size_t zero = cmd.find('\0');
    if (zero != std::string::npos) cmd.resize(zero);
    if (cmd.size() > kMaxTemplate) cmd.resize(kMaxTemplate);
  }
  setSpeed = getInt("SetSpeed", 1);
  defaultSpeed = std::uint16_t(getInt("DefaultSpeed", 40));
  // The speed and force ceilings come from RangeHigh of the range texts.
  maxSpeed = RangeHigh(getText("SpeedRanger").c_str());
  setForce = getInt("SetForce", 0);
  defaultForce = std::uint16_t(getInt("DefaultForce", 80));
  maxForce = RangeHigh(getText("ForceRanger").c_str());
  outMethod = std::uint16_t(getInt("OutMethod", 2));
}

bool CCarveDriver::SaveOrigin(const char* model) {
  FindSection(model);
  if (sectionName.empty()) return false;
  bool ok = m_ini.WriteString(sectionName.c_str(), "OriginX", FormatTwoDecimals(originX));
  // The OriginY write comes first in its expression so it runs even when the OriginX write failed;
  // the result is true only if both succeed.
  ok = m_ini.WriteString(sectionName.c_str(), "OriginY", FormatTwoDecimals(originY)) && ok;
  return ok;
}

std::vector<std::string> CCarveDriver::GetModelList() const {
  // Model names are the key names of the model list section in the resolved path of this driver's
  // file.
  return plat::GetPrivateProfileKeyNames(kModels, plat::ResolvePath(m_ini.GetPath()));
}

// ---------------------------------------------------------------------------
// The run.

int CCarveDriver::Begin(const char* model, CPortFile* port, fw::CWnd* /*window*/, std::uint32_t* stopFlag) {
  if (model) Load(model);
  m_port = port;
  m_stop = stopFlag;
  // Per-run state is reset so the same driver can run again after End.
  m_writeFailed = false;
  m_polylineOpen = false;
  m_hold = false;
  m_held.clear();
  if (!m_port) return 0;
  // The port gets the same stop word, so it also sees a stop.
  m_port->SetStopFlag(stopFlag);
  // Nothing is accepted by a port that is not open, whatever there is to send.
  if (!m_port->OpenComPort()) return 0;
  return SendInit();
}

int CCarveDriver::SendInit() {
  // The whole start sequence depends on InitCmd: without it, the absolute, reset, pen-up and join
  // templates are not sent here either.
  if (!commands[InitCmd].empty()) {
    const std::string start = commands[InitCmd] + commands[AbsCmd] + commands[RSCMD] +
                              commands[PenUpCmd] + commands[SubJoin];
    if (!Send(start)) return 0;
  }
  if (!commands[SpeedCmd].empty()) {
    const std::int32_t args[1] = {defaultSpeed};
    if (!Send(FormatCommand(commands[SpeedCmd], args))) return 0;
  }
  return 1;
}

int CCarveDriver::Write(std::string_view text) {
  if (!m_port) return 0;
  // Empty text or a hold appends to m_held instead of writing. With the hold on, text builds up
  // until m_held reaches kHeldBytes and then goes out in one write. For empty text this only tests
  // that the port is open.
  if (text.empty() || m_hold) {
    if (!m_port->IsOpen()) return 0;
    m_held.append(text);
    if (m_held.size() >= kHeldBytes) return Flush();
    return 1;
  }
  const std::string s(text);
  const int r = m_port->WriteData(s.c_str());
  // A failed write counts as a fault only when no stop was asked for, so a stopped run does not
  // report a write failure.
  if (!r && !(m_stop && *m_stop)) m_writeFailed = true;
  return r;
}

int CCarveDriver::Flush() {
  if (m_held.empty()) return 1;
  const int r = m_port ? m_port->WriteData(m_held.c_str()) : 0;
  if (!r && !(m_stop && *m_stop)) m_writeFailed = true;
  // Held text is dropped even when its write failed.
  m_held.clear();
  return r;
}

int CCarveDriver::Release() {
  m_hold = false;
  return Flush();
}

int CCarveDriver::Send(std::string_view text) {
  // Unlike Write, Send refuses everything once the stop word is set; polyline points go through
  // Write and skip that test.
  if (!m_port || (m_stop && *m_stop)) return 0;
  return Write(text);
}

std::string CCarveDriver::Point(Command c, std::int32_t x, std::int32_t y) const {
  // With swapXY the two arguments trade places, so LineTo(10, 20) sends 20 and then 10.
  const std::int32_t args[2] = {swapXY ? y : x, swapXY ? x : y};
  return FormatCommand(commands[c], args);
}

int CCarveDriver::MoveTo(std::int32_t x, std::int32_t y) { return Send(Point(MoveToCmd, x, y)); }

int CCarveDriver::LineTo(std::int32_t x, std::int32_t y) { return Send(Point(LineToCmd, x, y)); }

// The int result of the move is dropped here.
void CCarveDriver::MoveTo(float x, float y) { MoveTo(PlotterUnits(x), PlotterUnits(y)); }

int CCarveDriver::LineTo(float x, float y) { return LineTo(PlotterUnits(x), PlotterUnits(y)); }

int CCarveDriver::PenUp() { return Send(commands[PenUpCmd]); }

int CCarveDriver::PenDown() { return Send(commands[PenDownCmd]); }

bool CCarveDriver::PolylineTo(float x, float y) {
  int r = 1;
  // The first point of a polyline uses the LineTo template and each later one uses LineToEx. A
  // point equal to the previous one is not sent again, but it still keeps the polyline open.
  if (!m_polylineOpen) {
    r = Write(Point(LineToCmd, PlotterUnits(x), PlotterUnits(y)));
  } else if (!(x == m_lastX && y == m_lastY)) {
    r = Write(Point(LineToExCmd, PlotterUnits(x), PlotterUnits(y)));
  }
  m_lastX = x;
  m_lastY = y;
  m_polylineOpen = true;
  return r != 0;
}

bool CCarveDriver::PolylineToList(std::string_view text) {
  // A leading comma is dropped, so ",1,2,3,4" gives the points (1,2) and (3,4).
  if (!text.empty() && text.front() == ',') text.remove_prefix(1);
  std::string field[2];
  int have = 0;
  auto flush = [&]() -> bool {
    const float x = ParseSettingFloat(field[0].c_str());
    const float y = ParseSettingFloat(field[1].c_str());
    have = 0;
    return PolylineTo(x, y);
  };
  std::size_t start = 0;
  // The test is <= so the text after the last comma is read as a field. A trailing comma adds an
  // empty field that never forms a pair.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    field[have++].assign(text.substr(start, comma - start));
    // A failed write ends the list and returns false.
    if (have == 2 && !flush()) return false;
    start = comma + 1;
  }
  // A lone x at the end has no pair and is left out.
  return true;
}

int CCarveDriver::ClosePolyline() {
  if (!m_polylineOpen) return 1;
  m_polylineOpen = false;
  // A space is written to close the open polyline; closing one that is not open does nothing and
  // returns 1.
  return Write(" ");
}

void CCarveDriver::EndPolyline() { ClosePolyline(); }

int CCarveDriver::End() {
  // Held text goes out first; the result of that write is not part of the return value.
  Release();
  int r = 1;
  if (!commands[FinishCmd].empty()) r = Send(commands[FinishCmd]);
  // The port is closed even when the finish command fails.
  if (m_port) m_port->Close();
  m_polylineOpen = false;
  return r;
}
