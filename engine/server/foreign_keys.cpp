// Foreign keys: built once while the database is repaired, from the reference rows and the
// key objects of the catalogue, and sent after every table is filled. A key is written for
// the tables as the save created them: one whose table was not created is kept in the
// file with the reason instead of reaching a namesake, and a constraint name the
// destination already holds is retried with "_$$dup1" ... "_$$dup9".
#include <map>

#include "engine/recovery_tool.h"
#include "engine/scripts/definition_check.h"
#include "engine/scripts/script_run.h"
#include "engine/server/foreign_key_statements.h"
#include "engine/server/server_texts.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

// Reference rows of the 7.0/2000 layout (object 14).
constexpr uint8_t kFkRowFixedEnd2000 = 20;
constexpr size_t kFkConstraintId2000 = 4;
constexpr size_t kFkTableId2000 = 8;
constexpr size_t kFkRefTableId2000 = 12;
constexpr size_t kFkKeyCount2000 = 18;
constexpr size_t kFkVariableCount2000 = 23;
constexpr size_t kFkColumns2000 = 29;
// A key has at most 16 columns; a larger count is damage and would read past the row.
constexpr uint16_t kMostKeyColumns = 16;

// Object-reference rows of the 2005-and-later layout (object 74), one per key column and side.
constexpr uint8_t kRefRowFixedEnd2005 = 25;
constexpr size_t kRefClass2005 = 4;
constexpr size_t kRefConstraintId2005 = 5;
constexpr size_t kRefTableId2005 = 13;
constexpr size_t kRefColumnId2005 = 17;
constexpr uint8_t kClassReferencing = 28;
constexpr uint8_t kClassReferenced = 29;

}  // namespace

// Reads the keys of the layout into `keys`, in build order; `found` is told of each key
// that has a statement and returns false to end the build (a preview found its key).
// 0 when a stop request ended it.
static int CollectForeignKeys(CSqlRecoveryTool& tool, bool layout2005, std::vector<ForeignKeyScript>& keys,
                              const std::function<bool(const ForeignKeyScript&)>& found) {
  AppState& app = tool.App();
  app.m_nRecordCount = 0;
  Page page;
  if (!layout2005) {
    tool.ProgressStart(static_cast<int64_t>(tool.m_arrForeignKeyPages2000.size()));
    for (const StructFilePages& entry : tool.m_arrForeignKeyPages2000) {
      if (tool.ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) {
        for (uint16_t offset : page.SlotOffsets()) {
          CatalogueRow row(page, offset);
          if (row.IsGhost()) continue;
          ++app.m_nRecordCount;
          if ((row.FixedEnd() & 0xFF) != kFkRowFixedEnd2000) continue;
          ForeignKeyScript key;
          key.m_nTableId = row.U32(kFkTableId2000);
          key.m_nRefTableId = row.U32(kFkRefTableId2000);
          if (!TableOfId(tool.m_pTables, key.m_nTableId) || !TableOfId(tool.m_pTables, key.m_nRefTableId)) continue;
          if (row.U16(kFkVariableCount2000) != 2) continue;
          uint16_t count = row.U16(kFkKeyCount2000);
          if (count == 0 || count > kMostKeyColumns) continue;
          for (uint16_t k = 0; k < count; ++k) {
            key.m_arrColumns.push_back(row.U16(kFkColumns2000 + 2u * k));
            key.m_arrRefColumns.push_back(row.U16(kFkColumns2000 + 2u * count + 2u * k));
          }
          uint32_t constraintId = row.U32(kFkConstraintId2000);
          for (const structFkey& object : tool.m_arrFkey)
            if (object.m_nObjectId == constraintId) {
              key.m_strName = object.m_strName;
              key.m_byStatusBits = object.m_byStatus;
              key.m_nStatus = object.m_nStatus;
              key.m_bKnown = true;
              break;
            }
          keys.push_back(key);
          if (!found(keys.back())) return 1;
        }
      }
      if (tool.StopRequested()) return 0;
      ++app.m_nRecordCount;
      tool.ProgressStep();
    }
    tool.ProgressEnd();
    return 1;
  }

  // One walk of the reference rows gathers the columns of every key, in row order.
  struct Sides {
    std::vector<uint32_t> columns, refColumns;
    uint32_t tableId = 0, refTableId = 0;
  };
  std::map<uint32_t, Sides> sides;
  for (const Fkey2005& object : tool.m_arrFkey2005) sides[object.m_nObjectId];
  tool.ProgressStart(static_cast<int64_t>(tool.m_arrFkey2005.size()));
  for (const StructFilePages& entry : tool.m_arrObjectRefPages) {
    if (!tool.ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) continue;
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      if (row.IsGhost() || (row.FixedEnd() & 0xFF) != kRefRowFixedEnd2005) continue;
      uint8_t kind = row.U8(kRefClass2005);
      if (kind != kClassReferencing && kind != kClassReferenced) continue;
      auto at = sides.find(row.U32(kRefConstraintId2005));
      if (at == sides.end()) continue;
      if (kind == kClassReferencing) {
        at->second.columns.push_back(row.U16(kRefColumnId2005));
        at->second.tableId = row.U32(kRefTableId2005);
      } else {
        at->second.refColumns.push_back(row.U16(kRefColumnId2005));
        at->second.refTableId = row.U32(kRefTableId2005);
      }
    }
    if (tool.StopRequested()) return 0;
  }
  for (const Fkey2005& object : tool.m_arrFkey2005) {
    const Sides& s = sides[object.m_nObjectId];
    if (!s.columns.empty() && TableOfId(tool.m_pTables, s.tableId) && TableOfId(tool.m_pTables, s.refTableId)) {
      ForeignKeyScript key;
      key.m_strName = object.m_strName;
      key.m_nTableId = s.tableId;
      key.m_nRefTableId = s.refTableId;
      key.m_arrColumns = s.columns;
      key.m_arrRefColumns = s.refColumns;
      key.m_byStatusBits = object.m_byStatus;
      key.m_nStatus = object.m_nStatus;
      key.m_bKnown = true;
      key.m_bLayout2005 = true;
      keys.push_back(key);
      if (!found(keys.back())) return 1;
    }
    tool.ProgressStep();
    ++app.m_nRecordCount;
  }
  tool.ProgressEnd();
  return 1;
}

