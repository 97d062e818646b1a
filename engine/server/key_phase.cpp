// The key phase of Fast Saving: once every chosen table is filled, its primary key, XML
// indexes, indexes and unique constraints are added, one writer per kind, each keeping the
// statements the server refused in a file of its own. A table is addressed by the name the
// save created it under; a table the save did not create gets none of them.
#include "engine/recovery_tool.h"
#include "engine/scripts/definition_check.h"
#include "engine/scripts/script_run.h"
#include "engine/server/key_statements.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"

namespace {

// One writer's run over the save list: its file, progress and stop test.
class KeyPhaseRun {
 public:
  KeyPhaseRun(CSqlRecoveryTool& tool, std::u16string_view fileName) : tool_(tool) {
    file_.Create(tool.m_strOutputFolder, fileName);
    tool_.App().m_nRecordCount = 0;
    tool_.ProgressStart(static_cast<int64_t>(tool_.App().m_arrSaveTables.size()));
  }

  // Calls `write` with each chosen table that the save created, its name and suffix as
  // created; false when a stop request ended the run.
  template <class Write>
  bool ForEachTable(Write write) {
    AppState& app = tool_.App();
    for (size_t i = 0; i < app.m_arrSaveTables.size(); ++i) {
      const StructTableInfo* table = FindSaveTable(tool_.m_pTables, SaveEntryTableName(app.m_arrSaveTables[i]));
      if (!table) continue;
      if (std::optional<std::u16string> suffix = tool_.CreatedTableSuffix(*table))
        write(*table, NameWithSuffix(table->m_strName, *suffix), *suffix);
      if (tool_.StopRequested()) return false;
      tool_.ProgressStep();
    }
    tool_.ProgressEnd();
    return true;
  }

  // Sends a statement; a refusal is kept unless the object is there already.
  bool Send(const std::u16string& statement) {
    if (statement.empty()) return false;
    std::u16string error;
    if (tool_.SendStatement(statement, &error)) return true;
    if (!scripts::SaysAlreadyExists(error)) file_.Keep(statement);
    return false;
  }

  // A statement the check keeps from the server: logged with `what`, which names it, and
  // kept with the reason, as comments only.
  void NotSent(const std::u16string& what, const std::u16string& reason, const std::u16string& statement) {
    tool_.LogLine(what + u" not sent: " + reason + u".");
    file_.Keep(scripts::NotSentScript(reason, statement));
  }

 private:
  CSqlRecoveryTool& tool_;
  scripts::FailedStatementFile file_;
};

void WritePrimaryKeys(CSqlRecoveryTool& tool, bool layout2005) {
  KeyPhaseRun run(tool, u"PrimaryKey.txt");
  run.ForEachTable([&](const StructTableInfo& table, const std::u16string& name, const std::u16string& suffix) {
    if (IsDeletedRowsTwin(table)) return;
    if (run.Send(keys::PrimaryKeyStatement(table, name, suffix, layout2005))) ++tool.App().m_nRecordCount;
  });
}

void WriteIndexes(CSqlRecoveryTool& tool, bool layout2005) {
  KeyPhaseRun run(tool, u"Index.txt");
  run.ForEachTable([&](const StructTableInfo& table, const std::u16string& name, const std::u16string&) {
    for (const auto& index : table.m_listIndexes) {
      if (index->m_arrColumns.empty() || (index->m_bUnique && IsDeletedRowsTwin(table))) continue;
      auto [statement, problem] = keys::CheckIndexStatement(tool.m_pValueTexts, table, *index, name, layout2005);
      if (!problem.empty())
        run.NotSent(u"Index " + QuoteName(index->m_strName) + u" of " + name, problem, statement);
      else
        run.Send(statement);
    }
  });
}

void WriteUniqueKeys(CSqlRecoveryTool& tool, bool layout2005) {
  KeyPhaseRun run(tool, u"UniqueKey.txt");
  run.ForEachTable([&](const StructTableInfo& table, const std::u16string& name, const std::u16string& suffix) {
    if (IsDeletedRowsTwin(table)) return;
    for (const auto& key : table.m_listUniqueKeys)
      if (!key->m_arrColumns.empty()) run.Send(keys::UniqueKeyStatement(table, *key, name, suffix, layout2005));
  });
}

}  // namespace

void CSqlRecoveryTool::WritePrimaryKeyScripts2000(ScriptMode) { WritePrimaryKeys(*this, false); }
void CSqlRecoveryTool::WriteIndexScripts2000(ScriptMode) { WriteIndexes(*this, false); }
void CSqlRecoveryTool::WriteUniqueKeyScripts2000(ScriptMode) { WriteUniqueKeys(*this, false); }
void CSqlRecoveryTool::WritePrimaryKeyScripts2005(ScriptMode) { WritePrimaryKeys(*this, true); }
void CSqlRecoveryTool::WriteIndexScripts2005(ScriptMode) { WriteIndexes(*this, true); }
void CSqlRecoveryTool::WriteUniqueKeyScripts2005(ScriptMode) { WriteUniqueKeys(*this, true); }

void CSqlRecoveryTool::WriteXmlIndexScripts(ScriptMode) {
  KeyPhaseRun run(*this, u"XMLPrimaryKey.txt");
  run.ForEachTable([&](const StructTableInfo& table, const std::u16string& name, const std::u16string&) {
    for (const std::u16string& statement : keys::XmlIndexStatements(table, name)) run.Send(statement);
  });
}
