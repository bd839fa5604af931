/*
 * Reads and writes numeric and text settings through two stores: an INI file in the program folder
 * (CIniFile) and the application's profile (CProfile). Floats are stored as fixed four-decimal
 * text and parsed back leniently; text that does not parse reads as 0. A float outside PageHolds
 * gives the default. The range overloads also give the default for a value outside the range, and
 * round one inside it to the decimals its dialog shows, through HeldToShown. CProfile falls back
 * to defaults while no profile is attached.
 */
#include "model/settings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "model/helpers.h"
#include "model/settingranges.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/profile.h"

// Four fixed decimals, so 1.5f is stored as "1.5000"; a conversion error stores "0.0000".
std::string FormatSettingFloat(float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 4);
  if (r.ec != std::errc()) return "0.0000";
  return std::string(buf, r.ptr);
}

// Null text reads 0. Leading blanks, tabs and one '+' are skipped before from_chars, which accepts
// none of them. Text after the number is ignored, so "12.5mm" reads 12.5.
float ParseSettingFloat(const char* text) {
  if (!text) return 0.0f;
  std::string_view s(text);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0.0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc()) return 0.0f;
  return float(v);
}

namespace {

// The value as a text of that many decimals reads back.
float Shown(double value, int decimals) {
  char buf[64];
  // When the text does not fit the buffer, the value comes back unrounded.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return float(value);
  double v = value;
  std::from_chars(buf, r.ptr, v);
  return float(v);
}

}  // namespace

// A value outside the range, or a range without decimals, passes unchanged. With kPageLength (over
// 9, two decimals), 9.004 rounds to 9.00, which is not over 9. That end fails too, so the step
// inside, 9.01, is returned.
float HeldToShown(float value, const SettingRange& range) {
  if (range.decimals < 0 || !range.Holds(value)) return value;
  const int decimals = std::min(range.decimals, 9);
  const float shown = Shown(value, decimals);
  if (range.Holds(shown)) return shown;
  // One unit of the last shown decimal: 0.01 for two decimals.
  double step = 1.0;
  for (int i = 0; i < decimals; ++i) step /= 10.0;
  // Rounded past an end: that end, or the step inside it.
  const bool low = shown <= range.low;
  const double end = low ? range.low : range.high;
  const float atEnd = Shown(end, decimals);
  if (range.Holds(atEnd)) return atEnd;
  const float inside = Shown(low ? end + step : end - step, decimals);
  // When even the step inside fails, the range is narrower than a step, and the value is kept as
  // read.
  return range.Holds(inside) ? inside : value;
}

// The path is resolved through plat::ResolvePath on every access, in File.
CIniFile::CIniFile() : m_path(GetProgramFolder() + "VORLAN98.INI") {}

std::string CIniFile::File() const { return plat::ResolvePath(m_path); }

int CIniFile::GetInt(const char* section, const char* key, int def) const {
  return int(plat::GetPrivateProfileInt(section, key, def, File()));
}

bool CIniFile::WriteInt(const char* section, const char* key, int value) const {
  return WriteString(section, key, std::to_string(value).c_str());
}

float CIniFile::GetFloat(const char* section, const char* key, float def) const {
  char buf[20] = {};
  // The default goes in as text, so a missing key parses back to it. The 20-byte buffer cuts
  // longer stored text.
  plat::GetPrivateProfileString(section, key, FormatSettingFloat(def).c_str(), buf, sizeof buf, File());
  const float v = ParseSettingFloat(buf);
  return PageHolds(v) ? v : def;
}

int CIniFile::GetInt(const char* section, const char* key, int def, const SettingRange& range) const {
  const int v = GetInt(section, key, def);
  return range.Holds(v) ? v : def;
}

float CIniFile::GetFloat(const char* section, const char* key, float def, const SettingRange& range) const {
  const float v = GetFloat(section, key, def);
  // The range is tested on the value as read; rounding applies only to one it holds.
  return range.Holds(v) ? HeldToShown(v, range) : def;
}

