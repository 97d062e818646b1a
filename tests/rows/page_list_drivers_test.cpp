// The drivers that take a table's pages from the scan's page lists: the Advanced Scan
// reads a table whose IAM page was lost, and a table whose catalogue rows were deleted
// comes back as a dropped table with its columns and rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/recovery_tool.h"
#include "rows/rows_test_support.h"
#include "support/damage_tool.h"
#include "support/fixtures.h"
#include "support/probe_rows.h"

namespace {

using namespace testing_support;

// A copy of v655-pubs whose roysched IAM page (page 195) is zeros.
bool ZeroRoyschedIam(const std::filesystem::path& copy) {
  return RunDamageTool("zero-iam", {Fixture("v655-pubs.mdf").string(), copy.string(), "195"});
}

TEST(PageListDrivers, TheAdvancedScanReadsATableWhoseIamPageIsLost) {
  if (!HaveDamageTool()) GTEST_SKIP() << "python3 or the damage tool is missing";
  ScratchFolder folder;
  std::filesystem::path copy = folder.Path() / "noiam.mdf";
  ASSERT_TRUE(ZeroRoyschedIam(copy));
  std::string before = RunProbe({"rows", Fixture("v655-pubs.mdf").string(), "roysched"});
  std::string advanced = RunProbe({"rows", copy.string(), "roysched", "--advanced"});
  ASSERT_NE(before.find("== TABLE dbo.roysched (86 rows)"), std::string::npos);
  EXPECT_EQ(advanced, before);

  // The Standard Scan loses the rows and says where.
  AppState app;
  rows_test::RecordingEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  std::u16string path = text::Utf8ToUtf16(copy.string());
  SelectDatabaseFile(app, path);
  ASSERT_TRUE(tool.ReadServerVersion(path) && tool.OpenDatabaseFile() && tool.ReadDatabaseStructures());
  auto table = std::find_if(tool.m_pTables.begin(), tool.m_pTables.end(),
                            [](const StructTableInfo& t) { return t.m_strDisplayName == u"dbo.roysched"; });
  ASSERT_NE(table, tool.m_pTables.end());
  events.log.clear();
  tool.RunRowDriver(*table, ROW_MODE_COUNT);
  EXPECT_EQ(app.m_nRecordCount.load(), 0);
  ASSERT_EQ(events.log.size(), 1u);
  EXPECT_NE(events.log[0].find("page 195 of file noiam.mdf"), std::string::npos) << events.log[0];
}

TEST(PageListDrivers, TheAdvancedScanGivesEveryTableItsRowsOnce) {
  // Old copies of a table's pages that a rebuilt index freed carry its id too: only the
  // pages still allocated are its rows.
  for (const char* fixture : {"v539-pubs.mdf", "v655-pubs.mdf"}) {
    ScratchFolder folder;
    std::filesystem::path copy = folder.CopyFixture(fixture);
    EXPECT_EQ(RunProbe({"rows", copy.string(), "--advanced"}), RunProbe({"rows", copy.string()})) << fixture;
  }
}

// Pages of system tables whose allocation unit carries a table's id are not the table's
// and are passed over without a word: an intact file reports no damage.
TEST(PageListDrivers, TheAdvancedScanReportsNoDamageOfAnIntactFile) {
  for (const std::string& fixture : FixtureNames()) {
    ScratchFolder folder;
    std::filesystem::path copy = folder.CopyFixture(fixture);
    int exitCode = -1;
    std::string log;
    RunProbe({"rows", copy.string(), "--advanced"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0) << fixture;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << fixture << "\n" << log;
  }
}

// Marks the catalogue rows of a table deleted (ghost records), as dropping it leaves them:
// every catalogue row that names its object id at record offset 4 (object, column and
// index rows of both layouts), and in the 2005-and-later layout its rowset rows (owner at
// offset 13) and their allocation units (rowset id at offset 13). Bytes that end a sector
// are left alone, so torn-page protection still holds.
size_t DeleteCatalogueRows(const std::filesystem::path& file, uint32_t objectId) {
  std::string bytes = ReadFile(file);
  auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16)); };
  auto u64 = [&](size_t at) { return u32(at) | (static_cast<uint64_t>(u32(at + 4)) << 32); };
  std::vector<size_t> records;
  for (size_t base = 0; base + 8192 <= bytes.size(); base += 8192) {
    if (u16(base) != 0x0101) continue;
    for (size_t k = 0; k < u16(base + 22); ++k) {
      size_t at = base + u16(base + 8190 - 2 * k);
      if ((u8(at) == 0x30 || u8(at) == 0x10) && at % 512 != 511) records.push_back(at);
    }
  }
  size_t ghosts = 0;
  auto ghost = [&](size_t at) {
    bytes[at] = static_cast<char>(u8(at) | 0x0C);
    ++ghosts;
  };
  std::set<uint64_t> rowsets;
  for (size_t at : records)
    if (u32(at + 4) == objectId) ghost(at);
  for (size_t at : records)
    if (u8(at) != 0x3C && u8(at) != 0x1C && u32(at + 13) == objectId && u8(at + 12) <= 2) {
      rowsets.insert(u64(at + 4));
      ghost(at);
    }
  for (size_t at : records)
    if (u8(at) != 0x3C && u8(at) != 0x1C && rowsets.count(u64(at + 13))) ghost(at);
  WriteFile(file, bytes);
  return ghosts;
}

TEST(PageListDrivers, ATableWhoseCatalogueRowsWereDeletedIsADroppedTable) {
  struct Case {
    const char* fixture;
    uint32_t objectId;
    const char* table;  // its display name
  } cases[] = {{"v539-pubs.mdf", 245575913, "discounts"}, {"v655-pubs.mdf", 373576369, "dbo.discounts"}};
  for (const Case& c : cases) {
    ScratchFolder folder;
    std::filesystem::path copy = folder.CopyFixture(c.fixture, "dropped.mdf");
    ASSERT_GE(DeleteCatalogueRows(copy, c.objectId), 6u) << c.fixture;  // at least the object and five columns
    const std::string dropped = std::string(c.table) + "(delete)";
    auto before = ParseProbeRows(RunProbe({"rows", Fixture(c.fixture).string(), "discounts"})).at(c.table);

    auto plain = ParseProbeRows(RunProbe({"rows", copy.string()}));
    EXPECT_EQ(plain.count(c.table), 0u) << c.fixture;
    EXPECT_EQ(plain.count(dropped), 0u) << c.fixture;

    auto with = ParseProbeRows(RunProbe({"rows", copy.string(), "--deleted"}));
    ASSERT_EQ(with.count(dropped), 1u) << c.fixture;
    const ProbeTable& table = with.at(dropped);
    EXPECT_EQ(table.columns, before.columns) << c.fixture;
    EXPECT_EQ(table.count, static_cast<long long>(table.rows.size())) << c.fixture;
    // Pages an earlier copy of the table left behind may hold its rows too.
    std::set<std::vector<std::string>> rows(table.rows.begin(), table.rows.end());
    for (const auto& row : before.rows) EXPECT_EQ(rows.count(row), 1u) << c.fixture << " " << row.at(0);
  }
}

}  // namespace
