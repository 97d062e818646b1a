/*
 * Turns the bytes of one column of a compressed record into the texts of a ColumnValue, choosing
 * the rule by the column's type id. PageClassOfFlags comes first, because the page class decides
 * how several types are read and whether some are read at all. ReadCompressedValue takes a value
 * that has bytes or is a bit. EmptyCompressedValue answers most types with a constant and passes
 * the rest to ReadCompressedValue without bytes. A path that returns early leaves the ColumnValue
 * as its caller prepared it, and only an overlong number is turned into a null here.
 */
#include "engine/rows/compressed_values.h"

#include <algorithm>

#include "engine/catalogue_records.h"
#include "engine/recovery_tool.h"
#include "engine/rows/approximate_numbers.h"
#include "engine/rows/date_time_texts.h"
#include "engine/rows/filestream_values.h"
#include "engine/rows/large_value_rules.h"
#include "engine/rows/value_rules.h"
#include "engine/rows/variant_clr_xml_values.h"
#include "engine/values/collations.h"
#include "engine/values/identifiers.h"
#include "engine/values/numbers.h"
#include "engine/values/variant_literals.h"

namespace {

// In bytes, not characters. A longer value gets no text, except single-byte text on a
// page-compressed page, which is not checked against it.
constexpr size_t kLongestInRowValue = 8191;

// Widest stored form of the integer-like and approximate types.
size_t WidestForm(uint8_t type) {
  // The integers and money types share the limit of 8 whatever their declared width. 0 means that
  // the type has no limit here, not that it has no bytes.
  switch (type) {
    case sqltype::kTinyInt:
    case sqltype::kSmallInt:
    case sqltype::kInt:
    case sqltype::kBigInt:
    case sqltype::kSmallMoney:
    case sqltype::kMoney:
      return 8;
    case sqltype::kReal:
      return 4;
    case sqltype::kFloat:
      return 8;
    default:
      return 0;
  }
}

std::u16string SignedText(bool negative, uint64_t magnitude) {
  // Two's complement of the magnitude: -2^63 comes out whole.
  return DecimalText(negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude));
}

// Real and float keep the high-order bytes of their little-endian pattern.
void ApproximateValue(uint8_t type, const uint8_t* bytes, size_t count, ColumnValue& value) {
  // Dropped bytes are the low-order ones, so the stored bytes move up to the top of the pattern.
  // The float 1.5 is 0x3FF8000000000000 and can be stored as F8 3F: with count 2 and width 8 the
  // shifts are 48 and 56. A count above the width would wrap the subtraction; the width check in
  // ReadCompressedValue rules that out.
  size_t width = type == sqltype::kReal ? 4 : 8;
  uint64_t pattern = 0;
  for (size_t i = 0; i < count; ++i) pattern |= static_cast<uint64_t>(bytes[i]) << (8 * (width - count + i));
  double d = 0;
  value.text = ApproximateValueText(type == sqltype::kReal, pattern, d);
}

void CharacterValue(CSqlRecoveryTool& tool, const ColumnPlace& place, const CompressedValueBytes& in,
                    ColumnValue& value) {
  // The order of the tests matters: bytes that only point to fragments must not be decoded as
  // characters, and code page text must leave before the odd-count test, since its length may be
  // odd too.
  const StructColumnInfo& column = *place.column;
  // A value kept outside the record: its in-row bytes are the root of its fragments.
  if (in.complex && tool.App().m_bVersion2005) {
    ReadOffRowCharacterValue(tool, StoredVariableValue{in.bytes, in.count, true}, place, value);
    return;
  }
  if (column.m_nTypeId == sqltype::kChar || column.m_nTypeId == sqltype::kVarChar) {
    if (in.pageClass == PageClass::kRowCompressed && in.count > kLongestInRowValue) return;
    value.text = CodePageText(place.codePage, in.bytes, in.count);
    return;
  }
  // Unicode compression leaves an odd number of bytes; UTF-16 an even one.
  if (in.count % 2 == 1) {
    value.text = ScsuText(in.bytes, in.count);
    return;
  }
  size_t count = in.count;
  // The cut to the column's length comes after the parity test, which has to see the stored byte
  // count to tell the two encodings apart.
  if (in.pageClass == PageClass::kRowCompressed) count = std::min<size_t>(count, column.m_nLength);
  if (count == 0 || count > kLongestInRowValue) return;
  value.text = Utf16Text(in.bytes, count);
}

}  // namespace

