// Integer, bit and money values. Texts are plain ASCII: "-" sign, "." point, no grouping,
// independent of the locale.
#include "engine/rows/row_values.h"
#include "engine/rows/value_rules.h"
#include "engine/values/numbers.h"

namespace {

// Decimal digits of an unsigned magnitude, appended to `out`.
void AppendDigits(std::u16string& out, uint64_t magnitude, size_t minDigits = 1) {
  // The largest 64-bit magnitude has 20 digits, so 24 places are enough as long as minDigits stays
  // within them.
  char16_t digits[24];
  char16_t* end = digits + sizeof digits / sizeof digits[0];
  // The digits are written backwards from `end`, and the returned pointer is the first of them.
  out.append(DecimalDigitsBefore(end, magnitude, minDigits), end);
}

// |value| without overflow for the lowest 64-bit value.
uint64_t Magnitude(int64_t value) {
  // Negating the signed value would overflow for the lowest one; unsigned subtraction wraps
  // instead and gives 9223372036854775808.
  return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

inline uint32_t Unsigned32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// A two's complement little-endian integer of `width` bytes (at most 8 are read). Inline:
// it runs for most cells of a save.
inline int64_t SignedOfWidth(const uint8_t* bytes, size_t width) {
  // The widths of the integer types, read whole.
  switch (width) {
    case 1: return static_cast<int8_t>(bytes[0]);
    case 2: return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
    case 4: return static_cast<int32_t>(Unsigned32(bytes));
    // Both halves are read unsigned: a signed low half with its top bit set would fill the high
    // half with ones.
    case 8: return static_cast<int64_t>(Unsigned32(bytes) | (static_cast<uint64_t>(Unsigned32(bytes + 4)) << 32));
    default: break;
  }
  // Width 0 has no top byte, so the sign test below would read before the buffer.
  if (width == 0) return 0;
  if (width > 8) width = 8;
  uint64_t raw = 0;
  for (size_t i = 0; i < width; ++i) raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  // Copies the sign into the unread high bytes: FE FF FF at width 3 is 0xFFFFFE and becomes -2.
  // Width 8 is left out because it has no such bytes and a shift by 64 is undefined.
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
  // Keeps the shifts below 64 bits; bytes after the eighth are ignored.
  if (width > 8) width = 8;
  if (!isUnsigned) return DecimalText(LittleEndianSigned(bytes, width));
  uint64_t raw = 0;
  for (size_t i = 0; i < width; ++i) raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  std::u16string out;
  AppendDigits(out, raw);
  return out;
}

// The amount counts ten-thousandths, so -12345 gives "-1.2345". The fraction is padded to four
// digits, and the sign comes from the amount, since the whole part of -5 is 0: "-0.0005".
std::u16string MoneyText(int64_t tenThousandths) {
  uint64_t magnitude = Magnitude(tenThousandths);
  std::u16string out;
  if (tenThousandths < 0) out.push_back(u'-');
  AppendDigits(out, magnitude / 10000);
  out.push_back(u'.');
  AppendDigits(out, magnitude % 10000, 4);
  return out;
}

// Builds the text from the right end of a local buffer to the left, so money goes fraction, point,
// whole part, sign. `out` is replaced, not appended to, and a string reused across cells can keep
// its storage.
void AssignFixedIntegerValueText(uint8_t typeId, const uint8_t* bytes, uint8_t bitPosition, std::u16string& out) {
  char16_t buffer[32];
  char16_t* end = buffer + sizeof buffer / sizeof buffer[0];
  char16_t* p = end;
  switch (typeId) {
    case sqltype::kBit:
      *--p = ((bytes[0] >> (bitPosition & 7)) & 1) ? u'1' : u'0';
      break;
    // tinyint is unsigned: 0xFF is 255 here, where SignedOfWidth would give -1.
    case sqltype::kTinyInt:
      p = DecimalDigitsBefore(end, bytes[0]);
      break;
    case sqltype::kSmallMoney:
    case sqltype::kMoney: {
      // smallmoney has the same scale in 4 bytes; widening it to 64 bits lets both types share the
      // steps below.
      int64_t amount = SignedOfWidth(bytes, typeId == sqltype::kMoney ? 8 : 4);
      uint64_t magnitude = Magnitude(amount);
      p = DecimalDigitsBefore(end, magnitude % 10000, 4);
      *--p = u'.';
      p = DecimalDigitsBefore(p, magnitude / 10000);
      if (amount < 0) *--p = u'-';
      break;
    }
    default: {
      int64_t value = SignedOfWidth(bytes, IntegerTypeWidth(typeId));
      p = DecimalDigitsBefore(end, Magnitude(value));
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
