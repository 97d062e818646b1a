#include "desktop/tasks/parallel_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "desktop/tasks/recover_thread.h"
#include "engine/app_state.h"
#include "engine/loss_texts.h"
#include "engine/loss_verdicts.h"
#include "engine/recovery_tool.h"
#include "engine/scan/saved_scan_file.h"
#include "engine/server/table_names.h"
#include "platform/ipc/message_pipe.h"
#include "platform/ipc/private_folder.h"
#include "platform/ipc/process.h"
#include "platform/ipc/stop_event.h"
#include "platform/ipc/worker_command_line.h"
#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"

namespace {

constexpr const char16_t* kSeparator = u"--------------------------------------------------------------";
constexpr int kTurnMs = 50;
constexpr const char* kWorkerFileName = "pagesift";

using Clock = std::chrono::steady_clock;

// Counts the stop events this process made, so that no two of its saves, nor two launches
// of one save, ever share a name.
std::atomic<unsigned> g_eventCounter{0};

}  // namespace

struct CParallelSave::Worker {
  int row = -1;
  platform::ipc::ChildProcess child;
  platform::ipc::MessagePipeServer server;
  platform::ipc::NamedEvent event;
  std::u16string eventName;
  std::atomic<pid_t> pid{-1};
  std::atomic<bool> connected{false};  // the row's own worker reached its pipe
  std::atomic<bool> readerDone{false};
  Clock::time_point launched;
  std::thread reader;
  // Sent SIGTERM after "Stop Now" found it still running (control thread only).
  bool terminated = false;
  Clock::time_point terminatedAt;
};

std::string LocateWorker(const std::string& folder) {
  std::string path = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + kWorkerFileName;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return {};
  return path;
}

std::u16string WorkerNotFoundMessage() { return u"\n    " + text::Utf8ToUtf16(kWorkerFileName) + u" Not Found"; }

ParallelSaveOptions ParallelSaveOptionsFrom(const AppState& app, const std::u16string& destDatabase) {
  ParallelSaveOptions options;
  options.savedScanPath = SavedScanPath(app.m_strDatabasePath, app.m_nScanMode);
  options.fileStreamFolder = app.m_strFileStreamFolder;
  options.scanMode = app.m_nScanMode;
  options.savingOption = app.m_nSavingOption;
  options.saveSpeed = app.m_nSaveSpeed;
  options.server = app.m_strServer;
  options.userId = app.m_strUserId;
  options.password = app.m_strPassword;
  options.destDatabase = destDatabase;
  options.odbcDriver = app.m_strOdbcDriver;
  options.odbcOptions = app.m_strOdbcOptions;
  options.tables = app.m_arrSaveTables;
  options.pacing = platform::ipc::Pacing::FromEnvironment();
  options.readingLosses = LossesReachingOutput(app.m_losses, LossScope::kTableRows, app.m_arrSaveTables);
  // The schema phase sends every definition, whichever tables were chosen.
  for (Loss& loss : LossesReachingOutput(app.m_losses, LossScope::kDatabase))
    if (!CostsRows(loss.kind)) options.readingLosses.push_back(std::move(loss));
  return options;
}

void PrepareSchemaPhase(CSqlRecoveryTool& tool, const ParallelSaveOutcome& outcome) {
  tool.App().m_arrSaveTables = outcome.savedTables;
  tool.m_mapCreatedTables.clear();
  for (const SaveRow& row : outcome.rows)
    tool.m_mapCreatedTables[row.name] = row.Created()       ? row.suffix
                                        : row.noFinalReport ? std::u16string(kUnfinishedTableMark)
                                                            : std::u16string(kNoFreeNameSuffix);
}

const char16_t* SaveRowStatusText(SaveRowState state) {
  switch (state) {
    case SaveRowState::kPending: return u"Pending";
    case SaveRowState::kProcessing: return u"Processing...";
    case SaveRowState::kCompleted: return u"Completed";
    case SaveRowState::kAborted: return u"Aborted";
    case SaveRowState::kFailed: return u"Failed";
    case SaveRowState::kRefused: return u"Rows Refused";
  }
  return u"";
}

