/*
 * Checks how day counts and datetimeoffset values become month/day/year text. Expected counts are
 * mostly built with DaysFromCivil, run through the free functions or the matching CSqlRecoveryTool
 * methods, and compared with written-out text; LoopDate gives a second, slower answer for random
 * counts. Types 40, 42 and 43 count from 01/01/0001, the other types used here from 01/01/1900. A
 * datetimeoffset holds its time in UTC, so applying the offset can move the date.
 */
#include "engine/values/dates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "engine/recovery_tool.h"
#include "platform/text.h"

namespace {

std::string U8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// Day 0 is 01/01/0001, so the result suits types 40, 42 and 43 unchanged.
uint32_t DayOf(int year, unsigned month, unsigned day) { return static_cast<uint32_t>(DaysFromCivil(year, month, day)); }
// Rebases the count so that 01/01/1900 is day 0. An earlier date would wrap to a huge unsigned
// number; such dates are given as a positive count with the backwards flag instead.
uint32_t DayFrom1900(int year, unsigned month, unsigned day) {
  return static_cast<uint32_t>(DaysFromCivil(year, month, day) - DaysFromCivil(1900, 1, 1));
}

// ---- day counts -----------------------------------------------------------------------

TEST(DayCountDate, WorkedExamples) {
  // With backwards set, days is the distance before the base date: 1 with type 61 is 12/31/1899.
  // For type 40 year 0 is a leap year, so 366 days back is its first day and 367 falls into year
  // -1.
  struct Case {
    uint32_t days;
    bool backwards;
    uint8_t type;
    std::string text;
  } cases[] = {
      {0, false, 61, "01/01/1900"},
      {0, false, 40, "01/01/0001"},
      {1, true, 61, "12/31/1899"},
      {365, true, 61, "01/01/1899"},
      {DayOf(2000, 1, 1), false, 40, "01/01/2000"},
      {365, false, 61, "01/01/1901"},                 // a count ending exactly on a year
      {59, false, 61, "03/01/1900"},                  // 1900 has no 29 February
      {DayOf(2000, 2, 29), false, 40, "02/29/2000"},  // 2000 has one
      {DayOf(9999, 12, 31), false, 40, "12/31/9999"},  // the usual open end
      {DayOf(9999, 12, 31), false, 42, "12/31/9999"},
      {DayFrom1900(9999, 12, 31), false, 61, "12/31/9999"},
      {DayOf(2501, 6, 15), false, 43, "06/15/2501"},
      {DayOf(10000, 3, 4), false, 40, "03/04/1900"},  // past 9999: the year becomes 1900
      {53690, true, 61, "01/01/1753"},  // the first datetime day
      {32, true, 61, "11/30/1899"},
      {31, true, 61, "12/01/1899"},
      {0, false, 41, "01/01/1900"},
      {0, false, 58, "01/01/1900"},
      {1, true, 40, "12/31/0000"},
      {367, true, 40, "12/31/1900"},  // year -1: below 0 is written as 1900
  };
  for (const Case& c : cases) {
    SystemTime parts;
    parts.wHour = 7;
    std::string text = U8(DayCountDateText(c.days, c.backwards, parts, c.type));
    EXPECT_EQ(text, c.text) << c.days << (c.backwards ? " backwards" : "") << " type " << int(c.type);
    // The parts must show the same date as the text, including a year that was replaced by 1900.
    char fromParts[32];
    std::snprintf(fromParts, sizeof fromParts, "%02d/%02d/%04d", parts.wMonth, parts.wDay, parts.wYear);
    EXPECT_EQ(fromParts, c.text);
    EXPECT_EQ(parts.wHour, 7);  // only year, month and day are written
  }
}

// The year-by-year and month-by-month count, as the date was first worked out; the
// constant-time formula must agree with it everywhere it is defined.
std::string LoopDate(uint32_t n, bool backwards, uint8_t type) {
  // The rule also covers year 0, which counts as a leap year because 0 is divisible by 400.
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  auto yearDays = [&](int y) { return leap(y) ? 366u : 365u; };
  auto monthDays = [&](int y, int m) {
    static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29u : lengths[m - 1];
  };
  int base = type == 40 || type == 42 || type == 43 ? 1 : 1900;
  int year, month, day;
  if (!backwards) {
    // A count equal to the year's length moves on to the next year: 365 from 1900 leaves 0 and
    // gives 01/01/1901. Months work alike: 59 loses 31 and then 28, which gives 03/01/1900.
    year = base;
    while (n >= yearDays(year)) n -= yearDays(year++);
    month = 1;
    while (n >= monthDays(year, month)) n -= monthDays(year, month++);
    day = static_cast<int>(n) + 1;
  } else {
    year = base - 1;
    // Remembers the last whole year taken off, which is the answer when nothing is left over. 365
    // back from 1900 leaves 0 with year already at 1898, but the date is 01/01/1899. A backwards
    // count of 0 would give 1 January of the year before the base, so the caller starts at 1.
    int last = year;
    while (n >= yearDays(year)) {
      n -= yearDays(year);
      last = year--;
    }
    if (n == 0) {
      year = last, month = 1, day = 1;
    } else {
      // Here a count equal to the month's length stays in that month: 31 gives 31 - 31 + 1, so
      // 12/01/1899. 32 leaves 1 for November and gives 11/30/1899.
      month = 12;  // n days before 1 January of year + 1
      while (n > monthDays(year, month)) n -= monthDays(year, month--);
      day = static_cast<int>(monthDays(year, month) - n + 1);
    }
  }
  // Only the year is replaced; month and day stay as counted.
  if (year > 9999 || year < 0) year = 1900;
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
  return text;
}

TEST(DayCountDate, AgreesWithTheYearByYearCount) {
  // With a fixed seed and plain remainders instead of a library distribution, the same cases come
  // up on every platform.
  std::mt19937 rng(5);
  const uint8_t types[] = {40, 42, 43, 61, 58, 41};
  for (int i = 0; i < 3000; ++i) {
    uint8_t type = types[rng() % std::size(types)];
    bool backwards = rng() % 3 == 0;
    // The ranges run past both limits on purpose: 3,700,000 days forward pass year 9999 and
    // 700,000 days back pass year 0 from either base, so the replaced year is tested too.
    uint32_t n = backwards ? 1 + rng() % 700000 : rng() % 3700000;
    if (i % 10 == 0) n = backwards ? 1 + rng() % 800 : rng() % 800;  // near the base dates
    SystemTime parts;
    ASSERT_EQ(U8(DayCountDateText(n, backwards, parts, type)), LoopDate(n, backwards, type))
        << n << (backwards ? " backwards" : "") << " type " << int(type);
  }
}

TEST(DayCountDate, ToolMethodWritesTheParts) {
  AppState app;
  CSqlRecoveryTool tool(app);
  SystemTime parts;
  EXPECT_EQ(tool.FormatDayCountDate(DayOf(2024, 2, 29), 0, parts, 42), u"02/29/2024");
  EXPECT_EQ(parts.wYear, 2024);
  EXPECT_EQ(parts.wMonth, 2);
  EXPECT_EQ(parts.wDay, 29);
}

// ---- datetimeoffset ---------------------------------------------------------------------

constexpr int64_t kTicks7 = 10000000;  // units of scale 7 per second

// A negative offset is passed as its 16-bit two's complement, so -60 becomes 65476 and must be
// read back as signed.
uint16_t Offset(int minutes) { return static_cast<uint16_t>(minutes); }

TEST(DateTimeOffset, WorkedExamples) {
  const uint32_t y2000 = DayOf(2000, 1, 1);
  // The time counts units of 10^-scale seconds since midnight UTC, and the text shows local time:
  // 12:30:15.5 with 60 minutes becomes 13:30:15.5. Offset hours and minutes are written without
  // padding. A zero time with a zero offset is expected with four fraction digits at scale 7, the
  // other scale 7 rows with seven.
  struct Case {
    uint32_t days;
    int64_t time;
    int offsetMinutes;
    uint8_t scale;
    std::string text;
  } cases[] = {
      {y2000, 0, 0, 7, "01/01/2000 00:00:00.0000 +0:0"},
      {y2000, (12 * 3600 + 30 * 60 + 15) * kTicks7 + 5000000, 60, 7, "01/01/2000 13:30:15.5000000 +1:0"},
      {y2000, 30 * 60 * kTicks7, -60, 7, "12/31/1999 23:30:00.0000000 -1:0"},
      {y2000, 0, 330, 7, "01/01/2000 05:30:00.0000000 +5:30"},
      // backwards across midnight onto the last day of the month before
      {DayOf(2023, 3, 1), 60 * kTicks7, -120, 7, "02/28/2023 22:01:00.0000000 -2:0"},
      {DayOf(2024, 3, 1), 60 * kTicks7, -120, 7, "02/29/2024 22:01:00.0000000 -2:0"},
      {DayOf(1900, 3, 1), 0 + 1, -1, 7, "02/28/1900 23:59:00.0000001 -0:1"},
      {DayOf(2000, 3, 1), 0 + 1, -1, 7, "02/29/2000 23:59:00.0000001 -0:1"},
      {DayOf(2021, 5, 1), 2 * 3600 * kTicks7, -180, 7, "04/30/2021 23:00:00.0000000 -3:0"},
      {DayOf(2021, 1, 1), 10 * 60 * kTicks7, -30, 7, "12/31/2020 23:40:00.0000000 -0:30"},
      // forwards across 28 February of a leap year
      {DayOf(2024, 2, 28), 23 * 3600 * kTicks7, 90, 7, "02/29/2024 00:30:00.0000000 +1:30"},
      {DayOf(2023, 2, 28), 23 * 3600 * kTicks7, 90, 7, "03/01/2023 00:30:00.0000000 +1:30"},
      {DayOf(9999, 12, 31), 23 * 3600 * kTicks7, -60, 7, "12/31/9999 22:00:00.0000000 -1:0"},
      // -05:00 at exactly 05:00 UTC is midnight of the same date
      {y2000, 5 * 3600 * kTicks7, -300, 7, "01/01/2000 00:00:00.0000000 -5:0"},
      {y2000, 0, 840, 0, "01/01/2000 14:00:00.0 +14:0"},
      {y2000, 0, -840, 0, "12/31/1999 10:00:00.0 -14:0"},
      {y2000, 0, -839, 0, "12/31/1999 10:01:00.0 -13:59"},
      {DayOf(1, 1, 1), 0, -60, 7, "12/31/0000 23:00:00.0000000 -1:0"},
      {y2000 | 0x0F000000u, 0, 0, 7, "01/01/2000 00:00:00.0000 +0:0"},  // bits 24-27 are not part of the count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U8(DateTimeOffsetText(c.days, c.time, Offset(c.offsetMinutes), c.scale)), c.text) << c.text;
  }
}

TEST(DateTimeOffset, EachScaleWritesItsDigits) {
  // 12:30:15 and a fraction of 1234567 units of 10^-7, cut to each scale.
  const uint32_t day = DayOf(2010, 6, 15);
  const char* fractions[] = {"0", "1", "12", "123", "1234", "12345", "123456", "1234567"};
  // Holds 10^scale, the number of units in a second, and grows at the end of each pass.
  int64_t unit = 1;
  for (int scale = 0; scale <= 7; ++scale) {
    int64_t fraction = 1234567;
    // Dropping 7 - scale digits cuts instead of rounding: scale 6 expects 123456, not 123457.
    for (int k = scale; k < 7; ++k) fraction /= 10;
    if (scale == 0) fraction = 0;
    int64_t time = (12 * 3600 + 30 * 60 + 15) * unit + fraction;
    EXPECT_EQ(U8(DateTimeOffsetText(day, time, 0, static_cast<uint8_t>(scale))),
              std::string("06/15/2010 12:30:15.") + fractions[scale] + " +0:0")
        << "scale " << scale;
    // Leading zeros of the fraction are kept.
    if (scale >= 2) {
      // Seven units at scale 3 are 7 milliseconds, so the fraction must read "007".
      std::string expected = std::string(scale - 1, '0') + "7";
      EXPECT_EQ(U8(DateTimeOffsetText(day, 7, 0, static_cast<uint8_t>(scale))),
                "06/15/2010 00:00:00." + expected + " +0:0");
    }
    unit *= 10;
  }
}

TEST(DateTimeOffset, NegativeDayCountsCountBackwards) {
  AppState app;
  CSqlRecoveryTool tool(app);
  // Cleared first, so that the flag seen after the next call was set by that call.
  tool.m_bNegativeDays = 0;
  EXPECT_EQ(tool.FormatDateTimeValue(static_cast<uint32_t>(-1), 0, 0, 7), u"12/31/0000 00:00:00.0000 +0:0");
  EXPECT_EQ(tool.m_bNegativeDays, 1u);
  // A count that is not negative must clear the flag left by the call before.
  EXPECT_EQ(tool.FormatDateTimeValue(0, 0, 0, 7), u"01/01/0001 00:00:00.0000 +0:0");
  EXPECT_EQ(tool.m_bNegativeDays, 0u);
  // A scale above 7 is read as 7 instead of overflowing.
  EXPECT_EQ(tool.FormatDateTimeValue(0, 1, 0, 200), u"01/01/0001 00:00:00.0000001 +0:0");
}

}  // namespace
