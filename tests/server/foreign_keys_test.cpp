// Foreign keys and check constraints of a save: their texts, the tables they are sent
// against when a live database renamed or refused a table, constraint names already taken,
// and the script pane's scripts of a table's keys, indexes, foreign keys and checks.
#include <gtest/gtest.h>

#include "engine/server/foreign_key_statements.h"
#include "scripts/scripts_support.h"
#include "server/server_support.h"

namespace {

using scripts_test::ReadUtf16File;
using server_test::AddColumn;
using server_test::Utf8;

// A fixture read as the repair reads it, with the save list of every table and a
// recording destination; the refused-statement files go to a scratch folder.
struct Repaired : server_test::SavedDatabase {
  explicit Repaired(const std::string& fixture) : SavedDatabase(fixture) {
    tool.m_strOutputFolder = text::Utf8ToUtf16(folder.Path().string());
    app.m_arrSaveTables = TableNames();
    server.statements.clear();
  }
  // pubs names its tables bare in the 7.0/2000 layout and under dbo in the later one.
  const StructTableInfo& Table(const std::u16string& name) {
    for (const StructTableInfo& table : tool.m_pTables)
      if (table.m_strDisplayName == name || table.m_strDisplayName == u"dbo." + name) return table;
    throw std::runtime_error("no table " + Utf8(name));
  }
  // Creates every table on a live database that already holds titles (made as
  // titles_$$dup1) and refuses jobs.
  void CreateTablesWithTitlesTakenAndJobsRefused() {
    server.Refuse(u"create table " + Table(u"titles").m_strName + u" ",
                  u"There is already an object named 'titles' in the database.", 1);
    server.Refuse(u"create table " + Table(u"jobs").m_strName + u" ",
                  u"CREATE TABLE permission denied in database 'd'.");
    for (size_t i = 0; i < app.m_arrSaveTables.size(); ++i) tool.CreateSaveTable(i);
  }
};

class PubsKeys : public testing::TestWithParam<const char*> {};

TEST_P(PubsKeys, TheRepairBuildsTenForeignKeysAndSixChecks) {
  Repaired db(GetParam());
  ASSERT_TRUE(db.read);
  EXPECT_EQ(db.tool.m_arrForeignKeyStatements.size(), 10u);
  EXPECT_EQ(db.tool.m_arrForeignKeys.size(), 10u);
  size_t checks = 0;
  for (const StructTableInfo& table : db.tool.m_pTables) checks += table.m_arrCheckStatements.size();
  EXPECT_EQ(checks, 6u);
}

// On a live database that already holds titles, the table is made as titles_$$dup1: its
// foreign keys and check constraints, and the keys referencing it, go there; a table the
// server refused takes none, and the keys that need it wait in ForeignKey.txt.
TEST_P(PubsKeys, ConstraintsFollowTheTablesAsTheSaveCreatedThem) {
  Repaired db(GetParam());
  ASSERT_TRUE(db.read);
  db.app.m_nSavingOption = 2;
  db.app.m_nSaveSpeed = 2;
  const std::u16string titles = db.Table(u"titles").m_strName;
  const std::u16string jobs = db.Table(u"jobs").m_strName;
  db.CreateTablesWithTitlesTakenAndJobsRefused();

  db.server.statements.clear();
  db.tool.ExecuteCheckConstraints();
  db.tool.ExecuteForeignKeys();
  const std::u16string renamed = titles.substr(0, titles.size() - 1) + u"_$$dup1]";
  std::vector<std::u16string> keys = db.server.StatementsWith(u"FOREIGN KEY");
  // employee.job_id references jobs, which was not created.
  EXPECT_EQ(keys.size(), 9u);
  size_t toRenamed = 0;
  for (const std::u16string& key : keys) {
    EXPECT_EQ(key.find(jobs), std::u16string::npos) << Utf8(key);
    // Never the namesake that the live database held before.
    EXPECT_EQ(key.find(titles + u" "), std::u16string::npos) << Utf8(key);
    EXPECT_EQ(key.find(titles + u"("), std::u16string::npos) << Utf8(key);
    if (key.find(renamed) != std::u16string::npos) ++toRenamed;
  }
  EXPECT_EQ(toRenamed, 4u);  // titles.pub_id, and titleauthor, sales, roysched referencing titles
  for (const std::u16string& s : db.server.statements) EXPECT_EQ(s.find(u"ALTER TABLE " + jobs), std::u16string::npos);
  std::u16string kept = ReadUtf16File(db.folder.Path() / "ForeignKey.txt");
  EXPECT_NE(kept.find(u"-- not sent: this save did not create the table " + jobs), std::u16string::npos) << Utf8(kept);
  EXPECT_NE(kept.find(u"REFERENCES " + jobs), std::u16string::npos);
  EXPECT_NE(kept.find(u"\r\ngo\r\n\r\n"), std::u16string::npos);
  bool logged = false;
  for (const std::u16string& line : db.events.logLines) logged = logged || line.find(jobs) != std::u16string::npos;
  EXPECT_TRUE(logged);
}

// Column defaults follow the tables the same way: onto titles_$$dup1, and none onto jobs,
// which the server refused, so the namesake already on a live database is never altered.
TEST_P(PubsKeys, ColumnDefaultsFollowTheTablesAsTheSaveCreatedThem) {
  Repaired db(GetParam());
  ASSERT_TRUE(db.read);
  db.app.m_nSavingOption = 2;
  const std::u16string titles = db.Table(u"titles").m_strName;
  const std::u16string jobs = db.Table(u"jobs").m_strName;
  db.CreateTablesWithTitlesTakenAndJobsRefused();

  db.server.statements.clear();
  db.tool.WriteColumnDefaultScripts(SCRIPT_MODE_SAVE);
  const std::u16string renamed = titles.substr(0, titles.size() - 1) + u"_$$dup1]";
  // pubs-instpubs.sql: titles.type and titles.pubdate, jobs.job_desc, and defaults on other tables.
  EXPECT_EQ(db.server.StatementsWith(u"ALTER TABLE " + renamed + u" ").size(), 2u);
  EXPECT_EQ(db.server.StatementsWith(u"ALTER TABLE " + titles + u" ").size(), 0u);
  EXPECT_EQ(db.server.StatementsWith(u"ALTER TABLE " + jobs + u" ").size(), 0u);
  EXPECT_FALSE(db.server.StatementsWith(u"ALTER TABLE ").empty());
  bool logged = false;
  for (const std::u16string& line : db.events.logLines)
    logged = logged || (line.find(u"job_desc not sent") != std::u16string::npos);
  EXPECT_TRUE(logged);
}

// A constraint name that another object holds is retried under the next free "_$$dup" name.
TEST_P(PubsKeys, TakenConstraintNamesAreRetriedUnderANewName) {
  Repaired db(GetParam());
  ASSERT_TRUE(db.read);
  const ForeignKeyScript& key = db.tool.m_arrForeignKeys.front();
  db.server.Refuse(u"[" + key.m_strName, u"There is already an object named '" + key.m_strName + u"'.");
  db.server.Refuse(u"CONSTRAINT [CK_emp_id]", u"There is already an object named 'CK_emp_id' in the database.", 1);
  db.server.Refuse(u"CONSTRAINT [CK_emp_id_$$dup1]", u"There is already an object named 'CK_emp_id_$$dup1'.", 1);
  db.tool.ExecuteCheckConstraints();
  db.tool.ExecuteForeignKeys();
  EXPECT_EQ(db.server.StatementsWith(u"[CK_emp_id]").size(), 1u);
  EXPECT_EQ(db.server.StatementsWith(u"[CK_emp_id_$$dup1]").size(), 1u);  // refused, then the next
  EXPECT_EQ(db.server.StatementsWith(u"[CK_emp_id_$$dup2]").size(), 1u);
  EXPECT_EQ(db.server.StatementsWith(u"[CK_emp_id_$$dup3]").size(), 0u);
  EXPECT_EQ(db.server.StatementsWith(u"[" + key.m_strName + u"_$$dup1]").size(), 1u);
  // The foreign key's name is taken by every try: it is kept, never dropped.
  EXPECT_EQ(db.server.StatementsWith(u"[" + key.m_strName + u"_$$dup9]").size(), 1u);
  std::u16string kept = ReadUtf16File(db.folder.Path() / "ForeignKey.txt");
  EXPECT_NE(kept.find(key.m_strName + u"_$$dup9]"), std::u16string::npos);
}

// The script pane's call: the statement of each kind of key of pubs, by table and name.
TEST_P(PubsKeys, TheScriptPaneGetsEachKindOfKeyOfATable) {
  Repaired db(GetParam());
  ASSERT_TRUE(db.read);
  CSqlRecoveryTool& tool = db.tool;
  const StructTableInfo& authors = db.Table(u"authors");
  std::u16string table = tool.ScriptTableObject(authors, SCRIPT_KIND_PRIMARY_KEYS, u"upkcl_AUIDIND");
  EXPECT_EQ(table.rfind(u"create table " + authors.m_strName, 0), 0u) << Utf8(table);
  EXPECT_NE(table.find(u"[UPKCL_auidind] PRIMARY KEY CLUSTERED"), std::u16string::npos) << Utf8(table);
  std::u16string index = tool.ScriptTableObject(authors, SCRIPT_KIND_INDEXES, u"aunmind");
  EXPECT_NE(index.find(u"[aunmind] on " + authors.m_strName + u" ([au_lname], [au_fname])"), std::u16string::npos)
      << Utf8(index);
  std::u16string check = tool.ScriptTableObject(db.Table(u"employee"), SCRIPT_KIND_CONSTRAINTS, u"ck_emp_id");
  EXPECT_NE(check.find(u"ADD CONSTRAINT [CK_emp_id] CHECK"), std::u16string::npos) << Utf8(check);
  const StructTableInfo& titles = db.Table(u"titles");
  std::u16string keyName;
  for (const ForeignKeyScript& key : tool.m_arrForeignKeys)
    if (key.m_nTableId == titles.m_nObjectId) keyName = key.m_strName;
  std::u16string foreignKey = tool.ScriptTableObject(titles, SCRIPT_KIND_FOREIGN_KEYS, keyName);
  EXPECT_NE(foreignKey.find(u"REFERENCES " + db.Table(u"publishers").m_strName), std::u16string::npos) << Utf8(foreignKey);
  // The kind and the table must agree as well as the name.
  EXPECT_TRUE(tool.ScriptTableObject(authors, SCRIPT_KIND_UNIQUE_KEYS, u"aunmind").empty());
  EXPECT_TRUE(tool.ScriptTableObject(db.Table(u"sales"), SCRIPT_KIND_FOREIGN_KEYS, keyName).empty());
  EXPECT_TRUE(tool.ScriptTableObject(authors, SCRIPT_KIND_CONSTRAINTS, u"CK_emp_id").empty());

  // The task's preview path finds the same scripts through m_strScriptObject.
  db.app.m_nScriptKind = SCRIPT_KIND_INDEXES;
  db.app.m_strScriptObject = u"AUNMIND";
  if (db.app.m_bVersion2005)
    tool.ScriptSelectedKey2005();
  else
    tool.ScriptSelectedKey2000();
  EXPECT_EQ(db.app.m_strScriptObject, index);
  db.app.m_strScriptObject = keyName;
  if (db.app.m_bVersion2005)
    tool.BuildForeignKeyScripts2005();
  else
    tool.BuildForeignKeyScripts2000();
  EXPECT_EQ(db.app.m_strScriptObject, foreignKey);
  EXPECT_EQ(tool.m_arrForeignKeyStatements.size(), 10u) << "a preview appends nothing";
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, PubsKeys, testing::Values("v655-pubs.mdf", "v539-pubs.mdf"));

// A unique key (pubs has none) through the script pane's call and the Fast Saving writer.
TEST(UniqueKeys, ScriptPaneAndFastSavingSendTheSameStatement) {
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool(app, &events);
  testing_support::ScratchFolder folder;
  testing_support::RecordingServer server;
  tool.m_fnCreateConnection = server.Factory();
  tool.m_pConnection = tool.m_fnCreateConnection();
  tool.m_pConnection->Open({});
  tool.m_strOutputFolder = text::Utf8ToUtf16(folder.Path().string());
  app.m_bVersion2005 = 1;
  StructTableInfo& table = tool.AddTable();
  table.m_strName = u"[s].[Or]]ders]";
  table.m_strDisplayName = u"s.Or]ders";
  table.m_nObjectId = 5;
  AddColumn(table, u"Code", 56);
  AddColumn(table, u"Region", 56);
  auto key = std::make_shared<structUniqueKey>();
  key->m_strName = u"UQ_Code";
  key->m_arrColumns = {{1, 0, 0}, {2, 1, 0}};
  key->m_bIgnoreDupKey = 1;
  key->m_nFillFactor = 80;
  table.m_listUniqueKeys.push_back(key);
  std::u16string script = tool.ScriptTableObject(table, SCRIPT_KIND_UNIQUE_KEYS, u"uq_code");
  EXPECT_EQ(Utf8(script),
            "ALTER TABLE [s].[Or]]ders] ADD CONSTRAINT [UQ_Code] UNIQUE nonclustered ([Code], [Region] DESC) WITH "
            "(IGNORE_DUP_KEY = ON, FILLFACTOR = 80)");
  app.m_arrSaveTables = {u"S.OR]DERS"};
  server.Refuse(u"UQ_Code", u"Cannot create; it already exists.");
  tool.WriteUniqueKeyScripts2005(SCRIPT_MODE_SAVE);
  EXPECT_EQ(server.statements, std::vector<std::u16string>{script});
  // Refused because it is there already: not kept; the file exists all the same.
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "UniqueKey.txt"));
  EXPECT_TRUE(ReadUtf16File(folder.Path() / "UniqueKey.txt").empty());
}

