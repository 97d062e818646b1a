// Dropped tables of the 7.0/2000 layout: object and column rows that the slot arrays of
// the catalogue pages no longer list keep their bytes, and so their record layout, until
// the page is reused. A deleted user-table row that names no known table becomes a
// dropped table (kind 1); a deleted column row of such a table one of its columns.
#include "engine/recovery_tool.h"
#include "engine/scan/catalogue_2000.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

constexpr uint8_t kObjectFixedEnd = 42;
constexpr size_t kObjectId = 4;
constexpr size_t kObjectType = 8;
constexpr uint16_t kUserTableType = 'U' | (' ' << 8);
constexpr size_t kObjectNameCeiling = 256;

constexpr uint8_t kColumnFixedEnd2000 = 46;
constexpr uint8_t kColumnFixedEnd70 = 38;
constexpr size_t kColumnObjectId = 4;
constexpr size_t kColumnId = 16;
// A table holds at most 1024 columns; a larger id is not a column row's.
constexpr uint16_t kMaxColumnId = 1024;

}  // namespace

void CSqlRecoveryTool::ReadDroppedTableRow(const Page&, const CatalogueRow& row) {
  if (static_cast<uint8_t>(row.FixedEnd()) != kObjectFixedEnd) return;
  if (row.U16(kObjectType) != kUserTableType) return;
  uint32_t objectId = row.U32(kObjectId);
  std::u16string name = CatalogueName2000(row, kObjectNameCeiling);
  // A row whose name cannot be read names nothing that could be shown or saved.
  if (name.empty() || text::EqualsNoCase(name, u"dtproperties")) return;
  // The table may still be there: the deleted row was an older version of its own.
  for (const StructTableInfo& table : m_pTables)
    if (table.m_nObjectId == objectId || text::EqualsNoCase(table.m_strDisplayName, name)) return;
  StructTableInfo& dropped = AddTable();
  dropped.m_byKind = 1;
  dropped.m_nObjectId = objectId;
  dropped.m_strSchema = u"dbo";
  dropped.m_nSchemaId = 1;
  dropped.m_nColumnCount = 0;
  dropped.m_strName = QuoteName(u"dbo") + u"." + QuoteName(name + u"_delete");
  dropped.m_strDisplayName = name + u"(delete)";
  ++m_app.m_nTableCount;
}

int CSqlRecoveryTool::ReadDroppedColumnRow(const Page&, const CatalogueRow& row) {
  uint8_t fixedEnd = static_cast<uint8_t>(row.FixedEnd());
  if (fixedEnd != kColumnFixedEnd2000 && fixedEnd != kColumnFixedEnd70) return 0;
  uint32_t objectId = row.U32(kColumnObjectId);
  StructTableInfo* dropped = nullptr;
  for (StructTableInfo& table : m_pTables)
    if (table.m_nObjectId == objectId && table.m_byKind == 1) {
      dropped = &table;
      break;
    }
  if (!dropped) return 0;
  uint16_t columnId = row.U16(kColumnId);
  if (columnId == 0 || columnId > kMaxColumnId) return 0;
  // A column row deleted twice over (a ghost and an older copy) gives the column once.
  for (const StructColumnInfo& column : dropped->m_pColumns)
    if (column.m_nColumnId == columnId) return 0;
  AddTableColumn2000(*dropped, row);
  return 1;
}
