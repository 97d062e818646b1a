// The atomic values that typed XML keeps in binary form inside a binary XML value: real,
// decimal, time, time with offset, date and date with offset, each written as the text
// an XML document would hold. Pure functions over the stored value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace binxml {
constexpr uint8_t kReal = 0x03;
constexpr uint8_t kDecimal = 0x87;
constexpr uint8_t kTimeOffset = 0x7A;
constexpr uint8_t kDateOffset = 0x7C;
constexpr uint8_t kTime = 0x7D;
constexpr uint8_t kDate = 0x7F;
}  // namespace binxml

// Whether `token` is one of the value tokens read here.
bool IsBinaryXmlValueToken(uint8_t token);

// The value whose payload starts at `position` of `value` (the byte after the token):
// its text and the position behind the payload. False, with nothing written, when the
// payload would reach past the end of the value or the token is not a value token. A time
// or date with an offset outside -14:00 to +14:00 (or of -1 minute) has an empty text.
bool FormatBinaryXmlValue(uint8_t token, std::span<const uint8_t> value, size_t position, std::u16string& text,
                          size_t& next);
