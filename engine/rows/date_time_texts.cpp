#include "engine/rows/date_time_texts.h"

#include <algorithm>
#include <cstdio>

#include "engine/values/dates.h"
#include "platform/text.h"

namespace {

constexpr uint64_t kDateTimeTicksPerSecond = 300;

uint64_t PowerOfTen(unsigned n) {
  uint64_t p = 1;
  while (n--) p *= 10;
  return p;
}

uint64_t LittleEndian(const uint8_t* bytes, size_t count) {
  uint64_t v = 0;
  for (size_t i = std::min<size_t>(count, 8); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

// A scale above 7 is never stored; it is read as 7 rather than overflowing the ticks.
unsigned Digits(uint8_t scale) { return std::min<unsigned>(scale, 7); }

// "hh:mm:ss" and, with digits, "." and the fraction zero-padded to them.
std::string ClockIso(uint64_t seconds, uint64_t fraction, unsigned digits) {
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600 % 24),
                        static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  if (digits) std::snprintf(buffer + n, sizeof buffer - n, ".%0*llu", static_cast<int>(digits), static_cast<unsigned long long>(fraction));
  return buffer;
}

std::string DateIso(const SystemTime& parts) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", parts.wYear, parts.wMonth, parts.wDay);
  return buffer;
}

std::u16string Quoted(const std::string& iso) { return u"'" + text::Utf8ToUtf16(iso) + u"'"; }

// The time of day of a time or datetime2 value, with its leading blank; empty at exactly
// midnight.
std::u16string TimeText(uint64_t ticks, unsigned digits) {
  uint64_t unit = PowerOfTen(digits);
  uint64_t seconds = ticks / unit;
  uint64_t fraction = ticks % unit;
  if (ticks == 0) return {};
  return text::Format(" %02llu:%02llu:%02llu.", static_cast<unsigned long long>(seconds / 3600 % 60),
                      static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60)) +
         text::Format("%0*llu", digits ? static_cast<int>(digits) : 1, static_cast<unsigned long long>(fraction));
}

// " hh:mm:ss" on a 12-hour clock with " AM" or " PM"; `rest` goes after the seconds.
std::u16string TwelveHourClock(unsigned hours, unsigned minutes, unsigned seconds, const std::u16string& rest) {
  unsigned shown = hours == 0 ? 12 : (hours > 12 ? hours - 12 : hours);
  return text::Format(" %02u:%02u:%02u", shown, minutes, seconds) + rest + (hours < 12 ? u" AM" : u" PM");
}

}  // namespace

DateTimeTexts DateValue(uint32_t days) {
  SystemTime parts;
  DateTimeTexts out;
  out.text = DayCountDateText(days, false, parts, kTypeDate);
  out.literal = Quoted(DateIso(parts));
  return out;
}

DateTimeTexts TimeValue(uint64_t ticks, uint8_t scale) {
  unsigned digits = Digits(scale);
  uint64_t unit = PowerOfTen(digits);
  return {TimeText(ticks, digits), Quoted(ClockIso(ticks / unit, ticks % unit, digits))};
}

DateTimeTexts DateTime2Value(uint32_t days, uint64_t ticks, uint8_t scale) {
  unsigned digits = Digits(scale);
  uint64_t unit = PowerOfTen(digits);
  SystemTime parts;
  DateTimeTexts out;
  out.text = DayCountDateText(days, false, parts, kTypeDateTime2) + TimeText(ticks, digits);
  out.literal = Quoted(DateIso(parts) + "T" + ClockIso(ticks / unit, ticks % unit, digits));
  return out;
}

DateTimeTexts DateTimeOffsetValue(uint32_t days, uint64_t ticks, uint16_t offset, uint8_t scale) {
  DateTimeTexts out;
  out.text = DateTimeOffsetText(days, static_cast<int64_t>(ticks), offset, scale);
  // The literal names the stored UTC instant with a zero offset moved to the stored one:
  // the local clock and "+hh:mm" that a server reads back as the same instant.
  unsigned digits = Digits(scale);
  uint64_t unit = PowerOfTen(digits);
  int32_t offsetMinutes = static_cast<int16_t>(offset);
  int64_t localMinute = static_cast<int64_t>(ticks / unit / 60) + offsetMinutes;
  int64_t day = static_cast<int64_t>(days) + (localMinute < 0 ? -1 : localMinute >= 1440 ? 1 : 0);
  localMinute = (localMinute % 1440 + 1440) % 1440;
  int64_t year;
  unsigned month, dayOfMonth;
  CivilFromDays(day, year, month, dayOfMonth);
  uint64_t seconds = static_cast<uint64_t>(localMinute) * 60 + ticks / unit % 60;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', std::abs(offsetMinutes) / 60,
                std::abs(offsetMinutes) % 60);
  char date[24];
  std::snprintf(date, sizeof date, "%04lld-%02u-%02u", static_cast<long long>(year), month, dayOfMonth);
  out.literal = Quoted(std::string(date) + "T" + ClockIso(seconds, ticks % unit, digits) + zone);
  return out;
}

DateTimeTexts SmallDateTimeValue(uint16_t minutes, uint16_t days) {
  SystemTime parts;
  DateTimeTexts out;
  unsigned hours = minutes / 60 % 60;
  out.text = DayCountDateText(days, false, parts, kTypeSmallDateTime) + TwelveHourClock(hours, minutes % 60, 0, u"");
  out.literal = Quoted(DateIso(parts) + "T" + ClockIso(static_cast<uint64_t>(minutes) * 60, 0, 0));
  return out;
}

