// The column rows of the 7.0/2000 catalogue (system column table, object 3): each row of a
// known table becomes a column with its type, place in the record, collation, identity
// values, tree text and bindings; then the keys and IAM chains, then duplicate names.
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "engine/recovery_tool.h"
#include "engine/scan/catalogue_2000.h"
#include "engine/scan/catalogue_losses.h"
#include "engine/scan/columns_2005.h"
#include "engine/scan/rebuilt_columns_2005.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

// Column row fields (offsets from the row start). Rows of 2000 end their fixed part at
// 46; rows of 7.0 at 38, where 2000 keeps the collation.
constexpr uint8_t kColumnFixedEnd2000 = 46;
constexpr uint8_t kColumnFixedEnd70 = 38;
constexpr uint32_t kFirstUserObjectId2000 = 100;  // the system tables have the ids below
constexpr size_t kObjectRowObjectId = 4;
constexpr size_t kColumnObjectId = 4;
constexpr size_t kColumnTypeInfo = 8;  // type, type status and user type as one value
constexpr size_t kColumnTypeId = 8;
constexpr size_t kColumnTypeStatus = 9;
constexpr size_t kColumnUserType = 10;
constexpr size_t kColumnLength = 12;
constexpr size_t kColumnPrecision = 14;
constexpr size_t kColumnScale = 15;
constexpr size_t kColumnId = 16;
constexpr size_t kColumnOffset = 18;
constexpr size_t kColumnBitPosition = 20;
constexpr size_t kColumnStatus = 22;
constexpr size_t kColumnDefaultId = 24;
constexpr size_t kColumnRuleId = 28;
constexpr size_t kColumnNumber = 34;
constexpr size_t kColumnCollationId = 38;
constexpr size_t kColumnNameCeiling = 2000;

constexpr uint16_t kColumnStatusRowGuidCol = 2;
constexpr uint8_t kColumnStatusNotForReplication = 9;
// 7.0 keeps decimal identity values at their full 17 bytes, without a length of their own.
constexpr uint8_t kDecimalIdentityLength70 = 17;

bool IsColumnRowShape(uint8_t fixedEnd) { return fixedEnd == kColumnFixedEnd2000 || fixedEnd == kColumnFixedEnd70; }

}  // namespace

std::u16string CSqlRecoveryTool::FormatColumnType(uint8_t typeId, uint8_t typeStatus,
                                                  const std::u16string& identityIncrement,
                                                  const std::u16string& identitySeed, uint8_t precision, uint8_t scale,
                                                  uint16_t length, uint16_t maxLength, uint8_t rowGuidCol) const {
  StructColumnInfo column;
  column.m_nTypeId = typeId;
  column.m_byStatus = typeStatus;
  column.m_strIdentityIncrement = identityIncrement;
  column.m_strIdentitySeed = identitySeed;
  column.m_nPrecision = precision;
  column.m_nScale = scale;
  column.m_nLength = length;
  column.m_nMaxLength = maxLength;
  column.m_bRowGuidCol = rowGuidCol;
  ColumnTextOptions options;
  options.version2005 = m_app.m_bVersion2005 != 0;
  options.serverVersion2000 = m_app.m_bServerVersion2000 != 0;
  options.vectorForm = false;
  options.plainForm = true;
  return ColumnDefinitionText2005(column, options);
}

void CSqlRecoveryTool::AddTableColumn2000(StructTableInfo& table, const CatalogueRow& row) {
  const bool shape70 = static_cast<uint8_t>(row.FixedEnd()) == kColumnFixedEnd70;
  uint16_t columnId = row.U16(kColumnId);
  StructColumnInfo& column = table.InsertColumn(columnId);
  column.m_nColumnId = columnId;
  column.m_nTypeInfo = row.U32(kColumnTypeInfo);
  column.m_nTypeId = row.U8(kColumnTypeId);
  column.m_byStatus = row.U8(kColumnTypeStatus);
  column.m_byUserType = row.U8(kColumnUserType);
  column.m_nLength = row.U16(kColumnLength);
  if (column.m_nTypeId == 60 && column.m_nLength > 8) column.m_nLength = 8;  // money is 8 bytes in a record
  column.m_nPrecision = row.U8(kColumnPrecision);
  column.m_nScale = row.U8(kColumnScale);
  column.m_nOffset = row.U16(kColumnOffset);
  column.m_nBitPosition = row.U8(kColumnBitPosition);
  uint16_t columnStatus = row.U16(kColumnStatus);
  column.m_byColumnStatus = static_cast<uint8_t>(columnStatus) & 0x0F;
  if (columnStatus == kColumnStatusRowGuidCol) column.m_bRowGuidCol = 1;
  column.m_nNumber = row.U16(kColumnNumber);
  // A 7.0 row holds no collation there (its column count lies at that offset): its
  // character columns take the database's.
  column.m_nCollationId = shape70 ? 0 : row.U32(kColumnCollationId);
  column.m_strName = CatalogueName2000(row, kColumnNameCeiling);

  if (static_cast<uint8_t>(row.VariableCount()) == 2) {
    table.m_bHasIdentity = 1;
    if (static_cast<uint8_t>(columnStatus) == kColumnStatusNotForReplication) table.m_bIdentityNotForReplication = 1;
    ReadIdentityValues(table, column, row, shape70 ? kDecimalIdentityLength70 : 0);
  }
  column.m_strTypeText =
      FormatColumnType(column.m_nTypeId, column.m_byStatus, column.m_strIdentityIncrement, column.m_strIdentitySeed,
                       column.m_nPrecision, column.m_nScale, column.m_nLength, column.m_nMaxLength, column.m_bRowGuidCol);
  AddColumnBindings(table, column, row.U32(kColumnRuleId), row.U32(kColumnDefaultId));
  ++table.m_nColumnCount;
}

