#include "engine/rows/date_time_texts.h"

#include <algorithm>
#include <cstdlib>

#include "engine/values/dates.h"
#include "engine/values/numbers.h"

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

// A date or time text built in place, without a format string or an allocation: these
// run for every date of a save. Longer texts than a value can give are cut, never
// overrun.
class ShortText {
 public:
  ShortText& Add(char c) {
    if (size_ < sizeof chars_) chars_[size_++] = c;
    return *this;
  }
  ShortText& Add(const char* s) {
    while (*s) Add(*s++);
    return *this;
  }
  // The decimal digits of `value`, zeros in front up to `width` (at most 20).
  ShortText& Number(uint64_t value, unsigned width) {
    char digits[24];
    char* end = digits + sizeof digits;
    for (const char* c = DecimalDigitsBefore(end, value, std::min(width, 20u)); c < end; ++c) Add(*c);
    return *this;
  }
  // A signed number as printf's "%0*lld" writes it: the sign counts in the width.
  ShortText& SignedNumber(int64_t value, unsigned width) {
    if (value >= 0) return Number(static_cast<uint64_t>(value), width);
    Add('-');
    return Number(uint64_t{0} - static_cast<uint64_t>(value), width > 1 ? width - 1 : 0);
  }
  void AssignTo(std::u16string& out) const { out.assign(chars_, chars_ + size_); }

 private:
  char chars_[80];
  size_t size_ = 0;
};

// "hh:mm:ss" and, with digits, "." and the fraction zero-padded to them.
void ClockIso(ShortText& out, uint64_t seconds, uint64_t fraction, unsigned digits) {
  out.Number(seconds / 3600 % 24, 2).Add(':').Number(seconds / 60 % 60, 2).Add(':').Number(seconds % 60, 2);
  if (digits) out.Add('.').Number(fraction, digits);
}

// "YYYY-MM-DD" of a formatted date.
void DateIso(ShortText& out, const SystemTime& parts) {
  out.Number(parts.wYear, 4).Add('-').Number(parts.wMonth, 2).Add('-').Number(parts.wDay, 2);
}

// "MM/DD/YYYY", the grid and export form of a date.
void DateText(ShortText& out, const SystemTime& parts) {
  out.Number(parts.wMonth, 2).Add('/').Number(parts.wDay, 2).Add('/').Number(parts.wYear, 4);
}

// The time of day of a time or datetime2 value, with its leading blank; nothing at exactly
// midnight.
void TimeText(ShortText& out, uint64_t ticks, unsigned digits) {
  if (ticks == 0) return;
  uint64_t unit = PowerOfTen(digits);
  uint64_t seconds = ticks / unit;
  out.Add(' ').Number(seconds / 3600 % 60, 2).Add(':').Number(seconds / 60 % 60, 2).Add(':');
  out.Number(seconds % 60, 2).Add('.').Number(ticks % unit, digits ? digits : 1);
}

// " hh:mm:ss" on a 12-hour clock, then the milliseconds when given, then " AM" or " PM".
void TwelveHourClock(ShortText& out, unsigned hours, unsigned minutes, unsigned seconds, int milliseconds = -1) {
  unsigned shown = hours == 0 ? 12 : (hours > 12 ? hours - 12 : hours);
  out.Add(' ').Number(shown, 2).Add(':').Number(minutes, 2).Add(':').Number(seconds, 2);
  if (milliseconds >= 0) out.Add('.').Number(static_cast<unsigned>(milliseconds), 3);
  out.Add(hours < 12 ? " AM" : " PM");
}

// The text and the quoted ISO literal of a value, written into the caller's strings.
struct TextsOut {
  std::u16string& text;
  std::u16string& literal;
  void Assign(const ShortText& shown, const ShortText& iso) {
    shown.AssignTo(text);
    iso.AssignTo(literal);
  }
};

void WriteDate(uint32_t days, TextsOut out) {
  SystemTime parts;
  DayCountDate(days, false, kTypeDate, parts);
  ShortText text, literal;
  DateText(text, parts);
  DateIso(literal.Add('\''), parts);
  out.Assign(text, literal.Add('\''));
}

void WriteTime(uint64_t ticks, uint8_t scale, TextsOut out) {
  unsigned digits = Digits(scale);
  uint64_t unit = PowerOfTen(digits);
  ShortText text, literal;
  TimeText(text, ticks, digits);
  ClockIso(literal.Add('\''), ticks / unit, ticks % unit, digits);
  out.Assign(text, literal.Add('\''));
}

void WriteDateTime2(uint32_t days, uint64_t ticks, uint8_t scale, TextsOut out) {
  unsigned digits = Digits(scale);
  uint64_t unit = PowerOfTen(digits);
  SystemTime parts;
  DayCountDate(days, false, kTypeDateTime2, parts);
  ShortText text, literal;
  DateText(text, parts);
  TimeText(text, ticks, digits);
  DateIso(literal.Add('\''), parts);
  ClockIso(literal.Add('T'), ticks / unit, ticks % unit, digits);
  out.Assign(text, literal.Add('\''));
}

void WriteDateTimeOffset(uint32_t days, uint64_t ticks, uint16_t offset, uint8_t scale, TextsOut out) {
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
  ShortText literal;
  literal.Add('\'').SignedNumber(year, 4).Add('-').Number(month, 2).Add('-').Number(dayOfMonth, 2);
  ClockIso(literal.Add('T'), seconds, ticks % unit, digits);
  unsigned zone = static_cast<unsigned>(std::abs(offsetMinutes));
  literal.Add(offsetMinutes < 0 ? '-' : '+').Number(zone / 60, 2).Add(':').Number(zone % 60, 2).Add('\'');
  literal.AssignTo(out.literal);
}

