#include "desktop/tasks/repair_notice.h"
#include "desktop/tasks/recover_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "engine/scan/saved_scan_file.h"
#include "platform/text.h"
#include "support/damage_tool.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"

namespace {

namespace fs = std::filesystem;

class TaskEvents : public testing_support::TaskLogEvents {
 public:
  void TreeItem(const TreeNode& node) override {
    tree.emplace_back(node.kind, text::Utf16ToUtf8(node.name));
    if (node.kind == TREE_ITEM_TABLE) nodes.push_back(node);
  }
  void GridRow(const std::vector<std::u16string>& values, bool) override {
    if (!values.empty()) ++rows;
  }
  void TableNodeBold(const std::u16string& name) override { bold.push_back(text::Utf16ToUtf8(name)); }
  void CountingDialog(int action) override { counting.push_back(action); }
  void TreeAppendTable(const TreeNode& node) override { appended.push_back(node); }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  std::vector<std::pair<int, std::string>> tree;
  std::vector<TreeNode> nodes;
  std::vector<std::string> bold;
  std::vector<int> counting;
  int rows = 0;
  std::vector<TreeNode> appended;
};

class AnswerPrompts : public Prompts {
 public:
  bool AskResumeRepair() override {
    ++asked;
    return resume;
  }
  void ShowMessage(const std::u16string& text, int32_t) override { messages.push_back(text::Utf16ToUtf8(text)); }
  bool resume = false;
  int asked = 0;
  std::vector<std::string> messages;
};

struct Repair {
  explicit Repair(const std::string& fixture) : path(folder.CopyFixture(fixture)) {}
  // One repair on a fresh recovery tool object, as database selection makes one.
  void Run(bool resume, TaskEvents& events, char task = TASK_REPAIR, int tableIndex = 0) {
    prompts.resume = resume;
    if (task == TASK_REPAIR) {
      app = std::make_unique<AppState>();
      app->m_bIncludeDeleted = includeDeleted;
      app->m_nScanMode = scanMode;
      tool = std::make_unique<CSqlRecoveryTool>(*app, &events);
      app->m_pRecoveryTool = tool.get();
      tool->m_nOpenRetryPauseMs = 0;
      SelectDatabaseFile(*app, text::Utf8ToUtf16(path.string()));
      tool->ReadServerVersion(app->m_strDatabasePath);
      state = TaskState{};
    }
    CRecoverThread thread(*tool, events, prompts, state);
    thread.Run(task, TaskRequest{tableIndex, 0, {}, {}});
  }
  testing_support::ScratchFolder folder;
  std::filesystem::path path;
  std::unique_ptr<AppState> app;
  std::unique_ptr<CSqlRecoveryTool> tool;
  AnswerPrompts prompts;
  TaskState state;
  uint8_t includeDeleted = 0;
  uint8_t scanMode = 1;
};

TEST(RepairTask, ScansPublishesCountsAndSavesTheScan) {
  Repair repair("v655-pubs.mdf");
  TaskEvents events;
  repair.Run(false, events);
  EXPECT_EQ(events.finished, 1);
  EXPECT_TRUE(events.Logged("Detected database collation : Latin1_General_CI_AS"));
  EXPECT_TRUE(events.Logged("Total Tables present  :  11"));
  EXPECT_TRUE(events.Logged("dbo.authors  :  23 Records"));
  EXPECT_TRUE(events.Logged("dbo.roysched  :  86 Records"));
  EXPECT_TRUE(events.Logged("Total Stored Procedures present             :  4"));
  EXPECT_EQ(events.tree.front().first, TREE_ITEM_RESET);
  EXPECT_EQ(events.tree.back().first, TREE_ITEM_DONE);
  EXPECT_EQ(std::count_if(events.tree.begin(), events.tree.end(), [](auto& t) { return t.first == TREE_ITEM_TABLE; }), 11);
  EXPECT_EQ(events.counting, (std::vector<int>{COUNTING_OPEN, COUNTING_CLOSE_UNLESS_STOPPED}));
  // A table node carries its folders with their texts, as the script declares them.
  auto titles = std::find_if(events.nodes.begin(), events.nodes.end(), [](const TreeNode& n) { return n.name == u"dbo.titles"; });
  ASSERT_NE(titles, events.nodes.end());
  ASSERT_EQ(titles->folders.size(), 8u);
  EXPECT_EQ(titles->folders[0].label, u"Columns");
  EXPECT_EQ(titles->folders[0].items.size(), 10u);
  EXPECT_EQ(text::Utf16ToUtf8(titles->folders[0].items[0]).rfind("title_id(", 0), 0u);
  EXPECT_EQ(titles->folders[2].items, std::vector<std::u16string>{u"UPKCL_titleidind"});
  EXPECT_EQ(titles->folders[4].items.size(), 1u);  // the publisher it references
  EXPECT_EQ(titles->folders[6].items, std::vector<std::u16string>{u"titleind"});
  EXPECT_EQ(titles->folders[7].items, (std::vector<std::u16string>{u"UPKCL_titleidind", u"titleind"}));
  EXPECT_EQ(titles->folders[1].items.size(), 2u);  // the defaults of type and pubdate
  EXPECT_EQ(std::next(repair.tool->m_pTables.begin(), titles->tableIndex)->m_strDisplayName, u"dbo.titles");
  EXPECT_EQ(events.bold.size(), 11u);
  EXPECT_EQ(repair.state.m_bRepairCompleted, 1u);
  EXPECT_TRUE(repair.tool->SavedScanExists());
  EXPECT_EQ(repair.prompts.asked, 0);

  // The second repair offers the saved scan and, on Yes, counts the tables again from it.
  TaskEvents resumed;
  repair.Run(true, resumed);
  EXPECT_EQ(repair.prompts.asked, 1);
  EXPECT_TRUE(resumed.Logged("Restore Saved Informations... Completed"));
  EXPECT_TRUE(resumed.Logged("dbo.authors  :  23 Records"));
  EXPECT_EQ(repair.tool->m_bFileOpen, 0u);  // the catalogue was not read from the file again

  // Rows of one table for the grid.
  TaskEvents grid;
  repair.Run(false, grid, TASK_LOAD_ROWS, 0);
  EXPECT_EQ(grid.rows, 23);
  EXPECT_EQ(grid.finished, 1);
}

// Damage met while a table is counted is logged line by line; the table's count is a
// line of its own after them, never glued to the last one.
TEST(RepairTask, EveryCountLineStandsAlone) {
  Repair repair("v655-pubs.mdf");
  // 64 bytes of the extent bitmap of authors' IAM page (page 93, bitmap from 194) set:
  // the pages it maps in error are logged while authors is counted.
  std::string bytes = testing_support::ReadFile(repair.path);
  for (size_t i = 0; i < 64; ++i) bytes[93 * 8192 + 194 + i] = static_cast<char>(0xFF);
  testing_support::WriteFile(repair.path, bytes);
  TaskEvents events;
  repair.Run(false, events);
  EXPECT_TRUE(events.Logged("dbo.authors  :  23 Records"));
  size_t damage = 0;
  for (const std::string& line : events.log) {
    if (line.rfind("Table dbo.authors: ", 0) != 0) continue;
    ++damage;
    EXPECT_TRUE(line.size() > 8 && line.compare(line.size() - 8, 8, "skipped.") == 0) << line;
  }
  EXPECT_GT(damage, 0u);
}

TEST(RepairTask, DeletedRecordsGiveTheTableATwinInTheCount) {
  if (!testing_support::HaveDamageTool()) GTEST_SKIP() << "python3 or the damage tool is missing";
  Repair repair("v655-pubs.mdf");
  // 40 of roysched's 86 rows deleted (its IAM page is page 195), half of them ghosts.
  ASSERT_TRUE(testing_support::RunDamageTool(
      "delete", {testing_support::Fixture("v655-pubs.mdf").string(), repair.path.string(), "195", "40", "7"}));
  repair.includeDeleted = 1;
  TaskEvents events;
  repair.Run(false, events);
  EXPECT_TRUE(events.Logged("dbo.roysched  :  46 Records"));
  EXPECT_TRUE(events.Logged("dbo.roysched  :  40 deleted records"));
  EXPECT_TRUE(events.counting.empty());  // no counting dialog with deleted records wanted
  // The twin's node, with its table's folders, joins the tree while the count runs.
  ASSERT_EQ(events.appended.size(), 1u);
  EXPECT_EQ(events.appended[0].name, u"dbo.roysched(delete)");
  EXPECT_TRUE(events.appended[0].deletedRows);
  EXPECT_EQ(events.appended[0].folders[0].items.size(), 4u);
  EXPECT_EQ(events.appended[0].tableIndex, static_cast<int>(repair.tool->m_pTables.size()) - 1);
  EXPECT_EQ(std::count(events.bold.begin(), events.bold.end(), "dbo.roysched(delete)"), 1);
  const StructTableInfo* twin = repair.tool->m_pTables.Tail();
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->m_byKind, 2);
  EXPECT_EQ(text::Utf16ToUtf8(twin->m_strDisplayName), "dbo.roysched(delete)");
  EXPECT_EQ(repair.state.m_strDeletedTwinBase, u"dbo.roysched");

