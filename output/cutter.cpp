/*
 * Drives one cutting-plotter model. Load takes the model's section from "CutterDevices" and reads
 * its command templates and settings from it. BeginJob opens the port and sends the set-up
 * templates. The drawing calls then turn plotter-unit geometry into MoveTo, LineTo and LineToEx
 * commands, and EndJob sends the closing moves and flushes the port. Several fields carry state
 * from one call to the next: lastPoint, lastDirection and offsetVector hold the knife compensation
 * between segments, lineRun marks an open polyline that the next move closes, and dashSolid and
 * dashLeft continue the half-cut pattern across segments. BeginJob must come before any drawing,
 * since it sets the dash lengths, offset and accuracy that the drawing uses.
 */
#include "output/cutter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "model/bezier.h"
#include "model/geomutil.h"
#include "model/helpers.h"
#include "model/pathpoints.h"
#include "output/cmdformat.h"
#include "output/cutinfo.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/report.h"

namespace {

// The section whose keys are model names and whose values name each model's own section.
constexpr const char* kModels = "CutterDevices";
constexpr float kPi = 3.1415926f;
constexpr float kTwoPi = 6.2831852f;
// One degree in radians. The curve splitter treats two angles closer than this as equal.
constexpr float kOneDegree = 0.017453277777777776f;
// Raw template text read from the file; escapes only shrink it.
constexpr int kRawTemplate = 1024;
// Dash pieces of one half-cut segment before the rest is cut plainly: at
// least 4.9 m of the shortest dashes, far more with the usual ones.
constexpr int kMaxDashPieces = 1 << 16;
// Shortest dash piece or gap: one plotter step. Shorter ones cannot be cut
// (points are whole steps) and would only multiply the commands.
constexpr float kMinDash = 1.0f;
// A remaining segment length below this is the segment's end.
constexpr float kDashEpsilon = 1e-3f;

// Entry i is the INI key of Command i, so this list and the enum must keep the same order.
constexpr const char* kCommandKeys[CCutterDriver::kCommandCount] = {
    "RSCMD",     "InitCmd",  "RelativeCmd", "AbsCmd",   "SubJoin", "HomeCmd", "MoveTo",
    "LineTo",    "LineToEx", "RMoveTo",     "RLineTo",  "RLineToEx", "PenUp", "PenDown",
    "SpeedCmd",  "ForceCmd", "PlotCmd",     "CutCmd",   "FeedCmd", "NewFrame", "OffsetCmd",
};

// Copies at most max bytes and stops at the first zero byte. A null text gives an empty string.
std::string Cut(const char* text, std::size_t max) {
  if (!text) return {};
  return std::string(text, strnlen(text, max));
}

// Replaces NaN or infinity with the default, so a damaged INI number never reaches the arithmetic.
float Finite(float v, float def) { return std::isfinite(v) ? v : def; }

// Radians in [-pi, pi], with atan2's argument order swapped to (dx, dy).
float Direction(float dx, float dy) { return std::atan2(dy, dx); }

// |direction - c| folded into [0, pi].
float Deviation(float direction, float c) {
  float e = std::fabs(direction - c);
  // A difference past pi is measured the short way round. For example, direction 3.0 and c -3.0
  // give e 6.0, and 2pi - 6.0 = 0.283 is taken.
  if (kTwoPi - e < e) e = kTwoPi - e;
  return e;
}

// The float angles of atan2 and their differences lie within a few units in
// the last place (below 1e-5 here) of the true angles; a true angle this far
// from a bound is on the same side of it as they are.
constexpr double kAngleMargin = 1e-4;

// The angle between u and the chord v as its sine and cosine times |u||v|,
// from the exact products of the float differences; false for a zero or
// non-finite vector, whose atan2 says nothing of the angle.
bool HandleAngle(float ux, float uy, float vx, float vy, double& s, double& c) {
  // A zero handle has no direction, so the caller falls back to the atan2 test.
  if (ux == 0.0f && uy == 0.0f) return false;
  s = std::fabs(double(ux) * double(vy) - double(uy) * double(vx));
  c = double(ux) * double(vx) + double(uy) * double(vy);
  // An overflowing product gives infinity, and that also sends the caller to the fallback.
  return std::isfinite(s) && std::isfinite(c);
}

// For angles in [0, pi] given as (c, s), s >= 0: below the bound given by its
// cosine and sine, or above it.
bool AngleBelow(double s, double c, const double bound[2]) { return s * bound[0] - c * bound[1] < 0.0; }
// s*cos(b) - c*sin(b) is |u||v| sin(angle - b). With both angles in [0, pi], its sign is the sign
// of angle - b.
bool AngleAbove(double s, double c, const double bound[2]) { return s * bound[0] - c * bound[1] > 0.0; }

// Cosine first, then sine: the order AngleBelow and AngleAbove read.
void SetBound(double bound[2], double angle) {
  bound[0] = std::cos(angle);
  bound[1] = std::sin(angle);
}

}  // namespace

