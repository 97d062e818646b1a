/*
 * Starts the application state afresh for a newly chosen database, and copies the part that a
 * second reader needs into a state of its own. Both functions work member by member on AppState,
 * so a field added there is neither reset nor copied until it is named here.
 */
#include "engine/app_state.h"

#include "platform/file.h"

void SelectDatabaseFile(AppState& app, const std::u16string& path) {
  app.m_strDatabasePath = path;
  app.m_strDatabaseFileName = platform::FileNameOf(path);
  app.m_strSelectedFileName = app.m_strDatabaseFileName;
  app.m_strDatabaseFolder = platform::FolderOf(path);
  app.m_arrNdfFiles.clear();
  app.m_neededPages.Clear();
  // Verdicts read the ledger, so losses left from the previous file would count against the new
  // one.
  app.m_losses.Clear();
  // What was read from or chosen for the previous file: its versions, layout, collation,
  // the manually chosen version and the counts of its objects.
  app.m_nCurrentVersion = app.m_nCreatedVersion = 0;
  app.m_nCatalogFormat = 0;
  app.m_bVersion70 = 0;
  app.m_bVersion2005 = app.m_bVersion2008 = app.m_bVersion2012 = 0;
  app.m_bCreatedOn2000 = app.m_bCatalog2005Chosen = 0;
  app.m_bTornPageDetection = 0;
  app.m_bServerVersion2000 = 0;
  app.m_bVersionChoiceCancelled = 0;
  app.m_bRepairFailed = 0;
  // 0 stands for not surveyed yet; a survey leaves 1 or 2.
  app.m_nPageLayoutMode = 0;
  app.m_strServerVersion.clear();
  app.m_strCollationName.clear();
  app.m_bUnknownCollation = 0;
  app.m_bHasFileStream = 0;
  app.m_strVersionLabel.clear();
  for (uint8_t& bits : app.m_byTornBits) bits = 0;
  app.m_nColumnAllocUnitId = 0;
  app.m_bCountingStopped = 0;
  app.m_nRecordCount = 0;
  app.m_nDeletedRecordCount = 0;
  app.m_nTableCount = app.m_nDefaultCount = app.m_nRuleCount = app.m_nProcedureCount = 0;
  app.m_nFunctionCount = app.m_nViewCount = app.m_nTriggerCount = app.m_nSequenceCount = 0;
  app.m_nSynonymCount = app.m_nExtendedPropertyCount = app.m_nForeignKeyCount = app.m_nStatisticsCount = 0;
  app.m_arrSaveTables.clear();
  app.m_strScriptObject.clear();
  app.m_nScriptKind = 0;
}

// A whole-object assignment is not possible, since the std::atomic members cannot be copied. The
// stop request, the needed pages and the losses of `to` stay as they were. Nothing is locked here,
// so no other thread may write these fields of `from` meanwhile.
void CopyReadingState(const AppState& from, AppState& to) {
  to.m_arrNdfFiles = from.m_arrNdfFiles;
  to.m_strDatabasePath = from.m_strDatabasePath;
  to.m_strDatabaseFileName = from.m_strDatabaseFileName;
  to.m_strDatabaseFolder = from.m_strDatabaseFolder;
  to.m_strSelectedFileName = from.m_strSelectedFileName;
  to.m_strFileStreamFolder = from.m_strFileStreamFolder;
  to.m_bIncludeDeleted = from.m_bIncludeDeleted;
  to.m_nScanMode = from.m_nScanMode;
  to.m_nCurrentVersion = from.m_nCurrentVersion;
  to.m_nCreatedVersion = from.m_nCreatedVersion;
  to.m_nCatalogFormat = from.m_nCatalogFormat;
  to.m_bVersion70 = from.m_bVersion70;
  to.m_bVersion2005 = from.m_bVersion2005;
  to.m_bVersion2008 = from.m_bVersion2008;
  to.m_bVersion2012 = from.m_bVersion2012;
  to.m_bCreatedOn2000 = from.m_bCreatedOn2000;
  to.m_bCatalog2005Chosen = from.m_bCatalog2005Chosen;
  to.m_bTornPageDetection = from.m_bTornPageDetection;
  to.m_bServerVersion2000 = from.m_bServerVersion2000;
  to.m_nPageLayoutMode = from.m_nPageLayoutMode;
  to.m_strServerVersion = from.m_strServerVersion;
  to.m_strCollationName = from.m_strCollationName;
  to.m_bUnknownCollation = from.m_bUnknownCollation;
  to.m_bHasFileStream = from.m_bHasFileStream;
  // sizeof equals the element count only because the elements are single bytes.
  for (size_t i = 0; i < sizeof to.m_byTornBits; ++i) to.m_byTornBits[i] = from.m_byTornBits[i];
  to.m_nColumnAllocUnitId = from.m_nColumnAllocUnitId;
}
