/*
 * Finds the column count, variable values and sparse vector of a record in a table with sparse
 * columns, and checks that they stay within bounds. The header is read first and fills the
 * variable-value arrays; the vector's ordinal comes from their last entries, and its page offset
 * is what single columns are then looked up by. The fit check makes the same steps with arrays of
 * its own, bounding the counts before it reads through them.
 */
#include "engine/rows/sparse_record.h"

#include <algorithm>

#include "engine/catalogue_records.h"

namespace {

constexpr uint8_t kStatusNullBitmap = 0x10;
constexpr uint8_t kStatusVariablePart = 0x20;
constexpr uint16_t kSparseVectorId = 5;
// Tested on the flags stored beside each variable value, not on a raw end offset, where this bit
// is part of the offset.
constexpr uint16_t kComplexFlag = 0x8;
constexpr uint16_t kEndOffsetMask = 0x1FFF;
constexpr uint32_t kHighestNullBit2012 = 1024;

// Page offset of the variable-column count; sets the header's column count. A column
// count of 0 still has one bitmap byte.
size_t VariablePartAt(const Page& page, size_t record, PlainRecordHeader& header) {
  if (!(header.statusA & kStatusNullBitmap)) {
    header.columnCount = 0;
    return record + header.fixedEnd;
  }
  header.columnCount = page.U16(record + header.fixedEnd);
  header.hasColumnCount = header.columnCount != 0;
  // Two bytes of count, then one bit a column rounded up to bytes: with the fixed part ending at
  // 20 and 9 columns, 20 + 2 + 2 = 24.
  return record + header.fixedEnd + 2 + std::max<size_t>(1, (header.columnCount + 7u) / 8);
}

}  // namespace

bool IsSparseDataStatus(uint8_t statusA) { return statusA == 0x00 || statusA == 0x20 || IsPlainDataStatus(statusA); }

bool ReadSparseRecordHeader(const Page& page, size_t record, PlainRecordHeader& header,
                            const VariableColumns& variable) {
  if (!ReadRecordStart(page, record, header)) return false;
  size_t countAt = VariablePartAt(page, record, header);
  // Without a column count, more than one variable value cannot be told from damage.
  if (header.statusA & kStatusVariablePart)
    ReadVariableEntries(page, record, countAt, header.columnCount + 1u, header, variable);
  return true;
}

size_t SparseVectorOrdinal(const Page& page, const VariableColumns& variable) {
  // Only the last variable value is tried; the ordinal is 1-based so that 0 can mean no vector.
  if (variable.offsets->empty() || !(variable.flags->back() & kComplexFlag)) return 0;
  size_t start = static_cast<size_t>(variable.offsets->back());
  return page.U16(start) == kSparseVectorId ? variable.offsets->size() : 0;
}

bool FindSparseValue(const Page& page, size_t vector, uint16_t columnId, size_t& start, size_t& length) {
  size_t count = page.U16(vector + 2);
  size_t i = 0;
  while (i < count && page.U16(vector + 4 + 2 * i) != columnId) ++i;
  if (i == count) return false;
  size_t ends = vector + 4 + 2 * count;
  // A value starts where the one before it ends. The first, or one after an end offset of 0,
  // starts behind the two arrays: with 2 columns at 4 + 4 * 2 = 12.
  size_t from = i == 0 ? 0 : page.U16(ends + 2 * (i - 1)) & kEndOffsetMask;
  if (from == 0) from = 4 + 4 * count;
  size_t to = page.U16(ends + 2 * i) & kEndOffsetMask;
  start = vector + from;
  // The sizes are unsigned, so a plain difference would wrap when the end lies before the start.
  length = to > from ? to - from : 0;
  return true;
}

bool SparseRecordFitsPage(const Page& page, size_t record) {
  if (record < kPageHeaderSize || record >= kPageSize) return false;
  size_t room = kPageSize - record;
  PlainRecordHeader header;
  header.statusA = page.U8(record);
  header.fixedEnd = page.U16(record + 2);
  if (header.fixedEnd < 4 || header.fixedEnd > room) return false;
  if ((header.statusA & kStatusNullBitmap) && header.fixedEnd + 2u > room) return false;
  size_t countAt = VariablePartAt(page, record, header);
  if (countAt > kPageSize) return false;
  if (!(header.statusA & kStatusVariablePart)) return true;
  if (countAt + 2 > kPageSize) return false;
  size_t varCount = page.U16(countAt);
  // One entry more than the columns is allowed, so a record without a bitmap (count 0) may still
  // hold one variable value.
  if (varCount > header.columnCount + 1u || countAt + 2 + 2 * varCount > kPageSize) return false;
  for (size_t k = 0; k < varCount; ++k)
    if ((page.U16(countAt + 2 + 2 * k) & kEndOffsetMask) > room) return false;

  std::vector<int64_t> offsets;
  std::vector<uint64_t> lengths;
  std::vector<uint16_t> flags;
  VariableColumns variable{&offsets, &lengths, &flags};
  ReadSparseRecordHeader(page, record, header, variable);
  if (SparseVectorOrdinal(page, variable) == 0) return true;
  // The vector's counts and end offsets stay inside its own value.
  size_t vector = static_cast<size_t>(offsets.back());
  size_t size = static_cast<size_t>(lengths.back());
  size_t count = page.U16(vector + 2);
  // Id and end offset take 2 bytes each per column: 3 columns need 16 bytes before the first
  // value.
  if (4 + 4 * count > size) return false;
  for (size_t j = 0; j < count; ++j)
    if ((page.U16(vector + 4 + 2 * count + 2 * j) & kEndOffsetMask) > size) return false;
  return true;
}

void UseSparseNullBits(RecordPlan& plan, bool format2012) {
  for (ColumnPlace& place : plan.columns) {
    const StructColumnInfo& column = *place.column;
    uint32_t nullBit = column.m_nRowsetColumnId;
    // Bit 1024 is still kept; 1025 is the first to be replaced.
    if (format2012 && nullBit > kHighestNullBit2012) nullBit = column.m_nLeafColumnId;
    place.nullPosition = column.m_bSparse ? 0 : static_cast<uint16_t>(nullBit);
  }
}