CParallelSave::CParallelSave(ParallelSaveOptions options, ParallelSaveObserver* observer)
    : options_(std::move(options)), observer_(observer) {
  if (options_.workerLimit < 1) options_.workerLimit = 1;
  rows_.resize(options_.tables.size());
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i].name = options_.tables[i];
  workerOfRow_.assign(rows_.size(), nullptr);
}

CParallelSave::~CParallelSave() {
  if (control_.joinable()) {
    StopNow();
    control_.join();
  }
}

void CParallelSave::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return;
  started_ = true;
  control_ = std::thread([this] { Control(); });
}

void CParallelSave::Log(const std::u16string& text) {
  if (observer_) observer_->LogLine(text);
}

void CParallelSave::Changed(int row) {
  if (observer_) observer_->RowChanged(row, rows_[row]);
}

void CParallelSave::Pause(int ms) {
  if (ms <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ended_; });
}

std::u16string CParallelSave::SummaryText() const {
  int aborted = 0, failed = 0, refused = 0;
  for (const SaveRow& row : rows_) {
    if (row.state == SaveRowState::kAborted) ++aborted;
    if (row.state == SaveRowState::kFailed) ++failed;
    if (row.state == SaveRowState::kRefused) ++refused;
  }
  std::u16string text = text::Format("Saved Tables : %d / %d", completed_, static_cast<int>(rows_.size()));
  if (stopChoice_.load()) text += text::Format(", Aborted Tables : %d", aborted);
  if (failed) text += text::Format(", Failed Tables : %d", failed);
  if (refused) text += text::Format(", Tables With Refused Rows : %d", refused);
  return text;
}

void CParallelSave::Finish(int row, SaveRowState state, std::unique_lock<std::mutex>&) {
  rows_[row].state = state;
  ++finished_;
  if (state == SaveRowState::kCompleted) ++completed_;
  Changed(row);
  if (observer_) observer_->Summary(SummaryText());
  std::u16string line = TableResultLine(rows_[row]);
  if (!line.empty()) Log(line);
}

std::u16string TableResultLine(const SaveRow& row) {
  std::u16string line = row.name + u"  :  " + text::Format("%llu", static_cast<unsigned long long>(row.records)) +
                        u" Records Saved";
  switch (row.state) {
    case SaveRowState::kCompleted: return line;
    case SaveRowState::kAborted:
      if (row.refused > 0) line += text::Format(", %llu Records Refused", static_cast<unsigned long long>(row.refused));
      return line + u" (Aborted)";
    case SaveRowState::kRefused:
      line += text::Format(", %llu Records Refused", static_cast<unsigned long long>(row.refused));
      return row.refusal.empty() ? line : line + u": " + row.refusal;
    default: return u"";  // a failed table has its own line, with the reason
  }
}

bool CParallelSave::EveryTableReported() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ == static_cast<int>(rows_.size());
}

bool CParallelSave::StopHasWork() {
  if (finished_ < static_cast<int>(rows_.size())) return true;
  // The save only waits for its workers to exit: the tables, and after them the other
  // objects, are saved as if no stop had come.
  if (!stopIgnoredLogged_) Log(u"Stop ignored: every table has already reported, so the save goes on to its end.");
  stopIgnoredLogged_ = true;
  return false;
}

void CParallelSave::StopNow() {
  std::unique_lock<std::mutex> lock(mutex_);
  // After "Complete Current Table" a Stop Now still stops the tables being saved: a large
  // one may take hours.
  if (stopChoice_.load() == 1 || ended_ || !StopHasWork()) return;
  stopChoice_ = 1;
  stopNowAt_ = Clock::now();
  for (size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].state == SaveRowState::kPending) {
      Finish(static_cast<int>(row), SaveRowState::kAborted, lock);
    } else if (rows_[row].state == SaveRowState::kProcessing) {
      // The event stays set: a worker that begins to wait only later still sees it.
      if (Worker* worker = workerOfRow_[row]; worker && worker->event.IsOpen()) worker->event.Set();
    }
  }
  cv_.notify_all();
}

void CParallelSave::CompleteCurrentTable() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopChoice_.load() || ended_ || !StopHasWork()) return;
  stopChoice_ = 2;
  for (size_t row = 0; row < rows_.size(); ++row)
    if (rows_[row].state == SaveRowState::kPending) Finish(static_cast<int>(row), SaveRowState::kAborted, lock);
  cv_.notify_all();
}