// Reads an optional sign and the digits after the first comma, skipping blanks, and stops at the
// first other character. The value is clamped to 65535 digit by digit, so a long run of digits
// cannot overflow. For example, "0,120" gives 120, "300" gives 300, and "5,-3" gives 0.
std::uint16_t RangeHigh(const char* text) {
  if (!text) return 0;
  const char* p = std::strchr(text, ',');
  p = p ? p + 1 : text;
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  long v = 0;
  while (*p >= '0' && *p <= '9') v = std::min(v * 10 + (*p++ - '0'), 65535L);
  return neg ? 0 : std::uint16_t(v);
}

std::int32_t MillimetresToUnits(float mm, float rs) {
  const float q = mm / rs;  // single precision, as the device record holds it
  // Truncates toward zero rather than rounding.
  return PlotterUnits(q);
}

const char* CCutterDriver::CommandKey(Command c) {
  // A value outside the enum gives an empty key.
  return c >= 0 && c < kCommandCount ? kCommandKeys[c] : "";
}

// No Load runs here, so every other field keeps its in-class default.
CCutterDriver::CCutterDriver(const CIniFile& ini) : m_pIni(&ini) {
  commands[InitCmd].clear();
  commands[FeedCmd].clear();
  commands[ForceCmd].clear();
  commands[SpeedCmd].clear();
}

CCutterDriver::CCutterDriver(const char* model, const CIniFile& ini) : m_pIni(&ini) {
  modelName = Cut(model, kMaxModelName);
  // A null name keeps the name just stored.
  Load(nullptr);
}

