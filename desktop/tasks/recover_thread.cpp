#include "desktop/tasks/recover_thread.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <filesystem>
#include <system_error>

#include "desktop/tasks/repair_notice.h"
#include "engine/rows/export_parts.h"
#include "engine/scan/database_file_ends.h"
#include "engine/scan/boot_page.h"
#include "engine/scan/file_header.h"
#include "engine/scan/page.h"
#include "engine/scan/saved_scan_file.h"
#include "engine/scan/scan_findings.h"
#include "engine/rows/row_values.h"
#include "engine/scripts/definition_check.h"
#include "platform/text.h"

namespace {

const std::u16string kSeparator(62, u'-');

bool EndsWithDelete(const std::u16string& name) {
  return name.size() >= 8 && name.compare(name.size() - 8, 8, u"(delete)") == 0;
}

// The engine's lines while it reads the catalogue, passed on to the window, watching
// whether the last one is a step that waits for its "Completed" on the same line.
class StepWatch : public EngineEvents {
 public:
  explicit StepWatch(CSqlRecoveryTool& tool) : tool_(tool), window_(*tool.m_hWndNotify) { tool_.m_hWndNotify = this; }
  ~StepWatch() override { tool_.m_hWndNotify = &window_; }
  StepWatch(const StepWatch&) = delete;
  StepWatch& operator=(const StepWatch&) = delete;

  void ProgressStart(int64_t total) override { window_.ProgressStart(total); }
  void ProgressStep() override { window_.ProgressStep(); }
  void ProgressEnd() override { window_.ProgressEnd(); }
  void CounterReset() override { window_.CounterReset(); }
  void TaskFinished() override { window_.TaskFinished(); }
  void GridRow(const std::vector<std::u16string>& values, bool restart) override { window_.GridRow(values, restart); }
  void LogLine(const std::u16string& text, bool continueLine) override {
    window_.LogLine(text, continueLine);
    if (!continueLine) stepOpen_ = text.empty() || text.ends_with(u"... ");
  }
  bool StepOpen() const { return stepOpen_; }

 private:
  CSqlRecoveryTool& tool_;
  EngineEvents& window_;
  bool stepOpen_ = false;
};

}  // namespace

std::u16string LogTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  std::strftime(buffer, sizeof buffer, "%A, %B %d, %Y, %I:%M:%S %p", &local);
  return text::Utf8ToUtf16(buffer);
}

std::u16string FileChangedNotice() {
  return u"The database file changed while it was read: it ended before the size it had when it was opened, so "
         u"the rows of its pages from there on were not read (the log names the file and the page). Copy the "
         u"database file again while nothing writes to it, and repair the copy.";
}

std::u16string FileCutShortNotice() {
  return u"The database file is cut short: it holds fewer pages than its database says, so the rows of the pages it "
         u"lost are missing (the log names the file and where it ends). Copy the whole database file again, if it "
         u"can be had, and repair the copy.";
}

std::u16string CatalogueLostToCutNotice() {
  return u"No catalogue could be read from what the file still holds: its catalogue pages are likely among those "
         u"missing. Copy the whole database file again (from the original disk or a backup) and repair the copy.";
}

std::u16string VersionNotChosenNotice() {
  return u"No database version was chosen, so the database was not read.";
}

std::u16string LostBootPageNotice() {
  return u"The boot page (page 9) of the database is damaged, so the database version could not be read from it. " +
         std::u16string(kLostBootPageStandIns);
}

