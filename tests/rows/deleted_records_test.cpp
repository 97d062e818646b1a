// Deleted records: ghost records and records whose slot was removed, found on synthetic
// pages and in real files deleted from as a server does; the deleted-rows twin that holds
// them beside the rows the table still has.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/recovery_tool.h"
#include "rows/rows_test_support.h"
#include "support/damage_tool.h"
#include "support/fixtures.h"
#include "support/page_builder.h"
#include "support/probe_rows.h"

namespace {

using namespace testing_support;

std::vector<uint8_t> Row(int32_t id, const std::string& name, uint16_t columnCount = 2) {
  PlainRecordSpec spec;
  spec.fixed = LE(static_cast<uint32_t>(id), 4);
  spec.columnCount = columnCount;
  spec.variable = {Ascii(name)};
  return BuildPlainRecord(spec);
}

std::vector<uint16_t> FindDeleted(CSqlRecoveryTool& tool, const PageBuilder& built, const std::vector<uint16_t>& slots) {
  Page page;
  page.Assign(built.Data(), 0, 1);
  tool.m_arrDeletedRecordOffsets.clear();
  tool.FindRecordsOutsideSlots(page, slots);
  return tool.m_arrDeletedRecordOffsets;
}

TEST(DeletedRecords, FoundOutsideTheSlotArrayAndNeverInsideAListedRecord) {
  // Records a, b, c, d on one page; `listed` names the ones the slot array keeps.
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> records;
    std::vector<size_t> listed;  // indexes into records
    std::vector<size_t> found;
  };
  std::vector<uint8_t> ghost = Row(3, "Cy");
  ghost[0] = 0x3C;
  // A live record whose varchar value holds the bytes of a whole record of the table.
  std::vector<uint8_t> inner = Row(7, "x");
  PlainRecordSpec holder;
  holder.fixed = LE(9u, 4);
  holder.columnCount = 2;
  holder.variable = {inner};
  std::vector<uint8_t> holding = BuildPlainRecord(holder);
  const Case cases[] = {
      {"a ghost keeps its slot", {Row(1, "Ann"), Row(2, "Bob"), ghost}, {0, 1, 2}, {2}},
      {"a removed slot", {Row(1, "Ann"), Row(2, "Bob"), Row(3, "Cy")}, {0, 1}, {2}},
      {"a look-alike inside a live record", {Row(1, "Ann"), holding, Row(3, "Cy")}, {0, 1, 2}, {}},
      {"a look-alike inside a removed record", {Row(1, "Ann"), holding, Row(3, "Cy")}, {0, 2}, {1}},
      {"another column count", {Row(1, "Ann"), Row(2, "Bob"), Row(3, "Cy", 3)}, {0, 1}, {}},
      {"every slot removed", {Row(1, "Ann"), Row(2, "Bob")}, {}, {0, 1}},
  };
  for (const Case& c : cases) {
    AppState app;
    CSqlRecoveryTool tool(app);
    PageBuilder page(0x0101, 500, 12);
    std::vector<uint16_t> offsets;
    for (const auto& record : c.records) offsets.push_back(page.AddRecord(record));
    std::vector<uint16_t> slots;
    for (size_t i : c.listed) slots.push_back(offsets[i]);
    // The slot array as the server leaves it: compacted, the count lowered.
    for (size_t k = 0; k < offsets.size(); ++k) page.Put16(kTestPageSize - 2 - 2 * k, k < slots.size() ? slots[k] : 0);
    page.Put16(22, static_cast<uint16_t>(slots.size()));
    std::vector<uint16_t> expected;
    for (size_t i : c.found) expected.push_back(offsets[i]);
    EXPECT_EQ(FindDeleted(tool, page, slots), expected) << c.what;
  }
}

