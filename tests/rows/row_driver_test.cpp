// The IAM row drivers on small synthetic data files: which pages and records they take,
// counting, preview rows, stop requests, the slot-0 rule and damaged pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "rows/rows_test_support.h"
#include "support/fixtures.h"
#include "support/page_builder.h"

namespace {

using namespace testing_support;
using rows_test::Utf8;

constexpr uint32_t kTableId = 77;
constexpr uint32_t kUnitId = 500;  // page-header object id of the table's pages

std::vector<uint8_t> Row(int32_t id, const std::string& name) {
  PlainRecordSpec spec;
  spec.fixed = LE(static_cast<uint32_t>(id), 4);
  spec.columnCount = 2;
  spec.variable = {Ascii(name)};
  return BuildPlainRecord(spec);
}

PageBuilder DataPage(uint32_t page, const std::vector<std::pair<int32_t, std::string>>& rows,
                     uint32_t objectId = kUnitId) {
  PageBuilder builder(0x0101, objectId, page);
  for (const auto& [id, name] : rows) builder.AddRecord(Row(id, name));
  return builder;
}

void FillTable(StructTableInfo& table, uint16_t iamFile = 1, int64_t iamPage = 10) {
  table.m_strName = u"[dbo].[People]";
  table.m_strDisplayName = u"dbo.People";
  table.m_nObjectId = kTableId;
  table.m_nPageCount = 8;
  table.AddRowsetId().m_nRowsetId = kUnitId;
  table.m_arrIamPages.push_back({iamPage * 8192, iamFile});
  StructColumnInfo& id = table.InsertColumn(1);
  id.m_strName = u"Id";
  id.m_nColumnId = id.m_nLeafColumnId = 1;
  id.m_nTypeId = sqltype::kInt;
  id.m_nLength = 4;
  id.m_nOffset = 4;
  StructColumnInfo& name = table.InsertColumn(2);
  name.m_strName = u"Name";
  name.m_nColumnId = name.m_nLeafColumnId = 2;
  name.m_nTypeId = sqltype::kVarChar;
  name.m_nLength = 50;
  name.m_nOffset = 0xFFFF;
}

// Single pages 12 and 13, the extent of pages 16 to 23:
//   12: rows 1-3; 13: rows 4-5 and a ghost; 16-17: rows 6-9; 18: an index page of the
//   table; 19: zeros, free; 20: a data page of another object, allocated (damage);
//   21: rows 10-11 and a damaged record in slot 1; 22, 23: zeros, free.
struct SampleFile {
  SampleFile() : image(32) {
    image.SetPage(10, BuildIamPage(kUnitId, 10, {{12, 1}, {13, 1}}, {2}));
    image.SetPage(12, DataPage(12, {{1, "Ann"}, {2, "Bob"}, {3, "Cy"}}));
    PageBuilder p13 = DataPage(13, {{4, "Dee"}, {5, "Eve"}});
    std::vector<uint8_t> ghost = Row(99, "Gone");
    ghost[0] = 0x3C;
    p13.AddRecord(ghost);
    image.SetPage(13, p13);
    image.SetPage(16, DataPage(16, {{6, "Fay"}, {7, "Gus"}}));
    image.SetPage(17, DataPage(17, {{8, "Hal"}, {9, "Ida"}}));
    image.SetPage(18, PageBuilder(0x0201, kUnitId, 18));
    image.SetPage(20, DataPage(20, {{100, "Other"}}, 4242));
    PageBuilder p21 = DataPage(21, {{10, "Jo"}});
    std::vector<uint8_t> broken = Row(0, "broken");
    broken[2] = 0xF0;  // a fixed part running past the page
    broken[3] = 0x1F;
    p21.AddRecord(broken);
    p21.AddRecord(Row(11, "Kim"));
    image.SetPage(21, p21);
    for (size_t page : {10, 12, 13, 16, 17, 18, 20, 21}) image.MarkAllocated(page);
    image.Write(folder.Path() / "sample.mdf");
    FillTable(table);
  }
  ScratchFolder folder;
  FileImage image;
  StructTableInfo table;
};

std::vector<std::string> Ids(const rows_test::RecordingEvents& events) {
  std::vector<std::string> ids;
  for (const auto& row : events.rows) ids.push_back(Utf8(row.at(0)));
  return ids;
}

bool Logged(const rows_test::RecordingEvents& events, const std::string& part) {
  return std::any_of(events.log.begin(), events.log.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

TEST(RowDriver, CountsEveryLiveRecordOfTheTablesPages) {
  SampleFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_COUNT, 0);
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 11);
  EXPECT_EQ(setup.events.progressStarts, 1);
  EXPECT_EQ(setup.events.progressEnds, 1);
  // Pages 12, 13, 16, 17, 21 and the other object's data page 20 each take a step.
  EXPECT_EQ(setup.events.progressSteps, 6);
  EXPECT_TRUE(setup.events.rows.empty());
}

TEST(RowDriver, DamagedPagesAndRecordsAreLoggedAndSkipped) {
  SampleFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_PREVIEW, 0);
  EXPECT_EQ(Ids(setup.events), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
  ASSERT_EQ(setup.events.log.size(), 2u) << ::testing::PrintToString(setup.events.log);
  EXPECT_TRUE(Logged(setup.events, "Table dbo.People: page 20 of file sample.mdf is damaged"));
  EXPECT_TRUE(Logged(setup.events, "Table dbo.People: 1 damaged record skipped on page 21 of file sample.mdf, slot 1."));
}

TEST(RowDriver, PreviewSendsRowsInIamOrder) {
  SampleFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_PREVIEW, 0);
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 11);
  ASSERT_EQ(setup.events.rows.size(), 11u);
  EXPECT_EQ(setup.events.rows[0], (std::vector<std::u16string>{u"1", u"Ann"}));
  EXPECT_EQ(setup.events.rows[10], (std::vector<std::u16string>{u"11", u"Kim"}));
  // The ghost record gave an empty row, which adds nothing; only the first restarts numbering.
  EXPECT_EQ(setup.events.gridMessages, 12);
  EXPECT_EQ(setup.events.restarts, 1);
  EXPECT_TRUE(setup.events.firstMessageRestarts);
  EXPECT_EQ(setup.events.progressEnds, 1);
}