void PublishTreeItems(CSqlRecoveryTool& tool, DesktopEvents& events, const TaskState& state) {
  AppState& app = tool.App();
  app.m_nRecordCount = 0;
  tool.ProgressStart(app.m_nTableCount + app.m_nDefaultCount + app.m_nRuleCount + app.m_nProcedureCount +
                     app.m_nFunctionCount + app.m_nViewCount + app.m_nTriggerCount + app.m_nSequenceCount +
                     app.m_nSynonymCount);
  auto step = [&] {
    ++app.m_nRecordCount;
    tool.ProgressStep();
  };
  auto send = [&](int kind, const std::u16string& name) {
    TreeNode node;
    node.kind = kind;
    node.name = name;
    events.TreeItem(node);
  };
  send(TREE_ITEM_RESET, app.m_strDatabasePath);
  int index = 0;
  for (const StructTableInfo& table : tool.m_pTables) {
    int place = index++;
    // A loaded scan keeps its twins; they show only when deleted records are wanted.
    if (state.m_bScanLoaded && !app.m_bIncludeDeleted && EndsWithDelete(table.m_strDisplayName)) continue;
    events.TreeItem(TableTreeNode(tool, table, place));
    step();
  }
  auto qualified = [&](int kind, auto& list) {
    for (auto& object : list) {
      send(kind, object.m_strSchema + u"." + object.m_strName);
      step();
    }
  };
  qualified(TREE_ITEM_PROCEDURE, tool.m_pProcedures);
  qualified(TREE_ITEM_FUNCTION, tool.m_pFunctions);
  qualified(TREE_ITEM_VIEW, tool.m_pViews);
  qualified(TREE_ITEM_SYNONYM, tool.m_pSynonyms);
  qualified(TREE_ITEM_TRIGGER, tool.m_pTriggers);
  qualified(TREE_ITEM_SEQUENCE, tool.m_pSequences);
  bool later = app.m_bVersion2005 || app.m_bVersion2008;
  for (const StructDefaultInfo& d : tool.m_pDefaults) {
    // Free-standing defaults only: a column's declared default is shown with its table.
    if ((later && d.m_nStatusHigh == 0) || (!later && d.m_nStatusHigh == 64)) {
      send(TREE_ITEM_DEFAULT, d.m_strName);
      step();
    }
  }
  for (const StructRuleInfo& r : tool.m_pRules) {
    send(TREE_ITEM_RULE, r.m_strName);
    step();
  }
  for (const StructUserType& t : tool.m_pUserTypes)
    if (!text::EqualsNoCase(t.m_strName, u"sysname")) send(TREE_ITEM_DATA_TYPE, t.m_strName);
  send(TREE_ITEM_COLLECT_TABLES, u"");
  send(TREE_ITEM_DONE, u"");
  tool.ProgressEnd();
}

std::u16string ScriptPaneText(std::u16string_view script) {
  // A writer's script passed the gate where it was set; the node's own text, shown when
  // nothing matched, passes it here (a second pass changes nothing).
  return u"-- DDL script for selected item \n\n" + scripts::KeptForBatchTools(script);
}

DatabaseFileCheck CheckDatabaseFile(CSqlRecoveryTool& tool) {
  AppState& app = tool.App();
  DatabaseFileCheck check;
  const std::u16string& path = app.m_strDatabasePath;
  std::error_code error;
  std::filesystem::path file(text::Utf16ToUtf8(path));
  if (!std::filesystem::exists(file, error)) {
    check.problem = DatabaseFileProblem::kMissing;
    check.message = u"The file " + path + u" does not exist.\n\nIt may have been moved, renamed or deleted. Select "
                    u"the database file again.";
    return check;
  }
  platform::ReadOnlyFile opened(path);
  int64_t size = opened.IsOpen() ? opened.Size() : -1;
  if (!tool.ReadServerVersion(path)) {
    check.problem = DatabaseFileProblem::kNotADataFile;
    // The engine's look at the file says what it is (zeros, text, cut before its boot page,
    // damaged at page 9, a named pipe).
    const DataFileCheck& found = app.m_dataFileCheck;
    if (!found.IsDataFile() && found.kind != DataFileKind::kMissing && !found.message.empty())
      check.message = found.message;
    else if (size == 0)
      check.message = u"The file " + path + u" is empty: it is not a SQL Server data file.";
    else if (size > 0 && size < kBootPageOffset + static_cast<int64_t>(kPageSize))
      check.message = u"The file " + path + u" is not a SQL Server data file, or it is cut short: it holds " +
                      text::Format("%lld", static_cast<long long>(size)) +
                      u" bytes, too few for the header of a data file.";
    else
      check.message = u"The file " + path + u" is not a SQL Server data file: it holds no database file header.";
    return check;
  }
  return check;
}

