#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "desktop/tasks/export_folder.h"
#include "desktop/tasks/recover_thread.h"
#include "engine/rows/export_parts.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"

namespace fs = std::filesystem;

namespace {

class SaveEvents : public testing_support::TaskLogEvents {
 public:
  void TableSaved(int row) override {
    saved.push_back(row);
    if (stopAfterFirst) app->m_bAbortTask = 1;
  }
  void LogLine(const std::u16string& text, bool continueLine) override {
    TaskLogEvents::LogLine(text, continueLine);
    // Stopped as the second table's rows are about to be read.
    if (stopInSecond && text.rfind(u"Total fields present", 0) == 0 && ++tablesStarted == 2) app->m_bAbortTask = 1;
  }
  std::vector<int> saved;
  bool stopAfterFirst = false;
  bool stopInSecond = false;
  int tablesStarted = 0;
  AppState* app = nullptr;
};

class NoPrompts : public Prompts {};

// A repaired pubs database, ready to be saved into files.
struct SavedPubs {
  explicit SavedPubs(uint8_t format) : path(folder.CopyFixture("v655-pubs.mdf")) {
    testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(path.string()));
    app.m_nSaveFormat = format;
    app.m_strExportFolder = CreateExportFolder(text::Utf8ToUtf16((folder.Path() / "pubs").string()));
    events.log.clear();
    events.app = &app;
  }
  void Save(std::vector<std::u16string> tables) {
    state.m_arrSaveTables = std::move(tables);
    CRecoverThread(tool, events, prompts, state).Run(TASK_SAVE);
  }
  fs::path Out() const { return fs::path(text::Utf16ToUtf8(app.m_strExportFolder)); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Out())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::ScratchFolder folder;
  fs::path path;
  AppState app;
  SaveEvents events;
  NoPrompts prompts;
  CSqlRecoveryTool tool{app, &events, &prompts};
  TaskState state;
};

TEST(SaveTask, WritesTheChosenTablesIntoPartFiles) {
  struct Case {
    uint8_t format;
    const char* extension;
  };
  for (Case c : {Case{SAVE_FORMAT_CSV, ".csv"}, Case{SAVE_FORMAT_HTML, ".html"}, Case{SAVE_FORMAT_XLS, ".xls"}}) {
    SCOPED_TRACE(c.extension);
    SavedPubs pubs(c.format);
    // Lookups ignore letter case; a name without a table is passed over without a line.
    pubs.Save({u"dbo.authors", u"dbo.no_such_table", u"DBO.Roysched"});
    EXPECT_EQ(pubs.events.finished, 2);  // the repair's and the save's
    EXPECT_EQ(pubs.Files(), (std::vector<std::string>{std::string("dbo.authors_0") + c.extension,
                                                      std::string("dbo.roysched_0") + c.extension}));
    const std::vector<std::string> expected = {
        "Saving Table... [dbo].[authors]",
        "Total fields present  :  9",
        "Total records recovered  :  23",
        std::string(62, '-'),
        "Saving Table... [dbo].[roysched]",
        "Total fields present  :  4",
        "Total records recovered  :  86",
        std::string(62, '-'),
    };
    ASSERT_EQ(pubs.events.log.size(), expected.size() + 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pubs.events.log.begin()));
    EXPECT_EQ(pubs.events.log.back().rfind("Save process completed on ", 0), 0u);
    EXPECT_EQ(pubs.events.saved, (std::vector<int>{0, 2}));  // the rows of the save list
    EXPECT_EQ(pubs.state.m_bSaveCompleted, 1u);
    EXPECT_EQ(pubs.app.m_nRecordCount, 0);
  }
}

TEST(SaveTask, CsvPartHoldsTheRows) {
  SavedPubs pubs(SAVE_FORMAT_CSV);
  pubs.Save({u"dbo.authors"});
  std::string csv = testing_support::ReadFile(pubs.Out() / "dbo.authors_0.csv");
  EXPECT_NE(csv.find("\"au_id\",\"au_lname\",\"au_fname\",\"phone\",\"address\",\"city\",\"state\",\"zip\",\"contract\",\r\n"),
            std::string::npos);
  EXPECT_NE(csv.find("\"172-32-1176\",\"White\",\"Johnson\""), std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 24);
}

TEST(SaveTask, AStopEndsTheSaveAfterTheCurrentTable) {
  SavedPubs pubs(SAVE_FORMAT_CSV);
  pubs.events.stopAfterFirst = true;
  pubs.Save({u"dbo.authors", u"dbo.roysched", u"dbo.titles"});
  EXPECT_EQ(pubs.events.saved, (std::vector<int>{0}));
  EXPECT_EQ(pubs.events.log.size(), 4u);  // the first table's lines and separator, no completion line
  EXPECT_EQ(pubs.Files(), (std::vector<std::string>{"dbo.authors_0.csv"}));
  EXPECT_EQ(pubs.state.m_bSaveCompleted, 0u);
}

