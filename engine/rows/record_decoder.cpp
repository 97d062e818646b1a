// The record decoder frame: which records are taken, the walk over the table's columns,
// and what each column becomes (computed, stored nowhere, NULL, beyond the record, an
// empty value the record leaves out, or the value its type rule reads).
#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/rows/compressed_record.h"
#include "engine/rows/date_and_number_values.h"
#include "engine/rows/filestream_values.h"
#include "engine/rows/large_value_rules.h"
#include "engine/rows/plain_record.h"
#include "engine/rows/plain_values.h"
#include "engine/rows/sparse_record.h"
#include "engine/rows/value_rules.h"
#include "engine/rows/variant_clr_xml_values.h"

namespace {

// The bytes of a value inside the page; a value running past the page is cut there (the
// bytes beyond would read as zeros, which end a text anyway).
const uint8_t* ValueBytes(const Page& page, size_t start, uint64_t length, size_t& count) {
  count = start < kPageSize ? static_cast<size_t>(std::min<uint64_t>(length, kPageSize - start)) : 0;
  return page.Data() + (start < kPageSize ? start : 0);
}

bool IsFixedCharacterType(uint8_t typeId) { return typeId == sqltype::kChar || typeId == sqltype::kNChar; }

// Whether the record reaches the column at all. A column added to the table after the
// record was written lies beyond the record's columns (its null bit too) or beyond its
// fixed data; the server reads it as NULL, or as the default of a NOT NULL column.
bool Reaches(const PlainRecordHeader& header, const ColumnPlace& place) {
  if (header.hasColumnCount &&
      (place.column->m_nNumber > header.columnCount || place.nullPosition > header.columnCount))
    return false;
  return place.variable ? !header.variablePartLost : place.place < header.fixedEnd;
}

// A variable-length value the record reaches but does not store: the server leaves
// trailing empty values out of the record, and reads them back as empty.
bool IsStored(const PlainRecordHeader& header, const ColumnPlace& place) {
  return !place.variable || place.place - 1u < header.varColumnsRead;
}

}  // namespace

void ReadFixedColumnValue(const CSqlRecoveryTool& tool, const Page& page, size_t at, const ColumnPlace& place,
                          ColumnValue& value) {
  const StructColumnInfo& column = *place.column;
  uint8_t type = column.m_nTypeId;
  if (size_t width = IntegerTypeWidth(type)) {
    // The type's bytes where the column holds them all inside the page (always, on an
    // undamaged page); otherwise a copy with zeros for what is missing.
    if (at + width <= kPageSize && (width <= column.m_nLength || type == sqltype::kBit)) {
      AssignFixedIntegerValueText(type, page.Data() + at, column.m_nBitPosition, value.text);
      return;
    }
    uint8_t bytes[8] = {};
    page.Copy(at, width < column.m_nLength || type == sqltype::kBit ? width : column.m_nLength, bytes);
    AssignFixedIntegerValueText(type, bytes, column.m_nBitPosition, value.text);
    return;
  }
  if (IsFixedCharacterType(type)) {
    size_t count = 0;
    const uint8_t* bytes = ValueBytes(page, at, column.m_nLength, count);
    if (type == sqltype::kChar)
      AssignCodePageText(place.codePage, bytes, count, value.text);
    else
      AssignUtf16Text(bytes, count, value.text);
    return;
  }
  if (ReadDateOrNumberValue(tool, page, at, column, value)) return;
  if (ReadFixedBinaryValue(page, at, column, value)) return;
  // Types whose rules come with their own change show an empty text for now.
}