CRecoverThread::CRecoverThread(CSqlRecoveryTool& tool, DesktopEvents& events, Prompts& prompts, TaskState& state)
    : tool_(tool), app_(tool.App()), events_(events), prompts_(prompts), state_(state) {}

CRecoverThread::~CRecoverThread() { Join(); }

void CRecoverThread::Start(char task, TaskRequest request) {
  Join();
  app_.m_bIdle = 0;
  app_.m_bAbortTask = 0;
  running_ = true;
  thread_ = std::thread([this, task, request = std::move(request)] { Run(task, request); });
}

void CRecoverThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void CRecoverThread::Run(char task, const TaskRequest& request) {
  app_.m_chTask = task;
  tool_.m_hWndNotify = &events_;
  tool_.m_pPrompts = &prompts_;
  // A task that reads rows tells whether a database file changed under it.
  const bool readsRows = task == TASK_REPAIR || task == TASK_LOAD_ROWS || task == TASK_SAVE;
  if (readsRows) {
    tool_.m_strFileCut.clear();
    tool_.m_bFileCutLostRows = false;
    tool_.m_strPageBeyondEnd.clear();
  }
  if (!Stopped()) {
    switch (task) {
      case TASK_REPAIR: Repair(); break;
      case TASK_LOAD_ROWS: LoadRows(request); break;
      case TASK_SAVE: Save(); break;
      case TASK_SCRIPT_OBJECTS: ScriptObjects(request); break;
      case TASK_SAVE_SCHEMA: SaveSchema(); break;
      default: break;
    }
  }
  if (readsRows) {
    state_.m_bFileChangedWhileRead = tool_.m_strFileCut.empty() ? 0 : 1;
    if (state_.m_bFileChangedWhileRead) {
      Log(FileChangedNotice());
      app_.m_losses.Record({LossKind::kFileChanged, u"", u"", -1, FileChangedNotice()});
    }
    // The rows may have needed pages past a file's end that the catalogue did not name:
    // the files' ends are judged again, and what is cut is recorded.
    RecordDataFileEnds(tool_);
    const std::vector<Loss> losses = app_.m_losses.All();
    bool cutShort = std::any_of(losses.begin(), losses.end(), [](const Loss& loss) {
      return loss.kind == LossKind::kFileCut || loss.kind == LossKind::kTablePagesCut;
    });
    state_.m_bFileCutShort = cutShort && !state_.m_bFileChangedWhileRead ? 1 : 0;
    // The repair said it when it opened the file; a grid's rows say it when they lost pages.
    if (state_.m_bFileCutShort && (task == TASK_SAVE || !tool_.m_strPageBeyondEnd.empty())) Log(FileCutShortNotice());
  }
  running_ = false;
  events_.TaskFinished();
}

bool CRecoverThread::Stopped() const { return app_.m_bAbortTask.load() != 0; }

void CRecoverThread::Log(const std::u16string& line, bool continueLine) { events_.LogLine(line, continueLine); }

void CRecoverThread::RunRowDriver(StructTableInfo& table, uint8_t mode) { tool_.RunRowDriver(table, mode); }

void CRecoverThread::LoadRows(const TaskRequest& request) {
  auto it = tool_.m_pTables.begin();
  for (int i = 0; i < request.tableIndex && it != tool_.m_pTables.end(); ++i, ++it)
    if (Stopped()) return;
  if (it == tool_.m_pTables.end()) return;
  tool_.m_pGridIndex = request.gridIndex.get();
  RunRowDriver(*it, ROW_MODE_PREVIEW);
  tool_.m_pGridIndex = nullptr;
}

