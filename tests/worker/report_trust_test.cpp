// What the parallel save takes from a worker's pipe: only the reports of the process it
// started for that row, about that row, with a known code and a percent from 0 to 100, and
// one final report per row. Scripted stand-in workers send the reports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "desktop/tasks/parallel_save.h"
#include "platform/text.h"
#include "worker/save_run.h"

namespace {

class Recorder : public ParallelSaveObserver {
 public:
  void LogLine(const std::u16string& text) override { log += text::Utf16ToUtf8(text) + "\n"; }
  std::string log;
};

TEST(ReportTrust, OnlyTheRowsOwnWorkerEndsItOnceAndBogusReportsChangeNothing) {
  testing_support::ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  struct Row {
    const char* script;
    SaveRowState state;
    uint64_t records;
    uint64_t refused;
    const char* reason;
    const char* suffix;
    const char* refusal;
  };
  const Row rows[] = {
      // A process of the same user that is not the row's worker reports first: ignored.
      // Rows the server refused: the table is not reported as saved whole.
      {"stranger:1*{row}*999*100*0|send:4*{row}*5*50|send:1*{row}*10*100*2", SaveRowState::kRefused, 10, 2, "", "", ""},
      // Reports for another row, a percent out of range and an unknown code change nothing;
      // the completed table keeps the suffix a live database gave it; a second final report
      // does not end the row again.
      {"send:1*0*77*100*0|send:4*{row}*3*150|send:7*{row}*1*1|send:1*{row}*4*100*0*_$$dup1|send:3*{row}*0*0*0*late",
       SaveRowState::kCompleted, 4, 0, "", "_$$dup1", ""},
      // A worker that ends without a final report fails and frees its slot; its row keeps
      // what its reports told.
      {"send:4*{row}*1*10|exit", SaveRowState::kFailed, 1, 0,
       "the worker ended without a final report after the table was created; 1 records were sent as far as its "
       "reports tell",
       "", ""},
      // A worker that could not save its table says why.
      {"send:3*{row}*0*1*0*CREATE TABLE refused: denied", SaveRowState::kFailed, 0, 0, "CREATE TABLE refused: denied",
       "", ""},
      // Started once a slot was free.
      {"send:1*{row}*1*100*0", SaveRowState::kCompleted, 1, 0, "", "", ""},
      // The suffix, then why the first refused row was refused (its text may hold "*").
      {"send:1*{row}*7*100*3*_$$dup2*String * truncated", SaveRowState::kRefused, 7, 3, "", "_$$dup2",
       "String * truncated"},
  };
  ParallelSaveOptions options;
  options.workerPath = MENDARO_FAKE_PAGESIFT;
  options.pacing = platform::ipc::Pacing().Scaled(1);
  options.workerLimit = 4;
  for (size_t i = 0; i < std::size(rows); ++i) {
    options.tables.push_back(text::Utf8ToUtf16("dbo.t" + std::to_string(i)));
    setenv(("MENDARO_FAKE_SCRIPT_" + std::to_string(i)).c_str(), rows[i].script, 1);
  }
  Recorder recorder;
  CParallelSave save(options, &recorder);
  save.Start();
  ParallelSaveOutcome outcome = save.Wait();

  ASSERT_EQ(outcome.rows.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const SaveRow& row = outcome.rows[i];
    EXPECT_EQ(row.state, rows[i].state);
    EXPECT_EQ(row.records, rows[i].records);
    EXPECT_EQ(row.refused, rows[i].refused);
    EXPECT_EQ(text::Utf16ToUtf8(row.reason), rows[i].reason);
    EXPECT_EQ(text::Utf16ToUtf8(row.suffix), rows[i].suffix);
    EXPECT_EQ(text::Utf16ToUtf8(row.refusal), rows[i].refusal);
  }
  // The saved tables go on to the schema phase, with the names the live database gave them.
  EXPECT_EQ(outcome.savedTables,
            (std::vector<std::u16string>{u"dbo.t0", u"dbo.t1_$$dup1", u"dbo.t4", u"dbo.t5_$$dup2"}));
  EXPECT_EQ(outcome.failedTables, (std::vector<std::u16string>{u"dbo.t2", u"dbo.t3"}));
  EXPECT_EQ(outcome.refusedTables, (std::vector<std::u16string>{u"dbo.t0", u"dbo.t5"}));
  EXPECT_EQ(outcome.closingMessage,
            u"These tables could not be saved: dbo.t2, dbo.t3. The server refused rows of these tables: "
            u"dbo.t0 (2 refused), dbo.t5 (3 refused); see the log.");
  EXPECT_NE(recorder.log.find("dbo.t3 could not be saved: CREATE TABLE refused: denied"), std::string::npos);
  EXPECT_NE(recorder.log.find("dbo.t5  :  7 Records Saved, 3 Records Refused: String * truncated\n"), std::string::npos)
      << recorder.log;
  EXPECT_NE(recorder.log.find("dbo.t1  :  4 Records Saved\n"), std::string::npos) << recorder.log;
}

TEST(TableResultLine, EachFinishedRowSaysWhatReachedTheServer) {
  struct Case {
    SaveRowState state;
    uint64_t records;
    uint64_t refused;
    const char16_t* refusal;
    const char16_t* line;
  };
  const Case cases[] = {
      {SaveRowState::kCompleted, 23, 0, u"", u"dbo.t  :  23 Records Saved"},
      {SaveRowState::kAborted, 5, 0, u"", u"dbo.t  :  5 Records Saved (Aborted)"},
      {SaveRowState::kAborted, 5, 2, u"", u"dbo.t  :  5 Records Saved, 2 Records Refused (Aborted)"},
      {SaveRowState::kRefused, 0, 14, u"denied", u"dbo.t  :  0 Records Saved, 14 Records Refused: denied"},
      {SaveRowState::kRefused, 3, 1, u"", u"dbo.t  :  3 Records Saved, 1 Records Refused"},
      // A failed table has its own line, with the reason.
      {SaveRowState::kFailed, 0, 0, u"", u""},
  };
  for (const Case& c : cases) {
    SaveRow row;
    row.name = u"dbo.t";
    row.state = c.state;
    row.records = c.records;
    row.refused = c.refused;
    row.refusal = c.refusal;
    EXPECT_EQ(TableResultLine(row), c.line);
  }
}

}  // namespace
