#include "engine/values/variant_literals.h"

#include <algorithm>
#include <vector>

#include "engine/rows/approximate_numbers.h"
#include "engine/rows/date_time_texts.h"
#include "engine/rows/row_values.h"
#include "engine/rows/value_rules.h"
#include "engine/values/collations.h"
#include "engine/values/identifiers.h"
#include "engine/values/numbers.h"
#include "platform/text.h"

namespace {

// The highest scale SQL Server stores for time, datetime2 and datetimeoffset.
constexpr uint8_t kMaxTimeScale = 7;
// A base-type field never reaches more than this far past the value's last byte.
constexpr size_t kPadding = 24;

// The value copied into a zero-filled buffer, so that a field a short (damaged) value does
// not cover reads as zero, as the bytes a read did not deliver would.
class VariantBytes {
 public:
  explicit VariantBytes(std::span<const uint8_t> value) : length_(value.size()), bytes_(value.begin(), value.end()) {
    bytes_.resize(length_ + kPadding, 0);
  }
  size_t Length() const { return length_; }
  const uint8_t* At(size_t offset) const { return offset < length_ ? bytes_.data() + offset : bytes_.data() + length_; }
  uint8_t U8(size_t offset) const { return *At(offset); }
  // Little-endian, at most 8 bytes, none taken from beyond the value.
  uint64_t Unsigned(size_t offset, size_t width) const {
    uint64_t v = 0;
    width = std::min<size_t>(width, 8);
    for (size_t i = width; i-- > 0;) v = (v << 8) | (offset + i < length_ ? bytes_[offset + i] : 0);
    return v;
  }
  // The count of value bytes from `offset` to the end (0 when the value is shorter).
  size_t From(size_t offset) const { return offset < length_ ? length_ - offset : 0; }

 private:
  size_t length_;
  std::vector<uint8_t> bytes_;
};

std::u16string Number(uint64_t value) { return text::Format("%llu", static_cast<unsigned long long>(value)); }

std::u16string Doubled(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  for (char16_t c : text) {
    out.push_back(c);
    if (c == u'\'') out.push_back(c);
  }
  return out;
}

uint8_t TimeScale(const VariantBytes& v) { return std::min(v.U8(2), kMaxTimeScale); }

// The time of day with its leading blank, the fraction filled to the scale's digits (one
// digit for scale 0); empty at exactly midnight, which the server reads as midnight too.
std::u16string FractionTimeText(uint64_t ticks, uint8_t scale) {
  uint64_t unit = 1;
  for (uint8_t i = 0; i < scale; ++i) unit *= 10;
  uint64_t seconds = ticks / unit, fraction = ticks % unit;
  if (ticks == 0) return {};
  return text::Format(" %02llu:%02llu:%02llu.%0*llu", static_cast<unsigned long long>(seconds / 3600 % 60),
                      static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60),
                      scale ? static_cast<int>(scale) : 1, static_cast<unsigned long long>(fraction));
}

std::u16string Convert(std::u16string_view type, std::u16string_view literal) {
  return u"convert(" + std::u16string(type) + u"," + std::u16string(literal) + u")";
}

// convert(type(n),'text'), or N'text' for the Unicode types so that no character is lost
// on the way to the server; an empty text keeps the plain '' form.
std::u16string CharacterLiteral(std::u16string_view head, uint64_t maxLength, const std::u16string& value, bool unicode) {
  std::u16string type = std::u16string(head) + u"(" + Number(maxLength) + u"),";
  if (value.empty()) return type + u"'')";
  return type + (unicode ? u"N'" : u"'") + Doubled(value) + u"')";
}

// Sign byte at 4 and the magnitude behind it, zero-filled to precision + scale digits.
std::u16string NumericDigits(const VariantBytes& v) {
  return StoredDecimalText(v.At(4), v.From(4), v.U8(2), v.U8(3));
}

std::u16string DecimalLiteral(const VariantBytes& v, VariantSource source) {
  std::u16string precision = Number(v.U8(2)), scale = Number(v.U8(3));
  std::u16string digits = NumericDigits(v);
  if (source == VariantSource::kRecord) {
    std::u16string type = u"decimal(" + precision + u" ," + scale + u")";
    return Convert(type, digits.empty() ? u"0" : DecimalDisplayText(digits, 0));
  }
  return Convert(u"decimal(" + precision + u"," + scale + u")", digits.empty() ? u"0" : digits);
}

std::u16string BinaryLiteral(const VariantBytes& v, std::u16string_view type) {
  size_t count = v.From(4);
  std::u16string hex = HexLiteral({v.At(4), count});
  if (count == 0) return Convert(type, hex);
  return Convert(std::u16string(type) + u"(" + Number(count) + u")", hex);
}

std::u16string SingleByteLiteral(const VariantBytes& v, std::u16string_view type, bool upperConvert,
                                 unsigned fallbackCodePage) {
  uint32_t collation = static_cast<uint32_t>(v.Unsigned(4, 4));
  // The value's own collation tells how its bytes are to be read.
  unsigned codePage = CollationName(collation).empty() ? 0 : CollationCodePage(collation);
  if (codePage == 0) codePage = fallbackCodePage;
  std::u16string value = text::DecodeCodePageUntilZero(codePage, v.At(8), v.From(8));
  uint64_t maxLength = v.Unsigned(2, 2);
  std::u16string literal = CharacterLiteral(u"convert(" + std::u16string(type), maxLength, value, false);
  if (upperConvert && !value.empty()) literal[0] = u'C';
  return literal;
}