PageClass PageClassOfFlags(uint8_t pageTypeFlags) {
  // The whole flag byte is compared, so one further bit makes the page unknown. The record decoder
  // then fetches no bytes for its values.
  switch (pageTypeFlags) {
    case 0x00:
    case 0x04:
      return PageClass::kRowCompressed;
    case 0x80:
    case 0x84:
      return PageClass::kPageCompressed;
    default:
      return PageClass::kUnknown;
  }
}

// The bytes are an unsigned number, most significant first, with half their range added. One byte
// 0x85 is 133 - 128 = 5 and 0x7B is 123 - 128 = -5; the two bytes 81 2C are 33068 - 32768 = 300.
// Sign and magnitude are returned apart because eight zero bytes mean -2^63, whose magnitude does
// not fit a signed 64-bit integer. No bytes give zero.
void BiasedValue(const uint8_t* bytes, size_t count, bool& negative, uint64_t& magnitude) {
  negative = false;
  magnitude = 0;
  if (count == 0) return;
  // More than 8 bytes would make the bias shift exceed 63 bits, which is undefined.
  count = std::min<size_t>(count, 8);
  uint64_t u = 0;
  for (size_t i = 0; i < count; ++i) u = (u << 8) | bytes[i];
  uint64_t bias = uint64_t{1} << (8 * count - 1);
  negative = u < bias;
  magnitude = negative ? bias - u : u - bias;
}

// The magnitude counts ten-thousandths, so the point goes before the last four digits: 12345
// becomes 1.2345. Shorter numbers are padded to four digits only, which leaves nothing before the
// point: 5 becomes .0005.
std::u16string CompressedMoneyText(bool negative, uint64_t magnitude) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), u'0');
  digits.insert(digits.size() - 4, 1, u'.');
  return negative ? u"-" + digits : digits;
}

void ReadCompressedValue(CSqlRecoveryTool& tool, const ColumnPlace& place, const CompressedValueBytes& in,
                         ColumnValue& value) {
  const StructColumnInfo& column = *place.column;
  uint8_t type = column.m_nTypeId;
  // Must run before the switch, as ApproximateValue relies on a count within its width.
  if (size_t widest = WidestForm(type); widest != 0 && in.count > widest) {
    value.kind = ValueKind::kNullValue;
    return;
  }
  bool negative = false;
  uint64_t magnitude = 0;
  switch (type) {
    case sqltype::kBit:
      // A one is known from its descriptor alone and has no bytes, so the flag is read and not the
      // count.
      value.text = value.grid = in.bitOne ? u"1" : u"0";
      return;
    case sqltype::kTinyInt:
      // Tinyint is unsigned and stored without a bias, so BiasedValue would misread it.
      value.text = LittleEndianIntegerText(in.bytes, in.count, true);
      return;
    case sqltype::kSmallInt:
    case sqltype::kInt:
    case sqltype::kBigInt:
      BiasedValue(in.bytes, in.count, negative, magnitude);
      value.text = SignedText(negative, magnitude);
      return;
    case sqltype::kSmallMoney:
    case sqltype::kMoney:
      BiasedValue(in.bytes, in.count, negative, magnitude);
      value.text = CompressedMoneyText(negative, magnitude);
      return;
    case sqltype::kReal:
    case sqltype::kFloat:
      ApproximateValue(type, in.bytes, in.count, value);
      return;
    case sqltype::kDecimal:
    case sqltype::kNumeric:
      value.text = DecimalDisplayText(VarDecimalText(in.bytes, static_cast<int64_t>(in.count)), column.m_nScale);
      return;
    case sqltype::kChar:
    case sqltype::kVarChar:
    case sqltype::kNChar:
    case sqltype::kNVarChar:
      CharacterValue(tool, place, in, value);
      return;
    case sqltype::kSqlVariant: {
      // Rebuilt bytes keep their decimal as numeric digits and their money and bit values
      // whatever their length.
      std::u16string literal;
      // On an unknown page class the literal stays empty but is still handed on below.
      if (in.pageClass != PageClass::kUnknown)
        literal = SqlVariantLiteral({in.bytes, in.count},
                                    in.pageClass == PageClass::kPageCompressed ? VariantSource::kCompressedPage
                                                                               : VariantSource::kRecord,
                                    CollationCodePage(tool.m_nDatabaseCollationId));
      SetSqlVariantValue(std::move(literal), value);
      return;
    }
    case sqltype::kUdt:
    case sqltype::kXml: {
      if (in.complex && tool.App().m_bVersion2005) {
        ReadOffRowClrOrXmlValue(tool, StoredVariableValue{in.bytes, in.count, true}, column, value);
        return;
      }
      std::span<const uint8_t> bytes = {in.bytes, in.count};
      if (type == sqltype::kUdt)
        SetClrValue(column, bytes, value);
      else
        SetXmlValue(tool, bytes, value);
      return;
    }
    case sqltype::kText:
    case sqltype::kNText:
      ReadTextValue(tool, StoredVariableValue{in.bytes, in.count, in.complex}, place, value);
      return;
    case sqltype::kImage:
      ReadImageValue(StoredVariableValue{in.bytes, in.count, in.complex}, value);
      return;
    // The plan's table is dereferenced for a FILESTREAM value, hence the test for it; without a
    // table the bytes are read as ordinary varbinary.
    case sqltype::kVarBinary:
      // Pages with compression information keep no FILESTREAM pointers.
      if (in.pageClass == PageClass::kRowCompressed && IsFileStreamColumn(tool, column) && tool.m_recordPlan.table)
        ReadFileStreamValue(tool, *tool.m_recordPlan.table, column, in.bytes, in.count, value);
      else if (in.pageClass != PageClass::kUnknown)
        ReadVarBinaryValue(tool, StoredVariableValue{in.bytes, in.count, in.complex}, value);
      return;
    case sqltype::kBinary:
      if (in.pageClass != PageClass::kUnknown) SetBinaryValue(in.bytes, in.count, value);
      return;
    case sqltype::kTimestamp:
      // The stored bytes are not shown; every timestamp with bytes gets this fixed text.
      SetTimestampValue(u"<Binary Data>", value);
      return;
    case sqltype::kUniqueIdentifier: {
      // Zeroed first, so that a value of fewer than 16 bytes is filled up with zeros.
      // EmptyCompressedValue depends on this for its zero uniqueidentifier.
      uint8_t guid[16] = {};
      std::copy(in.bytes, in.bytes + std::min<size_t>(in.count, sizeof guid), guid);
      value.text = GuidText(guid);
      value.literal = u"'" + value.text + u"'";
      return;
    }
    default:
      break;
  }
  // Tested after the switch, so a type that is neither listed above nor a date or time leaves here
  // with its texts unchanged.
  if (IsDateTimeType(type)) {
    DateTimeTexts texts =
        CompressedDateTimeValue(type, in.bytes, in.count, column.m_nScale, in.pageClass == PageClass::kPageCompressed);
    value.text = std::move(texts.text);
    value.literal = std::move(texts.literal);
  }
  // Types whose rules come with their own change show an empty text for now.
}