// The statement of a key for the tables under their catalogue names.
static std::u16string CatalogueStatement(const CSqlRecoveryTool& tool, const ForeignKeyScript& key) {
  const StructTableInfo* table = TableOfId(tool.m_pTables, key.m_nTableId);
  const StructTableInfo* ref = TableOfId(tool.m_pTables, key.m_nRefTableId);
  if (!table || !ref) return {};
  return ForeignKeyStatement(key, *table, table->m_strName, *ref, ref->m_strName, u"");
}

static void BuildForeignKeyScripts(CSqlRecoveryTool& tool, bool layout2005) {
  AppState& app = tool.App();
  app.m_bScriptPreview = app.m_strScriptObject.empty() ? 0 : 1;
  const bool preview = app.m_bScriptPreview != 0;
  std::vector<ForeignKeyScript> keys;
  CollectForeignKeys(tool, layout2005, keys, [&](const ForeignKeyScript& key) {
    std::u16string statement = CatalogueStatement(tool, key);
    if (preview) {
      if (!text::EqualsNoCase(key.m_strName, app.m_strScriptObject)) return true;
      scripts::ShowInPane(app, statement);
      tool.ProgressEnd();
      return false;
    }
    if (!statement.empty()) {
      tool.m_arrForeignKeyStatements.push_back(statement);
      tool.m_arrForeignKeys.push_back(key);
    }
    return true;
  });
}

void CSqlRecoveryTool::BuildForeignKeyScripts2000() { BuildForeignKeyScripts(*this, false); }
void CSqlRecoveryTool::BuildForeignKeyScripts2005() { BuildForeignKeyScripts(*this, true); }

const std::vector<ForeignKeyScript>& CSqlRecoveryTool::ForeignKeys() {
  // The saved scan keeps the statements only: the keys are read again from the catalogue
  // rows it kept, with no progress of their own.
  if (m_arrForeignKeys.size() != m_arrForeignKeyStatements.size() || m_arrForeignKeys.empty()) {
    EngineEvents* events = m_hWndNotify;
    m_hWndNotify = nullptr;
    std::vector<ForeignKeyScript> keys;
    int64_t count = m_app.m_nRecordCount;
    CollectForeignKeys(*this, m_app.m_bVersion2005 || m_app.m_bVersion2008, keys,
                       [](const ForeignKeyScript&) { return true; });
    m_app.m_nRecordCount = count;
    m_hWndNotify = events;
    m_arrForeignKeys = std::move(keys);
  }
  return m_arrForeignKeys;
}