void CRecoverThread::ScriptObjects(const TaskRequest& request) {
  // The engine's writers take the object's name and leave its script in one field of the
  // application state; it is filled and emptied here, on the task thread, only.
  app_.m_bScriptPreview = 1;
  app_.m_nScriptKind = request.scriptKind;
  app_.m_strScriptObject = request.object;
  bool later = app_.m_bVersion2005 || app_.m_bVersion2008;
  switch (request.scriptKind) {
    case SCRIPT_KIND_VIEWS: tool_.WriteViewScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_FUNCTIONS: tool_.WriteFunctionScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_PROCEDURES: tool_.WriteProcedureScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_RULES: tool_.WriteRuleScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_DATA_TYPES:
      if (later)
        tool_.WriteTypeScripts2005(SCRIPT_MODE_PREVIEW);
      else
        tool_.WriteTypeScripts2000(SCRIPT_MODE_PREVIEW);
      break;
    case SCRIPT_KIND_DEFAULTS: tool_.WriteDefaultScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_TRIGGERS: tool_.WriteTriggerScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_PRIMARY_KEYS:
    case SCRIPT_KIND_UNIQUE_KEYS:
    case SCRIPT_KIND_INDEXES:
      if (later)
        tool_.ScriptSelectedKey2005();
      else
        tool_.ScriptSelectedKey2000();
      break;
    case SCRIPT_KIND_FOREIGN_KEYS:
      if (later)
        tool_.BuildForeignKeyScripts2005();
      else
        tool_.BuildForeignKeyScripts2000();
      break;
    case SCRIPT_KIND_CONSTRAINTS: tool_.BuildCheckConstraintScripts(); break;
    case SCRIPT_KIND_TABLE_DEFAULTS: tool_.WriteColumnDefaultScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_SEQUENCES: tool_.WriteSequenceScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_SYNONYMS: tool_.WriteSynonymScripts(SCRIPT_MODE_PREVIEW); break;
    case SCRIPT_KIND_STATISTICS: tool_.WriteStatisticsScripts(SCRIPT_MODE_PREVIEW); break;
    default: break;
  }
  // The pane shows the script (the node's own text when nothing matched); the exchange
  // field is empty again outside a preview.
  std::u16string script = std::move(app_.m_strScriptObject);
  app_.m_strScriptObject.clear();
  app_.m_nScriptKind = 0;
  events_.ScriptReady(request.object, ScriptPaneText(script));
}

