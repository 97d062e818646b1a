// The type rules of compressed records: what a column's bytes (stored in the record, or
// rebuilt from the page's anchor value and dictionary) make in the value's texts.
// Compressed records keep integer-like values in as few bytes as they need, most
// significant first and biased by half their range; real and float keep the high-order
// bytes of their pattern; decimal and numeric the vardecimal form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/rows/row_values.h"

class CSqlRecoveryTool;

// What the page's type-flag byte says of its values.
enum class PageClass : uint8_t {
  kRowCompressed,   // 0x00, 0x04: values as stored
  kPageCompressed,  // 0x80, 0x84: values continue anchor values or name dictionary entries
  kUnknown,         // any other value: no value bytes are read
};
PageClass PageClassOfFlags(uint8_t pageTypeFlags);

// One value as the type rule receives it.
struct CompressedValueBytes {
  const uint8_t* bytes = nullptr;  // the value's bytes (stored or rebuilt)
  size_t count = 0;
  bool bitOne = false;   // descriptor "bit value one": a bit column holds 1
  bool complex = false;  // a long value whose bytes refer to data kept outside the record
  PageClass pageClass = PageClass::kRowCompressed;
};

// The value of `place`'s column from its bytes. A value longer than its type ever stores is
// damage and is NULL.
void ReadCompressedValue(CSqlRecoveryTool& tool, const ColumnPlace& place, const CompressedValueBytes& in,
                         ColumnValue& value);

// An empty value (no bytes) on a page without compression information: integer-like and
// approximate types 0, character types empty, dates and times their zero value.
void EmptyCompressedValue(CSqlRecoveryTool& tool, const ColumnPlace& place, PageClass pageClass,
                          ColumnValue& value);

// The value of n bytes (at most 8) taken big-endian and biased by 2^(8n - 1): sign and
// magnitude (the magnitude 2^63 does not fit a signed 64-bit number). 0 bytes are 0.
void BiasedValue(const uint8_t* bytes, size_t count, bool& negative, uint64_t& magnitude);
// Money counted in ten-thousandths as compressed records print it: at least four digits,
// the point before the last four, "-" before a negative amount (5 -> .0005).
std::u16string CompressedMoneyText(bool negative, uint64_t magnitude);
