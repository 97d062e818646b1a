/*
 * Checks the decimal texts made from real and float values, and the digit routine
 * SignificantDigits. The first three tests compare chosen values with whole texts, covering whole
 * numbers, fixed notation and exponent form. The last compares digits and decimal exponent with
 * printf over tens of thousands of bit patterns, so a fault in the digits shows up apart from one
 * in the layout.
 */
#include "engine/rows/approximate_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Case {
  double value;
  const char16_t* expected;
};

TEST(ApproximateNumbers, RealTextsHaveTenSignificantDigits) {
  // The f suffix matters: 0.1f is rounded to a float before it is widened, and ten digits of that
  // value give 0.1000000015.
  const Case cases[] = {
      {0.0f, u"0"},
      {3.0f, u"3"},
      {16777216.0f, u"16777216"},
      {-2147483648.0f, u"-2147483648"},
      {2147483648.0f, u"2147483648"},  // outside 32 bits: general text, no point left
      {0.1f, u"0.1000000015"},
      {123.456f, u"123.4560013"},
      {-3.14159265f, u"-3.141592741"},
      {0.05f, u"5.000000075e-002"},
      {1e10f, u"1.e+010"},
      {1.5f, u"1.5"},
      {3.4028234663852886e38, u"3.402823466e+038"},  // the largest real
      {-1.1754943508222875e-38, u"-1.175494351e-038"},
  };
  for (const Case& c : cases) EXPECT_EQ(RealValueText(c.value), c.expected) << c.value;
}

TEST(ApproximateNumbers, FloatTextsHaveTwentyEightSignificantDigits) {
  // Whole numbers within the signed 64-bit range are written without a point: -2^63 fits, while
  // 2^63 does not and keeps a trailing one.
  const Case cases[] = {
      {0.1, u"0.1000000000000000055511151231"},
      {3.14159, u"3.141589999999999882618340052"},
      {0.05, u"5.000000000000000277555756156e-002"},
      {1e20, u"100000000000000000000."},
      {9223372036854775808.0, u"9223372036854775808."},
      {-9223372036854775808.0, u"-9223372036854775808"},
      {4611686018427387904.0, u"4611686018427387904"},
      {1e30, u"1.000000000000000019884624839e+030"},
      {1.7976931348623157e308, u"1.797693134862315708145274237e+308"},
      {-2.2250738585072014e-308, u"-2.225073858507201383090232717e-308"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatValueText(c.value), c.expected) << c.value;
}

TEST(ApproximateNumbers, FloatGridTextKeepsFifteenDigitsAroundThePoint) {
  // The whole numbers that fit get sixteen decimals. Otherwise 3.14159 has fourteen, and the minus
  // sign of -2.5 costs one more, leaving thirteen.
  const Case cases[] = {
      {12, u"12.0000000000000000"},
      {0, u"0.0000000000000000"},
      {0.1, u"0.100000000000000"},
      {3.14159, u"3.14159000000000"},
      {-2.5, u"-2.5000000000000"},
      {1234.5, u"1234.50000000000"},
      {0.05, u"0.05000000000000"},
      {1e20, u"100000000000000000000."},  // no fixed form fits: the value text
  };
  for (const Case& c : cases) EXPECT_EQ(FloatGridText(c.value), c.expected) << c.value;
}

// The digits come from exact integer arithmetic where the numbers allow it; printf, which
// prints the exact binary value, is the reference. Real patterns spread over every
// exponent, the halfway and carry cases, and doubles of both precisions.
TEST(ApproximateNumbers, SignificantDigitsAreThoseOfPrintf) {
  // printf writes one digit, a point, the other digits and the exponent. Its exponent counts from
  // behind the first digit, the routine's from in front of it, hence the added 1: 0.5 prints as
  // 5.000000000e-01 and must give exponent 0.
  auto check = [](double value, int precision) {
    char expected[80];
    std::snprintf(expected, sizeof expected, "%.*e", precision - 1, std::fabs(value));
    std::string digits(1, expected[0]);
    const char* e = std::strchr(expected, 'e');
    digits.append(expected + 2, static_cast<size_t>(e - (expected + 2)));
    char got[40];
    int exponent = 0;
    SignificantDigits(value, precision, got, exponent);
    EXPECT_EQ(std::string(got, static_cast<size_t>(precision)), digits) << value;
    EXPECT_EQ(exponent, std::atoi(e + 1) + 1) << value;
  };
  // Starts at the smallest denormal and stops before infinity, with about 200 patterns for each
  // exponent.
  for (uint32_t pattern = 1; pattern < 0x7F800000u; pattern += 40503) {
    float f = 0;
    std::memcpy(&f, &pattern, 4);
    check(f, kRealDigits);
    check(-static_cast<double>(f), kRealDigits);
  }
  for (double v : {0.5, 0.25, 1.0 / 1024, 9.9999999995, 9.99999999949, 99999999995.0, 0.99999999999, 1e-45, 3e38,
                   123456789.5, 1234567890.5, 1234567891.5, 0.1, 1e22, 1e23})
    check(v, kRealDigits);
  // The same walk over doubles, with about 16 patterns for each exponent.
  for (uint64_t pattern = 1; pattern < 0x7FF0000000000000ull; pattern += 0x0000F3A5C0FFEE01ull) {
    double d = 0;
    std::memcpy(&d, &pattern, 8);
    check(d, kRealDigits);
    check(d, kFloatDigits);
  }
}

}  // namespace
