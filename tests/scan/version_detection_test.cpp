// Version detection: the server version text, the page-layout survey, the routing table on
// built boot pages, and the manual choice with scripted answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/recovery_tool.h"
#include "engine/scan/version_routing.h"
#include "engine/values/collations.h"
#include "platform/text.h"
#include "scan/scan_support.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using namespace scan_tests;
using testing_support::ScratchFolder;

namespace {

// Slot 0's entry is the page's last two bytes, low byte first, so torn-page marking alters its
// high byte: 96 is 0x0060, and with the pattern 01 in that byte's low two bits it becomes 0x0160,
// which is 352.
constexpr uint16_t kNewStyleSlot = 96;
constexpr uint16_t kOldStyleSlot = 352;

// A repair task as the task thread sets it up: a selected file, the primary file open,
// the version flags cleared.
struct RepairSetup {
  // The app gets a pointer to the tool and the tool is handed the app, so a setup must stay where
  // it was built. The zero pause keeps retried opens from slowing the tests.
  explicit RepairSetup(std::vector<VersionChoice> answers = {}) : prompts(std::move(answers)), tool(app, &events, &prompts) {
    app.m_pRecoveryTool = &tool;
    tool.m_nOpenRetryPauseMs = 0;
  }
  void Select(const fs::path& path) {
    SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
    ASSERT_EQ(tool.OpenDatabaseFile(), 1);
  }
  // The file's three data pages all carry the same slot 0 offset, so the survey arrives at the
  // mode asked for: 352 gives mode 1, 96 gives mode 2.
  void SelectVersions(uint16_t current, uint16_t created, int layoutMode) {
    fs::path path = scratch.Path() / "versions.mdf";
    WriteVersionFile(path, current, created, layoutMode == 1 ? kOldStyleSlot : kNewStyleSlot);
    Select(path);
  }