void ReadVariableColumnValue(CSqlRecoveryTool& tool, const Page& page, size_t start, uint64_t length, uint16_t flags,
                             const ColumnPlace& place, ColumnValue& value) {
  const StructColumnInfo& column = *place.column;
  bool outsideRecord = flags & 0x8;
  size_t storedCount = 0;
  const uint8_t* storedBytes = ValueBytes(page, start, length, storedCount);
  StoredVariableValue stored{storedBytes, storedCount, outsideRecord};
  switch (column.m_nTypeId) {
    case sqltype::kVarChar: {
      // Longer than the column allows, or than a record holds: damage, shown empty.
      if (length == 0 || length > column.m_nLength || length >= kPageSize) return;
      if (outsideRecord) {
        ReadOffRowCharacterValue(tool, stored, place, value);
        return;
      }
      size_t count = 0;
      const uint8_t* bytes = ValueBytes(page, start, length, count);
      AssignCodePageText(place.codePage, bytes, count, value.text);
      return;
    }
    case sqltype::kNVarChar: {
      uint64_t n = length < column.m_nLength ? length : column.m_nLength;
      if (n == 0 || n >= kPageSize) return;
      if (outsideRecord) {
        ReadOffRowCharacterValue(tool, StoredVariableValue{storedBytes, std::min<size_t>(storedCount, n), true}, place,
                                 value);
        return;
      }
      size_t count = 0;
      const uint8_t* bytes = ValueBytes(page, start, n, count);
      AssignUtf16Text(bytes, count, value.text);
      return;
    }
    case sqltype::kText:
    case sqltype::kNText:
      ReadTextValue(tool, stored, place, value);
      return;
    case sqltype::kImage:
      ReadImageValue(stored, value);
      return;
    case sqltype::kVarBinary:
      if (IsFileStreamColumn(tool, column) && tool.m_recordPlan.table) {
        ReadFileStreamValue(tool, *tool.m_recordPlan.table, column, storedBytes, storedCount, value);
        return;
      }
      ReadVarBinaryValue(tool, stored, value);
      return;
    case sqltype::kSqlVariant:
      // A sql_variant value always lies in the record; an empty one has no base type.
      SetSqlVariantValue(length == 0 || outsideRecord ? u"" : tool.FormatColumnLiteral(length, page, start),
                         value);
      return;
    case sqltype::kUdt:
    case sqltype::kXml: {
      if (outsideRecord && tool.App().m_bVersion2005) {
        ReadOffRowClrOrXmlValue(tool, stored, column, value);
        return;
      }
      size_t count = 0;
      const uint8_t* bytes = outsideRecord ? nullptr : ValueBytes(page, start, length, count);
      if (column.m_nTypeId == sqltype::kUdt)
        SetClrValue(column, {bytes, count}, value);
      else
        SetXmlValue(tool, {bytes, count}, value);
      return;
    }
    default:
      return;
  }
}

void ReadPlainColumnValue(CSqlRecoveryTool& tool, const Page& page, const PlainRecordHeader& header,
                          const ColumnPlace& place, ColumnValue& value) {
  if (header.IsNull(page, place.nullPosition)) {
    value.kind = ValueKind::kNull;
  } else if (!Reaches(header, place)) {
    value.kind = ValueKind::kAbsent;
  } else if (!IsStored(header, place)) {
    value.kind = ValueKind::kEmpty;
  } else if (place.variable) {
    size_t index = place.place - 1u;
    ReadVariableColumnValue(tool, page, static_cast<size_t>(tool.m_arrVarColumnOffsets[index]),
                            tool.m_arrVarColumnLengths[index], tool.m_arrVarColumnFlags[index], place, value);
  } else {
    ReadFixedColumnValue(tool, page, header.record + place.place, place, value);
  }
}

void CSqlRecoveryTool::StartRowValues(size_t count) {
  if (m_arrRowValues.empty()) m_arrRowValues.swap(m_arrRowValueSpare);
  m_arrRowValues.resize(count);
  for (ColumnValue& value : m_arrRowValues) {
    value.kind = ValueKind::kValue;
    value.text.clear();
    // Most values set nothing else: what is empty is left untouched.
    if (!value.grid.empty()) value.grid.clear();
    if (!value.literal.empty()) value.literal.clear();
    if (!value.bytes.empty()) value.bytes.clear();
    if (!value.links.empty()) value.links.clear();
    if (!value.file.empty()) value.file.clear();
  }
}

void CSqlRecoveryTool::ReleaseRowValues() {
  if (m_arrRowValues.empty()) return;
  if (m_arrRowValueSpare.empty())
    m_arrRowValues.swap(m_arrRowValueSpare);
  else
    m_arrRowValues.clear();
}