void CCutterDriver::Load(const char* model) {
  if (model) modelName = Cut(model, kMaxModelName);
  const CIniFile& ini = *m_pIni;
  sectionName.clear();
  if (!modelName.empty()) {
    // Sized so that GetString cuts the section name to kMaxSectionName bytes. An absent model
    // leaves it empty.
    char sec[kMaxSectionName + 1] = {};
    ini.GetString(kModels, modelName.c_str(), sec, sizeof sec, "");
    sectionName = sec;
  }
  // A model without a section takes every default.
  const bool has = !sectionName.empty();
  const char* s = sectionName.c_str();
  // Without a section these return the default without reading the file.
  auto getInt = [&](const char* key, int def) { return has ? ini.GetInt(s, key, def) : def; };
  auto getFloat = [&](const char* key, float def) {
    return has ? Finite(ini.GetFloat(s, key, def), def) : def;
  };

  rs = getFloat("RS", 0.025f);
  // rs is a divisor everywhere. This catches zero, negative values and NaN, since NaN > 0 is
  // false.
  if (!(rs > 0.0f)) rs = 0.025f;
  for (int c = 0; c < kCommandCount; ++c) {
    std::string& cmd = commands[c];
    // Every template is emptied first, so nothing from the previous model is left behind.
    cmd.clear();
    if (!has) continue;
    char raw[kRawTemplate] = {};
    ini.GetString(s, kCommandKeys[c], raw, sizeof raw, "");
    cmd = UnescapeString(raw);
    // Escapes can produce zero bytes. The port takes text only up to the first zero, so the
    // template is cut there and then capped at kMaxTemplate.
    std::size_t zero = cmd.find('\0');
    if (zero != std::string::npos) cmd.resize(zero);
    if (cmd.size() > kMaxTemplate) cmd.resize(kMaxTemplate);
  }
  setSpeed = std::uint32_t(getInt("SetSpeed", 1));
  defaultSpeed = std::uint16_t(getInt("DefaultSpeed", 40));
  setForce = std::uint32_t(getInt("SetForce", 0));
  defaultForce = std::uint16_t(getInt("DefaultForce", 80));
  char range[200] = {};
  if (has) ini.GetString(s, "SpeedRanger", range, sizeof range, "");
  // A missing range gives 0. The bar's speed list is then just "0".
  maxSpeed = RangeHigh(range);
  // Cleared so that a failed read cannot leave the speed range in place as the force range.
  std::memset(range, 0, sizeof range);
  if (has) ini.GetString(s, "ForceRanger", range, sizeof range, "");
  maxForce = RangeHigh(range);
  hardOffset = std::uint32_t(getInt("HardOffset", 1));
  // PenMode is read only with the hardware offset off or a PlotCmd template present. Otherwise the
  // driver stays in cut mode (0).
  penMode = (hardOffset == 0 || !commands[PlotCmd].empty()) ? std::uint32_t(getInt("PenMode", 0)) : 0;
  offset = getFloat("Offset", 0.3f);
  int over = getInt("OVERCUT", 0);
  // A negative or zero overcut turns overcutting off.
  overcut = over > 0 ? std::uint32_t(over) : 0;
  outMethod = std::uint16_t(getInt("OutMethod", 2));
  // Ratios outside [0.9, 1.1] fall back to 1. So does NaN, because both comparisons are false.
  auto ratio = [](float v) { return v >= 0.9f && v <= 1.1f ? v : 1.0f; };
  ratioX = ratio(getFloat("RatioX", 1.0f));
  ratioY = ratio(getFloat("RatioY", 1.0f));
}

void CCutterDriver::Save() const {
  // Needs both a model and its section. A model that Load found no section for writes nothing.
  if (modelName.empty() || sectionName.empty()) return;
  const CIniFile& ini = *m_pIni;
  const char* s = sectionName.c_str();
  // The same clamp as in Load, so a saved ratio reads back unchanged.
  auto ratio = [](float v) { return v >= 0.9f && v <= 1.1f ? v : 1.0f; };
  ini.WriteFloat(s, "Offset", Finite(offset, 0.3f));
  ini.WriteString(s, "OverCut", std::to_string(overcut));
  ini.WriteInt(s, "DefaultSpeed", defaultSpeed);
  ini.WriteInt(s, "DefaultForce", defaultForce);
  ini.WriteString(s, "SetForce", std::to_string(setForce));
  ini.WriteString(s, "SetSpeed", std::to_string(setSpeed));
  ini.WriteString(s, "PenMode", std::to_string(penMode));
  ini.WriteFloat(s, "RatioX", ratio(ratioX));
  ini.WriteFloat(s, "RatioY", ratio(ratioY));
}

std::vector<std::string> CCutterDriver::GetModelList() const {
  // Lists the keys of the file that the INI accessor points at, with its path resolved by the
  // platform layer.
  return plat::GetPrivateProfileKeyNames(kModels, plat::ResolvePath(m_pIni->GetPath()));
}

// ---------------------------------------------------------------------------
// Jobs.