void WriteSmallDateTime(uint16_t minutes, uint16_t days, TextsOut out) {
  SystemTime parts;
  DayCountDate(days, false, kTypeSmallDateTime, parts);
  ShortText text, literal;
  DateText(text, parts);
  TwelveHourClock(text, minutes / 60 % 60, minutes % 60, 0);
  DateIso(literal.Add('\''), parts);
  ClockIso(literal.Add('T'), static_cast<uint64_t>(minutes) * 60, 0, 0);
  out.Assign(text, literal.Add('\''));
}

void WriteDateTime(int32_t days, uint32_t ticks, TextsOut out) {
  bool negative = days < 0;
  uint32_t count = negative ? static_cast<uint32_t>(-static_cast<int64_t>(days)) : static_cast<uint32_t>(days) & 0xF0FFFFFFu;
  SystemTime parts;
  DayCountDate(count, negative, kTypeDateTime, parts);
  // A tick is 1/300 second; SQL Server shows it rounded to the millisecond (.000, .003, .007).
  uint32_t seconds = ticks / kDateTimeTicksPerSecond;
  uint32_t milliseconds = ((ticks % kDateTimeTicksPerSecond) * 1000 + kDateTimeTicksPerSecond / 2) / kDateTimeTicksPerSecond;
  unsigned hours = ticks / 1080000 % 60;
  ShortText text, literal;
  DateText(text, parts);
  if (hours <= 24) TwelveHourClock(text, hours, seconds / 60 % 60, seconds % 60, static_cast<int>(milliseconds));
  DateIso(literal.Add('\''), parts);
  literal.Add('T').Number(hours % 24, 2).Add(':').Number(seconds / 60 % 60, 2).Add(':').Number(seconds % 60, 2);
  literal.Add('.').Number(milliseconds, 3).Add('\'');
  out.Assign(text, literal);
}

void WriteStoredDateTime(uint8_t type, const uint8_t* bytes, size_t available, uint16_t width, uint8_t scale,
                         TextsOut out) {
  // Each type reads a fixed width into a zero-filled buffer; the column's width cuts fields.
  uint8_t buffer[10] = {};
  std::copy(bytes, bytes + std::min<size_t>(available, sizeof buffer), buffer);
  switch (type) {
    case kTypeDate:
      return WriteDate(width > 4 ? 0 : static_cast<uint32_t>(LittleEndian(buffer, std::min<size_t>(width, 3))), out);
    case kTypeTime:
      return WriteTime(LittleEndian(buffer, std::min<size_t>(width, 5)), scale, out);
    case kTypeDateTime2: {
      size_t w = std::min<size_t>(width, 8);
      if (w < 3) return WriteDateTime2(0, 0, scale, out);
      return WriteDateTime2(static_cast<uint32_t>(LittleEndian(buffer + w - 3, 3)), LittleEndian(buffer, w - 3), scale,
                            out);
    }
    case kTypeDateTimeOffset: {
      size_t w = std::min<size_t>(width, 10);
      if (w < 5) return WriteDateTimeOffset(0, 0, 0, scale, out);
      return WriteDateTimeOffset(static_cast<uint32_t>(LittleEndian(buffer + w - 5, 3)), LittleEndian(buffer, w - 5),
                                 static_cast<uint16_t>(LittleEndian(buffer + w - 2, 2)), scale, out);
    }
    case kTypeSmallDateTime:
      return WriteSmallDateTime(static_cast<uint16_t>(LittleEndian(buffer, 2)),
                                static_cast<uint16_t>(LittleEndian(buffer + 2, 2)), out);
    case kTypeDateTime:
    default: {
      size_t w = width > 8 ? 8 : width;
      uint64_t v = LittleEndian(buffer, w);
      return WriteDateTime(static_cast<int32_t>(v >> 32), static_cast<uint32_t>(v), out);
    }
  }
}

}  // namespace

DateTimeTexts DateValue(uint32_t days) {
  DateTimeTexts out;
  WriteDate(days, {out.text, out.literal});
  return out;
}

DateTimeTexts TimeValue(uint64_t ticks, uint8_t scale) {
  DateTimeTexts out;
  WriteTime(ticks, scale, {out.text, out.literal});
  return out;
}

DateTimeTexts DateTime2Value(uint32_t days, uint64_t ticks, uint8_t scale) {
  DateTimeTexts out;
  WriteDateTime2(days, ticks, scale, {out.text, out.literal});
  return out;
}

DateTimeTexts DateTimeOffsetValue(uint32_t days, uint64_t ticks, uint16_t offset, uint8_t scale) {
  DateTimeTexts out;
  WriteDateTimeOffset(days, ticks, offset, scale, {out.text, out.literal});
  return out;
}

DateTimeTexts SmallDateTimeValue(uint16_t minutes, uint16_t days) {
  DateTimeTexts out;
  WriteSmallDateTime(minutes, days, {out.text, out.literal});
  return out;
}

DateTimeTexts DateTimeValue(int32_t days, uint32_t ticks) {
  DateTimeTexts out;
  WriteDateTime(days, ticks, {out.text, out.literal});
  return out;
}

DateTimeTexts StoredDateTimeValue(uint8_t type, const uint8_t* bytes, size_t available, uint16_t width, uint8_t scale) {
  DateTimeTexts out;
  WriteStoredDateTime(type, bytes, available, width, scale, {out.text, out.literal});
  return out;
}

void AssignStoredDateTimeValue(uint8_t type, const uint8_t* bytes, size_t available, uint16_t width, uint8_t scale,
                               std::u16string& text, std::u16string& literal) {
  WriteStoredDateTime(type, bytes, available, width, scale, {text, literal});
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