DateTimeTexts DateTimeValue(int32_t days, uint32_t ticks) {
  bool negative = days < 0;
  uint32_t count = negative ? static_cast<uint32_t>(-static_cast<int64_t>(days)) : static_cast<uint32_t>(days) & 0xF0FFFFFFu;
  SystemTime parts;
  DateTimeTexts out;
  out.text = DayCountDateText(count, negative, parts, kTypeDateTime);
  // A tick is 1/300 second; SQL Server shows it rounded to the millisecond (.000, .003, .007).
  uint32_t seconds = ticks / kDateTimeTicksPerSecond;
  uint32_t milliseconds = ((ticks % kDateTimeTicksPerSecond) * 1000 + kDateTimeTicksPerSecond / 2) / kDateTimeTicksPerSecond;
  unsigned hours = ticks / 1080000 % 60;
  std::u16string fraction = text::Format(".%03u", milliseconds);
  if (hours <= 24) out.text += TwelveHourClock(hours, seconds / 60 % 60, seconds % 60, fraction);
  char clock[24];
  std::snprintf(clock, sizeof clock, "T%02u:%02u:%02u.%03u", hours % 24, seconds / 60 % 60, seconds % 60, milliseconds);
  out.literal = Quoted(DateIso(parts) + clock);
  return out;
}

DateTimeTexts StoredDateTimeValue(uint8_t type, const uint8_t* bytes, size_t available, uint16_t width, uint8_t scale) {
  // Each type reads a fixed width into a zero-filled buffer; the column's width cuts fields.
  uint8_t buffer[10] = {};
  std::copy(bytes, bytes + std::min<size_t>(available, sizeof buffer), buffer);
  switch (type) {
    case kTypeDate:
      return DateValue(width > 4 ? 0 : static_cast<uint32_t>(LittleEndian(buffer, std::min<size_t>(width, 3))));
    case kTypeTime:
      return TimeValue(LittleEndian(buffer, std::min<size_t>(width, 5)), scale);
    case kTypeDateTime2: {
      size_t w = std::min<size_t>(width, 8);
      if (w < 3) return DateTime2Value(0, 0, scale);
      return DateTime2Value(static_cast<uint32_t>(LittleEndian(buffer + w - 3, 3)), LittleEndian(buffer, w - 3), scale);
    }
    case kTypeDateTimeOffset: {
      size_t w = std::min<size_t>(width, 10);
      if (w < 5) return DateTimeOffsetValue(0, 0, 0, scale);
      return DateTimeOffsetValue(static_cast<uint32_t>(LittleEndian(buffer + w - 5, 3)), LittleEndian(buffer, w - 5),
                                 static_cast<uint16_t>(LittleEndian(buffer + w - 2, 2)), scale);
    }
    case kTypeSmallDateTime:
      return SmallDateTimeValue(static_cast<uint16_t>(LittleEndian(buffer, 2)), static_cast<uint16_t>(LittleEndian(buffer + 2, 2)));
    case kTypeDateTime:
    default: {
      size_t w = width > 8 ? 8 : width;
      uint64_t v = LittleEndian(buffer, w);
      return DateTimeValue(static_cast<int32_t>(v >> 32), static_cast<uint32_t>(v));
    }
  }
}

DateTimeTexts CompressedDateTimeValue(uint8_t type, const uint8_t* bytes, size_t count, uint8_t scale, bool compressedPage) {
  // Wider than any stored form: damage; only the type's own width is read.
  switch (type) {
    case kTypeDate:
      return DateValue(static_cast<uint32_t>(LittleEndian(bytes, std::min<size_t>(count, 3))));
    case kTypeTime:
      return TimeValue(LittleEndian(bytes, std::min<size_t>(count, 5)), scale);
    case kTypeDateTime2:
      count = std::min<size_t>(count, 8);
      if (count < 3) return DateTime2Value(0, 0, scale);
      return DateTime2Value(static_cast<uint32_t>(LittleEndian(bytes + count - 3, 3)), LittleEndian(bytes, count - 3), scale);
    case kTypeDateTimeOffset:
      count = std::min<size_t>(count, 10);
      if (count < 5) return DateTimeOffsetValue(0, 0, 0, scale);
      return DateTimeOffsetValue(static_cast<uint32_t>(LittleEndian(bytes + count - 5, 3)), LittleEndian(bytes, count - 5),
                                 static_cast<uint16_t>(LittleEndian(bytes + count - 2, 2)), scale);
    case kTypeSmallDateTime: {
      uint8_t field[4] = {};
      count = std::min<size_t>(count, 4);
      // Without compression information a short value lost its leading zero bytes.
      std::copy(bytes, bytes + count, compressedPage ? field : field + 4 - count);
      return SmallDateTimeValue(static_cast<uint16_t>(field[0] | field[1] << 8), static_cast<uint16_t>(field[2] | field[3] << 8));
    }
    case kTypeDateTime:
    default: {
      // Big-endian with the top bit inverted, so that the bytes sort as the values do.
      count = std::min<size_t>(count, 8);
      if (count == 0) return DateTimeValue(0, 0);
      uint64_t v = 0;
      for (size_t i = 0; i < count; ++i) v = (v << 8) | bytes[i];
      v ^= uint64_t{1} << (8 * count - 1);
      if (count < 8 && (v >> (8 * count - 1)) & 1) v |= ~uint64_t{0} << (8 * count);  // sign-extend
      return DateTimeValue(static_cast<int32_t>(static_cast<int64_t>(v) >> 32), static_cast<uint32_t>(v));
    }
  }
}
