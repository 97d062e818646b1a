// What the repair says about a file it cannot repair, or can repair only in part: a
// missing file, a file that is not a data file, one cut short, a scan that cannot be
// saved, and a database selected after another one in the same program run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "desktop/tasks/repair_notice.h"
#include "desktop/tasks/recover_thread.h"
#include "engine/scan/saved_scan_file.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

struct Lines : testing_support::TaskLogEvents {
  bool Has(const std::string& part) const {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

struct Answers : Prompts {
  void ShowMessage(const std::u16string& text, int32_t) override { messages.push_back(text::Utf16ToUtf8(text)); }
  bool AskResumeRepair() override {
    ++resumeAsked;
    return false;
  }
  VersionChoice ChooseDatabaseVersion() override {
    ++chooserShown;
    return VersionChoice::kCancelled;
  }
  std::vector<std::string> messages;
  int resumeAsked = 0;
  int chooserShown = 0;
};

// One program run: the application state lives across the databases selected in it.
struct ProgramRun {
  void Repair(const std::filesystem::path& path) {
    log = Lines{};
    prompts = Answers{};
    tool.reset();
    SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
    tool = std::make_unique<CSqlRecoveryTool>(app, &log, &prompts);
    tool->m_nOpenRetryPauseMs = 0;
    app.m_pRecoveryTool = tool.get();
    state = TaskState{};
    CRecoverThread(*tool, log, prompts, state).Run(TASK_REPAIR);
  }
  AppState app;
  std::unique_ptr<CSqlRecoveryTool> tool;
  Lines log;
  Answers prompts;
  TaskState state;
};

TEST(RepairFileFaults, FilesThatAreNoDataFilesAreNamedAsSuchWithoutTheVersionChooser) {
  testing_support::ScratchFolder folder;
  std::string pubs = ReadFile(testing_support::Fixture("v655-pubs.mdf"));
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty.mdf", "", "is empty: it is not a SQL Server data file"},
      {"notes.mdf", "These are my notes, not a database.\n", "is not a SQL Server data file: it holds text."},
      {"first-pages.mdf", pubs.substr(0, 5 * 8192), "is cut short: its 40960 bytes end before the boot page (page 9); its file header records 288 pages, "
       "so 2318336 bytes (283 pages) of it are missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path = folder.Path() / c.name;
    WriteFile(path, c.bytes);
    ProgramRun run;
    run.Repair(path);
    ASSERT_EQ(run.prompts.messages.size(), 1u);
    EXPECT_NE(run.prompts.messages[0].find(c.says), std::string::npos) << run.prompts.messages[0];
    EXPECT_EQ(run.prompts.chooserShown, 0);
    EXPECT_FALSE(run.log.Has("Invalid database version"));
    EXPECT_TRUE(run.log.Has(c.says));
    EXPECT_EQ(run.app.m_bRepairFailed, 1u);
  }
}

TEST(RepairFileFaults, AMissingFileHasItsOwnMessageAndNoLogLine) {
  testing_support::ScratchFolder folder;
  ProgramRun run;
  run.Repair(folder.Path() / "gone.mdf");
  ASSERT_EQ(run.prompts.messages.size(), 1u);
  EXPECT_NE(run.prompts.messages[0].find("does not exist"), std::string::npos);
  EXPECT_EQ(run.prompts.messages[0].find("being used by another application"), std::string::npos);
  // Every log line also goes to the log file beside the database: none may be written.
  EXPECT_TRUE(run.log.log.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(RepairFileFaults, AFileCutShortIsRepairedWithAWarningOfWhatIsMissing) {
  testing_support::ScratchFolder folder;
  std::string pubs = ReadFile(testing_support::Fixture("v655-pubs.mdf"));
  ASSERT_EQ(pubs.size(), 288u * 8192u);  // the size its file header records
  struct Case {
    const char* name;
    size_t keep;
    const char* missing;
    size_t appended = 0;
    const char* note = nullptr;  // what the log says of bytes past the recorded size
    uint32_t headerPages = 0;    // written into the header's size field; 0: as the server wrote it
    bool freeSpaceDamaged = false;
  } cases[] = {
      {"whole.mdf", pubs.size(), nullptr},
      {"cut-at-a-page.mdf", 200 * 8192, "720896 bytes (88 pages) of it are missing"},
      {"cut-in-a-page.mdf", 287 * 8192 + 100, "8092 bytes (1 pages) of it are missing"},
      {"appended-100.mdf", pubs.size(), nullptr, 100,
       "The file holds 100 bytes past the size its file header records (288 pages); they are no part of the "
       "database."},
      {"appended-4096.mdf", pubs.size(), nullptr, 4096, "The file holds 4096 bytes past the size"},
      // Without the free-space page, the used extent of pages 232 to 239 is held in part.
      {.name = "free-space-page-damaged-cut.mdf",
       .keep = 233 * 8192,
       .missing = "450560 bytes (55 pages) of it are missing",
       .freeSpaceDamaged = true},
      {.name = "header-halved.mdf", .keep = pubs.size(),
       .note = "The file holds 1179648 bytes past the size its file header records (144 pages), and its allocation "
               "pages mark pages among them used: the header's size disagrees with the file, and those pages are "
               "read as part of the database.",
       .headerPages = 144},
      {.name = "unused-pages-cut.mdf", .keep = 240 * 8192,
       .note = "The file holds 240 pages, fewer than the 288 pages its file header records, but its allocation pages "
               "mark no used page past its end: either the file was cut where no page was used, or the header's "
               "size disagrees with the file; no used page is missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path = folder.Path() / c.name;
    std::string bytes = pubs;
    for (int i = 0; i < 4 && c.headerPages != 0; ++i) bytes[2358 + i] = static_cast<char>(c.headerPages >> (8 * i));
    if (c.freeSpaceDamaged) bytes[8192 + 1] = 0x55;
    WriteFile(path, bytes.substr(0, c.keep) + std::string(c.appended, '\0'));
    ProgramRun run;
    run.Repair(path);
    if (!c.missing) {
      EXPECT_FALSE(run.log.Has("cut short"));
      EXPECT_TRUE(FileLossLines(run.app.m_losses).empty());
      EXPECT_EQ(run.state.m_bFileCutShort, 0u);
      EXPECT_EQ(run.state.m_bRepairCompleted, 1u);
      if (c.note) {
        EXPECT_TRUE(run.log.Has(c.note));
      }
      continue;
    }
    EXPECT_TRUE(run.log.Has(std::string("The file is cut short: ") + c.missing));
    EXPECT_NE(text::Utf16ToUtf8(FileLossLines(run.app.m_losses)).find(c.missing), std::string::npos);
    EXPECT_EQ(run.state.m_bRepairCompleted, 1u);  // what the file still holds is repaired
  }
}

// Both layouts record the file's size in its header; without the header the free-space
// page says the file lost pages it uses. The tables whose pages lie beyond the end are
// named for the closing notice apart from those the file holds but could not read.
TEST(RepairFileFaults, AFileCutShortAtAPageNamesTheTablesThatLostPages) {
  testing_support::ScratchFolder folder;
  struct Case {
    const char* fixture;
    size_t keptPages;
    bool headerLost;
    const char* missing;
    const char* unread;
  } cases[] = {
      {"v539-pubs.mdf", 140, false, "688128 bytes (84 pages) of it are missing", "titles"},
      {"v655-pubs.mdf", 180, false, "884736 bytes (108 pages) of it are missing", "dbo.sales"},
      {"v655-pubs.mdf", 180, true, "475136 bytes (58 pages) of it are missing", "dbo.sales"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " header lost " << c.headerLost);
    std::string bytes = ReadFile(testing_support::Fixture(c.fixture)).substr(0, c.keptPages * 8192);
    if (c.headerLost) std::fill(bytes.begin(), bytes.begin() + 8192, '\0');
    std::filesystem::path path = folder.Path() / (std::string(c.headerLost ? "lost-" : "") + c.fixture);
    WriteFile(path, bytes);
    ProgramRun run;
    run.Repair(path);
    ASSERT_EQ(run.state.m_bRepairCompleted, 1u);
    EXPECT_TRUE(run.log.Has(std::string("The file is cut short: ") + c.missing));
    EXPECT_FALSE(FileLossLines(run.app.m_losses).empty());
    EXPECT_TRUE(run.log.Has("lies beyond the end of the file"));
    const auto cut = SubjectsWithLoss(run.app.m_losses, {LossKind::kTablePagesCut});
    EXPECT_NE(std::find(cut.begin(), cut.end(), text::Utf8ToUtf16(c.unread)), cut.end());
    const auto unread = SubjectsWithLoss(run.app.m_losses, {LossKind::kTablePages});
    EXPECT_EQ(std::find(unread.begin(), unread.end(), text::Utf8ToUtf16(c.unread)), unread.end());
    EXPECT_EQ(run.state.m_bFileCutShort, 1u);
  }
}

// A cut that took the catalogue's pages is what the repair says went wrong, with what is
// missing, not a wrong version; no version is asked for.
TEST(RepairFileFaults, ACutThatTookTheCatalogueIsSaidAsTheCut) {
  testing_support::ScratchFolder folder;
  struct Case {
    const char* fixture;
    size_t keep;
    const char* missing;
  } cases[] = {
      {"v655-pubs.mdf", 16 * 8192, "The file is cut short: 2228224 bytes (272 pages) of it are missing."},
      {"v655-pubs.mdf", 40 * 8192 + 100, "The file is cut short: 2031516 bytes (248 pages) of it are missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    std::filesystem::path path = folder.Path() / (std::to_string(c.keep) + c.fixture);
    WriteFile(path, ReadFile(testing_support::Fixture(c.fixture)).substr(0, c.keep));
    ProgramRun run;
    run.Repair(path);
    ASSERT_EQ(run.prompts.messages.size(), 1u);
    const std::string& message = run.prompts.messages[0];
    EXPECT_EQ(message.find(c.missing), 0u) << message;
    EXPECT_NE(message.find("No catalogue could be read from what the file still holds"), std::string::npos);
    EXPECT_NE(message.find("Copy the whole database file again"), std::string::npos);
    EXPECT_EQ(message.find("Invalid database version"), std::string::npos) << message;
    EXPECT_FALSE(run.log.Has("Invalid database version"));
    EXPECT_TRUE(run.log.Has(c.missing));
    EXPECT_TRUE(run.log.Has("No catalogue could be read"));
    EXPECT_EQ(run.prompts.chooserShown, 0);
    EXPECT_EQ(run.app.m_bRepairFailed, 1u);
    EXPECT_EQ(run.state.m_bRepairCompleted, 0u);
  }
}

TEST(RepairFileFaults, AScanThatCannotBeSavedIsReportedAndNotOfferedAgain) {
  testing_support::ScratchFolder folder;
  std::filesystem::path path = folder.CopyFixture("v655-pubs.mdf");
  // The scan is written to a temporary name first and then renamed: a folder under the
  // final name refuses the rename.
  std::string saved = text::Utf16ToUtf8(SavedScanPath(text::Utf8ToUtf16(path.string()), 1));
  std::filesystem::create_directory(saved);
  ProgramRun run;
  run.Repair(path);
  EXPECT_TRUE(run.log.Has("Saving scan informations... Failed"));
  EXPECT_FALSE(run.log.Has("Saving scan informations... Completed"));
  EXPECT_TRUE(run.log.Has("The scan informations could not be saved"));
  EXPECT_EQ(run.state.m_bScanSaveFailed, 1u);
  EXPECT_FALSE(std::filesystem::is_regular_file(saved));
  // Nothing of the failed save is left beside the database.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  run.Repair(path);
  EXPECT_EQ(run.prompts.resumeAsked, 0);
}

TEST(RepairFileFaults, TheNextDatabaseLogsNothingOfThePreviousOne) {
  testing_support::ScratchFolder folder;
  ProgramRun run;
  run.Repair(folder.CopyFixture("v655-pubs.mdf"));
  ASSERT_TRUE(run.log.Has("Detected database collation : Latin1_General_CI_AS"));
  run.app.m_strVersionLabel = u"SQL Server 2008";  // as if chosen by hand for that file
  run.Repair(folder.CopyFixture("v539-pubs.mdf"));
  EXPECT_FALSE(run.log.Has("Manual Selected Database Version"));
  EXPECT_FALSE(run.log.Has("Latin1_General_CI_AS"));
  EXPECT_TRUE(run.log.Has("authors  :  23 Records"));

  // A file with no header after a good one: the good one's version and collation are gone.
  std::filesystem::path notes = folder.Path() / "notes.mdf";
  WriteFile(notes, "not a database");
  run.Repair(notes);
  EXPECT_TRUE(run.log.Has("Detected database collation : None"));
  EXPECT_TRUE(run.app.m_strServerVersion.empty());
  EXPECT_EQ(run.app.m_nTableCount, 0u);
}

}  // namespace