  // The twin's grid holds the deleted rows.
  TaskEvents grid;
  repair.Run(false, grid, TASK_LOAD_ROWS, static_cast<int>(repair.tool->m_pTables.size()) - 1);
  EXPECT_EQ(grid.rows, 40);
}

// A table whose IAM page is zeroed: the Standard Scan cannot reach its pages, and the
// closing notice is told which table that is; the Advanced Scan reads them all.
TEST(RepairTask, ATableWhosePagesCouldNotBeReadIsNamedForTheClosingNotice) {
  if (!testing_support::HaveDamageTool()) GTEST_SKIP() << "python3 or the damage tool is missing";
  Repair repair("v655-pubs.mdf");
  ASSERT_TRUE(testing_support::RunDamageTool(
      "zero-iam", {testing_support::Fixture("v655-pubs.mdf").string(), repair.path.string(), "195"}));
  TaskEvents events;
  repair.Run(false, events);
  EXPECT_EQ(SubjectsWithLoss(repair.app->m_losses, {LossKind::kTablePages}), std::vector<std::u16string>{u"dbo.roysched"});
  EXPECT_EQ(repair.state.m_bRepairCompleted, 1u);
  EXPECT_TRUE(events.Logged("Scan mode : Standard Scan"));

  Repair advanced("v655-pubs.mdf");
  ASSERT_TRUE(testing_support::RunDamageTool(
      "zero-iam", {testing_support::Fixture("v655-pubs.mdf").string(), advanced.path.string(), "195"}));
  TaskEvents again;
  advanced.scanMode = 2;
  advanced.Run(false, again);
  EXPECT_TRUE(again.Logged("Scan mode : Advanced Scan"));
  EXPECT_TRUE(again.Logged("dbo.roysched  :  86 Records"));
}

