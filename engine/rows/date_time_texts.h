// The texts of date and time values: the grid and export text, month first with a 12-hour
// clock for datetime and smalldatetime, and the literal sent to a server, in ISO 8601 with
// the T separator so that no server date order can misread it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SQL Server type ids of the date and time types.
constexpr uint8_t kTypeDate = 40;
constexpr uint8_t kTypeTime = 41;
constexpr uint8_t kTypeDateTime2 = 42;
constexpr uint8_t kTypeDateTimeOffset = 43;
constexpr uint8_t kTypeSmallDateTime = 58;
constexpr uint8_t kTypeDateTime = 61;

inline bool IsDateTimeType(uint8_t type) {
  return (type >= kTypeDate && type <= kTypeDateTimeOffset) || type == kTypeSmallDateTime || type == kTypeDateTime;
}

struct DateTimeTexts {
  std::u16string text;     // grid and export text
  std::u16string literal;  // the T-SQL literal, quotes included
};

DateTimeTexts DateValue(uint32_t days);
DateTimeTexts TimeValue(uint64_t ticks, uint8_t scale);
DateTimeTexts DateTime2Value(uint32_t days, uint64_t ticks, uint8_t scale);
DateTimeTexts DateTimeOffsetValue(uint32_t days, uint64_t ticks, uint16_t offset, uint8_t scale);
DateTimeTexts SmallDateTimeValue(uint16_t minutes, uint16_t days);
DateTimeTexts DateTimeValue(int32_t days, uint32_t ticks);

// A value of a plain or sparse record: the type's fixed read width taken from `bytes`
// (`available` of them; missing ones count as zero), fields cut by the column's width.
DateTimeTexts StoredDateTimeValue(uint8_t type, const uint8_t* bytes, size_t available, uint16_t width, uint8_t scale);
// The same texts written into `text` and `literal`, whose storage is reused.
void AssignStoredDateTimeValue(uint8_t type, const uint8_t* bytes, size_t available, uint16_t width, uint8_t scale,
                               std::u16string& text, std::u16string& literal);

// A value of a compressed record: its own `count` bytes. `compressedPage` tells whether the
// page carries compression information (a short smalldatetime then fills from its start).
DateTimeTexts CompressedDateTimeValue(uint8_t type, const uint8_t* bytes, size_t count, uint8_t scale,
                                      bool compressedPage);
