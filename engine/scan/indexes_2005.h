// Row layouts of the index catalogue (object 54) and the index-column catalogue
// (object 55) of the 2005-and-later layout, as the key, index and statistics readers
// take them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scan/page.h"

// Index row fields (offsets from the row start).
constexpr size_t kIndexRowObjectId = 4;
constexpr size_t kIndexRowIndexId = 8;
constexpr size_t kIndexRowStatus = 12;
constexpr size_t kIndexRowFillFactor = 20;
constexpr size_t kIndexRowType = 21;
constexpr size_t kIndexRowXmlKind = 22;
constexpr size_t kIndexRowNameEnd = 45;
constexpr size_t kIndexRowName = 47;

// Status bits of an index row.
constexpr uint32_t kIndexStatusIndex = 0x1;
constexpr uint32_t kIndexStatusStatistics = 0x2;
constexpr uint32_t kIndexStatusIgnoreDupKey = 0x4;
constexpr uint32_t kIndexStatusUnique = 0x8;
constexpr uint32_t kIndexStatusPadIndex = 0x10;
constexpr uint32_t kIndexStatusNoRowLocks = 0x200;
constexpr uint32_t kIndexStatusNoPageLocks = 0x400;
constexpr uint32_t kIndexStatusNotListed = 0x2000;
constexpr uint32_t kIndexStatusNoRecompute = 0x4000;
constexpr uint32_t kIndexStatusFiltered = 0x20000;

// What the low byte of an index row's status makes of it.
enum class IndexRowKind { kOther, kHeapOrXml, kIndex, kPrimaryKey, kUniqueConstraint };
IndexRowKind IndexRowKindOf(uint8_t statusLow);

// The index, key or statistics name of an index row; empty for a row without
// variable-length columns (a heap), whose bytes at the name's place belong to the next row.
std::u16string IndexRowName(const CatalogueRow& row);

// An index-column row of an accepted layout.
struct IndexColumnRow {
  uint32_t objectId = 0;
  uint32_t indexId = 0;
  uint32_t ordinal = 0;  // position of the column in a statistics object
  uint32_t status = 0;
  uint32_t columnId = 0;
  uint8_t keyOrdinal = 0;  // 1-based position in the key; 0 for a column outside the key

  bool Descending() const { return (status & 0xFF) == 7; }
  bool Included() const { return (status & 0xFF) == 18; }
};

// False for a row of another layout (fixed part not ending at 26, 27 or 28).
bool ReadIndexColumnRow(const CatalogueRow& row, IndexColumnRow& out);

// The index-column rows of page list 5 in page and slot order, read once for all the
// keys of one reader.
struct IndexColumnRows {
  std::vector<IndexColumnRow> rows;
  bool pageRead = false;  // at least one row was met
};
