// The decoder of records of tables with sparse columns: the plain frame, except that a
// sparse column's value is looked up in the record's sparse vector, and that a sparse
// column the record does not hold is NULL.
#include "engine/recovery_tool.h"
#include "engine/rows/plain_values.h"
#include "engine/rows/sparse_record.h"
#include "engine/rows/variant_clr_xml_values.h"

bool CSqlRecoveryTool::TakesSparseRecord(const Page& page, size_t recordOffset, StructTableInfo& table,
                                         PlainRecordHeader& header, bool withValues) {
  m_arrVarColumnOffsets.clear();
  m_arrVarColumnLengths.clear();
  m_arrVarColumnFlags.clear();
  // No record lies on the first page of a file.
  if (!IsSparseDataStatus(page.U8(recordOffset)) ||
      page.Offset() + static_cast<int64_t>(recordOffset) <= static_cast<int64_t>(kPageSize))
    return false;
  if (m_recordPlan.table != &table) PrepareRecordPlan(table);
  VariableColumns variable{&m_arrVarColumnOffsets, &m_arrVarColumnLengths, &m_arrVarColumnFlags};
  if (!withValues) variable = VariableColumns{nullptr, nullptr, nullptr};
  return ReadSparseRecordHeader(page, recordOffset, header, variable);
}

int CSqlRecoveryTool::DecodeSparseRecord(const Page& page, size_t recordOffset, StructTableInfo& table) {
  ReleaseRowValues();
  PlainRecordHeader header;
  if (!TakesSparseRecord(page, recordOffset, table, header, true)) return 0;
  VariableColumns variable{&m_arrVarColumnOffsets, &m_arrVarColumnLengths, &m_arrVarColumnFlags};
  size_t vector = SparseVectorOrdinal(page, variable);

  StartRowValues(m_recordPlan.columns.size());
  for (size_t i = 0; i < m_recordPlan.columns.size(); ++i) {
    const ColumnPlace& place = m_recordPlan.columns[i];
    const StructColumnInfo& column = *place.column;
    ColumnValue& value = m_arrRowValues[i];
    size_t start = 0;
    size_t length = 0;
    if (column.m_bSparse) {
      if (vector == 0 ||
          !FindSparseValue(page, static_cast<size_t>(m_arrVarColumnOffsets[vector - 1]), column.m_nLeafColumnId, start,
                           length)) {
        value.kind = ValueKind::kNullValue;
      } else if (place.variable) {
        ReadVariableColumnValue(*this, page, start, length, 0, place, value);
      } else {
        ReadFixedColumnValue(*this, page, start, place, value);
      }
    } else if (place.place == 0) {
      value.kind = column.m_bColumnSet ? ValueKind::kComputed : ValueKind::kStoredNowhere;
    } else {
      ReadPlainColumnValue(*this, page, header, place, value);
    }
    // The grid shows a float as its value text here, and the start of an XML value's text.
    if (column.m_nTypeId == sqltype::kFloat) value.grid.clear();
    if (column.m_nTypeId == sqltype::kXml && value.kind == ValueKind::kValue) ShowXmlTextInGrid(value);
    if (m_app.m_bAbortTask.load(std::memory_order_relaxed)) {
      ReleaseRowValues();
      break;
    }
  }
  m_arrVarColumnOffsets.clear();
  m_arrVarColumnLengths.clear();
  m_arrVarColumnFlags.clear();
  return 0;
}
