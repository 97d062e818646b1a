// The catalogue of the 2005-and-later layout read from the real fixtures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "catalog/catalog_support.h"
#include "engine/scan/column_layout.h"
#include "platform/text.h"

using catalog_test::CatalogDatabase;
using catalog_test::ExpectColumnsAsScripted;
using catalog_test::FixedPart;
using catalog_test::RowPage;
using catalog_test::Utf16Bytes;

namespace {

TEST(Catalogue2005, PubsTablesAndColumnsAreThoseOfTheScript) {
  CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.ReadCatalogue();
  ExpectColumnsAsScripted(db, "pubs-instpubs-columns.txt");
  // ExpectColumnsAsScripted looks only at tables the text file names, so the counts are what would
  // show a table too many.
  EXPECT_EQ(db.tool.m_pTables.size(), 11u);
  EXPECT_EQ(db.app.m_nTableCount, 11u);

  const StructTableInfo* jobs = db.Table(u"dbo.jobs");
  ASSERT_NE(jobs, nullptr);
  EXPECT_EQ(jobs->m_strName, u"[dbo].[jobs]");
  EXPECT_EQ(jobs->m_bHasIdentity, 1u);
  const StructColumnInfo& jobId = *jobs->m_pColumns.begin();
  EXPECT_EQ(jobId.m_strIdentitySeed, u"1");
  EXPECT_EQ(jobId.m_strIdentityIncrement, u"1");
  // The last column of discounts, a decimal(4,2), shows that precision and scale are kept as
  // numbers besides the type text.
  const StructColumnInfo& discount = *std::prev(db.Table(u"dbo.discounts")->m_pColumns.end());
  EXPECT_EQ(discount.m_nPrecision, 4);
  EXPECT_EQ(discount.m_nScale, 2);
}

TEST(Catalogue2005, PubsObjectsConstraintsAndBindings) {
  CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.ReadCatalogue();
  const AppState& app = db.app;
  EXPECT_EQ(app.m_nViewCount, 1u);
  EXPECT_EQ(app.m_nProcedureCount, 4u);
  EXPECT_EQ(app.m_nTriggerCount, 1u);
  EXPECT_EQ(app.m_nForeignKeyCount, 10u);
  // The nine defaults are column defaults (DEFAULT constraints), which the count leaves out.
  EXPECT_EQ(db.tool.m_pDefaults.size(), 9u);
  EXPECT_EQ(app.m_nDefaultCount, 0u);
  EXPECT_EQ(db.tool.m_arrCheckCons.size(), 6u);
  EXPECT_EQ(db.tool.m_pPkObjects.size(), 9u);

  ASSERT_EQ(db.tool.m_pViews.size(), 1u);
  EXPECT_EQ(db.tool.m_pViews.Head()->m_strName, u"titleview");
  std::vector<std::u16string> viewColumns;
  // View columns stand in one flat list, and the comparison is by position, so both a missing name
  // and a changed order fail.
  for (const StructSubObjectName& c : db.tool.m_pViewColumns) viewColumns.push_back(c.m_strName);
  EXPECT_EQ(viewColumns, (std::vector<std::u16string>{u"title", u"au_ord", u"au_lname", u"price", u"ytd_sales", u"pub_id"}));

  std::vector<std::u16string> procedures;
  for (const StructNamedObject& p : db.tool.m_pProcedures) procedures.push_back(p.m_strSchema + u"." + p.m_strName);
  EXPECT_EQ(procedures, (std::vector<std::u16string>{u"dbo.byroyalty", u"dbo.reptq1", u"dbo.reptq2", u"dbo.reptq3"}));
  std::vector<std::u16string> parameters;
  // The parameters of all procedures are likewise in one list, not grouped by procedure.
  for (const StructSubObjectName& p : db.tool.m_pProcParameters) parameters.push_back(p.m_strName);
  EXPECT_EQ(parameters, (std::vector<std::u16string>{u"@percentage", u"@lolimit", u"@hilimit", u"@type"}));

  // Every column default of the script is bound to its column.
  std::vector<std::u16string> bound;
  // Flattens each default's bindings into "table.column" names; the comparison below therefore
  // also fails on a default bound twice or not at all.
  for (const StructDefaultInfo& d : db.tool.m_pDefaults)
    for (const StructDefaultBinding& b : d.m_pBindings) bound.push_back(b.m_strTable + u"." + b.m_strColumn);
  EXPECT_EQ(bound, (std::vector<std::u16string>{u"dbo.authors.phone", u"dbo.publishers.country", u"dbo.titles.type",
                                                u"dbo.titles.pubdate", u"dbo.jobs.job_desc", u"dbo.employee.job_id",
                                                u"dbo.employee.job_lvl", u"dbo.employee.pub_id",
                                                u"dbo.employee.hire_date"}));
  ASSERT_EQ(db.tool.m_pTriggers.size(), 1u);
  EXPECT_EQ(db.tool.m_pTriggers.Head()->m_strName, u"employee_insupd");
  // A trigger refers to its table by object id, so this holds only if the object rows of both were
  // read with matching ids.
  EXPECT_EQ(db.tool.m_pTriggers.Head()->m_nParentId, db.Table(u"dbo.employee")->m_nObjectId);

  std::vector<std::u16string> schemas;
  for (const StructIdName& s : db.tool.m_pSchemas) schemas.push_back(s.m_strName);
  EXPECT_EQ(schemas.front(), u"dbo");
  EXPECT_EQ(db.tool.m_pSchemas.Head()->m_nId, 1);
  EXPECT_EQ(schemas.size(), 13u);  // dbo, guest, INFORMATION_SCHEMA, sys and the nine fixed roles' schemas
}

TEST(Catalogue2005, MusicStoreSeededTablesAreThoseOfTheModel) {
  CatalogDatabase db("v706-musicstore.mdf");
  db.Prepare();
  db.ReadCatalogue();
  ExpectColumnsAsScripted(db, "musicstore-columns.txt");
  for (const char16_t* name : {u"dbo.Albums", u"dbo.Genres", u"dbo.Artists"}) {
    const StructTableInfo* table = db.Table(name);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_bHasIdentity, 1u);
    // Beyond the columns, these tables must be tied to their storage: a rowset, at least one IAM
    // page and a page count above zero.
    EXPECT_EQ(table->m_bRowsetFound, 1u);
    EXPECT_FALSE(table->m_arrIamPages.empty());
    EXPECT_GT(table->m_nPageCount, 0);
  }
}

