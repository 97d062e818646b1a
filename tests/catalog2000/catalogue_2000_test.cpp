// The catalogue of the 7.0/2000 layout read from the real fixtures, as the repair reads it.
#include <gtest/gtest.h>

#include <map>

#include "catalog/catalog_support.h"
#include "platform/text.h"

using catalog_test::CatalogDatabase;
using catalog_test::ExpectColumnsAsScripted;
using catalog_test::StopOnLogLine;

namespace {

// Catalogue names are UTF-16; as UTF-8 they can be joined to plain strings and shown in failure
// messages.
std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// A fixture copy read through the version detection and routing, as the repair reads it.
struct Database2000 : CatalogDatabase {
  // The whole read happens in the constructor, so its result is kept in `read` for the test to
  // assert before it looks at anything else. A test that has to attach a stopper first must use
  // CatalogDatabase itself.
  explicit Database2000(const std::string& fixture) : CatalogDatabase(fixture) {
    tool.OpenDatabaseFile();
    read = tool.ReadDatabaseStructures();
  }
  int read = 0;
};

// The names come out in the order of the keys, not of the table: an index on lname, fname, minit
// gives "lname,fname,minit" wherever those columns stand in the table. A key whose column id is
// not in the table adds nothing, so the text comes out shorter and the comparison fails.
std::string ColumnNames(const StructTableInfo& table, const std::vector<structColindex>& keys) {
  std::string out;
  for (const structColindex& key : keys)
    for (const StructColumnInfo& c : table.m_pColumns)
      if (c.m_nColumnId == key.m_nColumnId) out += (out.empty() ? "" : ",") + Utf8(c.m_strName);
  return out;
}

TEST(Catalogue2000, PubsTablesAndColumnsAreThoseOfTheScript) {
  Database2000 db("v539-pubs.mdf");
  ASSERT_EQ(db.read, 1);
  EXPECT_EQ(db.app.m_nCatalogFormat, 1);
  EXPECT_EQ(db.events.taskFinished, 0);
  ExpectColumnsAsScripted(db, "pubs-instpubs-columns.txt", true);
  EXPECT_EQ(db.tool.m_pTables.size(), 11u);
  EXPECT_EQ(db.app.m_nTableCount, 11u);

  for (const StructTableInfo& table : db.tool.m_pTables) {
    // Tables of this layout are known by their bare names; the quoted form is for statements.
    EXPECT_EQ(table.m_strName, u"[" + table.m_strDisplayName + u"]");
    // The flag is a number, not a bool, hence the 1u and 0u; of the eleven tables just jobs has an
    // identity column.
    EXPECT_EQ(table.m_bHasIdentity, table.m_strDisplayName == u"jobs" ? 1u : 0u) << Utf8(table.m_strDisplayName);
    EXPECT_FALSE(table.m_arrIamPages.empty()) << Utf8(table.m_strDisplayName);
    EXPECT_GT(table.m_nPageCount, 0) << Utf8(table.m_strDisplayName);
  }
  // The column list is in column id order, so its first element is the first column of the table
  // and, for discounts below, its last element is the last one.
  const StructColumnInfo& jobId = *db.Table(u"jobs")->m_pColumns.begin();
  EXPECT_EQ(jobId.m_strIdentitySeed, u"1");
  EXPECT_EQ(jobId.m_strIdentityIncrement, u"1");
  const StructColumnInfo& discount = *std::prev(db.Table(u"discounts")->m_pColumns.end());
  EXPECT_EQ(discount.m_nPrecision, 4);
  EXPECT_EQ(discount.m_nScale, 2);
  // Character columns carry the database's collation (Chinese_PRC_CI_AS), numbers none.
  const StructColumnInfo& auId = *db.Table(u"authors")->m_pColumns.begin();
  EXPECT_EQ(auId.m_nCollationId, 53284u);
  EXPECT_EQ(jobId.m_nCollationId, 0u);
  // The column pages are read once.
  EXPECT_TRUE(db.tool.m_arrColumnPages.empty());
}

TEST(Catalogue2000, PubsObjectsConstraintsAndBindings) {
  Database2000 db("v539-pubs.mdf");
  ASSERT_EQ(db.read, 1);
  const AppState& app = db.app;
  EXPECT_EQ(app.m_nViewCount, 1u);
  EXPECT_EQ(app.m_nProcedureCount, 4u);
  EXPECT_EQ(app.m_nFunctionCount, 0u);
  EXPECT_EQ(app.m_nTriggerCount, 1u);
  EXPECT_EQ(app.m_nRuleCount, 0u);
  // Every DEFAULT of the script is an object of its own in this layout.
  EXPECT_EQ(app.m_nDefaultCount, 9u);
  EXPECT_EQ(app.m_nForeignKeyCount, 10u);

  ASSERT_EQ(db.tool.m_pViews.size(), 1u);
  EXPECT_EQ(db.tool.m_pViews.Head()->m_strName, u"titleview");
  std::vector<std::u16string> procedures;
  for (const StructNamedObject& p : db.tool.m_pProcedures) procedures.push_back(p.m_strName);
  // Compared as a vector, so the procedures must also come in this order; the sets further down
  // leave the order open.
  EXPECT_EQ(procedures, (std::vector<std::u16string>{u"byroyalty", u"reptq1", u"reptq2", u"reptq3"}));
  ASSERT_EQ(db.tool.m_pTriggers.size(), 1u);
  EXPECT_EQ(db.tool.m_pTriggers.Head()->m_strName, u"employee_insupd");
  // A trigger row names its table by object id alone, and this shows that the id leads to the
  // right table.
  EXPECT_EQ(db.tool.m_pTriggers.Head()->m_nParentId, db.Table(u"employee")->m_nObjectId);

  // Multisets ignore the order of the rows but count repeats: authors has two checks and must
  // appear twice.
  std::multiset<std::string> checks, foreignKeys;
  // Constraints carry a table id and no name. An id that belongs to no table gives an empty string
  // through operator[], which is not in the expected sets, so a constraint without its table fails
  // the test.
  std::map<uint32_t, std::string> tableNames;
  for (const StructTableInfo& t : db.tool.m_pTables) tableNames[t.m_nObjectId] = Utf8(t.m_strDisplayName);
  for (const structCheckCons& c : db.tool.m_arrCheckCons) checks.insert(tableNames[c.m_nTableId]);
  for (const structFkey& k : db.tool.m_arrFkey) foreignKeys.insert(tableNames[k.m_nTableId]);
  EXPECT_EQ(checks, (std::multiset<std::string>{"authors", "authors", "employee", "jobs", "jobs", "publishers"}));
  EXPECT_EQ(foreignKeys, (std::multiset<std::string>{"discounts", "employee", "employee", "pub_info", "roysched",
                                                      "sales", "sales", "titleauthor", "titleauthor", "titles"}));

  // Every column default of the script is bound to its column.
  std::multiset<std::string> bound;
  // A default is an object of its own and holds the columns bound to it. The nine pairs expected
  // here match the nine defaults counted above, one column for each.
  for (const StructDefaultInfo& d : db.tool.m_pDefaults)
    for (const StructDefaultBinding& b : d.m_pBindings) bound.insert(Utf8(b.m_strTable + u"." + b.m_strColumn));
  EXPECT_EQ(bound, (std::multiset<std::string>{"authors.phone", "publishers.country", "titles.type", "titles.pubdate",
                                                "jobs.job_desc", "employee.job_id", "employee.job_lvl",
                                                "employee.pub_id", "employee.hire_date"}));
}

TEST(Catalogue2000, PubsKeysAndIndexesAreThoseOfTheScript) {
  Database2000 db("v539-pubs.mdf");
  ASSERT_EQ(db.read, 1);
  // Indexes are attached to tables already in the list by object id, so this pass has to follow
  // the catalogue read.
  db.tool.ReadIndexRows2000();

  // A table without a primary key is written as an empty name, not clustered, no columns, as for
  // roysched and discounts.
  struct PrimaryKey {
    const char* name;
    bool clustered;
    std::vector<uint16_t> columns;
  };
  const std::map<std::u16string, PrimaryKey> primaryKeys = {
      {u"authors", {"UPKCL_auidind", true, {1}}},       {u"publishers", {"UPKCL_pubind", true, {1}}},
      {u"titles", {"UPKCL_titleidind", true, {1}}},     {u"titleauthor", {"UPKCL_taind", true, {1, 2}}},
      {u"stores", {"UPK_storeid", true, {1}}},          {u"sales", {"UPKCL_sales", true, {1, 2, 6}}},
      {u"jobs", {"PK__jobs__117F9D94", true, {1}}},     {u"pub_info", {"UPKCL_pubinfo", true, {1}}},
      {u"employee", {"PK_emp_id", false, {1}}},         {u"roysched", {"", false, {}}},
      {u"discounts", {"", false, {}}}};
  // CREATE INDEX statements of the script: table, index, clustered, key columns.
  const std::multiset<std::string> expectedIndexes = {
      "employee employee_ind clustered lname,fname,minit", "authors aunmind nonclustered au_lname,au_fname",
      "sales titleidind nonclustered title_id",            "titles titleind nonclustered title",
      "titleauthor auidind nonclustered au_id",            "titleauthor titleidind nonclustered title_id",
      "roysched titleidind nonclustered title_id"};

  // The table name is part of each text because index names repeat: titleidind exists on sales,
  // titleauthor and roysched.
  std::multiset<std::string> indexes;
  for (const StructTableInfo& table : db.tool.m_pTables) {
    std::string where = Utf8(table.m_strDisplayName);
    // at() throws for a table that is not listed above, so an unexpected table fails the test
    // instead of being passed over.
    const PrimaryKey& pk = primaryKeys.at(table.m_strDisplayName);
    EXPECT_EQ(Utf8(table.m_strPkName2000), pk.name) << where;
    EXPECT_EQ(table.m_bPkClustered, pk.clustered ? 1u : 0u) << where;
    // Kept in key order and compared as a vector: for sales 1, 2, 6 is right and 2, 1, 6 would
    // fail.
    std::vector<uint16_t> columns;
    for (const StructPk& key : table.m_arrPkColumns2000) {
      columns.push_back(key.m_nColumnId);
      EXPECT_EQ(key.m_bDescending, 0u) << where;
    }
    EXPECT_EQ(columns, pk.columns) << where;
    // The script has no unique constraint, so an entry here would be an index put into the wrong
    // list.
    EXPECT_TRUE(table.m_listUniqueKeys.empty()) << where;
    for (const auto& index : table.m_listIndexes) {
      EXPECT_EQ(index->m_bUnique, 0u) << where;
      indexes.insert(where + " " + Utf8(index->m_strName) + (index->m_bClustered ? " clustered " : " nonclustered ") +
                     ColumnNames(table, index->m_arrColumns));
    }
  }
  EXPECT_EQ(indexes, expectedIndexes);
}

TEST(Catalogue2000, ModelDatabaseReadsWithoutFailure) {
  Database2000 db("v539-model.mdf");
  // Its system tables are recognised; it has no user objects.
  EXPECT_EQ(db.read, 1);
  EXPECT_EQ(db.events.taskFinished, 0);
  EXPECT_TRUE(db.tool.m_pTables.empty());
  EXPECT_TRUE(db.tool.m_pViews.empty());
  EXPECT_TRUE(db.tool.m_pProcedures.empty());
  const std::vector<std::u16string>& log = db.events.logLines;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], u"Detected database size : 0 MB");
  EXPECT_EQ(log[1], u"");
  EXPECT_EQ(log.back(), u"Reading System Structures... ");
  // With no table to attach anything to, the index pass must still end without reporting a
  // finished task.
  db.tool.ReadIndexRows2000();
  EXPECT_EQ(db.events.taskFinished, 0);
}

