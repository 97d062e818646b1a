// Numbers as SQL Server stores them: REAL and FLOAT bit patterns, exact decimal and
// numeric magnitudes of up to 128 bits, and the vardecimal form of compressed records.
// Everything here is a pure function of its arguments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// "00", "01", ... "99" as `Char` units: decimal texts are written two digits a step, each
// pair stored in one move.
template <typename Char>
inline constexpr auto kDecimalDigitPairs = [] {
  std::array<Char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<Char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<Char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the decimal digits of `v` backwards, ending at `end`, at least `minDigits` of
// them (zeros in front); returns where they start. `Char` is char or char16_t. This runs
// for most cells of a save: two digits a step, in 32-bit arithmetic once the rest fits.
template <typename Char>
Char* DecimalDigitsBefore(Char* end, uint64_t v, size_t minDigits = 1) {
  Char* p = end;
  auto pairBefore = [&p](unsigned pair) {
    p -= 2;
    std::memcpy(p, kDecimalDigitPairs<Char>.data() + 2 * pair, 2 * sizeof(Char));
  };
  while (v > 0xFFFFFFFFu) {
    pairBefore(static_cast<unsigned>(v % 100));
    v /= 100;
  }
  auto rest = static_cast<uint32_t>(v);
  while (rest >= 100) {
    pairBefore(rest % 100);
    rest /= 100;
  }
  if (rest >= 10)
    pairBefore(rest);
  else
    *--p = static_cast<Char>('0' + rest);
  while (static_cast<size_t>(end - p) < minDigits) *--p = static_cast<Char>('0');
  return p;
}

// A REAL value: the 4 stored bytes read as a little-endian 32-bit pattern.
class CSinglePrecision {
 public:
  explicit CSinglePrecision(uint32_t pattern) : m_nPattern(pattern) {}
  // The IEEE single of the pattern, widened to a double without change of value. Returns 1.
  int GetDouble(double& value) const;

 private:
  uint32_t m_nPattern;
};

// A FLOAT value: the 8 stored bytes read as a little-endian 64-bit pattern.
class CDoublePrecision {
 public:
  explicit CDoublePrecision(uint64_t pattern) : m_nPattern(pattern) {}
  int GetDouble(double& value) const;  // returns 1

 private:
  uint64_t m_nPattern;
};

// Exact arithmetic on unsigned decimal digit strings (most significant digit first,
// leading zeros allowed and kept). The sum is as wide as the wider operand, one digit
// wider when it carries out; the product is len(a) + len(b) - 1 digits wide, or as wide as
// its value needs. An empty operand has no digits.
std::u16string DecimalTextAdd(std::u16string_view a, std::u16string_view b);
std::u16string DecimalTextAddProduct(std::u16string_view a, std::u16string_view b);
std::u16string DecimalTextMultiply(std::u16string_view a, std::u16string_view b);

// A stored decimal or numeric value: `length` bytes, a sign byte (1 positive, anything
// else negative) and a little-endian magnitude of which the low 8 bytes always count,
// bytes 8-11 only for length 13 and 17, bytes 12-15 only for length 17. Printed zero-filled
// to precision + scale digits (more when the 2^64 and 2^96 terms are wider) with `scale`
// digits after the point. Length 0 gives empty text. `bytes` must hold the first min(length, 17) bytes; no
// byte past the seventeenth is read.
std::u16string StoredDecimalText(const uint8_t* bytes, size_t length, uint8_t precision, uint8_t scale);

// A decimal or numeric text as a person reads it and a literal states it: the filling
// zeros in front are dropped (one digit stays before the point: 8.99, -0.50, 0.00) and
// the fraction is written to `scale` digits at least (the vardecimal form drops its
// trailing zeros: 8. at scale 2 becomes 8.00). No digit of the value is ever cut. Texts
// that are not digits ("NULL", empty) come back unchanged.
std::u16string DecimalDisplayText(std::u16string_view text, uint8_t scale);

// A vardecimal value of `count` bytes: "0" for 0 bytes, "NULL" for -1, empty text for any
// other negative count.
std::u16string VarDecimalText(const uint8_t* bytes, int64_t count);
