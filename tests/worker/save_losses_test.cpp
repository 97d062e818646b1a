// What the parallel save says of what the reading lost: a worker's lost table (its report
// carries the kinds of the losses), and the losses the caller's own reading recorded. The
// closing line names them, "Every table was saved." is said only when nothing was lost, and
// no verdict is read out of a reason's words. Scripted stand-in workers send the reports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "desktop/tasks/parallel_save.h"
#include "engine/app_state.h"
#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"
#include "worker/save_run.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> scripts;  // one per table, dbo.t0 ...
  std::vector<Loss> readingLosses;
  SaveRowState firstState;
  const char16_t* closing;
};

std::vector<Case> Cases() {
  const int pages = static_cast<int>(LossKind::kTablePages);
  const int cut = static_cast<int>(LossKind::kTablePagesCut);
  const int changed = static_cast<int>(LossKind::kFileChanged);
  auto lost = [](std::vector<int> kinds, const char* reason) {
    return "send:5*{row}*9*100*0*" +
           text::Utf16ToUtf8(platform::ipc::FormatLostDetail(kinds, text::Utf8ToUtf16(reason)));
  };
  return {
      {"nothing lost", {"send:1*{row}*3*100*0", "send:1*{row}*4*100*0"}, {}, SaveRowState::kCompleted,
       u"Every table was saved."},
      {"a worker lost rows of damaged pages",
       {lost({pages}, "the reading lost rows of damaged pages (pubs.mdf:120); 9 rows were saved"),
        "send:1*{row}*4*100*0"},
       {},
       SaveRowState::kFailed,
       u"These tables could not be saved: dbo.t0. The reading lost rows of damaged pages of dbo.t0 (see the log)."},
      {"a worker met pages past the end of a file cut short",
       {lost({cut}, "the database file is cut short (x); 9 rows were saved"), "send:1*{row}*4*100*0"},
       {},
       SaveRowState::kFailed,
       u"These tables could not be saved: dbo.t0. The database file is cut short: the tables with pages beyond its "
       u"end hold only the rows of the pages it still has (see the log). The reading lost rows of pages beyond the "
       u"end of a file cut short of dbo.t0 (see the log)."},
      {"a worker's file changed, and another table lost a large value",
       {lost({changed}, "the database file changed while it was read (x); 9 rows were saved"),
        lost({static_cast<int>(LossKind::kLargeValue)}, "the reading lost part of a large value; 9 rows were saved")},
       {},
       SaveRowState::kFailed,
       u"These tables could not be saved: dbo.t0, dbo.t1. The database file changed while it was read: the tables it "
       u"cut short hold only the rows read before (see the log). The reading lost rows read after the database file "
       u"changed while it was read of dbo.t0, part of a large value of dbo.t1 (see the log)."},
      // The words of a failure's reason are no loss: only the report's kinds are.
      {"a failure whose reason reads like a cut",
       {"send:3*{row}*0*1*0*the database file is cut short by the words alone", "send:1*{row}*4*100*0"},
       {},
       SaveRowState::kFailed,
       u"These tables could not be saved: dbo.t0."},
      // Every worker saved its table, but the repair lost the column rows of one and a
      // definition: not every table was saved.
      {"the caller's reading lost a column list and a definition",
       {"send:1*{row}*3*100*0", "send:1*{row}*4*100*0"},
       {{LossKind::kColumnRows, u"dbo.t1", u"pubs.mdf", 84, u""}, {LossKind::kDefinition, u"dbo.v", u"pubs.mdf", 128, u""}},
       SaveRowState::kCompleted,
       u"The reading lost the column rows of dbo.t1, the definition of dbo.v (see the log)."},
      // A report whose kinds cannot be read ends nothing: the row fails as unreported.
      {"a lost report without kinds",
       {"send:5*{row}*9*100*0*no kinds here", "send:1*{row}*4*100*0"},
       {},
       SaveRowState::kFailed,
       u"These tables could not be saved: dbo.t0."},
  };
}