void CRecoverThread::Repair() {
  // A new reading: what an earlier one lost is found again, or is no longer lost.
  app_.m_losses.Clear();
  // Before any line: a missing file must leave no log file behind it.
  DatabaseFileCheck check = CheckDatabaseFile(tool_);
  if (check.problem == DatabaseFileProblem::kMissing) {
    app_.m_bRepairFailed = 1;
    prompts_.ShowMessage(check.message, MSG_KIND_INVALID_FILE);
    return;
  }
  if (!app_.m_strSelectedFileName.empty()) Log(u"");
  Log(u"Repairing process started on " + LogTime());
  Log(u"Detected database version : " + app_.m_strServerVersion);
  Log(u"Detected database collation : " + (app_.m_strCollationName.empty() ? u"None" : app_.m_strCollationName));
  Log(app_.m_nScanMode == 2 ? u"Scan mode : Advanced Scan" : u"Scan mode : Standard Scan");
  if (check.problem == DatabaseFileProblem::kNotADataFile) {
    // Without a file header there is no version to choose: the chooser is not offered.
    app_.m_bRepairFailed = 1;
    Log(check.message);
    prompts_.ShowMessage(check.message, MSG_KIND_INVALID_FILE);
    return;
  }
  // A cut the header or the maps show is said first: it can take the catalogue with it.
  // Every other end is said once the catalogue said which pages it needs.
  tool_.m_setFileEndsSaid.clear();
  tool_.m_strFileCutLines.clear();
  SayFileEnds(true);
  state_.m_strBootPageWarning.clear();
  if (app_.m_dataFileCheck.kind == DataFileKind::kBootPageLost) state_.m_strBootPageWarning = LostBootPageNotice();

  std::vector<Loss> catalogueFindings;
  bool saved = tool_.SavedScanExists();
  const std::u16string scanPath = SavedScanPath(app_.m_strDatabasePath, app_.m_nScanMode);
  std::optional<std::vector<Loss>> findings;
  if (saved && !tool_.SavedScanComplete()) {
    // Resuming from part of a catalogue would lose the rest: the database is read again.
    Log(u"The saved scan informations are incomplete; the database is repaired again.");
    saved = false;
  } else if (saved && !SavedScanChecksumHolds(scanPath)) {
    // Changed since it was written (bit rot, an edit): nothing of it is trusted.
    Log(u"The saved scan informations fail their checksum; the database is repaired again.");
    saved = false;
  } else if (saved && !(findings = ReadScanFindings(scanPath))) {
    // Resumed without what the reading of its catalogue lost, a repair would keep quiet
    // about the damage the scan met there.
    Log(ScanFindingsOfEarlierForm(scanPath)
            ? u"The saved scan informations keep what the scan found in an earlier form; the database is repaired "
              u"again."
            : u"The saved scan informations keep no record of what the scan found; the database is repaired again.");
    saved = false;
  }
  state_.m_bScanLoaded = saved && prompts_.AskResumeRepair() ? 1 : 0;
  if (state_.m_bScanLoaded) {
    Log(u"Restore Saved Informations... ");
    tool_.LoadScanInfo();
    if (Stopped()) return;
    Log(u"Completed", true);
    if (!tool_.m_strSavedScanMovedFrom.empty())
      Log(u"The scan was saved for " + tool_.m_strSavedScanMovedFrom + u"; the database is read at " +
          app_.m_strDatabasePath + u".");
    // What the reading of the catalogue lost is held and said again, each line once; the
    // files' ends are judged afresh, as they are now.
    std::vector<std::u16string> said;
    for (Loss& loss : *findings) {
      if (!loss.line.empty() && std::find(said.begin(), said.end(), loss.line) == said.end()) {
        said.push_back(loss.line);
        Log(loss.line);
      }
      app_.m_losses.Record(std::move(loss));
    }
    SayFileEnds(false);
  } else {
    StepWatch catalogue(tool_);
    if (!tool_.OpenDatabaseFile()) {
      if (Stopped()) return;
      if (!app_.m_strSelectedFileName.empty()) {
        Log(u"The file is being used by another application.");
        Log(u"Stop MS SQL server to copy the database at a different location and then restart the server.");
        prompts_.ShowMessage(u"The file is being used by another application.\n\nStop MS SQL server to copy database at "
                             u"a different location and restart server.",
                             MSG_KIND_INVALID_FILE);
      } else {
        prompts_.ShowMessage(u"\nSelect correct MS SQL database.", MSG_KIND_INVALID_FILE);
      }
      return;
    }
    app_.m_bVersion2005 = app_.m_bVersion2008 = app_.m_bVersion2012 = app_.m_bCreatedOn2000 = app_.m_bCatalog2005Chosen = 0;
    app_.m_bVersionChoiceCancelled = 0;
    if (!tool_.ReadDatabaseStructures()) {
      if (Stopped()) return;
      app_.m_bRepairFailed = 1;
      SayFileEnds(false);
      const std::u16string fileLosses = FileLossLines(app_.m_losses);
      // A chooser closed without a version read no catalogue: that is what happened, not a
      // lost catalogue nor a wrong version; a cut is said with it.
      if (app_.m_bVersionChoiceCancelled) {
        Log(VersionNotChosenNotice());
        prompts_.ShowMessage((fileLosses.empty() ? u"\n" : fileLosses + u"\n\n") + VersionNotChosenNotice() +
                                 u"\nSelect appropriate database version.",
                             MSG_KIND_INVALID_FILE);
        return;
      }
      // A cut that took the catalogue with it is what went wrong, not the version.
      if (!fileLosses.empty()) {
        Log(CatalogueLostToCutNotice());
        prompts_.ShowMessage(fileLosses + u"\n\n" + CatalogueLostToCutNotice(), MSG_KIND_INVALID_FILE);
        return;
      }
      Log(u"Invalid database version.");
      prompts_.ShowMessage(u"\nInvalid database version.\nSelect appropriate database version.", MSG_KIND_INVALID_FILE);
      return;
    }
    if (!tool_.CompleteCatalogue() || Stopped()) return;
    Log(u"Completed", catalogue.StepOpen());
    SayFileEnds(false);
    if (!app_.m_strVersionLabel.empty()) Log(u"Manual Selected Database Version : " + app_.m_strVersionLabel);
    app_.m_bCountingStopped = 1;  // nothing is counted yet
    catalogueFindings = app_.m_losses.Kept();
    state_.m_bScanSaveFailed = SaveScan(catalogueFindings) ? 0 : 1;
  }

  Log(u"Building tree view... ");
  PublishTreeItems(tool_, events_, state_);
  std::vector<std::u16string> treeTables = events_.TreeTables();
  if (treeTables.empty())
    for (const StructTableInfo& t : tool_.m_pTables) treeTables.push_back(t.m_strDisplayName);
  state_.m_arrTreeTables = std::move(treeTables);
  if (Stopped()) return;
  Log(u"Completed", true);
  Log(u"Repairing process completed on " + LogTime());
  app_.m_nRecordCount = 0;
  Log(u"");
  if (!app_.m_bIncludeDeleted) {
    events_.CountingDialog(COUNTING_OPEN);
    if (state_.m_bScanLoaded)
      for (const StructTableInfo& t : tool_.m_pTables)
        if (t.m_byKind == 1 && app_.m_nTableCount > 0) --app_.m_nTableCount;
  }
  Log(u"Total Tables present  :" + text::Format("  %u", app_.m_nTableCount));
  Log(kSeparator);
  state_.m_bTreeReady = 1;

  CountTables(state_.m_bScanLoaded != 0);
  if (Stopped()) return;
  if (!state_.m_bScanLoaded) {
    app_.m_bCountingStopped = 0;
    Log(u"Saving scan informations... ");
    // Saved only when written whole; a scan that could not be saved is not offered later.
    bool saved = !state_.m_bScanSaveFailed && SaveScan(catalogueFindings);
    state_.m_bScanSaveFailed = saved ? 0 : 1;
    Log(saved ? u"Completed" : u"Failed", true);
  }

  Log(kSeparator);
  const std::pair<const char*, uint32_t> summary[] = {
      {"Total Defaults present                             :", app_.m_nDefaultCount},
      {"Total Statistics present                            :", app_.m_nStatisticsCount},
      {"Total Rules present                                  :", app_.m_nRuleCount},
      {"Total Triggers present                              :", app_.m_nTriggerCount},
      {"Total Synonyms present                           :", app_.m_nSynonymCount},
      {"Total Sequences present                          :", app_.m_nSequenceCount},
      {"Total Stored Procedures present             :", app_.m_nProcedureCount},
      {"Total User Defined Functions present    :", app_.m_nFunctionCount},
      {"Total Views present                                  :", app_.m_nViewCount},
      {"Total Addextended Property present      :", app_.m_nExtendedPropertyCount},
      {"Total Foreign Keys present                       :", app_.m_nForeignKeyCount},
  };
  for (const auto& [label, count] : summary) Log(text::Format("%s  %u", label, count));
  Log(kSeparator);
  if (!app_.m_bIncludeDeleted) events_.CountingDialog(COUNTING_CLOSE_UNLESS_STOPPED);
  state_.m_bRepairCompleted = 1;
  app_.m_nRecordCount = 0;
}

