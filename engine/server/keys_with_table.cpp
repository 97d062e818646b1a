// Under Standard Saving a table's XML indexes, indexes and unique constraints follow its
// CREATE TABLE at once. Each statement stands alone: a refusal drops that statement only.
#include "engine/recovery_tool.h"
#include "engine/server/key_statements.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"

void CSqlRecoveryTool::CreateKeysWithTable2005(const StructTableInfo& table, const std::u16string& suffix) {
  const std::u16string tableName = NameWithSuffix(table.m_strName, suffix);
  // The server accepts a primary XML index only on a table that has a clustered primary key, so
  // the key must exist before this runs.
  for (const std::u16string& statement : keys::XmlIndexStatements(table, tableName)) SendStatement(statement);
  for (const auto& index : table.m_listIndexes) {
    // A deleted-rows twin still gets its non-unique indexes. A unique one would make the server
    // refuse rows that repeat a key value.
    if (index->m_arrColumns.empty() || (index->m_bUnique && IsDeletedRowsTwin(table))) continue;
    auto [statement, problem] = keys::CheckIndexStatement(m_pValueTexts, table, *index, tableName, true);
    if (!problem.empty()) {
      // Only the log records this index; the loop goes on with the next one.
      LogLine(u"Index " + QuoteName(index->m_strName) + u" of " + tableName + u" not sent: " + problem + u".");
      continue;
    }
    SendStatement(statement);
  }
  for (const auto& key : table.m_listUniqueKeys) {
    if (key->m_arrColumns.empty() || IsDeletedRowsTwin(table)) continue;
    SendStatement(keys::UniqueKeyStatement(table, *key, tableName, suffix, true));
  }
}

void CSqlRecoveryTool::CreateKeysWithTable2000(const StructTableInfo& table, const std::u16string& suffix) {
  const std::u16string tableName = NameWithSuffix(table.m_strName, suffix);
  for (const auto& index : table.m_listIndexes) {
    if (index->m_arrColumns.empty() || (index->m_bUnique && IsDeletedRowsTwin(table))) continue;
    // No filter is passed, so there is no pasted expression to check and the statement is sent
    // directly. XML indexes are absent because the xml type arrived with SQL Server 2005.
    SendStatement(keys::IndexStatement(table, *index, tableName, {}, false));
  }
  for (const auto& key : table.m_listUniqueKeys) {
    if (key->m_arrColumns.empty() || IsDeletedRowsTwin(table)) continue;
    SendStatement(keys::UniqueKeyStatement(table, *key, tableName, suffix, false));
  }
}