void CSqlRecoveryTool::ReadColumns2000() {
  std::unordered_map<uint32_t, StructTableInfo*> tables = TablesByObjectId(m_pTables);
  // Every object id of the objects table's rows: columns of an id none of them names
  // belong to an object whose row is lost. Such a table is made under a name of its own,
  // and kept when an IAM chain shows it holds rows (a view's columns have none).
  std::unordered_set<uint32_t> objectIds = ObjectIdsOfObjectRows();
  struct MadeUp {
    StructTableInfo* table = nullptr;
    uint16_t fileId = 0;
    int64_t pageNumber = 0;
  };
  std::map<uint32_t, MadeUp> madeUp;
  m_pColumnChain = std::make_shared<ColumnPageChain>();
  ColumnPageChain& chain = *m_pColumnChain;

  WalkOptions options;
  options.countRows = false;
  options.deletedRows = [&](const Page& page, const CatalogueRow& row) {
    ReadDroppedColumnRow(page, row);
    return !m_app.m_bAbortTask.load();
  };
  int finished = WalkCataloguePages(
      m_arrColumnPages,
      [&](const Page& page, const CatalogueRow& row) {
        if (!IsColumnRowShape(static_cast<uint8_t>(row.FixedEnd()))) return true;
        ++m_app.m_nRecordCount;
        uint32_t objectId = row.U32(kColumnObjectId);
        chain.AddRow(page, objectId);
        auto table = tables.find(objectId);
        if (table != tables.end()) {
          AddTableColumn2000(*table->second, row);
        } else if (objectId >= kFirstUserObjectId2000 && !objectIds.count(objectId)) {
          MadeUp& made = madeUp[objectId];
          if (!made.table) {
            made.table = &AddTable();
            made.table->m_nObjectId = objectId;
            made.table->m_strDisplayName = text::Format("object_%u", objectId);
            made.table->m_strName = QuoteName(made.table->m_strDisplayName);
            made.fileId = page.FileId();
            made.pageNumber = page.Offset() / static_cast<int64_t>(kPageSize);
            tables.emplace(objectId, made.table);
          }
          AddTableColumn2000(*made.table, row);
        }
        return true;
      },
      options);
  if (!finished) return;

  // The column pages are read once; later readers and the saved scan see an empty list.
  std::vector<StructFilePages>().swap(m_arrColumnPages);

  ReadTableSysRows2000();
  if (m_app.m_bAbortTask.load()) return;
  FindIamChainsByObjectId();
  for (auto& [objectId, made] : madeUp) {
    StructTableInfo* table = made.table;
    if (!table->m_arrIamPages.empty()) {
      ++m_app.m_nTableCount;
      LogLine(u"Table " + table->m_strDisplayName + text::Format(" (object id %u): its object row was not found; ", objectId) +
              u"its columns (page " + text::Format("%lld", static_cast<long long>(made.pageNumber)) + u" of file " +
              (PathOfFileId(made.fileId).empty() ? text::Format("%u", made.fileId)
                                                 : platform::FileNameOf(PathOfFileId(made.fileId))) +
              u") and pages were, so it is listed under this made-up name.");
      continue;
    }
    for (auto it = m_pTables.begin(); it != m_pTables.end(); ++it)
      if (&*it == table) {
        m_pTables.erase(it);
        break;
      }
  }
  SayColumnsCut(*this, chain);
  RenameDuplicateTables();
  RemoveDuplicateColumns();
}
