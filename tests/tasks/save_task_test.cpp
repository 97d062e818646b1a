#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "desktop/tasks/export_folder.h"
#include "desktop/tasks/recover_thread.h"
#include "engine/rows/export_parts.h"
#include "platform/durable_file.h"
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

// While it lives, a part whose temporary name ends as `renameFails` is not named (EIO), and
// no file can be removed (EACCES), as in a folder made read-only.
struct StuckParts {
  static inline std::string renameFails;
  explicit StuckParts(std::string failingRename = {}) : before(platform::SyncCallsInUse()) {
    renameFails = std::move(failingRename);
    platform::SyncCallsInUse().rename = Rename;
    platform::SyncCallsInUse().remove = Remove;
  }
  ~StuckParts() { platform::SyncCallsInUse() = before; }
  static int Rename(const char* from, const char* to) {
    std::string name = from;
    if (renameFails.empty() || name.size() < renameFails.size() ||
        name.compare(name.size() - renameFails.size(), renameFails.size(), renameFails) != 0)
      return std::rename(from, to);
    errno = EIO;
    return -1;
  }
  static int Remove(const char*) {
    errno = EACCES;
    return -1;
  }
  platform::SyncCalls before;
};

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

// A stop inside a table whose part cannot be removed: the log names the part that stays
// and says the parts could not all be removed, and so does the closing message; neither
// claims they were removed.
TEST(SaveTask, AStopWhosePartsCannotBeRemovedSaysWhatStays) {
  SavedPubs pubs(SAVE_FORMAT_CSV);
  pubs.events.stopInSecond = true;
  {
    StuckParts stuck;
    pubs.Save({u"dbo.authors", u"dbo.roysched", u"dbo.titles"});
  }
  EXPECT_EQ(pubs.Files(), (std::vector<std::string>{"dbo.authors_0.csv", "dbo.roysched_0.csv.part"}));
  const std::string folder = text::Utf16ToUtf8(pubs.app.m_strExportFolder);
  ASSERT_GE(pubs.events.log.size(), 3u);
  const std::vector<std::string> last(pubs.events.log.end() - 3, pubs.events.log.end());
  EXPECT_EQ(last, (std::vector<std::string>{
                      "1 temporary file of dbo.roysched stays in " + folder +
                          ": dbo.roysched_0.csv.part (it could not be removed: Permission denied).",
                      "Total records recovered  :  0",
                      "The save was stopped: the parts of dbo.roysched could not all be removed."}));
  EXPECT_EQ(pubs.state.m_arrTablesWithFilesLeft, std::vector<std::u16string>{u"dbo.roysched"});
  EXPECT_EQ(text::Utf16ToUtf8(FileSaveEndMessage(pubs.state, pubs.app.m_strExportFolder, true, false)),
            "The save was stopped: the parts of dbo.roysched could not all be removed.\n\nThe tables saved before "
            "the stop:\ndbo.authors\n\nTheir files are in the folder:\n" + folder +
                "\n\nSome files of the tables that were not saved could not be removed; the log names them.");
}

// A table whose part cannot be named and then not removed is not saved, the log names what
// stays, and the next table is saved as usual.
TEST(SaveTask, ATableWhosePartsCannotBeRemovedIsNamedWithWhatStays) {
  SavedPubs pubs(SAVE_FORMAT_HTML);
  {
    StuckParts stuck("dbo.authors_0.html.part");
    pubs.Save({u"dbo.authors", u"dbo.jobs"});
  }
  EXPECT_EQ(pubs.Files(), (std::vector<std::string>{"dbo.authors_0.html.part", "dbo.jobs_0.html"}));
  const std::string folder = text::Utf16ToUtf8(pubs.app.m_strExportFolder);
  const std::vector<std::string> expected = {
      "Saving Table... [dbo].[authors]",
      "Total fields present  :  9",
      "The export part could not be named: " + folder + "dbo.authors_0.html (Input/output error)",
      "1 temporary file of dbo.authors stays in " + folder +
          ": dbo.authors_0.html.part (it could not be removed: Permission denied).",
      "Total records recovered  :  23",
      "The table dbo.authors was not saved: Input/output error",
  };
  ASSERT_GE(pubs.events.log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(pubs.events.log.begin(), pubs.events.log.begin() + expected.size()), expected);
  EXPECT_EQ(pubs.state.m_arrTablesWithFilesLeft, std::vector<std::u16string>{u"dbo.authors"});
  EXPECT_EQ(pubs.state.m_arrSavedTables, std::vector<std::u16string>{u"dbo.jobs"});
}

