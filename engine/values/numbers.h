// Numbers as SQL Server stores them: REAL and FLOAT bit patterns, exact decimal and
// numeric magnitudes of up to 128 bits, and the vardecimal form of compressed records.
// Everything here is a pure function of its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "00", "01", ... "99": decimal texts are written two digits a step from this table.
inline constexpr char kDecimalDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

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

// A vardecimal value of `count` bytes: "0" for 0 bytes, "NULL" for -1, empty text for any
// other negative count.
std::u16string VarDecimalText(const uint8_t* bytes, int64_t count);