TEST(RepairTask, RepairsADatabaseOfThe2000Layout) {
  Repair repair("v539-pubs.mdf");
  TaskEvents events;
  repair.Run(false, events);
  EXPECT_EQ(events.finished, 1);
  EXPECT_TRUE(events.Logged("Total Tables present  :  11"));
  EXPECT_TRUE(events.Logged("authors  :  23 Records"));
  EXPECT_TRUE(events.Logged("roysched  :  86 Records"));
  EXPECT_TRUE(events.Logged("employee  :  43 Records"));
  EXPECT_EQ(repair.state.m_bRepairCompleted, 1u);
  EXPECT_TRUE(repair.prompts.messages.empty());
  // The indexes of this layout are read after the catalogue.
  size_t indexes = 0;
  for (const StructTableInfo& table : repair.tool->m_pTables) indexes += table.m_listIndexes.size();
  EXPECT_EQ(indexes, 7u);

  // The saved scan brings the catalogue back, keys and IAM chains included.
  TaskEvents resumed;
  repair.Run(true, resumed);
  EXPECT_TRUE(resumed.Logged("authors  :  23 Records"));
  size_t keys = 0, resumedIndexes = 0;
  for (const StructTableInfo& table : repair.tool->m_pTables) {
    keys += table.m_arrPkColumns2000.size();
    resumedIndexes += table.m_listIndexes.size();
    EXPECT_FALSE(table.m_arrIamPages.empty()) << text::Utf16ToUtf8(table.m_strDisplayName);
  }
  EXPECT_EQ(keys, 12u);  // the script's primary-key columns
  EXPECT_EQ(resumedIndexes, 7u);

  TaskEvents grid;
  repair.Run(false, grid, TASK_LOAD_ROWS, 0);
  EXPECT_GT(grid.rows, 0);
  EXPECT_EQ(grid.finished, 1);
}

