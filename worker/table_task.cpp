#include "worker/table_task.h"

#include <algorithm>
#include <optional>

#include "engine/loss_texts.h"
#include "engine/loss_verdicts.h"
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

// What the reading lost of `table`, from the ledger.
std::vector<Loss> LossesOf(const CSqlRecoveryTool& tool, const std::u16string& table) {
  return LossesReachingOutput(tool.App().m_losses, LossScope::kTableRows, {table});
}

// The reason of a table saved without what the reading lost: the first loss by its kind,
// with what the log said of it (else its file and page), and the rows saved.
std::u16string LostReason(const TableTaskResult& result) {
  const Loss& first = result.losses.front();
  std::u16string reason = first.kind == LossKind::kFileChanged ? std::u16string(kFileChangedReason)
                          : first.kind == LossKind::kFileCut || first.kind == LossKind::kTablePagesCut
                              ? std::u16string(kFileCutShortReason)
                              : u"the reading lost " + LossWhat(first.kind);
  std::u16string where = first.line;
  // A cut's line goes on to say what was not read: the reason says that with the rows saved.
  if (first.kind == LossKind::kFileChanged || first.kind == LossKind::kTablePagesCut)
    where = where.substr(0, where.find(u"; "));
  while (!where.empty() && where.back() == u'.') where.pop_back();
  if (where.empty() && !first.file.empty())
    where = first.file + (first.page >= 0 ? text::Format(":%lld", static_cast<long long>(first.page)) : u"");
  if (!where.empty()) reason += u" (" + where + u")";
  reason += text::Format("; %llu rows were saved", static_cast<unsigned long long>(result.rows));
  if (result.refused) reason += text::Format(" and %llu refused", static_cast<unsigned long long>(result.refused));
  if (result.losses.size() > 1)
    reason += text::Format("; %zu more losses (see the log)", result.losses.size() - 1);
  return reason;
}

}  // namespace

TableTaskResult SaveTableToDestination(CSqlRecoveryTool& tool, size_t entryIndex, const TableTaskOptions& options,
                                       TableTaskProgress* progress) {
  AppState& app = tool.App();
  if (entryIndex >= app.m_arrSaveTables.size()) return Failed(u"no such table to save");
  const std::u16string name = app.m_arrSaveTables[entryIndex];
  const StructTableInfo* table = FindSaveTable(tool.m_pTables, name);
  if (!table) return Failed(u"the table is not in the saved scan");
  const std::u16string displayName = table->m_strDisplayName;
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
    // Refused here, not by the server: the reason says why, as the log did.
    if (table->m_pColumns.empty()) return Failed(tool.m_strLastRefusal);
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
    // A table the reading lost part of is not saved whole: the report names the loss and
    // the rows the table holds.
    if (!StopSet(app)) {
      result.losses = LossesOf(tool, displayName);
      if (!result.losses.empty()) {
        result.outcome = TableTaskResult::Outcome::kLost;
        result.reason = LostReason(result);
        return result;
      }
    }
  }
  result.outcome = StopSet(app) ? TableTaskResult::Outcome::kStopped : TableTaskResult::Outcome::kSaved;
  return result;
}