std::u16string UnicodeLiteral(const VariantBytes& v, std::u16string_view type, bool upperWhenEmpty) {
  std::u16string value = v.Length() >= 8 ? text::FromUtf16LeUntilZero(v.At(8), v.From(8)) : std::u16string();
  std::u16string literal = CharacterLiteral(u"convert(" + std::u16string(type), v.Unsigned(2, 2) / 2, value, true);
  if (upperWhenEmpty && value.empty()) literal[0] = u'C';
  return literal;
}

// The time part of datetime2 and datetimeoffset: n = L - `tail` bytes from offset 3, at
// most 8 of them.
size_t TimeWidth(const VariantBytes& v, size_t tail) { return v.Length() > tail ? v.Length() - tail : 0; }

std::u16string ScaledType(std::u16string_view type, uint8_t scale) {
  return std::u16string(type) + u"(" + Number(scale) + u")";
}

}  // namespace

std::u16string HexLiteral(std::span<const uint8_t> bytes) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out = u"0x";
  out.reserve(2 + 2 * bytes.size());
  for (uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

std::u16string SqlVariantLiteral(std::span<const uint8_t> value, VariantSource source, unsigned fallbackCodePage) {
  if (value.empty()) return {};
  VariantBytes v(value);
  size_t length = v.Length();
  bool compressed = source == VariantSource::kCompressedPage;
  switch (v.U8(0)) {
    case sqltype::kUniqueIdentifier:
      return Convert(u"uniqueidentifier", u"'" + GuidText(v.At(2)) + u"'");
    case sqltype::kDate:
      return Convert(u"date", DateValue(static_cast<uint32_t>(v.Unsigned(2, 3))).literal);
    case sqltype::kTime: {
      uint8_t scale = TimeScale(v);
      return Convert(ScaledType(u"time", scale), u"'" + FractionTimeText(v.Unsigned(3, v.From(3)), scale) + u"'");
    }
    case sqltype::kDateTime2: {
      uint8_t scale = TimeScale(v);
      size_t n = TimeWidth(v, 6);
      DateTimeTexts texts = DateTime2Value(static_cast<uint32_t>(v.Unsigned(3 + n, 3)), v.Unsigned(3, n), scale);
      return Convert(ScaledType(u"datetime2", scale), texts.literal);
    }
    case sqltype::kDateTimeOffset: {
      uint8_t scale = TimeScale(v);
      size_t n = TimeWidth(v, 8);
      uint16_t offset = length >= 2 ? static_cast<uint16_t>(v.Unsigned(length - 2, 2)) : 0;
      DateTimeTexts texts =
          DateTimeOffsetValue(static_cast<uint32_t>(v.Unsigned(3 + n, 3)), v.Unsigned(3, n), offset, scale);
      return Convert(ScaledType(u"datetimeoffset", scale), texts.literal);
    }
    case sqltype::kTinyInt:
      return Convert(u"tinyint", LittleEndianIntegerText(v.At(2), 1, true));
    case sqltype::kSmallInt:
      return Convert(u"smallint", LittleEndianIntegerText(v.At(2), 2, false));
    case sqltype::kInt:
      return Convert(u"int", LittleEndianIntegerText(v.At(2), 4, false));
    case sqltype::kBigInt:
      return Convert(u"bigint", LittleEndianIntegerText(v.At(2), 8, false));
    case sqltype::kSmallDateTime: {
      DateTimeTexts texts =
          SmallDateTimeValue(static_cast<uint16_t>(v.Unsigned(2, 2)), static_cast<uint16_t>(v.Unsigned(4, 2)));
      return u"Convert(smalldatetime,(" + texts.literal + u"))";
    }
    case sqltype::kDateTime: {
      DateTimeTexts texts = DateTimeValue(static_cast<int32_t>(v.Unsigned(6, 4)), static_cast<uint32_t>(v.Unsigned(2, 4)));
      return u"Convert(datetime,(" + texts.literal + u"))";
    }
    case sqltype::kReal: {
      double d = 0;
      CSinglePrecision(static_cast<uint32_t>(v.Unsigned(2, 4))).GetDouble(d);
      return Convert(u"real", RealValueText(d));
    }
    case sqltype::kFloat: {
      double d = 0;
      CDoublePrecision(v.Unsigned(2, 8)).GetDouble(d);
      return Convert(u"float", FloatValueText(d));
    }
    case sqltype::kMoney: {
      // A value of 20 bytes or more cannot be a money value of a record: its text stays empty.
      std::u16string amount = compressed || length - 1 < 20 ? MoneyText(static_cast<int64_t>(v.Unsigned(2, 8))) : u"";
      return u"Convert(money,('" + amount + u"'))";
    }
    case sqltype::kSmallMoney:
      return u"Convert(smallmoney,('" + MoneyText(static_cast<int32_t>(v.Unsigned(2, 4))) + u"'))";
    case sqltype::kBit:
      if (!compressed && length - 1 >= 20) return u"convert(bit,0)";
      return Convert(u"bit", Number(v.U8(2)));
    case sqltype::kDecimal:
      return DecimalLiteral(v, source);
    case sqltype::kNumeric: {
      std::u16string digits = NumericDigits(v);
      return Convert(u"numeric(" + Number(v.U8(2)) + u"," + Number(v.U8(3)) + u")", digits.empty() ? u"0" : digits);
    }
    case sqltype::kVarBinary:
      return BinaryLiteral(v, u"varbinary");
    case sqltype::kBinary:
      return BinaryLiteral(v, u"binary");
    case sqltype::kVarChar:
      return SingleByteLiteral(v, u"varchar", false, fallbackCodePage);
    case sqltype::kChar:
      return SingleByteLiteral(v, u"char", true, fallbackCodePage);
    case sqltype::kNVarChar:
      return UnicodeLiteral(v, u"nvarchar", false);
    case sqltype::kNChar:
      return UnicodeLiteral(v, u"nchar", true);
    default:
      return {};
  }
}
