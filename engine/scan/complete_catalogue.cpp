// The readers that follow the catalogue read, once for every caller: what the probe
// prints is what the repair builds.
#include "engine/recovery_tool.h"
#include "engine/values/quoting.h"

namespace {

// The names that statements write with their line breaks written out (SentName): each is
// logged once, so that the user knows the name under which the save creates the object.
void LogNamesWithLineBreaks(CSqlRecoveryTool& tool) {
  auto log = [&](const std::u16string& where, const std::u16string& what, const std::u16string& name) {
    if (!HoldsLineBreak(name)) return;
    tool.LogLine(where + what + SentName(name) +
                 u" holds a line break: statements write each as _xHHHH_ (its code in hex), and the save names it so.");
  };
  for (const StructTableInfo& table : tool.m_pTables) {
    log(u"", u"The name of table ", table.m_strDisplayName);
    const std::u16string where = u"Table " + SentName(table.m_strDisplayName) + u": ";
    for (const StructColumnInfo& column : table.m_pColumns) log(where, u"the name of column ", column.m_strName);
    log(where, u"the name of the primary key ", table.m_strPkName.empty() ? table.m_strPkName2000 : table.m_strPkName);
    for (const auto& index : table.m_listIndexes)
      if (index) log(where, u"the name of index ", index->m_strName);
    for (const auto& key : table.m_listUniqueKeys)
      if (key) log(where, u"the name of unique key ", key->m_strName);
  }
  for (const structFkey& key : tool.m_arrFkey) log(u"", u"The name of foreign key ", key.m_strName);
  for (const structCheckCons& check : tool.m_arrCheckCons) log(u"", u"The name of check constraint ", check.m_strName);
  for (const StructDefaultInfo& def : tool.m_pDefaults) log(u"", u"The name of default ", def.m_strName);
  for (const StructRuleInfo& rule : tool.m_pRules) log(u"", u"The name of rule ", rule.m_strName);
  for (const StructUserType& type : tool.m_pUserTypes) log(u"", u"The name of type ", type.m_strName);
}

}  // namespace

int CSqlRecoveryTool::CompleteCatalogue() {
  auto stopped = [this] { return m_app.m_bAbortTask.load() != 0; };
  ComputeColumnLayout();
  if (stopped()) return 0;
  // With no object named, the type writer only reads the type rows (the user types) and
  // the check-constraint builder collects every constraint into its table.
  m_app.m_strScriptObject.clear();
  if (m_app.m_bVersion2005)
    WriteTypeScripts2005(SCRIPT_MODE_PREVIEW);
  else
    WriteTypeScripts2000(SCRIPT_MODE_PREVIEW);
  if (stopped()) return 0;
  ReadExtendedPropertyRows();
  ReadExtendedPropertyRowsAlt();
  if (stopped()) return 0;
  if (m_app.m_bVersion2005 || m_app.m_bVersion2008) {
    ReadIndexRows();
    if (stopped()) return 0;
    ReadKeyRows();
    if (stopped()) return 0;
    // The statistics objects' columns: the tree's Statistics folders and their scripts.
    if (m_app.m_nStatisticsCount != 0) ReadStatisticsRows();
    if (stopped()) return 0;
    // Built once and kept with the saved scan for the save.
    BuildForeignKeyScripts2005();
  } else {
    BuildForeignKeyScripts2000();
    if (stopped()) return 0;
    // The 7.0/2000 layout keeps its indexes and unique constraints in the index rows.
    ReadIndexRows2000();
  }
  if (stopped()) return 0;
  // After the index rows: filters belong to indexes.
  ReadModuleText();
  if (stopped()) return 0;
  // Collected into the tables, which the saved scan keeps for the save.
  BuildCheckConstraintScripts();
  LogNamesWithLineBreaks(*this);
  return stopped() ? 0 : 1;
}
