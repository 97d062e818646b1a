// The script pane's scripts of a table's keys, indexes, foreign keys and check constraints:
// the statements a save sends for them, with the table under its catalogue name. A primary
// key shows its table's whole CREATE TABLE.
#include "engine/recovery_tool.h"
#include "engine/scripts/definition_check.h"
#include "engine/scripts/script_run.h"
#include "engine/server/foreign_key_statements.h"
#include "engine/server/key_statements.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

std::u16string CSqlRecoveryTool::ScriptTableObject(const StructTableInfo& table, int kind, const std::u16string& name) {
  // Without this return, an empty name could match a key that the catalogue leaves unnamed and
  // show the wrong table. An empty result means "not in this table" all through the method, and
  // ScriptSelectedKey then moves on to the next one.
  if (name.empty()) return {};
  const bool layout2005 = m_app.m_bVersion2005 || m_app.m_bVersion2008;
  switch (kind) {
    case SCRIPT_KIND_PRIMARY_KEYS:
      // The two layouts keep the primary key's name in different fields, so the flag has to choose
      // the field before the names are compared.
      if (text::EqualsNoCase(layout2005 ? table.m_strPkName : table.m_strPkName2000, name)) {
        // A computed column whose definition the save keeps out shows it as stored.
        std::u16string marks;
        // The reason is declared anew for each column, so one column's problem cannot mark the
        // next. The notes pile up in column order and stand in front of the CREATE TABLE.
        for (const StructColumnInfo& column : table.m_pColumns) {
          if (!IsComputedColumn(column)) continue;
          std::u16string problem;
          std::u16string definition = ComputedColumnDefinition(table, column, problem);
          if (!problem.empty())
            marks += scripts::NotSentScript(
                         u"the definition of the computed column " + QuoteName(column.m_strName) + u": " + problem,
                         definition) + u"\r\n";
        }
        return marks + CreateTableStatement(table, u"", true);
      }
      return {};
    case SCRIPT_KIND_INDEXES:
      for (const auto& index : table.m_listIndexes)
        if (!index->m_arrColumns.empty() && text::EqualsNoCase(index->m_strName, name)) {
          // The statement comes back even when there is a problem, so the pane can still show it,
          // wrapped as not sent with the reason.
          auto [statement, problem] = keys::CheckIndexStatement(m_pValueTexts, table, *index, table.m_strName, layout2005);
          return problem.empty() ? statement : scripts::NotSentScript(problem, statement);
        }
      // XML indexes share this kind but are searched second: an ordinary index of the same name
      // wins. An entry that gives an empty statement reads as no match.
      for (const StructXmlkey& key : table.m_arrXmlKeys)
        if (text::EqualsNoCase(key.m_strName, name)) return keys::XmlIndexStatement(table, key, table.m_strName);
      return {};
    case SCRIPT_KIND_UNIQUE_KEYS:
      for (const auto& key : table.m_listUniqueKeys)
        if (!key->m_arrColumns.empty() && text::EqualsNoCase(key->m_strName, name))
          return keys::UniqueKeyStatement(table, *key, table.m_strName, u"", layout2005);
      return {};
    case SCRIPT_KIND_FOREIGN_KEYS:
      // This list is not limited to one table, so the owner's id is tested along with the name. A
      // key whose referenced table is not found yields no script, and the search goes on.
      for (const ForeignKeyScript& key : ForeignKeys()) {
        if (key.m_nTableId != table.m_nObjectId || !text::EqualsNoCase(key.m_strName, name)) continue;
        if (const StructTableInfo* ref = TableOfId(m_pTables, key.m_nRefTableId))
          return ForeignKeyStatement(key, table, table.m_strName, *ref, ref->m_strName, u"");
      }
      return {};
    case SCRIPT_KIND_CONSTRAINTS:
      for (const std::u16string& statement : table.m_arrCheckStatements) {
        // Check constraints are held as whole statements, so the name to compare is taken out of
        // the statement text.
        if (!text::EqualsNoCase(CheckConstraintName(statement), name)) continue;
        std::u16string problem = scripts::CheckStatementProblem(statement, table.m_strName);
        return problem.empty() ? statement : scripts::NotSentScript(problem, statement);
      }
      return {};
    default:
      return {};
  }
}

// The first table, in list order, with a key of the selected kind and name.
static void ScriptSelectedKey(CSqlRecoveryTool& tool) {
  AppState& app = tool.App();
  app.m_bScriptPreview = app.m_strScriptObject.empty() ? 0 : 1;
  if (!app.m_bScriptPreview) return;
  // An empty script moves the search on, so when two tables have a key of the same name only the
  // earlier one is shown.
  for (const StructTableInfo& table : tool.m_pTables) {
    std::u16string script = tool.ScriptTableObject(table, app.m_nScriptKind, app.m_strScriptObject);
    if (!script.empty()) {
      scripts::ShowInPane(app, script);
      tool.ProgressEnd();
      return;
    }
    if (tool.StopRequested()) return;
  }
}

void CSqlRecoveryTool::ScriptSelectedKey2000() { ScriptSelectedKey(*this); }
void CSqlRecoveryTool::ScriptSelectedKey2005() { ScriptSelectedKey(*this); }