// A column row of table 7000: column 1 of type 106 (decimal(10,0)), NOT NULL, with
// identity data holding the stored increment and seed values.
RowPage DecimalIdentityRow(uint8_t incrementLength) {
  // Field positions are row offsets; FixedPart subtracts the 4 header bytes, so an end of 45 gives
  // 41 bytes. The table id 7000 (0x1B58) at row offset 4 thus fills the first four of them as 58
  // 1B 00 00.
  std::vector<uint8_t> fixed = FixedPart(
      45, {{4, 7000, 4}, {10, 1, 4}, {14, 106, 1}, {15, 106, 4}, {19, 9, 2}, {21, 10, 1}, {27, 1, 4}, {31, 9, 2}});
  // Increment and seed have the same shape, starting at bytes 20 and 40: the length first, the
  // sign 3 bytes on, and the value from 4 bytes on, low byte first. Only the increment's length
  // varies between the cases.
  std::vector<uint8_t> identity(60, 0);
  identity[20] = incrementLength;
  identity[23] = 1;  // positive
  identity[24] = 5;
  identity[40] = 5;
  identity[43] = 1;
  identity[44] = 100;
  // Sixteen columns need a null bitmap of 2 bytes. The row then runs: fixed part to 45, column
  // count to 47, bitmap to 49, variable count to 51, two end offsets to 55, the name "Amount" (12
  // bytes) to 67 and the identity data (60 bytes) to 127.
  return RowPage(fixed, 16, {Utf16Bytes(u"Amount"), identity});
}

TEST(Catalogue2005, DecimalIdentityValuesComeFromTheRow) {
  struct Case {
    uint8_t incrementLength;
    const char16_t* seed;
    const char16_t* increment;
    const char16_t* text;
  } cases[] = {
      {5, u"0000000100", u"0000000005", u"decimal(10,0) IDENTITY(0000000100 ,0000000005 ) ,NOT NULL"},
      // A length that runs past the identity data reads nothing.
      {200, u"0000000100", u"", u"decimal(10,0) ,NOT NULL"},
  };
  for (const Case& c : cases) {
    AppState app;
    // Set by hand, as no database file is opened here that could settle the version.
    app.m_bVersion2005 = 1;
    CSqlRecoveryTool tool(app);
    StructTableInfo& table = tool.AddTable();
    table.m_nObjectId = 7000;
    RowPage page = DecimalIdentityRow(c.incrementLength);
    tool.AddTableColumn2005(table, page.Row(), true);
    ASSERT_EQ(table.m_pColumns.size(), 1u);
    const StructColumnInfo& column = *table.m_pColumns.begin();
    EXPECT_EQ(column.m_strName, u"Amount");
    // Holds in both cases: with the unreadable increment the table still counts as having an
    // identity, while the seed is kept and the type text drops its IDENTITY clause.
    EXPECT_EQ(table.m_bHasIdentity, 1u);
    EXPECT_EQ(column.m_strIdentitySeed, c.seed);
    EXPECT_EQ(column.m_strIdentityIncrement, c.increment);
    EXPECT_EQ(text::Utf16ToUtf8(column.m_strTypeText), text::Utf16ToUtf8(c.text));
  }
}

