// The drivers that take a table's pages from the scan's page lists: the Advanced Scan
// reads a table whose IAM page was lost, and a table whose catalogue rows were deleted
// comes back as a dropped table with its columns and rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "engine/recovery_tool.h"
#include "rows/rows_test_support.h"
#include "support/fixtures.h"
#include "support/probe_rows.h"

namespace {

using namespace testing_support;

bool HavePython() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }
std::filesystem::path DamageTool() { return FixturesFolder().parent_path() / "tools" / "simulate_damage.py"; }

// A copy of v655-pubs whose roysched IAM page (page 195) is zeros.
bool ZeroRoyschedIam(const std::filesystem::path& copy) {
  std::string command = "python3 '" + DamageTool().string() + "' zero-iam '" + Fixture("v655-pubs.mdf").string() +
                        "' '" + copy.string() + "' 195 >/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST(PageListDrivers, TheAdvancedScanReadsATableWhoseIamPageIsLost) {
  if (!HavePython() || !std::filesystem::exists(DamageTool())) GTEST_SKIP() << "python3 or the damage tool is missing";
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

// Marks the catalogue rows of a 7.0/2000 table deleted (ghost records): its object row
// (object 1 pages) and its column rows (object 3 pages). Bytes that end a sector are left
// alone, so the pages' torn-page protection still holds.
size_t DeleteCatalogueRows2000(const std::filesystem::path& file, uint32_t objectId) {
  std::string bytes = ReadFile(file);
  auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16)); };
  size_t ghosts = 0;
  for (size_t base = 0; base + 8192 <= bytes.size(); base += 8192) {
    uint32_t owner = u32(base + 24);
    if (u16(base) != 0x0101 || (owner != 1 && owner != 3)) continue;
    for (size_t k = 0; k < u16(base + 22); ++k) {
      size_t at = base + u16(base + 8190 - 2 * k);
      if (u32(at + 4) != objectId || u8(at) != 0x30 || (at % 512) == 511) continue;
      bytes[at] = static_cast<char>(0x3C);
      ++ghosts;
    }
  }
  WriteFile(file, bytes);
  return ghosts;
}

TEST(PageListDrivers, ATableWhoseCatalogueRowsWereDeletedIsADroppedTable) {
  ScratchFolder folder;
  std::filesystem::path copy = folder.CopyFixture("v539-pubs.mdf", "dropped.mdf");
  constexpr uint32_t kDiscounts = 245575913;
  ASSERT_EQ(DeleteCatalogueRows2000(copy, kDiscounts), 6u);  // the object row and five column rows
  auto before = ParseProbeRows(RunProbe({"rows", Fixture("v539-pubs.mdf").string(), "discounts"})).at("discounts");

  auto plain = ParseProbeRows(RunProbe({"rows", copy.string()}));
  EXPECT_EQ(plain.count("discounts"), 0u);
  EXPECT_EQ(plain.count("discounts(delete)"), 0u);

  auto with = ParseProbeRows(RunProbe({"rows", copy.string(), "--deleted"}));
  ASSERT_EQ(with.count("discounts(delete)"), 1u);
  const ProbeTable& dropped = with.at("discounts(delete)");
  EXPECT_EQ(dropped.columns, before.columns);
  EXPECT_EQ(dropped.count, static_cast<long long>(dropped.rows.size()));
  std::set<std::vector<std::string>> rows(dropped.rows.begin(), dropped.rows.end());
  for (const auto& row : before.rows) EXPECT_EQ(rows.count(row), 1u) << row.at(0);
}

}  // namespace
