// The parallel save into a server: one pagesift worker per table, at most four at a time,
// each reporting over its own pipe. This is the whole save without any window: the
// "Saving Tables" dialog and `probe save` only start it, show its rows and pass the
// user's stop choice.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/loss_ledger.h"
#include "platform/ipc/pacing.h"

struct AppState;
class CSqlRecoveryTool;

// What a parallel save needs; AppState-free so that any caller can fill it.
struct ParallelSaveOptions {
  std::string workerPath;  // the pagesift executable
  std::u16string savedScanPath;
  std::u16string fileStreamFolder;
  int scanMode = 1;
  int savingOption = 1;  // 1 New Database, 2 Live Database
  int saveSpeed = 2;     // 1 Fast Saving, 2 Standard Saving
  std::u16string server;
  std::u16string userId;    // empty: the operating system's own login
  std::u16string password;  // reaches the workers on their standard input only
  std::u16string destDatabase;
  std::u16string odbcDriver;
  std::u16string odbcOptions;
  std::vector<std::u16string> tables;  // display names; the index is the row
  int workerLimit = 4;
  platform::ipc::Pacing pacing;
  // Whether the catalogue holds a table of this display name; none set: every row has one.
  std::function<bool(const std::u16string&)> hasTable;
  // What the caller's reading lost of what the save sends: the chosen tables' losses (their
  // column lists, rows, a data file's end) and the definitions'. The workers read the saved
  // scan, not the catalogue: these reach the outcome from here.
  std::vector<Loss> readingLosses;
};

// The worker program in `folder` (the folder of the desktop program); empty when there is
// no executable file of that name.
std::string LocateWorker(const std::string& folder);
// What a save without its worker says: "\n    pagesift Not Found".
std::u16string WorkerNotFoundMessage();

// The options of a save the application state describes: its server, login, database
// and chosen tables (m_arrSaveTables), with the saved scan of its database and what its
// ledger holds of them (readingLosses).
ParallelSaveOptions ParallelSaveOptionsFrom(const AppState& app, const std::u16string& destDatabase);

// kRefused: the table was created and its worker ended, but the server refused rows of it
// (or a value of a row could not be sent): not saved whole.
enum class SaveRowState { kPending, kProcessing, kCompleted, kAborted, kFailed, kRefused };
// The status text of the list: "Pending", "Processing...", "Completed", "Aborted", "Failed",
// "Rows Refused".
const char16_t* SaveRowStatusText(SaveRowState state);

struct SaveRow {
  std::u16string name;
  SaveRowState state = SaveRowState::kPending;
  bool hasRecords = false;  // a report gave a record count ("-" until then)
  uint64_t records = 0;
  int32_t percent = 0;
  uint64_t refused = 0;
  std::u16string reason;  // why the table failed
  std::u16string refusal;  // why the first refused row of it was refused
  std::u16string suffix;  // the suffix a live database made the table take
  // What its worker's reading lost of the table (a REPORT_LOST): the table was created and
  // holds the rows read; the row is failed, with the reason naming the loss.
  std::vector<LossKind> losses;
  // A report said the CREATE TABLE was done (a final report of a saved table, or a
  // progress report of the rows phase): the table exists on the server.
  bool tableCreated = false;
  // Its worker ended, or was ended, without a final report: the row holds what its
  // progress reports told, the table may exist with part of its rows.
  bool noFinalReport = false;
  bool Finished() const {
    return state != SaveRowState::kPending && state != SaveRowState::kProcessing;
  }
  // The table exists on the server as this save created it.
  bool Created() const { return state == SaveRowState::kCompleted || state == SaveRowState::kRefused; }
};

// The log line of a finished row: "NAME  :  N Records Saved", with " (Aborted)" for a
// stopped one and ", N Records Refused" (and why, when known) for one with refused rows;
// empty for a failed row, which is logged with its reason.
std::u16string TableResultLine(const SaveRow& row);

struct ParallelSaveOutcome {
  bool stopped = false;  // the user chose a stop: no schema phase
  std::vector<SaveRow> rows;
  // The save-list entries of the tables saved (name and suffix), for the schema phase,
  // whose key steps under Fast Saving create the keys of exactly these tables.
  std::vector<std::u16string> savedTables;
  std::vector<std::u16string> failedTables;
  std::vector<std::u16string> refusedTables;  // created, with rows the server refused
  // What was lost to the save: the workers' losses (kind and table) and the options'
  // readingLosses.
  std::vector<Loss> losses;
  // Names every table not saved whole and what was lost; "Every table was saved." only
  // when every row of every chosen table was accepted and nothing was lost.
  std::u16string closingMessage;
  bool EverythingSaved() const {
    return !stopped && failedTables.empty() && refusedTables.empty() && losses.empty();
  }
};