bool CCutterDriver::BeginJob(fw::CWnd* /*progress*/, CCutInfo& job) {
  FillBezierBasis(100);
  info = &job;
  // rs is a public field, so it is checked again in case it was changed after Load.
  if (!(rs > 0.0f) || !std::isfinite(rs)) rs = 0.025f;
  // Dash lengths: at least the dialog's lower bounds, so the walk always moves on.
  float solidMm = job.solidCut >= 0.1f ? job.solidCut : 0.1f;
  float gapMm = job.voidCut >= 0.05f ? job.voidCut : 0.05f;
  dashSolid = 1;
  solidLength = std::max(solidMm / rs, kMinDash);
  gapLength = std::max(gapMm / rs, kMinDash);
  // Each job's pattern starts with a full solid piece.
  dashLeft = solidLength;
  // The job's offset replaces the loaded one. NaN gives 0, which turns software compensation off.
  offset = Finite(job.knifeOffset, 0.0f);
  halfCut = job.halfCut;
  lineRun = 0;
  accuracy = Finite(job.curveAccurate, 2.0f);
  if (accuracy < 0.5f) accuracy = 0.5f;
  abortFlag = 0;

  // errno is taken before any other call can change it. The abort flag then makes later writes do
  // nothing.
  if (!port.Open(outMethod, &abortFlag)) {
    const int err = errno;
    abortFlag = 1;
    if (!port.WasCancelled()) {
      // For a real port (code above 0) the port's name is shown; otherwise the path that was
      // opened.
      std::string name = port.GetPortCode() > 0 ? port.GetPortName() : port.GetOpenPath();
      if (name.empty()) name = port.GetPortName();
      std::string text = "文件:[" + name + "]打开失败!";
      // A port names the device it stands for, and why that would not open.
      if (port.GetPortCode() > 0)
        text += "\n" + (port.GetOpenPath().empty() ? std::string("?") : port.GetOpenPath()) + ": " +
                std::strerror(err);
      plat::MessageBox(text, "错误", plat::MB_OK | plat::MB_ICONSTOP);
    }
    return false;
  }

  // The set-up sequence goes out in one write, and only when the model has an InitCmd.
  if (!commands[InitCmd].empty())
    Write(commands[InitCmd] + commands[HomeCmd] + commands[RSCMD] + commands[AbsCmd] +
          commands[PenUp] + commands[SubJoin]);
  // Pen mode 0 selects the cut command. Any other mode selects plot, and only with the hardware
  // offset on.
  if (penMode == 0) {
    if (!commands[CutCmd].empty()) Send(CutCmd);
  } else if (hardOffset) {
    if (!commands[PlotCmd].empty()) Send(PlotCmd);
  }
  if (!commands[SpeedCmd].empty() && setSpeed) Send(SpeedCmd, job.penSpeed);
  if (!commands[ForceCmd].empty() && setForce) Send(ForceCmd, job.penForce);
  // Compensation is zeroed for the alignment line so that its 100 units are sent as given.
  // Afterwards offsetVector and lastDirection describe a blade trailing along +y, which is what
  // the next FirstSegment swivels from.
  if (CompensationActive()) {
    // Knife alignment: a short cut along +y leaves the blade trailing that way.
    const float keep = offset;
    offset = 0.0f;
    MoveTo(0.0f, 0.0f);
    LineTo(0.0f, 100.0f);
    offset = keep;
    offsetVector = {0.0f, float(MillimetresToUnits(offset, rs))};
    lastDirection = Direction(0.0f, 1.0f);
  }
  Send(PenUp);
  Send(HomeCmd);
  return true;
}

void CCutterDriver::EndJob(CCutInfo& job, float feed) {
  // The closing moves go out uncompensated, and the offset is restored for the next job.
  const float keep = offset;
  offset = 0.0f;
  if (job.autoFeed) {
    MoveTo(0.0f, feed);
    // The feed argument is the feed distance truncated to whole units.
    if (!commands[FeedCmd].empty()) Send(FeedCmd, PlotterUnits(feed));
  } else {
    MoveTo(0.0f, 0.0f);
    Send(PenUp);
    Send(HomeCmd);
  }
  if (!commands[NewFrame].empty()) Send(NewFrame);
  offset = keep;
  // The run is marked closed without sending the separator space.
  lineRun = 0;
  port.Flush();
}

void CCutterDriver::ClosePort() { port.Close(); }

// ---------------------------------------------------------------------------
// Commands.

void CCutterDriver::Write(std::string_view text) {
  // Only the text before the first zero byte is written, and nothing at all when that is empty.
  text = text.substr(0, text.find('\0'));
  if (!text.empty()) port.WriteData(text);
}

void CCutterDriver::Send(Command c) { Send(c, std::span<const std::int32_t>()); }

void CCutterDriver::Send(Command c, std::int32_t value) {
  const std::int32_t args[1] = {value};
  Send(c, args);
}

void CCutterDriver::SendPoint(Command c, float x, float y) {
  // The vertical coordinate comes first, and both are truncated to whole units.
  const std::int32_t args[2] = {PlotterUnits(y), PlotterUnits(x)};
  Send(c, args);
}

