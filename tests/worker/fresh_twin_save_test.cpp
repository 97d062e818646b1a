// A deleted-rows twin made by a fresh repair is saved into a server in the same session:
// the workers find it in the scan that repair saved, and its deleted rows reach the server.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/tasks/parallel_save.h"
#include "desktop/tasks/recover_thread.h"
#include "engine/server/table_names.h"
#include "platform/text.h"
#include "support/damage_tool.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "worker/save_run.h"

namespace {

using testing_support::ScratchFolder;

TEST(ServerSave, ATwinMadeByTheFreshRepairIsSavedInTheSameSession) {
  if (!testing_support::HaveDamageTool()) GTEST_SKIP() << "python3 or the damage tool is missing";
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  std::filesystem::path copy = folder.Path() / "pubs.mdf";
  // 10 of roysched's 86 rows deleted (its IAM page is page 195).
  ASSERT_TRUE(testing_support::RunDamageTool(
      "delete", {testing_support::Fixture("v655-pubs.mdf").string(), copy.string(), "195", "10", "7"}));

  AppState app;
  DesktopEvents events;
  Prompts prompts;
  TaskState state;
  CSqlRecoveryTool tool(app, &events, &prompts);
  // Set before the repair, because the twin has to be among the tables that this repair leaves in
  // tool.m_pTables.
  app.m_bIncludeDeleted = 1;
  ASSERT_EQ(testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(copy.string())), 1);
  ASSERT_EQ(state.m_bRepairCompleted, 1u);
  // Checked here so that a missing twin stops the test before any destination is prepared; the
  // save below selects its table by this same name.
  ASSERT_NE(FindSaveTable(tool.m_pTables, u"dbo.roysched(delete)"), nullptr);

  std::filesystem::path output = folder.Path() / "out";
  std::filesystem::create_directories(output);
  app.m_strOdbcDriver = text::Utf8ToUtf16(MENDARO_RECORDING_ODBC);
  // The braces keep the path one value in an ODBC connection string, even if it holds a semicolon.
  app.m_strOdbcOptions = u"Output={" + text::Utf8ToUtf16(output.string()) + u"}";
  app.m_strServer = u"(local)";
  app.m_nSavingOption = 1;
  app.m_nSaveSpeed = 2;
  app.m_arrSaveTables = {u"dbo.roysched(delete)"};
  tool.m_strNewDatabaseBase = u"Recovered_pubs";
  ASSERT_EQ(tool.PrepareDestination(), 1) << text::Utf16ToUtf8(app.m_strMessageText);
  // Built after PrepareDestination has succeeded, since the options copy the state of app as it
  // stands now, the database name included.
  ParallelSaveOptions options = ParallelSaveOptionsFrom(app, app.m_strNewDatabaseName);
  options.workerPath = MENDARO_PAGESIFT;
  // The lambda holds tool by reference, so tool must outlive the save.
  options.hasTable = [&tool](const std::u16string& name) { return FindSaveTable(tool.m_pTables, name) != nullptr; };
  CParallelSave save(options);
  save.Start();
  ParallelSaveOutcome outcome = save.Wait();
  // Closed only after Wait has returned the outcome, so the destination stays open while the save
  // runs.
  tool.CloseDestination();

  ASSERT_EQ(outcome.rows.size(), 1u);
  EXPECT_EQ(outcome.rows[0].state, SaveRowState::kCompleted) << text::Utf16ToUtf8(outcome.rows[0].reason);
  // The twin holds just the 10 deleted rows; the 76 left of roysched's 86 belong to the live
  // table, which is not selected.
  EXPECT_EQ(outcome.rows[0].records, 10u);
  size_t inserts = 0;
  for (const worker_test::RecordedConnection& connection : worker_test::ReadRecordedConnections(output))
    for (size_t i = 0; i < connection.statements.size(); ++i) {
      const std::string& statement = connection.statements[i];
      // refused runs parallel to statements, so index i pairs an insert with its result. Inserts
      // are summed over all recorded connections, and one that was refused does not count towards
      // the 10.
      if (statement.rfind("insert into ", 0) == 0 && statement.find("roysched") != std::string::npos &&
          statement.find("delete") != std::string::npos && !connection.refused[i])
        ++inserts;
    }
  EXPECT_EQ(inserts, 10u);
}

}  // namespace
