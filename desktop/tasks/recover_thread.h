// The task thread: every long piece of work of the desktop program runs here, one task
// at a time, so that the main window stays responsive. It talks to the window only
// through DesktopEvents and asks its questions through Prompts.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/tasks/desktop_events.h"
#include "engine/recovery_tool.h"
#include "engine/rows/grid_rows.h"

constexpr char TASK_REPAIR = '1';
constexpr char TASK_SAVE = '2';
constexpr char TASK_LOAD_ROWS = '3';
constexpr char TASK_SAVE_SCHEMA = '4';
constexpr char TASK_SCRIPT_OBJECTS = '5';

// The run state of the desktop's tasks beyond what the engine reads.
struct TaskState {
  uint32_t m_bScanLoaded = 0;        // the catalogue came from the saved scan
  uint32_t m_bTreeReady = 0;         // the tree is complete
  uint32_t m_bRepairCompleted = 0;   // the repair ended without a stop: show its summary
  std::vector<std::u16string> m_arrTreeTables;  // table names in tree order
  std::u16string m_strDeletedTwinBase;
  // The saved scan could not be written (reported in the log and the closing message).
  uint32_t m_bScanSaveFailed = 0;
  // A database file held fewer bytes than when it was opened while the last task that
  // read rows read it (cut or replaced under it): what it shows or wrote is not all.
  uint32_t m_bFileChangedWhileRead = 0;
  // A data file of the database is cut short (pages its header counts or its allocation
  // pages mark used are missing), or the last task that read rows met a page named beyond
  // the end of such a file: the rows of what the file lost are missing.
  uint32_t m_bFileCutShort = 0;
  // The damage is a lost boot page: the closing notice of the repair says so and what stood
  // in for it; empty otherwise.
  std::u16string m_strBootPageWarning;

  // Saving into files: the chosen tables' display names (the row is the table's row in
  // the save lists) and whether the last save ran to its end.
  std::vector<std::u16string> m_arrSaveTables;
  uint32_t m_bSaving = 0;
  uint32_t m_bSaveCompleted = 0;
  // The tables of the last save into files that were not saved, with the reason; the
  // table a stop cut short (its parts were removed), empty when none was.
  struct FailedTable {
    std::u16string name;
    std::u16string reason;
  };
  std::vector<FailedTable> m_arrFailedSaveTables;
  std::u16string m_strStoppedSaveTable;
  // Of those, and of the table the stop cut short, the tables some of whose files could
  // not be removed; the log names the files and the folder.
  std::vector<std::u16string> m_arrTablesWithFilesLeft;
  // The tables of the last save into files whose parts were all written.
  std::vector<std::u16string> m_arrSavedTables;
};

// What a task works on, given when it starts: the table of TASK_LOAD_ROWS (its place in
// the tool's table list), the object of TASK_SCRIPT_OBJECTS (its ScriptKind and the node
// text that names it).
struct TaskRequest {
  int tableIndex = 0;
  int scriptKind = 0;
  std::u16string object;
  // TASK_LOAD_ROWS for a grid that decodes the rows it shows: the walk only notes here the
  // pages that give rows. Without it the rows are sent one by one (GridRow).
  std::shared_ptr<GridRowIndex> gridIndex;
};

// Sends the catalogue to the tree: root and categories, tables with their folders,
// programmable objects. Every node carries its texts.
void PublishTreeItems(CSqlRecoveryTool& tool, DesktopEvents& events, const TaskState& state);

// The script pane's whole text for what a preview left in the exchange field: the pane's
// heading, then the script, or the node's own text when nothing matched, checked as every
// script is where it is set (scripts::ShowInPane). What the window shows, and what probe
// script prints.
std::u16string ScriptPaneText(std::u16string_view script);

// Why a selected file cannot be repaired, found before anything is logged: it is missing,
// it is not a SQL Server data file (no file header), or nothing is wrong. A missing file
// leaves nothing behind (no log file beside it).
enum class DatabaseFileProblem { kNone, kMissing, kNotADataFile };
struct DatabaseFileCheck {
  DatabaseFileProblem problem = DatabaseFileProblem::kNone;
  std::u16string message;  // for the message box; empty when nothing is wrong
};
// Reads the boot page into the application state (versions, collation). The file's end is
// the tool's to judge (SayDataFileEnds).
DatabaseFileCheck CheckDatabaseFile(CSqlRecoveryTool& tool);

class CRecoverThread {
 public:
  CRecoverThread(CSqlRecoveryTool& tool, DesktopEvents& events, Prompts& prompts, TaskState& state);
  ~CRecoverThread();
  CRecoverThread(const CRecoverThread&) = delete;
  CRecoverThread& operator=(const CRecoverThread&) = delete;

  // Starts `task` on the thread (the caller has checked that no task runs); the end of
  // every task is one TaskFinished.
  void Start(char task, TaskRequest request = {});
  // Waits for the task to end (the window keeps dispatching its own messages meanwhile).
  void Join();
  bool Running() const { return running_.load(); }
  // The task on the calling thread (tests, the worker).
  void Run(char task, const TaskRequest& request = {});

 private:
  void Repair();
  void LoadRows(const TaskRequest& request);
  void Save();
  // After the tables of a save into a server: the other objects, then the connection closes.
  void SaveSchema();
  // The script of the requested object for the pane, sent with ScriptReady.
  void ScriptObjects(const TaskRequest& request);
  // The row driver of the table by catalogue format, kind and scan mode.
  void RunRowDriver(StructTableInfo& table, uint8_t mode);
  // The deleted-record line of a counted table; a fresh count gives a table of kind 0 its
  // deleted-rows twin and has the tree refilled.
  void LogDeletedRecords(StructTableInfo& table, const std::u16string& treeName, bool resumed, int64_t deleted);
  void CountTables(bool resumed);
  // Writes the saved scan and beside it what the reading of the catalogue lost; false when
  // either could not be written (the log says which).
  bool SaveScan(const std::vector<Loss>& findings);
  // The ends of the data files (only the cuts the header or maps show, before the
  // catalogue), each file once: every line to the log, each cut to the ledger.
  void SayFileEnds(bool cutsOnly);
  void Log(const std::u16string& text, bool continueLine = false);
  bool Stopped() const;

  CSqlRecoveryTool& tool_;
  AppState& app_;
  DesktopEvents& events_;
  Prompts& prompts_;
  TaskState& state_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

// The local time as the log writes it: "%A, %B %d, %Y, %I:%M:%S %p".
std::u16string LogTime();

// What the log and the closing notice say when a database file changed while a task read
// it (the log has the file and the page where it ended).
std::u16string FileChangedNotice();
// What the log and the closing notices say when a database file is shorter than its
// database says (the log names the file and the pages).
std::u16string FileCutShortNotice();
// What the log and the message say when no catalogue could be read from a file cut short.
std::u16string CatalogueLostToCutNotice();
// What the log and the message say when the version chooser was closed without a version:
// nothing of the database was read (the message adds that a version is to be chosen).
std::u16string VersionNotChosenNotice();
// What the closing notice of a repair says of a lost boot page and the defaults that
// stood in for it.
std::u16string LostBootPageNotice();
