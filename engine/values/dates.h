// Dates and times as SQL Server stores them: day counts from a base date, times of day in
// units of 10^-scale seconds, and datetimeoffset values. Pure functions; the day count
// becomes a date by civil-calendar arithmetic in constant time.
#pragma once

#include <cstdint>
#include <string>

// The year, month and day of a formatted date (the layout of the Win32 SYSTEMTIME); the
// date formatter writes only those three fields.
struct SystemTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// Proleptic Gregorian calendar, years numbered astronomically (year 0 before year 1):
// days since 0001-01-01 of a date, and the date of such a day number.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);

// Type codes 40 (date), 42 (datetime2) and 43 (datetimeoffset) count from 0001-01-01,
// every other code from 1900-01-01.
int64_t BaseDayOfType(uint8_t typeCode);

// The date `days` after the type's base date (before it when `backwards`) as MM/DD/YYYY,
// its year, month and day also written into `parts`. A year outside 0 to 9999 is written
// as 1900 with the real month and day.
std::u16string DayCountDateText(uint32_t days, bool backwards, SystemTime& parts, uint8_t typeCode);
// The same date as its year, month and day only.
void DayCountDate(uint32_t days, bool backwards, uint8_t typeCode, SystemTime& parts);

// The text of a datetimeoffset value: the stored UTC day count and time of day (in units of
// 10^-scale seconds) moved by the stored offset (minutes, two's complement), then the
// fraction with `scale` digits and the offset as " +h:m" or " -h:m". `negativeDays` tells
// whether the stored day count was negative (it is then counted backwards).
std::u16string DateTimeOffsetText(uint32_t days, int64_t time, uint16_t offset, uint8_t scale, bool* negativeDays = nullptr);
