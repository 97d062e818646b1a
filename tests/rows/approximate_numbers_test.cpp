#include "engine/rows/approximate_numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
  double value;
  const char16_t* expected;
};

TEST(ApproximateNumbers, RealTextsHaveTenSignificantDigits) {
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

}  // namespace
