/*
 * Picks the bytes of a fixed-length date, approximate or decimal column and hands them to the
 * shared formatters, or gives the literal for a column the record lacks. Both entry points branch
 * on the type id alone and keep no state. For other types they return false with the outputs
 * untouched.
 */
#include "engine/rows/date_and_number_values.h"

#include <algorithm>
#include <cstring>

#include "engine/recovery_tool.h"
#include "engine/rows/approximate_numbers.h"
#include "engine/rows/date_time_texts.h"
#include "engine/values/numbers.h"

namespace {

// Each date and time type reads a fixed width, whatever the column's width.
size_t DateTimeReadWidth(uint8_t type) {
  switch (type) {
    case kTypeDate: return 3;
    case kTypeTime: return 5;
    case kTypeDateTime2: return 8;
    case kTypeDateTimeOffset: return 10;
    case kTypeSmallDateTime: return 4;
    default: return 8;
  }
}

}  // namespace

bool ReadDateOrNumberValue(const CSqlRecoveryTool& tool, const Page& page, size_t at, const StructColumnInfo& column,
                           ColumnValue& value) {
  uint8_t type = column.m_nTypeId;
  if (IsDateTimeType(type)) {
    // Sized for the widest read, datetimeoffset's 10 bytes; a new wider type needs a larger
    // buffer.
    uint8_t bytes[10] = {};
    page.Copy(at, DateTimeReadWidth(type), bytes);
    AssignStoredDateTimeValue(type, bytes, sizeof bytes, column.m_nLength, column.m_nScale, value.text, value.literal);
    return true;
  }
  if (type == sqltype::kReal || type == sqltype::kFloat) {
    // At most the column's stored length counts; the rest of the pattern is zero.
    size_t width = type == sqltype::kReal ? 4 : 8;
    uint8_t bytes[8] = {};
    page.Copy(at, std::min<size_t>(width, column.m_nLength), bytes);
    uint64_t pattern = 0;
    // Little-endian: the last byte is shifted in first, so a real stored as 00 00 80 3F gives
    // 0x3F800000, which is 1.0.
    for (size_t i = width; i-- > 0;) pattern = (pattern << 8) | bytes[i];
    double d = 0;
    AssignApproximateValueText(type == sqltype::kReal, pattern, d, value.text);
    // Only float sets the grid text; for real it stays as the caller left it.
    if (type == sqltype::kFloat) value.grid = FloatGridText(d);
    return true;
  }
  if (type == sqltype::kDecimal || type == sqltype::kNumeric) {
    value.text = tool.FormatNumericValue(page, at, column.m_nLength, column.m_nPrecision, column.m_nScale);
    return true;
  }
  return false;
}

bool AbsentDateOrNumberLiteral(const StructColumnInfo& column, std::u16string& literal) {
  uint8_t type = column.m_nTypeId;
  if (type == sqltype::kDecimal || type == sqltype::kNumeric) {
    // A set low bit means NOT NULL.
    literal = (column.m_byStatus & 1) ? u"0" : u"NULL";
    return true;
  }
  if (IsDateTimeType(type) || type == sqltype::kReal || type == sqltype::kFloat) {
    literal = u"''";
    return true;
  }
  return false;
}
