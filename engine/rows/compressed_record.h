// The column-descriptor record of row- and page-compressed tables: a header byte, a column
// count, one 4-bit descriptor per column, a short-data region for values of up to 8 bytes
// and a long-data region for the others, both in clusters of 30 columns. The anchor record
// of a page's compression information has the same layout. Offsets are page offsets; every
// read goes through the page's bounds-checked accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scan/page.h"

// Descriptor values.
namespace cd {
constexpr uint8_t kNull = 0;
constexpr uint8_t kEmpty = 1;
constexpr uint8_t kShortFirst = 2;  // 2 to 9: a short value of 1 to 8 bytes
constexpr uint8_t kShortLast = 9;
constexpr uint8_t kLong = 10;
constexpr uint8_t kBitOne = 11;
constexpr uint8_t kPageSymbol = 12;  // one byte: the number of a dictionary entry
}  // namespace cd

// The length that stands for a page symbol; no value has it.
constexpr int64_t PAGE_SYMBOL_MARKER = static_cast<int64_t>(0xFFFFFFFCFFFFFFFCull);
// The length that stands for a bit value one, which has no bytes.
constexpr int64_t kBitOneLength = 10;
// Flag bit of a long value whose bytes refer to data kept outside the record.
constexpr uint16_t kComplexValueFlag = 0x8;

// Record header bytes of the data records of compressed tables.
inline bool IsCompressedRecordHeader(uint8_t header) { return header == 0x01 || header == 0x21; }

// One parsed record, by descriptor position (position p belongs to descriptor index p + 1).
struct CompressedRecord {
  size_t record = 0;  // page offset of the header byte
  uint8_t header = 0;
  uint16_t columnCount = 0;
  std::vector<uint8_t> descriptors;
  std::vector<int64_t> offsets;  // page offset of the value (of the symbol byte); -1: none
  std::vector<int64_t> lengths;  // bytes; kBitOneLength, PAGE_SYMBOL_MARKER; -1: none
  std::vector<uint16_t> flags;   // long values: the entry's top four bits; 0xFFFF: no value
  // Whether the record's structure and every value it locates lie inside the page.
  bool fitsPage = false;
};

// Parses the record at `record`; false when its header byte is not that of a data record
// of a compressed table (other record kinds are skipped, not damage).
bool ReadCompressedRecord(const Page& page, size_t record, CompressedRecord& out);

// Whether the record at `record` is a compressed data record whose structure and values
// stay inside the page. A record of another kind passes: it is skipped, not decoded.
bool CompressedRecordFitsPage(const Page& page, size_t record);

// The bytes of a value on a page with compression information, from its stored `length`
// and `offset` (a page symbol: PAGE_SYMBOL_MARKER and the offset of its symbol byte), its
// column's anchor value (empty: none) and the page's dictionary. A value continuing the
// anchor value starts with a prefix length (one byte below 0x80, else two) that says how
// many of the anchor value's bytes come first; an empty value is the whole anchor value.
// False when the value cannot be rebuilt: a symbol without its dictionary entry, a prefix
// longer than the anchor value.
bool RebuildPageCompressedValue(const Page& page, int64_t offset, int64_t length, const std::vector<uint8_t>& anchor,
                                const std::vector<std::vector<uint8_t>>& dictionary, std::vector<uint8_t>& out);
