/*
 * Holds the shared plumbing of one database's recovery: it passes log lines, progress and the end
 * of a task to the event receiver, and empties the results before another read. Clear reaches the
 * numbered page lists through PageList, and ResetRecoveryResults adds the application's own file
 * list to what Clear empties. InsertColumn keeps a table's columns in id order.
 */
#include "engine/recovery_tool.h"

// The tool owns none of the three: `app` must outlive it, and a null `events` turns the
// notifications below into no-ops.
CSqlRecoveryTool::CSqlRecoveryTool(AppState& app, EngineEvents* events, Prompts* prompts)
    : m_hWndNotify(events), m_pPrompts(prompts), m_app(app) {}

CSqlRecoveryTool::~CSqlRecoveryTool() = default;

void CSqlRecoveryTool::LogLine(const std::u16string& text, bool continueLine) {
  if (m_hWndNotify) m_hWndNotify->LogLine(text, continueLine);
}

void CSqlRecoveryTool::ProgressStart(int64_t total) {
  if (m_hWndNotify) m_hWndNotify->ProgressStart(total);
}

void CSqlRecoveryTool::ProgressStep() {
  if (m_hWndNotify) m_hWndNotify->ProgressStep();
}

void CSqlRecoveryTool::ProgressEnd() {
  if (m_hWndNotify) m_hWndNotify->ProgressEnd();
}

void CSqlRecoveryTool::CounterReset() {
  if (m_hWndNotify) m_hWndNotify->CounterReset();
}

void CSqlRecoveryTool::PostTaskFinished() {
  if (m_hWndNotify) m_hWndNotify->TaskFinished();
}

// The abort flag is not reset here, so a caller that sees true should return without checking
// again, or TaskFinished is sent twice.
bool CSqlRecoveryTool::StopRequested() {
  if (!m_app.m_bAbortTask.load()) return false;
  PostTaskFinished();
  return true;
}

// The position in this array is the list number given in the header, so both must keep the same
// order. `index` must lie in 0 to 17.
std::vector<StructFilePages>& CSqlRecoveryTool::PageList(int index) {
  std::vector<StructFilePages>* lists[kPageListCount] = {
      &m_arrPropertyPages, &m_arrPropertyPagesAlt, &m_arrObjectPages, &m_arrTypePages,
      &m_arrColumnPages, &m_arrIndexColumnPages, &m_arrForeignKeyPages2000, &m_arrObjectValuePages,
      &m_arrRowsetColumnPages, &m_arrRowsetPages, &m_arrAllocUnitPages, &m_arrHobtColumnPages,
      &m_arrIndexPages, &m_arrPages2000Id10, &m_arrFileListPages, &m_arrSchemaPages,
      &m_arrPrincipalPages, &m_arrObjectRefPages};
  return *lists[index];
}

const std::vector<StructFilePages>& CSqlRecoveryTool::PageList(int index) const {
  return const_cast<CSqlRecoveryTool*>(this)->PageList(index);
}

void CSqlRecoveryTool::Clear() {
  for (int i = 0; i < kPageListCount; ++i) PageList(i).clear();
  m_arrDeletedTablePages.clear();
  m_arrAllTablePages.clear();
  m_mapFileStreamFolders.clear();
  m_arrCheckCons.clear();
  m_arrFkey.clear();
  m_arrFkey2005.clear();
  m_arrForeignKeyStatements.clear();
  m_arrForeignKeys.clear();
  m_mapCreatedTables.clear();
  m_arrNdfFileInfo.clear();
  m_arrLobBuffer.clear();
  m_arrVarColumnOffsets.clear();
  m_arrVarColumnLengths.clear();
  m_arrVarColumnFlags.clear();
  m_arrLobPageOffsets.clear();
  m_arrLobSlots.clear();
  m_arrLobFileIds.clear();
  m_arrCompressionAnchor.clear();
  m_arrCompressionDictionary.clear();
  m_arrDeletedRecordOffsets.clear();
  m_arrSlotOffsets.clear();

  // Points to a record of m_pTables, so it is dropped before those records are destroyed.
  m_pCurrentTable = nullptr;
  m_pTables.clear();
  m_pProcedures.clear();
  m_pFunctions.clear();
  m_pDefaults.clear();
  m_pViews.clear();
  m_pRules.clear();
  m_pTriggers.clear();
  m_pSequences.clear();
  m_pUserTypes.clear();
  m_pSchemas.clear();
  m_pRoles.clear();
  m_pSynonyms.clear();
  m_pModuleTexts.clear();
  m_pAllocUnits.clear();
  m_pAllocUnitsAlt.clear();
  m_arrScannedIamPages.clear();
  m_setCatalogueUnits.clear();
  m_setUnreadableRecords.clear();
  m_pExtProperties.clear();
  m_pViewColumns.clear();
  m_pFuncParameters.clear();
  m_pProcParameters.clear();
  m_pKeyNames.clear();
  m_pPkObjects.clear();
  m_pUqObjects.clear();
  m_pSequenceValues.clear();
  m_pSynonymTargets.clear();
  m_pIndexRows.clear();
  m_pStatistics.clear();
  m_pValueTexts.clear();
  m_openFiles.clear();
}

// m_arrNdfFiles belongs to the application, out of Clear's reach. With no current tool it is left
// as it is.
int ResetRecoveryResults(AppState& app) {
  if (!app.m_pRecoveryTool) return 0;
  app.m_arrNdfFiles.clear();
  app.m_pRecoveryTool->Clear();
  return 1;
}

// The new record still has its default id: the caller must set m_nColumnId, or later insertions
// compare against a wrong value. With ids 1, 2 and 4, inserting for id 2 places the record between
// the old 2 and 4.
StructColumnInfo& StructTableInfo::InsertColumn(uint16_t columnId) {
  // After the last column whose id is less than or equal: equal ids keep insertion order.
  auto insertAt = m_pColumns.begin();
  while (insertAt != m_pColumns.end() && insertAt->m_nColumnId <= columnId) ++insertAt;
  StructColumnInfo& column = m_pColumns.InsertBefore(insertAt);
  m_pColumnCursor = &column;
  return column;
}