TEST(SaveLosses, TheClosingLineNamesWhatWasLostAndSaysSavedOnlyWhenNothingWas) {
  testing_support::ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ParallelSaveOptions options;
    options.workerPath = MENDARO_FAKE_PAGESIFT;
    options.pacing = platform::ipc::Pacing().Scaled(1);
    options.readingLosses = c.readingLosses;
    for (size_t i = 0; i < c.scripts.size(); ++i) {
      options.tables.push_back(text::Utf8ToUtf16("dbo.t" + std::to_string(i)));
      setenv(("MENDARO_FAKE_SCRIPT_" + std::to_string(i)).c_str(), c.scripts[i].c_str(), 1);
    }
    CParallelSave save(options);
    save.Start();
    ParallelSaveOutcome outcome = save.Wait();
    ASSERT_EQ(outcome.rows.size(), c.scripts.size());
    EXPECT_EQ(outcome.rows[0].state, c.firstState);
    EXPECT_EQ(text::Utf16ToUtf8(outcome.closingMessage), text::Utf16ToUtf8(c.closing));
    const bool nothingLost = std::u16string(c.closing) == u"Every table was saved.";
    EXPECT_EQ(outcome.EverythingSaved(), nothingLost);
    EXPECT_EQ(outcome.losses.empty(), outcome.closingMessage.find(u"The reading lost") == std::u16string::npos);
  }
  for (int i = 0; i < 2; ++i) unsetenv(("MENDARO_FAKE_SCRIPT_" + std::to_string(i)).c_str());
}

// A worker's lost table was created and holds the rows it read: the row says so, with the
// reason its worker gave, and the schema phase is told the table was not saved whole.
TEST(SaveLosses, ALostTableKeepsItsReasonRowsAndKinds) {
  testing_support::ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  ParallelSaveOptions options;
  options.workerPath = MENDARO_FAKE_PAGESIFT;
  options.pacing = platform::ipc::Pacing().Scaled(1);
  options.tables = {u"dbo.t0"};
  std::u16string detail = platform::ipc::FormatLostDetail(
      {static_cast<int>(LossKind::kTablePages), static_cast<int>(LossKind::kLargeValue)},
      u"the reading lost rows of damaged pages (Table dbo.t0: page 7 * 2); 9 rows were saved; 1 more losses");
  std::string script = "send:5*{row}*9*100*0*" + text::Utf16ToUtf8(detail);
  setenv("MENDARO_FAKE_SCRIPT_0", script.c_str(), 1);
  CParallelSave save(options);
  save.Start();
  ParallelSaveOutcome outcome = save.Wait();
  unsetenv("MENDARO_FAKE_SCRIPT_0");
  ASSERT_EQ(outcome.rows.size(), 1u);
  const SaveRow& row = outcome.rows[0];
  EXPECT_EQ(row.state, SaveRowState::kFailed);
  EXPECT_TRUE(row.tableCreated);
  EXPECT_EQ(row.records, 9u);
  EXPECT_EQ(row.losses, (std::vector<LossKind>{LossKind::kTablePages, LossKind::kLargeValue}));
  EXPECT_EQ(text::Utf16ToUtf8(row.reason),
            "the reading lost rows of damaged pages (Table dbo.t0: page 7 * 2); 9 rows were saved; 1 more losses");
  EXPECT_EQ(outcome.failedTables, (std::vector<std::u16string>{u"dbo.t0"}));
  EXPECT_FALSE(outcome.EverythingSaved());
}

}  // namespace

namespace {

// The desktop's ledger reaches the save through its options: the chosen tables' losses, a
// whole file's, and every definition's (the schema phase sends them all), not the losses of
// tables left out.
TEST(SaveLosses, TheOptionsCarryTheLedgersLossesOfWhatTheSaveSends) {
  AppState app;
  app.m_arrSaveTables = {u"dbo.t0", u"dbo.t1"};
  app.m_losses.Record({LossKind::kColumnRows, u"dbo.t1", u"pubs.mdf", 84, u""});
  app.m_losses.Record({LossKind::kColumnNames, u"dbo.left_out", u"pubs.mdf", 85, u""});
  app.m_losses.Record({LossKind::kDefinition, u"dbo.v", u"pubs.mdf", 128, u""});
  app.m_losses.Record({LossKind::kFileCut, u"", u"pubs.mdf", -1, u""});
  app.m_losses.Record({LossKind::kTablePages, u"DBO.T0", u"pubs.mdf", 193, u""});
  ParallelSaveOptions options = ParallelSaveOptionsFrom(app, u"Recovered_pubs");
  std::vector<std::string> subjects;
  for (const Loss& loss : options.readingLosses) subjects.push_back(text::Utf16ToUtf8(loss.subject));
  EXPECT_EQ(subjects, (std::vector<std::string>{"dbo.t1", "", "DBO.T0", "dbo.v"}));
}

}  // namespace
