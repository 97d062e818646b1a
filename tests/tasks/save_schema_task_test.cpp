// TASK_SAVE_SCHEMA: what follows the tables of a save into a server, run by the task thread
// on a repaired pubs (the repair builds the foreign keys and keeps them in the saved scan).
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/tasks/recover_thread.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "support/recording_connection.h"
#include "support/task_log_events.h"

namespace {

using SchemaEvents = testing_support::TaskLogEvents;

class NoPrompts : public Prompts {};

struct RepairedPubs {
  explicit RepairedPubs(const std::string& fixture) : path(folder.CopyFixture(fixture)) {
    testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(path.string()));
    events.log.clear();
    events.finished = 0;
  }
  // The destination a parallel save leaves open: every table created by the workers.
  void OpenDestination(CSqlRecoveryTool& on, uint8_t speed) {
    on.m_fnCreateConnection = server.Factory();
    on.m_pConnection = on.m_fnCreateConnection();
    on.m_pConnection->Open({});
    on.m_strOutputFolder = text::Utf8ToUtf16(folder.Path().string());
    on.App().m_nSaveSpeed = speed;
    on.App().m_arrSaveTables.clear();
    for (const StructTableInfo& table : on.m_pTables)
      if (table.m_byKind == 0) on.App().m_arrSaveTables.push_back(table.m_strDisplayName);
  }
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& line : events.log)
      if (line.rfind("Saving ", 0) == 0 || line.rfind("Save process completed", 0) == 0 || line[0] == '-')
        steps.push_back(line.substr(0, line.rfind("Save process completed", 0) == 0 ? 22 : std::string::npos));
    return steps;
  }

  testing_support::ScratchFolder folder;
  std::filesystem::path path;
  AppState app;
  SchemaEvents events;
  NoPrompts prompts;
  TaskState state;
  CSqlRecoveryTool tool{app};
  testing_support::RecordingServer server;
};

TEST(SaveSchemaTask, StepsInOrderThenTheConnectionCloses) {
  RepairedPubs pubs("v655-pubs.mdf");
  pubs.OpenDestination(pubs.tool, 1);
  CRecoverThread(pubs.tool, pubs.events, pubs.prompts, pubs.state).Run(TASK_SAVE_SCHEMA);
  EXPECT_EQ(pubs.Steps(), (std::vector<std::string>{
                              "Saving User DataTypes", "Saving Views", "Saving Stored Procedures",
                              "Saving DefaultColumnData", "Saving Bind Object property", "Saving Check Constraint",
                              "Saving Foreign Keys", "Saving Triggers", std::string(62, '-'),
                              "Save process completed"}));
  EXPECT_EQ(pubs.server.events.back(), u"close");
  EXPECT_EQ(pubs.events.finished, 1);
  EXPECT_EQ(pubs.state.m_bSaveCompleted, 1u);
  // Fast Saving: the keys after the rows, before the views; all four files of the phase.
  const auto& sent = pubs.server.statements;
  auto first = [&](std::u16string_view part) {
    return std::find_if(sent.begin(), sent.end(), [&](const std::u16string& s) { return s.find(part) != s.npos; });
  };
  EXPECT_LT(first(u"PRIMARY KEY"), first(u"CREATE VIEW"));
  EXPECT_LT(first(u"create index"), first(u"CREATE VIEW"));
  EXPECT_EQ(pubs.server.StatementsWith(u"FOREIGN KEY").size(), 10u);
  for (const char* file : {"PrimaryKey.txt", "XMLPrimaryKey.txt", "Index.txt", "UniqueKey.txt", "ForeignKey.txt"})
    EXPECT_TRUE(std::filesystem::exists(pubs.folder.Path() / file)) << file;
}

// A resumed repair (or the worker) has the foreign-key statements from the saved scan
// only; the keys are read again from the page lists it kept, and sent as before.
TEST(SaveSchemaTask, ForeignKeysOfTheSavedScanAreSentAsBuilt) {
  for (const char* fixture : {"v655-pubs.mdf", "v539-pubs.mdf"}) {
    SCOPED_TRACE(fixture);
    RepairedPubs pubs(fixture);
    std::vector<std::u16string> built = pubs.tool.m_arrForeignKeyStatements;
    ASSERT_EQ(built.size(), 10u);
    AppState app;
    CSqlRecoveryTool resumed(app);
    app.m_pRecoveryTool = &resumed;
    SelectDatabaseFile(app, pubs.app.m_strDatabasePath);
    app.m_nScanMode = pubs.app.m_nScanMode;
    ASSERT_EQ(resumed.LoadScanInfo(), 1);
    EXPECT_EQ(resumed.m_arrForeignKeyStatements, built);
    EXPECT_TRUE(resumed.m_arrForeignKeys.empty());
    pubs.OpenDestination(resumed, 2);
    resumed.ExecuteForeignKeys();
    EXPECT_EQ(pubs.server.statements, built);
  }
}

}  // namespace
