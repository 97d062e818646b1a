// Uniqueidentifier text and the Unicode compression (SCSU, single-byte mode) of nchar and
// nvarchar values in row- and page-compressed records. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The 16 stored bytes of a uniqueidentifier as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the
// first three groups little-endian, the last two in storage order.
std::u16string GuidText(const uint8_t bytes[16]);

// One character quoted through window `tag` - 1 (tag 0x01 to 0x08): the byte at
// `position`, placed by the window's defined offset (0: not defined) or, when it has none,
// by its static offset (bytes up to 0x80) or default dynamic offset (bytes above).
char16_t DecodeScsuWindowChar(uint8_t tag, const uint8_t* bytes, size_t position, const uint16_t definedOffsets[8]);

// The text of a compressed value of `count` bytes, in the variant SQL Server writes: no
// Unicode mode, 0x80 counted in the lower half, and its own rules for the last byte.
std::u16string ScsuText(const uint8_t* bytes, size_t count);
