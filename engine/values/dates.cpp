/*
 * Turns stored day counts and times into text or SYSTEMTIME fields. A count is added to or taken
 * from its type's base day, and CivilFromDays splits the resulting day number into year, month and
 * day. DateTimeOffsetText first moves the UTC minute by the offset and carries into the day, then
 * formats the date. Nothing is kept between calls.
 */
#include "engine/values/dates.h"

#include <algorithm>

#include "engine/values/numbers.h"

namespace {

// Days from 0001-01-01 to 1970-01-01, the epoch of the civil-calendar formulas below.
constexpr int64_t kUnixEpochDay = 719162;
constexpr int64_t kDay1900 = 693595;  // 1900-01-01
constexpr uint64_t kMinutesPerDay = 1440;
// Stored offsets from 65536 - 14 hours up are negative.
constexpr uint16_t kFirstNegativeOffset = 64696;

void AppendNumber(std::u16string& out, uint64_t value, int width) {
  char16_t digits[24];
  char16_t* end = digits + sizeof digits / sizeof digits[0];
  out.append(DecimalDigitsBefore(end, value, static_cast<size_t>(std::clamp(width, 1, 20))), end);
}

// Writes three fields and leaves the others as the caller had them. The year test also makes the
// narrowing to 16 bits lossless.
void DateParts(int64_t day, SystemTime& parts) {
  int64_t year;
  unsigned month, dayOfMonth;
  CivilFromDays(day, year, month, dayOfMonth);
  if (year > 9999 || year < 0) year = 1900;
  parts.wYear = static_cast<uint16_t>(year);
  parts.wMonth = static_cast<uint16_t>(month);
  parts.wDay = static_cast<uint16_t>(dayOfMonth);
}

std::u16string DateText(int64_t day, SystemTime& parts) {
  DateParts(day, parts);
  std::u16string text;
  text.reserve(40);
  AppendNumber(text, parts.wMonth, 2);
  text.push_back(u'/');
  AppendNumber(text, parts.wDay, 2);
  text.push_back(u'/');
  AppendNumber(text, parts.wYear, 4);
  return text;
}

// Computed in 64 bits, so a 32-bit count cannot wrap. One day backwards from 1900-01-01 gives
// 693594, which is 1899-12-31.
int64_t DayNumber(uint32_t days, bool backwards, uint8_t typeCode) {
  int64_t base = BaseDayOfType(typeCode);
  return backwards ? base - days : base + days;
}

}  // namespace

// Howard Hinnant's days_from_civil / civil_from_days, shifted to day 0 = 0001-01-01.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so a leap day comes last and needs no case of its own.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are moved down first: year -1 gives era -1
  // and year 399 within it.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  // With March as month 0 this yields the days before each month: 0 for March, 1532 / 5 = 306 for
  // January.
  int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468 + kUnixEpochDay;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  int64_t z = days - kUnixEpochDay + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days before dividing by 365. The era's last day, 146096, becomes 146096 -
  // 100 + 4 - 1 = 145999, which gives year 399, not 400.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  year = yearOfEra + era * 400 + (month <= 2);
}

int64_t BaseDayOfType(uint8_t typeCode) {
  return typeCode == 40 || typeCode == 42 || typeCode == 43 ? 0 : kDay1900;
}

std::u16string DayCountDateText(uint32_t days, bool backwards, SystemTime& parts, uint8_t typeCode) {
  return DateText(DayNumber(days, backwards, typeCode), parts);
}

void DayCountDate(uint32_t days, bool backwards, uint8_t typeCode, SystemTime& parts) {
  DateParts(DayNumber(days, backwards, typeCode), parts);
}

std::u16string DateTimeOffsetText(uint32_t days, int64_t time, uint16_t offset, uint8_t scale, bool* negativeDays) {
  bool negative = static_cast<int32_t>(days) < 0;
  // Negated in 64 bits, because the lowest 32-bit value has no positive 32-bit counterpart.
  uint32_t count = negative ? static_cast<uint32_t>(-static_cast<int64_t>(static_cast<int32_t>(days))) : days & 0xF0FFFFFFu;
  if (negativeDays) *negativeDays = negative;
  int64_t day = DayNumber(count, negative, 43);

  // A scale above 7 is not stored by SQL Server; read it as 7 rather than overflow.
  unsigned digits = std::min<unsigned>(scale, 7);
  uint64_t unit = 1;
  for (unsigned i = 0; i < digits; ++i) unit *= 10;
  uint64_t ticks = static_cast<uint64_t>(time);
  // With scale 3, a time of 45296789 gives fraction 789 and 45296 seconds, which is 12:34:56.789.
  uint64_t fraction = ticks % unit;
  uint64_t seconds = ticks / unit;
  uint64_t minuteUtc = seconds / 60;

  bool offsetNegative = offset >= kFirstNegativeOffset;
  uint64_t offsetMinutes = offsetNegative ? 65536u - offset : offset;
  uint64_t minute;
  if (!offsetNegative) {
    minute = minuteUtc + offsetMinutes;
    if (minute >= kMinutesPerDay) {
      minute -= kMinutesPerDay;
      ++day;
    }
  } else if (minuteUtc >= offsetMinutes) {
    minute = minuteUtc - offsetMinutes;
  } else {
    // Offset 65236 means -300 minutes: 02:00 UTC becomes 120 + 1440 - 300 = 1260, or 21:00 on the
    // day before.
    minute = minuteUtc + kMinutesPerDay - offsetMinutes;
    --day;
  }

  SystemTime parts;
  std::u16string text = DateText(day, parts);
  std::u16string offsetText = offsetNegative ? u" -" : u" +";
  AppendNumber(offsetText, offsetMinutes / 60, 1);
  offsetText.push_back(u':');
  AppendNumber(offsetText, offsetMinutes % 60, 1);

  if (offset == 0 && time == 0) return text + u" 00:00:00.0000" + offsetText;
  text.push_back(u' ');
  AppendNumber(text, minute / 60, 2);
  text.push_back(u':');
  AppendNumber(text, minute % 60, 2);
  text.push_back(u':');
  AppendNumber(text, seconds % 60, 2);
  text.push_back(u'.');
  // Scale 0 still writes one zero after the point.
  AppendNumber(text, fraction, digits ? static_cast<int>(digits) : 1);
  return text + offsetText;
}
