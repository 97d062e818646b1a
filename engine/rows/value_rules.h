// The texts of stored values, by type, independent of where the bytes came from: the plain
// decoder hands them the bytes of a record, the sparse and compressed decoders theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/rows/row_values.h"

// ---- integer, bit and money ----------------------------------------------------------

// A little-endian integer of `width` bytes (at most 8), two's complement unless
// `isUnsigned`, in decimal.
std::u16string LittleEndianIntegerText(const uint8_t* bytes, size_t width, bool isUnsigned);
int64_t LittleEndianSigned(const uint8_t* bytes, size_t width);
std::u16string DecimalText(int64_t value);
// A money amount counted in ten-thousandths: "-" for a negative one, the whole part (at
// least "0"), ".", four digits: 12345 -> 1.2345, -5 -> -0.0005.
std::u16string MoneyText(int64_t tenThousandths);

// Width in bytes of the integer-like types (tinyint, smallint, int, bigint, bit,
// smallmoney, money); 0 for any other type.
inline size_t IntegerTypeWidth(uint8_t typeId) {
  switch (typeId) {
    case sqltype::kTinyInt: case sqltype::kBit: return 1;
    case sqltype::kSmallInt: return 2;
    case sqltype::kInt: case sqltype::kSmallMoney: return 4;
    case sqltype::kBigInt: case sqltype::kMoney: return 8;
    default: return 0;
  }
}
// The text of a fixed-length integer-like value whose `width` bytes (the type's width,
// with bytes beyond the column's stored length zeroed by the caller) lie at `bytes`.
std::u16string FixedIntegerValueText(uint8_t typeId, const uint8_t* bytes, uint8_t bitPosition);
// The same text written into `out`, whose storage is reused.
void AssignFixedIntegerValueText(uint8_t typeId, const uint8_t* bytes, uint8_t bitPosition, std::u16string& out);

// ---- character ------------------------------------------------------------------------

// Single-byte (or double-byte) text in the code page of its collation, ending at its
// first U+0000.
std::u16string CodePageText(unsigned codePage, const uint8_t* bytes, size_t byteCount);
// UTF-16LE text ending at its first U+0000; an odd last byte is dropped.
std::u16string Utf16Text(const uint8_t* bytes, size_t byteCount);
// The same two texts written into `out`, whose storage is reused.
void AssignCodePageText(unsigned codePage, const uint8_t* bytes, size_t byteCount, std::u16string& out);
void AssignUtf16Text(const uint8_t* bytes, size_t byteCount, std::u16string& out);