TEST(Catalogue2000, AStopEndsTheReadAtTheNextPageAndKeepsWhatWasRead) {
  // Database2000 would have read the file before the stopper could be attached, so the steps are
  // made by hand here.
  CatalogDatabase db("v539-pubs.mdf");
  StopOnLogLine stopper(db.app, u"Reading System Structures... ");
  db.tool.m_hWndNotify = &stopper;
  db.tool.OpenDatabaseFile();
  EXPECT_EQ(db.tool.ReadDatabaseStructures(), 0);
  EXPECT_GE(stopper.taskFinished, 1);
  // The one object page was read whole; no column was.
  EXPECT_EQ(db.tool.m_pTables.size(), 11u);
  for (const StructTableInfo& table : db.tool.m_pTables) EXPECT_TRUE(table.m_pColumns.empty());
  EXPECT_FALSE(db.tool.m_arrColumnPages.empty());
  // A stop by the user is not a failure of the repair, so this flag stays clear although the read
  // returned 0.
  EXPECT_EQ(db.app.m_bRepairFailed, 0u);
}

TEST(Catalogue2000, AStopDuringTheScanReturnsAtOnce) {
  CatalogDatabase db("v539-pubs.mdf");
  // This line is logged before the catalogue is read, so the stop falls earlier than in the test
  // above and leaves no tables.
  StopOnLogLine stopper(db.app, u"Detected database size : ");
  db.tool.m_hWndNotify = &stopper;
  db.tool.OpenDatabaseFile();
  EXPECT_EQ(db.tool.ReadDatabaseStructures(), 0);
  EXPECT_GE(stopper.taskFinished, 1);
  EXPECT_TRUE(db.tool.m_pTables.empty());
  // The next step must not even be announced. The lines are taken from the stopper, which is the
  // attached receiver here.
  for (const std::u16string& line : stopper.logLines) EXPECT_NE(line, u"Reading System Structures... ");
}

TEST(Catalogue2000, RowDriversReadTheTablesAndStopPromptly) {
  Database2000 db("v539-pubs.mdf");
  ASSERT_EQ(db.read, 1);
  StructTableInfo* employee = nullptr;
  for (StructTableInfo& table : db.tool.m_pTables)
    if (table.m_strDisplayName == u"employee") employee = &table;
  ASSERT_NE(employee, nullptr);
  // The tool keeps the table being read apart from the argument, and both must name the same
  // table.
  db.tool.m_pCurrentTable = employee;
  db.tool.RecoverTableRowsByIam2000(*employee, ROW_MODE_COUNT, 0);
  EXPECT_EQ(db.app.m_nRecordCount, 43);
  // Set before the second call, so the driver meets the stop at once. The count has to fall from
  // 43 to 0, which shows that it is reset at the start and does not keep the earlier result.
  db.app.m_bAbortTask = 1;
  db.tool.RecoverTableRowsByIam2000(*employee, ROW_MODE_PREVIEW, 0);
  EXPECT_EQ(db.app.m_nRecordCount, 0);
  EXPECT_GE(db.events.taskFinished, 1);
}

}  // namespace