TEST(DeletedRecords, AHostilePageIsScannedOnceWithinItsBounds) {
  AppState app;
  CSqlRecoveryTool tool(app);
  // Ghost headers of the table all over the body, and listed records among them whose
  // lengths come from the same bytes.
  PageBuilder page(0x0101, 500, 12);
  for (size_t at = 96; at + 4 <= kTestPageSize; at += 4) page.Put32(at, 0x0008003C);
  std::vector<uint16_t> slots;
  for (uint16_t k = 0; k < 30; ++k) {
    uint16_t offset = static_cast<uint16_t>(96 + 64 * k);
    page.Put32(offset, 0x00080030);
    page.SetSlot(k, offset);
    slots.push_back(offset);
  }
  std::vector<uint16_t> found = FindDeleted(tool, page, slots);
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
  EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
  EXPECT_FALSE(found.empty());
  for (uint16_t offset : found) {
    EXPECT_LE(offset + 4u, kTestPageSize - 2 * slots.size());
    // Each listed record spans 36 bytes by its own header.
    for (uint16_t listed : slots) EXPECT_FALSE(offset > listed && offset < listed + 36) << offset;
  }

  // No header at all: a page of zeros finds nothing.
  PageBuilder empty(0x0101, 500, 13);
  EXPECT_TRUE(FindDeleted(tool, empty, {}).empty());
}

// ---- real files ---------------------------------------------------------------------------

std::map<std::string, ProbeTable> Rows(const std::vector<std::string>& args) {
  int exitCode = -1;
  std::string out = RunProbe(args, &exitCode);
  EXPECT_EQ(exitCode, 0);
  return ParseProbeRows(out);
}

std::multiset<std::vector<std::string>> RowSet(const ProbeTable& table) {
  return {table.rows.begin(), table.rows.end()};
}

// The remaining rows and the twin's rows together are the table's rows before the delete.
void ExpectSplit(const ProbeTable& before, const ProbeTable& remaining, const ProbeTable& twin, size_t deleted) {
  EXPECT_EQ(twin.rows.size(), deleted);
  EXPECT_EQ(twin.count, static_cast<long long>(deleted));
  EXPECT_EQ(remaining.rows.size(), before.rows.size() - deleted);
  EXPECT_EQ(remaining.count, static_cast<long long>(before.rows.size() - deleted));
  EXPECT_EQ(twin.columns, before.columns);
  std::multiset<std::vector<std::string>> together = RowSet(remaining);
  for (const auto& row : twin.rows) together.insert(row);
  EXPECT_EQ(together, RowSet(before));
}

TEST(DeletedRecords, ATableDeletedFromAsAServerDoesSplitsIntoItsRowsAndItsTwin) {
  if (!HaveDamageTool()) GTEST_SKIP() << "python3 or the damage tool is missing";
  ScratchFolder folder;
  std::filesystem::path copy = folder.Path() / "deleted.mdf";
  // roysched's IAM page is page 195; 40 of its 86 rows are deleted, half left as ghosts.
  ASSERT_TRUE(RunDamageTool("delete", {Fixture("v655-pubs.mdf").string(), copy.string(), "195", "40", "7"}));
  auto before = Rows({"rows", Fixture("v655-pubs.mdf").string(), "roysched"});
  auto after = Rows({"rows", copy.string(), "roysched", "--deleted"});
  ASSERT_EQ(after.count("dbo.roysched(delete)"), 1u);
  ExpectSplit(before.at("dbo.roysched"), after.at("dbo.roysched"), after.at("dbo.roysched(delete)"), 40);

  // Without "Include Deleted Records" the ghosts are no rows and there is no twin.
  auto plain = Rows({"rows", copy.string(), "roysched"});
  EXPECT_EQ(plain.count("dbo.roysched(delete)"), 0u);
  EXPECT_EQ(RowSet(plain.at("dbo.roysched")), RowSet(after.at("dbo.roysched")));
}