std::vector<SaveRow> CParallelSave::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

bool CParallelSave::WaitFor(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ended_; });
}

ParallelSaveOutcome CParallelSave::Wait() {
  if (control_.joinable()) control_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_;
}

// ---- launching ----------------------------------------------------------------------------

bool CParallelSave::Launch(int row, int tabs) {
  Worker* worker = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopChoice_.load() || ended_ || rows_[row].state != SaveRowState::kPending) return false;
    auto owned = std::make_unique<Worker>();
    worker = owned.get();
    worker->row = row;
    // The event exists before the row shows as running, so a stop that reaches the row
    // finds it. Its name carries this process, the row and a counter of this process:
    // launches may come within one second of each other, and saves run side by side.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::u16string name = text::Format("pagesift_%d_%d_%d_%d_%d_%d_%d_%d_%u", static_cast<int>(getpid()), row,
                                       local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                                       local.tm_min, local.tm_sec, g_eventCounter.fetch_add(1));
    if (worker->event.Create(name)) worker->eventName = name;
    // The pipe lives in this save's own folder: another save of this user, whose rows have
    // the same numbers, never meets it.
    if (!worker->server.ListenAt(platform::ipc::ReportSocketPath(folder_, row))) worker->readerDone = true;
    rows_[row].state = SaveRowState::kProcessing;
    rows_[row].percent = 0;
    ++running_;
    workers_.push_back(std::move(owned));
    workerOfRow_[row] = worker;
    Changed(row);
  }

  platform::ipc::WorkerCommandLine settings;
  settings.eventName = worker->eventName;
  settings.reportFolder = text::Utf8ToUtf16(folder_);
  settings.savedScanPath = options_.savedScanPath;
  settings.tableName = options_.tables[row];  // the catalogue's own name, never cut
  settings.fileStreamFolder = options_.fileStreamFolder;
  settings.scanMode = options_.scanMode;
  settings.savingOption = options_.savingOption;
  settings.saveSpeed = options_.saveSpeed;
  settings.gridIndex = row;
  settings.userId = options_.userId;
  settings.server = options_.server;
  settings.destDatabase = options_.destDatabase;
  settings.odbcDriver = options_.odbcDriver;
  settings.odbcOptions = options_.odbcOptions;
  platform::ipc::SpawnRequest request;
  request.path = options_.workerPath;
  // Only the row is on the command line, which every user of the machine can read; the
  // settings go on standard input with the password.
  request.args = {"--row", std::to_string(row)};
  request.inputChannel = true;
  int error = platform::ipc::Spawn(request, worker->child);
  if (error != 0) {
    // Nothing will ever report for this row: it fails now and frees its slot.
    std::unique_lock<std::mutex> lock(mutex_);
    rows_[row].reason = u"the worker could not be started: " + text::Utf8ToUtf16(std::strerror(error));
    --running_;
    worker->readerDone = true;
    Finish(row, SaveRowState::kFailed, lock);
    return false;
  }
  // The settings line and the password line (empty for the operating system's own login).
  const std::u16string password = options_.userId.empty() ? std::u16string() : options_.password;
  const std::u16string document = platform::ipc::BuildWorkerDocument(settings, tabs);
  std::vector<uint8_t> line = platform::ipc::EncodeWorkerInput(document, password);
  worker->child.WriteInput(line.data(), line.size());
  std::fill(line.begin(), line.end(), 0);
  worker->child.CloseInput();
  worker->pid = worker->child.Pid();
  worker->launched = Clock::now();
  if (!worker->readerDone.load()) worker->reader = std::thread([this, worker] { Reader(worker); });
  return true;
}

CParallelSave::LaunchStep CParallelSave::StepFor(size_t row) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopChoice_.load() || ended_ || running_ >= options_.workerLimit) return LaunchStep::kStop;
    if (rows_[row].state != SaveRowState::kPending) return LaunchStep::kSkip;
  }
  if (options_.hasTable && !options_.hasTable(rows_[row].name)) {
    std::unique_lock<std::mutex> lock(mutex_);
    rows_[row].reason = u"the table is not in the catalogue";
    Finish(static_cast<int>(row), SaveRowState::kFailed, lock);
    return LaunchStep::kSkip;
  }
  return LaunchStep::kLaunch;
}

