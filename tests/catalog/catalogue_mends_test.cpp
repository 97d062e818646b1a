// Faults of the catalogue path that are mended: names are quoted, no table is treated by
// its name, IAM loops end where they close, rowset extras are read on every later version,
// and a stop keeps what was read.
#include <gtest/gtest.h>

#include "catalog/catalog_support.h"
#include "engine/scan/rowsets_2005.h"
#include "platform/text.h"

using catalog_test::CatalogDatabase;
using catalog_test::ObjectNameOffset;
using catalog_test::PatchFile;
using catalog_test::FixedPart;
using catalog_test::RowPage;
using catalog_test::Utf16Bytes;

namespace {

// Checks that the catalogue reader copes with odd names, looped page chains, newer row layouts and
// a stop partway. Some tests patch a database file between Prepare and ReadCatalogue, so that the
// reader meets the changed bytes, and two of these take their expected values from an unpatched
// second database. Others need no file and pass hand-built rows straight to AttachRowset and
// ApplyRowsetColumnRow. The stop tests run the reading stages one at a time, so that a
// StoppingEvents object can be hooked in just before the stage it interrupts.
TEST(Catalogue2005Mends, ANameWithAClosingBracketIsQuoted) {
  CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  int64_t at = ObjectNameOffset(db.tool, u"authors");
  ASSERT_GT(at, 0);
  // The new name has seven characters like the old one, so its 14 bytes are overwritten in place
  // and the row keeps its length. A longer name would run into the bytes that follow.
  PatchFile(db.Path(), at, Utf16Bytes(u"a]'uth;"));
  db.ReadCatalogue();
  const StructTableInfo* table = db.Table(u"dbo.a]'uth;");
  ASSERT_NE(table, nullptr);
  // Only the closing bracket is doubled; the apostrophe and the semicolon need no change between
  // brackets.
  EXPECT_EQ(table->m_strName, u"[dbo].[a]]'uth;]");
  EXPECT_EQ(table->m_pColumns.size(), 9u);  // still the authors table, with its columns
}

TEST(Catalogue2005Mends, ATableNamedDataKeepsItsOwnRowsetAndPages) {
  CatalogDatabase plain("v655-pubs.mdf");
  plain.Prepare();
  plain.ReadCatalogue();
  const StructTableInfo* jobs = plain.Table(u"dbo.jobs");
  ASSERT_NE(jobs, nullptr);

  CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  // Both names have four characters, so the row keeps its size and its object id. A difference
  // from the unpatched table could then only come from the name.
  PatchFile(db.Path(), ObjectNameOffset(db.tool, u"jobs"), Utf16Bytes(u"data"));
  db.ReadCatalogue();
  const StructTableInfo* data = db.Table(u"dbo.data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->m_nRowsetObjectId, jobs->m_nRowsetObjectId);
  EXPECT_EQ(data->m_nIndexId, jobs->m_nIndexId);
  EXPECT_EQ(data->m_nPageCount, jobs->m_nPageCount);
  ASSERT_EQ(data->m_arrIamPages.size(), jobs->m_arrIamPages.size());
  EXPECT_EQ(data->m_arrIamPages[0].m_nPageOffset, jobs->m_arrIamPages[0].m_nPageOffset);
  EXPECT_EQ(data->m_pColumns.size(), 4u);
}

// Writes the next-page pointer of a page header: four bytes of page number, then two of file
// number, both low byte first. Page 300 of file 1 becomes 2C 01 00 00 01 00.
void SetNextPage(const std::string& path, int64_t pageOffset, uint32_t nextPage, uint16_t nextFile) {
  PatchFile(path, pageOffset + 16,
            {static_cast<uint8_t>(nextPage), static_cast<uint8_t>(nextPage >> 8), static_cast<uint8_t>(nextPage >> 16),
             static_cast<uint8_t>(nextPage >> 24), static_cast<uint8_t>(nextFile), static_cast<uint8_t>(nextFile >> 8)});
}

TEST(Catalogue2005Mends, ACyclicIamChainStopsWhereItClosesAndKeepsItsPages) {
  CatalogDatabase plain("v655-pubs.mdf");
  plain.Prepare();
  plain.ReadCatalogue();
  int64_t authorsIam = plain.Table(u"dbo.authors")->m_arrIamPages.at(0).m_nPageOffset;
  int64_t publishersIam = plain.Table(u"dbo.publishers")->m_arrIamPages.at(0).m_nPageOffset;

  struct Case {
    const char* what;
    int64_t authorsNext;     // where the authors IAM page leads
    int64_t publishersNext;  // where the publishers IAM page leads
    // A page counts once per chain. When the two pages lead to each other, each table gets both
    // pages and logs its own return, so two loops. When authors runs into the publishers page,
    // which ends there, authors has two pages, publishers keeps its one, and nothing is logged
    // although the page is shared.
    size_t authorsPages, publishersPages, loops;
  } cases[] = {
      {"a page that leads to itself", authorsIam, 0, 1, 1, 1},
      {"two pages that lead to each other", publishersIam, authorsIam, 2, 2, 2},
      {"a chain that runs into another chain's end", publishersIam, 0, 2, 1, 0},
  };
  for (const Case& c : cases) {
    CatalogDatabase db("v655-pubs.mdf");
    db.Prepare();
    // A byte offset divided by the page size is the page number, so 819200 becomes page 100. An
    // offset of 0 writes page 0 of file 0, the end of a chain.
    SetNextPage(db.Path(), authorsIam, static_cast<uint32_t>(c.authorsNext / 8192), c.authorsNext ? 1 : 0);
    SetNextPage(db.Path(), publishersIam, static_cast<uint32_t>(c.publishersNext / 8192), c.publishersNext ? 1 : 0);
    db.ReadCatalogue();
    const StructTableInfo* authors = db.Table(u"dbo.authors");
    const StructTableInfo* publishers = db.Table(u"dbo.publishers");
    ASSERT_EQ(authors->m_arrIamPages.size(), c.authorsPages) << c.what;
    EXPECT_EQ(authors->m_arrIamPages[0].m_nPageOffset, authorsIam) << c.what;
    ASSERT_EQ(publishers->m_arrIamPages.size(), c.publishersPages) << c.what;
    EXPECT_EQ(publishers->m_arrIamPages[0].m_nPageOffset, publishersIam) << c.what;
    size_t loops = 0;
    for (const std::u16string& line : db.events.logLines)
      if (line.find(u"IAM chain returns to page") != std::u16string::npos) ++loops;
    EXPECT_EQ(loops, c.loops) << c.what;
    // The other tables keep their chains.
    EXPECT_EQ(db.Table(u"dbo.titles")->m_arrIamPages.size(), 1u) << c.what;
  }
}

std::vector<uint8_t> GuidBytes() {
  std::vector<uint8_t> guid;
  for (uint8_t b = 0; b < 16; ++b) guid.push_back(static_cast<uint8_t>(0xA0 + b));
  return guid;
}
// The first three groups are little-endian numbers, so the stored bytes A0 A1 A2 A3 print as
// a3a2a1a0; the last eight bytes print in stored order.
constexpr char16_t kGuidText[] = u"a3a2a1a0-a5a4-a7a6-a8a9-aaabacadaeaf";

TEST(Catalogue2005Mends, CompressionAndGuidsAreReadOnEveryVersionFrom2008On) {
  // A rowset row of the 2008-and-later layout: rowset 77:256 of table 5000, clustered,
  // PAGE compression, and a FILESTREAM folder GUID.
  std::vector<uint8_t> rowset = FixedPart(57, {{6, 77, 4}, {10, 256, 2}, {13, 5000, 4}, {17, 1, 4}, {39, 2, 1}});
  RowPage rowsetPage(rowset, 18, {GuidBytes()});
  // A rowset-column row of the 2012-and-later layout for column 1 of that rowset.
  std::vector<uint8_t> rscol =
      FixedPart(54, {{6, 77, 4}, {10, 256, 2}, {12, 1, 4}, {16, 1, 4}, {44, 4, 4}, {48, 1, 4}});
  RowPage rscolPage(rscol, 13, {GuidBytes()});

  struct Case {
    uint16_t version;
    bool stored;
  } cases[] = {{611, false}, {655, true}, {661, true}, {706, true}, {852, true}, {869, true},
               {904, true},  {957, true}, {998, true}, {1000, true}};
  for (const Case& c : cases) {
    AppState app;
    app.m_nCurrentVersion = c.version;
    // Both flags are set even for version 611, so the version number alone decides whether the
    // extras are read.
    app.m_bVersion2005 = app.m_bVersion2008 = 1;
    CSqlRecoveryTool tool(app);
    StructTableInfo& table = tool.AddTable();
    // This is the object id the rowset row carries at byte 13.
    table.m_nObjectId = 5000;
    StructColumnInfo& column = table.InsertColumn(1);
    column.m_nColumnId = 1;
    column.m_nTypeId = 56;
    // The rowset goes first: it gives the table the ids 77 and 256, which the column row names as
    // its owner.
    tool.AttachRowset(table, rowsetPage.Row(), nullptr);
    tool.ApplyRowsetColumnRow(rscolPage.Row(), table);
    EXPECT_EQ(table.m_nRowsetObjectId, 77u);
    EXPECT_EQ(table.m_nIndexId, 256u);
    EXPECT_EQ(table.m_byCompression, c.stored ? 2 : 0) << c.version;
    EXPECT_EQ(table.m_strRowsetGuid, c.stored ? kGuidText : u"") << c.version;
    EXPECT_EQ(column.m_strColumnGuid, c.stored ? kGuidText : u"") << c.version;
    // The offset is expected for version 611 too, which shows that the column row was applied
    // there and only its GUID left out.
    EXPECT_EQ(column.m_nOffset, 4);
  }
}

TEST(Catalogue2005Mends, TheNullBitOfAClusteredKeyColumnIsItsBitAlone) {
  // The stored null-bit field carries the key ordinal in its high half.
  std::vector<uint8_t> rscol =
      FixedPart(58, {{6, 25, 4}, {10, 256, 2}, {12, 2, 4}, {16, 3, 4}, {44, 0xFFFFFFFD, 4}, {48, 0x00020003, 4}});
  RowPage page(rscol, 14, {});
  AppState app;
  app.m_bVersion2005 = app.m_bVersion2008 = 1;
  CSqlRecoveryTool tool(app);
  StructTableInfo& table = tool.AddTable();
  // The ids are set by hand to those in the row, in place of a call to AttachRowset.
  table.m_nRowsetObjectId = 25;
  table.m_nIndexId = 256;
  StructColumnInfo& column = table.InsertColumn(2);
  column.m_nColumnId = 2;
  tool.ApplyRowsetColumnRow(page.Row(), table);
  EXPECT_EQ(column.m_nRowsetColumnId, 3u);
  // The low half of 0x00020003 is 3; the 2 in the high half must not leak into the leaf id.
  EXPECT_EQ(column.m_nLeafColumnId, 3u);
  // The stored offset is -3 in 32 bits, and its low 16 bits are kept.
  EXPECT_EQ(column.m_nOffset, 0xFFFD);
}

// Stops the task at the given progress step.
class StoppingEvents : public RecordingEvents {
 public:
  StoppingEvents(AppState& app, int stopAt) : app_(app), stopAt_(stopAt) {}
  void ProgressStep() override {
    // The base class counts the step first, so a stopAt of 1 sets the abort flag during the very
    // first step.
    RecordingEvents::ProgressStep();
    if (steps == stopAt_) app_.m_bAbortTask = 1;
  }

 private:
  AppState& app_;
  int stopAt_;
};

TEST(Catalogue2005Mends, AStopDuringTheObjectRowsReturnsAtOnceAndKeepsWhatWasRead) {
  CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.tool.WriteRoleScripts();
  db.tool.WriteSchemaScripts();
  StoppingEvents stopper(db.app, 1);
  // Hooked in after the script stages, so that the steps counted are those of the object pages.
  db.tool.m_hWndNotify = &stopper;
  // With a single page, a stop after it could not be told from a finished run.
  ASSERT_GT(db.tool.m_arrObjectPages.size(), 1u);
  // The result is 0 for a stopped run and 1 for a complete one, as the next test expects.
  EXPECT_EQ(db.tool.ReadObjectRows2005(), 0);
  EXPECT_EQ(stopper.steps, 1);  // not one page more
  EXPECT_EQ(stopper.taskFinished, 1);
  // The first object page holds the first table; it stays, without columns.
  ASSERT_EQ(db.tool.m_pTables.size(), 1u);
  EXPECT_EQ(db.tool.m_pTables.Head()->m_strDisplayName, u"dbo.authors");
}

TEST(Catalogue2005Mends, AStopDuringTheColumnsKeepsTheColumnsReadAndSkipsTheRest) {
  CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.tool.WriteRoleScripts();
  db.tool.WriteSchemaScripts();
  ASSERT_EQ(db.tool.ReadObjectRows2005(), 1);
  size_t columnPages = db.tool.m_arrColumnPages.size();
  ASSERT_GT(columnPages, 2u);
  // The user tables' columns lie on the third, fourth and seventh column pages.
  StoppingEvents stopper(db.app, 4);
  db.tool.m_hWndNotify = &stopper;
  db.tool.ReadColumns2005();
  EXPECT_EQ(stopper.steps, 4);
  EXPECT_EQ(stopper.taskFinished, 1);
  EXPECT_EQ(db.tool.m_arrColumnPages.size(), columnPages);  // not released
  EXPECT_TRUE(db.tool.m_pAllocUnits.empty());                // the later readers did not run
  size_t columns = 0;
  for (const StructTableInfo& t : db.tool.m_pTables) {
    columns += t.m_pColumns.size();
    EXPECT_EQ(t.m_bRowsetFound, 0u);
  }
  // The nine missing columns are those of the authors table, whose rows lie on the seventh page,
  // past the stop at step four. That is also why exactly one table has no columns below.
  EXPECT_EQ(columns, 55u);  // of the 64 columns of the eleven tables
  size_t withoutColumns = 0;
  for (const StructTableInfo& t : db.tool.m_pTables) withoutColumns += t.m_pColumns.empty() ? 1 : 0;
  EXPECT_EQ(withoutColumns, 1u);
}

}  // namespace
