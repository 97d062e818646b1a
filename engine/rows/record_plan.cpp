/*
 * Turns a table's columns into the plan the record decoders walk, and a decoded value into its
 * grid text. BuildRecordPlan settles once what stays the same from record to record: whether a
 * column is variable, its place, its null bit and its code page. The plan keeps pointers to the
 * table and its columns, so it must be rebuilt if the column list is reallocated.
 */
#include "engine/catalogue_records.h"
#include "engine/rows/row_values.h"
#include "engine/values/collations.h"

bool IsVariableLengthType(uint8_t typeId) {
  switch (typeId) {
    case sqltype::kVarChar:
    case sqltype::kNVarChar:
    case sqltype::kVarBinary:
    case sqltype::kSqlVariant:
    case sqltype::kText:
    case sqltype::kNText:
    case sqltype::kImage:
    case sqltype::kUdt:
    case sqltype::kXml:
      return true;
    default:
      return false;
  }
}

// Negative places become ordinals by their magnitude: 0xFFFF is -1 and gives 1. A 0x7 top digit is
// first moved into the negative range, so 0x7FFE becomes 0xFFFE and gives 2. Magnitudes above
// 0x200 lose that amount: 0xFDFD is -0x203 and gives 3. Zero and other positive places pass
// unchanged.
uint16_t VariableOrdinal(uint16_t encodedPlace) {
  uint16_t v = encodedPlace;
  if ((v & 0xF000) == 0x7000) v = static_cast<uint16_t>(v + 0x8000);
  int16_t signedPlace = static_cast<int16_t>(v);
  if (signedPlace < 0) {
    int magnitude = -static_cast<int>(signedPlace);
    if (magnitude > 0x200) magnitude -= 0x200;
    v = static_cast<uint16_t>(magnitude);
  }
  return v;
}

RecordPlan BuildRecordPlan(const StructTableInfo& table, bool format2005, uint32_t databaseCollationId) {
  RecordPlan plan;
  plan.table = &table;
  plan.columns.reserve(table.m_pColumns.size());
  for (const StructColumnInfo& column : table.m_pColumns) {
    ColumnPlace place;
    place.column = &column;
    place.variable = IsVariableLengthType(column.m_nTypeId);
    place.place = place.variable ? VariableOrdinal(column.m_nOffset) : column.m_nOffset;
    place.nullPosition = format2005 ? column.m_nLeafColumnId : column.m_nColumnId;
    // The other types need no code page; a column without its own collation takes the database's.
    if (column.m_nTypeId == sqltype::kChar || column.m_nTypeId == sqltype::kVarChar || column.m_nTypeId == sqltype::kText)
      place.codePage = CollationCodePage(column.m_nCollationId ? column.m_nCollationId : databaseCollationId);
    // TakesPlainRecord reads a record's variable part only when this count is not zero.
    if (place.variable) ++plan.variableColumns;
    plan.columns.push_back(place);
  }
  return plan;
}

std::u16string GridText(const StructColumnInfo& column, const ColumnValue& value) {
  switch (value.kind) {
    case ValueKind::kNull:
      return u" NULL";
    case ValueKind::kAbsent:
      // A NOT NULL column's value is the default it was added with, which no record
      // holds: a CLR value shows as empty binary data, a varbinary as "<NULL>".
      if (!(column.m_byStatus & 1)) return u" NULL";
      if (column.m_nTypeId == sqltype::kUdt) return u"0x";
      return column.m_nTypeId == sqltype::kVarBinary ? u"<NULL>" : u" NULL";
    case ValueKind::kEmpty:
      return {};
    case ValueKind::kComputed:
      return column.m_bColumnSet ? u"Column_Set data" : u"Formula Base Data";
    case ValueKind::kStoredNowhere:
      return u"Formula Base Data";
    case ValueKind::kNullValue:
      return u"NULL";
    case ValueKind::kValue:
      break;
  }
  // A prepared grid text wins over the type rules below.
  if (!value.grid.empty()) return value.grid;
  // Anything but "1" shows as FALSE, an empty text included.
  if (column.m_nTypeId == sqltype::kBit) return value.text == u"1" ? u"TRUE" : u"FALSE";
  if (column.m_nTypeId == sqltype::kNChar && value.text.empty()) return u" ";
  return value.text;
}
