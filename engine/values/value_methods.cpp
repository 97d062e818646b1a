// The recovery tool's entry points to the value decoders: thin wrappers over the pure
// functions, reading their bytes from the page buffer the caller already holds.
#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/values/dates.h"
#include "engine/values/identifiers.h"
#include "engine/values/numbers.h"

std::u16string CSqlRecoveryTool::FormatNumericValue(const Page& page, size_t at, uint16_t length, uint8_t precision,
                                                    uint8_t scale) const {
  // Bytes past the seventeenth never count; past the page they read as zero.
  uint8_t bytes[17];
  page.Copy(at, std::min<size_t>(length, sizeof bytes), bytes);
  return DecimalDisplayText(StoredDecimalText(bytes, length, precision, scale), scale);
}

std::u16string CSqlRecoveryTool::DecodeVarDecimal(const uint8_t* bytes, int64_t count) const {
  return VarDecimalText(bytes, count);
}

std::u16string CSqlRecoveryTool::FormatDayCountDate(uint32_t days, int backwards, SystemTime& parts, uint8_t typeCode) const {
  return DayCountDateText(days, backwards != 0, parts, typeCode);
}

std::u16string CSqlRecoveryTool::FormatDateTimeValue(uint32_t days, int64_t time, uint16_t offset, uint8_t scale) {
  bool negative = false;
  std::u16string text = DateTimeOffsetText(days, time, offset, scale, &negative);
  m_bNegativeDays = negative ? 1 : 0;
  return text;
}

std::u16string CSqlRecoveryTool::FormatGuidText(const uint8_t bytes[16]) const { return GuidText(bytes); }

std::u16string CSqlRecoveryTool::DecodeScsuText(const uint8_t* bytes, size_t count) const {
  return ScsuText(bytes, count);
}
