// Command templates of the device models come from a file the user edits: they
// are expanded here, never by printf.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

// Expands a template with integer arguments, taken in order. Conversions
// d i u x X o c with flags (- + space # 0), a width and a precision (each up
// to 255) and the length letters h hh l ll; "%%" gives one per cent sign. A
// conversion of any other kind, one that is cut short, and one beyond the
// arguments are copied as they stand.
std::string FormatCommand(std::string_view tmpl, std::span<const std::int32_t> args = {});
// The same appended to `out`; returns how many of the appended bytes come
// before the first zero byte (all of them without one).
std::size_t AppendCommand(std::string& out, std::string_view tmpl, std::span<const std::int32_t> args = {});

// A template of literal text, "%%" and plain "%d" only, split once so that
// each expansion only copies its pieces and converts the numbers. Any other
// conversion, a zero byte or more than kMaxArgs conversions make it not plain.
class CPlainCommand {
 public:
  static constexpr std::size_t kMaxArgs = 4;
  // Room Expand needs: the text, the numbers and the 16-byte copy steps.
  static constexpr std::size_t kMaxExpanded = 256 + 11 * kMaxArgs + 16;

  // Splits the template; false when it is not plain.
  bool Set(std::string_view tmpl);
  // The template it was split from (compared here, word by word: it is
  // checked before every command).
  bool Holds(std::string_view tmpl) const {
    const std::size_t n = tmpl.size();
    if (n != source_.size()) return false;
    const char* a = tmpl.data();
    const char* b = source_.data();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    for (; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  // Expand gives what AppendCommand gives for these arguments.
  bool Fits(std::size_t argCount) const { return plain_ && argCount >= convs_; }
  // Writes the text into `out` (kMaxExpanded bytes of room); returns its length.
  std::size_t Expand(char* out, std::span<const std::int32_t> args) const;

 private:
  std::string source_;
  bool plain_ = false;
  std::size_t convs_ = 0;
  std::size_t textSize_ = 0;
  std::uint8_t at_[kMaxArgs] = {};  // where each number goes in the text
  char text_[256 + 16] = {};        // the literal bytes, zero after them
};