TEST(RowDriver, DeletedRowsFlagShowsNoListedRecord) {
  SampleFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_PREVIEW, 1);
  EXPECT_TRUE(setup.events.rows.empty());
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 0);
}

TEST(RowDriver, StopDuringPreviewReturnsAtOnce) {
  SampleFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.events.onRow = [&] {
    if (setup.events.rows.size() == 2) setup.app.m_bAbortTask = 1;
  };
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_PREVIEW, 0);
  EXPECT_EQ(setup.events.rows.size(), 2u);
  EXPECT_EQ(setup.events.taskFinished, 1);
  EXPECT_EQ(setup.events.progressEnds, 0);
}

TEST(RowDriver, StopDuringCountReturnsAtOnce) {
  SampleFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.events.onStep = [&] { setup.app.m_bAbortTask = 1; };
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_COUNT, 0);
  // The first single page is counted, then the walk ends.
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 3);
  EXPECT_EQ(setup.events.progressSteps, 1);
  EXPECT_EQ(setup.events.taskFinished, 1);
  EXPECT_EQ(setup.events.progressEnds, 0);
}

TEST(RowDriver, TableWithoutIamPages) {
  SampleFile file;
  file.table.m_arrIamPages.clear();
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.app.m_nRecordCount = 5;
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_COUNT, 0);
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 0);
  EXPECT_EQ(setup.events.progressStarts, 1);
  EXPECT_EQ(setup.events.progressEnds, 1);
  EXPECT_EQ(setup.events.progressSteps, 0);
}

TEST(RowDriver, IamPageOfAnotherUnitIsLoggedAndNotWalked) {
  SampleFile file;
  file.table.m_pRowsetIds.clear();
  file.table.AddRowsetId().m_nRowsetId = 501;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_COUNT, 0);
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 0);
  EXPECT_TRUE(Logged(setup.events, "page 10 of file sample.mdf is damaged (not an IAM page of the table"));
}