void CParallelSave::LaunchPending() {
  for (size_t row = 0; row < rows_.size(); ++row) {
    LaunchStep step = StepFor(row);
    if (step == LaunchStep::kStop) return;
    if (step == LaunchStep::kLaunch && Launch(static_cast<int>(row), 15)) Pause(options_.pacing.perLaunchMs);
  }
}

// ---- reports ------------------------------------------------------------------------------

void CParallelSave::Reader(Worker* worker) {
  using Result = platform::ipc::MessagePipeServer::Result;
  std::vector<uint8_t> message;
  for (bool gone = false; !gone;) {
    if (worker->server.AcceptClient() != Result::kOk) break;
    // Only the worker started for this row may report on its pipe; another client is
    // dropped at the next accept.
    if (worker->server.ClientPid() != worker->pid.load()) continue;
    worker->connected = true;
    for (;;) {
      if (worker->server.ReadMessage(message, 1024) != Result::kOk) {
        gone = true;
        break;
      }
      std::u16string text = platform::ipc::DecodePipeMessage(message);
      if (text.empty()) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.emplace_back(worker->row, std::move(text));
      cv_.notify_all();
    }
  }
  worker->readerDone = true;
  std::lock_guard<std::mutex> lock(mutex_);
  cv_.notify_all();
}

void CParallelSave::HandleReport(int row, const std::u16string& text) {
  platform::ipc::WorkerReportFields fields;
  if (!platform::ipc::ParseWorkerReport(text, fields)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // A report counts only for the row of the pipe it came on, while that row runs.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || fields.gridIndex != row) return;
  SaveRow& r = rows_[row];
  if (r.state != SaveRowState::kProcessing) return;
  if (fields.percent < 0 || fields.percent > 100) return;
  switch (fields.code) {
    case REPORT_PROGRESS:
      r.hasRecords = true;
      r.records = fields.records;
      // The rows phase begins only once the CREATE TABLE was done; a report of rows (whose
      // percent is never below the rows phase's) comes later still.
      if (fields.percent >= PHASE_ROWS || fields.records > 0) r.tableCreated = true;
      r.percent = fields.percent == 100 ? 99 : fields.percent;
      Changed(row);
      lock.unlock();
      Pause(options_.pacing.perProgressReportMs);
      return;
    case REPORT_COMPLETED:
    case REPORT_ABORTED:
    case REPORT_FAILED:
    case REPORT_LOST: break;
    default: return;
  }
  std::vector<int> lostKinds;
  std::u16string lostReason;
  if (fields.code == REPORT_LOST && !platform::ipc::ParseLostDetail(fields.detail, lostKinds, lostReason)) return;
  r.hasRecords = true;
  r.records = fields.records;
  r.refused = fields.refused;
  SaveRowState state = SaveRowState::kAborted;
  if (fields.code == REPORT_COMPLETED) {
    state = r.refused > 0 ? SaveRowState::kRefused : SaveRowState::kCompleted;
    r.percent = 100;
    r.tableCreated = true;
    // The suffix a live database gave the table ("_$$dup" and one character), then, after
    // a "*", why its first refused row was refused.
    std::u16string_view detail = fields.detail;
    if (detail.size() >= kDuplicateSuffixStart.size() + 1 && detail.starts_with(kDuplicateSuffixStart) &&
        (detail.size() == kDuplicateSuffixStart.size() + 1 || detail[kDuplicateSuffixStart.size() + 1] == u'*')) {
      r.suffix = detail.substr(0, kDuplicateSuffixStart.size() + 1);
      detail.remove_prefix(r.suffix.size());
    }
    if (detail.starts_with(u"*")) r.refusal = detail.substr(1);
  } else if (fields.code == REPORT_FAILED) {
    state = SaveRowState::kFailed;
    r.reason = fields.detail.empty() ? std::u16string(u"the worker could not save the table") : fields.detail;
  } else if (fields.code == REPORT_LOST) {
    // Created and holding what was read; failed all the same, for what the reading lost.
    state = SaveRowState::kFailed;
    r.tableCreated = true;
    for (int kind : lostKinds) r.losses.push_back(static_cast<LossKind>(kind));
    r.reason = lostReason.empty() ? std::u16string(u"the reading lost part of the table") : lostReason;
  }
  --running_;
  Finish(row, state, lock);
  if (Worker* worker = workerOfRow_[row]) worker->server.Cancel();
  std::u16string failure = state == SaveRowState::kFailed ? r.name + u" could not be saved: " + r.reason : u"";
  lock.unlock();
  if (!failure.empty()) Log(failure);
  Pause(options_.pacing.perFinalReportMs);
  LaunchPending();
}

void CParallelSave::FailDeadWorkers() {
  bool freed = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (const std::unique_ptr<Worker>& worker : workers_) {
      int row = worker->row;
      if (rows_[row].state != SaveRowState::kProcessing) continue;
      if (!worker->readerDone.load()) {
        // A worker that ended, or never reached its pipe in time, will never report: its
        // pipe stops waiting once what it sent before it ended has been read.
        if (!worker->child.Running()) {
          worker->server.Cancel();
        } else if (!worker->connected.load() &&
                   now - worker->launched > std::chrono::milliseconds(options_.pacing.connectWaitMs)) {
          worker->server.Cancel();
          if (worker->event.IsOpen()) worker->event.Set();
          rows_[row].reason = u"the worker never reached its report pipe";
          // Without reports nothing is known of the table, which it may still be saving.
          rows_[row].noFinalReport = true;
          --running_;
          Finish(row, SaveRowState::kFailed, lock);
          freed = true;
        }
        continue;
      }
      bool queued = false;
      for (const auto& entry : queue_) queued = queued || entry.first == row;
      if (queued || worker->child.Running()) continue;
      --running_;
      EndUnreported(row, lock);
      freed = true;
    }
  }
  if (freed) LaunchPending();
}

