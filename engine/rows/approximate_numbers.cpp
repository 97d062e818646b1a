#include "engine/rows/approximate_numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/values/numbers.h"
#include "platform/text.h"

namespace {

using u128 = unsigned __int128;

constexpr int kMaxPow = 38;
constexpr uint64_t kPow19 = 10000000000000000000ull;
constexpr auto kPow10 = [] {
  std::array<u128, kMaxPow + 1> p{};
  p[0] = 1;
  for (int i = 1; i <= kMaxPow; ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr int BitWidth(u128 v) {
  uint64_t high = static_cast<uint64_t>(v >> 64);
  if (high) return 128 - __builtin_clzll(high);
  uint64_t low = static_cast<uint64_t>(v);
  return low ? 64 - __builtin_clzll(low) : 0;
}

constexpr auto kPow10Bits = [] {
  std::array<int, kMaxPow + 1> bits{};
  for (int i = 0; i <= kMaxPow; ++i) bits[i] = BitWidth(kPow10[i]);
  return bits;
}();

// m x 2^e x 10^scale cut to an integer, and whether rounding it to nearest (ties to even)
// adds one. False when the numbers do not fit in 128 bits.
bool ScaledAndRounded(uint64_t m, int e, int scale, u128& quotient, bool& roundUp) {
  roundUp = false;
  int mBits = 64 - __builtin_clzll(m);
  if (scale >= 0) {
    if (scale > kMaxPow || mBits + kPow10Bits[scale] > 127) return false;
    if (e < 0 && e > -64 && mBits + kPow10Bits[scale] <= 64) {
      // The common case of a real or a modest float: all of it fits in 64 bits.
      uint64_t n = m * static_cast<uint64_t>(kPow10[scale]);
      int shift = -e;
      uint64_t cut = n >> shift;
      uint64_t rest = n - (cut << shift);
      uint64_t half = uint64_t{1} << (shift - 1);
      roundUp = rest > half || (rest == half && (cut & 1));
      quotient = cut;
      return true;
    }
    u128 n = static_cast<u128>(m) * kPow10[scale];
    if (e >= 0) {
      if (BitWidth(n) + e > 127) return false;
      quotient = n << e;
      return true;
    }
    int shift = -e;
    if (shift >= 127) return false;
    quotient = n >> shift;
    u128 rest = n - (quotient << shift);
    u128 half = static_cast<u128>(1) << (shift - 1);
    roundUp = rest > half || (rest == half && (quotient & 1));
    return true;
  }
  if (-scale > kMaxPow || e < 0 || mBits + e > 127) return false;
  u128 n = static_cast<u128>(m) << e;
  u128 divisor = kPow10[-scale];
  quotient = n / divisor;
  u128 rest = n - quotient * divisor;
  roundUp = rest * 2 > divisor || (rest * 2 == divisor && (quotient & 1));
  return true;
}

// The first `precision` significant digits of |value| (finite, not 0), rounded to
// nearest with ties to even from its exact binary value, and E such that |value| is
// 0.d1d2... x 10^E, by exact 128-bit integer arithmetic. False when the numbers do not
// fit in 128 bits; the caller then takes the general route. The digits are those that
// printf's "%.*e" gives: the value is m x 2^e exactly, and m x 2^e x 10^s is rounded once.
bool ExactSignificantDigits(double value, int precision, char* digits, int& exponent) {
  uint64_t pattern = 0;
  std::memcpy(&pattern, &value, sizeof pattern);
  int biased = static_cast<int>((pattern >> 52) & 0x7FF);
  uint64_t m = pattern & ((uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= uint64_t{1} << 52;
    e = biased - 1075;
  }
  if (m == 0) return false;
  int zeros = __builtin_ctzll(m);
  m >>= zeros;
  e += zeros;
  int binaryMagnitude = e + 63 - __builtin_clzll(m);  // 2^binaryMagnitude <= |value|
  // E from the binary exponent (log10(2) ~ 78913 / 2^18), corrected by the digit count
  // of the rounded result.
  int estimate = ((binaryMagnitude * 78913) >> 18) + 1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int scale = precision - estimate;  // |value| x 10^scale has `precision` digits
    u128 quotient = 0;
    bool roundUp = false;
    if (!ScaledAndRounded(m, e, scale, quotient, roundUp)) return false;
    if (roundUp) ++quotient;
    if (quotient >= kPow10[precision]) {
      // Rounded up to one more digit (99.99... -> 100.0): exact when the last digit is 0.
      if (roundUp && quotient == kPow10[precision]) {
        quotient = kPow10[precision - 1];
        ++estimate;
      } else {
        ++estimate;
        continue;
      }
    } else if (quotient < kPow10[precision - 1]) {
      --estimate;
      continue;
    }
    // The digits in 64-bit pieces (128-bit division is slow): the quotient has exactly
    // `precision` of them.
    char* end = digits + precision;
    if (static_cast<uint64_t>(quotient >> 64) != 0 || static_cast<uint64_t>(quotient) >= kPow19) {
      end = DecimalDigitsBefore(end, static_cast<uint64_t>(quotient % kPow19), 19);
      quotient /= kPow19;
    }
    DecimalDigitsBefore(end, static_cast<uint64_t>(quotient), static_cast<size_t>(end - digits));
    exponent = estimate;
    return true;
  }
  return false;
}

// The text of `value` with `precision` significant digits, written into `out` (room for
// 64 characters); returns its length. Whole numbers below `integerLimit` are written as
// integers; otherwise the digits are rounded to nearest from the exact binary value
// (to_chars, like printf, works on the exact value) and written in fixed notation when
// the decimal exponent allows, with trailing zeros of the fraction dropped.
size_t GeneralChars(double value, int precision, double integerLimit, char* out) {
  char* p = out;
  if (!std::isfinite(value)) {
    const char* word = value != value ? "nan" : (value < 0 ? "-inf" : "inf");
    size_t n = std::strlen(word);
    std::memcpy(out, word, n);
    return n;
  }
  if (value == std::trunc(value) && value >= -integerLimit && value < integerLimit)
    return static_cast<size_t>(std::to_chars(out, out + 64, static_cast<long long>(value)).ptr - out);

  // `precision` digits and E such that |value| is 0.d1d2... x 10^E.
  char digits[40];
  size_t count = static_cast<size_t>(precision);
  int exponent = 0;
  SignificantDigits(value, precision, digits, exponent);
  // Trailing zeros of digits[from, count) are dropped where a fraction is written.
  auto fractionEnd = [&](size_t from) {
    size_t last = count;
    while (last > from && digits[last - 1] == '0') --last;
    return last;
  };

  if (value < 0) *p++ = '-';
  if (exponent < 0 || exponent > precision) {
    *p++ = digits[0];
    *p++ = '.';
    size_t last = fractionEnd(1);
    for (size_t i = 1; i < last; ++i) *p++ = digits[i];
    int shown = exponent - 1;
    *p++ = 'e';
    *p++ = shown < 0 ? '-' : '+';
    unsigned magnitude = static_cast<unsigned>(shown < 0 ? -shown : shown);
    char exp[16];
    char* expEnd = std::to_chars(exp, exp + sizeof exp, magnitude).ptr;
    for (ptrdiff_t pad = 3 - (expEnd - exp); pad > 0; --pad) *p++ = '0';
    for (char* c = exp; c < expEnd; ++c) *p++ = *c;
  } else if (exponent == 0) {
    *p++ = '0';
    *p++ = '.';
    size_t last = fractionEnd(0);
    for (size_t i = 0; i < last; ++i) *p++ = digits[i];
  } else if (exponent == precision) {
    for (size_t i = 0; i < count; ++i) *p++ = digits[i];
  } else {
    size_t whole = static_cast<size_t>(exponent);
    for (size_t i = 0; i < whole; ++i) *p++ = digits[i];
    *p++ = '.';
    size_t last = fractionEnd(whole);
    for (size_t i = whole; i < last; ++i) *p++ = digits[i];
  }
  return static_cast<size_t>(p - out);
}

std::string GeneralText(double value, int precision, double integerLimit) {
  char buffer[64];
  return std::string(buffer, GeneralChars(value, precision, integerLimit, buffer));
}

void AssignGeneralText(double value, int precision, double integerLimit, std::u16string& out) {
  char buffer[64];
  size_t n = GeneralChars(value, precision, integerLimit, buffer);
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(buffer[i]);
}

}  // namespace

void SignificantDigits(double value, int precision, char* digits, int& exponent) {
  if (value != 0 && std::isfinite(value) && ExactSignificantDigits(value, precision, digits, exponent)) return;
  // d.ddddde+XX
  char sci[64];
  char* sciEnd = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, precision - 1).ptr;
  size_t count = 0;
  const char* e = sci;
  for (; e < sciEnd && *e != 'e'; ++e)
    if (*e != '.') digits[count++] = *e;
  exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), sciEnd, exponent);
  exponent += 1;
}