bool CRecoverThread::SaveScan(const std::vector<Loss>& findings) {
  if (!tool_.SaveScanInfo()) return false;
  // The scan is offered for resuming only with what its reading said beside it.
  const std::u16string path = SavedScanPath(app_.m_strDatabasePath, app_.m_nScanMode);
  if (WriteScanFindings(path, findings)) return true;
  Log(u"The scan informations could not be saved: " + ScanFindingsPath(path));
  return false;
}

void CRecoverThread::SayFileEnds(bool cutsOnly) {
  // Each cut and each lost secondary file is recorded in the ledger where it is said.
  tool_.SayDataFileEnds(cutsOnly);
}

void CRecoverThread::CountTables(bool resumed) {
  // A resumed scan whose counts were not complete counts every table again. One whose
  // counts were complete reads the tables it shows again all the same, as the fresh count
  // read them: their damage and what a cut took are said again, and the closing notice
  // names the same tables. Only the saved scan's catalogue spares the reading.
  bool pending = resumed && app_.m_bCountingStopped;
  for (size_t i = 0; i < state_.m_arrTreeTables.size(); ++i) {
    StructTableInfo* table = nullptr;
    for (StructTableInfo& t : tool_.m_pTables)
      if (text::EqualsNoCase(t.m_strDisplayName, state_.m_arrTreeTables[i])) {
        table = &t;
        break;
      }
    if (!table) continue;
    // A deleted-rows twin has no line of its own: its count is logged under its table.
    bool shown = !resumed || (EndsWithDelete(table->m_strDisplayName) == (table->m_byKind == 1));
    app_.m_nRecordCount = 0;
    app_.m_nDeletedRecordCount = 0;
    int64_t records = table->m_nRecords;
    bool hasColumns = table->m_nColumnCount != 0 || !table->m_pColumns.empty();
    if (pending || ((!resumed || shown) && hasColumns)) {
      table->m_nSkippedDamage = 0;
      table->m_nPagesPastCut = 0;
      RunRowDriver(*table, ROW_MODE_COUNT);
      records = app_.m_nRecordCount.load();
      if (!resumed) table->m_nRecords = records;
      // Pages lost with the end of a cut file come back only with a whole copy of it; pages
      // the file holds but that could not be read may come back with another scan.
      if (!Stopped()) {
        // The row walk records its damaged pages itself; this stands for damage it says
        // without one (a page named past the end of a whole file).
        if (table->m_nSkippedDamage > table->m_nPagesPastCut &&
            app_.m_losses.Count(LossKind::kTablePages, table->m_strDisplayName) == 0)
          app_.m_losses.Record({LossKind::kTablePages, table->m_strDisplayName, u"", -1, u""});
      }
    }
    int64_t deleted = app_.m_nDeletedRecordCount.load();
    if (!resumed) table->m_nDeletedRecords = deleted;
    std::u16string countText;
    if (Stopped()) {
      countText = text::Format("%lld Records (skipped)", static_cast<long long>(records));
      app_.m_bCountingStopped = 1;
    } else if (!table->m_pColumns.empty()) {
      countText = text::Format("%lld Records", static_cast<long long>(records));
    } else {
      countText = u" 0 Records(Missing Column Structure)";
      // A table of the catalogue without a column list: none of its rows can be read.
      // The catalogue's reading records it with the page it lost; this stands for a table it did not name.
      if (table->m_byKind == 0 && app_.m_losses.Count(LossKind::kColumnRows, table->m_strDisplayName) == 0)
        app_.m_losses.Record({LossKind::kColumnRows, table->m_strDisplayName, u"", -1, u""});
    }
    // Written whole once counted: the lines the driver logs on the way stand alone.
    if (shown) Log(table->m_strDisplayName + u"  :  " + countText);
    if ((records > 0 || table->m_nDeletedRecords > 0) && !table->m_pColumns.empty())
      events_.TableNodeBold(table->m_strDisplayName);
    LogDeletedRecords(*table, state_.m_arrTreeTables[i], resumed, deleted);
    if (Stopped()) {
      for (size_t j = i + 1; j < state_.m_arrTreeTables.size(); ++j)
        Log(state_.m_arrTreeTables[j] + u"  :  0 Records (skipped)");
      Log(kSeparator);
      return;
    }
  }
}

