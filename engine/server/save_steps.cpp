// The two halves of a save into a server: one table with its rows (what each worker does
// for its table), and the objects that follow once every table is filled.
#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/server/insert_rows.h"
#include "engine/server/table_names.h"

int CSqlRecoveryTool::SaveTableRows(size_t entryIndex, const std::u16string& suffix) {
  m_nLastRefusedRows = 0;
  m_strLastRowRefusal.clear();
  if (entryIndex >= m_app.m_arrSaveTables.size()) return 0;
  // The table the entry names, its suffix taken off: only the suffix the CREATE TABLE
  // added, so that a table the catalogue itself named "..._$$dup1" is never taken for
  // its namesake.
  const std::u16string& entry = m_app.m_arrSaveTables[entryIndex];
  const std::u16string displayName = entry.substr(0, entry.size() - std::min(entry.size(), suffix.size()));
  StructTableInfo* table = nullptr;
  for (StructTableInfo& t : m_pTables)
    if (t.m_strDisplayName == displayName) {
      table = &t;
      break;
    }
  if (!table) table = FindSaveTable(m_pTables, displayName);
  if (!table || table->m_nObjectId == 0) return 0;
  // The rows go into the table as created, also when a live database renamed it.
  m_strDestTableName = suffix.empty() ? std::u16string() : SaveEntryTableName(table->m_strDisplayName) + suffix;
  CServerRowOutput output(*this, *table);
  m_pCurrentTable = table;
  m_pRowOutput = &output;
  m_app.m_nRecordCount = 0;
  RunRowDriver(*table, ROW_MODE_SAVE);
  output.Finish();
  m_nLastRefusedRows = output.RefusedRows();
  m_strLastRowRefusal = output.FirstRefusal();
  m_pRowOutput = nullptr;
  m_strDestTableName.clear();
  return 1;
}

int CSqlRecoveryTool::SaveSchemaObjects() {
  const bool layout2005 = m_app.m_bVersion2005 != 0;
  m_app.m_bScriptPreview = 0;
  m_app.m_strScriptObject.clear();
  ReportUnsentComputedColumns();
  LogLine(u"Saving User DataTypes");
  if (layout2005)
    WriteTypeScripts2005(SCRIPT_MODE_SAVE);
  else
    WriteTypeScripts2000(SCRIPT_MODE_SAVE);
  if (m_app.m_bAbortTask) return 0;
  if (m_app.m_nSaveSpeed == 1) {
    if (layout2005) {
      WritePrimaryKeyScripts2005(SCRIPT_MODE_SAVE);
      WriteXmlIndexScripts(SCRIPT_MODE_SAVE);
      WriteIndexScripts2005(SCRIPT_MODE_SAVE);
      WriteUniqueKeyScripts2005(SCRIPT_MODE_SAVE);
    } else {
      WritePrimaryKeyScripts2000(SCRIPT_MODE_SAVE);
      WriteIndexScripts2000(SCRIPT_MODE_SAVE);
      WriteUniqueKeyScripts2000(SCRIPT_MODE_SAVE);
    }
  }

  bool counted = false;
  // Each step: its log line when it runs, then a stop test whether it ran or not.
  auto step = [&](const char16_t* line, bool runs, bool countedStep, auto call) {
    if (runs) {
      LogLine(line);
      call();
      counted = counted || countedStep;
    }
    return !m_app.m_bAbortTask;
  };
  auto save = [this](void (CSqlRecoveryTool::*writer)(ScriptMode)) {
    return [this, writer] { (this->*writer)(SCRIPT_MODE_SAVE); };
  };
  if (!step(u"Saving Views", m_app.m_nViewCount != 0, true, save(&CSqlRecoveryTool::WriteViewScripts)) ||
      !step(u"Saving Stored Procedures", m_app.m_nProcedureCount != 0, true,
            save(&CSqlRecoveryTool::WriteProcedureScripts)) ||
      !step(u"Saving Rules", m_app.m_nRuleCount != 0, true, save(&CSqlRecoveryTool::WriteRuleScripts)) ||
      !step(u"Saving User Defined Functions", m_app.m_nFunctionCount != 0, true,
            save(&CSqlRecoveryTool::WriteFunctionScripts)) ||
      !step(u"Saving Defaults", m_app.m_nDefaultCount != 0, true, save(&CSqlRecoveryTool::WriteDefaultScripts)) ||
      !step(u"Saving DefaultColumnData", true, false, save(&CSqlRecoveryTool::WriteColumnDefaultScripts)) ||
      !step(u"Saving Bind Object property", true, false, [this] { ExecuteBindings(); }) ||
      !step(u"Saving Check Constraint", true, false, [this] { ExecuteCheckConstraints(); }) ||
      !step(u"Saving Foreign Keys", m_app.m_nForeignKeyCount != 0, true, [this] { ExecuteForeignKeys(); }) ||
      !step(u"Saving Statistics", m_app.m_nStatisticsCount != 0, true,
            [this] {
              ReadStatisticsRows();
              if (!m_app.m_bAbortTask) WriteStatisticsScripts(SCRIPT_MODE_SAVE);
            }) ||
      !step(u"Saving Triggers", m_app.m_nTriggerCount != 0, true, save(&CSqlRecoveryTool::WriteTriggerScripts)) ||
      !step(u"Saving Sequences", m_app.m_nSequenceCount != 0, true, save(&CSqlRecoveryTool::WriteSequenceScripts)) ||
      !step(u"Saving Synonyms", m_app.m_nSynonymCount != 0, true, save(&CSqlRecoveryTool::WriteSynonymScripts)) ||
      !step(u"Saving Addextended Property", m_app.m_nExtendedPropertyCount != 0, true,
            save(&CSqlRecoveryTool::WriteExtendedPropertyScripts)))
    return 0;
  if (counted) LogLine(std::u16string(62, u'-'));
  return 1;
}
