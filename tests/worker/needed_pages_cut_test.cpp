// A file whose header and maps are lost as well as its end: the pages the reading needs
// (its catalogue's chains, each table's IAM pages and the pages they map) prove the cut.
// It is said once, with how much is missing as far as the needed pages tell, before any
// line of the catalogue's tables, and fails every command that reads rows; a whole file
// without header and maps is no cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/tasks/repair_notice.h"
#include "desktop/tasks/recover_thread.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"
#include "worker/save_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProbe;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

constexpr size_t kPage = 8192;
const char kCutTail[] =
    " of it are missing. Tables whose pages lay in the missing part are recovered in part or not at all.";

// The file header (0), the free-space page (1) and the allocation map (2) zeroed; the file
// kept to its first `keptPages` pages (all of them when 0) and `appended` bytes added.
fs::path WriteDamaged(const ScratchFolder& folder, const std::string& fixture, size_t keptPages, size_t appended = 0) {
  std::string bytes = ReadFile(testing_support::Fixture(fixture));
  std::fill(bytes.begin(), bytes.begin() + 3 * kPage, '\0');
  if (keptPages) bytes.resize(keptPages * kPage);
  bytes.append(appended, '\0');
  fs::path dir = folder.Path() / (fixture + "-" + std::to_string(keptPages) + "-" + std::to_string(appended));
  fs::create_directories(dir);
  WriteFile(dir / "db.mdf", bytes);
  return dir / "db.mdf";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct CutCase {
  const char* fixture;
  size_t keptPages;
  const char* missing;  // as far as the needed pages tell
  const char* shows;    // how the reading met the cut
};

// Both layouts; the missing figure reaches the farthest page the reading needed when the
// line was said: what the IAM pages in use that the file still holds map, and the links
// of its catalogue pages.
const CutCase kCuts[] = {
    {"v539-pubs.mdf", 136, "499712 bytes (61 pages)", "IAM pages that map pages past the end"},
    {"v539-pubs.mdf", 168, "237568 bytes (29 pages)", "IAM pages that map pages past the end"},
    {"v655-pubs.mdf", 172, "557056 bytes (68 pages)", "IAM pages that map pages past the end"},
    {"v655-pubs.mdf", 216, "196608 bytes (24 pages)", "no rows lost, pages past the end needed"},
    {"v611-pubs-from539.mdf", 213, "352256 bytes (43 pages)", "the column table's chain past the end"},
    {"v706-musicstore.mdf", 235, "237568 bytes (29 pages)", "IAM pages that map pages past the end"},
    {"v852-school-from706.mdf", 294, "606208 bytes (74 pages)", "IAM pages that map pages past the end"},
};

TEST(NeededPagesCut, ACutWithHeaderAndMapsLostIsSaidOnceBeforeTheTablesAndFailsRows) {
  ScratchFolder folder;
  for (const CutCase& c : kCuts) {
    SCOPED_TRACE(testing::Message() << c.fixture << " cut at " << c.keptPages << ": " << c.shows);
    fs::path path = WriteDamaged(folder, c.fixture, c.keptPages);
    int exitCode = -1;
    std::string log;
    RunProbe({"rows", path.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    const std::string line = std::string("The file is cut short: ") + c.missing + kCutTail;
    size_t said = log.find(line);
    ASSERT_NE(said, std::string::npos) << log;
    EXPECT_EQ(Count(log, "The file is cut short:"), 1u) << log;
    // Before any line of a table, and after the catalogue was read.
    size_t firstTable = log.find("\nTable ");
    if (firstTable != std::string::npos) {
      EXPECT_LT(said, firstTable) << log;
    }
    EXPECT_LT(log.find("Detected database size"), said) << log;
    EXPECT_NE(log.find("the database file is cut short"), std::string::npos) << log;
    EXPECT_EQ(log.find("what named the page is damaged"), std::string::npos) << log;
  }
}

TEST(NeededPagesCut, ExportAndTsqlFailOnSuchACut) {
  ScratchFolder folder;
  for (const CutCase& c : {kCuts[0], kCuts[2]}) {
    SCOPED_TRACE(c.fixture);
    fs::path path = WriteDamaged(folder, c.fixture, c.keptPages);
    const std::string line = std::string("The file is cut short: ") + c.missing;
    int exitCode = -1;
    std::string log;
    RunProbe({"export", path.string(), (folder.Path() / "out").string(), "--format", "csv"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_EQ(Count(log, line), 1u) << log;
    RunProbe({"tsql", path.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_EQ(Count(log, line), 1u) << log;
  }
}

TEST(NeededPagesCut, SaveFailsOnSuchACut) {
  ScratchFolder folder;
  fs::path path = WriteDamaged(folder, kCuts[2].fixture, kCuts[2].keptPages);
  worker_test::SaveRun run = worker_test::RunProbeSave(folder, path.string());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(Count(run.err, std::string("The file is cut short: ") + kCuts[2].missing), 1u) << run.err;
}

// Header and maps lost, nothing cut: no page the reading needs lies past the end, so every
// table reads as in the whole file and nothing fails, also with bytes appended when the
// header can say they are extra. (Without header and maps, bytes inside a page past the
// last whole one cannot be told from a cut.)
TEST(NeededPagesCut, AWholeFileWithoutHeaderAndMapsIsNoCut) {
  ScratchFolder folder;
  for (const std::string& fixture : testing_support::FixtureNames()) {
    SCOPED_TRACE(fixture);
    int exitCode = -1;
    std::string whole = RunProbe({"rows", testing_support::Fixture(fixture).string()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    for (size_t appended : {size_t{0}, size_t{kPage}}) {
      fs::path path = WriteDamaged(folder, fixture, 0, appended);
      std::string log;
      std::string out = RunProbe({"rows", path.string()}, &exitCode, &log);
      EXPECT_EQ(exitCode, 0) << appended << "\n" << log;
      EXPECT_EQ(log.find("cut short"), std::string::npos) << log;
      EXPECT_EQ(out, whole);
    }
  }
}

// The repair says it, once, before it lists the tables, and its closing notice with it.
TEST(NeededPagesCut, TheRepairSaysTheCutAndItsNotice) {
  ScratchFolder folder;
  for (const CutCase& c : {kCuts[0], kCuts[2], kCuts[4]}) {
    SCOPED_TRACE(c.fixture);
    fs::path path = WriteDamaged(folder, c.fixture, c.keptPages);
    AppState app;
    testing_support::TaskLogEvents events;
    Prompts prompts;
    TaskState state;
    CSqlRecoveryTool tool(app, &events, &prompts);
    testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(path.string()));
    ASSERT_EQ(state.m_bRepairCompleted, 1u);
    const std::string line = std::string("The file is cut short: ") + c.missing + kCutTail;
    auto said = std::find(events.log.begin(), events.log.end(), line);
    ASSERT_NE(said, events.log.end());
    EXPECT_EQ(std::count_if(events.log.begin(), events.log.end(),
                            [](const std::string& l) { return l.starts_with("The file is cut short:"); }),
              1);
    auto tables = std::find_if(events.log.begin(), events.log.end(),
                               [](const std::string& l) { return l.starts_with("Total Tables present"); });
    EXPECT_LT(said, tables);
    EXPECT_EQ(state.m_bFileCutShort, 1u);
    EXPECT_NE(text::Utf16ToUtf8(FileLossLines(app.m_losses)).find(line), std::string::npos);
  }
}

}  // namespace
