// Integer, bit and money values. Texts are plain ASCII: "-" sign, "." point, no grouping,
// independent of the locale.
#include <array>
#include <cstring>

#include "engine/rows/row_values.h"
#include "engine/rows/value_rules.h"
#include "engine/values/numbers.h"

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

// A two's complement little-endian integer of `width` bytes (at most 8 are read). Inline:
// it runs for most cells of a save.
inline uint32_t Unsigned32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline int64_t SignedOfWidth(const uint8_t* bytes, size_t width) {
  // The widths of the integer types, read whole.
  switch (width) {
    case 1: return static_cast<int8_t>(bytes[0]);
    case 2: return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
    case 4: return static_cast<int32_t>(Unsigned32(bytes));
    case 8: return static_cast<int64_t>(Unsigned32(bytes) | (static_cast<uint64_t>(Unsigned32(bytes + 4)) << 32));
    default: break;
  }
  if (width == 0) return 0;
  if (width > 8) width = 8;
  uint64_t raw = 0;
  for (size_t i = 0; i < width; ++i) raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  if (width < 8 && (bytes[width - 1] & 0x80)) raw |= ~uint64_t{0} << (8 * width);
  return static_cast<int64_t>(raw);
}

}  // namespace

int64_t LittleEndianSigned(const uint8_t* bytes, size_t width) { return SignedOfWidth(bytes, width); }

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

namespace {

// The digit pairs as UTF-16 units, so that a pair is stored in one move.
constexpr auto kDigitPairUnits = [] {
  std::array<char16_t, 200> units{};
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(kDecimalDigitPairs[i]);
  return units;
}();

// Writes the decimal digits of `v` backwards ending at `end`, at least `minDigits` of them
// (zeros in front); returns where they start. This runs for most cells of a save: two
// digits a step, in 32-bit arithmetic once the rest fits.
char16_t* DigitsBefore(char16_t* end, uint64_t v, size_t minDigits = 1) {
  char16_t* p = end;
  auto pairBefore = [&p](unsigned pair) {
    p -= 2;
    std::memcpy(p, kDigitPairUnits.data() + 2 * pair, 2 * sizeof(char16_t));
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
  if (rest >= 10) {
    pairBefore(rest);
  } else {
    *--p = static_cast<char16_t>(u'0' + rest);
  }
  while (static_cast<size_t>(end - p) < minDigits) *--p = u'0';
  return p;
}

}  // namespace

void AssignFixedIntegerValueText(uint8_t typeId, const uint8_t* bytes, uint8_t bitPosition, std::u16string& out) {
  char16_t buffer[32];
  char16_t* end = buffer + sizeof buffer / sizeof buffer[0];
  char16_t* p = end;
  switch (typeId) {
    case sqltype::kBit:
      *--p = ((bytes[0] >> (bitPosition & 7)) & 1) ? u'1' : u'0';
      break;
    case sqltype::kTinyInt:
      p = DigitsBefore(end, bytes[0]);
      break;
    case sqltype::kSmallMoney:
    case sqltype::kMoney: {
      int64_t amount = SignedOfWidth(bytes, typeId == sqltype::kMoney ? 8 : 4);
      uint64_t magnitude = Magnitude(amount);
      p = DigitsBefore(end, magnitude % 10000, 4);
      *--p = u'.';
      p = DigitsBefore(p, magnitude / 10000);
      if (amount < 0) *--p = u'-';
      break;
    }
    default: {
      int64_t value = SignedOfWidth(bytes, IntegerTypeWidth(typeId));
      p = DigitsBefore(end, Magnitude(value));
      if (value < 0) *--p = u'-';
      break;
    }
  }
  out.assign(p, static_cast<size_t>(end - p));
}

std::u16string FixedIntegerValueText(uint8_t typeId, const uint8_t* bytes, uint8_t bitPosition) {
  std::u16string out;
  AssignFixedIntegerValueText(typeId, bytes, bitPosition, out);
  return out;
}