  // Members are built in this order and destroyed in reverse; the tool comes last because its
  // constructor receives the app, events and prompts.
  ScratchFolder scratch;
  AppState app;
  RecordingEvents events;
  ScriptedPrompts prompts;
  CSqlRecoveryTool tool;
};

// ---- routing -------------------------------------------------------------------------

constexpr int kKept = -1;  // the outcome does not write the flag

struct OutcomeFlags {
  char outcome;
  int catalogFormat, version2005, version2008, version2012, createdOn2000, version70, tornPageDetection;
};

const OutcomeFlags kOutcomeFlags[] = {
    {'A', 2, 1, 1, kKept, kKept, 0, 0}, {'C', 2, 1, 1, 1, kKept, 0, 0}, {'D', 2, 1, 1, kKept, 1, 0, 1},
    {'E', 2, 1, 1, 1, 1, 0, 1},         {'F', 2, 1, 0, kKept, kKept, 0, 0}, {'G', 2, 1, 0, kKept, 1, 0, 1},
    {'H', 1, 0, 0, kKept, kKept, 0, 1}, {'I', 1, 0, 0, kKept, kKept, 1, 1},
};

struct RouteCase {
  uint16_t current;
  uint16_t created;
  int layoutMode;
  char outcome;  // 0: the user is asked
  uint16_t routedCreated;
};

// Runs each version pair through a whole read and through RouteVersions alone, so the two must
// agree. The layout mode can change the result: 655 with 611 gives A in mode 2, but in mode 1 the
// creation version becomes 539 and the outcome D. In mode 2, 869 with 515 is routed as 869 with
// 869.
TEST(VersionRouting, RoutingTableOnBuiltBootPages) {
  const RouteCase cases[] = {
      // one case or more per row of the table
      {643, 655, 2, 'A', 655},
      {655, 643, 2, 'A', 643},
      {661, 611, 2, 'A', 611},
      {661, 661, 2, 'A', 661},
      {869, 817, 2, 'C', 817},
      {705, 862, 2, 'C', 862},
      {852, 706, 2, 'C', 706},
      {957, 957, 2, 'C', 957},
      {998, 998, 2, 'C', 998},
      {700, 700, 2, 'C', 700},
      {661, 539, 1, 'D', 539},
      {705, 515, 1, 'E', 515},
      {904, 839, 2, 'E', 839},
      {706, 539, 1, 'E', 539},
      {700, 539, 1, 'E', 539},
      {655, 611, 2, 'A', 611},
      {655, 515, 1, 'D', 515},
      {611, 587, 2, 'F', 587},
      {611, 611, 2, 'F', 611},
      {611, 515, 1, 'G', 515},
      {539, 539, 1, 'H', 539},
      {515, 611, 2, 'I', 611},
      {957, 515, 1, 'I', 515},
      // the layout mode moves the creation version first
      {655, 611, 1, 'D', 539},
      {904, 100, 1, 'E', 539},
      {869, 515, 2, 'C', 869},
      {539, 611, 1, 'H', 539},
      {611, 539, 2, 'F', 611},
      // no row: the user chooses
      {705, 839, 2, 0, 839},
      {539, 611, 2, 0, 611},
      {957, 998, 2, 0, 998},
      {0, 0, 2, 0, 0},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "V " << c.current << " C " << c.created << " layout " << c.layoutMode);
    RepairSetup setup({VersionChoice::kCancelled});
    setup.SelectVersions(c.current, c.created, c.layoutMode);
    AppState& app = setup.app;
    // 7 is a value the outcomes do not write, so a flag that still holds it was left alone and
    // cannot be mistaken for a written 0.
    app.m_bVersion2012 = 7;
    app.m_bCreatedOn2000 = 7;
    app.m_bVersion70 = 7;
    app.m_bTornPageDetection = 7;

    EXPECT_EQ(setup.tool.ReadDatabaseStructures(), 0);  // the catalogue readers are not there yet
    EXPECT_EQ(RouteVersions(c.current, c.routedCreated), c.outcome);
    EXPECT_EQ(app.m_nPageLayoutMode, c.layoutMode);
    EXPECT_EQ(app.m_nCurrentVersion, c.current);
    EXPECT_EQ(app.m_nCreatedVersion, c.routedCreated);
    // Cancelling is not a failed repair: the read returns 0, but no catalogue format is chosen and
    // m_bRepairFailed stays 0.
    if (c.outcome == 0) {
      EXPECT_EQ(setup.prompts.asked, 1u);
      EXPECT_EQ(app.m_bVersionChoiceCancelled, 1);
      EXPECT_EQ(app.m_nCatalogFormat, 0);
      EXPECT_EQ(app.m_bRepairFailed, 0u);
      continue;
    }
    EXPECT_EQ(setup.prompts.asked, 0u);
    const OutcomeFlags* flags = std::find_if(std::begin(kOutcomeFlags), std::end(kOutcomeFlags),
                                             [&](const OutcomeFlags& f) { return f.outcome == c.outcome; });
    ASSERT_NE(flags, std::end(kOutcomeFlags));
    auto expect = [](int expected, uint32_t actual) { return expected == kKept ? 7u : static_cast<uint32_t>(expected); };
    EXPECT_EQ(app.m_nCatalogFormat, flags->catalogFormat);
    EXPECT_EQ(app.m_bVersion2005, expect(flags->version2005, 0));
    EXPECT_EQ(app.m_bVersion2008, expect(flags->version2008, 0));
    EXPECT_EQ(app.m_bVersion2012, expect(flags->version2012, 0));
    EXPECT_EQ(app.m_bCreatedOn2000, expect(flags->createdOn2000, 0));
    EXPECT_EQ(app.m_bVersion70, expect(flags->version70, 0));
    EXPECT_EQ(app.m_bTornPageDetection, expect(flags->tornPageDetection, 0));
    EXPECT_EQ(app.m_bRepairFailed, 0u);
  }
}

// ---- the manual choice ---------------------------------------------------------------

struct Snapshot {
  uint8_t catalogFormat = 0;
  uint16_t current = 0, created = 0;
  uint32_t version2005 = 0, version2008 = 0, torn = 0, catalog2005 = 0;
  uint8_t version70 = 0;
};

// Fills Snapshot by position; several neighbours share a type, so a swapped pair would compile and
// mix up the checks. A copy is needed because the next attempt overwrites values before the read
// returns.
Snapshot Take(const AppState& app) {
  return {app.m_nCatalogFormat, app.m_nCurrentVersion, app.m_nCreatedVersion, app.m_bVersion2005,
          app.m_bVersion2008,   app.m_bTornPageDetection, app.m_bCatalog2005Chosen, app.m_bVersion70};
}