namespace {

// Why a table whose worker ended without its final report was not saved, with what its
// progress reports told: whether the table was created, and the rows sent by then.
std::u16string UnreportedReason(const SaveRow& row) {
  const std::u16string ended = u"the worker ended without a final report";
  if (!row.tableCreated) return ended + u"; whether the table was created is not known";
  return ended + u" after the table was created; " +
         text::Format("%llu", static_cast<unsigned long long>(row.records)) +
         u" records were sent as far as its reports tell";
}

}  // namespace

void CParallelSave::EndUnreported(int row, std::unique_lock<std::mutex>& lock) {
  SaveRow& r = rows_[row];
  r.noFinalReport = true;
  // Told to stop now, or ended for not stopping: stopped, with the rows it reported.
  if (stopChoice_.load() == 1) {
    Finish(row, SaveRowState::kAborted, lock);
    return;
  }
  r.reason = UnreportedReason(r);
  Finish(row, SaveRowState::kFailed, lock);
  Log(r.name + u" could not be saved: " + r.reason);
}

void CParallelSave::EndStoppedWorkers() {
  Clock::time_point stopAt;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopChoice_.load() != 1) return;
    stopAt = stopNowAt_;
  }
  // A worker blocked in a server call sees its stop event only when the call returns,
  // which may be the server's query timeout later: past the bound it is ended. Only this
  // thread launches workers, so the list does not change under this walk.
  const platform::ipc::Pacing& p = options_.pacing;
  const Clock::time_point now = Clock::now();
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->child.Pid() <= 0 || !worker->child.Running()) continue;
    if (!worker->terminated) {
      if (now - stopAt < std::chrono::milliseconds(p.stopWaitMs)) continue;
      worker->child.Terminate();
      worker->terminated = true;
      worker->terminatedAt = now;
    } else if (now - worker->terminatedAt >= std::chrono::milliseconds(p.terminateWaitMs)) {
      worker->child.Kill();
    }
  }
}

bool CParallelSave::AnyWorkerRunning() {
  for (const std::unique_ptr<Worker>& worker : workers_)
    if (worker->child.Pid() > 0 && worker->child.Running()) return true;
  return false;
}

