// The catalogue read of a database of the 7.0/2000 layout: the page scan, the object rows
// of the system object table (object 1), then the columns with their keys.
#include "engine/scan/catalogue_2000.h"

#include "engine/recovery_tool.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

// Object row fields (offsets from the row start).
constexpr uint8_t kObjectFixedEnd = 42;
constexpr size_t kObjectId = 4;
constexpr size_t kObjectType = 8;
constexpr size_t kObjectStatus = 16;
constexpr size_t kObjectStatusBits8 = 17;   // status bits 8 to 15
constexpr size_t kObjectStatusBits24 = 19;  // status bits 24 to 31
constexpr size_t kObjectParentId = 28;
constexpr size_t kObjectNameCeiling = 4096;

constexpr uint8_t kSystemObjectBit = 0x80;  // in status bits 24 to 31

constexpr uint16_t TypeCode(char a, char b) {
  return static_cast<uint16_t>(static_cast<uint8_t>(a) | (static_cast<uint8_t>(b) << 8));
}

}  // namespace

std::u16string CatalogueName2000(const CatalogueRow& row, size_t ceilingBytes) {
  if (row.VariableLength(0) > ceilingBytes) return {};
  std::vector<uint8_t> bytes = row.VariableBytes(0);
  return text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
}

std::unordered_map<uint32_t, StructTableInfo*> TablesByObjectId(RecordList<StructTableInfo>& tables) {
  std::unordered_map<uint32_t, StructTableInfo*> byId;
  for (StructTableInfo& table : tables) byId.emplace(table.m_nObjectId, &table);
  return byId;
}

bool CSqlRecoveryTool::ReadObjectRow2000(const CatalogueRow& row) {
  uint32_t objectId = row.U32(kObjectId);
  uint16_t type = row.U16(kObjectType);
  uint32_t status = row.U32(kObjectStatus);
  uint32_t parentId = row.U32(kObjectParentId);
  auto name = [&row] { return CatalogueName2000(row, kObjectNameCeiling); };

  switch (type) {
    case TypeCode('S', ' '):
      return true;
    case TypeCode('U', ' '): {
      std::u16string tableName = name();
      // The server's own table of database diagrams is not a user table.
      if (text::EqualsNoCase(tableName, u"dtproperties")) return false;
      StructTableInfo& table = AddTable();
      table.m_nObjectId = objectId;
      // This layout keeps no schema with a name: the table is known by its bare name.
      table.m_strDisplayName = tableName;
      table.m_strName = QuoteName(tableName);
      table.m_nColumnCount = 0;
      ++m_app.m_nTableCount;
      return true;
    }
    case TypeCode('P', ' '): {
      StructNamedObject& procedure = AddProcedure();
      procedure.m_nObjectId = objectId;
      procedure.m_strName = name();
      ++m_app.m_nProcedureCount;
      return true;
    }
    case TypeCode('F', 'N'):
    case TypeCode('T', 'F'):
    case TypeCode('I', 'F'): {
      StructNamedObject& function = AddFunction();
      function.m_nObjectId = objectId;
      function.m_strName = name();
      ++m_app.m_nFunctionCount;
      return true;
    }
    case TypeCode('D', ' '): {
      StructDefaultInfo& def = AddDefault();
      def.m_nObjectId = objectId;
      def.m_nStatusHigh = static_cast<uint16_t>(status);
      def.m_nParentId = parentId;
      def.m_strName = name();
      ++m_app.m_nDefaultCount;
      return true;
    }
    case TypeCode('R', ' '): {
      StructRuleInfo& rule = AddRule();
      rule.m_nObjectId = objectId;
      rule.m_strName = name();
      ++m_app.m_nRuleCount;
      return true;
    }
    case TypeCode('V', ' '): {
      // The server's own views carry the system-object bit.
      if (row.U8(kObjectStatusBits24) & kSystemObjectBit) return false;
      StructViewInfo& view = AddView();
      view.m_nObjectId = objectId;
      view.m_strName = name();
      ++m_app.m_nViewCount;
      return true;
    }
    case TypeCode('T', 'R'): {
      StructTriggerInfo& trigger = AddTrigger();
      trigger.m_nObjectId = objectId;
      trigger.m_byStatus = row.U8(kObjectStatusBits24);
      trigger.m_strName = name();
      trigger.m_nParentId = parentId;
      ++m_app.m_nTriggerCount;
      return true;
    }
    case TypeCode('F', ' '): {
      structFkey key;
      key.m_strName = name();
      key.m_nObjectId = objectId;
      key.m_byStatus = row.U8(kObjectStatusBits8);
      key.m_nTableId = parentId;
      key.m_nStatus = status;
      m_arrFkey.push_back(std::move(key));
      ++m_app.m_nForeignKeyCount;
      return true;
    }
    case TypeCode('C', ' '): {
      structCheckCons check;
      check.m_strName = name();
      check.m_nObjectId = objectId;
      check.m_nTableId = parentId;
      check.m_byStatus = row.U8(kObjectStatusBits8);
      m_arrCheckCons.push_back(std::move(check));
      return true;
    }
    default:
      return false;
  }
}

int CSqlRecoveryTool::ReadCatalogue2000() {
  if (!StartCatalogueRead()) return 0;
  if (!ScanPages2000()) return 0;
  ReadFileList();
  if (StopRequested()) return 0;
  // Where the catalogue's pages link past a file's end, the file is cut: said before the
  // catalogue's lines, which may follow from it.
  SayDataFileEnds(true);

  LogLine(u"Reading System Structures... ");
  m_app.m_nTableCount = m_app.m_nDefaultCount = m_app.m_nRuleCount = m_app.m_nProcedureCount = 0;
  m_app.m_nFunctionCount = m_app.m_nViewCount = m_app.m_nTriggerCount = m_app.m_nSequenceCount = 0;
  m_app.m_nSynonymCount = m_app.m_nExtendedPropertyCount = m_app.m_nForeignKeyCount = 0;

  int taken = 0;
  WalkOptions live;
  live.countRows = false;
  live.readDeletedRows = false;  // dropped tables are looked for once every live table is known
  int finished = WalkCataloguePages(
      m_arrObjectPages,
      [&](const Page&, const CatalogueRow& row) {
        if (static_cast<uint8_t>(row.FixedEnd()) != kObjectFixedEnd) return true;
        if (ReadObjectRow2000(row)) taken = 1;
        ++m_app.m_nRecordCount;
        return true;
      },
      live);
  if (!finished) return 0;

  if (m_app.m_bIncludeDeleted) {
    WalkOptions deleted;
    deleted.countRows = false;
    deleted.deletedRows = [&](const Page& page, const CatalogueRow& row) {
      ReadDroppedTableRow(page, row);
      return !m_app.m_bAbortTask.load();
    };
    if (!WalkCataloguePages(m_arrObjectPages, [](const Page&, const CatalogueRow&) { return true; }, deleted))
      return 0;
  }

  std::u16string columnPages = ColumnPagesText();
  ReadColumns2000();
  if (m_app.m_bAbortTask.load()) return 0;  // the reader that saw the stop has posted the end
  // A table made up from columns whose object row is lost is a catalogue read too.
  int read = taken || m_app.m_nTableCount > 0 ? 1 : 0;
  LogTablesWithoutColumns(columnPages);
  UnlistDroppedTablesWithoutColumns();
  return read;
}
