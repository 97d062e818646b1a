// The members of the application object that the engine reads and writes. The desktop's
// application object derives from it, the worker holds one, tests make their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalogue_records.h"
#include "engine/loss_ledger.h"
#include "engine/scan/data_file_check.h"
#include "engine/scan/needed_pages.h"

class CSqlRecoveryTool;

struct AppState {
  // The current database and its files.
  CSqlRecoveryTool* m_pRecoveryTool = nullptr;
  std::vector<StructNDFFile> m_arrNdfFiles;  // entry 0 is the primary file
  std::u16string m_strDatabasePath;
  std::u16string m_strDatabaseFileName;
  std::u16string m_strDatabaseFolder;
  std::u16string m_strSelectedFileName;
  std::u16string m_strFileStreamFolder;
  std::u16string m_strDestinationFolder;
  std::u16string m_strSavedScanPath;
  uint8_t m_bIncludeDeleted = 0;
  uint8_t m_nScanMode = 1;  // 1 Standard Scan, 2 Advanced Scan

  // What the selected path is, as ReadServerVersion and the repair's open found it: a
  // data file, or why not (with the message shown and logged).
  DataFileCheck m_dataFileCheck;

  // Version and format.
  uint16_t m_nCurrentVersion = 0;
  uint16_t m_nCreatedVersion = 0;
  uint8_t m_nCatalogFormat = 0;  // 1 the 7.0/2000 readers, 2 the 2005-and-later ones
  uint8_t m_bVersion70 = 0;
  uint32_t m_bVersion2005 = 0;
  uint32_t m_bVersion2008 = 0;
  uint32_t m_bVersion2012 = 0;
  uint32_t m_bCreatedOn2000 = 0;
  uint32_t m_bCatalog2005Chosen = 0;
  uint32_t m_bTornPageDetection = 0;
  uint8_t m_bServerVersion2000 = 0;
  uint8_t m_bVersionChoiceCancelled = 0;
  uint32_t m_bRepairFailed = 0;
  uint8_t m_nPageLayoutMode = 0;  // 1 or 2 once surveyed
  std::u16string m_strServerVersion;
  std::u16string m_strCollationName;
  uint8_t m_bUnknownCollation = 0;
  uint8_t m_bHasFileStream = 0;
  std::u16string m_strVersionLabel;  // the version picked in the manual chooser, for the log

  // Reading state.
  uint8_t m_byTornBits[4] = {0, 0, 0, 0};
  uint32_t m_nColumnAllocUnitId = 0;
  std::atomic<uint32_t> m_bAbortTask{0};  // the running task's stop request, set by the UI
  uint32_t m_bCountingStopped = 0;
  // The header of the table's reference record that the deleted-record search keeps
  // between pages, for a page whose slot array is empty; the row drivers reset it.
  uint32_t m_dwRecordHeaderTemplate = 0;
  // The farthest page of each data file the reading needed (see NeededPages); a record
  // that any reader, on any thread, adds to.
  mutable NeededPages m_neededPages;
  // What the reading of this database lost: every verdict reads it (see LossLedger).
  mutable LossLedger m_losses;

  // Counters.
  std::atomic<int64_t> m_nRecordCount{0};
  std::atomic<int64_t> m_nDeletedRecordCount{0};  // records found outside slot arrays while counting
  uint32_t m_nTableCount = 0;
  uint32_t m_nDefaultCount = 0;
  uint32_t m_nRuleCount = 0;
  uint32_t m_nProcedureCount = 0;
  uint32_t m_nFunctionCount = 0;
  uint32_t m_nViewCount = 0;
  uint32_t m_nTriggerCount = 0;
  uint32_t m_nSequenceCount = 0;
  uint32_t m_nSynonymCount = 0;
  uint32_t m_nExtendedPropertyCount = 0;
  uint32_t m_nForeignKeyCount = 0;
  uint32_t m_nStatisticsCount = 0;

  // Messages: the text of the next message box and its caption kind.
  std::u16string m_strMessageText;
  int32_t m_nMessageKind = 0;

  // Saving into files: 2 CSV, 3 HTML, 4 XLS (1 is a server); the export folder.
  uint8_t m_nSaveFormat = 0;
  std::u16string m_strExportFolder;

  // Run state.
  char m_chTask = 0;
  std::atomic<uint32_t> m_bIdle{1};

  // ---- saving into a server (destination connection, table creation, row INSERTs) ----
  uint8_t m_nSavingOption = 1;  // 1 New Database, 2 Live Database
  uint8_t m_nSaveSpeed = 2;     // 1 Fast Saving (keys after the rows), 2 Standard Saving
  std::u16string m_strServer;   // as typed: a host, or host and instance joined by a backslash
  std::u16string m_strUserId;   // empty: the operating system's own login
  std::u16string m_strPassword; // never logged or shown
  std::u16string m_strLiveDatabase;
  std::u16string m_strNewDatabaseName;  // the database a New Database save created
  uint32_t m_bDefaultDataLocation = 1;  // 0: m_strDestinationFolder holds the new database's files
  // The ODBC driver and the options it needs besides server, database and login.
  std::u16string m_strOdbcDriver = u"FreeTDS";
  std::u16string m_strOdbcOptions = u"TDS_Version=7.4;ClientCharset=UTF-8";
  // Seconds the destination may take to accept a login and to answer a statement.
  uint32_t m_nLoginTimeoutSeconds = 30;
  uint32_t m_nQueryTimeoutSeconds = 900;
  // Display names of the tables to save; an entry whose table had to take another name on
  // a live database ends with "_$$dup" and a digit ("_$$dupA": no name was free).
  std::vector<std::u16string> m_arrSaveTables;
  uint8_t m_bTableCreated = 0;     // the last CREATE TABLE (or a retry of it) was accepted
  uint32_t m_bScriptPreview = 0;   // building one object's script: nothing is sent
  // Large binary values go to the server as files it reads itself (OPENROWSET BULK) instead
  // of hexadecimal literals; only for a server that sees this machine's temporary folder.
  uint8_t m_bLargeValuesThroughFiles = 0;

  // ---- the script pane ----------------------------------------------------------------
  // On entry to a preview the text of the selected tree node, on return the script of the
  // matching object (unchanged when none matched).
  std::u16string m_strScriptObject;
  int32_t m_nScriptKind = 0;  // the ScriptKind of the running TASK_SCRIPT_OBJECTS
};

// Copies what reading the database's rows takes from the application state: its files,
// versions, layout, collation facts and the reading options (scan mode, deleted records).
// No run state, counter or save setting: for a reader that works beside the running task
// with a state of its own.
void CopyReadingState(const AppState& from, AppState& to);

// What database selection sets for a chosen primary file: its path, name and folder. Every
// field read from or chosen for the previous database (file list, versions, collation, a
// manually chosen version, object counts) starts again; the options the user chose (scan
// mode, "Include Deleted Records", the save settings) stay.
void SelectDatabaseFile(AppState& app, const std::u16string& path);
