// The texts of real and float values: the integer when the value is a whole number of the
// type's integer width, otherwise the value rounded to 10 (real) or 28 (float) significant
// digits from its exact binary value, in fixed or exponent notation.
#pragma once

#include <string>

constexpr int kRealDigits = 10;
constexpr int kFloatDigits = 28;

std::u16string RealValueText(double value);
std::u16string FloatValueText(double value);
// What the grid shows of a float of a plain record: fixed notation, right-aligned in 15
// characters, with as many decimals as leave 15 digits around the value text's point.
std::u16string FloatGridText(double value);