bool CIniFile::WriteFloat(const char* section, const char* key, float value) const {
  return WriteString(section, key, FormatSettingFloat(value).c_str());
}

void CIniFile::GetString(const char* section, const char* key, char* buf, int size, const char* def) const {
  if (!buf || size <= 0) return;
  // The buffer is zeroed before the read.
  std::memset(buf, 0, std::size_t(size));
  plat::GetPrivateProfileString(section, key, def, buf, unsigned(size), File());
}

void CIniFile::GetString(const char* section, const char* key, std::string& out, const char* def) const {
  // Stored texts longer than 199 bytes are cut.
  char buf[200] = {};
  plat::GetPrivateProfileString(section, key, def, buf, sizeof buf, File());
  out = buf;
}

void CIniFile::GetEscapedString(const char* section, const char* key, char* buf, int size,
                                const char* def) const {
  // The raw value is read into 200 bytes, then unescaped into the caller's zeroed buffer, bounded
  // by its size.
  char raw[200] = {};
  plat::GetPrivateProfileString(section, key, def, raw, sizeof raw, File());
  if (!buf || size <= 0) return;
  std::memset(buf, 0, std::size_t(size));
  UnescapeString(raw, buf, std::size_t(size));
}

bool CIniFile::WriteString(const char* section, const char* key, const char* text) const {
  return plat::WritePrivateProfileString(section, key, text, File());
}

// The profile pointer is taken once here and may be null. While it is null, every getter gives its
// default and every writer false, until Attach fetches it again.
CProfile::CProfile() : m_pProfile(plat::GetAppProfile()) {}

plat::UserProfile* CProfile::Attach() {
  m_pProfile = plat::GetAppProfile();
  return m_pProfile;
}

int CProfile::GetInt(const char* section, const char* entry, int def) const {
  return m_pProfile ? m_pProfile->GetInt(section, entry, def) : def;
}

bool CProfile::WriteInt(const char* section, const char* entry, int value) const {
  return m_pProfile && m_pProfile->WriteInt(section, entry, value);
}

float CProfile::GetFloat(const char* section, const char* entry, float def) const {
  std::string text = FormatSettingFloat(def);
  if (m_pProfile) text = m_pProfile->GetString(section, entry, text.c_str());
  const float v = ParseSettingFloat(text.c_str());
  return PageHolds(v) ? v : def;
}

int CProfile::GetInt(const char* section, const char* entry, int def, const SettingRange& range) const {
  const int v = GetInt(section, entry, def);
  return range.Holds(v) ? v : def;
}

float CProfile::GetFloat(const char* section, const char* entry, float def, const SettingRange& range) const {
  const float v = GetFloat(section, entry, def);
  return range.Holds(v) ? HeldToShown(v, range) : def;
}

bool CProfile::WriteFloat(const char* section, const char* entry, float value) const {
  return WriteString(section, entry, FormatSettingFloat(value).c_str());
}

void CProfile::GetString(const char* section, const char* entry, char* buf, int size, const char* def) const {
  if (!buf || size <= 0) return;
  std::string s = GetString(section, entry, def);
  // At most size - 1 bytes are copied and the text is always terminated; longer texts are cut.
  std::size_t n = std::min(s.size(), std::size_t(size) - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
}

std::string CProfile::GetString(const char* section, const char* entry, const char* def) const {
  // Without a profile, the default is returned, or an empty text for a null default.
  if (!m_pProfile) return def ? def : "";
  return m_pProfile->GetString(section, entry, def);
}

bool CProfile::WriteString(const char* section, const char* entry, const char* text) const {
  return m_pProfile && m_pProfile->WriteString(section, entry, text);
}

// Both INI objects are default-constructed, so both name VORLAN98.INI in the program folder.
CIniFile g_IniFile;
CIniFile g_CutterIni;
CProfile g_Profile;