void CCutterDriver::Send(Command c, std::span<const std::int32_t> args) {
  const std::string& tmpl = commands[c];
  CPlainCommand& plain = m_plain[c];
  // Each command keeps its template in split form. It is rebuilt only when the template text
  // differs from the one it holds.
  if (!plain.Holds(tmpl)) plain.Set(tmpl);
  if (plain.Fits(args.size())) {
    port.WriteFormatted(CPlainCommand::kMaxExpanded, [&](char* room) { return plain.Expand(room, args); });
    return;
  }
  // The general path: AppendCommand formats into the kept buffer, and a result of zero length
  // writes nothing.
  m_sCommand.clear();
  const std::size_t n = AppendCommand(m_sCommand, tmpl, args);
  if (n) port.WriteData(std::string_view(m_sCommand.data(), n));
}

CFPoint CCutterDriver::OffsetVector(float angle) const {
  // Each component is converted to units separately, truncating. For example, offset 0.3 mm at rs
  // 0.025 and angle 0 gives about 12 units along x and 0 along y.
  float cx = std::cos(angle) * offset;
  float cy = std::sin(angle) * offset;
  return {float(MillimetresToUnits(cx, rs)), float(MillimetresToUnits(cy, rs))};
}

// ---------------------------------------------------------------------------
// Drawing.

void CCutterDriver::MoveTo(float x, float y) {
  // An open polyline is ended first, so its separator comes before the move.
  if (lineRun) EndPolyline();
  float tx = x, ty = y;
  if (CompensationActive()) {
    lastPoint = {x, y};
    // The move target is shifted by the offset vector of the last cut direction, the same shift
    // the last compensated point received.
    tx = x + offsetVector.x;
    ty = y + offsetVector.y;
  }
  SendPoint(MoveToCmd, tx, ty);
  // lastPoint always holds the uncompensated point.
  lastPoint = {x, y};
  lineRun = 0;
}

// Starts a run after a move. With compensation on, the knife first swivels at the start point into
// the new direction. Without it, v stays zero and a plain LineToCmd is sent.
void CCutterDriver::FirstSegment(float x, float y) {
  CFPoint v{};
  if (CompensationActive()) {
    float a = Direction(x - lastPoint.x, y - lastPoint.y);
    v = OffsetVector(a);
    // The knife swivels about the last point into the new direction.
    SendPoint(LineToCmd, lastPoint.x + v.x, lastPoint.y + v.y);
    lastDirection = a;
    offsetVector = v;
  }
  SendPoint(LineToCmd, x + v.x, y + v.y);
  lastPoint = {x, y};
}

void CCutterDriver::Continuation(float x, float y) {
  // A zero-length step is dropped. Otherwise atan2(0, 0) would turn lastDirection to 0.
  if (x == lastPoint.x && y == lastPoint.y) return;
  CFPoint v{};
  if (CompensationActive()) {
    float a = Direction(x - lastPoint.x, y - lastPoint.y);
    v = OffsetVector(a);
    float turn = std::fabs(a - lastDirection);
    // The turn is measured the short way. For example, from 3.0 to -3.0 it is 0.283, not 6.0.
    if (turn > kPi) turn = kTwoPi - turn;
    // A turn above 1.45 rad (about 83 degrees) gets an extra swivel point at the corner. Smaller
    // turns rely on the next point alone.
    if (turn > 1.45f) SendPoint(LineToExCmd, lastPoint.x + v.x, lastPoint.y + v.y);  // corner swivel
    lastDirection = a;
    offsetVector = v;
  }
  SendPoint(LineToExCmd, x + v.x, y + v.y);
  lastPoint = {x, y};
}

void CCutterDriver::LineTo(float x, float y) {
  if (lineRun)
    Continuation(x, y);
  else
    FirstSegment(x, y);
  // The run stays open until EndPolyline or a move closes it.
  lineRun = 1;
}

void CCutterDriver::EndPolyline() {
  if (!lineRun) return;
  // A single space separates one run from the next.
  Write(" ");
  lineRun = 0;
}