TEST(RowDriver, CatalogueOf2000MatchesPagesByTableObjectId) {
  ScratchFolder folder;
  FileImage image(24);
  image.SetPage(10, BuildIamPage(kTableId, 10, {{12, 1}}, {}));
  image.SetPage(12, DataPage(12, {{1, "Ann"}, {2, "Bob"}}, kTableId));
  image.Write(folder.Path() / "old.mdf");
  StructTableInfo table;
  FillTable(table);
  rows_test::ToolOnFile setup(folder.Path() / "old.mdf");
  setup.app.m_bVersion2005 = 0;
  setup.tool.RecoverTableRowsByIam2000(table, ROW_MODE_PREVIEW, 0);
  EXPECT_EQ(Ids(setup.events), (std::vector<std::string>{"1", "2"}));

  // The 2000 walker wants an IAM page type; the 2005 one only the unit's id.
  image.Page(10)[1] = 0x0B;
  image.Write(folder.Path() / "old.mdf");
  rows_test::ToolOnFile again(folder.Path() / "old.mdf");
  again.app.m_bVersion2005 = 0;
  again.tool.RecoverTableRowsByIam2000(table, ROW_MODE_COUNT, 0);
  EXPECT_EQ(again.app.m_nRecordCount.load(), 0);
}

// A user table's allocation unit can carry the object id of a system table's (with index
// id 256 where the system table's pages have 0 to 4): the system table's pages are not
// the table's. A table upgraded from 2000 keeps its own object id and index id 0 or 1.
TEST(RowDriver, SystemTablePagesThatShareTheUnitIdAreSkipped) {
  struct Case {
    const char* what;
    uint32_t unitId;
    uint16_t tableIndexId;  // the index id of the table's own pages
    uint16_t otherIndexId;  // of the second page, which carries the same object id
    int64_t rows;
  };
  const Case cases[] = {
      {"a system table's clustered index", 34, 256, 1, 1},
      {"a system table's heap", 34, 256, 0, 1},
      {"a 2005 database's system table", 5, 256, 2, 1},
      {"a table upgraded from 2000, both pages its own", 1977058079, 1, 1, 2},
      {"a table upgraded from 2000 with a heap", 1977058079, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    FileImage image(24);
    PageBuilder iam = BuildIamPage(c.unitId, 10, {{12, 1}, {13, 1}}, {});
    iam.Put16(6, c.tableIndexId);
    image.SetPage(10, iam);
    PageBuilder own = DataPage(12, {{1, "Ann"}}, c.unitId);
    own.Put16(6, c.tableIndexId);
    image.SetPage(12, own);
    PageBuilder other = DataPage(13, {{2, "Sys"}}, c.unitId);
    other.Put16(6, c.otherIndexId);
    image.SetPage(13, other);
    image.Write(folder.Path() / "db.mdf");
    StructTableInfo table;
    FillTable(table);
    table.m_pRowsetIds.begin()->m_nRowsetId = c.unitId;
    for (bool version2008 : {false, true}) {
      rows_test::ToolOnFile setup(folder.Path() / "db.mdf");
      setup.app.m_bVersion2008 = version2008 ? 1 : 0;
      setup.tool.RecoverTableRowsByIam2005(table, ROW_MODE_COUNT, 0);
      EXPECT_EQ(setup.app.m_nRecordCount.load(), c.rows) << "2008: " << version2008;
    }
  }
}

TEST(RowDriver, ExtentsOfAnotherFile) {
  ScratchFolder folder;
  FileImage primary(16);
  primary.SetPage(10, BuildIamPage(kUnitId, 10, {}, {1}, 0, 3));
  primary.Write(folder.Path() / "db.mdf");
  FileImage secondary(16);
  secondary.SetPage(8, DataPage(8, {{7, "Far"}}));
  secondary.SetPage(15, DataPage(15, {{8, "Away"}}));
  secondary.Write(folder.Path() / "db_2.ndf");
  StructTableInfo table;
  FillTable(table);
  rows_test::ToolOnFile setup(folder.Path() / "db.mdf");
  StructNDFFile second;
  second.m_nFileId = 3;
  second.m_strPath = text::Utf8ToUtf16((folder.Path() / "db_2.ndf").string());
  setup.app.m_arrNdfFiles.push_back(second);
  setup.tool.RecoverTableRowsByIam2005(table, ROW_MODE_PREVIEW, 0);
  EXPECT_EQ(Ids(setup.events), (std::vector<std::string>{"7", "8"}));
}

// Slot 0's entry ends the page, in the last sector. A legitimate offset whose low byte is
// 0x60 (352 = 0x0160) is read as it is; only when the page's torn bits show that its last
// sector was not written with the page is the entry's stale high byte ignored.
TEST(RowDriver, SlotZeroEntryIsTrustedUnlessItsSectorIsTorn) {
  ScratchFolder folder;
  FileImage image(24);
  image.SetPage(10, BuildIamPage(kUnitId, 10, {{12, 1}, {13, 1}}, {}));

  PageBuilder legit(0x0101, kUnitId, 12);
  legit.AddRecord(std::vector<uint8_t>(256, 0));  // filler at 96, not listed
  uint16_t at = legit.AddRecord(Row(1, "At352"));
  ASSERT_EQ(at, 352);
  legit.SetSlot(0, 352);
  legit.SetSlot(1, 0);
  legit.ProtectWithTornBits(1);
  image.SetPage(12, legit);

  PageBuilder torn(0x0101, kUnitId, 13);
  torn.AddRecord(Row(2, "At96"));
  torn.SetSlot(0, 0x0360);  // the stale entry the last sector still holds
  torn.ProtectWithTornBits(2, {15});
  image.SetPage(13, torn);
  image.Write(folder.Path() / "db.mdf");

  StructTableInfo table;
  FillTable(table);
  rows_test::ToolOnFile setup(folder.Path() / "db.mdf");
  setup.tool.RecoverTableRowsByIam2005(table, ROW_MODE_PREVIEW, 0);
  ASSERT_EQ(setup.events.rows.size(), 2u);
  EXPECT_EQ(Utf8(setup.events.rows[0][1]), "At352");
  EXPECT_EQ(Utf8(setup.events.rows[1][1]), "At96");
}

TEST(RowDriver, SlotOffsetsOutsideThePageAreDamage) {
  ScratchFolder folder;
  FileImage image(24);
  image.SetPage(10, BuildIamPage(kUnitId, 10, {{12, 1}}, {}));
  PageBuilder page = DataPage(12, {{1, "Ann"}});
  page.SetSlot(1, 95);
  page.SetSlot(2, 9000);
  page.SetSlot(3, 0);
  image.SetPage(12, page);
  image.Write(folder.Path() / "db.mdf");
  StructTableInfo table;
  FillTable(table);
  rows_test::ToolOnFile setup(folder.Path() / "db.mdf");
  setup.tool.RecoverTableRowsByIam2005(table, ROW_MODE_COUNT, 0);
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 1);
  EXPECT_TRUE(Logged(setup.events, "2 damaged records skipped on page 12 of file db.mdf, slots 1, 2."));
}