// No route exists for 705 with 839, so the user is asked. The chosen 2005 leads to a read that
// fails and shows the message, the next attempt asks again, and the cancel ends the loop.
TEST(ManualVersionChoice, FailedReadAsksAgainUntilCancelled) {
  RepairSetup setup({VersionChoice::kVersion2005, VersionChoice::kCancelled});
  setup.SelectVersions(705, 839, 2);
  Snapshot atMessage;
  setup.prompts.onMessage = [&] { atMessage = Take(setup.app); };

  EXPECT_EQ(setup.tool.ReadDatabaseStructures(), 0);
  EXPECT_EQ(setup.prompts.asked, 2u);
  // The choice routed to the later layout's reader with its profile for layout mode 2.
  EXPECT_EQ(atMessage.catalogFormat, 2);
  EXPECT_EQ(atMessage.current, 611);
  EXPECT_EQ(atMessage.created, 611);
  EXPECT_EQ(atMessage.version2005, 1u);
  EXPECT_EQ(atMessage.version2008, 0u);
  EXPECT_EQ(atMessage.torn, 0u);
  EXPECT_EQ(setup.prompts.messages,
            (std::vector<std::u16string>{u"\nInvalid database version.\nSelect appropriate database version."}));
  EXPECT_EQ(setup.prompts.kinds, (std::vector<int32_t>{MSG_KIND_INVALID_FILE}));
  EXPECT_EQ(setup.app.m_nMessageKind, MSG_KIND_DEFAULT);
  EXPECT_NE(std::find(setup.events.log.begin(), setup.events.log.end(), u"Invalid database version."),
            setup.events.log.end());
  // Both flags are set: the first attempt failed and the second was cancelled. The label is still
  // that of the first choice, since a cancel writes none.
  EXPECT_EQ(setup.app.m_bRepairFailed, 1u);
  EXPECT_EQ(setup.app.m_bVersionChoiceCancelled, 1);
  EXPECT_EQ(setup.app.m_strVersionLabel, u"MS SQL Server 2005");
  // The second attempt read the boot page again.
  EXPECT_EQ(setup.app.m_nCurrentVersion, 705);
}

TEST(ManualVersionChoice, ChoiceOf2000WithTheOldLayout) {
  RepairSetup setup({VersionChoice::kVersion2000, VersionChoice::kCancelled});
  setup.SelectVersions(900, 900, 1);
  Snapshot atMessage;
  setup.prompts.onMessage = [&] { atMessage = Take(setup.app); };
  EXPECT_EQ(setup.tool.ReadDatabaseStructures(), 0);
  EXPECT_EQ(atMessage.catalogFormat, 1);
  EXPECT_EQ(atMessage.current, 539);
  EXPECT_EQ(atMessage.created, 539);
  EXPECT_EQ(atMessage.torn, 1u);
  EXPECT_EQ(atMessage.catalog2005, 0u);
}

// Confirming without a choice still starts a read, with catalogue format 1 and the versions as
// stored. Snapshot starts at zero, so 900 and 950 also prove that the message was shown.
TEST(ManualVersionChoice, OkWithoutAChoiceKeepsWhatTheEngineSet) {
  RepairSetup setup({VersionChoice::kConfirmedWithoutChoice, VersionChoice::kCancelled});
  setup.SelectVersions(900, 950, 2);
  Snapshot atMessage;
  setup.prompts.onMessage = [&] { atMessage = Take(setup.app); };
  EXPECT_EQ(setup.tool.ReadDatabaseStructures(), 0);
  EXPECT_EQ(atMessage.catalogFormat, 1);
  EXPECT_EQ(atMessage.current, 900);
  EXPECT_EQ(atMessage.created, 950);
  EXPECT_TRUE(setup.app.m_strVersionLabel.empty());
}

TEST(ManualVersionChoice, CancelEndsWithoutAMessage) {
  RepairSetup setup({VersionChoice::kCancelled});
  setup.SelectVersions(705, 839, 2);
  EXPECT_EQ(setup.tool.ReadDatabaseStructures(), 0);
  EXPECT_EQ(setup.prompts.asked, 1u);
  EXPECT_TRUE(setup.prompts.messages.empty());
  EXPECT_EQ(setup.app.m_bRepairFailed, 0u);
  EXPECT_EQ(setup.app.m_bVersionChoiceCancelled, 1);
}

