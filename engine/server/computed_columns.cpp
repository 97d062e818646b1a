// Computed columns: their stored definitions go into CREATE TABLE only when each is one
// expression; any other text is kept out, and the schema phase says so.
#include "engine/recovery_tool.h"
#include "engine/scripts/definition_check.h"
#include "engine/scripts/script_run.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"

std::u16string CSqlRecoveryTool::ComputedColumnDefinition(const StructTableInfo& table, const StructColumnInfo& column,
                                                          std::u16string& problem) {
  std::u16string definition = ReadObjectValueText(table.m_nObjectId, column.m_nColumnId);
  problem = definition.empty() ? std::u16string() : scripts::ExpressionProblem(definition);
  return definition;
}

bool CSqlRecoveryTool::IsComputedColumn(const StructColumnInfo& column) const {
  if (m_app.m_bVersion2005) return column.m_bComputed != 0;
  // The 7.0/2000 layout keeps no offset for a computed column; a column of a user type
  // names its type instead.
  return column.m_nOffset == 0 && column.m_nTypeId != 98 && !UserTypeOf2000(m_pUserTypes, column);
}

void CSqlRecoveryTool::ReportUnsentComputedColumns() {
  scripts::FailedStatementFile file;
  for (const StructTableInfo& table : m_pTables) {
    if (!CreatedTableSuffix(table)) continue;
    for (const StructColumnInfo& column : table.m_pColumns) {
      if (!IsComputedColumn(column)) continue;
      std::u16string problem;
      std::u16string definition = ComputedColumnDefinition(table, column, problem);
      if (problem.empty()) continue;
      if (!file.IsOpen()) file.Create(m_strOutputFolder, u"ComputedColumn.txt");
      file.Keep(scripts::NotSentScript(problem, definition));
      LogLine(u"Computed column " + QuoteName(column.m_strName) + u" of " + table.m_strName + u" not sent: " + problem +
              u"; the column was created without its definition.");
    }
  }
}