void CRecoverThread::Save() {
  state_.m_arrFailedSaveTables.clear();
  state_.m_strStoppedSaveTable.clear();
  state_.m_arrTablesWithFilesLeft.clear();
  state_.m_arrSavedTables.clear();
  if (app_.m_nSaveFormat != SAVE_FORMAT_CSV && app_.m_nSaveFormat != SAVE_FORMAT_HTML &&
      app_.m_nSaveFormat != SAVE_FORMAT_XLS)
    return;
  ExportFileNames names;
  for (size_t row = 0; row < state_.m_arrSaveTables.size(); ++row) {
    StructTableInfo* table = nullptr;
    for (StructTableInfo& t : tool_.m_pTables)
      if (text::EqualsNoCase(t.m_strDisplayName, state_.m_arrSaveTables[row])) {
        table = &t;
        break;
      }
    if (!table) continue;
    app_.m_nRecordCount = 0;
    tool_.m_pCurrentTable = table;
    if (Stopped()) return;
    Log(u"Saving Table... " + (app_.m_bVersion2005 ? table->m_strName : table->m_strDisplayName));
    Log(text::Format("Total fields present  :  %u", table->m_nColumnCount));
    CExportParts parts(tool_, *table, &names);
    bool opened = parts.OpenFirstPart() != 0;
    app_.m_nRecordCount = 0;
    if (table->m_nColumnCount != 0) {
      tool_.m_pRowOutput = &parts;
      RunRowDriver(*table, ROW_MODE_SAVE);
      tool_.m_pRowOutput = nullptr;
    }
    // A table cut short by a stop leaves no part behind that could pass for all of it.
    bool stopped = Stopped();
    if (stopped || !opened) parts.DiscardParts();
    // Saved only when every part was written, closed and named.
    bool saved = !stopped && opened && parts.CloseLastPart() != 0;
    // What could not be removed is named in the log; nothing claims it was.
    bool filesLeft = parts.FilesLeft() != 0;
    if (filesLeft) state_.m_arrTablesWithFilesLeft.push_back(table->m_strDisplayName);
    // The total is what the files hold: nothing of a table whose parts were removed.
    Log(text::Format("Total records recovered  :  %lld",
                     static_cast<long long>(stopped ? 0 : app_.m_nRecordCount.load())));
    if (stopped) {
      state_.m_strStoppedSaveTable = table->m_strDisplayName;
      Log(u"The save was stopped: the parts of " + table->m_strDisplayName +
          (filesLeft ? u" could not all be removed." : u" were removed."));
      return;
    }
    if (!saved) {
      state_.m_arrFailedSaveTables.push_back({table->m_strDisplayName, parts.Failure()});
      Log(u"The table " + table->m_strDisplayName + u" was not saved: " + parts.Failure());
      Log(kSeparator);
      continue;
    }
    Log(kSeparator);
    state_.m_arrSavedTables.push_back(table->m_strDisplayName);
    events_.TableSaved(static_cast<int>(row));
  }
  if (!state_.m_arrFailedSaveTables.empty())
    Log(text::Format("%zu of the tables were not saved.", state_.m_arrFailedSaveTables.size()));
  Log(u"Save process completed on " + LogTime());
  app_.m_nRecordCount = 0;
  state_.m_bSaveCompleted = 1;
}