void CCutterDriver::HalfCutMoveTo(float x, float y) {
  dashSolid = 1;
  // Each new start begins the pattern with a full solid piece.
  dashLeft = std::max(solidLength, kMinDash);
  MoveTo(x, y);
}

// Walks the segment piece by piece, alternating cut lines and moves. dashLeft carries over to the
// next segment, so the pattern runs on around corners. For example, with solid 4, gap 2, a segment
// of 9 and dashLeft 4: cut to 4 (5 left), move to 6 (3 left), then the solid piece of 4 is longer
// than 3, so the cut goes to the end and leaves dashLeft 1.
void CCutterDriver::HalfCutLineTo(float x, float y) {
  CFPoint s = lastPoint;
  float length = PointDistance(s.x, s.y, x, y);
  if (!(solidLength > 0.0f) || !(gapLength > 0.0f) || !std::isfinite(length)) {
    // No usable pattern or no measurable segment: cut it whole.
    LineTo(x, y);
    return;
  }
  const float solid = std::max(solidLength, kMinDash);
  const float gap = std::max(gapLength, kMinDash);
  // A negative or NaN remainder becomes 0. The first piece then lands on s, and the rest is cut
  // plainly.
  if (!(dashLeft >= 0.0f)) dashLeft = 0.0f;
  for (int pieces = 0; length > kDashEpsilon; ++pieces) {
    // Past the cap, the rest of the segment goes out in the current state as one piece.
    if (pieces >= kMaxDashPieces) {
      if (dashSolid)
        LineTo(x, y);
      else
        MoveTo(x, y);
      return;
    }
    // The current piece ends beyond the segment. Its unused part carries over.
    if (dashLeft > length) {
      dashLeft -= length;
      if (dashSolid)
        LineTo(x, y);
      else
        MoveTo(x, y);
      return;
    }
    float f = dashLeft / length;
    // f of 1 or more snaps to the exact endpoint, so no rounding gap is left at the segment's end.
    CFPoint p = f >= 1.0f ? CFPoint{x, y} : CFPoint{s.x + (x - s.x) * f, s.y + (y - s.y) * f};
    if (p == s) {
      // Coordinates too coarse for the pattern: the rest is cut plainly.
      if (dashSolid)
        LineTo(x, y);
      else
        MoveTo(x, y);
      return;
    }
    if (dashSolid)
      LineTo(p.x, p.y);
    else
      MoveTo(p.x, p.y);
    // A piece that ends exactly at the segment's end brings length to 0. The state still flips, so
    // the next segment starts with the other kind of piece.
    length -= dashLeft;
    s = p;
    dashSolid = dashSolid ? 0 : 1;
    dashLeft = dashSolid ? solid : gap;
  }
}