TEST(RepairTask, AStopDuringTheCountSkipsTheRest) {
  // "Skip" pressed once the second table has been counted.
  struct StopAfterTwoTables : TaskEvents {
    AppState* app = nullptr;
    void TableNodeBold(const std::u16string& name) override {
      TaskEvents::TableNodeBold(name);
      if (bold.size() == 2) app->m_bAbortTask = 1;
    }
  } events;
  Repair repair("v655-pubs.mdf");
  repair.app = std::make_unique<AppState>();
  events.app = repair.app.get();
  repair.tool = std::make_unique<CSqlRecoveryTool>(*repair.app, &events);
  SelectDatabaseFile(*repair.app, text::Utf8ToUtf16(repair.path.string()));
  repair.tool->ReadServerVersion(repair.app->m_strDatabasePath);
  CRecoverThread thread(*repair.tool, events, repair.prompts, repair.state);
  thread.Run(TASK_REPAIR);
  EXPECT_EQ(events.finished, 1);
  EXPECT_EQ(std::count_if(events.log.begin(), events.log.end(),
                          [](const std::string& l) { return l.find("  :  0 Records (skipped)") != std::string::npos; }),
            9);
  EXPECT_FALSE(events.Logged("Saving scan informations... Completed"));
  EXPECT_EQ(repair.state.m_bRepairCompleted, 0u);
  EXPECT_EQ(repair.app->m_bCountingStopped, 1u);  // a later resume counts again
}

TEST(RepairTask, ASavedScanCutShortIsNotResumedFromAndTheDatabaseIsRepairedAgain) {
  Repair repair("v655-pubs.mdf");
  TaskEvents first;
  repair.Run(false, first);
  std::filesystem::path saved = repair.path.string() + "_MSSQL1_1";
  std::string whole = testing_support::ReadFile(saved);
  ASSERT_FALSE(whole.empty());
  testing_support::WriteFile(saved, whole.substr(0, whole.size() / 2));

  TaskEvents second;
  repair.Run(true, second);
  EXPECT_EQ(repair.prompts.asked, 0);  // a cut file is not offered
  EXPECT_TRUE(second.Logged("The saved scan informations are incomplete; the database is repaired again."));
  EXPECT_FALSE(second.Logged("Restore Saved Informations... Completed"));
  EXPECT_TRUE(second.Logged("Total Tables present  :  11"));
  EXPECT_EQ(testing_support::ReadFile(saved), whole);  // saved again, whole
}

TEST(RepairTask, ASavedScanWithAChangedByteIsNotResumedFrom) {
  Repair repair("v655-pubs.mdf");
  TaskEvents first;
  repair.Run(false, first);
  std::filesystem::path saved = repair.path.string() + "_MSSQL1_1";
  std::string whole = testing_support::ReadFile(saved);
  std::string changed = whole;
  size_t name = changed.find("roysched");
  ASSERT_NE(name, std::string::npos);
  changed[name] = 'R';
  testing_support::WriteFile(saved, changed);

  TaskEvents second;
  repair.Run(true, second);
  EXPECT_EQ(repair.prompts.asked, 0);
  EXPECT_TRUE(second.Logged("The saved scan informations fail their checksum; the database is repaired again."));
  EXPECT_TRUE(second.Logged("Total Tables present  :  11"));
  EXPECT_EQ(testing_support::ReadFile(saved), whole);  // saved again, as it was
}

