/*
 * Checks how stored numbers become doubles and text: single and double bit patterns, sums and
 * products of digit strings, decimal and numeric bytes, the display form and vardecimal bytes.
 * Tables of worked cases pin exact results. The digit-string and stored-decimal conversions are
 * also run on random input against slow schoolbook versions written here, and
 * ReferenceStoredDecimal is itself built from ReferenceMultiply and ReferenceAdd, so an error in
 * those two would spread to three comparisons. The functions under test take and return UTF-16, so
 * U8 and U16 convert at each call and the tables can stay in plain strings.
 */
#include "engine/values/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"

namespace {

std::string U8(const std::u16string& s) { return text::Utf16ToUtf8(s); }
std::u16string U16(const std::string& s) { return text::Utf8ToUtf16(s); }

// ---- REAL and FLOAT bit patterns ----------------------------------------------------

// Each pattern gives its IEEE value, the sign of zero included; the quiet-NaN pattern a NaN.
template <class Value, class Pattern>
void ExpectPatterns(std::initializer_list<std::pair<Pattern, double>> cases, Pattern nanPattern) {
  for (const auto& [pattern, expected] : cases) {
    // No case expects 12345, so a GetDouble that leaves its argument untouched fails the
    // comparison below.
    double value = 12345;
    EXPECT_EQ(Value(pattern).GetDouble(value), 1);
    EXPECT_EQ(value, expected) << std::hex << pattern;
    // -0.0 and 0.0 compare equal, so the check above would pass with the sign of zero lost; only
    // signbit tells 0x80000000 from 0.
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << std::hex << pattern;
  }
  double nan = 0;
  Value(nanPattern).GetDouble(nan);
  // A NaN is unequal even to itself, so it cannot stand in the table and needs its own test.
  EXPECT_TRUE(std::isnan(nan));
}

TEST(FloatingPatterns, RealPatternsGiveTheirIeeeValue) {
  // The expected doubles are the singles widened exactly, so 0x40490FDB gives 3.1415927410125732,
  // the single nearest to pi, and not pi to double precision.
  ExpectPatterns<CSinglePrecision, uint32_t>(
      {
          {0x3F800000u, 1.0},
          {0x00000001u, std::ldexp(1.0, -149)},  // smallest subnormal single
          {0x00800000u, std::ldexp(1.0, -126)},  // smallest normal single
          {0x7F7FFFFFu, FLT_MAX},
          {0x40490FDBu, 3.1415927410125732},
          {0xC2F6E979u, -123.45600128173828},
          {0x80000000u, -0.0},
          {0x7F800000u, std::numeric_limits<double>::infinity()},
          {0xFF800000u, -std::numeric_limits<double>::infinity()},
      },
      0x7FC00000u);
}

TEST(FloatingPatterns, FloatPatternsGiveTheirIeeeValue) {
  // The second pattern is one unit in the last place above 1.0. A conversion that passed through a
  // single would round it to 1.0 and fail.
  ExpectPatterns<CDoublePrecision, uint64_t>(
      {
          {0x0000000000000001ull, std::ldexp(1.0, -1074)},
          {0x3FF0000000000001ull, 1.0 + std::ldexp(1.0, -52)},
          {0x3FF0000000000000ull, 1.0},
          {0x4000000000000000ull, 2.0},
          {0xC00921FB54442D18ull, -3.141592653589793},
          {0x7FEFFFFFFFFFFFFFull, DBL_MAX},
          {0x8000000000000000ull, -0.0},
          {0xFFF0000000000000ull, -std::numeric_limits<double>::infinity()},
      },
      0x7FF8000000000000ull);
}

// ---- decimal digit strings -----------------------------------------------------------

const std::string k2To64 = "18446744073709551616";
// 2^64 and 2^96 are the weights of the third and fourth 32-bit words of a stored magnitude.
// Neither fits a uint64_t, hence digit strings.
const std::string k2To96 = "79228162514264337593543950336";

TEST(DecimalText, AddKeepsTheWidthOfTheWiderOperand) {
  // Leading zeros count as width: "0099" + "1" stays four digits as "0100", while "999" + "1"
  // grows by one digit through its last carry. An empty operand has width 0, so two of them give
  // an empty sum, not "0".
  struct Case {
    std::string a, b, sum;
  } cases[] = {
      {"0099", "1", "0100"}, {"999", "1", "1000"}, {"", "42", "42"}, {"", "", ""},
      {"5", "5", "10"},      {"95", "7", "102"},   {"0", "0", "0"},   {"7", "000", "007"},
      {k2To64, k2To96, "79228162532711081667253501952"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U8(DecimalTextAdd(U16(c.a), U16(c.b))), c.sum) << c.a << " + " << c.b;
    // Swapping the operands puts the wider one on either side, since the result must not depend on
    // which comes first.
    EXPECT_EQ(U8(DecimalTextAdd(U16(c.b), U16(c.a))), c.sum) << c.b << " + " << c.a;
    EXPECT_EQ(U8(DecimalTextAddProduct(U16(c.a), U16(c.b))), c.sum) << c.a << " + " << c.b;
  }
}

TEST(DecimalText, MultiplyGivesExactProducts) {
  // The product keeps the zeros of both operands: "0" times the twenty digits of 2^64 is twenty
  // zeros. The empty cases are not symmetric. With no digits in the first operand there are no
  // rows, so the result is empty; "12" times "" has two empty rows, the second shifted by one
  // zero, and that zero is the result.
  struct Case {
    std::string a, b, product;
  } cases[] = {
      {"15", "5", "75"},
      {"0", k2To64, std::string(20, '0')},
      {"9", k2To96, "713053462628379038341895553024"},
      {"4294967295", k2To64, "79228162495817593519834398720"},  // 2^96 - 2^64
      {"", "123", ""},
      {"12", "", "0"},
      {"007", "3", "021"},
      {"3", "007", "021"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(DecimalTextMultiply(U16(c.a), U16(c.b))), c.product) << c.a << " x " << c.b;
}

// The partial-product procedure written out step by step, against which the direct
// product is checked on random operands, leading zeros included.
std::string ReferenceAdd(const std::string& a, const std::string& b) {
  const std::string& s = a.size() <= b.size() ? a : b;
  const std::string& l = a.size() <= b.size() ? b : a;
  // Lines up the last digits: s[i] stands under l[i + d]. For "7" + "000", d is 2 and the 7 meets
  // the last zero.
  size_t d = l.size() - s.size();
  std::string rev;
  int carry = 0;
  for (size_t i = s.size(); i-- > 0;) {
    int sum = (s[i] - '0') + (l[i + d] - '0') + carry;
    // Two digits and a carry make at most 9 + 9 + 1 = 19, so the carry is 0 or 1 and one
    // subtraction of 10 is enough.
    carry = sum >= 10;
    rev.push_back(static_cast<char>('0' + (sum >= 10 ? sum - 10 : sum)));
  }
  // The digits of the longer operand that have no partner still go through the loop, zeros
  // included; this is what keeps the wider width.
  for (size_t i = d; i-- > 0;) {
    int sum = (l[i] - '0') + carry;
    carry = sum >= 10;
    rev.push_back(static_cast<char>('0' + (sum >= 10 ? sum - 10 : sum)));
  }
  // The sum can become longer than the wider operand only here, and by one digit at most.
  if (carry) rev.push_back('1');
  return std::string(rev.rbegin(), rev.rend());
}

std::string ReferenceMultiply(const std::string& a, const std::string& b) {
  std::string total, shift;
  // One row for each digit of a, from the last to the first; shift gains a zero per row, which
  // multiplies the next row by a further ten.
  for (size_t i = a.size(); i-- > 0;) {
    int digit = a[i] - '0', carry = 0;
    std::string partial;
    for (size_t j = b.size(); j-- > 0;) {
      // At most 9 * 9 + 8 = 89, so the carry is a single digit and can be written as one character
      // below.
      int value = (b[j] - '0') * digit + carry;
      partial.insert(partial.begin(), static_cast<char>('0' + value % 10));
      carry = value / 10;
    }
    // Only a nonzero carry widens the row, so a row is as long as b or one digit longer, even when
    // the digit of a is 0.
    if (carry) partial.insert(partial.begin(), static_cast<char>('0' + carry));
    total = ReferenceAdd(partial + shift, total);
    shift.push_back('0');
  }
  return total;
}

std::string RandomDigits(std::mt19937_64& rng, size_t maxLength) {
  // The length runs from 0 to maxLength inclusive, so empty operands are drawn too.
  size_t length = rng() % (maxLength + 1);
  std::string s;
  bool zeros = rng() % 4 == 0;  // a share of operands with leading zeros
  // With zeros set, the first half rounded down is zero: a length of 7 starts with three zeros.
  // The digits after it may be zero as well.
  for (size_t i = 0; i < length; ++i) s.push_back(static_cast<char>('0' + ((zeros && i < length / 2) ? 0 : rng() % 10)));
  return s;
}

TEST(DecimalText, MultiplyMatchesThePartialProductProcedure) {
  // The fixed seed draws the same operands in each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 3000; ++i) {
    std::string a = RandomDigits(rng, 12), b = RandomDigits(rng, 30);
    ASSERT_EQ(U8(DecimalTextMultiply(U16(a), U16(b))), ReferenceMultiply(a, b)) << a << " x " << b;
    ASSERT_EQ(U8(DecimalTextAdd(U16(a), U16(b))), ReferenceAdd(a, b)) << a << " + " << b;
  }
}

// ---- stored decimal and numeric values ------------------------------------------------

std::vector<uint8_t> Stored(uint8_t sign, std::vector<uint8_t> magnitude, size_t length) {
  // The length counts the sign byte, so it must be at least 1. A short magnitude gets zeros at its
  // high end and a long one is cut: {123} at length 5 becomes sign, 123, 0, 0, 0, and {5} at
  // length 1 leaves the sign alone.
  magnitude.resize(length - 1, 0);
  magnitude.insert(magnitude.begin(), sign);
  return magnitude;
}

TEST(StoredDecimal, WorkedExamples) {
  std::vector<uint8_t> high1(16, 0);
  // Index 12 of the magnitude is byte 13 of the stored value, the lowest byte of its fourth word,
  // so this magnitude is 2^96.
  high1[12] = 1;
  // 10^38 - 1, lowest byte first.
  std::vector<uint8_t> max38 = {0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x22, 0x8A, 0x09, 0x7A, 0xC4, 0x86, 0x5A, 0xA8, 0x4C, 0x3B, 0x4B};
  // The digits are filled to precision + scale, not to precision. For 123 with precision 5 and
  // scale 2 the width is 7: "0000123", then the point before the last two digits gives "00001.23".
  struct Case {
    uint8_t sign;
    std::vector<uint8_t> magnitude;
    size_t length;
    uint8_t precision, scale;
    std::string text;
  } cases[] = {
      {1, {123}, 5, 5, 2, "00001.23"},
      {0, {123}, 5, 5, 2, "-00001.23"},
      {2, {123}, 5, 5, 2, "-00001.23"},  // any sign byte but 1 is negative
      {1, {1}, 9, 18, 0, "000000000000000001"},
      {1, high1, 17, 38, 10, "0000000000000000000" "7922816251426433759" "." "3543950336"},
      {1, {}, 5, 5, 2, "00000.00"},
      {1, {1}, 5, 10, 0, "0000000001"},
      {0, {1}, 5, 10, 0, "-0000000001"},
      {1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 9, 20, 0, "18446744073709551615"},
      {1, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 13, 38, 0, "000000000000000000" + k2To64},
      {1, {5}, 5, 3, 2, "000.05"},
      {1, {5}, 5, 0, 0, "5"},              // width 0: neither filled nor pointed
      {1, {5}, 1, 4, 1, "0000.0"},         // length 1: no magnitude
      {1, {1, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 11, 3, 0, "001"},  // length 11: only 8 bytes count
      // decimal(38) extremes: 10^38 - 1 at scale 0 and at scale 38
      {1, max38, 17, 38, 0, std::string(38, '9')},
      {0, max38, 17, 38, 0, "-" + std::string(38, '9')},
      {1, max38, 17, 38, 38, std::string(38, '0') + "." + std::string(38, '9')},
      // the 2^64 and 2^96 terms are wider than a small precision and keep their zeros
      {1, {1}, 17, 10, 0, std::string(28, '0') + "1"},
      {1, {1}, 13, 0, 0, std::string(19, '0') + "1"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Stored(c.sign, c.magnitude, c.length);
    EXPECT_EQ(U8(StoredDecimalText(bytes.data(), c.length, c.precision, c.scale)), c.text)
        << "length " << c.length << " precision " << int(c.precision) << " scale " << int(c.scale);
  }
  EXPECT_EQ(StoredDecimalText(nullptr, 0, 5, 2), u"");
}

// Steps 4 to 9 of the decimal text written out with the digit-string operations.
std::string ReferenceStoredDecimal(const std::vector<uint8_t>& bytes, uint8_t precision, uint8_t scale) {
  size_t length = bytes.size();
  uint64_t low = 0;
  // Bytes are stored lowest first, so the loop runs from the highest one down. Bytes 1 to 8 at
  // most are taken, and a length of 1 leaves low at 0.
  for (size_t i = std::min<size_t>(length - 1, 8); i-- > 0;) low = (low << 8) | bytes[1 + i];
  uint32_t middle = 0, high = 0;
  // The test is for exact lengths: at length 11 the two bytes after the first eight are ignored.
  if (length == 13 || length == 17)
    for (int i = 3; i >= 0; --i) middle = (middle << 8) | bytes[9 + i];
  if (length == 17)
    for (int i = 3; i >= 0; --i) high = (high << 8) | bytes[13 + i];
  std::string lowText = std::to_string(low), a, b;
  if (length == 13 || length == 17) a = ReferenceMultiply(std::to_string(middle), k2To64);
  if (length == 17) b = ReferenceMultiply(std::to_string(high), k2To96);
  size_t w = precision + scale;
  // Filling only adds zeros. A text already wider than w, such as the 29 digits of a product with
  // 2^96, is not cut.
  auto fill = [w](std::string& s) {
    if (w && s.size() < w) s.insert(0, w - s.size(), '0');
  };
  fill(lowText), fill(a), fill(b);
  std::string t = ReferenceAdd(lowText, ReferenceAdd(a, b));
  // The filling above left at least precision + scale digits, so this position cannot fall before
  // the start: 5 with precision 3 and scale 2 is "00005", then "000.05".
  if (scale) t.insert(t.size() - scale, ".");
  return bytes[0] == 1 ? t : "-" + t;
}

TEST(StoredDecimal, MatchesTheDigitStringProcedure) {
  std::mt19937_64 rng(11);
  // Lengths on both sides of each branch: sign only, partly filled low words, a full one at 9,
  // ignored bytes at 11, then the two that read further words.
  const size_t lengths[] = {1, 2, 5, 8, 9, 11, 13, 17};
  for (int i = 0; i < 4000; ++i) {
    size_t length = lengths[rng() % std::size(lengths)];
    std::vector<uint8_t> bytes(length);
    bytes[0] = static_cast<uint8_t>(rng() % 3);
    // Bytes after this index are cleared. Zero clears the whole magnitude, and a low index leaves
    // a small number in a long value.
    int zeroed = static_cast<int>(rng() % length);  // small magnitudes too
    for (size_t k = 1; k < length; ++k) bytes[k] = static_cast<int>(k) > zeroed ? 0 : static_cast<uint8_t>(rng());
    uint8_t precision = static_cast<uint8_t>(rng() % 39);
    // The scale stays within the precision, and a share of zeros exercises the form without a
    // point.
    uint8_t scale = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng() % (precision + 1));
    ASSERT_EQ(U8(StoredDecimalText(bytes.data(), length, precision, scale)), ReferenceStoredDecimal(bytes, precision, scale))
        << "length " << length << " precision " << int(precision) << " scale " << int(scale);
  }
}

TEST(StoredDecimal, NumericValueReadsFromThePage) {
  // The page is all zeros outside the value, and a sign byte of 0 means negative; that is why the
  // read from the last byte of the page gives "-0".
  std::vector<uint8_t> image(kPageSize, 0);
  const uint8_t value[] = {1, 0x39, 0x30, 0, 0};  // 12345
  std::copy(std::begin(value), std::end(value), image.begin() + 200);
  Page page;
  page.Assign(image.data(), 0);
  AppState app;
  CSqlRecoveryTool tool(app);
  // The value's text has no filling zeros in front; the scale's digits all stay.
  EXPECT_EQ(tool.FormatNumericValue(page, 200, 5, 9, 2), u"123.45");
  EXPECT_EQ(tool.FormatNumericValue(page, 200, 5, 9, 4), u"1.2345");
  EXPECT_EQ(tool.FormatNumericValue(page, 200, 5, 9, 6), u"0.012345");
  EXPECT_EQ(tool.FormatNumericValue(page, 200, 0, 9, 2), u"");
  // A value that runs off the page reads zeros there.
  EXPECT_EQ(tool.FormatNumericValue(page, kPageSize - 1, 5, 3, 0), u"-0");
}

// What the grid, the exports and the INSERT literals show of a decimal(10,2) 8.99: the
// value, not eighteen zeros in front of it.
TEST(StoredDecimal, DisplayTextDropsTheFillingAndKeepsTheScale) {
  // Stripping zeros stops at the last digit before the point, so "00000.00" gives "0.00" and "000"
  // gives "0", and it leaves the minus sign in place.
  struct Case {
    const char* stored;
    uint8_t scale;
    const char* text;
  } cases[] = {
      {"000000000000000008.99", 2, "8.99"},
      {"-000000000000000000.50", 2, "-0.50"},
      {"00000.00", 2, "0.00"},
      {"0000000001", 0, "1"},
      {"-0000000001", 0, "-1"},
      {"000", 0, "0"},
      {"18446744073709551615", 0, "18446744073709551615"},
      {"00000000000000000000000000000000000000.99999999999999999999999999999999999999", 38,
       "0.99999999999999999999999999999999999999"},
      // the vardecimal form of compressed records drops its trailing zeros: the scale puts them back
      {"123.", 2, "123.00"},
      {"123.", 0, "123"},
      {"0.", 3, "0.000"},
      {"0.5", 2, "0.50"},
      {"-2.5", 4, "-2.5000"},
      {"0", 2, "0.00"},
      // more fraction digits than the scale (damaged bytes) are never cut
      {"10.23", 1, "10.23"},
      // texts that are not numbers pass unchanged
      {"NULL", 2, "NULL"},
      {"", 2, ""},
      {"-", 2, "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(DecimalDisplayText(U16(c.stored), c.scale)), c.text) << c.stored << " scale " << int(c.scale);
}

// ---- vardecimal -----------------------------------------------------------------------

// Packs ten-bit groups after the sign-and-exponent byte, the last byte padded with zeros.
std::vector<uint8_t> VarDecimal(uint8_t head, const std::vector<unsigned>& groups) {
  std::vector<uint8_t> bytes{head};
  // These carry over from one group to the next, as ten-bit groups do not end on byte boundaries:
  // 123 is 0001111011, which gives the bytes 0x1E and 0xC0.
  unsigned bits = 0, used = 0;
  for (unsigned g : groups) {
    for (int b = 9; b >= 0; --b) {
      bits = (bits << 1) | ((g >> b) & 1);
      if (++used == 8) {
        bytes.push_back(static_cast<uint8_t>(bits));
        bits = used = 0;
      }
    }
  }
  // Moves the leftover bits to the top of the last byte, where a reader taking the high bit first
  // expects them.
  if (used) bytes.push_back(static_cast<uint8_t>(bits << (8 - used)));
  return bytes;
}

TEST(VarDecimalValues, WorkedExamples) {
  // Thirteen groups of three digits make 39, one more than needed, so the last group is 990 and
  // its final zero is not a mantissa digit.
  std::vector<unsigned> max38(12, 999);
  max38.push_back(990);
  // The head byte is 192 plus the exponent for a positive value and 64 plus it for a negative one.
  // The exponent belongs to the first digit: 194 with 123 is 1.23 * 10^2, or "123.", and 191 with
  // 500 is 5.00 * 10^-1, or "0.5". The point stays even when no fraction follows.
  struct Case {
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {VarDecimal(194, {123}), "123."},
      {VarDecimal(191, {500}), "0.5"},
      {VarDecimal(66, {123}), "-123."},
      {VarDecimal(190, {500}), "0.05"},
      {{192}, "0."},
      {VarDecimal(192 + 2, {123, 450}), "123.45"},
      {VarDecimal(64 + 0, {250}), "-2.5"},
      {VarDecimal(192 - 3, {100}), "0.001"},
      // decimal(38) extremes
      {VarDecimal(192 + 37, max38), std::string(38, '9') + "."},
      {VarDecimal(64 + 37, max38), "-" + std::string(38, '9') + "."},
      {VarDecimal(192 - 38, {100}), "0." + std::string(37, '0') + "1"},
      // exponents far past the mantissa digits keep their magnitude
      {VarDecimal(192 + 30, {100}), "1" + std::string(30, '0') + "."},
      {VarDecimal(192 + 37, {100}), "1" + std::string(37, '0') + "."},
      {VarDecimal(64 + 63, {123}), "-123" + std::string(61, '0') + "."},
      {VarDecimal(192, {1023}), "10.23"},  // a damaged group prints four digits
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(VarDecimalText(c.bytes.data(), static_cast<int64_t>(c.bytes.size()))), c.text) << c.text;
  // Without data the length alone decides: 0 is the number zero, -1 is NULL and -7 gives an empty
  // text.
  EXPECT_EQ(VarDecimalText(nullptr, 0), u"0");
  EXPECT_EQ(VarDecimalText(nullptr, -1), u"NULL");
  EXPECT_EQ(VarDecimalText(nullptr, -7), u"");
  AppState app;
  CSqlRecoveryTool tool(app);
  std::vector<uint8_t> v = VarDecimal(194, {123});
  // The tool's method must give the same text as the free function, the closing point included.
  EXPECT_EQ(tool.DecodeVarDecimal(v.data(), static_cast<int64_t>(v.size())), u"123.");
}

}  // namespace
