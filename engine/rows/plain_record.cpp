/*
 * Locates the parts of an uncompressed record from its own offsets: the end of the fixed part
 * leads to the column count, which sizes the null bitmap, and the variable-column entries follow
 * that bitmap. ReadPlainRecordHeader takes this path to fill a header and append to the caller's
 * vectors, which must be cleared between records. PlainRecordFitsPage takes it without output,
 * comparing offsets with the page end.
 */
#include "engine/rows/plain_record.h"

bool IsPlainDataStatus(uint8_t statusA) {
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

namespace {

constexpr uint8_t kStatusVariablePart = 0x20;
constexpr uint16_t kEndOffsetMask = 0x1FFF;

// One bit per column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2.
size_t NullBitmapBytes(uint16_t columnCount) { return (columnCount + 7u) / 8u; }

}  // namespace

bool ReadRecordStart(const Page& page, size_t record, PlainRecordHeader& header) {
  header = PlainRecordHeader{};
  header.record = record;
  header.statusA = page.U8(record);
  header.fixedEnd = page.U16(record + 2);
  return header.fixedEnd >= 4;
}

bool ReadPlainRecordHeader(const Page& page, size_t record, bool tableHasVariableColumns, PlainRecordHeader& header,
                           const VariableColumns& variable) {
  if (!ReadRecordStart(page, record, header)) return false;
  header.columnCount = page.U16(record + header.fixedEnd);
  if (header.columnCount == 0) return false;
  if (!tableHasVariableColumns || !(header.statusA & kStatusVariablePart)) return true;

  size_t countAt = record + header.fixedEnd + 2 + NullBitmapBytes(header.columnCount);
  header.varColumnsRead = ReadVariableEntries(page, record, countAt, header.columnCount + 1u, variable);
  return true;
}

size_t ReadVariableEntries(const Page& page, size_t record, size_t countAt, size_t maxCount,
                           const VariableColumns& variable) {
  uint16_t varCount = page.U16(countAt);
  if (varCount > maxCount) return 0;
  // Only `offsets` is tested, so the three vectors must be given together or not at all.
  if (!variable.offsets) return varCount;
  // Entries hold only end offsets, so each value starts where the previous one ended. With record
  // 96, countAt 111 and two entries 24 and 0x801C, the first value runs from 117 to 120, the
  // second to 124 with flags 8.
  size_t start = countAt + 2 + 2u * varCount;
  for (size_t k = 0; k < varCount; ++k) {
    uint16_t entry = page.U16(countAt + 2 + 2 * k);
    size_t end = record + (entry & kEndOffsetMask);
    // An end before the start gives length 0 and leaves `start` alone, so the vectors keep one
    // element per ordinal.
    size_t length = end > start ? end - start : 0;
    variable.offsets->push_back(static_cast<int64_t>(start));
    variable.lengths->push_back(length);
    variable.flags->push_back(static_cast<uint16_t>(entry >> 12));
    start += length;
  }
  return varCount;
}

bool PlainRecordFitsPage(const Page& page, size_t record) {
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
    // Ends are exclusive, so one equal to `room` still fits.
    if ((page.U16(record + bitmapEnd + 2 + 2 * k) & kEndOffsetMask) > room) return false;
  }
  return true;
}
