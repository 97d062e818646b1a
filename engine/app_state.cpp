#include "engine/app_state.h"

#include "platform/file.h"

void SelectDatabaseFile(AppState& app, const std::u16string& path) {
  app.m_strDatabasePath = path;
  app.m_strDatabaseFileName = platform::FileNameOf(path);
  app.m_strSelectedFileName = app.m_strDatabaseFileName;
  app.m_strDatabaseFolder = platform::FolderOf(path);
  app.m_arrNdfFiles.clear();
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
