#include "engine/values/numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace {

using u128 = unsigned __int128;

constexpr auto kPowersOf10 = [] {
  std::array<u128, 39> powers{};
  u128 p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// Decimal digits of a value (1 for zero), by comparison: 128-bit division is slow.
size_t DigitCount(u128 value) {
  size_t n = 1;
  while (n < kPowersOf10.size() && value >= kPowersOf10[n]) ++n;
  return n;
}

// The decimal digits of `value`, least significant first; returns their count.
size_t ReverseDigits(u128 value, char16_t* digits) {
  constexpr uint64_t kChunk = 10000000000000000000ull;  // 10^19: two 128-bit divisions at most
  size_t n = 0;
  while (value >= kChunk) {
    uint64_t chunk = static_cast<uint64_t>(value % kChunk);
    value /= kChunk;
    for (int i = 0; i < 19; ++i, chunk /= 10) digits[n++] = static_cast<char16_t>(u'0' + chunk % 10);
  }
  uint64_t rest = static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest);
  return n;
}

uint64_t LittleEndian(const uint8_t* bytes, size_t count) {
  uint64_t v = 0;
  for (size_t i = count; i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

}  // namespace

int CSinglePrecision::GetDouble(double& value) const {
  value = static_cast<double>(std::bit_cast<float>(m_nPattern));
  return 1;
}

int CDoublePrecision::GetDouble(double& value) const {
  value = std::bit_cast<double>(m_nPattern);
  return 1;
}

std::u16string DecimalTextAdd(std::u16string_view a, std::u16string_view b) {
  std::u16string_view longer = a.size() > b.size() ? a : b;
  std::u16string_view shorter = a.size() > b.size() ? b : a;
  size_t lead = longer.size() - shorter.size();
  std::u16string out(longer.size() + 1, u'0');
  int carry = 0;
  for (size_t i = longer.size(); i-- > 0;) {
    int sum = (longer[i] - u'0') + carry + (i >= lead ? shorter[i - lead] - u'0' : 0);
    carry = sum >= 10 ? 1 : 0;
    if (carry) sum -= 10;
    out[i + 1] = static_cast<char16_t>(u'0' + sum);
  }
  if (carry)
    out[0] = u'1';
  else
    out.erase(0, 1);
  return out;
}

std::u16string DecimalTextAddProduct(std::u16string_view a, std::u16string_view b) { return DecimalTextAdd(a, b); }

// Schoolbook product of the digit vectors. The width rule follows from summing the shifted
// partial products: each partial product is as wide as b (wider only when its value is),
// the last one is shifted by len(a) - 1, and the running sum only widens on a carry out.
std::u16string DecimalTextMultiply(std::u16string_view a, std::u16string_view b) {
  if (a.empty()) return {};
  size_t la = a.size(), lb = b.size();
  std::vector<uint64_t> acc(la + lb + 1, 0);  // least significant first
  for (size_t i = 0; i < la; ++i) {
    uint64_t da = static_cast<uint64_t>(a[la - 1 - i] - u'0');
    if (da == 0) continue;
    for (size_t j = 0; j < lb; ++j) acc[i + j] += da * static_cast<uint64_t>(b[lb - 1 - j] - u'0');
  }
  uint64_t carry = 0;
  for (uint64_t& d : acc) {
    d += carry;
    carry = d / 10;
    d %= 10;
  }
  while (carry) {  // only digits outside 0-9 can get here
    acc.push_back(carry % 10);
    carry /= 10;
  }
  size_t significant = acc.size();
  while (significant && acc[significant - 1] == 0) --significant;
  size_t width = std::max(la + lb - 1, significant);
  std::u16string out(width, u'0');
  for (size_t k = 0; k < width; ++k) out[width - 1 - k] = static_cast<char16_t>(u'0' + acc[k]);
  return out;
}

// The text is what summing the zero-filled texts of low, middle x 2^64 and high x 2^96 with
// the digit-string arithmetic gives; the width of that sum is worked out directly and the
// value printed once from a 128-bit integer.
std::u16string StoredDecimalText(const uint8_t* bytes, size_t length, uint8_t precision, uint8_t scale) {
  if (length == 0) return {};
  uint8_t sign = bytes[0];
  uint64_t low = LittleEndian(bytes + 1, std::min<size_t>(length - 1, 8));
  bool hasMiddle = length == 13 || length == 17;
  bool hasHigh = length == 17;
  uint32_t middle = hasMiddle ? static_cast<uint32_t>(LittleEndian(bytes + 9, 4)) : 0;
  uint32_t high = hasHigh ? static_cast<uint32_t>(LittleEndian(bytes + 13, 4)) : 0;

  size_t width = static_cast<size_t>(precision) + scale;
  u128 value = static_cast<u128>(low) + (static_cast<u128>(middle) << 64) + (static_cast<u128>(high) << 96);
  size_t textWidth = std::max(width, DigitCount(low));
  if (hasMiddle) textWidth = std::max({textWidth, DigitCount(middle) + 19, DigitCount(static_cast<u128>(middle) << 64)});
  if (hasHigh) textWidth = std::max({textWidth, DigitCount(high) + 28, DigitCount(static_cast<u128>(high) << 96)});
  textWidth = std::max(textWidth, DigitCount(value));

  // Sign, digits zero-filled to the width, and the point before the last `scale` digits
  // (the width is at least precision + scale, so they are always there).
  char16_t digits[40];
  size_t count = ReverseDigits(value, digits);
  size_t signWidth = sign != 1 ? 1 : 0;
  size_t pointAt = scale ? signWidth + textWidth - scale : 0;
  std::u16string out(signWidth + textWidth + (scale ? 1 : 0), u'0');
  if (signWidth) out[0] = u'-';
  size_t at = out.size();
  for (size_t k = 0; k < textWidth; ++k) {
    if (--at == pointAt && scale) out[at--] = u'.';
    if (k < count) out[at] = digits[k];
  }
  return out;
}

std::u16string DecimalDisplayText(std::u16string_view text, uint8_t scale) {
  size_t sign = !text.empty() && text[0] == u'-' ? 1 : 0;
  if (text.size() == sign || text.find_first_not_of(u"0123456789.", sign) != std::u16string_view::npos)
    return std::u16string(text);
  size_t point = text.find(u'.', sign);
  size_t whole = point == std::u16string_view::npos ? text.size() : point;
  size_t first = sign;
  while (first + 1 < whole && text[first] == u'0') ++first;
  std::u16string out(text.substr(0, sign));
  if (first == whole) out += u'0';  // nothing before the point: ".5" reads "0.5"
  out += text.substr(first);
  size_t fraction = point == std::u16string_view::npos ? 0 : text.size() - point - 1;
  if (point != std::u16string_view::npos && fraction == 0 && scale == 0) out.pop_back();  // "123." reads "123"
  if (fraction < scale) {
    if (point == std::u16string_view::npos) out += u'.';
    out.append(scale - fraction, u'0');
  }
  return out;
}

std::u16string VarDecimalText(const uint8_t* bytes, int64_t count) {
  if (count == 0) return u"0";
  if (count == -1) return u"NULL";
  if (count < 0) return {};
  uint8_t head = bytes[0];
  bool positive = head & 0x80;
  int exponent = positive ? head - 192 : head - 64;

  // Ten-bit groups from bit 7 of byte 1 on, each standing for three decimal digits.
  size_t bitCount = static_cast<size_t>(count - 1) * 8;
  size_t groups = (bitCount + 9) / 10;
  std::u16string digits;
  digits.reserve(groups * 3 + 32);
  for (size_t g = 0; g < groups; ++g) {
    unsigned group = 0;
    for (size_t bit = g * 10; bit < g * 10 + 10; ++bit) {
      unsigned b = bit < bitCount ? (bytes[1 + bit / 8] >> (7 - bit % 8)) & 1 : 0;
      group = (group << 1) | b;
    }
    // Three digits; a damaged group above 999 gives four.
    if (group >= 1000) digits.push_back(static_cast<char16_t>(u'0' + group / 1000));
    digits.push_back(static_cast<char16_t>(u'0' + group / 100 % 10));
    digits.push_back(static_cast<char16_t>(u'0' + group / 10 % 10));
    digits.push_back(static_cast<char16_t>(u'0' + group % 10));
  }
  int64_t k = static_cast<int64_t>(digits.size());
  int64_t point = exponent + 1 + (k - 3 * static_cast<int64_t>(groups));
  // Zeros up to the point, however far the exponent puts it past the digits.
  digits.append(static_cast<size_t>(std::max<int64_t>(25, point - k)), u'0');
  if (point < 0) {
    digits.insert(0, static_cast<size_t>(-point), u'0');
    point = 0;
  }
  digits.insert(digits.begin() + point, u'.');
  if (digits[0] == u'.') digits.insert(0, 1, u'0');
  if (!positive) digits.insert(0, 1, u'-');
  while (!digits.empty() && digits.back() == u'0') digits.pop_back();
  return digits;
}