// Foreign-key texts by layout and status bits.
TEST(ForeignKeyStatements, EachLayoutAndStatus) {
  StructTableInfo orders, customers;
  orders.m_strName = u"[dbo].[Orders]";
  AddColumn(orders, u"Cust]Id", 56);
  AddColumn(orders, u"Other", 56);
  customers.m_strName = u"[dbo].[Customers]";
  AddColumn(customers, u"Id", 56);
  struct Case {
    bool layout2005;
    bool known;
    uint8_t bits;
    uint32_t status;
    std::vector<uint32_t> columns;
    const char* expected;
  };
  const Case cases[] = {
      {false, true, 0x00, 2, {1},
       "ALTER TABLE  [dbo].[Orders] WITH CHECK ADD CONSTRAINT [FK_A] FOREIGN KEY (  [Cust]]Id] ) REFERENCES "
       "[dbo].[Customers]( [Id])\r\n\r\n ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT[FK_A] "},
      {false, true, 0x09, 0, {1},
       "ALTER TABLE  [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_A] FOREIGN KEY (  [Cust]]Id] ) REFERENCES "
       "[dbo].[Customers]( [Id])\r\n\r\n ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [FK_A] "},
      // No key object: added without a name for the server to give, and nothing after it.
      {false, false, 0x00, 0, {1},
       "ALTER TABLE  [dbo].[Orders] ADD FOREIGN KEY (  [Cust]]Id] ) REFERENCES [dbo].[Customers]( [Id])"},
      {true, true, 0x40, 0, {1},
       "ALTER TABLE [dbo].[Orders] WITH CHECK ADD CONSTRAINT [FK_A] FOREIGN KEY ([Cust]]Id]) REFERENCES "
       "[dbo].[Customers]([Id]) ON DELETE CASCADE  ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT[FK_A] "},
      {true, true, 0x00, 0, {1, 9},
       "ALTER TABLE [dbo].[Orders] WITH CHECK ADD CONSTRAINT [FK_A] FOREIGN KEY ([Cust]]Id],) REFERENCES "
       "[dbo].[Customers]([Id])"},
      // Bits outside the known forms still give a whole statement.
      {true, true, 0x20, 0, {1},
       "ALTER TABLE [dbo].[Orders] WITH CHECK ADD CONSTRAINT [FK_A] FOREIGN KEY ([Cust]]Id]) REFERENCES "
       "[dbo].[Customers]([Id]) ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT[FK_A] "},
  };
  for (const Case& c : cases) {
    ForeignKeyScript key;
    key.m_strName = u"FK_A";
    key.m_bLayout2005 = c.layout2005;
    key.m_bKnown = c.known;
    key.m_byStatusBits = c.bits;
    key.m_nStatus = c.status;
    key.m_arrColumns = c.columns;
    key.m_arrRefColumns = {1};
    EXPECT_EQ(Utf8(ForeignKeyStatement(key, orders, orders.m_strName, customers, customers.m_strName, u"")), c.expected);
  }
}

TEST(CheckStatements, RewrittenForTheTableAsCreatedAndANewName) {
  const std::u16string stored =
      u"ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [C]]K] CHECK ( [a] > 0 )ALTER TABLE  [dbo].[T] NOCHECK "
      u"CONSTRAINT [C]]K] ";
  EXPECT_EQ(CheckConstraintName(stored), u"C]K");
  EXPECT_EQ(Utf8(CheckStatementFor(stored, u"[dbo].[T]", u"[dbo].[T_$$dup2]", u"_$$dup1")),
            "ALTER TABLE [dbo].[T_$$dup2] WITH CHECK ADD CONSTRAINT [C]]K_$$dup1] CHECK ( [a] > 0 )ALTER TABLE  "
            "[dbo].[T_$$dup2] NOCHECK CONSTRAINT [C]]K_$$dup1] ");
  EXPECT_EQ(CheckStatementFor(stored, u"[dbo].[T]", u"[dbo].[T]", u""), stored);
  EXPECT_TRUE(CheckConstraintName(u"ALTER TABLE [t] ADD CONSTRAINT [unclosed").empty());
}

}  // namespace