std::u16string RealValueText(double value) {
  std::u16string out;
  AssignGeneralText(value, kRealDigits, 2147483648.0, out);
  return out;
}

std::u16string FloatValueText(double value) {
  std::u16string out;
  AssignGeneralText(value, kFloatDigits, 9223372036854775808.0, out);
  return out;
}

std::u16string FloatGridText(double value) {
  std::string valueText = GeneralText(value, kFloatDigits, 9223372036854775808.0);
  size_t start = valueText.find_first_not_of('0');
  std::string rest = start == std::string::npos ? std::string() : valueText.substr(start);
  size_t point = rest.find('.');
  int decimals = 15 - (point == std::string::npos ? -1 : static_cast<int>(point));
  // A value too wide for 15 digits around its point has no such fixed form: the value text.
  if (decimals < 0 || !std::isfinite(value)) return text::Utf8ToUtf16(valueText);
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%15.*f", decimals, value);
  return text::Utf8ToUtf16(buffer);
}

std::u16string ApproximateValueText(bool isReal, uint64_t pattern, double& value) {
  std::u16string out;
  AssignApproximateValueText(isReal, pattern, value, out);
  return out;
}

void AssignApproximateValueText(bool isReal, uint64_t pattern, double& value, std::u16string& out) {
  value = 0;
  if (isReal) {
    CSinglePrecision(static_cast<uint32_t>(pattern)).GetDouble(value);
    AssignGeneralText(value, kRealDigits, 2147483648.0, out);
    return;
  }
  CDoublePrecision(pattern).GetDouble(value);
  AssignGeneralText(value, kFloatDigits, 9223372036854775808.0, out);
}