void CSqlRecoveryTool::ExecuteForeignKeys() {
  scripts::FailedStatementFile file;
  file.Create(m_strOutputFolder, u"ForeignKey.txt");
  const std::vector<ForeignKeyScript>& keys = ForeignKeys();
  m_app.m_nRecordCount = 0;
  ProgressStart(static_cast<int64_t>(keys.size()));
  for (const ForeignKeyScript& key : keys) {
    const StructTableInfo* table = TableOfId(m_pTables, key.m_nTableId);
    const StructTableInfo* ref = TableOfId(m_pTables, key.m_nRefTableId);
    std::optional<std::u16string> tableName = table ? CreatedTableName(*table) : std::nullopt;
    std::optional<std::u16string> refName = ref ? CreatedTableName(*ref) : std::nullopt;
    if (!tableName || !refName) {
      // Sent against a table of that name, the key would bind whatever the destination
      // holds under it.
      const StructTableInfo* missing = !tableName ? table : ref;
      const std::u16string missingName = missing ? missing->m_strName : std::u16string(u"of the key");
      const std::u16string clause = missing ? scripts::TableNotCreatedClause(*this, missing->m_strDisplayName)
                                            : std::u16string(u"was not created by this save");
      std::u16string reason = missing && scripts::LeftUnfinished(*this, missing->m_strDisplayName)
                                  ? u"-- not sent: the table " + missingName + u" " + clause
                                  : u"-- not sent: this save did not create the table " + missingName;
      file.Keep(reason + u"\r\n" + CatalogueStatement(*this, key));
      LogLine(u"Foreign key " + key.m_strName + u" not sent: the table " + (missing ? missing->m_strName : u"") + u" " +
              clause + u".");
    } else {
      std::u16string statement, error;
      bool sent = false;
      for (int attempt = 0; attempt <= 9; ++attempt) {
        std::u16string suffix = attempt == 0 ? std::u16string() : DuplicateSuffix(attempt);
        statement = ForeignKeyStatement(key, *table, *tableName, *ref, *refName, suffix);
        if ((sent = SendStatement(statement, &error))) break;
        if (!key.m_bKnown || !ErrorSays(error, kObjectNameTaken)) break;
      }
      if (!sent) file.Keep(statement);
    }
    ++m_app.m_nRecordCount;
    ProgressStep();
  }
  ProgressEnd();
}

void CSqlRecoveryTool::ExecuteCheckConstraints() {
  // Refused constraints are dropped; the file keeps only those that were not sent.
  scripts::FailedStatementFile unsent;
  for (const StructTableInfo& table : m_pTables) {
    if (table.m_arrCheckStatements.empty()) continue;
    std::optional<std::u16string> target = CreatedTableName(table);
    if (!target) {
      // Only the tables this save created take them: a namesake on a live database must not.
      if (!m_mapCreatedTables.empty() || !m_app.m_arrSaveTables.empty())
        LogLine(text::Format("%zu check constraints of ", table.m_arrCheckStatements.size()) + table.m_strName +
                u" not sent: " + scripts::TableNotCreatedReason(*this, table.m_strDisplayName) + u".");
      continue;
    }
    for (const std::u16string& stored : table.m_arrCheckStatements) {
      // A statement that is not the table's check constraint (a text from the file that
      // would end the expression and run statements of its own) is not sent.
      std::u16string problem = scripts::CheckStatementProblem(stored, table.m_strName);
      if (!problem.empty()) {
        if (!unsent.IsOpen()) unsent.Create(m_strOutputFolder, u"CheckConstraint.txt");
        unsent.Keep(scripts::NotSentScript(problem, stored));
        LogLine(u"Check constraint " + CheckConstraintName(stored) + u" of " + table.m_strName + u" not sent: " +
                problem + u".");
        continue;
      }
      std::u16string statement = CheckStatementFor(stored, table.m_strName, *target, u"");
      std::u16string error;
      for (int attempt = 1; !SendStatement(statement, &error) && attempt <= 9; ++attempt) {
        if (!ErrorSays(error, kObjectNameTaken)) break;
        statement = CheckStatementFor(stored, table.m_strName, *target, DuplicateSuffix(attempt));
      }
    }
  }
}