// A saved scan is resumed only with the record of what its reading said beside it: one
// without it (saved by an earlier version, the record deleted or changed) is not offered.
TEST(RepairTask, ASavedScanWithoutTheRecordOfItsFindingsIsNotResumedFrom) {
  Repair repair("v655-pubs.mdf");
  TaskEvents first;
  repair.Run(false, first);
  std::filesystem::path findings = repair.path.string() + "_MSSQL1_1.findings";
  const std::string record = testing_support::ReadFile(findings);
  ASSERT_FALSE(record.empty());
  std::string changed = record;
  changed[4] ^= 1;  // names another saved scan
  for (const std::string* bytes : {static_cast<const std::string*>(nullptr), static_cast<const std::string*>(&changed)}) {
    if (bytes)
      testing_support::WriteFile(findings, *bytes);
    else
      std::filesystem::remove(findings);
    repair.prompts.asked = 0;
    TaskEvents second;
    repair.Run(true, second);
    EXPECT_EQ(repair.prompts.asked, 0);
    EXPECT_TRUE(second.Logged(
        "The saved scan informations keep no record of what the scan found; the database is repaired again."));
    EXPECT_FALSE(second.Logged("Restore Saved Informations... Completed"));
    EXPECT_TRUE(second.Logged("Total Tables present  :  11"));
    EXPECT_EQ(testing_support::ReadFile(findings), record);  // written again with the scan
  }
  // Whole again: offered, and resumed.
  TaskEvents third;
  repair.Run(true, third);
  EXPECT_EQ(repair.prompts.asked, 1);
  EXPECT_TRUE(third.Logged("Restore Saved Informations... Completed"));
}

// The folder of a database and its saved scan moved after the scan: a resumed repair reads
// the file where the user chose it, and so does a worker given the saved scan's new path.
TEST(RepairTask, AResumedRepairReadsTheDatabaseWhereTheUserChoseIt) {
  Repair repair("v655-pubs.mdf");
  fs::path before = repair.folder.Path() / "before";
  fs::path after = repair.folder.Path() / "after";
  fs::create_directories(before);
  fs::rename(repair.path, before / "pubs.mdf");
  repair.path = before / "pubs.mdf";
  TaskEvents fresh;
  repair.Run(false, fresh);
  ASSERT_EQ(repair.state.m_bRepairCompleted, 1u);
  fs::rename(before, after);
  repair.path = after / "pubs.mdf";

  TaskEvents resumed;
  repair.Run(true, resumed);
  ASSERT_TRUE(resumed.Logged("Restore Saved Informations... Completed"));
  EXPECT_TRUE(resumed.Logged("The scan was saved for " + (before / "pubs.mdf").string() +
                             "; the database is read at " + repair.path.string() + "."));
  ASSERT_FALSE(resumed.tree.empty());
  EXPECT_EQ(resumed.tree.front(), std::make_pair(int(TREE_ITEM_RESET), repair.path.string()));
  EXPECT_EQ(text::Utf16ToUtf8(repair.app->m_strDatabasePath), repair.path.string());
  EXPECT_EQ(text::Utf16ToUtf8(repair.app->m_strDatabaseFolder), after.string());
  ASSERT_FALSE(repair.app->m_arrNdfFiles.empty());
  EXPECT_EQ(text::Utf16ToUtf8(repair.app->m_arrNdfFiles[0].m_strPath), repair.path.string());
  TaskEvents grid;
  repair.Run(false, grid, TASK_LOAD_ROWS, 0);
  EXPECT_EQ(grid.rows, 23);

  // A worker reads its table from the file beside the saved scan it is given.
  AppState workerApp;
  CSqlRecoveryTool worker(workerApp);
  workerApp.m_strSavedScanPath = SavedScanPath(text::Utf8ToUtf16(repair.path.string()), 1);
  ASSERT_EQ(worker.LoadScanInfoForTable(u"dbo.authors"), 1);
  EXPECT_EQ(text::Utf16ToUtf8(workerApp.m_strDatabasePath), repair.path.string());
  ASSERT_FALSE(workerApp.m_arrNdfFiles.empty());
  EXPECT_EQ(text::Utf16ToUtf8(workerApp.m_arrNdfFiles[0].m_strPath), repair.path.string());
}

TEST(RepairTask, AFileThatCannotBeOpenedEndsWithAMessage) {
  // A folder where the file should be: it exists, but nothing can be read from it.
  Repair repair("v655-pubs.mdf");
  std::filesystem::remove(repair.path);
  std::filesystem::create_directory(repair.path);
  TaskEvents events;
  repair.Run(false, events);
  EXPECT_EQ(events.finished, 1);
  ASSERT_EQ(repair.prompts.messages.size(), 1u);
  EXPECT_NE(repair.prompts.messages[0].find("is not a SQL Server data file"), std::string::npos);
  EXPECT_TRUE(events.tree.empty());
}

}  // namespace