// Tables whose physical columns are the declared ones in declaration order, without gaps
// and without hidden columns. (A non-unique clustered index adds a uniquifier as the first
// variable column, which only the stored layout knows of.)
bool IsPlainTable(const StructTableInfo& table) {
  uint16_t expected = 1;
  uint16_t variables = 0;
  for (const StructColumnInfo& c : table.m_pColumns) {
    // Column id and leaf id must both run 1, 2, 3 and so on; a dropped column leaves a gap and a
    // computed one has no place in this comparison.
    if (c.m_nColumnId != expected || c.m_nLeafColumnId != expected || c.m_bComputed) return false;
    // A variable column stores the complement of its index as its offset: -1 is index 0, -2 is
    // index 1. With a uniquifier in front, the first declared one would carry -2 and the table is
    // refused. The counter moves only for variable columns, because && stops before it for others.
    if (ColumnClassOfType(c.m_nTypeId) == ColumnClass::kVariable && static_cast<uint16_t>(~c.m_nOffset) != variables++)
      return false;
    ++expected;
  }
  // False for a table without columns, where `expected` is still 1.
  return expected > 1;
}

TEST(Catalogue2005, StoredLayoutOfPlainTablesIsTheOneTheTypesGive) {
  size_t compared = 0;
  for (const char* fixture : {"v611-pubs-from539.mdf", "v611-renthouse.mdf", "v611-school.mdf", "v655-pubs.mdf",
                              "v655-qlsinhvien.mdf", "v655-uploadedimage.mdf", "v661-bookshop.mdf",
                              "v706-movies.mdf", "v706-musicstore.mdf", "v852-school-from706.mdf"}) {
    CatalogDatabase db(fixture);
    db.Prepare();
    db.ReadCatalogue();
    for (const StructTableInfo& stored : db.tool.m_pTables) {
      if (!IsPlainTable(stored)) continue;
      StructTableInfo derived;
      for (const StructColumnInfo& c : stored.m_pColumns) {
        StructColumnInfo& copy = derived.m_pColumns.Append(StructColumnInfo(c));
        // The copied layout is cleared so that ComputeTableLayout has to work it out from the
        // types; left in place, the stored values could end up compared with themselves.
        copy.m_nOffset = copy.m_nLeafColumnId = copy.m_nLayoutColumnId = 0;
        copy.m_nBitPosition = 0;
      }
      ComputeTableLayout(derived);
      // `d` walks the derived columns in step with the stored ones, which relies on both lists
      // having the same columns in the same order.
      auto d = derived.m_pColumns.begin();
      for (const StructColumnInfo& c : stored.m_pColumns) {
        std::string where = std::string(fixture) + " " + text::Utf16ToUtf8(stored.m_strDisplayName + u"." + c.m_strName);
        // Types of class kNone have no offset or bit position to compare; their leaf id is still
        // checked below.
        if (ColumnClassOfType(c.m_nTypeId) != ColumnClass::kNone) {
          EXPECT_EQ(d->m_nOffset, c.m_nOffset) << where;
          EXPECT_EQ(d->m_nBitPosition, c.m_nBitPosition) << where;
        }
        EXPECT_EQ(d->m_nLeafColumnId, c.m_nLeafColumnId) << where;
        // The null bitmap has one bit per physical column, in physical order.
        if (c.m_nRowsetColumnId != 0) {
          EXPECT_EQ(c.m_nRowsetColumnId, d->m_nLeafColumnId) << where;
        }
        ++d;
        ++compared;
      }
    }
  }
  // Counts columns, not tables. Without it the test would pass even if IsPlainTable refused every
  // table and nothing was compared.
  EXPECT_GT(compared, 100u);
}

TEST(Catalogue2005, EveryLaterLayoutFixtureReadsWithoutFailure) {
  for (const std::string& fixture : testing_support::FixtureNames()) {
    // The v539 fixtures have the older 7.0/2000 layout, which these readers do not handle.
    if (fixture.rfind("v539", 0) == 0) continue;
    CatalogDatabase db(fixture);
    db.Prepare();
    db.tool.WriteRoleScripts();
    db.tool.WriteSchemaScripts();
    // The steps of ReadCatalogue are spelled out here because that method discards this result.
    EXPECT_EQ(db.tool.ReadObjectRows2005(), 1) << fixture;
    db.tool.ReadColumns2005();
    db.tool.ComputeColumnLayout();
    EXPECT_EQ(db.events.taskFinished, 0) << fixture;
    // The loop below checks nothing when no table was found, so this is the check that asks every
    // fixture for some catalogue content.
    EXPECT_FALSE(db.tool.m_pSchemas.empty()) << fixture;
    for (const StructTableInfo& table : db.tool.m_pTables) {
      std::string where = fixture + " " + text::Utf16ToUtf8(table.m_strDisplayName);
      EXPECT_FALSE(table.m_pColumns.empty()) << where;
      EXPECT_EQ(table.m_bRowsetFound, 1u) << where;
      for (const StructColumnInfo& c : table.m_pColumns) {
        EXPECT_FALSE(c.m_strName.empty()) << where;
        EXPECT_FALSE(c.m_strTypeText.empty()) << where << " " << text::Utf16ToUtf8(c.m_strName);
      }
    }
    // After the reading, no column pages may be left in the tool's list.
    EXPECT_TRUE(db.tool.m_arrColumnPages.empty()) << fixture;
  }
}

}  // namespace
