#include "worker/table_task.h"

#include <algorithm>
#include <optional>

#include "engine/recovery_tool.h"
#include "engine/server/table_names.h"
#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"

namespace {

// The report step of a walk of `total` pages: one report every step pages.
int64_t ProgressReportStep(int64_t total) { return std::max<int64_t>(total / 20, 1); }

// The percent after `walked` of `total` pages (a total of 0 counts as 1), at most 100.
int32_t ProgressPercent(int64_t walked, int64_t total) {
  if (total <= 0) total = 1;
  return static_cast<int32_t>(std::min<int64_t>(walked * 100 / total, 100));
}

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

TableTaskResult Failed(std::u16string reason) {
  TableTaskResult result;
  result.outcome = TableTaskResult::Outcome::kFailed;
  result.reason = std::move(reason);
  return result;
}

bool StopSet(const AppState& app) { return app.m_bAbortTask.load() != 0; }

}  // namespace

TableTaskResult SaveTableToDestination(CSqlRecoveryTool& tool, size_t entryIndex, const TableTaskOptions& options,
                                       TableTaskProgress* progress) {
  AppState& app = tool.App();
  if (entryIndex >= app.m_arrSaveTables.size()) return Failed(u"no such table to save");
  const std::u16string name = app.m_arrSaveTables[entryIndex];
  if (!FindSaveTable(tool.m_pTables, name)) return Failed(u"the table is not in the saved scan");
  if (!tool.m_pConnection || tool.m_pConnection->State() != 1) return Failed(u"no connection to the destination");

  ProgressBridge bridge(tool.m_hWndNotify, progress, app);
  EngineEvents* previous = tool.m_hWndNotify;
  tool.m_hWndNotify = &bridge;
  struct Restore {
    CSqlRecoveryTool& tool;
    EngineEvents* events;
    ~Restore() { tool.m_hWndNotify = events; }
  } restore{tool, previous};

  TableTaskResult stopped;
  stopped.outcome = TableTaskResult::Outcome::kStopped;
  if (options.withPrerequisites) tool.SendTableDependencies();
  if (StopSet(app)) return stopped;

  if (progress) progress->Phase(PHASE_CREATE_TABLE);
  tool.m_strLastRefusal.clear();
  std::optional<std::u16string> created = tool.CreateSaveTable(entryIndex);
  if (!created) {
    if (StopSet(app)) return stopped;
    std::u16string why = tool.m_strLastRefusal.empty() ? u"no CREATE TABLE was sent" : tool.m_strLastRefusal;
    return Failed(u"CREATE TABLE refused: " + why);
  }
  TableTaskResult result;
  result.suffix = *created;
  if (StopSet(app)) {
    stopped.suffix = *created;
    return stopped;
  }
  if (options.withRows) {
    bridge.StartRows();
    if (progress) progress->Phase(PHASE_ROWS);
    app.m_nRecordCount = 0;
    tool.m_strFileCut.clear();
    tool.m_bFileCutLostRows = false;
    tool.m_strPageBeyondEnd.clear();
    tool.SaveTableRows(entryIndex, *created);
    result.rows = static_cast<uint64_t>(std::max<int64_t>(app.m_nRecordCount.load(), 0));
    result.refused = static_cast<uint64_t>(std::max<int64_t>(tool.m_nLastRefusedRows, 0));
    result.refusal = tool.m_strLastRowRefusal;
    // The rows after the place where the file ended were never read: the table is not
    // saved whole, and the report says how many rows it holds. (A file that only shrank
    // behind the table's pages took none of its rows.) Pages of the table that lie beyond
    // the end of a file cut short are missing alike.
    if ((tool.m_bFileCutLostRows || !tool.m_strPageBeyondEnd.empty()) && !StopSet(app)) {
      result.outcome = TableTaskResult::Outcome::kFailed;
      result.reason = tool.m_bFileCutLostRows
                          ? std::u16string(kFileChangedReason) + u" (" + tool.m_strFileCut + u"); "
                          : std::u16string(kFileCutShortReason) + u" (" + tool.m_strPageBeyondEnd + u"); ";
      result.reason += text::Format("%llu rows were saved", static_cast<unsigned long long>(result.rows));
      if (result.refused)
        result.reason += text::Format(" and %llu refused", static_cast<unsigned long long>(result.refused));
      return result;
    }
  }
  result.outcome = StopSet(app) ? TableTaskResult::Outcome::kStopped : TableTaskResult::Outcome::kSaved;
  return result;
}