// A stop inside a table: the tables before it stay saved, its own parts go, and it is named.
TEST(SaveTask, AStopInsideATableRemovesItsParts) {
  for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_XLS}) {
    SavedPubs pubs(format);
    pubs.events.stopInSecond = true;
    pubs.Save({u"dbo.authors", u"dbo.roysched", u"dbo.titles"});
    EXPECT_EQ(pubs.events.saved, (std::vector<int>{0}));
    EXPECT_EQ(pubs.Files(), (std::vector<std::string>{format == SAVE_FORMAT_CSV ? "dbo.authors_0.csv" : "dbo.authors_0.xls"}));
    EXPECT_EQ(pubs.state.m_bSaveCompleted, 0u);
    EXPECT_EQ(pubs.state.m_strStoppedSaveTable, u"dbo.roysched");
    EXPECT_EQ(pubs.state.m_arrSavedTables, std::vector<std::u16string>{u"dbo.authors"});
    EXPECT_EQ(pubs.events.log.back(), "The save was stopped: the parts of dbo.roysched were removed.");
    // The log's totals are what the files hold: the removed table's records are not counted.
    ASSERT_GE(pubs.events.log.size(), 2u);
    EXPECT_EQ(pubs.events.log[pubs.events.log.size() - 2], "Total records recovered  :  0");
    EXPECT_NE(std::find(pubs.events.log.begin(), pubs.events.log.end(), "Total records recovered  :  23"),
              pubs.events.log.end());
  }
}

// A table whose parts cannot all be written is not reported saved: it stays chosen, and
// it is named with the reason.
TEST(SaveTask, ATableNotWrittenWholeIsNotReportedSaved) {
  SavedPubs pubs(SAVE_FORMAT_HTML);
  pubs.app.m_strExportFolder += u"gone/";
  pubs.Save({u"dbo.authors", u"dbo.jobs"});
  EXPECT_TRUE(pubs.events.saved.empty());
  ASSERT_EQ(pubs.state.m_arrFailedSaveTables.size(), 2u);
  EXPECT_EQ(pubs.state.m_arrFailedSaveTables[0].name, u"dbo.authors");
  EXPECT_EQ(pubs.state.m_arrFailedSaveTables[1].reason, u"No such file or directory");
  EXPECT_NE(std::find(pubs.events.log.begin(), pubs.events.log.end(),
                      "The table dbo.jobs was not saved: No such file or directory"),
            pubs.events.log.end());
  EXPECT_EQ(pubs.state.m_bSaveCompleted, 1u);  // it ran to its end
}

