// The starts of a record's large values, for a walk that decodes no value (a count, the
// grid's index walk): a value whose first parts cannot be reached (a page past a file's end,
// a page that is no text page) is said and recorded as a save would say it, without reading
// every value whole.
#include "engine/rows/filestream_values.h"
#include "engine/rows/large_value_rules.h"
#include "engine/rows/plain_record.h"
#include "engine/rows/plain_values.h"
#include "engine/rows/table_row_walk.h"

namespace {

// Whether a column's values may lie on text pages: text, ntext and image always; in the
// later layout any value of a variable-length type the record keeps outside itself.
bool MayLieOnTextPages(const StructColumnInfo& column, bool layout2005) {
  switch (column.m_nTypeId) {
    case sqltype::kText:
    case sqltype::kNText:
    case sqltype::kImage:
      return true;
    case sqltype::kVarChar:
    case sqltype::kNVarChar:
    case sqltype::kVarBinary:
    case sqltype::kXml:
    case sqltype::kUdt:
      return layout2005;
    default:
      return false;
  }
}

}  // namespace

void TableRowWalk::WalkStartOf(const ColumnValue& value, const StructColumnInfo& column) {
  // Binary values keep their links; text values reached their start while read.
  if (value.links.empty()) return;
  LargeValueColumn named(tool_, column);
  LobWalkOptions options;
  options.startOnly = true;
  tool_.WalkLargeValue(value.links, [](const uint8_t*, size_t) {}, options);
}

bool TableRowWalk::HasLargeValueColumns() {
  if (largeValueColumns_ < 0) {
    largeValueColumns_ = 0;
    for (const StructColumnInfo& column : table_.m_pColumns)
      if (!column.m_bComputed && MayLieOnTextPages(column, app_.m_bVersion2005 != 0)) largeValueColumns_ = 1;
  }
  return largeValueColumns_ == 1;
}

void TableRowWalk::CheckLargeValueStarts(const Page& page, size_t offset, int slot, uint8_t typeFlags) {
  if (!HasLargeValueColumns()) return;
  tool_.m_decodedRecord = {&table_, page.FileId(), page.Offset() / static_cast<int64_t>(kPageSize), slot, offset,
                           nullptr, true};
  struct Forget {
    CSqlRecoveryTool& tool;
    ~Forget() { tool.m_decodedRecord = {}; }
  } forget{tool_};
  auto walkStarts = [&](const ColumnValue& value, const StructColumnInfo& column) { WalkStartOf(value, column); };
  if (table_.m_bHasSparseColumns || table_.m_byCompression != 0) {
    // Rare enough to be decoded whole.
    tool_.DecodeRecord(page, offset, table_, typeFlags);
    const std::vector<ColumnValue>& values = tool_.m_arrRowValues;
    for (size_t i = 0; i < values.size() && i < tool_.m_recordPlan.columns.size(); ++i)
      walkStarts(values[i], *tool_.m_recordPlan.columns[i].column);
    tool_.ReleaseRowValues();
    return;
  }
  // Only the values the record keeps outside itself are read.
  PlainRecordHeader header;
  if (tool_.TakesPlainRecord(page, offset, table_, header, true)) {
    const std::vector<uint16_t>& flags = tool_.m_arrVarColumnFlags;
    ColumnValue value;
    for (const ColumnPlace& place : tool_.m_recordPlan.columns) {
      const StructColumnInfo& column = *place.column;
      if (!place.variable || place.place == 0 || place.place > flags.size() || !(flags[place.place - 1] & 0x8) ||
          column.m_bComputed || !MayLieOnTextPages(column, app_.m_bVersion2005 != 0) ||
          IsFileStreamColumn(tool_, column))
        continue;
      value = ColumnValue();
      ReadPlainColumnValue(tool_, page, header, place, value);
      walkStarts(value, column);
    }
  }
  tool_.m_arrVarColumnOffsets.clear();
  tool_.m_arrVarColumnLengths.clear();
  tool_.m_arrVarColumnFlags.clear();
}