bool CParallelSave::EndTest(bool timerTurn) {
  std::unique_lock<std::mutex> lock(mutex_);
  const int unfinished = static_cast<int>(rows_.size()) - finished_;
  if (unfinished == 0) return true;
  if (unfinished > options_.workerLimit || AnyWorkerRunning()) return false;
  if (stopChoice_.load()) {
    // Stopped before their final report reached us: stopped, never completed.
    for (size_t row = 0; row < rows_.size(); ++row)
      if (!rows_[row].Finished()) {
        rows_[row].noFinalReport = true;
        Finish(static_cast<int>(row), SaveRowState::kAborted, lock);
      }
    return true;
  }
  if (timerTurn && queue_.empty()) {
    for (size_t row = 0; row < rows_.size(); ++row)
      if (!rows_[row].Finished()) {
        rows_[row].reason = u"no final report came from its worker";
        rows_[row].noFinalReport = true;
        Finish(static_cast<int>(row), SaveRowState::kFailed, lock);
      }
    return true;
  }
  return false;
}

// ---- the save's own thread ----------------------------------------------------------------

void CParallelSave::Control() {
  Pause(options_.pacing.beforeFirstBatchMs);
  Log(text::Format("Total Tables selected :  %d", static_cast<int>(rows_.size())));
  Log(kSeparator);
  // The folder of this save's report pipes, made for it alone.
  std::string why;
  bool made = platform::ipc::FreshFolder("reports", "save-" + std::to_string(getpid()) + "-", folder_, &why);
  if (made && platform::ipc::ReportSocketPath(folder_, static_cast<int32_t>(rows_.size())).empty()) {
    why = folder_ + " is too long a path for a socket";
    platform::ipc::RemoveFolderTree(folder_);
    folder_.clear();
    made = false;
  }
  if (!made) {
    const std::u16string reason = u"no folder for the report pipes: " + text::Utf8ToUtf16(why);
    Log(u"The tables cannot be saved: " + reason);
    std::unique_lock<std::mutex> lock(mutex_);
    for (size_t row = 0; row < rows_.size(); ++row) {
      rows_[row].reason = reason;
      Finish(static_cast<int>(row), SaveRowState::kFailed, lock);
    }
  }
  if (observer_) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_->Summary(SummaryText());
  }
  // The first batch, then every later launch as final reports free the slots.
  for (size_t row = 0; row < rows_.size(); ++row) {
    LaunchStep step = StepFor(row);
    if (step == LaunchStep::kStop) break;
    if (step == LaunchStep::kSkip) continue;
    Launch(static_cast<int>(row), 4);
    Pause(options_.pacing.perLaunchMs);
  }
  LaunchPending();

  Clock::time_point nextTimer = Clock::now() + std::chrono::milliseconds(options_.pacing.endTestIntervalMs);
  for (;;) {
    std::pair<int, std::u16string> report{-1, u""};
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait_for(lock, std::chrono::milliseconds(kTurnMs), [&] { return !queue_.empty(); });
      if (!queue_.empty()) report = queue_.front();
    }
    if (report.first >= 0) {
      HandleReport(report.first, report.second);
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.pop_front();
    } else {
      FailDeadWorkers();
    }
    EndStoppedWorkers();
    bool timerTurn = Clock::now() >= nextTimer;
    if (timerTurn) nextTimer = Clock::now() + std::chrono::milliseconds(options_.pacing.endTestIntervalMs);
    if (EndTest(timerTurn)) break;
  }
  End();
}