// Deletes records of a 7.0/2000 table in place as a server does: ghosts keep their slot,
// removed slots are compacted. Pages with torn-page protection keep it: no byte that ends
// a sector is touched, so the page's torn bits still hold.
size_t DeleteRecords2000(const std::filesystem::path& file, uint32_t objectId, size_t count) {
  std::string bytes = ReadFile(file);
  auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16)); };
  auto put16 = [&](size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
  };
  const size_t pfs = kTestPageSize;  // page 1: one allocation byte per page from offset 100
  size_t deleted = 0, turn = 0;
  for (size_t page = 2; page * kTestPageSize < bytes.size() && deleted < count; ++page) {
    size_t base = page * kTestPageSize;
    if (u16(base) != 0x0101 || u32(base + 24) != objectId || !(u8(pfs + 100 + page) & 0x40)) continue;
    std::vector<uint16_t> slots;
    for (size_t k = 0; k < u16(base + 22); ++k) slots.push_back(u16(base + kTestPageSize - 2 - 2 * k));
    std::vector<uint16_t> kept = {slots[0], slots[1]};
    for (size_t k = 2; k < slots.size(); ++k) {
      size_t at = base + slots[k];
      bool candidate = deleted < count && (u8(at) == 0x10 || u8(at) == 0x30) && slots[k] % 512 != 511;
      if (candidate && (turn++ % 2) == 0) {
        bytes[at] = static_cast<char>(u8(at) | 0x0C);  // a ghost data record
        kept.push_back(slots[k]);
        ++deleted;
      } else if (candidate) {
        ++deleted;  // its slot goes
      } else {
        kept.push_back(slots[k]);
      }
    }
    for (size_t k = 0; k < slots.size(); ++k)
      put16(base + kTestPageSize - 2 - 2 * k, k < kept.size() ? kept[k] : 0);
    put16(base + 22, static_cast<uint16_t>(kept.size()));
  }
  WriteFile(file, bytes);
  return deleted;
}

TEST(DeletedRecords, The2000LayoutWithTornPageProtectionSplitsTheSameWay) {
  ScratchFolder folder;
  std::filesystem::path copy = folder.CopyFixture("v539-pubs.mdf", "deleted.mdf");
  constexpr uint32_t kRoysched = 213575799;
  ASSERT_EQ(DeleteRecords2000(copy, kRoysched, 40), 40u);
  auto before = Rows({"rows", Fixture("v539-pubs.mdf").string(), "roysched"});
  auto after = Rows({"rows", copy.string(), "roysched", "--deleted"});
  ASSERT_EQ(after.count("roysched(delete)"), 1u);
  ExpectSplit(before.at("roysched"), after.at("roysched"), after.at("roysched(delete)"), 40);
}

