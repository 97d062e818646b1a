#include "engine/rows/approximate_numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/values/numbers.h"
#include "platform/text.h"

namespace {

// `digits` significant digits of |value|, rounded to nearest from the exact binary value
// (the C library prints doubles exactly), and E such that |value| is 0.d1d2... x 10^E.
void SignificantDigits(double value, int digits, std::string& out, int& exponent) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, std::fabs(value));
  std::string s = buffer;  // d.ddddde+XX
  size_t e = s.find('e');
  out = s.substr(0, 1) + s.substr(2, e - 2);
  exponent = std::atoi(s.c_str() + e + 1) + 1;
}

std::string GeneralText(double value, int precision, double integerLimit) {
  if (!std::isfinite(value)) return value != value ? "nan" : (value < 0 ? "-inf" : "inf");
  if (value == std::trunc(value) && value >= -integerLimit && value < integerLimit) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return buffer;
  }
  std::string digits;
  int exponent = 0;
  SignificantDigits(value, precision, digits, exponent);
  auto dropTrailingZeros = [](std::string s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
  };
  std::string text;
  if (exponent < 0 || exponent > precision) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%03d", exponent - 1 < 0 ? '-' : '+', std::abs(exponent - 1));
    text = digits.substr(0, 1) + "." + dropTrailingZeros(digits.substr(1)) + tail;
  } else if (exponent == 0) {
    text = "0." + dropTrailingZeros(digits);
  } else if (exponent == precision) {
    text = digits;
  } else {
    text = digits.substr(0, exponent) + "." + dropTrailingZeros(digits.substr(exponent));
  }
  return value < 0 ? "-" + text : text;
}

}  // namespace

std::u16string RealValueText(double value) {
  return text::Utf8ToUtf16(GeneralText(value, kRealDigits, 2147483648.0));
}

std::u16string FloatValueText(double value) {
  return text::Utf8ToUtf16(GeneralText(value, kFloatDigits, 9223372036854775808.0));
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
  value = 0;
  if (isReal) {
    CSinglePrecision(static_cast<uint32_t>(pattern)).GetDouble(value);
    return RealValueText(value);
  }
  CDoublePrecision(pattern).GetDouble(value);
  return FloatValueText(value);
}