// Built by hand because RepairSetup always passes prompts. With none to ask, the read ends as a
// cancelled choice for the same pair that otherwise raises the question.
TEST(ManualVersionChoice, WithoutPromptsTheChoiceIsCancelled) {
  ScratchFolder scratch;
  WriteVersionFile(scratch.Path() / "v.mdf", 705, 839, kNewStyleSlot);
  AppState app;
  CSqlRecoveryTool tool(app);
  SelectDatabaseFile(app, text::Utf8ToUtf16((scratch.Path() / "v.mdf").string()));
  ASSERT_EQ(tool.OpenDatabaseFile(), 1);
  EXPECT_EQ(tool.ReadDatabaseStructures(), 0);
  EXPECT_EQ(app.m_bVersionChoiceCancelled, 1);
}

// The abort flag is set before the read, so the question that 705 with 839 would raise never comes
// and the layout mode stays 0.
TEST(ManualVersionChoice, StopRequestedAsksNothing) {
  RepairSetup setup({VersionChoice::kVersion2005});
  setup.SelectVersions(705, 839, 2);
  setup.app.m_bAbortTask = 1;
  EXPECT_EQ(setup.tool.ReadDatabaseStructures(), 0);
  EXPECT_EQ(setup.prompts.asked, 0u);
  EXPECT_EQ(setup.app.m_nPageLayoutMode, 0);
}

// Fills the tool's and the app's lists between the two attempts and looks at them again at the
// second question, which comes after the cleanup that starts a new attempt.
TEST(ManualVersionChoice, EachAttemptStartsFromAnEmptiedObject) {
  RepairSetup setup({VersionChoice::kVersion2008, VersionChoice::kCancelled});
  setup.SelectVersions(705, 839, 2);
  CSqlRecoveryTool& tool = setup.tool;
  // What a reader that failed half-way leaves behind.
  setup.prompts.onMessage = [&] {
    for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) tool.PageList(i).push_back({8192, 1});
    tool.m_arrAllTablePages.push_back({8192, 100, 1});
    tool.AddTable().m_strDisplayName = u"dbo.t";
    tool.m_arrCheckCons.push_back({});
    setup.app.m_arrNdfFiles.push_back({});
  };
  // Starts false, so the test also fails if the second question never comes.
  bool emptyAtSecondAttempt = false;
  setup.prompts.onAsk = [&](size_t asked) {
    // ScriptedPrompts passes the count before raising it: 0 at the first question, 1 at the
    // second.
    if (asked != 1) return;
    emptyAtSecondAttempt = tool.m_pTables.empty() && tool.m_arrAllTablePages.empty() && tool.m_arrCheckCons.empty() &&
                           setup.app.m_arrNdfFiles.empty();
    for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) emptyAtSecondAttempt &= tool.PageList(i).empty();
  };
  EXPECT_EQ(tool.ReadDatabaseStructures(), 0);
  EXPECT_EQ(setup.prompts.asked, 2u);
  EXPECT_TRUE(emptyAtSecondAttempt);
}

// ---- the chooser's version profiles --------------------------------------------------

constexpr int kKeep = -1;

struct ProfileCase {
  VersionChoice choice;
  uint8_t layoutMode;
  int version70, version2005, version2008, version2012, createdOn2000, catalog2005, torn, current, created;
};

