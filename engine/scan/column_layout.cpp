// Where each column's value lies in a record: read from the rowset-column rows (2008 and
// later) or the column-layout rows (2005), else derived from the column types.
#include "engine/scan/column_layout.h"

#include "engine/recovery_tool.h"
#include "engine/scan/catalogue_index.h"
#include "engine/scan/rowset_columns.h"
#include "engine/scan/rowsets_2005.h"

namespace {

// Both fields at 0 mean not placed yet; either one set is enough to keep ComputeTableLayout from
// deriving a place for the column.
bool HasLayout(const StructColumnInfo& column) { return column.m_nOffset != 0 || column.m_nLeafColumnId != 0; }

}  // namespace

// A type id outside these lists is kNone: ComputeTableLayout gives it no offset and adds no space
// for it when placing the columns after it.
ColumnClass ColumnClassOfType(uint8_t typeId) {
  switch (typeId) {
    case 36: case 40: case 41: case 42: case 43: case 48: case 52: case 56: case 58: case 59: case 60:
    case 61: case 62: case 106: case 108: case 122: case 127: case 173: case 175: case 189: case 239:
      return ColumnClass::kFixed;
    case 34: case 35: case 98: case 99: case 165: case 167: case 231: case 241:
      return ColumnClass::kVariable;
    case 104:
      return ColumnClass::kBit;
    default:
      return ColumnClass::kNone;
  }
}

// The first dropped table with this rowset id: rows found outside the slot arrays serve
// only those.
StructTableInfo* CSqlRecoveryTool::DroppedTableOfRowset(uint64_t rowsetKey) {
  for (StructTableInfo& table : m_pTables)
    if (table.m_byKind == 1 && RowsetKey(table.m_nRowsetObjectId, table.m_nIndexId) == rowsetKey) return &table;
  return nullptr;
}

// The table's columns must be read already: a row whose column id matches none of them changes
// nothing.
void CSqlRecoveryTool::ApplyRowsetColumnRow(const CatalogueRow& row, StructTableInfo& table) {
  uint16_t columnId = row.U16(kRsColColumnId);
  for (StructColumnInfo& column : table.m_pColumns) {
    if (column.m_nColumnId != columnId) continue;
    if (StoresRowsetExtras(m_app.m_nCurrentVersion)) StoredGuid(row, column.m_strColumnGuid);
    // From 2008 on the row itself holds the place. Before that it yields only the id by which
    // ReadColumnLayoutRows finds the column, so that reader has to run after this one.
    if (m_app.m_bVersion2008) {
      column.m_nOffset = row.U16(kRsColOffset);
      column.m_nLeafColumnId = row.U16(kRsColPhysicalId);
      column.m_nBitPosition = row.U8(kRsColBitPosition);
      column.m_nRowsetColumnId = row.U16(kRsColNullBit);  // the high half is the key ordinal
    } else {
      column.m_nLayoutColumnId = row.U16(kRsColPhysicalId);
    }
    return;
  }
}

void CSqlRecoveryTool::ReadRowsetColumnRows() {
  // Built from the rowset ids the tables have now; a table added or given its rowset id later is
  // not found by this walk.
  FirstByKey<uint64_t, StructTableInfo> tables(
      m_pTables, [](const StructTableInfo& t) { return RowsetKey(t.m_nRowsetObjectId, t.m_nIndexId); });
  WalkOptions options;
  options.countRows = false;
  // Deleted rows go through ReadRowsetColumnRow, which looks among dropped tables only, so a stale
  // row cannot overwrite the layout of a live table.
  options.deletedRows = [&](const Page& page, const CatalogueRow& row) {
    ReadRowsetColumnRow(page, row);
    return true;
  };
  int finished = WalkCataloguePages(
      m_arrRowsetColumnPages,
      [&](const Page&, const CatalogueRow& row) {
        if (!IsRowsetColumnLayout(row)) return true;
        ++m_app.m_nRecordCount;
        // Columns are matched by the low 16 bits alone. Without this test column id 65537 (high
        // half 1, low half 1) would overwrite the place of column 1.
        if (row.U16(kRsColColumnIdHigh) != 0) return true;
        if (StructTableInfo* table = tables.Find(RowsetColumnKey(row))) ApplyRowsetColumnRow(row, *table);
        return true;
      },
      options);
  // Read once per scan: the list is not needed again (a stop keeps it).
  if (finished) m_arrRowsetColumnPages.clear();
}

void CSqlRecoveryTool::ReadRowsetColumnRow(const Page&, const CatalogueRow& row) {
  if (!IsRowsetColumnLayout(row) || row.U16(kRsColColumnIdHigh) != 0) return;
  if (StructTableInfo* table = DroppedTableOfRowset(RowsetColumnKey(row))) ApplyRowsetColumnRow(row, *table);
}

