// A data file whose boot page (page 9) is lost costs its versions and collation, not its
// rows: the window asks the version and reads every table as the intact file gives it,
// the probe takes the same answer from --version, and a wrong answer is said and asked
// again. Where the boot page settles the version, --version changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop/tasks/recover_thread.h"
#include "engine/scan/data_file_check.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

constexpr size_t kBootPage = 9 * 8192;

enum class Loss { kZeroed, kTypeByte };

// A fixture's bytes with page 9 zeroed, or with only its page-type byte damaged (its
// version and collation fields still there, but no longer on a boot page).
std::string WithoutBootPage(const std::string& fixture, Loss loss) {
  std::string bytes = testing_support::ReadFile(testing_support::Fixture(fixture));
  if (loss == Loss::kZeroed)
    std::fill(bytes.begin() + kBootPage, bytes.begin() + kBootPage + 8192, '\0');
  else
    bytes[kBootPage + 1] = '\x63';
  return bytes;
}

struct LostCase {
  const char* name;
  const char* fixture;
  Loss loss;
  const char* key;  // the chooser's key of the file's real version
  VersionChoice choice;
  const char* label;
  unsigned pageType;  // what page 9 holds in its type byte
};

const LostCase kCases[] = {
    {"2008 zeroed", "v655-pubs.mdf", Loss::kZeroed, "v2008", VersionChoice::kVersion2008,
     "MS SQL Server 2008 or 2008r2", 0},
    {"2008 type byte", "v655-pubs.mdf", Loss::kTypeByte, "v2008", VersionChoice::kVersion2008,
     "MS SQL Server 2008 or 2008r2", 0x63},
    {"2000 zeroed", "v539-pubs.mdf", Loss::kZeroed, "v2000", VersionChoice::kVersion2000, "MS SQL Server 2000", 0},
    {"2000 type byte", "v539-pubs.mdf", Loss::kTypeByte, "v2000", VersionChoice::kVersion2000, "MS SQL Server 2000",
     0x63},
};

// The window's prompts, scripted: the chooser answers in turn, messages are kept.
class Chooser : public Prompts {
 public:
  VersionChoice ChooseDatabaseVersion() override {
    return asked < answers.size() ? answers[asked++] : (++asked, VersionChoice::kCancelled);
  }
  void ShowMessage(const std::u16string& text, int32_t) override { shown += text::Utf16ToUtf8(text); }
  std::vector<VersionChoice> answers;
  size_t asked = 0;
  std::string shown;
};

class GridEvents : public testing_support::TaskLogEvents {
 public:
  void GridRow(const std::vector<std::u16string>& values, bool) override {
    if (!values.empty()) rows.push_back(values);
  }
  std::vector<std::vector<std::u16string>> rows;
};

using TableRows = std::map<std::u16string, std::vector<std::vector<std::u16string>>>;

// The file repaired as the window repairs it, then every table's rows as the grid gets them.
struct Repaired {
  AppState app;
  GridEvents events;
  TaskState state;
  TableRows rows;
  std::vector<std::string> countLines;  // "TABLE  :  N Records"
};

void Repair(Repaired& r, Chooser& prompts, const fs::path& file) {
  CSqlRecoveryTool tool(r.app, &r.events, &prompts);
  testing_support::RepairAsSelected(tool, r.app, r.events, prompts, r.state, text::Utf8ToUtf16(file.string()));
  if (!r.state.m_bRepairCompleted) return;
  for (StructTableInfo& table : tool.m_pTables) {
    r.events.rows.clear();
    tool.RunRowDriver(table, ROW_MODE_PREVIEW);
    r.rows[table.m_strDisplayName] = r.events.rows;
  }
  for (const std::string& line : r.events.log)
    if (line.find("  :  ") != std::string::npos && line.find(" Records") != std::string::npos)
      r.countLines.push_back(line);
}

