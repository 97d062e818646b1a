// How a parallel save ends when the user stops it: a stop that comes once every table has
// reported stops nothing; "Stop Now" ends a worker that does not stop within its bound;
// and a worker that ends without its final report leaves a row that says what its reports
// told, and a schema phase that does not claim its table was never created.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "desktop/tasks/parallel_save.h"
#include "platform/ipc/process.h"
#include "platform/text.h"
#include "worker/save_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ScratchFolder;

class Recorder : public ParallelSaveObserver {
 public:
  void LogLine(const std::u16string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    log += text::Utf16ToUtf8(text) + "\n";
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }
  std::mutex mutex;
  std::string log;
};

// Sets the scripts the fake workers of rows 0, 1, ... run, and clears them afterwards.
class FakeScripts {
 public:
  explicit FakeScripts(std::vector<std::string> scripts) : count_(scripts.size()) {
    for (size_t row = 0; row < count_; ++row) setenv(Name(row).c_str(), scripts[row].c_str(), 1);
  }
  ~FakeScripts() {
    for (size_t row = 0; row < count_; ++row) unsetenv(Name(row).c_str());
  }

 private:
  static std::string Name(size_t row) { return "MENDARO_FAKE_SCRIPT_" + std::to_string(row); }
  size_t count_;
};

ParallelSaveOptions FakeOptions(size_t tables, int workerLimit) {
  ParallelSaveOptions options;
  options.workerPath = MENDARO_FAKE_PAGESIFT;
  options.pacing = platform::ipc::Pacing().Scaled(1);
  options.workerLimit = workerLimit;
  for (size_t i = 0; i < tables; ++i) options.tables.push_back(text::Utf8ToUtf16("dbo.t" + std::to_string(i)));
  return options;
}

// Waits until `done` holds for the save's rows; false after 20 seconds.
template <class Test>
bool WaitForRows(const CParallelSave& save, Test done) {
  for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
    if (done(save.Rows())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Fake workers of this test still running (they carry its runtime folder).
int FakeWorkersOf(const ScratchFolder& folder) {
  const std::string marker = "XDG_RUNTIME_DIR=" + (folder.Path() / "run").string() + std::string(1, '\0');
  int count = 0;
  for (pid_t pid : platform::ipc::ProcessesNamed("fake_pagesift")) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string environ((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (environ.find(marker) != std::string::npos) ++count;
  }
  return count;
}

TEST(SaveStops, AStopOnceEveryTableHasReportedStopsNothingAndTheSaveEndsCompleted) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  // Each worker reports its table saved, then stays a while, as a real one does before it
  // exits: the save waits for it.
  FakeScripts scripts({"send:1*{row}*3*100*0|sleep:3000", "send:1*{row}*3*100*0|sleep:3000"});
  for (bool stopNow : {true, false}) {
    SCOPED_TRACE(stopNow ? "Stop Now" : "Complete Current Table");
    Recorder recorder;
    CParallelSave save(FakeOptions(2, 4), &recorder);
    save.Start();
    ASSERT_TRUE(WaitForRows(save, [](const std::vector<SaveRow>& rows) {
      for (const SaveRow& row : rows)
        if (!row.Finished()) return false;
      return true;
    }));
    ASSERT_FALSE(save.WaitFor(0));  // still waiting for its workers to exit
    if (stopNow)
      save.StopNow();
    else
      save.CompleteCurrentTable();
    ParallelSaveOutcome outcome = save.Wait();
    // Not stopped: the callers run the schema phase on the tables saved.
    EXPECT_FALSE(outcome.stopped);
    for (const SaveRow& row : outcome.rows) EXPECT_EQ(row.state, SaveRowState::kCompleted);
    EXPECT_EQ(outcome.savedTables, (std::vector<std::u16string>{u"dbo.t0", u"dbo.t1"}));
    EXPECT_EQ(outcome.closingMessage, u"Every table was saved.");
    const std::string log = recorder.Log();
    EXPECT_NE(log.find("Stop ignored: every table has already reported"), std::string::npos) << log;
    EXPECT_EQ(log.find("Process stopped by user"), std::string::npos) << log;
  }
}

TEST(SaveStops, StopNowEndsTheWorkersThatDoNotStopWithinItsBoundAndAbortsTheirRows) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  // Both workers report rows, then never look at their stop event again, as when blocked
  // in a server call; the second one also ignores SIGTERM. The third table waits for a slot.
  FakeScripts scripts({"send:4*{row}*7*35|sleep:20000", "deaf|send:4*{row}*2062*60|sleep:20000", "exit"});
  ParallelSaveOptions options = FakeOptions(3, 2);
  options.pacing.stopWaitMs = 1000;
  options.pacing.terminateWaitMs = 500;
  Recorder recorder;
  CParallelSave save(options, &recorder);
  save.Start();
  const bool reporting = WaitForRows(save, [](const std::vector<SaveRow>& rows) {
    return rows[0].hasRecords && rows[1].hasRecords;
  });
  Clock::time_point stopped = Clock::now();
  save.StopNow();
  ParallelSaveOutcome outcome = save.Wait();
  const auto took = Clock::now() - stopped;
  ASSERT_TRUE(reporting);

  // Each worker had its bound to stop by itself, and not much more.
  EXPECT_GE(took, std::chrono::milliseconds(options.pacing.stopWaitMs));
  EXPECT_LT(took, std::chrono::seconds(8));
  EXPECT_EQ(FakeWorkersOf(folder), 0);
  EXPECT_TRUE(outcome.stopped);
  ASSERT_EQ(outcome.rows.size(), 3u);
  const uint64_t records[] = {7, 2062, 0};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcome.rows[i].state, SaveRowState::kAborted);
    EXPECT_EQ(outcome.rows[i].records, records[i]);
  }
  const std::string log = recorder.Log();
  EXPECT_NE(log.find("\ndbo.t0  :  7 Records Saved (Aborted)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\ndbo.t1  :  2062 Records Saved (Aborted)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("could not be saved"), std::string::npos) << log;
}

TEST(SaveStops, AWorkerThatEndsWithoutAFinalReportLeavesWhatItsReportsTold) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  struct Row {
    const char* script;
    bool created;
    uint64_t records;
    const char* reason;
  };
  const Row rows[] = {
      // Rows reported: the table exists with at least those rows.
      {"send:4*{row}*0*1|send:4*{row}*0*2|send:4*{row}*2062*40|exit", true, 2062,
       "the worker ended without a final report after the table was created; 2062 records were sent as far as its "
       "reports tell"},
      // The rows phase began: the CREATE TABLE was done, no rows reported yet.
      {"send:4*{row}*0*2|exit", true, 0,
       "the worker ended without a final report after the table was created; 0 records were sent as far as its "
       "reports tell"},
      // The CREATE TABLE was on its way: it may or may not have reached the server.
      {"send:4*{row}*0*1|exit", false, 0,
       "the worker ended without a final report; whether the table was created is not known"},
  };
  ParallelSaveOptions options = FakeOptions(std::size(rows), 4);
  std::vector<std::string> texts;
  for (const Row& row : rows) texts.push_back(row.script);
  FakeScripts scripts(texts);
  Recorder recorder;
  CParallelSave save(options, &recorder);
  save.Start();
  ParallelSaveOutcome outcome = save.Wait();

  ASSERT_EQ(outcome.rows.size(), std::size(rows));
  const std::string log = recorder.Log();
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const SaveRow& row = outcome.rows[i];
    EXPECT_EQ(row.state, SaveRowState::kFailed);
    EXPECT_TRUE(row.noFinalReport);
    EXPECT_EQ(row.tableCreated, rows[i].created);
    EXPECT_EQ(row.records, rows[i].records);
    EXPECT_EQ(text::Utf16ToUtf8(row.reason), rows[i].reason);
    EXPECT_NE(log.find(text::Utf16ToUtf8(row.name) + " could not be saved: " + rows[i].reason + "\n"),
              std::string::npos)
        << log;
  }
  EXPECT_FALSE(outcome.stopped);
}

