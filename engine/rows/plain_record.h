// The uncompressed data record: status byte, fixed-length data, column count, null
// bitmap, variable-column end offsets and variable-length data. Offsets are page
// offsets; every read goes through the page's bounds-checked accessors. The tests are
// defined here, inline: a row walk makes them for every record of millions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scan/page.h"

// Status byte A of primary and forwarded data records, with or without null bitmap,
// variable part and versioning tag.
inline bool IsPlainDataStatus(uint8_t statusA) {
  switch (statusA) {
    case 0x10:
    case 0x30:
    case 0x32:
    case 0x50:
    case 0x70:
    case 0x72:
      return true;
    default:
      return false;
  }
}

namespace plain_record {

constexpr uint8_t kStatusVariablePart = 0x20;
constexpr uint16_t kEndOffsetMask = 0x1FFF;

inline size_t NullBitmapBytes(uint16_t columnCount) { return (columnCount + 7u) / 8u; }

}  // namespace plain_record

// The variable-length values of one record: page offset, length and the four flag bits of
// each end-offset entry (bit 3: the value is kept outside the record), by ordinal - 1.
struct VariableColumns {
  std::vector<int64_t>* offsets;
  std::vector<uint64_t>* lengths;
  std::vector<uint16_t>* flags;
};

struct PlainRecordHeader {
  size_t record = 0;  // page offset of the record
  uint8_t statusA = 0;
  uint16_t fixedEnd = 0;     // where the fixed-length data ends and the column count lies
  uint16_t columnCount = 0;  // columns the record holds
  // Whether the record says how many columns it holds (a record without a null bitmap
  // does not): only then does a column lie beyond the record's columns.
  bool hasColumnCount = false;
  size_t varColumnsRead = 0;
  // A variable-column count the record cannot hold: no variable value can be read.
  bool variablePartLost = false;

  // The null bit of a 1-based bitmap position. A position of 0 or beyond the record's
  // columns lies outside its bitmap and reads as not NULL: the presence test then tells a
  // column added after the record.
  bool IsNull(const Page& page, uint16_t position) const {
    if (position == 0 || position > columnCount) return false;
    size_t bit = position - 1u;
    return (page.U8(record + fixedEnd + 2 + bit / 8) >> (bit % 8)) & 1;
  }
};

// Status byte and fixed-data end of the record at `record`; false when the fixed part ends
// below 4 (the record yields no values).
inline bool ReadRecordStart(const Page& page, size_t record, PlainRecordHeader& header) {
  header = PlainRecordHeader{};
  header.record = record;
  header.statusA = page.U8(record);
  header.fixedEnd = page.U16(record + 2);
  return header.fixedEnd >= 4;
}

// The variable-column count at page offset `countAt` and its end-offset entries, counted
// from the record at `record`, into the header's `varColumnsRead`. A count above
// `maxCount` is damage: nothing is read and the variable part is lost. A VariableColumns
// without vectors takes only the count.
inline void ReadVariableEntries(const Page& page, size_t record, size_t countAt, size_t maxCount,
                                PlainRecordHeader& header, const VariableColumns& variable) {
  uint16_t varCount = page.U16(countAt);
  if (varCount > maxCount) {
    header.variablePartLost = true;
    return;
  }
  header.varColumnsRead = varCount;
  if (!variable.offsets) return;
  size_t start = countAt + 2 + 2u * varCount;
  for (size_t k = 0; k < varCount; ++k) {
    uint16_t entry = page.U16(countAt + 2 + 2 * k);
    size_t end = record + (entry & plain_record::kEndOffsetMask);
    size_t length = end > start ? end - start : 0;
    variable.offsets->push_back(static_cast<int64_t>(start));
    variable.lengths->push_back(length);
    variable.flags->push_back(static_cast<uint16_t>(entry >> 12));
    start += length;
  }
}

// Reads the header at `record`; false when the record yields no values (fixed part ending
// below 4, no columns). The variable part is read only for tables with variable-length
// columns; a variable-column count above the column count plus one leaves it unread.
inline bool ReadPlainRecordHeader(const Page& page, size_t record, bool tableHasVariableColumns,
                                  PlainRecordHeader& header, const VariableColumns& variable) {
  if (!ReadRecordStart(page, record, header)) return false;
  header.columnCount = page.U16(record + header.fixedEnd);
  if (header.columnCount == 0) return false;
  header.hasColumnCount = true;
  if (!tableHasVariableColumns || !(header.statusA & plain_record::kStatusVariablePart)) return true;

  size_t countAt = record + header.fixedEnd + 2 + plain_record::NullBitmapBytes(header.columnCount);
  ReadVariableEntries(page, record, countAt, header.columnCount + 1u, header, variable);
  return true;
}

// Whether the record's own structure stays inside its page: a fixed part of at least 4
// bytes, at least one column, the bitmap and the variable-column entries inside the page,
// and no value ending past it. A live record always passes; a damaged one usually fails.
inline bool PlainRecordFitsPage(const Page& page, size_t record) {
  using namespace plain_record;
  if (record < kPageHeaderSize || record >= kPageSize) return false;
  size_t room = kPageSize - record;
  uint16_t fixedEnd = page.U16(record + 2);
  if (fixedEnd < 4 || fixedEnd + 2u > room) return false;
  uint16_t columnCount = page.U16(record + fixedEnd);
  size_t bitmapEnd = fixedEnd + 2u + NullBitmapBytes(columnCount);
  if (columnCount == 0 || bitmapEnd > room) return false;
  if (!(page.U8(record) & kStatusVariablePart)) return true;
  if (bitmapEnd + 2 > room) return false;
  uint16_t varCount = page.U16(record + bitmapEnd);
  size_t entriesEnd = bitmapEnd + 2 + 2u * varCount;
  if (varCount > columnCount + 1u || entriesEnd > room) return false;
  for (size_t k = 0; k < varCount; ++k) {
    if ((page.U16(record + bitmapEnd + 2 + 2 * k) & kEndOffsetMask) > room) return false;
  }
  return true;
}
