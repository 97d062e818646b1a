// The uncompressed data record: status byte, fixed-length data, column count, null
// bitmap, variable-column end offsets and variable-length data. Offsets are page
// offsets; every read goes through the page's bounds-checked accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scan/page.h"

// Status byte A of primary and forwarded data records, with or without null bitmap,
// variable part and versioning tag.
bool IsPlainDataStatus(uint8_t statusA);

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
  size_t varColumnsRead = 0;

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
bool ReadRecordStart(const Page& page, size_t record, PlainRecordHeader& header);

// Reads the header at `record`; false when the record yields no values (fixed part ending
// below 4, no columns). The variable part is read only for tables with variable-length
// columns; a variable-column count above the column count plus one leaves it unread.
bool ReadPlainRecordHeader(const Page& page, size_t record, bool tableHasVariableColumns, PlainRecordHeader& header,
                           const VariableColumns& variable);

// The variable-column count at page offset `countAt` and its end-offset entries, counted
// from the record at `record`. A count above `maxCount` is damage: nothing is read. Returns
// the number of entries read. A VariableColumns without vectors takes only the count.
size_t ReadVariableEntries(const Page& page, size_t record, size_t countAt, size_t maxCount,
                           const VariableColumns& variable);

// Whether the record's own structure stays inside its page: a fixed part of at least 4
// bytes, at least one column, the bitmap and the variable-column entries inside the page,
// and no value ending past it. A live record always passes; a damaged one usually fails.
bool PlainRecordFitsPage(const Page& page, size_t record);