void CSqlRecoveryTool::ReadColumnLayoutRows() {
  // Gives the row's place to the first unplaced column with its layout id. Live and deleted rows
  // share the mark, so a column placed by one is not placed again by the other.
  auto place = [&](const CatalogueRow& row, StructTableInfo* table) {
    if (!table) return;
    uint16_t layoutId = row.U16(kLayoutColumnId);
    for (StructColumnInfo& column : table->m_pColumns) {
      if (column.m_bStatusHigh9 || column.m_nLayoutColumnId != layoutId) continue;
      column.m_nOffset = row.U16(kLayoutOffset);
      column.m_nLeafColumnId = row.U16(kLayoutPhysicalId);
      column.m_nBitPosition = row.U8(kLayoutBitPosition);
      column.m_bStatusHigh9 = 1;  // placed: a second row with the same id takes the next column
      return;
    }
  };
  // Must build the key just as the table map does: object part 5 with index part 1 gives 5 + 2^32
  // = 4294967301.
  auto keyOf = [](const CatalogueRow& row) {
    return RowsetKey(row.U32(kLayoutRowsetObjectPart), row.U16(kLayoutRowsetIndexPart));
  };
  FirstByKey<uint64_t, StructTableInfo> tables(
      m_pTables, [](const StructTableInfo& t) { return RowsetKey(t.m_nRowsetObjectId, t.m_nIndexId); });
  WalkOptions options;
  options.countRows = false;
  options.deletedRows = [&](const Page&, const CatalogueRow& row) {
    if (static_cast<uint8_t>(row.FixedEnd()) == kLayoutFixedEnd) place(row, DroppedTableOfRowset(keyOf(row)));
    return true;
  };
  WalkCataloguePages(
      m_arrHobtColumnPages,
      [&](const Page&, const CatalogueRow& row) {
        if (static_cast<uint8_t>(row.FixedEnd()) != kLayoutFixedEnd) return true;
        ++m_app.m_nRecordCount;
        place(row, tables.Find(keyOf(row)));
        return true;
      },
      options);
}

// Derives places from types and lengths for a table the catalogue rows gave none. The first column
// decides: if it has a layout, the whole table is left as read.
void ComputeTableLayout(StructTableInfo& table) {
  if (table.m_pColumns.empty() || HasLayout(*table.m_pColumns.begin())) return;

  size_t withLayoutId = 0, withColumnId = 0;
  for (const StructColumnInfo& column : table.m_pColumns) {
    // A computed column counts as having a layout id, so that lacking one does not tip the choice.
    // With column ids 1, 2, 3 and layout ids 1, 2 and a computed third, the counts are 3 and 3 and
    // layout ids are used; if the third is not computed, 2 < 3 selects column ids.
    if (column.m_nLayoutColumnId != 0 || column.m_bComputed) ++withLayoutId;
    if (column.m_nColumnId != 0) ++withColumnId;
  }
  bool byColumnId = withLayoutId < withColumnId;
  auto key = [byColumnId](const StructColumnInfo& column) {
    return byColumnId ? column.m_nColumnId : column.m_nLayoutColumnId;
  };

  // These three carry over from column to column, so bit bytes are counted in list order, while
  // the sums below go by key.
  uint16_t bitBytes = 0;
  uint16_t bitsUsed = 0;
  uint16_t bitByteOffset = 0;
  for (StructColumnInfo& column : table.m_pColumns) {
    if (HasLayout(column)) continue;
    uint16_t own = key(column);
    column.m_nLeafColumnId = own;
    uint32_t fixedBefore = 0;
    uint16_t variableBefore = 0;
    for (const StructColumnInfo& other : table.m_pColumns) {
      // Computed columns take no space here, and >= leaves out the column itself.
      if (other.m_bComputed || key(other) >= own) continue;
      ColumnClass otherClass = ColumnClassOfType(other.m_nTypeId);
      if (otherClass == ColumnClass::kFixed) fixedBefore += other.m_nLength;
      if (otherClass == ColumnClass::kVariable) ++variableBefore;
    }
    switch (ColumnClassOfType(column.m_nTypeId)) {
      case ColumnClass::kFixed:
        // Data starts after the 4 bytes at the record's head. For a 4-byte column, a bit and
        // another 4-byte column in key order, the offsets are 4, 8 and 4 + 1 + 4 = 9.
        column.m_nOffset = static_cast<uint16_t>(4 + bitBytes + fixedBefore);
        break;
      case ColumnClass::kVariable:
        // Variable columns get a negative number instead of a position: the first is 0xFFFF (-1 as
        // signed), the second 0xFFFE (-2).
        column.m_nOffset = static_cast<uint16_t>(~variableBefore);
        break;
      case ColumnClass::kBit:
        // Up to eight bit columns share the byte opened by the first of them, even with fixed
        // columns in between; the ninth finds bitsUsed back at 0 and opens another.
        if (bitsUsed == 0) {
          bitByteOffset = static_cast<uint16_t>(4 + bitBytes + fixedBefore);
          ++bitBytes;
        }
        column.m_nOffset = bitByteOffset;
        column.m_nBitPosition = static_cast<uint8_t>(bitsUsed);
        bitsUsed = (bitsUsed + 1) % 8;
        break;
      case ColumnClass::kNone:
        break;
    }
  }
}

// Runs over all tables, as ComputeTableLayout itself passes over those already placed.
// m_nRecordCount is reset and counts tables here, each a progress step whether or not anything was
// derived.
void CSqlRecoveryTool::ComputeColumnLayout() {
  m_app.m_nRecordCount = 0;
  ProgressStart(m_app.m_nTableCount);
  for (StructTableInfo& table : m_pTables) {
    ComputeTableLayout(table);
    ++m_app.m_nRecordCount;
    ProgressStep();
  }
  ProgressEnd();
}