namespace {

bool AnyLossOf(const std::vector<Loss>& losses, std::initializer_list<LossKind> kinds) {
  for (const Loss& loss : losses)
    for (LossKind kind : kinds)
      if (loss.kind == kind) return true;
  return false;
}

// Each loss once by its kind and its table, object or file: "the column rows of
// titleauthor, rows of damaged pages of dbo.authors"; past kNamed of them, how many more.
std::u16string LostNames(const std::vector<Loss>& losses) {
  constexpr size_t kNamed = 10;
  std::vector<std::u16string> names;
  for (const Loss& loss : losses) {
    const std::u16string& of = loss.subject.empty() ? loss.file : loss.subject;
    std::u16string name = LossWhat(loss.kind) + (of.empty() ? u"" : u" of " + of);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  std::u16string text;
  for (size_t i = 0; i < names.size() && i < kNamed; ++i) text += (i ? u", " : u"") + names[i];
  if (names.size() > kNamed) text += text::Format(" and %zu more", names.size() - kNamed);
  return text;
}

}  // namespace

void CParallelSave::End() {
  const platform::ipc::Pacing& p = options_.pacing;
  // A worker spends its closing pauses after its final report; it is waited for that long
  // and a little more, then ended, so that no process is left behind. After "Stop Now" no
  // worker outlives the stop's bound.
  const int grace = p.afterTaskMs + p.beforeFinalReportMs + 2 * p.finalReportHoldMs + p.beforeClientJoinMs + 5000;
  Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(grace);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopChoice_.load() == 1) giveUp = std::min(giveUp, stopNowAt_ + std::chrono::milliseconds(p.stopWaitMs));
  }
  for (const std::unique_ptr<Worker>& worker : workers_) worker->server.Cancel();
  for (const std::unique_ptr<Worker>& worker : workers_)
    if (worker->reader.joinable()) worker->reader.join();
  auto msUntil = [](Clock::time_point when) {
    return static_cast<int>(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count()));
  };
  int code = 0;
  for (const std::unique_ptr<Worker>& worker : workers_)
    if (worker->child.Pid() > 0 && !worker->child.WaitFor(msUntil(giveUp), code)) worker->child.Terminate();
  const Clock::time_point killAt = Clock::now() + std::chrono::milliseconds(p.terminateWaitMs);
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->child.Pid() <= 0 || worker->child.WaitFor(msUntil(killAt), code)) continue;
    worker->child.Kill();
    worker->child.Wait();
  }
  for (const std::unique_ptr<Worker>& worker : workers_) {
    worker->server.Close();
    worker->event.Close();
    if (!worker->eventName.empty()) platform::ipc::NamedEvent::Remove(worker->eventName);
  }
  platform::ipc::RemoveFolderTree(folder_);

  ParallelSaveOutcome outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome.stopped = stopChoice_.load() != 0;
    outcome.rows = rows_;
  }
  std::u16string refusedNames;
  for (const SaveRow& row : outcome.rows)
    for (LossKind kind : row.losses) outcome.losses.push_back({kind, row.name});
  outcome.losses.insert(outcome.losses.end(), options_.readingLosses.begin(), options_.readingLosses.end());
  const bool fileChanged = AnyLossOf(outcome.losses, {LossKind::kFileChanged});
  const bool fileCutShort = AnyLossOf(outcome.losses, {LossKind::kFileCut, LossKind::kTablePagesCut});
  for (const SaveRow& row : outcome.rows) {
    if (row.Created()) outcome.savedTables.push_back(row.name + row.suffix);
    if (row.state == SaveRowState::kFailed) outcome.failedTables.push_back(row.name);
    if (row.state == SaveRowState::kRefused) {
      outcome.refusedTables.push_back(row.name);
      refusedNames += (refusedNames.empty() ? u"" : u", ") + row.name +
                      text::Format(" (%llu refused)", static_cast<unsigned long long>(row.refused));
    }
  }
  std::u16string failedNames;
  for (const std::u16string& name : outcome.failedTables) failedNames += (failedNames.empty() ? u"" : u", ") + name;
  std::u16string& message = outcome.closingMessage;
  if (outcome.stopped) message = u"The save was stopped.";
  if (!failedNames.empty()) message += (message.empty() ? u"" : u" ") + (u"These tables could not be saved: " + failedNames + u".");
  if (!refusedNames.empty())
    message += (message.empty() ? u"" : u" ") +
               (u"The server refused rows of these tables: " + refusedNames + u"; see the log.");
  if (fileChanged)
    message += (message.empty() ? u"" : u" ") +
               std::u16string(u"The database file changed while it was read: the tables it cut short hold only the "
                              u"rows read before (see the log).");
  if (fileCutShort)
    message += (message.empty() ? u"" : u" ") +
               std::u16string(u"The database file is cut short: the tables with pages beyond its end hold only the "
                              u"rows of the pages it still has (see the log).");
  if (!outcome.losses.empty())
    message += (message.empty() ? u"" : u" ") + (u"The reading lost " + LostNames(outcome.losses) + u" (see the log).");
  if (message.empty()) message = u"Every table was saved.";
  Log(kSeparator);
  if (outcome.stopped) Log(u"Process stopped by user on " + LogTime());
  if (observer_) observer_->Ended(outcome);
  std::lock_guard<std::mutex> lock(mutex_);
  outcome_ = outcome;
  ended_ = true;
  cv_.notify_all();
}