// The closing message of a save into files names only what was written: the folder when
// it holds files, the tables saved before a stop, and nothing written when none was.
TEST(SaveTask, TheClosingMessageNamesOnlyWhatWasWritten) {
  TaskState whole;
  whole.m_arrSavedTables = {u"dbo.a"};
  TaskState failed;
  failed.m_arrFailedSaveTables = {{u"dbo.a", u"No space left on device"}, {u"dbo.b", u"File name too long"}};
  failed.m_arrSavedTables = {u"dbo.c"};
  TaskState noneWritten;
  noneWritten.m_arrFailedSaveTables = {{u"dbo.a", u"Permission denied"}};
  TaskState stopped;
  stopped.m_strStoppedSaveTable = u"dbo.c";
  stopped.m_arrSavedTables = {u"dbo.a", u"dbo.b"};
  TaskState stoppedFirst;
  stoppedFirst.m_strStoppedSaveTable = u"dbo.a";
  TaskState stoppedBetween;
  stoppedBetween.m_arrSavedTables = {u"dbo.a"};
  TaskState many;
  many.m_strStoppedSaveTable = u"dbo.z";
  for (int i = 0; i < 12; ++i) many.m_arrSavedTables.push_back(text::Format("dbo.t%d", i));
  TaskState changed;
  changed.m_bFileChangedWhileRead = 1;
  TaskState changedAndFailed = failed;
  changedAndFailed.m_bFileChangedWhileRead = 1;
  const std::u16string changedText = FileChangedNotice() + u"\n\nThe files hold only the rows that were read; they are "
                                                           u"in the folder:\n/f/";
  const std::u16string changedAndFailedText =
      changedText + u"\n\nThese tables were not saved:\ndbo.a (No space left on device)\ndbo.b (File name too long)";
  struct Case {
    const TaskState& state;
    bool stopped;
    bool notOpened;
    const char16_t* message;
  } cases[] = {
      {whole, false, false, u"File saved successfully.\n\nThe files are in the folder:\n/f/"},
      {whole, false, true,
       u"File saved successfully.\n\nThe files are in the folder:\n/f/\n\nNo file manager could be started to open the "
       u"folder."},
      {failed, false, false,
       u"These tables were not saved:\ndbo.a (No space left on device)\ndbo.b (File name too long)\n\nThe files of the "
       u"tables that were saved are in the folder:\n/f/"},
      {noneWritten, false, false,
       u"These tables were not saved:\ndbo.a (Permission denied)\n\nNo table was saved: nothing was written."},
      {stopped, true, false,
       u"The save was stopped: the parts of dbo.c were removed.\n\nThe tables saved before the stop:\ndbo.a\ndbo.b\n\n"
       u"Their files are in the folder:\n/f/"},
      {stoppedFirst, true, false,
       u"The save was stopped: the parts of dbo.a were removed. No table was saved before the stop: nothing was "
       u"written."},
      {stoppedBetween, true, false,
       u"The save was stopped.\n\nThe tables saved before the stop:\ndbo.a\n\nTheir files are in the folder:\n/f/"},
      {many, true, false,
       u"The save was stopped: the parts of dbo.z were removed.\n\nThe tables saved before the stop:\ndbo.t0\ndbo.t1\n"
       u"dbo.t2\ndbo.t3\ndbo.t4\ndbo.t5\ndbo.t6\ndbo.t7\ndbo.t8\ndbo.t9\nand 2 more (see the log)\n\nTheir files are "
       u"in the folder:\n/f/"},
      // A file that changed while it was read: the rows after the cut are missing.
      {changed, false, false, changedText.c_str()},
      {changedAndFailed, false, false, changedAndFailedText.c_str()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::Utf16ToUtf8(FileSaveEndMessage(c.state, u"/f/", c.stopped, c.notOpened)), text::Utf16ToUtf8(c.message));
}

// A dated folder that received no file goes; one with a file, or one that is not there,
// stays as it is.
TEST(ExportFolder, AnEmptyFolderIsRemoved) {
  testing_support::ScratchFolder folder;
  std::u16string empty = CreateExportFolder(text::Utf8ToUtf16((folder.Path() / "empty").string()));
  std::u16string full = CreateExportFolder(text::Utf8ToUtf16((folder.Path() / "full").string()));
  testing_support::WriteFile(fs::path(text::Utf16ToUtf8(full)) / "dbo.a_0.csv", "x");
  EXPECT_TRUE(fs::is_directory(text::Utf16ToUtf8(empty)));
  EXPECT_TRUE(RemoveFolderIfEmpty(empty));
  EXPECT_FALSE(fs::exists(text::Utf16ToUtf8(empty)));
  EXPECT_TRUE(fs::exists(folder.Path() / "empty"));  // only the dated folder goes
  EXPECT_FALSE(RemoveFolderIfEmpty(full));
  EXPECT_TRUE(fs::exists(fs::path(text::Utf16ToUtf8(full)) / "dbo.a_0.csv"));
  EXPECT_FALSE(RemoveFolderIfEmpty(empty));
  EXPECT_FALSE(RemoveFolderIfEmpty(u""));
}

TEST(SaveTask, ServerOutputIsNotSavedIntoFiles) {
  SavedPubs pubs(SAVE_FORMAT_SERVER);
  pubs.Save({u"dbo.authors"});
  EXPECT_TRUE(pubs.events.log.empty());
  EXPECT_TRUE(pubs.Files().empty());
  EXPECT_EQ(pubs.state.m_bSaveCompleted, 0u);
}

TEST(ExportFolder, NamesAndPaths) {
  // Month first; the milliseconds with at least two digits.
  EXPECT_EQ(ExportFolderName(7, 3, 2024, 9, 5, 3, 7), u"07-03-2024 at 09.05.03.07");
  EXPECT_EQ(ExportFolderName(12, 31, 2025, 23, 59, 59, 999), u"12-31-2025 at 23.59.59.999");
  EXPECT_EQ(DestinationPathFor(u"/home/ann/Desktop//", u"pubs.mdf"), u"/home/ann/Desktop/pubs/");
  EXPECT_EQ(DestinationPathFor(u"", u"pubs.mdf"), u"/pubs/");
  EXPECT_EQ(WithOneTrailingSeparator(u""), u"/");
  EXPECT_EQ(WithOneTrailingSeparator(u"/a//"), u"/a/");
}

}  // namespace