TEST(ManualVersionChoice, EachChoiceWritesItsProfile) {
  using V = VersionChoice;
  // For 2005, 2008 and 2012 the layout mode decides the creation side: mode 1 gives 539 with
  // torn-page detection on, mode 2 repeats the current version with it off. The converted choices
  // fix it themselves: 2000 to 2005 writes 539 even in mode 2, and 2005 to 2008 writes 611 even in
  // mode 1.
  const ProfileCase cases[] = {
      {V::kVersion70, 1, 1, 0, 0, 0, kKeep, 0, 1, 515, 515},
      {V::kVersion70, 0, 1, 0, 0, 0, kKeep, 0, 1, 515, 515},
      {V::kVersion2000, 2, 0, 0, 0, 0, kKeep, 0, 1, 539, 539},
      {V::kVersion2005, 1, 0, 1, 0, 0, 1, 1, 1, 611, 539},
      {V::kVersion2005, 2, 0, 1, 0, 0, kKeep, 1, 0, 611, 611},
      {V::kVersion2005, 0, 0, 1, 0, 0, kKeep, 1, kKeep, 611, kKeep},
      {V::kVersion2008, 1, 0, 1, 1, 0, 1, 1, 1, 655, 539},
      {V::kVersion2008, 2, 0, 1, 1, 0, kKeep, 1, 0, 655, 655},
      {V::kVersion2012, 1, 0, 1, 1, 1, 1, 1, 1, 705, 539},
      {V::kVersion2012, 2, 0, 1, 1, 1, kKeep, 1, 0, 705, 705},
      {V::kVersion2012, 0, 0, 1, 1, 1, kKeep, 1, kKeep, 705, kKeep},
      {V::kConverted2000To2005, 2, 0, 1, 0, 0, 1, 1, 1, 611, 539},
      {V::kConverted2000To2008, 0, 0, 1, 1, 0, 1, 1, 1, 655, 539},
      {V::kConverted2005To2008, 1, 0, 1, 1, 0, kKeep, 1, 0, 655, 611},
      {V::kConverted2000To2012, 2, 0, 1, 1, 1, 1, 1, 1, 705, 539},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "choice " << static_cast<int>(c.choice) << " layout " << int(c.layoutMode));
    AppState app;
    // The layout mode is an input and must be set before the choice is applied. The 9s, 1111 and
    // 2222 match no profile, so an untouched field is recognisable.
    app.m_nPageLayoutMode = c.layoutMode;
    app.m_bVersion70 = 9;
    app.m_bVersion2005 = app.m_bVersion2008 = app.m_bVersion2012 = 9;
    app.m_bCreatedOn2000 = app.m_bCatalog2005Chosen = app.m_bTornPageDetection = 9;
    app.m_nCurrentVersion = 1111;
    app.m_nCreatedVersion = 2222;
    ApplyVersionChoice(app, c.choice);
    auto value = [](int expected, int kept) { return expected == kKeep ? kept : expected; };
    EXPECT_EQ(app.m_bVersion70, value(c.version70, 9));
    EXPECT_EQ(app.m_bVersion2005, static_cast<uint32_t>(value(c.version2005, 9)));
    EXPECT_EQ(app.m_bVersion2008, static_cast<uint32_t>(value(c.version2008, 9)));
    EXPECT_EQ(app.m_bVersion2012, static_cast<uint32_t>(value(c.version2012, 9)));
    EXPECT_EQ(app.m_bCreatedOn2000, static_cast<uint32_t>(value(c.createdOn2000, 9)));
    EXPECT_EQ(app.m_bCatalog2005Chosen, static_cast<uint32_t>(value(c.catalog2005, 9)));
    EXPECT_EQ(app.m_bTornPageDetection, static_cast<uint32_t>(value(c.torn, 9)));
    EXPECT_EQ(app.m_nCurrentVersion, value(c.current, 1111));
    EXPECT_EQ(app.m_nCreatedVersion, value(c.created, 2222));
    EXPECT_FALSE(app.m_strVersionLabel.empty());
  }
}

// Applies choices one after another to the same app. Going from 2012 to 2005 must clear
// m_bVersion2012, so a profile has to write its zeros and cannot rely on a fresh object.
TEST(ManualVersionChoice, LabelsAndTheLastChoiceDecides) {
  AppState app;
  app.m_nPageLayoutMode = 2;
  ApplyVersionChoice(app, VersionChoice::kVersion2012);
  EXPECT_EQ(app.m_strVersionLabel, u"MS SQL Server 2012 or 2014 or 2016 or 2017 or 2019 or 2022 or 2025 ");
  ApplyVersionChoice(app, VersionChoice::kVersion2005);
  EXPECT_EQ(app.m_bVersion2012, 0u);
  EXPECT_EQ(app.m_strVersionLabel, u"MS SQL Server 2005");
  ApplyVersionChoice(app, VersionChoice::kConverted2000To2012);
  EXPECT_EQ(app.m_strVersionLabel,
            u"Created on MS SQL Server 2000. Converted to 2012/ 2014/ 2016/ 2017/ 2019/ 2022/ 2025");
  AppState untouched;
  ApplyVersionChoice(untouched, VersionChoice::kConfirmedWithoutChoice);
  ApplyVersionChoice(untouched, VersionChoice::kCancelled);
  EXPECT_EQ(untouched.m_nCurrentVersion, 0);
  EXPECT_TRUE(untouched.m_strVersionLabel.empty());
}

// ---- the server version text ---------------------------------------------------------

struct ServerVersionCase {
  uint16_t version;
  const char16_t* text;
  int serverVersion2000;  // kKeep: left as it was
  // 515 and 539 share one text; this flag, written for 515 alone among the cases, tells them
  // apart.
  int version70;
};

