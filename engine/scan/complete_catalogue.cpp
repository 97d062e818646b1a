// The readers that follow the catalogue read, once for every caller: what the probe
// prints is what the repair builds.
#include "engine/recovery_tool.h"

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
  return stopped() ? 0 : 1;
}
