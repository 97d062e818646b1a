#include "engine/rows/approximate_numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/values/numbers.h"
#include "platform/text.h"

namespace {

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

  // d.ddddde+XX: `precision` digits and E such that |value| is 0.d1d2... x 10^E.
  char sci[64];
  char* sciEnd = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, precision - 1).ptr;
  char digits[40];
  size_t count = 0;
  const char* e = sci;
  for (; e < sciEnd && *e != 'e'; ++e)
    if (*e != '.') digits[count++] = *e;
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), sciEnd, exponent);
  exponent += 1;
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