// Hands the outcome of a save that was not stopped to the schema phase (TASK_SAVE_SCHEMA):
// the save list becomes the tables saved, with the names a live database gave them, and
// every table the workers did not create is noted as such, so that the key phase, the
// foreign keys and the check constraints go onto exactly the tables that exist.
void PrepareSchemaPhase(CSqlRecoveryTool& tool, const struct ParallelSaveOutcome& outcome);

// What the save tells its watcher. Called from the save's own threads, with copies, while
// the save holds its lock: an observer hands them on and never calls back into the save.
class ParallelSaveObserver {
 public:
  virtual ~ParallelSaveObserver() = default;
  virtual void RowChanged(int row, const SaveRow& state) {}
  virtual void LogLine(const std::u16string& text) {}
  // "Saved Tables : %d / %d" (with ", Aborted Tables : %d" after a stop).
  virtual void Summary(const std::u16string& text) {}
  virtual void Ended(const ParallelSaveOutcome& outcome) {}
};

class CParallelSave {
 public:
  CParallelSave(ParallelSaveOptions options, ParallelSaveObserver* observer = nullptr);
  // A save still running is stopped at once and waited for.
  ~CParallelSave();
  CParallelSave(const CParallelSave&) = delete;
  CParallelSave& operator=(const CParallelSave&) = delete;

  void Start();
  // "Stop Now": every running worker is told to stop, every table not started is aborted;
  // also after "Complete Current Table". A worker still running `pacing.stopWaitMs` later
  // is ended (SIGTERM, then SIGKILL), and its row is aborted with the rows it reported.
  void StopNow();
  // "Complete Current Table": the running workers finish, the tables not started are aborted.
  void CompleteCurrentTable();
  // Once every table has reported, a stop has nothing left to stop: either choice is then
  // ignored (with a log line) and the save ends as it would have without it.
  bool EveryTableReported() const;
  bool StopChosen() const { return stopChoice_.load() != 0; }
  bool StoppingNow() const { return stopChoice_.load() == 1; }
  // Waits at most `ms` milliseconds for the end; true once the save has ended.
  bool WaitFor(int ms);
  ParallelSaveOutcome Wait();
  std::vector<SaveRow> Rows() const;

 private:
  struct Worker;
  void Control();
  // Launches row `row`'s worker; false when it could not be started (the row failed).
  bool Launch(int row, int tabs);
  // One row of a launch round: kStop once the save is stopped or every slot is taken,
  // kSkip for a row no longer pending or a table the catalogue lacks (it fails here).
  enum class LaunchStep { kStop, kSkip, kLaunch };
  LaunchStep StepFor(size_t row);
  void LaunchPending();
  void Reader(Worker* worker);
  void HandleReport(int row, const std::u16string& text);
  void ApplyStop(std::unique_lock<std::mutex>& lock);
  void FailDeadWorkers();
  // Ends the row of a worker that gave no final report (under the lock; its slot freed).
  void EndUnreported(int row, std::unique_lock<std::mutex>& lock);
  // After "Stop Now": ends the workers still running past the stop's bound.
  void EndStoppedWorkers();
  // Whether a stop can still stop something; logs why not (under the lock).
  bool StopHasWork();
  bool EndTest(bool timerTurn);
  void Finish(int row, SaveRowState state, std::unique_lock<std::mutex>& lock);
  void Changed(int row);  // under the lock
  std::u16string SummaryText() const;
  bool AnyWorkerRunning();
  void End();
  void Log(const std::u16string& text);
  // Pauses, ending early when the save ends.
  void Pause(int ms);

  ParallelSaveOptions options_;
  ParallelSaveObserver* observer_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::pair<int, std::u16string>> queue_;
  std::vector<SaveRow> rows_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Worker*> workerOfRow_;
  int running_ = 0;
  int finished_ = 0;
  int completed_ = 0;
  std::atomic<int> stopChoice_{0};  // 1 Stop Now, 2 Complete Current Table
  std::chrono::steady_clock::time_point stopNowAt_;
  bool stopIgnoredLogged_ = false;
  bool stopApplied_ = false;
  bool ended_ = false;
  bool started_ = false;
  ParallelSaveOutcome outcome_;
  std::string folder_;  // this save's own folder of report pipes; removed at its end
  std::thread control_;
};