class CollectingOutput : public RowOutput {
 public:
  bool WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) override {
    rows.push_back(values.at(1).text);
    return values.at(0).text != u"2";
  }
  std::vector<std::u16string> rows;
};

TEST(RowDriver, SaveHandsRowsToTheOutput) {
  SampleFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  CollectingOutput output;
  setup.tool.m_pRowOutput = &output;
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_SAVE, 0);
  EXPECT_EQ(output.rows.size(), 11u);
  EXPECT_EQ(output.rows[0], u"Ann");
  // Only rows the output wrote are counted.
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 10);
  EXPECT_TRUE(setup.events.rows.empty());
}

// An IAM page that maps pages of other objects (its bitmap damaged) gets one line per page
// up to a limit, then a line that counts the rest.
TEST(RowDriver, DamageLinesOfOneTableAreLimited) {
  ScratchFolder folder;
  FileImage image(16 + 8 * 10);
  std::vector<uint32_t> extents;
  for (uint32_t e = 2; e < 12; ++e) extents.push_back(e);
  image.SetPage(10, BuildIamPage(kUnitId, 10, {}, extents));
  for (size_t page = 16; page < 16 + 8 * 10; ++page) {
    image.SetPage(page, DataPage(static_cast<uint32_t>(page), {{1, "x"}}, 4242));
    image.MarkAllocated(page);
  }
  image.Write(folder.Path() / "db.mdf");
  StructTableInfo table;
  FillTable(table);
  rows_test::ToolOnFile setup(folder.Path() / "db.mdf");
  setup.tool.RecoverTableRowsByIam2005(table, ROW_MODE_COUNT, 0);
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 0);
  ASSERT_EQ(setup.events.log.size(), 51u);
  EXPECT_EQ(setup.events.log.back(), "Table dbo.People: 30 more damaged pages skipped.");
}

}  // namespace