TEST(DeletedRecords, TheTwinCopiesItsTableUnderTheDeletedName) {
  AppState app;
  CSqlRecoveryTool tool(app);
  StructTableInfo& source = tool.AddTable();
  source.m_strName = u"[Sales].[Order]]Lines]]";
  source.m_strDisplayName = u"Sales.Order]Lines";
  source.m_nObjectId = 42;
  for (uint32_t id : {7u, 8u, 9u}) source.AddRowsetId().m_nRowsetId = id;
  source.m_listIndexes.push_back(std::make_shared<structIndex>());
  StructColumnInfo& column = source.InsertColumn(1);
  column.m_strName = u"Id";
  source.m_nRecords = 5;
  StructTableInfo& twin = *tool.CreateDeletedTwinTable(source);
  EXPECT_EQ(twin.m_byKind, 2);
  EXPECT_EQ(rows_test::Utf8(twin.m_strName), "[Sales].[Order]]Lines_delete]");
  EXPECT_EQ(rows_test::Utf8(twin.m_strDisplayName), "Sales.Order]Lines(delete)");
  std::vector<uint32_t> ids;
  for (const StructRowsetId& r : twin.m_pRowsetIds) ids.push_back(r.m_nRowsetId);
  EXPECT_EQ(ids, (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(twin.m_listIndexes.front(), source.m_listIndexes.front());  // shared, not copied
  ASSERT_EQ(twin.m_pColumns.size(), 1u);
  EXPECT_NE(twin.m_pColumns.Head(), source.m_pColumns.Head());
  EXPECT_EQ(twin.m_nRecords, 0);
}

}  // namespace

namespace {

// A table whose column definitions were lost gets no twin: its deleted records could only
// be listed as rows of no fields. The log says what was found and why it is not listed.
TEST(DeletedRecords, ATableWithoutColumnsGetsNoTwinAndTheLogSaysWhy) {
  if (!HaveDamageTool()) GTEST_SKIP() << "python3 or the damage tool is missing";
  ScratchFolder folder;
  std::filesystem::path deleted = folder.Path() / "deleted.mdf";
  std::filesystem::path once = folder.Path() / "once.mdf";
  std::filesystem::path damaged = folder.Path() / "damaged.mdf";
  // RentRecord's IAM page is page 78; page 40, the only column-definitions page, loses its
  // type and its first record's status, so both tables are left without columns.
  ASSERT_TRUE(RunDamageTool("delete", {Fixture("v611-renthouse.mdf").string(), deleted.string(), "78", "4", "3"}));
  ASSERT_TRUE(RunDamageTool("set-byte", {deleted.string(), once.string(), "40", "1", "5"}));
  ASSERT_TRUE(RunDamageTool("set-byte", {once.string(), damaged.string(), "40", "96", "6"}));
  int exitCode = -1;
  std::string log;
  auto tables = ParseProbeRows(RunProbe({"rows", damaged.string(), "--deleted"}, &exitCode, &log));
  EXPECT_EQ(exitCode, 1);  // the tables' column rows are lost
  ASSERT_EQ(tables.count("dbo.RentRecord"), 1u);
  EXPECT_EQ(tables.count("dbo.RentRecord(delete)"), 0u);
  EXPECT_NE(log.find("Table dbo.RentRecord (object id 213575799): 4 deleted records were found, but no column "
                     "definitions of the table; they cannot be read, and no table of its deleted records is listed."),
            std::string::npos)
      << log;

  AppState app;
  CSqlRecoveryTool tool(app);
  StructTableInfo& source = tool.AddTable();
  source.m_strDisplayName = u"dbo.Lost";
  source.m_nDeletedRecords = 2155;
  EXPECT_EQ(tool.CreateDeletedTwinTable(source), nullptr);
  EXPECT_EQ(tool.m_pTables.size(), 1u);
}

// A dropped table found from its deleted object row, whose column definitions are lost,
// would be listed and exported as records of no fields: it is not listed, and the log
// says so. The intact file lists it with its columns.
TEST(DeletedRecords, ADroppedTableWithoutColumnsIsNotListedAndTheLogSaysWhy) {
  ScratchFolder folder;
  std::filesystem::path intact = folder.CopyFixture("v611-renthouse.mdf", "intact.mdf");
  std::filesystem::path damaged = folder.CopyFixture("v611-renthouse.mdf", "damaged.mdf");
  // Page 40 is the file's only page of column definitions.
  constexpr size_t kPage = 8192;
  std::string bytes = ReadFile(damaged);
  ASSERT_GE(bytes.size(), 41 * kPage);
  std::fill(bytes.begin() + 40 * kPage, bytes.begin() + 41 * kPage, '\0');
  WriteFile(damaged, bytes);

  int exitCode = -1;
  std::string log;
  auto before = ParseProbeRows(RunProbe({"rows", intact.string(), "--deleted"}, &exitCode, &log));
  ASSERT_EQ(before.count("dbo.RentPeople(delete)"), 1u);
  EXPECT_FALSE(before["dbo.RentPeople(delete)"].columns.empty());

  auto after = ParseProbeRows(RunProbe({"rows", damaged.string(), "--deleted"}, &exitCode, &log));
  EXPECT_EQ(exitCode, 1);  // the live tables' column rows are lost too
  EXPECT_EQ(after.count("dbo.RentPeople(delete)"), 0u);
  EXPECT_EQ(after.count("dbo.Renter"), 1u);
  const std::string line = "Table dbo.RentPeople(delete) (object id ";
  size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find("): a dropped table was found, but no column definitions of it; its records cannot be read, and "
                     "it is not listed.",
                     at),
            std::string::npos)
      << log;

  // Nor is it exported.
  std::string exported = RunProbe({"export", damaged.string(), (folder.Path() / "out").string(), "--format", "csv",
                                   "--deleted"},
                                  &exitCode, &log);
  EXPECT_EQ(exported.find("RentPeople"), std::string::npos) << exported;
}

}  // namespace
