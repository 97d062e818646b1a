// The texts of real and float values: the integer when the value is a whole number of the
// type's integer width, otherwise the value rounded to 10 (real) or 28 (float) significant
// digits from its exact binary value, in fixed or exponent notation.
#pragma once

#include <cstdint>
#include <string>

constexpr int kRealDigits = 10;
constexpr int kFloatDigits = 28;

std::u16string RealValueText(double value);
// The first `precision` (2 to 36) significant digits of |value| (finite), rounded to
// nearest from its exact binary value, as printf's "%.*e" gives them, and E such that
// |value| is 0.d1d2... x 10^E.
void SignificantDigits(double value, int precision, char* digits, int& exponent);
std::u16string FloatValueText(double value);
// What the grid shows of a float of a plain record: fixed notation, right-aligned in 15
// characters, with as many decimals as leave 15 digits around the value text's point.
std::u16string FloatGridText(double value);
// The value text of a real (the low 4 bytes of `pattern`) or float bit pattern; `value`
// receives the number it stands for.
std::u16string ApproximateValueText(bool isReal, uint64_t pattern, double& value);
// The same text written into `out`, whose storage is reused.
void AssignApproximateValueText(bool isReal, uint64_t pattern, double& value, std::u16string& out);
