// CREATE TABLE with the keys and indexes of Standard Saving, as sent to the destination:
// a real 2008 database against the script that built it, then the retries under a new
// name on a live database and names that hold brackets and quotes.
#include <gtest/gtest.h>

#include "engine/values/quoting.h"
#include "server/server_support.h"

namespace {

using server_test::ExpectedStatements;
using server_test::SavedDatabase;
using server_test::Utf8;
using server_test::Utf8Lines;

// The refusal that leads to a retry; a different one, such as a denied permission, does not. The
// tests give this same text for suffixed names too, so the 'authors' in it need not be the name
// that was just refused.
const char16_t* kNameTaken = u"There is already an object named 'authors' in the database.";

TEST(CreateTables2005, PubsUnderStandardSavingMatchesItsScript) {
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  db.app.m_arrSaveTables = db.TableNames();
  EXPECT_EQ(db.tool.CreateTables(), 1);
  EXPECT_EQ(Utf8Lines(db.server.statements), ExpectedStatements("v655-pubs-create.sql"));
  EXPECT_EQ(db.app.m_nRecordCount, 11);
  EXPECT_EQ(db.app.m_bTableCreated, 1);
  // A step per table, after the role reader's step per page.
  EXPECT_EQ(db.events.steps, static_cast<int>(11 + db.tool.m_arrPrincipalPages.size()));
  EXPECT_EQ(db.app.m_arrSaveTables, db.TableNames());  // no name had to change
}

TEST(CreateTables2005, FastSavingLeavesKeysAndIndexesForLater) {
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  db.app.m_nSaveSpeed = 1;
  // Entries are matched without regard to case, so DBO.JOBS finds dbo.jobs, and the statement
  // takes the name from the table, not from the entry. The middle entry finds nothing and does not
  // keep the next one from being created.
  db.app.m_arrSaveTables = {u"dbo.titleauthor", u"dbo.no_such_table", u"DBO.JOBS"};
  db.tool.CreateTables();
  EXPECT_EQ(Utf8Lines(db.server.StatementsWith(u"create table")),
            (std::vector<std::string>{
                // The columns of the user types id and tid keep their types, as the script declares them.
                "create table [dbo].[titleauthor] ([au_id] [id] NOT NULL,[title_id] [tid] NOT NULL,[au_ord] tinyint "
                "NULL,[royaltyper] int NULL)",
                "create table [dbo].[jobs] ([job_id] smallint IDENTITY(1 ,1 ) NOT NULL,[job_desc] varchar(50) collate "
                "Latin1_General_CI_AS NOT NULL,[min_lvl] tinyint NOT NULL,[max_lvl] tinyint NOT NULL)"}));
  EXPECT_TRUE(db.server.StatementsWith(u"index").empty());
  EXPECT_TRUE(db.server.StatementsWith(u"CONSTRAINT").empty());
  // The entry without a table takes no progress step.
  EXPECT_EQ(db.events.steps, static_cast<int>(2 + db.tool.m_arrPrincipalPages.size()));
}

TEST(CreateTables2005, UserTypesAreNamedWhenTheTypeListHoldsThem) {
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  // What the user type writer lists for the script's sp_addtype calls.
  for (auto [name, id] : {std::pair{u"id", 257u}, {u"tid", 258u}, {u"empid", 259u}}) {
    StructUserType& type = db.tool.AddUserType();
    type.m_strName = name;
    // Here the id is the bare number, compared with a column's m_nUserTypeId. The 7.0/2000 dialect
    // instead matches a value that packs the base type in as well.
    type.m_nTypeId = id;
  }
  db.app.m_arrSaveTables = {u"dbo.titleauthor", u"dbo.employee"};
  db.tool.CreateTables();
  std::vector<std::u16string> creates = db.server.StatementsWith(u"create table");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_NE(creates[0].find(u"([au_id] [id] NOT NULL,[title_id] [tid] NOT NULL,[au_ord] tinyint NULL"),
            std::u16string::npos)
      << Utf8(creates[0]);
  EXPECT_NE(creates[1].find(u"([emp_id] [empid] NOT NULL,[fname] varchar(20)"), std::u16string::npos) << Utf8(creates[1]);
}

TEST(CreateTables2005, ATakenNameOnALiveDatabaseIsRetriedWithASuffix) {
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  db.app.m_nSavingOption = 2;
  db.app.m_arrSaveTables = {u"dbo.authors"};
  // The refused text ends in "] (", so it fits the first name alone; [authors_$$dup1] goes on
  // after "authors" and is accepted.
  db.server.Refuse(u"create table [dbo].[authors] (", kNameTaken);
  db.tool.CreateTables2005();
  std::vector<std::u16string> creates = db.server.StatementsWith(u"create table");
  ASSERT_EQ(creates.size(), 2u);
  // Only the names change: the table's and its key's, which a live database may hold too.
  std::u16string retry = creates[0];
  // Both quoted names are 15 characters long, which is the count that replace takes out. Were
  // either name absent from the first statement, replace would throw at npos and the test would
  // fail here rather than at the comparison.
  retry.replace(retry.find(u"[dbo].[authors]"), 15, u"[dbo].[authors_$$dup1]");
  retry.replace(retry.find(u"[UPKCL_auidind]"), 15, u"[UPKCL_auidind_$$dup1]");
  EXPECT_EQ(creates[1], retry);
  EXPECT_EQ(db.app.m_arrSaveTables, std::vector<std::u16string>{u"dbo.authors_$$dup1"});
  EXPECT_EQ(db.app.m_bTableCreated, 1);
  // Two creates were sent for one table; the refused one is not counted.
  EXPECT_EQ(db.app.m_nRecordCount, 1);
  // The index goes onto the table just created, not onto the live database's own.
  EXPECT_EQ(db.server.StatementsWith(u"create index"),
            std::vector<std::u16string>{u"create index [aunmind] on [dbo].[authors_$$dup1] ([au_lname], [au_fname])"});
}

TEST(CreateTables2005, NoFreeNameMarksTheEntryAndSendsNoMore) {
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  db.app.m_nSavingOption = 2;
  db.app.m_arrSaveTables = {u"dbo.authors", u"dbo.stores"};
  // Without the closing bracket the text also fits every suffixed name, so each retry is refused
  // in turn.
  db.server.Refuse(u"create table [dbo].[authors", kNameTaken);
  db.tool.CreateTables2005();
  std::vector<std::u16string> creates = db.server.StatementsWith(u"[dbo].[authors");
  // The plain name and the suffixes 1 to 9 make ten attempts. The search is for the table's name
  // and not for "create table", so the count also shows that no index was sent for a table that
  // never came to be.
  ASSERT_EQ(creates.size(), 10u);
  EXPECT_NE(creates[9].find(u"create table [dbo].[authors_$$dup9] ("), std::u16string::npos);
  // After 9 the suffix moves on to A, which is written into the entry but not sent. The entry thus
  // names no table that exists on the destination, and the next entry is handled as usual.
  EXPECT_EQ(db.app.m_arrSaveTables[0], u"dbo.authors_$$dupA");
  EXPECT_EQ(db.app.m_arrSaveTables[1], u"dbo.stores");
  EXPECT_EQ(db.app.m_nRecordCount, 1);  // stores
}

TEST(CreateTables2005, OtherRefusalsAndNewDatabasesAreNotRetried) {
  {
    SavedDatabase db("v655-pubs.mdf");
    ASSERT_TRUE(db.read);
    db.app.m_nSavingOption = 2;
    db.app.m_arrSaveTables = {u"dbo.authors"};
    db.server.Refuse(u"create table [dbo].[authors] (", kNameTaken);
    // The first retry meets a refusal of another kind, and that ends the attempts after two
    // statements. The entry gets its old name back, since no table was created under the new one.
    db.server.Refuse(u"create table [dbo].[authors_$$dup1]", u"CREATE TABLE permission denied in database 'x'.");
    db.tool.CreateTables2005();
    EXPECT_EQ(db.server.StatementsWith(u"create table").size(), 2u);
    EXPECT_EQ(db.app.m_arrSaveTables, std::vector<std::u16string>{u"dbo.authors"});
    EXPECT_EQ(db.app.m_bTableCreated, 0);
    // Nothing is built on a table that was not created.
    EXPECT_TRUE(db.server.StatementsWith(u"create index").empty());
  }
  {
    SavedDatabase db("v655-pubs.mdf");
    ASSERT_TRUE(db.read);
    // m_nSavingOption is left as it was, so this is not a save into a live database: even a taken
    // name is refused once and for good, with no second statement.
    db.app.m_arrSaveTables = {u"dbo.authors"};
    db.server.Refuse(u"create table", kNameTaken);
    db.tool.CreateTables2005();
    EXPECT_EQ(db.server.statements.size(), 1u);
    EXPECT_EQ(db.app.m_bTableCreated, 0);
    EXPECT_EQ(db.app.m_nRecordCount, 0);
  }
}

TEST(CreateTables2005, AStopEndsAfterTheCurrentTable) {
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  db.app.m_arrSaveTables = db.TableNames();
  // The stop is asked for before the run starts, and one table is still created: the flag takes
  // effect after a table, not before it. The task is then reported as finished, without the
  // "progress end" of a complete run.
  db.app.m_bAbortTask = 1;
  db.tool.CreateTables2005();
  EXPECT_EQ(db.server.StatementsWith(u"create table").size(), 1u);
  EXPECT_EQ(db.events.taskFinished, 1);
  EXPECT_EQ(std::count(db.events.calls.begin(), db.events.calls.end(), "progress end"), 0);
}

// ---- synthetic tables: every column form, names from a damaged file --------------------

struct Tables {
  // The 2005 flag is what makes CreateTables take the path of CreateTables2005. The connection
  // opened here serves all later calls, so a test may change its tables and create them again.
  Tables() {
    tool.m_fnCreateConnection = server.Factory();
    tool.m_pConnection = tool.m_fnCreateConnection();
    tool.m_pConnection->Open({});
    app.m_bVersion2005 = 1;
    app.m_bVersion2008 = 1;
  }
  // The display name is schema and name joined by a dot, without quoting, and is what Create must
  // be given. The object id grows with the table list, so two tables do not share one; a filter's
  // text is tied to its table by this id.
  StructTableInfo& Table2005(const std::u16string& schema, const std::u16string& name) {
    StructTableInfo& table = tool.AddTable();
    table.m_strSchema = schema;
    table.m_strName = QuoteTableName(schema, name);
    table.m_strDisplayName = schema + u"." + name;
    table.m_nObjectId = 1000 + static_cast<uint32_t>(tool.m_pTables.size());
    return table;
  }
  StructColumnInfo& Column(StructTableInfo& table, const std::u16string& name, uint8_t type, uint8_t status = 0) {
    StructColumnInfo& column = server_test::AddColumn(table, name, type, status);
    column.m_nCollationId = 53256;  // Latin1_General_CI_AS
    return column;
  }
  // Clearing the statements first makes each result hold only its own run, even when one test
  // calls this several times. The result is a copy and stays as it is when the next call clears
  // the list.
  std::vector<std::u16string> Create(const std::u16string& displayName) {
    server.statements.clear();
    app.m_arrSaveTables = {displayName};
    tool.CreateTables();
    return server.statements;
  }
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  testing_support::RecordingServer server;
};

// Within brackets only the closing bracket is special and is doubled; the quote in it's] stays
// single. The same holds for the table, columns, key, index and unique key, and in every statement
// that names them.
TEST(CreateTables2005, NamesHoldingBracketsAndQuotesStayNames) {
  Tables t;
  StructTableInfo& table = t.Table2005(u"s]x", u"it's]");
  t.Column(table, u"a]b", 56, 1);
  t.Column(table, u"x'y", 231).m_nLength = 20;
  table.m_strPkName = u"pk]1";
  table.m_arrPkColumns = {{1, 1}};
  table.m_bPkClustered = 1;
  auto index = std::make_shared<structIndex>();
  index->m_strName = u"ix]'";
  index->m_arrColumns = {{2, 0, 0}};
  table.m_listIndexes.push_back(index);
  auto unique = std::make_shared<structUniqueKey>();
  unique->m_strName = u"uq]";
  unique->m_arrColumns = {{1, 0, 0}, {2, 1, 0}};
  table.m_listUniqueKeys.push_back(unique);
  EXPECT_EQ(t.Create(u"s]x.it's]"),
            (std::vector<std::u16string>{
                u"create table [s]]x].[it's]]] ([a]]b] int NOT NULL,[x'y] nvarchar(10) collate Latin1_General_CI_AS "
                u"NULL,CONSTRAINT [pk]]1] PRIMARY KEY CLUSTERED ( [a]]b] DESC))",
                u"create index [ix]]'] on [s]]x].[it's]]] ([x'y])",
                u"ALTER TABLE [s]]x].[it's]]] ADD CONSTRAINT [uq]]] UNIQUE nonclustered ([a]]b], [x'y] DESC) "}));
}

TEST(CreateTables2005, ColumnDefinitions) {
  Tables t;
  StructTableInfo& table = t.Table2005(u"dbo", u"T");
  // The mark belongs to the table but is written only with an identity clause: the int below that
  // has a seed and no increment comes out as plain int NULL.
  table.m_bIdentityNotForReplication = 1;
  struct Case {
    uint8_t type;
    uint8_t status;
    std::function<void(StructColumnInfo&)> set;
    std::u16string expected;
  };
  // A maximum length of 0xFFFF means (max) and outweighs m_nLength, so varchar with 8000 there is
  // still varchar(max). Other lengths are bytes, halved for nchar and nvarchar: 7 gives nchar(3).
  // Type 240 is told apart by its user type, 128 for HIERARCHYID and 130 for GEOGRAPHY; one that
  // is not known becomes varbinary(max), which can still take the bytes. A column set is written
  // without NULL or NOT NULL.
  std::vector<Case> cases = {
      {56, 1, [](auto& c) { c.m_strIdentitySeed = c.m_strIdentityIncrement = u"1"; },
       u"int IDENTITY(1 ,1 )  NOT FOR REPLICATION  NOT NULL"},
      {127, 1, [](auto& c) { c.m_strIdentitySeed = u"100"; c.m_strIdentityIncrement = u"5"; },
       u"bigint IDENTITY(100 ,5 ) NOT FOR REPLICATION  NOT NULL"},
      {56, 0, [](auto& c) { c.m_strIdentitySeed = u"1"; }, u"int NULL"},  // no increment: no identity
      {106, 0, [](auto& c) { c.m_nPrecision = 18; c.m_nScale = 2; }, u"decimal(18,2) NULL"},
      {41, 0, [](auto& c) { c.m_nScale = 7; }, u"time(7) NULL"},
      {43, 1, [](auto& c) { c.m_nScale = 3; c.m_bSparse = 1; }, u"datetimeoffset(3) SPARSE NOT NULL"},
      {36, 1, [](auto& c) { c.m_bRowGuidCol = 1; }, u"uniqueidentifier ROWGUIDCOL NOT NULL"},
      {167, 0, [](auto& c) { c.m_nMaxLength = 0xFFFF; c.m_nLength = 8000; },
       u"varchar(max) collate Latin1_General_CI_AS NULL"},
      {231, 0, [](auto& c) { c.m_nLength = 100; c.m_nMaxLength = 100; }, u"nvarchar(50) collate Latin1_General_CI_AS NULL"},
      {239, 0, [](auto& c) { c.m_nLength = 7; }, u"nchar(3) collate Latin1_General_CI_AS NULL"},
      {165, 0, [](auto& c) { c.m_nMaxLength = 0xFFFF; }, u"varbinary(max) NULL"},
      {173, 1, [](auto& c) { c.m_nLength = 16; }, u"binary(16) NOT NULL"},
      {99, 0, nullptr, u"ntext collate Latin1_General_CI_AS NULL"},
      {175, 0, [](auto& c) { c.m_nLength = 2; c.m_nCollationId = 0x7FFFFFFF; }, u"char(2) NULL"},  // unknown collation
      {189, 1, nullptr, u"timestamp NOT NULL"},
      {241, 0, [](auto& c) { c.m_bSparse = 1; c.m_bColumnSet = 1; }, u"xml SPARSE COLUMN_SET FOR ALL_SPARSE_COLUMNS"},
      {240, 0, [](auto& c) { c.m_byUserType = 128; c.m_nUserTypeId = 128; }, u"HIERARCHYID NULL"},
      {240, 0, [](auto& c) { c.m_byUserType = 130; c.m_nUserTypeId = 130; }, u"GEOGRAPHY NULL"},
      {240, 0, [](auto& c) { c.m_byUserType = 200; c.m_nUserTypeId = 300; }, u"varbinary(max) NULL"},
  };
  for (const Case& c : cases) {
    StructColumnInfo& column = t.Column(table, u"c", c.type, c.status);
    // Some cases need no more than type and status and pass nullptr; calling that empty function
    // would throw.
    if (c.set) c.set(column);
    // The type is printed as an int because a uint8_t would come out as a character.
    EXPECT_EQ(Utf8(t.tool.CreateTableColumnText2005(table, column)), Utf8(c.expected)) << int(c.type);
  }
  // A (max) column of a database read from a 2000 server is written with half its length.
  t.app.m_bServerVersion2000 = 1;
  // The same values gave varchar(max) in the loop above; with the 2000 flag set they give 8000 / 2
  // = 4000. The flag must therefore stay below the loop.
  StructColumnInfo& legacy = t.Column(table, u"c", 167);
  legacy.m_nMaxLength = 0xFFFF;
  legacy.m_nLength = 8000;
  EXPECT_EQ(t.tool.CreateTableColumnText2005(table, legacy), u"varchar(4000) collate Latin1_General_CI_AS NULL");
  // A user type with an identity writes the clause without blanks.
  StructUserType& myInt = t.tool.AddUserType();
  myInt.m_strName = u"My]Int";
  myInt.m_nTypeId = 300;
  StructColumnInfo& typed = t.Column(table, u"Id", 56, 1);
  typed.m_nUserTypeId = 300;
  // 44 is the low byte of the user type id 300 (300 - 256).
  typed.m_byUserType = 44;
  typed.m_strIdentitySeed = typed.m_strIdentityIncrement = u"1";
  EXPECT_EQ(t.tool.CreateTableColumnText2005(table, typed), u"[My]]Int] IDENTITY(1,1) NOT FOR REPLICATION  NOT NULL");
}

TEST(CreateTables2005, KeyAndCompressionClauses) {
  Tables t;
  StructTableInfo& table = t.Table2005(u"dbo", u"Orders");
  StructColumnInfo& id = t.Column(table, u"Id", 56, 1);
  id.m_strIdentitySeed = id.m_strIdentityIncrement = u"1";
  StructColumnInfo& note = t.Column(table, u"Note", 231);
  note.m_nMaxLength = 0xFFFF;
  table.m_strPkName = u"PK_Orders";
  table.m_arrPkColumns = {{1, 0}};
  table.m_bPkClustered = 1;
  // 1 is written as ROW and 2 as PAGE. With a clustered key the option stands in the key's own
  // WITH clause, because that key's index holds the table's rows.
  table.m_byCompression = 1;
  EXPECT_EQ(t.Create(u"dbo.Orders"),
            std::vector<std::u16string>{u"create table [dbo].[Orders] ([Id] int IDENTITY(1 ,1 ) NOT NULL,[Note] "
                                        u"nvarchar(max) collate Latin1_General_CI_AS NULL,CONSTRAINT [PK_Orders] "
                                        u"PRIMARY KEY CLUSTERED ( [Id] ) WITH (DATA_COMPRESSION=ROW))"});
  // Both options of the key's index in one clause.
  table.m_bPkNoRecompute = 1;
  table.m_byCompression = 2;
  EXPECT_NE(t.Create(u"dbo.Orders")[0].find(u"( [Id] ) WITH (STATISTICS_NORECOMPUTE=ON, DATA_COMPRESSION=PAGE))"),
            std::u16string::npos);
  // Without a usable key the compression belongs to the table.
  table.m_arrPkColumns = {{9, 0}};
  // There is no column 9, so the key clause is dropped and the option moves behind the table's
  // closing bracket. STATISTICS_NORECOMPUTE is still set from the step before but goes with the
  // key, as it is an option of the key's index.
  EXPECT_NE(t.Create(u"dbo.Orders")[0].find(u"collate Latin1_General_CI_AS NULL) WITH (DATA_COMPRESSION=PAGE)"),
            std::u16string::npos);
}

TEST(CreateTables2005, ADeletedRowsTwinHasNoKeyButItsIndexes) {
  Tables t;
  StructTableInfo& twin = t.Table2005(u"dbo", u"T_delete");
  twin.m_strDisplayName = u"dbo.T(delete)";
  // Kind 2 is what keeps the key out. Deleted rows can repeat a key value, for instance when a row
  // was deleted, inserted again and deleted again, and a primary key would refuse the second one.
  twin.m_byKind = 2;
  t.Column(twin, u"Id", 56, 1);
  twin.m_strPkName = u"PK_T";
  twin.m_arrPkColumns = {{1, 0}};
  auto index = std::make_shared<structIndex>();
  index->m_strName = u"IX";
  index->m_arrColumns = {{1, 1, 0}};
  twin.m_listIndexes.push_back(index);
  EXPECT_EQ(t.Create(u"dbo.T(delete)"), (std::vector<std::u16string>{u"create table [dbo].[T_delete] ([Id] int NOT NULL)",
                                                                     u"create index [IX] on [dbo].[T_delete] ([Id] DESC)"}));
}

TEST(CreateKeysWithTable2005, IndexOptionsXmlIndexesAndUniqueKeys) {
  Tables t;
  StructTableInfo& table = t.Table2005(u"dbo", u"T");
  t.Column(table, u"A", 56, 1);
  t.Column(table, u"B", 56, 1);
  t.Column(table, u"Doc", 241);
  t.Column(table, u"C", 56);
  // Each entry is a column's number, the index name and its kind: 0 for the primary one, a letter
  // for a secondary one. A secondary index names the primary index of its column after "using xml
  // index", so the primary must be created first. The entry for column 9 finds no column and sends
  // nothing.
  table.m_arrXmlKeys = {{3, u"PXML_Doc", 0}, {3, u"SX_Value", 'V'}, {3, u"SX_Path", 'P'}, {9, u"Lost", 'R'}};
  auto addIndex = [&](std::function<void(structIndex&)> set) {
    auto index = std::make_shared<structIndex>();
    index->m_strName = u"IX";
    // All the indexes here share id 5, the id the filter text is stored under, yet only the one
    // with m_bHasFilter gets a where clause.
    index->m_nIndexId = 5;
    index->m_arrColumns = {{1, 0, 0}};
    set(*index);
    table.m_listIndexes.push_back(index);
  };
  // The flag is set, but the index is not unique, so OFF is written: SQL Server accepts
  // IGNORE_DUP_KEY=ON only for a unique index. The unique index below gets ON.
  addIndex([](auto& i) { i.m_bIgnoreDupKey = 1; });
  addIndex([](auto& i) { i.m_nFillFactor = 80; i.m_bPadIndex = 1; });
  addIndex([](auto& i) { i.m_bNoRowLocks = 1; });
  addIndex([](auto& i) { i.m_bNoRowLocks = 1; i.m_bNoPageLocks = 1; });
  addIndex([](auto& i) { i.m_bUnique = 1; i.m_bClustered = 1; i.m_bIgnoreDupKey = 1; i.m_bNoRecompute = 1; });
  addIndex([](auto& i) {
    // The third number marks an included column. Columns 4 and 3 go into INCLUDE in the order
    // listed, [C],[Doc], and stay out of the key, which is [A], [B] DESC.
    i.m_arrColumns = {{1, 0, 0}, {2, 1, 0}, {4, 0, 1}, {3, 0, 1}};
    i.m_nIncludedCount = 2;
    i.m_bHasFilter = 1;
  });
  StructValueText& filter = t.tool.m_pValueTexts.Append();
  filter.m_nObjectId = table.m_nObjectId;
  filter.m_nSubId = 5;
  filter.m_strText = u"([C]>(0))";
  addIndex([](auto& i) { i.m_arrColumns.clear(); });  // no columns: nothing sent
  auto unique = std::make_shared<structUniqueKey>();
  unique->m_strName = u"UQ";
  unique->m_arrColumns = {{1, 0, 0}, {2, 1, 0}};
  unique->m_bIgnoreDupKey = 1;
  unique->m_nFillFactor = 90;
  table.m_listUniqueKeys.push_back(unique);

  // Called directly, this sends no create table. The order is XML indexes, then the other indexes,
  // then the unique keys, each group in its list's order.
  t.tool.CreateKeysWithTable2005(table);
  EXPECT_EQ(Utf8Lines(t.server.statements),
            (std::vector<std::string>{
                "Create Primary xml index [PXML_Doc] on [dbo].[T]([Doc])",
                "Create xml index [SX_Value] on [dbo].[T]([Doc]) using xml index [PXML_Doc] for value",
                "Create xml index [SX_Path] on [dbo].[T]([Doc]) using xml index [PXML_Doc] for path",
                "create index [IX] on [dbo].[T] ([A])WITH (IGNORE_DUP_KEY=OFF)",
                "create index [IX] on [dbo].[T] ([A])WITH (FILLFACTOR = 80, PAD_INDEX = ON )",
                "create index [IX] on [dbo].[T] ([A])WITH ( ALLOW_ROW_LOCKS = OFF )",
                "create index [IX] on [dbo].[T] ([A])WITH ( ALLOW_PAGE_LOCKS  = OFF , ALLOW_ROW_LOCKS = OFF )",
                "create UNIQUE clustered index [IX] on [dbo].[T] ([A])WITH (IGNORE_DUP_KEY=ON,STATISTICS_NORECOMPUTE = ON)",
                "create index [IX] on [dbo].[T] ([A], [B] DESC)INCLUDE ([C],[Doc])   where ([C]>(0)) ",
                "ALTER TABLE [dbo].[T] ADD CONSTRAINT [UQ] UNIQUE nonclustered ([A], [B] DESC) WITH (IGNORE_DUP_KEY = "
                "ON, FILLFACTOR = 90)",
            }));
}

TEST(CreateTables2005, SchemaAndRoleStatements) {
  // Only user schemas and database roles ('R') are created; built-in schemas, fixed roles,
  // public and every kind of user are there already or are no roles.
  struct SchemaCase {
    const char16_t* name;
    const char16_t* statement;
  };
  // DBO in capitals is still the built-in schema, so the check ignores case. An empty statement
  // means that there is nothing to send, which is also the answer to an empty name.
  for (const SchemaCase& c : std::initializer_list<SchemaCase>{
           {u"Sales", u"Create Schema [Sales] Authorization [dbo]"},
           {u"a]b", u"Create Schema [a]]b] Authorization [dbo]"},
           {u"DBO", u""},
           {u"sys", u""},
           {u"INFORMATION_SCHEMA", u""},
           {u"db_owner", u""},
           {u"", u""},
       })
    EXPECT_EQ(SchemaStatement(c.name), c.statement) << text::Utf16ToUtf8(c.name);
  struct RoleCase {
    const char16_t* name;
    char16_t type;
    const char16_t* statement;
  };
  // The type decides before the name does: Reporting would be a good role name, but as type 'A' it
  // gets no statement. For type 'R' the fixed roles and PUBLIC are left out by name.
  for (const RoleCase& c : std::initializer_list<RoleCase>{
           {u"Auditors", u'R', u"CREATE ROLE [Auditors] AUTHORIZATION [dbo]"},
           {u"r]'", u'R', u"CREATE ROLE [r]]'] AUTHORIZATION [dbo]"},
           {u"PUBLIC", u'R', u""},
           {u"db_datareader", u'R', u""},
           {u"", u'R', u""},
           {u"dbo", u'S', u""},
           {u"DOMAIN\\user", u'U', u""},
           {u"NT AUTHORITY\\NETWORK SERVICE", u'U', u""},
           {u"DOMAIN\\Group", u'G', u""},
           {u"Reporting", u'A', u""},
       })
    EXPECT_EQ(RoleStatement(c.name, c.type), c.statement) << text::Utf16ToUtf8(c.name);

  // The schemas and principals of the real files: each is listed, none is sent (they hold
  // no user schema and no database role of their own); a script preview and a scan
  // without a destination send nothing.
  for (const char* fixture : {"v655-pubs.mdf", "v611-pubs-from539.mdf", "v869-dnn-from611.mdf", "v706-musicstore.mdf"}) {
    SCOPED_TRACE(fixture);
    SavedDatabase db(fixture);
    ASSERT_TRUE(db.read);
    // The sizes are taken before the writers run, because these add to the lists without emptying
    // them: n entries become 2n. A count taken afterwards could not show that each entry was
    // listed again.
    size_t schemas = db.tool.m_pSchemas.size();
    size_t roles = db.tool.m_pRoles.size();
    db.tool.WriteSchemaScripts();
    db.tool.WriteRoleScripts();
    EXPECT_EQ(db.tool.m_pSchemas.size(), 2 * schemas);
    EXPECT_EQ(db.tool.m_pRoles.size(), 2 * roles);
    EXPECT_EQ(db.server.statements, std::vector<std::u16string>());
    for (const StructTableInfo& table : db.tool.m_pTables) EXPECT_EQ(db.tool.GetSchemaName(table), u"dbo");
    // The destination is still connected here, so it is the preview flag under which the writers
    // must stay silent. The statements were empty before and have to remain so.
    db.app.m_bScriptPreview = 1;
    db.tool.WriteSchemaScripts();
    db.tool.WriteRoleScripts();
    EXPECT_TRUE(db.server.statements.empty());
  }
}

}  // namespace