void CSqlRecoveryTool::CopyDecodingStateFrom(const CSqlRecoveryTool& other) {
  m_nDatabaseCollationId = other.m_nDatabaseCollationId;
  m_nLobReadMode = other.m_nLobReadMode;
  m_strFileStreamPath = other.m_strFileStreamPath;
  m_mapFileStreamFolders = other.m_mapFileStreamFolders;
  m_pCurrentTable = other.m_pCurrentTable;
  m_pRowOutput = other.m_pRowOutput;
  m_pGridIndex = other.m_pGridIndex;
}

void CSqlRecoveryTool::PrepareRecordPlan(const StructTableInfo& table) {
  m_recordPlan = BuildRecordPlan(table, m_app.m_bVersion2005 != 0, m_nDatabaseCollationId);
  if (table.m_bHasSparseColumns) UseSparseNullBits(m_recordPlan, m_app.m_bVersion2012 != 0);
}

bool CSqlRecoveryTool::TakesPlainRecord(const Page& page, size_t recordOffset, StructTableInfo& table,
                                        PlainRecordHeader& header, bool withValues) {
  m_arrVarColumnOffsets.clear();
  m_arrVarColumnLengths.clear();
  m_arrVarColumnFlags.clear();
  uint8_t status = page.U8(recordOffset);
  bool taken = IsPlainDataStatus(status) || (m_app.m_bIncludeDeleted && IsGhostStatus(status));
  // No record lies on the first page of a file.
  if (!taken || page.Offset() + static_cast<int64_t>(recordOffset) <= static_cast<int64_t>(kPageSize)) return false;
  if (m_recordPlan.table != &table) PrepareRecordPlan(table);
  // The variable part never decides whether a record is taken: a test without values
  // leaves it unread.
  VariableColumns variable{&m_arrVarColumnOffsets, &m_arrVarColumnLengths, &m_arrVarColumnFlags};
  return ReadPlainRecordHeader(page, recordOffset, withValues && m_recordPlan.variableColumns != 0, header, variable);
}

bool CSqlRecoveryTool::RecordGivesRow(const Page& page, size_t recordOffset, StructTableInfo& table,
                                      uint8_t pageTypeFlags) {
  bool sparse = table.m_bHasSparseColumns != 0;
  bool compressed = table.m_byCompression != 0;
  bool taken = false;
  PlainRecordHeader header;
  if (!sparse && !compressed) {
    taken = TakesPlainRecord(page, recordOffset, table, header, false);
  } else if (!compressed) {
    taken = TakesSparseRecord(page, recordOffset, table, header, false);
  } else if (!sparse) {
    CompressedRecord record;
    taken = TakesCompressedRecord(page, recordOffset, table, record);
  }
  // A taken record gives one value per column of the plan.
  return taken && !m_recordPlan.columns.empty();
}

int CSqlRecoveryTool::DecodePlainRecord(const Page& page, size_t recordOffset, StructTableInfo& table) {
  ReleaseRowValues();
  PlainRecordHeader header;
  if (!TakesPlainRecord(page, recordOffset, table, header, true)) return 0;

  size_t count = m_recordPlan.columns.size();
  StartRowValues(count);
  for (size_t i = 0; i < count; ++i) {
    const ColumnPlace& place = m_recordPlan.columns[i];
    ColumnValue& value = m_arrRowValues[i];
    if (place.column->m_bComputed) {
      value.kind = ValueKind::kComputed;
    } else if (place.place == 0) {
      value.kind = ValueKind::kStoredNowhere;
    } else {
      ReadPlainColumnValue(*this, page, header, place, value);
    }
    // A stop leaves nothing of the record; the driver reports the end of the task.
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

void CSqlRecoveryTool::DecodeRecord(const Page& page, size_t recordOffset, StructTableInfo& table,
                                    uint8_t pageTypeFlags) {
  bool sparse = table.m_bHasSparseColumns != 0;
  bool compressed = table.m_byCompression != 0;
  if (!sparse && !compressed) {
    DecodePlainRecord(page, recordOffset, table);
  } else if (!compressed) {
    DecodeSparseRecord(page, recordOffset, table);
  } else if (!sparse) {
    DecodeCompressedRecord(page, recordOffset, table, pageTypeFlags);
  } else {
    // The server compresses no table with sparse columns: such a catalogue is damaged.
    ReleaseRowValues();
  }
}
