// Writers built from the in-memory catalogue alone: statistics, sequences, synonyms and
// the bindings of defaults and rules to user data types.
#include "engine/scripts/definition_check.h"
#include "engine/scripts/object_statements.h"
#include "engine/scripts/script_run.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

using scripts::Keep;
using scripts::ScriptRun;

void CSqlRecoveryTool::WriteStatisticsScripts(ScriptMode mode) {
  ScriptRun run(*this, mode, u"Statistics.txt");
  run.Start(m_app.m_nStatisticsCount);
  for (const StructIndexRow& row : m_pIndexRows) {
    const StructTableInfo* table = scripts::FindObject(m_pTables, row.m_nObjectId);
    if (!table) continue;
    std::u16string columns;
    for (const StructStatistics& column : m_pStatistics) {
      if (column.m_nObjectId != row.m_nObjectId || column.m_nStatsId != row.m_nIndexId) continue;
      for (const StructColumnInfo& c : table->m_pColumns) {
        if (c.m_nColumnId != column.m_nColumnId) continue;
        columns += QuoteName(c.m_strName);
        break;
      }
      columns += u",";
    }
    while (!columns.empty() && columns.back() == u',') columns.pop_back();
    std::u16string filter;
    if (row.m_bHasFilter)
      for (const StructValueText& value : m_pValueTexts)
        if (!value.m_strText.empty() && value.m_nObjectId == row.m_nObjectId && value.m_nSubId == row.m_nIndexId) {
          filter = value.m_strText;
          break;
        }
    // Saved, the statistics go onto the table as this save created it, never onto a
    // namesake that a live database already held.
    std::optional<std::u16string> created = run.Saving() ? CreatedTableName(*table) : table->m_strName;
    std::u16string statement = scripts::StatisticsStatement(row, created ? *created : table->m_strName, columns, filter);
    // Without its filter the statistics would be others: a filter that is not one
    // expression keeps the whole statement from the server.
    const std::u16string problem = filter.empty() ? std::u16string() : scripts::FilterProblem(filter);
    if (run.Preview() && scripts::SelectedByName(run.Selected(), row.m_strName)) {
      run.Show(problem.empty() ? statement : scripts::NotSentScript(problem, statement));
      return;
    }
    if (run.Saving() && !problem.empty())
      run.NotSent(u"Statistics " + QuoteName(row.m_strName), problem, statement);
    else if (run.Saving() && !created)
      run.NotSentStatement(u"Statistics " + QuoteName(row.m_strName),
                           u"this save did not create the table " + table->m_strName, statement);
    else if (run.Saving())
      run.Send(statement, Keep::kUnlessExisting);
    // Every statement is sent, also after a stop request.
    run.Next(false);
  }
  run.End();
}

namespace {

// The schema name of an id, or empty.
std::u16string SchemaName(const CSqlRecoveryTool& tool, uint32_t schemaId) {
  for (const StructIdName& schema : tool.m_pSchemas)
    if (schema.m_nId == schemaId) return schema.m_strName;
  return {};
}

// Sequences and synonyms share one frame: the record's companion gives its statement,
// and the tree names the object with its schema. Neither tests the stop request.
template <class List, class Companions, class Build>
void WriteCompanionScripts(CSqlRecoveryTool& tool, ScriptMode mode, std::u16string_view fileName, int64_t total,
                           const List& objects, const Companions& companions, Build build) {
  ScriptRun run(tool, mode, fileName);
  run.Start(total);
  for (const auto& object : objects) {
    std::u16string statement;
    for (const auto& companion : companions)
      if (companion.m_nObjectId == object.m_nObjectId) {
        statement = build(object, companion, SchemaName(tool, object.m_nSchemaId));
        break;
      }
    if (run.Preview() &&
        scripts::SelectedByQualifiedName(run.Selected(), object.m_strName, object.m_strSchema + u"." + object.m_strName)) {
      run.Show(statement);
      return;
    }
    if (run.Saving()) run.Send(statement, Keep::kUnlessExisting);
    run.Next(false);
  }
  run.End();
}

}  // namespace

void CSqlRecoveryTool::WriteSequenceScripts(ScriptMode mode) {
  m_app.m_bScriptPreview = m_app.m_strScriptObject.empty() ? 0 : 1;
  WriteCompanionScripts(*this, mode, u"Sequence.txt", m_app.m_nSequenceCount, m_pSequences, m_pSequenceValues,
                        scripts::SequenceStatement);
}

void CSqlRecoveryTool::WriteSynonymScripts(ScriptMode mode) {
  WriteCompanionScripts(*this, mode, u"Synonyms.txt", m_app.m_nSynonymCount, m_pSynonyms, m_pSynonymTargets,
                        scripts::SynonymStatement);
}

void CSqlRecoveryTool::ExecuteBindings() {
  // Refusals are dropped: no file, no log line, no progress.
  scripts::ScriptRun run(*this, SCRIPT_MODE_SAVE, u"");
  for (const StructUserType& type : m_pUserTypes) {
    // The procedures read their arguments as names: each goes in brackets.
    std::u16string typeName = QuoteLiteral(QuoteName(type.m_strName));
    if (type.m_nDefaultId != 0)
      if (const StructDefaultInfo* def = scripts::FindObject(m_pDefaults, type.m_nDefaultId))
        run.Send(u"EXEC sp_bindefault " + QuoteLiteral(QuoteName(def->m_strName)) + u"," + typeName, Keep::kNever);
    if (type.m_nRuleId != 0)
      if (const StructRuleInfo* rule = scripts::FindObject(m_pRules, type.m_nRuleId))
        run.Send(u"EXEC sp_bindrule " + QuoteLiteral(QuoteName(rule->m_strName)) + u"," + typeName, Keep::kNever);
  }
}
