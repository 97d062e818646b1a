#include "worker/table_task.h"

#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/server/insert_rows.h"
#include "engine/server/table_names.h"
#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"

namespace {

// Passes the log lines on to the caller's events and turns the row walk's page steps into
// progress reports.
class ProgressBridge : public EngineEvents {
 public:
  ProgressBridge(EngineEvents* next, TableTaskProgress* progress, const AppState& app)
      : next_(next), progress_(progress), app_(app) {}

  void StartRows() { rows_ = true; }

  void ProgressStart(int64_t total) override {
    if (rows_) {
      total_ = std::max<int64_t>(total, 1);
      step_ = ProgressReportStep(total);
      walked_ = 0;
    }
    if (next_) next_->ProgressStart(total);
  }
  void ProgressStep() override {
    if (rows_ && progress_ && ++walked_ % step_ == 0)
      progress_->Rows(static_cast<uint64_t>(std::max<int64_t>(app_.m_nRecordCount.load(), 0)),
                      ProgressPercent(walked_, total_));
    if (next_) next_->ProgressStep();
  }
  void ProgressEnd() override {
    if (next_) next_->ProgressEnd();
  }
  void CounterReset() override {
    if (next_) next_->CounterReset();
  }
  void LogLine(const std::u16string& text, bool continueLine) override {
    if (next_) next_->LogLine(text, continueLine);
  }
  void TaskFinished() override {
    if (next_) next_->TaskFinished();
  }

 private:
  EngineEvents* next_;
  TableTaskProgress* progress_;
  const AppState& app_;
  bool rows_ = false;
  int64_t total_ = 1;
  int64_t step_ = 1;
  int64_t walked_ = 0;
};

StructTableInfo* FindTable(CSqlRecoveryTool& tool, const std::u16string& name) {
  for (StructTableInfo& table : tool.m_pTables)
    if (table.m_strDisplayName == name) return &table;
  for (StructTableInfo& table : tool.m_pTables)
    if (text::EqualsNoCase(table.m_strDisplayName, name)) return &table;
  return nullptr;
}

TableTaskResult Failed(std::u16string reason) {
  TableTaskResult result;
  result.outcome = TableTaskResult::Outcome::kFailed;
  result.reason = std::move(reason);
  return result;
}

bool StopSet(const AppState& app) { return app.m_bAbortTask.load() != 0; }

}  // namespace

int64_t ProgressReportStep(int64_t total) { return std::max<int64_t>(total / 20, 1); }

int32_t ProgressPercent(int64_t walked, int64_t total) {
  if (total <= 0) total = 1;
  return static_cast<int32_t>(std::min<int64_t>(walked * 100 / total, 100));
}

TableTaskResult SaveTableToDestination(CSqlRecoveryTool& tool, const std::u16string& displayName,
                                       const TableTaskOptions& options, TableTaskProgress* progress) {
  AppState& app = tool.App();
  StructTableInfo* table = FindTable(tool, displayName);
  if (!table) return Failed(u"the table is not in the saved scan");
  if (!tool.m_pConnection || tool.m_pConnection->State() != 1) return Failed(u"no connection to the destination");

  ProgressBridge bridge(tool.m_hWndNotify, progress, app);
  EngineEvents* previous = tool.m_hWndNotify;
  tool.m_hWndNotify = &bridge;
  struct Restore {
    CSqlRecoveryTool& tool;
    EngineEvents* events;
    std::vector<std::u16string> saveTables;
    ~Restore() {
      tool.m_hWndNotify = events;
      tool.m_pRowOutput = nullptr;
      tool.m_strDestTableName.clear();
      tool.App().m_arrSaveTables = std::move(saveTables);
    }
  } restore{tool, previous, app.m_arrSaveTables};

  const uint32_t preview = app.m_bScriptPreview;
  app.m_bScriptPreview = 0;
  app.m_strScriptObject.clear();
  if (options.withPrerequisites) {
    tool.WriteSchemaScripts();
    if (!StopSet(app)) {
      if (app.m_bVersion2005)
        tool.WriteTypeScripts2005(SCRIPT_MODE_SAVE);
      else
        tool.WriteTypeScripts2000(SCRIPT_MODE_SAVE);
    }
    if (!StopSet(app)) tool.WriteFunctionScripts(SCRIPT_MODE_SAVE);
  }
  app.m_bScriptPreview = preview;
  TableTaskResult stopped;
  stopped.outcome = TableTaskResult::Outcome::kStopped;
  if (StopSet(app)) return stopped;

  // The table is created under its own display name; a live database that holds the name
  // already makes it take a suffix, which the entry then carries.
  if (progress) progress->Phase(PHASE_CREATE_TABLE);
  app.m_arrSaveTables = {table->m_strDisplayName};
  app.m_bTableCreated = 0;
  tool.m_strLastRefusal.clear();
  tool.CreateTables();
  if (!app.m_bTableCreated) {
    if (StopSet(app)) return stopped;
    std::u16string why = tool.m_strLastRefusal.empty() ? u"no CREATE TABLE was sent" : tool.m_strLastRefusal;
    return Failed(u"CREATE TABLE refused: " + why);
  }
  const std::u16string entry = app.m_arrSaveTables.front();
  const std::u16string suffix = entry.substr(std::min(entry.size(), table->m_strDisplayName.size()));
  if (StopSet(app)) {
    stopped.suffix = suffix;
    return stopped;
  }

  // Rows, through the row driver of the catalogue's layout.
  tool.m_strDestTableName = suffix.empty() ? std::u16string() : SaveEntryTableName(table->m_strDisplayName) + suffix;
  CServerRowOutput output(tool, *table);
  tool.m_pCurrentTable = table;
  tool.m_pRowOutput = &output;
  app.m_nRecordCount = 0;
  bridge.StartRows();
  if (progress) progress->Phase(PHASE_ROWS);
  // The driver of the table's kind and the scan mode (a twin takes its deleted rows).
  if (table->m_nObjectId != 0) tool.RunRowDriver(*table, ROW_MODE_SAVE);
  output.Finish();

  TableTaskResult result;
  result.outcome = StopSet(app) ? TableTaskResult::Outcome::kStopped : TableTaskResult::Outcome::kSaved;
  result.rows = static_cast<uint64_t>(std::max<int64_t>(app.m_nRecordCount.load(), 0));
  result.refused = static_cast<uint64_t>(std::max<int64_t>(output.RefusedRows(), 0));
  result.suffix = suffix;
  return result;
}