bool Holds(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::string Joined(const std::vector<std::string>& log) {
  std::string all;
  for (const std::string& line : log) all += line + "\n";
  return all;
}

TEST(LostBootPage, TheRepairAsksTheVersionAndReadsEveryTableAsTheIntactFile) {
  for (const LostCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::path lost = folder.Path() / "lost.mdf";
    testing_support::WriteFile(lost, WithoutBootPage(c.fixture, Loss(c.loss)));
    fs::path intact = folder.CopyFixture(c.fixture, "intact.mdf");

    DataFileCheck check = CheckDataFile(text::Utf8ToUtf16(lost.string()));
    EXPECT_EQ(check.kind, DataFileKind::kBootPageLost);
    EXPECT_TRUE(check.IsDataFile());
    std::string damage = "The file " + lost.string() +
                         text::Utf16ToUtf8(text::Format(" is damaged at page 9: it is not a boot page (page type %u).",
                                                        c.pageType));
    EXPECT_EQ(text::Utf16ToUtf8(check.message), damage);

    Chooser intactPrompts;
    Repaired original;
    Repair(original, intactPrompts, intact);
    ASSERT_EQ(original.state.m_bRepairCompleted, 1u);
    EXPECT_EQ(intactPrompts.asked, 0u);

    Chooser prompts;
    prompts.answers = {c.choice};
    Repaired read;
    Repair(read, prompts, lost);
    ASSERT_EQ(read.state.m_bRepairCompleted, 1u) << Joined(read.events.log);
    EXPECT_EQ(prompts.asked, 1u);
    EXPECT_EQ(prompts.shown, "");
    EXPECT_EQ(read.app.m_bRepairFailed, 0u);

    // What the boot page would have given stands at the defaults of values that cannot be read.
    const std::vector<std::string>& log = read.events.log;
    EXPECT_TRUE(Holds(log, "Detected database version : None")) << Joined(log);
    EXPECT_TRUE(Holds(log, "Detected database collation : None"));
    EXPECT_TRUE(Holds(log, damage)) << Joined(log);
    EXPECT_TRUE(Holds(log, text::Utf16ToUtf8(kLostBootPageStandIns)));
    EXPECT_TRUE(Holds(log, std::string("Manual Selected Database Version : ") + c.label));
    EXPECT_EQ(read.app.m_strCollationName, u"");
    EXPECT_EQ(read.app.m_bUnknownCollation, 1u);

    // Every table, every row, as the intact file gives them.
    EXPECT_EQ(read.countLines, original.countLines);
    EXPECT_EQ(read.rows.size(), 11u);
    EXPECT_EQ(read.rows, original.rows);
  }
}

TEST(LostBootPage, AChoiceWhoseReaderFailsIsSaidAndTheChooserAsksAgain) {
  ScratchFolder folder;
  fs::path lost = folder.Path() / "lost.mdf";
  testing_support::WriteFile(lost, WithoutBootPage("v655-pubs.mdf", Loss::kZeroed));
  Chooser prompts;
  prompts.answers = {VersionChoice::kVersion2000, VersionChoice::kVersion2008};
  Repaired read;
  Repair(read, prompts, lost);
  ASSERT_EQ(read.state.m_bRepairCompleted, 1u) << Joined(read.events.log);
  EXPECT_EQ(prompts.asked, 2u);
  EXPECT_EQ(prompts.shown, "\nInvalid database version.\nSelect appropriate database version.");
  EXPECT_TRUE(Holds(read.events.log, "Invalid database version."));
  EXPECT_EQ(read.app.m_bRepairFailed, 0u);
  EXPECT_EQ(read.app.m_nCatalogFormat, 2u);
  EXPECT_EQ(read.rows.size(), 11u);
  EXPECT_EQ(read.rows[u"dbo.authors"].size(), 23u);

  // Cancelled when asked again: the repair ends, failed, without a catalogue.
  Chooser once;
  once.answers = {VersionChoice::kVersion2000};
  Repaired cancelled;
  Repair(cancelled, once, lost);
  EXPECT_EQ(once.asked, 2u);
  EXPECT_EQ(cancelled.state.m_bRepairCompleted, 0u);
  EXPECT_EQ(cancelled.app.m_bRepairFailed, 1u);
  EXPECT_EQ(cancelled.app.m_bVersionChoiceCancelled, 1u);
}

TEST(LostBootPage, TheProbeReadsTheCopyWithTheVersionGivenAsTheIntactFile) {
  for (const LostCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::path lost = folder.Path() / "lost.mdf";
    testing_support::WriteFile(lost, WithoutBootPage(c.fixture, Loss(c.loss)));
    std::string intact = testing_support::Fixture(c.fixture).string();

    int exitCode = -1;
    std::string log;
    std::string rows = testing_support::RunProbe({"rows", lost.string(), "--version", c.key}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_EQ(rows, testing_support::RunProbe({"rows", intact}));
    EXPECT_NE(log.find(text::Utf16ToUtf8(kLostBootPageStandIns)), std::string::npos) << log;

    // Without the answer the probe names the choice it needs and reads nothing.
    rows = testing_support::RunProbe({"rows", lost.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(rows, "");
    EXPECT_NE(log.find("The boot page is damaged, so the versions are unknown: the version must be chosen by hand."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Give it with --version KEY, KEY one of v70, v2000, v2005, v2008, v2012, c2000to2005, "
                       "c2000to2008, c2000to2012, c2005to2008."),
              std::string::npos)
        << log;

    // Every command that reads the file takes the answer, wherever it stands.
    ScratchFolder out;
    const std::vector<std::vector<std::string>> commands = {
        {"files", lost.string(), "--version", c.key},
        {"scan", "--version", c.key, lost.string()},
        {"catalog", lost.string(), "--version", c.key},
        {"tsql", lost.string(), "--schema", "--version", c.key},
        {"export", lost.string(), out.Path().string(), "--version", c.key, "--format", "csv"},
    };
    for (const std::vector<std::string>& command : commands) {
      std::string printed = testing_support::RunProbe(command, &exitCode, &log);
      EXPECT_EQ(exitCode, 0) << command[0] << "\n" << log;
      EXPECT_NE(printed, "") << command[0];
    }
    EXPECT_TRUE(fs::exists(out.Path() / "dbo.authors_0.csv") || fs::exists(out.Path() / "authors_0.csv"));
    std::string scan = testing_support::RunProbe({"scan", lost.string(), "--version", c.key});
    EXPECT_NE(scan.find("route manual\nchosen " + std::string(c.label) + "\n"), std::string::npos) << scan;
    EXPECT_EQ(testing_support::RunProbe({"catalog", lost.string(), "--version", c.key}),
              testing_support::RunProbe({"catalog", intact}));
  }
}

TEST(LostBootPage, TheProbeSaysAChoiceWhoseReaderFailsAndRefusesAKeyTheChooserLacks) {
  ScratchFolder folder;
  fs::path lost = folder.Path() / "lost.mdf";
  testing_support::WriteFile(lost, WithoutBootPage("v655-pubs.mdf", Loss::kZeroed));
  int exitCode = -1;
  std::string log;
  std::string rows = testing_support::RunProbe({"rows", lost.string(), "--version", "v2000"}, &exitCode, &log);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(rows, "");
  EXPECT_NE(log.find("\nInvalid database version."), std::string::npos) << log;
  EXPECT_NE(log.find("The version chosen with --version (MS SQL Server 2000) reads no catalogue of this file."),
            std::string::npos)
      << log;

  for (const char* key : {"v2009", "V2008", ""}) {
    SCOPED_TRACE(key);
    rows = testing_support::RunProbe({"rows", lost.string(), "--version", key}, &exitCode, &log);
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(rows, "");
    EXPECT_NE(log.find("--version needs one of v70, v2000, v2005"), std::string::npos) << log;
  }
  rows = testing_support::RunProbe({"rows", lost.string(), "--version"}, &exitCode, &log);
  EXPECT_EQ(exitCode, 2);
}

// A boot page whose versions settle the layout is read as it says: the answer is not asked for.
TEST(LostBootPage, TheVersionGivenIsIgnoredWhereTheBootPageSettlesIt) {
  for (const char* fixture : {"v655-pubs.mdf", "v539-pubs.mdf"}) {
    SCOPED_TRACE(fixture);
    std::string file = testing_support::Fixture(fixture).string();
    for (const char* command : {"rows", "scan"}) {
      int exitCode = -1;
      std::string given = testing_support::RunProbe({command, file, "--version", "c2000to2012"}, &exitCode);
      EXPECT_EQ(exitCode, 0) << command;
      EXPECT_EQ(given, testing_support::RunProbe({command, file})) << command;
    }
  }
}

}  // namespace
