/*
 * Checks how date and time values become two texts: one for the grid and one quoted ISO literal.
 * The first test calls the function of each type with numbers already taken apart. The other two
 * start from bytes, in the fixed-width stored form and the shortened compressed form, and mostly
 * compare the grid text, since the first test covers the literals. Day counts start at 0001-01-01
 * for date, datetime2 and datetimeoffset, but at 1900-01-01 for datetime and smalldatetime.
 */
#include "engine/rows/date_time_texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The texts in got are computed while the table is being built, before the first comparison; what
// names the failing row.
struct Case {
  const char* what;
  DateTimeTexts got;
  const char16_t* text;
  const char16_t* literal;
};

// Days since 0001-01-01 of a few dates.
constexpr uint32_t k2021 = 737790;       // 2021-01-01
constexpr uint32_t k99991231 = 3652058;  // 9999-12-31

// Time ticks are units of the scale's last decimal: 123456789 at scale 7 is 12.3456789 seconds.
// The grid text of a time starts with a blank and is empty at midnight, and a datetime2 at
// midnight likewise shows its date alone, while the literals keep the full time.
TEST(DateTimeTexts, EachTypeGivesItsGridTextAndAnIsoLiteral) {
  // A datetimeoffset is given in UTC and shown in local time: 20:00 plus 300 minutes is 01:00 on
  // the next day. The offset is a signed number passed in 16 unsigned bits, hence the cast of
  // -840. Mind the argument order: SmallDateTimeValue takes minutes and then days, DateTimeValue
  // days and then ticks.
  const Case cases[] = {
      {"date 0", DateValue(0), u"01/01/0001", u"'0001-01-01'"},
      {"date 2021", DateValue(k2021), u"01/01/2021", u"'2021-01-01'"},
      {"date open end", DateValue(k99991231), u"12/31/9999", u"'9999-12-31'"},
      {"time(7)", TimeValue(123456789, 7), u" 00:00:12.3456789", u"'00:00:12.3456789'"},
      {"time(3)", TimeValue((12 * 3600 + 34 * 60 + 56) * 1000ull + 789, 3), u" 12:34:56.789", u"'12:34:56.789'"},
      {"time(3) leading zeros", TimeValue((12 * 3600 + 34 * 60 + 56) * 1000ull + 7, 3), u" 12:34:56.007", u"'12:34:56.007'"},
      {"time(0)", TimeValue(12 * 3600 + 34 * 60 + 56, 0), u" 12:34:56.0", u"'12:34:56'"},
      {"time midnight", TimeValue(0, 7), u"", u"'00:00:00.0000000'"},
      {"time one tick", TimeValue(1, 7), u" 00:00:00.0000001", u"'00:00:00.0000001'"},
      {"time last tick", TimeValue(863999999999ull, 7), u" 23:59:59.9999999", u"'23:59:59.9999999'"},
      {"datetime2 midnight", DateTime2Value(k2021, 0, 7), u"01/01/2021", u"'2021-01-01T00:00:00.0000000'"},
      {"datetime2 one tick", DateTime2Value(k2021, 1, 7), u"01/01/2021 00:00:00.0000001", u"'2021-01-01T00:00:00.0000001'"},
      {"datetimeoffset +300", DateTimeOffsetValue(k2021, 20ull * 3600 * 10000000, 300, 7),
       u"01/02/2021 01:00:00.0000000 +5:0", u"'2021-01-02T01:00:00.0000000+05:00'"},
      {"datetimeoffset -14:00", DateTimeOffsetValue(k2021, 3ull * 3600 * 10000000, static_cast<uint16_t>(-840), 7),
       u"12/31/2020 13:00:00.0000000 -14:0", u"'2020-12-31T13:00:00.0000000-14:00'"},
      {"datetimeoffset +14:00", DateTimeOffsetValue(k99991231 - 1, 12ull * 3600 * 10000000, 840, 7),
       u"12/31/9999 02:00:00.0000000 +14:0", u"'9999-12-31T02:00:00.0000000+14:00'"},
      {"smalldatetime 0", SmallDateTimeValue(0, 0), u"01/01/1900 12:00:00 AM", u"'1900-01-01T00:00:00'"},
      {"smalldatetime 750", SmallDateTimeValue(750, 0), u"01/01/1900 12:30:00 PM", u"'1900-01-01T12:30:00'"},
      {"smalldatetime 1439", SmallDateTimeValue(1439, 0), u"01/01/1900 11:59:00 PM", u"'1900-01-01T23:59:00'"},
      {"smalldatetime 60", SmallDateTimeValue(60, 0), u"01/01/1900 01:00:00 AM", u"'1900-01-01T01:00:00'"},
      {"smalldatetime last", SmallDateTimeValue(0, 65535), u"06/06/2079 12:00:00 AM", u"'2079-06-06T00:00:00'"},
      {"datetime 0", DateTimeValue(0, 0), u"01/01/1900 12:00:00.000 AM", u"'1900-01-01T00:00:00.000'"},
      {"datetime -1", DateTimeValue(-1, 0), u"12/31/1899 12:00:00.000 AM", u"'1899-12-31T00:00:00.000'"},
      {"datetime 1753", DateTimeValue(-53690, 0), u"01/01/1753 12:00:00.000 AM", u"'1753-01-01T00:00:00.000'"},
      // Milliseconds are the exact ticks of 1/300 second, rounded as SQL Server shows them.
      {"datetime 1 tick", DateTimeValue(0, 1), u"01/01/1900 12:00:00.003 AM", u"'1900-01-01T00:00:00.003'"},
      {"datetime 2 ticks", DateTimeValue(0, 2), u"01/01/1900 12:00:00.007 AM", u"'1900-01-01T00:00:00.007'"},
      {"datetime 3 ticks", DateTimeValue(0, 3), u"01/01/1900 12:00:00.010 AM", u"'1900-01-01T00:00:00.010'"},
      {"datetime 150 ticks", DateTimeValue(0, 150), u"01/01/1900 12:00:00.500 AM", u"'1900-01-01T00:00:00.500'"},
      {"datetime 299 ticks", DateTimeValue(0, 299), u"01/01/1900 12:00:00.997 AM", u"'1900-01-01T00:00:00.997'"},
      {"datetime open end", DateTimeValue(2958463, 25919999), u"12/31/9999 11:59:59.997 PM", u"'9999-12-31T23:59:59.997'"},
      {"datetime noon", DateTimeValue(0, 12 * 1080000), u"01/01/1900 12:00:00.000 PM", u"'1900-01-01T12:00:00.000'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.text, c.text) << c.what;
    EXPECT_EQ(c.got.literal, c.literal) << c.what;
  }
}

TEST(DateTimeTexts, StoredBytesAreCutByTheColumnsWidth) {
  // datetime2(7) of 2021-01-01 plus one tick: 5 bytes of ticks, then 3 of days.
  const uint8_t datetime2[] = {1, 0, 0, 0, 0, 0xFE, 0x41, 0x0B};
  // The arguments after the bytes are the count available, the column's width and the scale. The
  // day bytes are little-endian: 0x0B41FE is 737790, the constant k2021.
  EXPECT_EQ(StoredDateTimeValue(kTypeDateTime2, datetime2, 8, 8, 7).text, u"01/01/2021 00:00:00.0000001");
  // datetime2(0) is 6 bytes wide: 3 of ticks.
  const uint8_t datetime2s0[] = {0x10, 0x0E, 0, 0xFE, 0x41, 0x0B, 0xAA, 0xBB};
  // The ticks are 0x0E10, or 3600 whole seconds, hence 01:00:00. The width of 6 places the day
  // count right behind them and leaves the last two bytes unread.
  EXPECT_EQ(StoredDateTimeValue(kTypeDateTime2, datetime2s0, 8, 6, 0).text, u"01/01/2021 01:00:00.0");
  // A date wider than 4 bytes reads as no bytes; a read cut short counts as zeros.
  const uint8_t date[] = {0xFE, 0x41, 0x0B};
  EXPECT_EQ(StoredDateTimeValue(kTypeDate, date, 3, 3, 0).text, u"01/01/2021");
  EXPECT_EQ(StoredDateTimeValue(kTypeDate, date, 3, 5, 0).text, u"01/01/0001");
  // Only 0xFE is available, so the count is 254 days after 0001-01-01, which is September 12.
  EXPECT_EQ(StoredDateTimeValue(kTypeDate, date, 1, 3, 0).text, u"09/12/0001");
  // datetime: ticks then a signed day count.
  const uint8_t datetime[] = {0x2C, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // 0x012C is 300 ticks, one second; the day count of -1 gives the last day of 1899.
  EXPECT_EQ(StoredDateTimeValue(kTypeDateTime, datetime, 8, 8, 0).text, u"12/31/1899 12:00:01.000 AM");
  const uint8_t smalldatetime[] = {0xEE, 0x02, 0x01, 0x00};
  // 0x02EE is 750 minutes, or 12:30 PM, followed by day 1, which is January 2.
  EXPECT_EQ(StoredDateTimeValue(kTypeSmallDateTime, smalldatetime, 4, 4, 0).text, u"01/02/1900 12:30:00 PM");
  // Too narrow for its fields: no read outside the buffer, a zero value.
  EXPECT_EQ(StoredDateTimeValue(kTypeDateTimeOffset, datetime, 8, 2, 7).text, u"01/01/0001 00:00:00.0000 +0:0");
}

TEST(DateTimeTexts, CompressedBytes) {
  // The leading byte of a compressed datetime carries a flipped sign bit, so 0x80 alone is zero.
  const uint8_t zero[] = {0x80};
  EXPECT_EQ(CompressedDateTimeValue(kTypeDateTime, zero, 1, 0, true).text, u"01/01/1900 12:00:00.000 AM");
  // Here the bytes run from high to low. Behind the 0x80, 0x012C is 300 ticks, so a short value
  // fills the ticks first and the day count stays 0.
  const uint8_t second[] = {0x80, 0x01, 0x2C};
  EXPECT_EQ(CompressedDateTimeValue(kTypeDateTime, second, 3, 0, true).text, u"01/01/1900 12:00:01.000 AM");
  const uint8_t before1900[] = {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};  // day -1, tick 0
  EXPECT_EQ(CompressedDateTimeValue(kTypeDateTime, before1900, 8, 0, true).text, u"12/31/1899 12:00:00.000 AM");
  const uint8_t small[] = {0x0A, 0x00};
  // The last argument changes how the same two bytes are read: with false they give day 10 at
  // midnight, with true ten minutes past midnight on day 0.
  EXPECT_EQ(CompressedDateTimeValue(kTypeSmallDateTime, small, 2, 0, false).text, u"01/11/1900 12:00:00 AM");
  EXPECT_EQ(CompressedDateTimeValue(kTypeSmallDateTime, small, 2, 0, true).text, u"01/01/1900 12:10:00 AM");
  const uint8_t datetime2[] = {1, 0xFE, 0x41, 0x0B};  // one tick, then the day count
  EXPECT_EQ(CompressedDateTimeValue(kTypeDateTime2, datetime2, 4, 7, true).text, u"01/01/2021 00:00:00.0000001");
  // Two bytes cannot hold the three of a day count, so the result is the zero date.
  EXPECT_EQ(CompressedDateTimeValue(kTypeDateTime2, datetime2, 2, 7, true).text, u"01/01/0001");
  std::vector<uint8_t> tooLong(40, 0xFF);
  // Forty bytes are far more than the type can use; the check asks only that some text comes back,
  // not which.
  EXPECT_FALSE(CompressedDateTimeValue(kTypeDateTimeOffset, tooLong.data(), tooLong.size(), 7, true).text.empty());
}

}  // namespace