// Versions are matched exactly: 900 lies between 895 and 904, yet gives None and leaves both
// flags, while the call still returns 1.
TEST(ServerVersion, TextAndFlagsOfEachVersion) {
  const ServerVersionCase cases[] = {
      {515, u"MSSQL Server 2000", 1, 1},         {539, u"MSSQL Server 2000", 1, kKeep},
      {611, u"MSSQL Server 2005", 0, kKeep},     {655, u"MSSQL Server 2008", 0, kKeep},
      {661, u"MSSQL Server 2008R2", 0, kKeep},   {662, u"MSSQL Server 2008SP2", 0, kKeep},
      {679, u"MSSQL Server 2008R2 x64", 0, kKeep}, {684, u"MSSQL Server 2011CTP1", 0, kKeep},
      {700, u"MSSQL Server Denali", 0, kKeep},   {705, u"MSSQL Server 2012RC0", 0, kKeep},
      {706, u"MSSQL Server 2012", 0, kKeep},     {782, u"MSSQL Server 2014", 0, kKeep},
      {826, u"MSSQL Server 2016", 0, kKeep},     {852, u"MSSQL Server 2016", 0, kKeep},
      {869, u"MSSQL Server 2017", 0, kKeep},     {895, u"MSSQL Server 2019", 0, kKeep},
      {904, u"MSSQL Server 2019", 0, kKeep},     {957, u"MSSQL Server 2022", 0, kKeep},
      {998, u"MSSQL Server 2025", 0, kKeep},     {900, u"None", kKeep, kKeep},
  };
  ScratchFolder scratch;
  for (const ServerVersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    fs::path path = scratch.Path() / "v.mdf";
    std::vector<TestPage> pages(9);
    // The creation version is 100 in all cases, so the text can follow only the current version.
    pages.push_back(TestPage::Boot(c.version, 100, 0x3400D008));
    WritePages(path, pages);
    AppState app;
    CSqlRecoveryTool tool(app);
    app.m_bServerVersion2000 = 5;
    app.m_bVersion70 = 5;
    EXPECT_EQ(tool.ReadServerVersion(text::Utf8ToUtf16(path.string())), 1);
    EXPECT_EQ(app.m_strServerVersion, c.text);
    EXPECT_EQ(app.m_bServerVersion2000, c.serverVersion2000 == kKeep ? 5 : c.serverVersion2000);
    EXPECT_EQ(app.m_bVersion70, c.version70 == kKeep ? 5 : c.version70);
    EXPECT_EQ(app.m_strCollationName, CollationName(0x3400D008));
  }
}

// A file that cannot be opened and one that ends too early both return 0 and leave the text alone.
// Five pages are 40960 bytes, while the boot page, at index 9, starts at 73728.
TEST(ServerVersion, UnreadableFileChangesNothing) {
  ScratchFolder scratch;
  AppState app;
  CSqlRecoveryTool tool(app);
  tool.m_nOpenRetryPauseMs = 0;
  app.m_strServerVersion = u"before";
  EXPECT_EQ(tool.ReadServerVersion(text::Utf8ToUtf16((scratch.Path() / "missing.mdf").string())), 0);
  WritePages(scratch.Path() / "short.mdf", std::vector<TestPage>(5));
  EXPECT_EQ(tool.ReadServerVersion(text::Utf8ToUtf16((scratch.Path() / "short.mdf").string())), 0);
  EXPECT_EQ(app.m_strServerVersion, u"before");
}

// ---- the page-layout survey ----------------------------------------------------------

struct SurveyRun {
  uint8_t mode = 0;
  RecordingEvents events;
};

// The survey gets only the path; the file is not opened through the tool first. Use a new
// SurveyRun per call, since the recorder accumulates and the stop callback refers to this call's
// app.
void Survey(const fs::path& path, SurveyRun& run, bool stopAtFirstStep = false) {
  AppState app;
  CSqlRecoveryTool tool(app, &run.events);
  if (stopAtFirstStep) run.events.onStep = [&](int64_t) { app.m_bAbortTask = 1; };
  app.m_strDatabasePath = text::Utf8ToUtf16(path.string());
  tool.SurveySlotZeroOffsets();
  run.mode = app.m_nPageLayoutMode;
}

