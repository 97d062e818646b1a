// Integer, bit and money values. Texts are plain ASCII: "-" sign, "." point, no grouping,
// independent of the locale.
#include <charconv>

#include "engine/rows/row_values.h"
#include "engine/rows/value_rules.h"

namespace {

// Decimal digits of an unsigned magnitude, appended to `out`.
void AppendDigits(std::u16string& out, uint64_t magnitude, size_t minDigits = 1) {
  char16_t digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (; n < minDigits; ++n) digits[n] = u'0';
  while (n > 0) out.push_back(digits[--n]);
}

// |value| without overflow for the lowest 64-bit value.
uint64_t Magnitude(int64_t value) {
  return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

}  // namespace

int64_t LittleEndianSigned(const uint8_t* bytes, size_t width) {
  if (width == 0) return 0;
  if (width > 8) width = 8;
  uint64_t raw = 0;
  for (size_t i = 0; i < width; ++i) raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  if (width < 8 && (bytes[width - 1] & 0x80)) raw |= ~uint64_t{0} << (8 * width);
  return static_cast<int64_t>(raw);
}

std::u16string DecimalText(int64_t value) {
  std::u16string out;
  if (value < 0) out.push_back(u'-');
  AppendDigits(out, Magnitude(value));
  return out;
}

std::u16string LittleEndianIntegerText(const uint8_t* bytes, size_t width, bool isUnsigned) {
  if (width > 8) width = 8;
  if (!isUnsigned) return DecimalText(LittleEndianSigned(bytes, width));
  uint64_t raw = 0;
  for (size_t i = 0; i < width; ++i) raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  std::u16string out;
  AppendDigits(out, raw);
  return out;
}

std::u16string MoneyText(int64_t tenThousandths) {
  uint64_t magnitude = Magnitude(tenThousandths);
  std::u16string out;
  if (tenThousandths < 0) out.push_back(u'-');
  AppendDigits(out, magnitude / 10000);
  out.push_back(u'.');
  AppendDigits(out, magnitude % 10000, 4);
  return out;
}

size_t IntegerTypeWidth(uint8_t typeId) {
  switch (typeId) {
    case sqltype::kTinyInt:
    case sqltype::kBit:
      return 1;
    case sqltype::kSmallInt:
      return 2;
    case sqltype::kInt:
    case sqltype::kSmallMoney:
      return 4;
    case sqltype::kBigInt:
    case sqltype::kMoney:
      return 8;
    default:
      return 0;
  }
}

namespace {

void AssignAscii(const char* first, const char* last, std::u16string& out) {
  out.resize(static_cast<size_t>(last - first));
  for (size_t i = 0; first + i < last; ++i) out[i] = static_cast<char16_t>(first[i]);
}

}  // namespace

void AssignFixedIntegerValueText(uint8_t typeId, const uint8_t* bytes, uint8_t bitPosition, std::u16string& out) {
  char buffer[32];
  char* end = buffer;
  switch (typeId) {
    case sqltype::kBit:
      *end++ = ((bytes[0] >> (bitPosition & 7)) & 1) ? '1' : '0';
      break;
    case sqltype::kTinyInt:
      end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned>(bytes[0])).ptr;
      break;
    case sqltype::kSmallMoney:
    case sqltype::kMoney: {
      int64_t amount = LittleEndianSigned(bytes, IntegerTypeWidth(typeId));
      uint64_t magnitude = Magnitude(amount);
      if (amount < 0) *end++ = '-';
      end = std::to_chars(end, buffer + sizeof buffer, magnitude / 10000).ptr;
      unsigned fraction = static_cast<unsigned>(magnitude % 10000);
      *end++ = '.';
      *end++ = static_cast<char>('0' + fraction / 1000);
      *end++ = static_cast<char>('0' + fraction / 100 % 10);
      *end++ = static_cast<char>('0' + fraction / 10 % 10);
      *end++ = static_cast<char>('0' + fraction % 10);
      break;
    }
    default:
      end = std::to_chars(buffer, buffer + sizeof buffer, LittleEndianSigned(bytes, IntegerTypeWidth(typeId))).ptr;
      break;
  }
  AssignAscii(buffer, end, out);
}

std::u16string FixedIntegerValueText(uint8_t typeId, const uint8_t* bytes, uint8_t bitPosition) {
  std::u16string out;
  AssignFixedIntegerValueText(typeId, bytes, bitPosition, out);
  return out;
}