void EmptyCompressedValue(CSqlRecoveryTool& tool, const ColumnPlace& place, PageClass pageClass,
                          ColumnValue& value) {
  // Not for page-compressed pages: there an empty value stands for the column's whole anchor
  // value, and the record decoder rebuilds it instead of calling this.
  uint8_t type = place.column->m_nTypeId;
  switch (type) {
    case sqltype::kTinyInt:
    case sqltype::kSmallInt:
    case sqltype::kInt:
    case sqltype::kBigInt:
    case sqltype::kReal:
    case sqltype::kFloat:
    case sqltype::kDecimal:
    case sqltype::kNumeric:
    case sqltype::kSmallMoney:
    case sqltype::kMoney:
      value.text = u"0";
      return;
    case sqltype::kBit:
      value.text = value.grid = u"0";
      return;
    case sqltype::kBinary:
      value.text = value.literal = u"00";
      return;
    case sqltype::kUdt:
      value.text = u"/";
      value.literal = u"'/'";
      return;
    case sqltype::kXml:
      value.text = value.literal = u"''";
      return;
    case sqltype::kVarBinary:
    case sqltype::kImage:
      value.literal = u"0x";
      return;
    case sqltype::kTimestamp:
      value.literal = u"NULL";
      return;
    case sqltype::kChar:
    case sqltype::kVarChar:
    case sqltype::kNChar:
    case sqltype::kNVarChar:
    case sqltype::kText:
    case sqltype::kNText:
    case sqltype::kSqlVariant:
      value.literal = u"''";
      return;
    default:
      break;
  }
  // Dates, times and uniqueidentifier: the zero value their rule reads from no bytes.
  CompressedValueBytes none;
  // The page class still has to be passed on, since the date and time rule depends on it.
  // ReadCompressedValue does not call back here, so the two cannot loop.
  none.pageClass = pageClass;
  ReadCompressedValue(tool, place, none, value);
}