void CRecoverThread::LogDeletedRecords(StructTableInfo& table, const std::u16string& treeName, bool resumed,
                                       int64_t deleted) {
  if (resumed) {
    if (!app_.m_bIncludeDeleted || (deleted <= 0 && table.m_nDeletedRecords <= 0)) return;
    state_.m_strDeletedTwinBase = treeName;
    Log(treeName + u"  :  " + text::Format("%lld deleted records", static_cast<long long>(table.m_nDeletedRecords)));
  } else {
    if (deleted <= 0) return;
    if (table.m_byKind == 0) {
      // The twin joins the tree at once, so that this session can preview and save it.
      StructTableInfo* twin = tool_.CreateDeletedTwinTable(table);
      if (!twin) return;
      TreeNode node = TableTreeNode(tool_, *twin, static_cast<int>(tool_.m_pTables.size()) - 1);
      node.name = treeName + u"(delete)";
      events_.TreeAppendTable(node);
    }
    state_.m_strDeletedTwinBase = treeName;
    Log(treeName + u"  :  " + text::Format("%lld deleted records", static_cast<long long>(deleted)));
  }
  if (!table.m_pColumns.empty()) events_.TableNodeBold(table.m_strDisplayName + u"(delete)");
}

void CRecoverThread::SaveSchema() {
  if (!tool_.SaveSchemaObjects()) return;
  tool_.CloseDestination();
  Log(u"Save process completed on " + LogTime());
  app_.m_nRecordCount = 0;
  state_.m_bSaveCompleted = 1;
}
