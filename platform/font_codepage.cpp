// Character codes of the fonts' code pages, through tables made once per code
// page from the platform's code-page conversion.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "platform/font_impl.h"

namespace plat {
namespace {

// Only these four code pages are read as double-byte: lead << 8 | trail codes in a 65536-entry
// table. Every other code page gets a 256-entry table of single bytes.
bool IsDbcs(UINT cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

struct CodeTable {
  bool dbcs = false;
  // Indexed directly by the character code, so a double-byte code such as 0xB0A1 needs the
  // 65536-entry size.
  std::vector<char32_t> toUni;  // 256 or 65536 entries, 0 = none
};

std::unique_ptr<CodeTable> BuildTable(UINT cp) {
  auto t = std::make_unique<CodeTable>();
  t->dbcs = IsDbcs(cp);
  t->toUni.assign(t->dbcs ? 65536 : 256, 0);
  std::vector<unsigned> codes;
  codes.reserve(t->toUni.size());
  // Byte 0 is never converted, so entry 0 stays 0. After a lead byte, only trails 0x40..0xFF are
  // listed: lead 0xB0 gives 0xB040..0xB0FF, and codes with lower trails keep 0.
  for (UINT b = 1; b < 256; ++b) {
    if (t->dbcs && IsDBCSLeadByteEx(cp, BYTE(b))) {
      for (UINT trail = 0x40; trail < 256; ++trail) codes.push_back(b << 8 | trail);
    } else {
      codes.push_back(b);
    }
  }
  std::vector<char32_t> chars(codes.size());
  // The whole code list is converted in one call, in the same order, so chars[i] belongs to
  // codes[i].
  CharCodesToUnicode(cp, codes.data(), codes.size(), chars.data());
  for (std::size_t i = 0; i < codes.size(); ++i)
    t->toUni[codes[i]] = chars[i] == 0xFFFD ? 0 : chars[i];  // a replacement is no character
  return t;
}

// Tables are built lazily under the mutex. The returned reference stays valid because the map owns
// each table through a unique_ptr that is never replaced.
const CodeTable& TableFor(UINT cp) {
  static std::mutex mu;
  static std::unordered_map<UINT, std::unique_ptr<CodeTable>> tables;
  std::lock_guard lock(mu);
  auto& slot = tables[cp];
  if (!slot) slot = BuildTable(cp);
  return *slot;
}

}  // namespace

const std::vector<char32_t>& FontCodeChars(UINT codePage) { return TableFor(codePage).toUni; }

char32_t FontCodeToChar(UINT codePage, UINT code) {
  const CodeTable& t = TableFor(codePage);
  if (code >= t.toUni.size()) return 0;
  // A code below 256 that is a lead byte is only half a character, so it maps to nothing.
  if (t.dbcs && code < 256 && IsDBCSLeadByteEx(codePage, BYTE(code))) return 0;
  return t.toUni[code];
}

std::u32string FontDecode(UINT codePage, std::string_view text) {
  const CodeTable& t = TableFor(codePage);
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    BYTE b = static_cast<BYTE>(text[i]);
    if (t.dbcs && IsDBCSLeadByteEx(codePage, b)) {
      if (i + 1 >= text.size()) {
        // A lead byte at the very end of the text adds one 0xFFFF and ends the decoding.
        out.push_back(0xFFFF);
        break;
      }
      UINT code = UINT(b) << 8 | static_cast<BYTE>(text[++i]);
      char32_t u = t.toUni[code];
      out.push_back(u ? u : 0xFFFF);
    } else {
      char32_t u = t.toUni[b];
      // Byte 0 stays 0, and any other byte without a character becomes 0xFFFF: "A\0" decodes to
      // 'A', 0.
      out.push_back(u || b == 0 ? u : 0xFFFF);
    }
  }
  return out;
}

}  // namespace plat