// A folder in which files can be created but none renamed or removed (append-only): the
// window's save and probe export say alike which table was not saved and which files stay.
// Setting the flag takes root on a file system that has it; a folder made read-only as
// another user is ExportParts.AFolderMadeReadOnlyKeepsItsTemporariesAndSaysSo.
TEST(SaveTask, TheWindowAndTheProbeSayAlikeWhatStaysInAFolderThatKeepsItsFiles) {
  struct AppendOnly {
    explicit AppendOnly(const fs::path& folder) : path(folder) { set = Flag(true); }
    ~AppendOnly() {
      if (set) Flag(false);
    }
    bool Flag(bool on) {
      int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return false;
      int flags = 0;
      bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
      flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
      done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      ::close(fd);
      return done;
    }
    fs::path path;
    bool set = false;
  };
  SavedPubs pubs(SAVE_FORMAT_XLS);
  const fs::path probeFolder = pubs.folder.Path() / "probe";
  fs::create_directories(probeFolder);
  std::vector<std::string> window, probe;
  {
    AppendOnly windowFolder(pubs.Out());
    AppendOnly probeFolderFlag(probeFolder);
    if (!windowFolder.set || !probeFolderFlag.set)
      GTEST_SKIP() << "the folder cannot be made append-only here (it takes root and a file system that has it)";
    pubs.Save({u"dbo.authors", u"dbo.jobs"});
    window = pubs.events.log;
    int exitCode = -1;
    std::string log;
    std::string printed = testing_support::RunProbe({"export", pubs.path.string(), probeFolder.string(), "--format",
                                                     "xls", "dbo.authors", "dbo.jobs"},
                                                    &exitCode, &log);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(printed, "");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) probe.push_back(line);
    EXPECT_EQ(pubs.Files(), (std::vector<std::string>{"dbo.authors_0.xls.part", "dbo.jobs_0.xls.part"}));
  }
  // The lines about the tables, with each folder's path as F.
  auto about = [](const std::vector<std::string>& log, const std::string& folder) {
    std::vector<std::string> found;
    for (std::string line : log) {
      for (size_t at; (at = line.find(folder)) != std::string::npos;) line.replace(at, folder.size(), "F/");
      if (line.rfind("The export part ", 0) == 0 || line.rfind("The table ", 0) == 0 ||
          line.find(" stays in ") != std::string::npos)
        found.push_back(line);
    }
    return found;
  };
  const std::vector<std::string> expected = {
      "The export part could not be named: F/dbo.authors_0.xls (Operation not permitted)",
      "1 temporary file of dbo.authors stays in F/: dbo.authors_0.xls.part (it could not be removed: Operation not "
      "permitted).",
      "The table dbo.authors was not saved: Operation not permitted",
      "The export part could not be named: F/dbo.jobs_0.xls (Operation not permitted)",
      "1 temporary file of dbo.jobs stays in F/: dbo.jobs_0.xls.part (it could not be removed: Operation not "
      "permitted).",
      "The table dbo.jobs was not saved: Operation not permitted",
  };
  EXPECT_EQ(about(window, text::Utf16ToUtf8(pubs.app.m_strExportFolder)), expected);
  EXPECT_EQ(about(probe, probeFolder.string() + "/"), expected);
  EXPECT_EQ(pubs.state.m_arrTablesWithFilesLeft, (std::vector<std::u16string>{u"dbo.authors", u"dbo.jobs"}));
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
  // Files of tables not saved that could not be removed.
  TaskState stoppedLeft = stoppedFirst;
  stoppedLeft.m_arrTablesWithFilesLeft = {u"dbo.a"};
  TaskState stoppedLeftWritten = stopped;
  stoppedLeftWritten.m_arrTablesWithFilesLeft = {u"dbo.c"};
  TaskState noneWrittenLeft = noneWritten;
  noneWrittenLeft.m_arrTablesWithFilesLeft = {u"dbo.a"};
  TaskState failedLeft = failed;
  failedLeft.m_arrTablesWithFilesLeft = {u"dbo.b"};
  // What the reading lost of the saved tables, as the ledger holds it.
  const std::vector<Loss> changed = {{LossKind::kFileChanged, u"", u"pubs.mdf", -1, FileChangedNotice()}};
  const std::vector<Loss> cut = {{LossKind::kFileCut, u"", u"pubs.mdf", -1, u"The file is cut short"},
                                 {LossKind::kTablePagesCut, u"dbo.sales", u"pubs.mdf", 200, u""}};
  const std::vector<Loss> damaged = {{LossKind::kTablePages, u"dbo.sales", u"pubs.mdf", 120, u""},
                                     {LossKind::kTablePages, u"dbo.sales", u"pubs.mdf", 121, u""},
                                     {LossKind::kLargeValue, u"dbo.pub_info", u"pubs.mdf", 150, u""}};
  const std::u16string changedText = FileChangedNotice() + u"\n\nThe files hold only the rows that were read; they are "
                                                           u"in the folder:\n/f/";
  const std::u16string changedAndFailedText =
      changedText + u"\n\nThese tables were not saved:\ndbo.a (No space left on device)\ndbo.b (File name too long)";
  struct Case {
    const TaskState& state;
    bool stopped;
    bool notOpened;
    const char16_t* message;
    std::vector<Loss> lost = {};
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
      // Files that could not be removed are never said to be: the message says they stay,
      // and where.
      {stoppedLeft, true, false,
       u"The save was stopped: the parts of dbo.a could not all be removed. No table was saved before the stop.\n\n"
       u"Some files of the tables that were not saved could not be removed; the log names them. They are in the "
       u"folder:\n/f/"},
      {stoppedLeftWritten, true, false,
       u"The save was stopped: the parts of dbo.c could not all be removed.\n\nThe tables saved before the stop:\n"
       u"dbo.a\ndbo.b\n\nTheir files are in the folder:\n/f/\n\nSome files of the tables that were not saved could "
       u"not be removed; the log names them."},
      {noneWrittenLeft, false, false,
       u"These tables were not saved:\ndbo.a (Permission denied)\n\nNo table was saved.\n\nSome files of the "
       u"tables that were not saved could not be removed; the log names them. They are in the folder:\n/f/"},
      {failedLeft, false, false,
       u"These tables were not saved:\ndbo.a (No space left on device)\ndbo.b (File name too long)\n\nThe files of "
       u"the tables that were saved are in the folder:\n/f/\n\nSome files of the tables that were not saved could "
       u"not be removed; the log names them."},
      // A file that changed while it was read: the rows after the cut are missing.
      {whole, false, false, changedText.c_str(), changed},
      {failed, false, false, changedAndFailedText.c_str(), changed},
      // Every table saved, but rows were lost on the way: never "saved successfully".
      {whole, false, false,
       u"The database file is cut short: it holds fewer pages than its database says, so the rows of the pages it "
       u"lost are missing (the log names the file and where it ends). Copy the whole database file again, if it can "
       u"be had, and repair the copy.\n\nThe files hold only the rows that were read; they are in the folder:\n/f/",
       cut},
      {whole, false, false,
       u"Records of these tables could not be read, so their files lack them in part or in whole (the log names the "
       u"pages):\ndbo.sales\ndbo.pub_info\n\nThe files hold only the rows that were read; they are in the folder:\n/f/",
       damaged},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::Utf16ToUtf8(FileSaveEndMessage(c.state, u"/f/", c.stopped, c.notOpened, c.lost)),
              text::Utf16ToUtf8(c.message));

  // The caption says a table was not saved only when one was not.
  EXPECT_EQ(text::Utf16ToUtf8(FileSaveCaption(whole, false, false)), "Save Complete");
  EXPECT_EQ(text::Utf16ToUtf8(FileSaveCaption(whole, false, true)), "Records Missing");
  EXPECT_EQ(text::Utf16ToUtf8(FileSaveCaption(failed, false, true)), "Tables Not Saved");
  EXPECT_EQ(text::Utf16ToUtf8(FileSaveCaption(failed, false, false)), "Tables Not Saved");
  EXPECT_EQ(text::Utf16ToUtf8(FileSaveCaption(stopped, true, true)), "Save Stopped");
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