bool CCutterDriver::Flat(const CFPoint& p0, const CFPoint& p1, const CFPoint& p2, const CFPoint& p3,
                         float distanceTolerance, int level, float& split) const {
  // The larger distance of the two control points from the chord, in units.
  float d = std::max(PointLineDistance(p0.x, p0.y, p3.x, p3.y, p1.x, p1.y),
                     PointLineDistance(p0.x, p0.y, p3.x, p3.y, p2.x, p2.y));
  // Near enough the chord, or deep enough: flat whatever the angles.
  if (!(level < kMaxCurveDepth && d > distanceTolerance)) return true;
  // Accuracy is in degrees. For example, 2 gives about 0.0349 rad.
  float angleTolerance = accuracy * 3.14159f / 180.0f;
  // The decisions of the angles below, taken from the vectors without them
  // where every angle is clear of its bound by the margin.
  if (!(accuracy == m_fBoundsAccuracy)) {
    m_fBoundsAccuracy = accuracy;
    // Both bounds must lie in (0, 3) rad, inside [0, pi], where the sign test holds. Otherwise
    // only the atan2 test is used.
    m_bBounds = angleTolerance - kAngleMargin > 0.0 && angleTolerance + kAngleMargin < 3.0;
    if (m_bBounds) {
      SetBound(m_dBelow, angleTolerance - kAngleMargin);
      SetBound(m_dAbove, angleTolerance + kAngleMargin);
    }
  }
  const float vx = p3.x - p0.x, vy = p3.y - p0.y;
  double s1, c1, s2, c2;
  // Needs a nonzero chord and two usable handles. Any other case goes to the atan2 test below.
  if (m_bBounds && !(vx == 0.0f && vy == 0.0f) && HandleAngle(p1.x - p0.x, p1.y - p0.y, vx, vy, s1, c1) &&
      HandleAngle(p3.x - p2.x, p3.y - p2.y, vx, vy, s2, c2)) {
    // Both handles are clearly within tolerance of the chord: flat.
    if (AngleBelow(s1, c1, m_dBelow) && AngleBelow(s2, c2, m_dBelow)) return true;
    // At least one handle is clearly off. Only the split point remains to be chosen. An angle
    // within the margin of the bound falls through to atan2.
    if (AngleAbove(s1, c1, m_dAbove) || AngleAbove(s2, c2, m_dAbove)) {
      // The second angle less the first, as sine and cosine times the lengths.
      const double sd = s2 * c1 - c2 * s1, cd = c1 * c2 + s1 * s2;
      // Computed once, on first use.
      static const double kDegreeBelow[2] = {std::cos(double(kOneDegree) - kAngleMargin),
                                             std::sin(double(kOneDegree) - kAngleMargin)};
      static const double kDegreeAbove[2] = {std::cos(double(kOneDegree) + kAngleMargin),
                                             std::sin(double(kOneDegree) + kAngleMargin)};
      if (std::isfinite(sd) && std::isfinite(cd)) {
        // The handles deviate within a degree of each other, so the curve is split in the middle.
        if (AngleBelow(std::fabs(sd), cd, kDegreeBelow)) {
          split = 0.5f;
          return false;
        }
        if (AngleAbove(std::fabs(sd), cd, kDegreeAbove)) {
          // A positive sd means the second angle is the larger one, and the split moves to two
          // thirds, as e1 <= e2 does below.
          split = sd > 0.0 ? 0.6666f : 0.3333f;
          return false;
        }
      }
    }
  }
  // Fallback test. For example, e1 0.1 and e2 0.3 differ by more than a degree, and since e1 <= e2
  // the split is at 0.6666.
  float c = Direction(vx, vy);
  float e1 = Deviation(Direction(p1.x - p0.x, p1.y - p0.y), c);
  float e2 = Deviation(Direction(p3.x - p2.x, p3.y - p2.y), c);
  if (e1 >= angleTolerance || e2 >= angleTolerance) {
    split = std::fabs(e1 - e2) < kOneDegree ? 0.5f : (e1 <= e2 ? 0.6666f : 0.3333f);
    return false;
  }
  return true;
}

void CCutterDriver::CurveTo(const CFPoint& p0, const CFPoint& p1, const CFPoint& p2,
                            const CFPoint& p3, int topLevel) {
  // A top-level call restarts the depth. Each nested call adds one, and the depth is restored
  // after each half, so both halves are tested at the same level.
  if (topLevel)
    depth = 0;
  else
    ++depth;
  // A curve collapsed to one point emits nothing.
  if (!(p0 == p3 && p1 == p3 && p2 == p3)) {
    float split = 0.5f;
    // The distance tolerance is half the accuracy, but at least 1 unit. For example, accuracy 2
    // gives 1, and 5 gives 2.5. The line runs from the current point, which the caller must have
    // left at p0.
    if (Flat(p0, p1, p2, p3, std::max(accuracy / 2.0f, 1.0f), depth, split)) {
      if (halfCut)
        HalfCutLineTo(p3.x, p3.y);
      else
        LineTo(p3.x, p3.y);
    } else {
      CBezierSegment seg{p0, p1, p2, p3, {}};
      CFPoint a[4], b[4];
      seg.Split(split, a, b);
      const std::int32_t keep = depth;
      CurveTo(a[0], a[1], a[2], a[3], 0);
      depth = keep;
      CurveTo(b[0], b[1], b[2], b[3], 0);
      depth = keep;
    }
  }
  if (!topLevel) --depth;
}

