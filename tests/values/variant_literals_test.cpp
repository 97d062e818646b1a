// sql_variant values as conversions of literals to their base types, built from the
// stored layout: type byte, version byte, the base type's properties, then its data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/recovery_tool.h"
#include "engine/values/variant_literals.h"
#include "platform/text.h"
#include "support/page_builder.h"

namespace {

using testing_support::LE;
using testing_support::PutLE;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kLatin1General = 872468488;  // SQL_Latin1_General_CP1_CI_AS, code page 1252
constexpr uint32_t kChinesePrc = 53284;         // Chinese_PRC_CI_AS, code page 936

// The parts are laid down in the order given, so the argument order at each call is the byte order
// of the stored value.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Type byte, version byte 1, then the rest.
Bytes Variant(uint8_t type, std::initializer_list<Bytes> rest) { return Join({{type, 1}, Join(rest)}); }

// Maximum length and collation, then the data.
Bytes CharacterVariant(uint8_t type, uint16_t maxLength, uint32_t collation, const Bytes& data) {
  // With the type and version bytes the header takes 8 bytes, and the data starts at offset 8. The
  // maximum length is in bytes, also for the two-byte types: 40 reads as nvarchar(20).
  return Variant(type, {LE(maxLength, 2), LE(collation, 4), data});
}

// The magnitude argument holds 64 bits, so for a width of 12 the four highest bytes are zero. The
// width leaves out the sign byte, and a sign of 1 is positive, 0 negative.
Bytes DecimalVariant(uint8_t type, uint8_t precision, uint8_t scale, uint8_t sign, uint64_t magnitude, size_t width) {
  Bytes magnitudeBytes = LE(magnitude, std::min<size_t>(width, 8));
  magnitudeBytes.resize(width, 0);
  return Variant(type, {{precision, scale, sign}, magnitudeBytes});
}

// Copies the value's bytes unchanged, where a cast would convert 2.5 to 2. T may be at most 8
// bytes wide. A float fills only the first four bytes, which are the low half on a little-endian
// machine, and LE(..., 4) then takes just those.
template <typename T>
uint64_t Bits(T value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  return bits;
}

// The defaults are a value read from a record and a fallback code page of 1252, which the
// collation tests below rely on.
std::string Literal(const Bytes& value, VariantSource source = VariantSource::kRecord, unsigned fallback = 1252) {
  return text::Utf16ToUtf8(SqlVariantLiteral(value, source, fallback));
}

// The text in what is printed when a case fails, as the bytes alone would not tell which one it
// was.
struct Case {
  const char* what;
  Bytes value;
  const char* literal;
};

// The comparison is exact, so the spelling is part of the contract: "Convert" beside "convert",
// the space in "decimal(5 ,2)" but not in "numeric(5,2)", and the space before the hour in a time.
TEST(SqlVariantLiterals, EachBaseTypeConvertsItsLiteral) {
  // Money counts ten-thousandths, so 12345 units are 1.2345. A decimal loses its filling zeros,
  // while a numeric of the same bytes keeps them: 123 at (5,2) is 1.23 in the first form and
  // 00001.23 in the second. Character data can differ from its declared length: varchar data ends
  // at a zero byte, and an empty varbinary is written without a length.
  const Case cases[] = {
      {"int 5", Variant(56, {LE(5, 4)}), "convert(int,5)"},
      {"int -5", Variant(56, {LE(static_cast<uint32_t>(-5), 4)}), "convert(int,-5)"},
      {"smallint 0xFFFF", Variant(52, {LE(0xFFFF, 2)}), "convert(smallint,-1)"},
      {"tinyint 255", Variant(48, {{255}}), "convert(tinyint,255)"},
      {"bigint lowest", Variant(127, {LE(0x8000000000000000ull, 8)}), "convert(bigint,-9223372036854775808)"},
      {"money 12345 units", Variant(60, {LE(12345, 8)}), "Convert(money,('1.2345'))"},
      {"money -123 units", Variant(60, {LE(static_cast<uint64_t>(-123), 8)}), "Convert(money,('-0.0123'))"},
      {"smallmoney -1 unit", Variant(122, {LE(0xFFFFFFFF, 4)}), "Convert(smallmoney,('-0.0001'))"},
      {"bit 1", Variant(104, {{1}}), "convert(bit,1)"},
      {"float 2.5", Variant(62, {LE(Bits(2.5), 8)}), "convert(float,2.5)"},
      {"float 100", Variant(62, {LE(Bits(100.0), 8)}), "convert(float,100)"},
      {"real 3", Variant(59, {LE(Bits(3.0f), 4)}), "convert(real,3)"},
      {"real 1.5", Variant(59, {LE(Bits(1.5f), 4)}), "convert(real,1.5)"},
      {"decimal(5,2) 5", DecimalVariant(106, 5, 2, 1, 5, 4), "convert(decimal(5 ,2),0.05)"},
      {"decimal(9,2) 12345", DecimalVariant(106, 9, 2, 1, 12345, 4), "convert(decimal(9 ,2),123.45)"},
      {"decimal(5,2) -7", DecimalVariant(106, 5, 2, 0, 7, 4), "convert(decimal(5 ,2),-0.07)"},
      {"decimal(10,0) 42", DecimalVariant(106, 10, 0, 1, 42, 8), "convert(decimal(10 ,0),42)"},
      {"decimal(20,2) 1.23", DecimalVariant(106, 20, 2, 1, 123, 12), "convert(decimal(20 ,2),1.23)"},
      {"numeric(5,2) 123", DecimalVariant(108, 5, 2, 1, 123, 4), "convert(numeric(5,2),00001.23)"},
      {"numeric(5,0) -9", DecimalVariant(108, 5, 0, 0, 9, 4), "convert(numeric(5,0),-00009)"},
      {"varbinary 01 AB", Variant(165, {LE(8000, 2), {0x01, 0xAB}}), "convert(varbinary(2),0x01AB)"},
      {"varbinary no data", Variant(165, {LE(8000, 2)}), "convert(varbinary,0x)"},
      {"binary 3 bytes", Variant(173, {LE(3, 2), {0x00, 0x01, 0xFF}}), "convert(binary(3),0x0001FF)"},
      {"varchar(10) it's", CharacterVariant(167, 10, kLatin1General, testing_support::Ascii("it's")),
       "convert(varchar(10),'it''s')"},
      {"varchar(10) empty", CharacterVariant(167, 10, kLatin1General, {}), "convert(varchar(10),'')"},
      {"varchar stops at zero byte", CharacterVariant(167, 10, kLatin1General, {'a', 0, 'b'}), "convert(varchar(10),'a')"},
      {"char(5) ab", CharacterVariant(175, 5, kLatin1General, testing_support::Ascii("ab   ")), "Convert(char(5),'ab   ')"},
      {"char(5) empty", CharacterVariant(175, 5, kLatin1General, {}), "convert(char(5),'')"},
      {"nvarchar of 40 bytes", CharacterVariant(231, 40, kLatin1General, testing_support::Utf16Le(u"O'Neil")),
       "convert(nvarchar(20),N'O''Neil')"},
      {"nvarchar empty", CharacterVariant(231, 40, kLatin1General, {}), "convert(nvarchar(20),'')"},
      {"nchar(3)", CharacterVariant(239, 6, kLatin1General, testing_support::Utf16Le(u"x\u00e9\u4e2d")),
       "convert(nchar(3),N'x\u00e9\u4e2d')"},
      {"nchar empty", CharacterVariant(239, 20, kLatin1General, {}), "Convert(nchar(10),'')"},
      {"nvarchar shorter than its header", Bytes{231, 1, 40, 0, 8}, "convert(nvarchar(20),'')"},
      {"uniqueidentifier",
       Variant(36, {{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}}),
       "convert(uniqueidentifier,'{00112233-4455-6677-8899-AABBCCDDEEFF}')"},
      {"time(7) midnight", Variant(41, {{7}, LE(0, 5)}), "convert(time(7),'')"},
      {"time(7) 10:00:00.0000001", Variant(41, {{7}, LE(360000000001ull, 5)}), "convert(time(7),' 10:00:00.0000001')"},
      {"time(0) 12:34:56", Variant(41, {{0}, LE(45296, 3)}), "convert(time(0),' 12:34:56.0')"},
      {"time(3) 00:00:01.005", Variant(41, {{3}, LE(1005, 4)}), "convert(time(3),' 00:00:01.005')"},
      {"date 0001-01-01", Variant(40, {LE(0, 3)}), "convert(date,'0001-01-01')"},
      {"date 9999-12-31", Variant(40, {LE(3652058, 3)}), "convert(date,'9999-12-31')"},
      {"datetime2(7)", Variant(42, {{7}, LE(1, 5), LE(737790, 3)}), "convert(datetime2(7),'2021-01-01T00:00:00.0000001')"},
      {"datetime2(0)", Variant(42, {{0}, LE(3600, 3), LE(737790, 3)}), "convert(datetime2(0),'2021-01-01T01:00:00')"},
      {"datetimeoffset(7) +01:00", Variant(43, {{7}, LE(0, 5), LE(737790, 3), LE(60, 2)}),
       "convert(datetimeoffset(7),'2021-01-01T01:00:00.0000000+01:00')"},
      {"datetimeoffset(0) -05:30", Variant(43, {{0}, LE(600, 3), LE(737790, 3), LE(static_cast<uint16_t>(-330), 2)}),
       "convert(datetimeoffset(0),'2020-12-31T18:40:00-05:30')"},
      {"datetime day 0 time 0", Variant(61, {LE(0, 4), LE(0, 4)}), "Convert(datetime,('1900-01-01T00:00:00.000'))"},
      {"datetime 13:05:09", Variant(61, {LE(47109 * 300, 4), LE(0, 4)}), "Convert(datetime,('1900-01-01T13:05:09.000'))"},
      {"datetime keeps its 1/300 s", Variant(61, {LE(299, 4), LE(44195, 4)}), "Convert(datetime,('2021-01-01T00:00:00.997'))"},
      {"datetime before 1900", Variant(61, {LE(0, 4), LE(static_cast<uint32_t>(-1), 4)}),
       "Convert(datetime,('1899-12-31T00:00:00.000'))"},
      {"smalldatetime day 1, 90 minutes", Variant(58, {LE(90, 2), LE(1, 2)}), "Convert(smalldatetime,('1900-01-02T01:30:00'))"},
  };
  // Times count units of their scale: at scale 7, 360000000001 units are 36000 seconds and one
  // unit more, or 10:00:00.0000001. A datetime counts 1/300 seconds, so 299 is .99667, shown as
  // .997. A datetimeoffset is stored in UTC and shown in local time: 600 seconds into 2021-01-01
  // is 00:10, and 330 minutes earlier is 18:40 on the day before.
  for (const Case& c : cases) EXPECT_EQ(Literal(c.value), c.literal) << c.what;
}

TEST(SqlVariantLiterals, TypesASqlVariantCannotHoldGiveNoLiteral) {
  // The data is that of a valid int 5, so the type byte alone must cause the empty result. An
  // empty value has not even that byte.
  for (uint8_t type : {0, 34, 35, 98, 99, 189, 240, 241, 255}) EXPECT_EQ(Literal(Variant(type, {LE(5, 4)})), "") << int(type);
  EXPECT_EQ(Literal({}), "");
}

TEST(SqlVariantLiterals, AFloatKeepsEveryDigitItHolds) {
  // Six decimals would turn these into 0.123457 and 0.
  for (double d : {0.1234567, 1e-10, 123456789.123456789, -2.5e300, 5e-324}) {
    std::string literal = Literal(Variant(62, {LE(Bits(d), 8)}));
    // A rfind at position 0 can match only at the start, so this is a prefix test. It must stop
    // the test on failure, because the next line cuts at fixed positions.
    ASSERT_EQ(literal.rfind("convert(float,", 0), 0u) << literal;
    // The prefix has 14 characters, and the closing parenthesis makes 15 to leave out.
    std::string number = literal.substr(14, literal.size() - 15);
    // Compares the number read back, not its text, so any notation passes as long as it gives the
    // same double, down to the smallest subnormal 5e-324.
    EXPECT_EQ(std::strtod(number.c_str(), nullptr), d) << literal;
  }
  std::string real = Literal(Variant(59, {LE(Bits(0.1f), 4)}));
  // The prefix is one character shorter here. The text is read as a single, so it needs only the
  // digits that tell 0.1f from its neighbours.
  EXPECT_EQ(std::strtof(real.substr(13, real.size() - 14).c_str(), nullptr), 0.1f) << real;
}

TEST(SqlVariantLiterals, CharacterDataReadsInTheCollationOfTheValue) {
  const Bytes nihao = {0xC4, 0xE3, 0xBA, 0xC3};  // GBK
  // The fallback is 1252 in this call, so the right characters can come only from the collation
  // stored in the value.
  EXPECT_EQ(Literal(CharacterVariant(167, 10, kChinesePrc, nihao)), "convert(varchar(10),'\u4f60\u597d')");
  // A collation without a name: the caller's code page.
  EXPECT_EQ(Literal(CharacterVariant(167, 10, 0xFFFFFFF0u, nihao), VariantSource::kRecord, 936),
            "convert(varchar(10),'\u4f60\u597d')");
  // One byte in a char(4) comes out as one character: the literal is not padded to the declared
  // length.
  EXPECT_EQ(Literal(CharacterVariant(175, 4, kLatin1General, {0xE9})), "Convert(char(4),'\u00e9')");
}

TEST(SqlVariantLiterals, ValuesRebuiltFromCompressionInformation) {
  // The order matters, as entries 2 and 3 are read again below by index. They are 22 and 23 bytes
  // long, past the 20 that their labels name. The first entry shows the full filling, 20 + 2
  // digits, where the same bytes from a record give 1.23.
  const Case cases[] = {
      {"decimal keeps the numeric digits", DecimalVariant(106, 20, 2, 1, 123, 12),
       "convert(decimal(20,2),00000000000000000001.23)"},
      {"decimal of no magnitude", Bytes{106, 1, 5, 2}, "convert(decimal(5,2),0)"},
      {"money longer than 20 bytes", Join({Variant(60, {LE(5, 8)}), Bytes(12, 0)}), "Convert(money,('0.0005'))"},
      {"bit longer than 20 bytes", Join({Variant(104, {{1}}), Bytes(20, 0)}), "convert(bit,1)"},
      {"int as in a record", Variant(56, {LE(7, 4)}), "convert(int,7)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Literal(c.value, VariantSource::kCompressedPage), c.literal) << c.what;
  // Read from a record, the over-long money and bit values are damage.
  EXPECT_EQ(Literal(cases[2].value), "Convert(money,(''))");
  // The same bytes give 1 above, so the source argument alone changes the result.
  EXPECT_EQ(Literal(cases[3].value), "convert(bit,0)");
}

TEST(SqlVariantLiterals, ShortValuesReadZerosWhereTheirFieldsEnd) {
  // The three missing high bytes read as zeros, which leaves the value at 5.
  EXPECT_EQ(Literal({56, 1, 5}), "convert(int,5)");
  EXPECT_EQ(Literal({56}), "convert(int,0)");
  // The first group of a uniqueidentifier is stored lowest byte first, so a lone 0xAB ends up as
  // its last two digits.
  EXPECT_EQ(Literal({36, 1, 0xAB}), "convert(uniqueidentifier,'{000000AB-0000-0000-0000-000000000000}')");
  // Only the scale is there. The missing time is midnight and the missing day count 0 is
  // 0001-01-01.
  EXPECT_EQ(Literal({42, 1, 7}), "convert(datetime2(7),'0001-01-01T00:00:00.0000000')");
  // Precision, scale, sign and magnitude are all absent, and the zero is written without a minus
  // sign.
  EXPECT_EQ(Literal({106, 1}), "convert(decimal(0 ,0),0)");
  // A scale no server writes is read as the highest one.
  EXPECT_EQ(Literal(Variant(41, {{200}, LE(1, 5)})), "convert(time(7),' 00:00:00.0000001')");
}

TEST(SqlVariantLiterals, EveryTypeByteAndLengthEnds) {
  // A fixed seed, so a type and length that fail do so again in the next run.
  std::mt19937 random(7);
  for (int type = 0; type < 256; ++type) {
    for (size_t length : {1, 2, 3, 5, 8, 9, 12, 17, 21, 40, 300}) {
      Bytes value(length);
      for (uint8_t& b : value) b = static_cast<uint8_t>(random());
      // Set after the random fill, so that each of the 256 types meets each length; the lengths
      // start at 1 to make room for this byte.
      value[0] = static_cast<uint8_t>(type);
      std::u16string literal = SqlVariantLiteral(value);
      // The literal never ends early: an apostrophe inside a quoted text is always doubled.
      size_t quotes = 0;
      for (char16_t c : literal) quotes += c == u'\'';
      // The enclosing pair and doubled apostrophes both add an even number, so an odd count means
      // that one was left single. A literal without quotes counts 0 and passes.
      EXPECT_EQ(quotes % 2, 0u) << type << " " << length;
    }
  }
}

TEST(SqlVariantLiterals, TheToolReadsTheValueFromItsPage) {
  testing_support::PageBuilder builder(0x0101, 1234, 20);
  Bytes value = CharacterVariant(167, 30, kLatin1General, testing_support::Ascii("across the sector end"));
  // The value is 8 header bytes and 21 characters, 29 in all, from offset 1011 to 1039. Byte 1023
  // is therefore the fifth character, an "s".
  size_t at = 1023 - 12;  // the value covers the last byte of the second sector
  std::memcpy(builder.Data() + at, value.data(), value.size());
  // Kept before the protection, which has to come after the value is copied because it changes
  // bytes inside it.
  uint8_t original = builder.Data()[1023];
  builder.ProtectWithTornBits(2);
  // Without this check the test could pass on a page whose sector end was never altered, and would
  // prove nothing about restoring it.
  ASSERT_NE(builder.Data()[1023], original);
  Page page;
  page.Assign(builder.Data(), 20 * 8192, 1);

  AppState app;
  CSqlRecoveryTool tool(app, nullptr);
  EXPECT_EQ(text::Utf16ToUtf8(tool.FormatColumnLiteral(value.size(), page, at)),
            "convert(varchar(30),'across the sector end')");
  // A value running past the page reads zeros there.
  Bytes intValue = Variant(56, {LE(0x01020304, 4)});
  // Only the type and version bytes fit before the end of the page, so two bytes are copied and no
  // more. The four data bytes lie past it and read as zeros, giving 0 instead of 0x01020304.
  std::memcpy(builder.Data() + 8190, intValue.data(), 2);
  page.Assign(builder.Data(), 20 * 8192, 1);
  EXPECT_EQ(text::Utf16ToUtf8(tool.FormatColumnLiteral(6, page, 8190)), "convert(int,0)");
  // A damaged length of 2^40 must give the same literal as 6, so it may not decide how much is
  // read or allocated.
  EXPECT_EQ(text::Utf16ToUtf8(tool.FormatColumnLiteral(1ull << 40, page, 8190)), "convert(int,0)");
}

}  // namespace