TEST(PageLayoutSurvey, CountsUpToAThousandDataPages) {
  ScratchFolder scratch;
  fs::path path = scratch.Path() / "survey.mdf";
  // 700 new-style and 301 old-style pages end the survey; what follows would turn it.
  std::vector<TestPage> pages(1, TestPage());
  // Counting to the end would give 301 plus 1000 old-style pages against 700 and so mode 1; mode 2
  // shows that the survey stopped early.
  pages.insert(pages.end(), 700, TestPage::Data(100).SetSlotZero(kNewStyleSlot));
  pages.insert(pages.end(), 301, TestPage::Data(100, 0x4101).SetSlotZero(kOldStyleSlot));
  pages.insert(pages.end(), 1000, TestPage::Data(100).SetSlotZero(608));
  WritePages(path, pages);
  SurveyRun run;
  Survey(path, run);
  EXPECT_EQ(run.mode, 2);

  // 608 is 0x0260 and counts as old-style, which makes 500 against 500, and a tie gives mode 1. If
  // the ten pages at 200 were counted as new-style, 510 to 500 would give mode 2.
  pages.assign(500, TestPage::Data(100).SetSlotZero(kNewStyleSlot));
  pages.insert(pages.end(), 500, TestPage::Data(100).SetSlotZero(608));
  pages.insert(pages.end(), 10, TestPage::Data(100).SetSlotZero(200));  // counted as neither
  WritePages(path, pages);
  SurveyRun tie;
  Survey(path, tie);
  EXPECT_EQ(tie.mode, 1);
  EXPECT_EQ(tie.events.starts, (std::vector<int64_t>{1}));
  EXPECT_EQ(tie.events.steps, 1);
  EXPECT_EQ(tie.events.ends, 1);
}

TEST(PageLayoutSurvey, ReadsSlotZeroAsStoredOnTornPages) {
  // A torn-page protected page keeps the sector's last bits in its header; slot 0 is
  // counted as the bytes stand on disk (352), not as they read once repaired (96).
  ScratchFolder scratch;
  fs::path path = scratch.Path() / "torn.mdf";
  // 352 is 0x0160. Putting sector 15's code 0 back into the low two bits of the last byte turns it
  // into 0x0060, which is 96, so repaired pages would give mode 2.
  TestPage torn = TestPage::Data(100).SetSlotZero(kOldStyleSlot);
  torn.SetU16(4, 0x0100);      // written with torn-page bits
  // Each sector has two bits here, sector 0 lowest: the 4 is sector 1's code 1, and sector 15's
  // two bits at the top are 0.
  torn.SetU32(60, 0x00000004);  // sector 15's code is 0
  WritePages(path, std::vector<TestPage>(3, torn));
  SurveyRun run;
  Survey(path, run);
  EXPECT_EQ(run.mode, 1);

  WritePages(path, std::vector<TestPage>(3, TestPage::Data(100).SetSlotZero(kNewStyleSlot)));
  SurveyRun fresh;
  Survey(path, fresh);
  EXPECT_EQ(fresh.mode, 2);
}

// An unopenable file gives the same mode as a tie. Progress is never started, so there is nothing
// to end either.
TEST(PageLayoutSurvey, UnopenableFileGivesMode1WithoutProgress) {
  ScratchFolder scratch;
  SurveyRun run;
  Survey(scratch.Path() / "missing.mdf", run);
  EXPECT_EQ(run.mode, 1);
  EXPECT_TRUE(run.events.starts.empty());
  EXPECT_EQ(run.events.ends, 0);
}

// A stop must not look like a completed survey: the mode keeps its starting 0, the task is
// reported as finished once and the progress is not ended.
TEST(PageLayoutSurvey, StopLeavesTheModeAsItWas) {
  ScratchFolder scratch;
  fs::path path = scratch.Path() / "empty.mdf";
  WritePages(path, {TestPage()});
  // Extends the one written page to 3000 pages; truncate fills the added part with zeros. Without
  // data pages, the count cannot end the survey before the first progress step, where the stop is
  // requested.
  ASSERT_EQ(::truncate(path.c_str(), 3000 * 8192), 0);
  SurveyRun run;
  Survey(path, run, /*stopAtFirstStep=*/true);
  EXPECT_EQ(run.mode, 0);
  EXPECT_EQ(run.events.finished, 1);
  EXPECT_EQ(run.events.steps, 1);
  EXPECT_EQ(run.events.ends, 0);
}

}  // namespace