// Spends the overcut budget in units. The first segment of a run is not charged, and it swivels
// the knife like FirstSegment.
void CCutterDriver::CutLimited(float x, float y, float& remaining) {
  if (!(remaining > 0.0f)) return;
  if (!lineRun) {
    FirstSegment(x, y);  // not counted
    lineRun = 1;
    return;
  }
  // Truncated to whole units. A step under one unit gives 0 and is skipped.
  float length = std::trunc(PointDistance(lastPoint.x, lastPoint.y, x, y));
  if (length < 0.8f) return;
  if (remaining >= length) {
    remaining -= length;
    Continuation(x, y);
  } else {
    // A partial last step. For example, remaining 5 on a step of 20 gives f 0.25 and cuts a
    // quarter of the way.
    float f = remaining / length;
    Continuation(lastPoint.x + (x - lastPoint.x) * f, lastPoint.y + (y - lastPoint.y) * f);
    remaining = 0.0f;
  }
  lineRun = 1;
}

void CCutterDriver::CurveLimited(const CFPoint& p0, const CFPoint& p1, const CFPoint& p2,
                                 const CFPoint& p3, int level, float& remaining) {
  if (!(remaining > 0.0f)) return;
  if (p0 == p3 && p1 == p3 && p2 == p3) return;
  float split = 0.5f;
  // Tighter than CurveTo: 1 unit at accuracy 2 or more, otherwise 0.5. The depth cap in Flat ends
  // the recursion.
  if (Flat(p0, p1, p2, p3, accuracy >= 2.0f ? 1.0f : 0.5f, level, split)) {
    CutLimited(p3.x, p3.y, remaining);
    return;
  }
  CBezierSegment seg{p0, p1, p2, p3, {}};
  CFPoint a[4], b[4];
  seg.Split(split, a, b);
  CurveLimited(a[0], a[1], a[2], a[3], level + 1, remaining);
  // The second half is cut only while budget is left.
  if (remaining > 0.0f) CurveLimited(b[0], b[1], b[2], b[3], level + 1, remaining);
}

// Re-cuts the contour from record start onward, up to overcut units. A value of 0 cuts nothing.
void CCutterDriver::OverCut(const PathPoint* records, std::size_t recordCount, int start) {
  if (!records || start < 0 || std::size_t(start) >= recordCount) return;
  float remaining = float(overcut);
  const std::size_t first = std::size_t(start);
  for (std::size_t i = first + 1; i < recordCount && remaining > 0.0f; ++i) {
    const PathPoint& r = records[i];
    // An end record stops the walk, and special records are passed over.
    if (r.flags == PP_END || r.flags >= PP_SPECIAL) {
      if (r.flags == PP_END) break;
      continue;
    }
    // Records without PP_NODE are control points, read only as part of the curve they precede.
    if (!(r.flags & PP_NODE)) continue;
    if (r.flags & PP_START) break;  // the next contour: the walk stays on this one
    const PathPoint& prev = records[i - 1];
    // A node right after another node is a line. Otherwise the three preceding records are taken
    // as the curve's start and control points. The i < first + 3 guard keeps that read from going
    // back before start.
    if (pathrec::IsNode(prev.flags) || i < first + 3) {
      CutLimited(r.x, r.y, remaining);
    } else {
      const PathPoint& q0 = records[i - 3];
      CurveLimited({q0.x, q0.y}, {records[i - 2].x, records[i - 2].y}, {prev.x, prev.y},
                   {r.x, r.y}, 0, remaining);
    }
    if (r.flags & (PP_OPENEND | PP_CLOSEEND)) break;  // at most one lap
  }
}

// ---------------------------------------------------------------------------

CCutterDriver& GetCutterDevice() {
  // Runs once, before the device is built. An accessor whose path still equals a fresh CIniFile's
  // path has not been pointed at any file yet.
  static const bool pointed = [] {
    // The start-up points the accessor at "Cutters.INI"; without it, do so here.
    if (g_CutterIni.GetPath() == CIniFile().GetPath())
      g_CutterIni.SetPath(GetProgramFolder() + "Cutters.INI");
    return true;
  }();
  (void)pointed;
  // Built without a model, so its templates stay empty until Load.
  static CCutterDriver device(g_CutterIni);
  return device;
}
