// What is no data file is said to be what it is, by the check, by every probe command and
// by the repair; a named pipe is never opened for reading, so nothing waits on it.
#include "engine/scan/data_file_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "desktop/tasks/recover_thread.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

class Events : public DesktopEvents {
 public:
  void LogLine(const std::u16string& text, bool) override { log += text::Utf16ToUtf8(text) + "\n"; }
  void TaskFinished() override { ++finished; }
  std::string log;
  int finished = 0;
};

class Messages : public Prompts {
 public:
  void ShowMessage(const std::u16string& text, int32_t) override { shown += text::Utf16ToUtf8(text); }
  std::string shown;
};

// A fixture's bytes with one byte changed.
std::string FixtureWithByte(const std::string& fixture, size_t at, char value) {
  std::string bytes = testing_support::ReadFile(testing_support::Fixture(fixture));
  bytes[at] = value;
  return bytes;
}

std::string WithByte(std::string bytes, size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

const char kSecondaryMessage[] =
    "is a secondary data file of a database (file id 3), not its primary file. Select the primary data file (.mdf) "
    "of the database: its secondary files are read with it from the same folder.";

// A fixture's bytes with pages [first, end) zeroed.
std::string WithPagesZeroed(std::string bytes, size_t first, size_t end) {
  std::fill(bytes.begin() + first * 8192, bytes.begin() + end * 8192, '\0');
  return bytes;
}

// Bytes of no format, the same on every run.
std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  uint32_t state = 12345;
  for (char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct Case {
  const char* name;
  std::string bytes;  // the file's content; a named pipe when `pipe`
  bool pipe;
  DataFileKind kind;
  const char* message;  // after "The file PATH "
};

TEST(DataFileCheck, EachKindOfNonDataFileIsNamedByTheCheckEveryProbeCommandAndTheRepair) {
  std::string pubs = testing_support::ReadFile(testing_support::Fixture("v655-pubs.mdf"));
  std::string pubs2000 = testing_support::ReadFile(testing_support::Fixture("v539-pubs.mdf"));
  const Case cases[] = {
      {"zeros.mdf", std::string(16 * 8192, '\0'), false, DataFileKind::kNotDataFile,
       "is not a SQL Server data file: its first pages hold only zeros."},
      {"notes.mdf", [] { std::string s; while (s.size() < 100000) s += "Some lines of plain text.\r\n"; return s; }(),
       false, DataFileKind::kNotDataFile, "is not a SQL Server data file: it holds text."},
      {"empty.mdf", "", false, DataFileKind::kNotDataFile, "is empty: it is not a SQL Server data file."},
      // What is missing is measured by the size the file header records, in both layouts.
      {"cut.mdf", pubs.substr(0, 40000), false, DataFileKind::kCutShort,
       "is cut short: its 40000 bytes end before the boot page (page 9); its file header records 288 pages, so "
       "2319296 bytes (284 pages) of it are missing."},
      {"cut-2000.mdf", pubs2000.substr(0, 5 * 8192), false, DataFileKind::kCutShort,
       "is cut short: its 40960 bytes end before the boot page (page 9); its file header records 224 pages, so "
       "1794048 bytes (219 pages) of it are missing."},
      // A header whose size field is lost cannot measure it.
      {"cut-sizeless.mdf", WithByte(WithByte(pubs, 2358, 0), 2359, 0).substr(0, 40000), false, DataFileKind::kCutShort,
       "is cut short: its 40000 bytes end before the boot page (page 9)."},
      {"random.mdf", RandomBytes(16 * 8192), false, DataFileKind::kNotDataFile,
       "is not a SQL Server data file: it has neither a file header page nor a boot page."},
      // A file header page, but neither the allocation pages nor the boot page after it.
      {"page9.mdf", WithPagesZeroed(pubs, 1, 10), false, DataFileKind::kDamagedBootPage,
       "is damaged at page 9: it is not a boot page (page type 0)."},
      // A secondary file selected alone: its file header names file 3, and it has no boot
      // page (nor the chooser that a lost one brings); a header naming another file than
      // the primary is taken at its word even where page 9 holds a boot page.
      {"secondary.ndf", WithPagesZeroed(WithByte(pubs, 36, 3), 9, 10), false, DataFileKind::kSecondaryFile,
       kSecondaryMessage},
      {"secondary-boot.ndf", WithByte(pubs, 36, 3), false, DataFileKind::kSecondaryFile, kSecondaryMessage},
      {"pipe.mdf", "", true, DataFileKind::kNotRegularFile,
       "is not a SQL Server data file: it is not a regular file (a named pipe, a device or a folder), so it is not read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::path path = folder.Path() / c.name;
    if (c.pipe) ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else testing_support::WriteFile(path, c.bytes);
    std::u16string path16 = text::Utf8ToUtf16(path.string());
    std::string message = "The file " + path.string() + " " + c.message;

    DataFileCheck check = CheckDataFile(path16);
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(text::Utf16ToUtf8(check.message), message);

    // A version given changes nothing: there is no version to choose.
    for (const char* command : {"files", "scan", "catalog", "rows", "tsql"}) {
      for (bool versionGiven : {false, true}) {
        std::vector<std::string> args = {command, path.string()};
        if (versionGiven) args.insert(args.end(), {"--version", "v2008"});
        int exitCode = -1;
        std::string log;
        std::string out = testing_support::RunProbe(args, &exitCode, &log);
        EXPECT_EQ(exitCode, 1) << command << versionGiven;
        EXPECT_EQ(out, "") << command << versionGiven;
        EXPECT_EQ(log, message + "\n") << command << versionGiven;
      }
    }

    // The repair as the desktop runs it: the selection reads the versions, the task opens.
    AppState app;
    Events events;
    Messages prompts;
    CSqlRecoveryTool tool(app, &events);
    app.m_pRecoveryTool = &tool;
    tool.m_nOpenRetryPauseMs = 0;
    SelectDatabaseFile(app, path16);
    EXPECT_EQ(tool.ReadServerVersion(path16), 0);
    EXPECT_EQ(app.m_dataFileCheck.kind, c.kind);
    TaskState state;
    CRecoverThread(tool, events, prompts, state).Run(TASK_REPAIR);
    EXPECT_NE(events.log.find(message), std::string::npos) << events.log;
    EXPECT_EQ(prompts.shown, message);
    EXPECT_EQ(app.m_bRepairFailed, 1u);
    EXPECT_EQ(events.finished, 1);
  }
}

TEST(DataFileCheck, ARealFileIsADataFileEvenWithItsFileHeaderPageDamaged) {
  ScratchFolder folder;
  fs::path path = folder.Path() / "header.mdf";
  testing_support::WriteFile(path, FixtureWithByte("v539-pubs.mdf", 1, 0));
  for (const fs::path& file : {testing_support::Fixture("v869-dnn-from611.mdf"), path}) {
    DataFileCheck check = CheckDataFile(text::Utf8ToUtf16(file.string()));
    EXPECT_TRUE(check.IsDataFile()) << file;
    EXPECT_EQ(check.message, u"") << file;
  }
}

class Chooser : public Messages {
 public:
  VersionChoice ChooseDatabaseVersion() override {
    ++asked;
    return answer;
  }
  VersionChoice answer = VersionChoice::kCancelled;
  int asked = 0;
};

// A boot page is never refused for its versions: the layout adjustment and the routing
// read every pair, and a pair no route knows is the user's choice. The probe cannot ask:
// it names the versions that need the choice and stops.
TEST(DataFileCheck, BootPageVersionsGoThroughTheRoutingOrToTheManualChooser) {
  const size_t boot = 9 * 8192;
  auto withVersions = [&](const char* fixture, uint16_t current, uint16_t created) {
    std::string bytes = testing_support::ReadFile(testing_support::Fixture(fixture));
    bytes[boot + 100] = static_cast<char>(current & 0xFF);
    bytes[boot + 101] = static_cast<char>(current >> 8);
    bytes[boot + 102] = static_cast<char>(created & 0xFF);
    bytes[boot + 103] = static_cast<char>(created >> 8);
    return bytes;
  };
  struct VersionCase {
    const char* name;
    std::string bytes;
    bool routed;          // the numbers settle the layout; else the chooser is asked
    VersionChoice answer;  // the chooser's answer
    uint8_t catalogFormat;
    const char* authors;  // the authors' count line
  } cases[] = {
      // Created "611" on a file of the 2000 page layout: counted as created on 2000, read as 2000.
      {"created611.mdf", withVersions("v539-pubs.mdf", 539, 611), true, VersionChoice::kCancelled, 1,
       "authors  :  23 Records"},
      // A current version no release wrote: the user says it is 2008.
      {"unknown.mdf", withVersions("v655-pubs.mdf", 32655, 655), false, VersionChoice::kVersion2008, 2,
       "dbo.authors  :  23 Records"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::path path = folder.Path() / c.name;
    testing_support::WriteFile(path, c.bytes);
    std::u16string path16 = text::Utf8ToUtf16(path.string());
    DataFileCheck check = CheckDataFile(path16);
    EXPECT_TRUE(check.IsDataFile());
    EXPECT_EQ(check.message, u"");

    int exitCode = -1;
    std::string log;
    std::string catalog = testing_support::RunProbe({"catalog", path.string()}, &exitCode, &log);
    if (c.routed) {
      EXPECT_EQ(exitCode, 0);
      // The same catalogue as the file's own, every table; only the versions line says 611.
      auto withoutVersions = [](std::string text) {
        size_t at = text.find("version current ");
        if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
        return text;
      };
      std::string original = testing_support::RunProbe({"catalog", testing_support::Fixture("v539-pubs.mdf").string()});
      EXPECT_EQ(withoutVersions(catalog), withoutVersions(original));
      EXPECT_NE(catalog.find("roysched"), std::string::npos);
    } else {
      EXPECT_EQ(exitCode, 1);
      EXPECT_NE(log.find("The versions of the boot page (current 32655, created 655) settle no catalogue layout: "
                         "the version must be chosen by hand."),
                std::string::npos)
          << log;
    }

    AppState app;
    Events events;
    Chooser prompts;
    prompts.answer = c.answer;
    CSqlRecoveryTool tool(app, &events, &prompts);
    TaskState state;
    EXPECT_EQ(testing_support::RepairAsSelected(tool, app, events, prompts, state, path16), 1);
    EXPECT_EQ(prompts.asked, c.routed ? 0 : 1);
    EXPECT_EQ(app.m_nCatalogFormat, c.catalogFormat);
    EXPECT_EQ(state.m_bRepairCompleted, 1u);
    EXPECT_NE(events.log.find("Total Tables present  :  11"), std::string::npos) << events.log;
    EXPECT_NE(events.log.find(c.authors), std::string::npos);
    EXPECT_NE(events.log.find("employee  :  43 Records"), std::string::npos);
    EXPECT_EQ(prompts.shown, "");
  }
}

TEST(DataFileCheck, ANamedPipeBesideTheDatabaseIsPassedOverByTheSecondaryFileSearch) {
  ScratchFolder folder;
  fs::path database = folder.CopyFixture("v655-pubs.mdf");
  ASSERT_EQ(mkfifo((folder.Path() / "pubs_2.ndf").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder.Path() / "a-pipe").c_str(), 0600), 0);
  int exitCode = -1;
  std::string rows = testing_support::RunProbe({"rows", database.string()}, &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(rows, testing_support::RunProbe({"rows", testing_support::Fixture("v655-pubs.mdf").string()}));
  EXPECT_NE(rows.find("== TABLE"), std::string::npos);
}

}  // namespace
