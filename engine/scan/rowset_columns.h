// The rowset-column rows of the 2005-and-later catalogue (page list 8): one row per column
// of each rowset, with the column's id, its physical place in the record and (2008 and
// later) its type. The column-layout rows of the 2005 layout (page list 11) hold the same
// facts for that layout. Offsets are from the row start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/scan/catalogue_index.h"
#include "engine/scan/page.h"

// Rowset-column row.
constexpr size_t kRsColRowsetObjectPart = 6;
constexpr size_t kRsColRowsetIndexPart = 10;
constexpr size_t kRsColColumnId = 12;
constexpr size_t kRsColColumnIdHigh = 14;  // not 0: a dropped column
constexpr size_t kRsColPhysicalId = 16;
constexpr size_t kRsColTypeInfo = 28;      // 2008 and later: type id, then length or precision and scale
constexpr size_t kRsColCollationId = 32;   // 2008 and later: of character columns
constexpr size_t kRsColInRowLength = 38;   // 2008 and later: 8000 for a (max) column
constexpr size_t kRsColStatus = 40;        // 2008 and later
constexpr size_t kRsColOffset = 44;
constexpr size_t kRsColNullBit = 48;       // 16 bits: the null-bitmap bit, 1-based
constexpr size_t kRsColBitPosition = 52;

// Status bits of a rowset-column row (2008 and later).
constexpr uint32_t kRsColStatusDropped = 0x2;
constexpr uint32_t kRsColStatusUniqueifier = 0x10;
constexpr uint32_t kRsColStatusNotNull = 0x80;

// Column-layout row of the 2005 layout.
constexpr uint8_t kLayoutFixedEnd = 41;
constexpr size_t kLayoutRowsetObjectPart = 6;
constexpr size_t kLayoutRowsetIndexPart = 10;
constexpr size_t kLayoutColumnId = 12;
constexpr size_t kLayoutOffset = 31;
constexpr size_t kLayoutBitPosition = 35;
constexpr size_t kLayoutPhysicalId = 37;

// The layouts of rowset-column rows: 34 (2005), 54 and 58 (2008 and later).
inline bool IsRowsetColumnLayout(const CatalogueRow& row) {
  uint8_t fixedEnd = static_cast<uint8_t>(row.FixedEnd());
  return fixedEnd == 34 || fixedEnd == 54 || fixedEnd == 58;
}

// The rows that carry types (2008 and later).
inline bool IsTypedRowsetColumnLayout(const CatalogueRow& row) {
  uint8_t fixedEnd = static_cast<uint8_t>(row.FixedEnd());
  return fixedEnd == 54 || fixedEnd == 58;
}

inline uint64_t RowsetColumnKey(const CatalogueRow& row) {
  return RowsetKey(row.U32(kRsColRowsetObjectPart), row.U16(kRsColRowsetIndexPart));
}
