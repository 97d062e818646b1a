// One worker's task in this process: what it reports when it cannot save its table, and a
// table saved with its phase and progress reports, over the recording ODBC driver.
#include "worker/worker_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/tasks/recover_thread.h"
#include "engine/recovery_tool.h"
#include "engine/scan/saved_scan_file.h"
#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "worker/save_run.h"

namespace {

using Outcome = TableTaskResult::Outcome;

// A repaired copy of pubs with its saved scan beside it.
struct RepairedPubs {
  RepairedPubs() {
    std::filesystem::path copy = folder.CopyFixture("v655-pubs.mdf");
    std::filesystem::create_directories(output);
    AppState app;
    DesktopEvents events;
    Prompts prompts;
    TaskState state;
    CSqlRecoveryTool tool(app, &events, &prompts);
    std::u16string path = text::Utf8ToUtf16(copy.string());
    testing_support::RepairAsSelected(tool, app, events, prompts, state, path);
    scanPath = SavedScanPath(path, 1);
  }
  platform::ipc::WorkerCommandLine Settings(const std::u16string& table) const {
    platform::ipc::WorkerCommandLine s;
    s.savedScanPath = scanPath;
    s.tableName = table;
    s.scanMode = 1;
    s.savingOption = 1;
    s.saveSpeed = 2;
    s.server = u"anywhere";
    s.destDatabase = u"Recovered_pubs";
    s.userId = u"saver";
    s.password = u"pw";
    s.odbcDriver = text::Utf8ToUtf16(MENDARO_RECORDING_ODBC);
    s.odbcOptions = u"Output={" + text::Utf8ToUtf16(output.string()) + u"}";
    return s;
  }
  testing_support::ScratchFolder folder;
  std::filesystem::path output = folder.Path() / "out";
  std::u16string scanPath;
};

class Phases : public TableTaskProgress {
 public:
  void Phase(int32_t phase) override { phases.push_back(phase); }
  void Rows(uint64_t rows, int32_t percent) override {
    lastRows = rows;
    lastPercent = percent;
    ++reports;
  }
  std::vector<int32_t> phases;
  uint64_t lastRows = 0;
  int32_t lastPercent = -1;
  int reports = 0;
};

TEST(WorkerTask, ATableThatCannotBeSavedFailsWithItsReason) {
  RepairedPubs pubs;
  struct Case {
    const char* what;
    void (*change)(platform::ipc::WorkerCommandLine&);
    const char* reasonStart;
    bool connects;  // it fails only after reaching the destination
  };
  const Case cases[] = {
      {"no saved scan", [](platform::ipc::WorkerCommandLine& s) { s.savedScanPath += u".gone"; }, "no saved scan at ",
       false},
      {"no server", [](platform::ipc::WorkerCommandLine& s) { s.server.clear(); }, "no server named", false},
      {"no saving option", [](platform::ipc::WorkerCommandLine& s) { s.savingOption = 0; }, "no saving option", false},
      {"connection refused", [](platform::ipc::WorkerCommandLine& s) { s.odbcOptions.clear(); }, "cannot connect: ",
       false},
      {"table not in the scan", [](platform::ipc::WorkerCommandLine& s) { s.tableName = u"dbo.nothing"; },
       "the table is not in the saved scan", true},
      {"a byte of the saved scan changed",
       [](platform::ipc::WorkerCommandLine& s) {
         std::string bytes = testing_support::ReadFile(text::Utf16ToUtf8(s.savedScanPath));
         bytes[bytes.find("jobs")] = 'J';
         s.savedScanPath += u".changed";
         testing_support::WriteFile(text::Utf16ToUtf8(s.savedScanPath), bytes);
       },
       "the saved scan at ", false},
      // Out of the desktop's reach: it fails before it reads or connects anything.
      {"stop event cannot be opened",
       [](platform::ipc::WorkerCommandLine& s) { s.eventName = u"pagesift_never_created_" + text::Utf8ToUtf16(std::to_string(getpid())); },
       "the stop event pagesift_never_created_", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ipc::WorkerCommandLine settings = pubs.Settings(u"dbo.jobs");
    c.change(settings);
    AppState app;
    size_t before = worker_test::ReadRecordedConnections(pubs.output).size();
    WorkerTaskResult result = RunTableTask(settings, app, nullptr);
    EXPECT_EQ(result.table.outcome, Outcome::kFailed);
    EXPECT_EQ(text::Utf16ToUtf8(result.table.reason).rfind(c.reasonStart, 0), 0u) << text::Utf16ToUtf8(result.table.reason);
    if (std::string(c.what) == "a byte of the saved scan changed") {
      EXPECT_NE(result.table.reason.find(u"fails its checksum"), std::u16string::npos);
    }
    EXPECT_EQ(worker_test::ReadRecordedConnections(pubs.output).size(), before + (c.connects ? 1 : 0));
  }
}

// A table the reading lost part of is created and filled with what was read, and its
// reason is read from the worker's own ledger: the loss by its kind, what the log said of
// it, and the rows saved. A loss of another table is not this table's.
TEST(WorkerTask, ATableItsReadingLostPartOfNamesTheLossFromItsLedger) {
  RepairedPubs pubs;
  AppState app;
  app.m_losses.Record({LossKind::kColumnNames, u"dbo.authors", u"pubs.mdf", 42, u"Table dbo.authors: names lost."});
  WorkerTaskResult result = RunTableTask(pubs.Settings(u"dbo.jobs"), app, nullptr);
  EXPECT_EQ(result.table.outcome, Outcome::kSaved) << text::Utf16ToUtf8(result.table.reason);

  app.m_losses.Record({LossKind::kTablePages, u"dbo.jobs", u"pubs.mdf", 120,
                       u"Table dbo.jobs: page 120 of file pubs.mdf is damaged."});
  app.m_losses.Record({LossKind::kLargeValue, u"DBO.JOBS", u"pubs.mdf", 121, u""});
  result = RunTableTask(pubs.Settings(u"dbo.jobs"), app, nullptr);
  EXPECT_EQ(result.table.outcome, Outcome::kLost);
  EXPECT_EQ(result.table.rows, 14u);
  EXPECT_EQ(text::Utf16ToUtf8(result.table.reason),
            "the reading lost rows of damaged pages (Table dbo.jobs: page 120 of file pubs.mdf is damaged); 14 rows "
            "were saved; 1 more losses (see the log)");
  ASSERT_EQ(result.table.losses.size(), 2u);
  EXPECT_EQ(result.table.losses[1].kind, LossKind::kLargeValue);
}

TEST(WorkerTask, AStopBeforeTheConnectionCreatesNothingInTheNewDatabase) {
  RepairedPubs pubs;
  AppState app;
  app.m_bAbortTask = 1;
  WorkerTaskResult result = RunTableTask(pubs.Settings(u"dbo.jobs"), app, nullptr);
  EXPECT_EQ(result.table.outcome, Outcome::kStopped);
  EXPECT_TRUE(worker_test::ReadRecordedConnections(pubs.output).empty());
}

TEST(WorkerTask, ATableIsCreatedAndFilledWithItsPhaseAndProgressReports) {
  RepairedPubs pubs;
  AppState app;
  Phases progress;
  WorkerTaskResult result = RunTableTask(pubs.Settings(u"DBO.JOBS"), app, &progress);
  EXPECT_EQ(result.table.outcome, Outcome::kSaved) << text::Utf16ToUtf8(result.table.reason);
  EXPECT_EQ(result.table.rows, 14u);
  EXPECT_EQ(result.table.refused, 0u);
  EXPECT_EQ(progress.phases, (std::vector<int32_t>{PHASE_CREATE_TABLE, PHASE_ROWS}));
  EXPECT_GT(progress.reports, 0);
  // The percent of the table's pages walked; the final report says 100.
  EXPECT_GT(progress.lastPercent, 0);
  EXPECT_LE(progress.lastPercent, 100);
  EXPECT_EQ(progress.lastRows, 14u);
  std::vector<worker_test::RecordedConnection> files = worker_test::ReadRecordedConnections(pubs.output);
  ASSERT_EQ(files.size(), 1u);
  // A new database is reached with the login the user chose.
  EXPECT_EQ(files[0].login, "saver");
  int inserts = 0;
  for (const std::string& s : files[0].statements) inserts += s.rfind("insert into [dbo].[jobs] ", 0) == 0;
  EXPECT_EQ(inserts, 14);
}

}  // namespace