// A worker killed in the middle of its table, as by the system when memory runs out: the
// save goes on, the table is named with what its reports told, and the keys that would go
// onto it are not sent with a reason that says it was never created.
TEST(SaveStops, AWorkerKilledMidTableIsLoggedAsItsReportsToldAndItsKeysAreNotBlamedOnACreateNeverSent) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  std::filesystem::path copy = folder.CopyFixture("v655-pubs.mdf");
  std::filesystem::path output = folder.Path() / "out";
  std::filesystem::create_directories(output);
  // Every statement takes a while, so that the worker of dbo.titles is caught in its rows.
  std::string command = std::string("exec '") + MENDARO_PROBE + "' save '" + copy.string() + "' --server '" +
                        worker_test::RecordingDriverString(output) + ";Delay=30' --workers 4 >'" +
                        (folder.Path() / "probe.out").string() + "' 2>'" + (folder.Path() / "probe.err").string() +
                        "'";
  platform::ipc::SpawnRequest request{"/bin/sh", {"-c", command}, false, false};
  platform::ipc::ChildProcess probe;
  ASSERT_EQ(platform::ipc::Spawn(request, probe), 0);

  pid_t killed = 0;
  for (auto until = Clock::now() + std::chrono::seconds(90); !killed && Clock::now() < until;) {
    for (const worker_test::RecordedConnection& c : worker_test::ReadRecordedConnections(output)) {
      int inserts = 0;
      for (const std::string& statement : c.statements)
        inserts += statement.rfind("insert into [dbo].[titles]", 0) == 0;
      if (inserts < 2 || c.pid == probe.Pid()) continue;
      // Only a worker the probe started.
      std::ifstream stat("/proc/" + std::to_string(c.pid) + "/stat");
      std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      std::istringstream fields(line.substr(line.rfind(')') + 2));
      char state = 0;
      pid_t parent = 0;
      fields >> state >> parent;
      if (parent != probe.Pid()) continue;
      kill(c.pid, SIGKILL);
      killed = c.pid;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  int exitCode = -1;
  ASSERT_TRUE(probe.WaitFor(120000, exitCode));
  ASSERT_NE(killed, 0);
  EXPECT_EQ(exitCode, 1);

  const std::string out = testing_support::ReadFile(folder.Path() / "probe.out");
  const std::string log = testing_support::ReadFile(folder.Path() / "probe.err");
  const std::string reported =
      "the worker ended without a final report after the table was created; \\d+ records were sent as far as its "
      "reports tell\n";
  EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)dbo\\.titles failed: " + reported))) << out;
  EXPECT_TRUE(std::regex_search(log, std::regex("\ndbo\\.titles could not be saved: " + reported))) << log;
  // The schema phase ran: the keys between the other tables were sent, and those onto
  // dbo.titles say why they were not.
  bool otherKeySent = false;
  for (const worker_test::RecordedConnection& c : worker_test::ReadRecordedConnections(output))
    for (const std::string& statement : c.statements)
      otherKeySent = otherKeySent || statement.find("REFERENCES [dbo].[jobs]") != std::string::npos;
  EXPECT_TRUE(otherKeySent);
  EXPECT_EQ(log.find("[dbo].[titles] was not created by this save"), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(Foreign key \S+ not sent: the table \[dbo\]\.\[titles\] )"
                                                R"(was left unfinished: its worker ended without a final report\.)")))
      << log;
}

}  // namespace
