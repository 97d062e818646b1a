// CREATE TABLE in the 7.0/2000 dialect: the real 2000 pubs against its script, keys and
// indexes under Standard Saving, the column texts and the type arguments of sp_addtype.
#include <gtest/gtest.h>

#include "engine/values/quoting.h"
#include "server/server_support.h"

namespace {

using server_test::ExpectedStatements;
using server_test::SavedDatabase;
using server_test::Utf8;
using server_test::Utf8Lines;

// The statements are compared as one list in their order, so an added, missing or moved statement
// fails as well as a changed one. The file is not marked 2005, which sends CreateTables down the
// 7.0/2000 path.
TEST(CreateTables2000, PubsUnderStandardSavingMatchesItsScript) {
  SavedDatabase db("v539-pubs.mdf");
  ASSERT_TRUE(db.read);
  ASSERT_FALSE(db.app.m_bVersion2005);
  db.app.m_arrSaveTables = db.TableNames();
  EXPECT_EQ(db.tool.CreateTables(), 1);
  EXPECT_EQ(Utf8Lines(db.server.statements), ExpectedStatements("v539-pubs-create.sql"));
  EXPECT_EQ(db.app.m_nRecordCount, 11);
  EXPECT_EQ(db.events.steps, 11);
  EXPECT_EQ(db.app.m_bTableCreated, 1);
}

// Saving option 2 is what allows the retry. The same table goes out again with _$$dup1 on its own
// name and on its key's, because a constraint's name must be unique within its schema. The index
// keeps its name, which need only be unique within its table.
TEST(CreateTables2000, ATakenNameOnALiveDatabaseIsRetriedWithItsKeysAndIndexes) {
  SavedDatabase db("v539-pubs.mdf");
  ASSERT_TRUE(db.read);
  db.app.m_nSavingOption = 2;
  db.app.m_arrSaveTables = {u"AUTHORS"};
  db.server.Refuse(u"create table [authors] (", u"There is already an object named 'authors' in the database.");
  EXPECT_EQ(db.tool.CreateTables(), 1);
  ASSERT_EQ(db.server.statements.size(), 3u);
  EXPECT_EQ(db.server.statements[1].substr(0, 39), u"create table [authors_$$dup1] ([au_id] ");
  EXPECT_NE(db.server.statements[1].find(u"CONSTRAINT  [UPKCL_auidind_$$dup1] PRIMARY KEY"), std::u16string::npos);
  EXPECT_EQ(db.server.statements[2],
            u"Create nonclustered  index  [aunmind] on [authors_$$dup1] ([au_lname], [au_fname]) ");
  // The entry AUTHORS found the table authors, so case does not matter in the match. The suffix is
  // added to the entry as it was written, and the list then holds the name the table now has.
  EXPECT_EQ(db.app.m_arrSaveTables, std::vector<std::u16string>{u"AUTHORS_$$dup1"});
  EXPECT_EQ(db.app.m_bTableCreated, 1);
}

// Tables built in memory, without a database file. The connection records what CreateTables sends
// in server.statements. No version flag is set on app, which keeps the tool on the 7.0/2000 path.
// app and events are declared before tool because tool is constructed from them.
struct Tables2000 {
  Tables2000() {
    tool.m_fnCreateConnection = server.Factory();
    tool.m_pConnection = tool.m_fnCreateConnection();
    tool.m_pConnection->Open({});
  }
  // The quoted name goes into the statements; the plain one is what the entries of m_arrSaveTables
  // are matched with. A test therefore lists it's] where the statement says [it's]]].
  StructTableInfo& Table(const std::u16string& name) {
    StructTableInfo& table = tool.AddTable();
    table.m_strName = QuoteName(name);
    table.m_strDisplayName = name;
    return table;
  }
  // A plain column carries its type twice in m_nTypeInfo, in the low byte and from bit 16 up: int
  // (56) gives 0x00380038. A column of a user type has that type's number in the upper half
  // instead. Length 4 suits int; a test sets another where the length is written.
  StructColumnInfo& Column(StructTableInfo& table, const std::u16string& name, uint8_t type, uint8_t status = 0) {
    StructColumnInfo& column = server_test::AddColumn(table, name, type, status);
    column.m_nTypeInfo = type | (static_cast<uint32_t>(type) << 16);
    column.m_nOffset = 4;
    column.m_nLength = 4;
    return column;
  }
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  testing_support::RecordingServer server;
};

TEST(CreateTables2000, KeysUnresolvedColumnsAndQuotedNames) {
  Tables2000 t;
  StructTableInfo& named = t.Table(u"Orders");
  t.Column(named, u"Id", 56, 1);
  t.Column(named, u"LineNo", 56, 1);
  t.Column(named, u"a]b", 167).m_nLength = 50;
  named.m_strPkName2000 = u"PK_Orders";
  named.m_bPkClustered = 1;
  // Each pair is a column's number and whether it is descending. There is no column 7, so that
  // pair is dropped and the rest close up: [Id] ,[LineNo] DESC.
  named.m_arrPkColumns2000 = {{1, 0}, {7, 0}, {2, 1}};
  StructTableInfo& unnamed = t.Table(u"it's]");
  t.Column(unnamed, u"Id", 56, 1);
  unnamed.m_arrPkColumns2000 = {{1, 0}};
  StructTableInfo& lost = t.Table(u"Lost");
  t.Column(lost, u"Id", 56, 1);
  lost.m_strPkName2000 = u"PK_Lost";
  // The key's only column cannot be found, so the whole clause goes, name included; the server
  // would refuse a PRIMARY KEY with an empty column list, and the table with it.
  lost.m_arrPkColumns2000 = {{9, 0}};
  t.app.m_arrSaveTables = {u"orders", u"it's]", u"Lost", u"missing"};
  EXPECT_EQ(t.tool.CreateTables(), 1);
  EXPECT_EQ(Utf8Lines(t.server.statements),
            (std::vector<std::string>{
                "create table [Orders] ([Id] int NOT NULL,[LineNo] int NOT NULL,[a]]b] varchar(50) NULL,CONSTRAINT  "
                "[PK_Orders] PRIMARY KEY CLUSTERED ([Id] ,[LineNo] DESC));",
                // A key without a name is left to the server to name.
                "create table [it's]]] ([Id] int NOT NULL, PRIMARY KEY NONCLUSTERED ([Id] ));",
                "create table [Lost] ([Id] int NOT NULL)"}));
  EXPECT_EQ(t.events.steps, 3);

  // Fast Saving: no key clause.
  t.server.statements.clear();
  t.app.m_nSaveSpeed = 1;
  t.app.m_arrSaveTables = {u"Orders"};
  t.tool.CreateTables();
  EXPECT_EQ(t.server.statements,
            std::vector<std::u16string>{u"create table [Orders] ([Id] int NOT NULL,[LineNo] int NOT NULL,[a]]b] varchar(50) NULL)"});
}

TEST(CreateTables2000, UserTypesComputedColumnsAndIndexes) {
  Tables2000 t;
  StructTableInfo& table = t.Table(u"T");
  StructColumnInfo& typed = t.Column(table, u"Phone", 167, 1);
  typed.m_byUserType = 1;
  // This is 0x010101A7, and the user type's id below is 0x010100A7. They differ only in bits 8 to
  // 15, so the column is still written as [Phone]]] and not as varchar.
  typed.m_nTypeInfo = 167 | (0x01u << 8) | (257u << 16);  // status byte set: left out of the match
  StructUserType& phone = t.tool.AddUserType();
  phone.m_strName = u"Phone]";
  phone.m_nTypeId = 167 | (257u << 16);
  // A computed column without a definition in the file keeps its type.
  StructColumnInfo& computed = t.Column(table, u"Total", 56);
  computed.m_nOffset = 0;
  StructColumnInfo& variant = t.Column(table, u"V", 98);
  variant.m_nOffset = 0;
  // Each index starts with column 1 ascending and column 2 descending, and `set` changes what its
  // case needs. An empty std::function throws when called, hence the check for the case that
  // passes nullptr.
  auto addIndex = [&](uint32_t unique, uint32_t clustered, std::function<void(structIndex&)> set) {
    auto index = std::make_shared<structIndex>();
    index->m_strName = u"IX]";
    index->m_bUnique = unique;
    index->m_bClustered = clustered;
    index->m_arrColumns = {{1, 0, 0}, {2, 1, 0}};
    if (set) set(*index);
    table.m_listIndexes.push_back(index);
  };
  addIndex(0, 1, nullptr);
  addIndex(0, 0, [](auto& i) { i.m_bIgnoreDupKey = 1; i.m_nFillFactor = 70; i.m_bPadIndex = 1; i.m_bNoRecompute = 1; });
  addIndex(1, 1, [](auto& i) { i.m_bNoRecompute = 1; });
  // Column 9 does not exist and is left out; the index is still created, on [Phone] alone.
  addIndex(1, 0, [](auto& i) { i.m_nFillFactor = 50; i.m_arrColumns = {{9, 0, 0}, {1, 0, 0}}; });
  auto unique = std::make_shared<structUniqueKey>();
  unique->m_strName = u"UQ";
  unique->m_bClustered = 1;
  unique->m_nFillFactor = 80;
  unique->m_arrColumns = {{1, 1, 0}, {3, 0, 0}};
  table.m_listUniqueKeys.push_back(unique);
  t.app.m_arrSaveTables = {u"T"};
  t.tool.CreateTables();
  EXPECT_EQ(Utf8Lines(t.server.statements),
            (std::vector<std::string>{
                "create table [T] ([Phone] [Phone]]] NOT NULL,[Total] int NULL,[V] sql_variant NULL)",
                "Create clustered   index  [IX]]] on [T] ([Phone], [Total] DESC) ",
                "Create nonclustered  index  [IX]]] on [T] ([Phone], [Total] DESC) WITH IGNORE_DUP_KEY , FILLFACTOR = "
                "70, PAD_INDEX , STATISTICS_NORECOMPUTE ",
                "Create UNIQUE clustered  index  [IX]]] on [T] ([Phone], [Total] DESC) WITH STATISTICS_NORECOMPUTE ",
                "Create UNIQUE  nonclustered index  [IX]]] on [T] ([Phone]) WITH FILLFACTOR = 50",
                "ALTER TABLE [T] ADD CONSTRAINT [UQ] UNIQUE  clustered([Phone] DESC , [V]) WITH FILLFACTOR = 80",
            }));
}

TEST(CreateTableColumnText, TypeTextsOf70And2000Columns) {
  AppState app;
  CSqlRecoveryTool tool(app);
  struct Case {
    uint8_t type;
    uint8_t status;
    const char16_t* seed;
    const char16_t* increment;
    uint8_t precision, scale;
    uint16_t length;
    uint8_t rowGuidCol;
    uint32_t notForReplication;
    const char16_t* expected;
  };
  // Lengths are in bytes: nvarchar of 100 gives 50 characters, nchar of 7 gives 3. An identity
  // needs both seed and increment; the int with an empty increment is written plain, and its NOT
  // FOR REPLICATION goes too.
  const Case cases[] = {
      {56, 1, u"1", u"1", 0, 0, 4, 0, 1, u"int IDENTITY(1 ,1 )  NOT FOR REPLICATION  NOT NULL"},
      {48, 1, u"1", u"1", 0, 0, 1, 0, 1, u"tinyint IDENTITY(1 ,1 ) NOT FOR REPLICATION  NOT NULL"},
      {106, 0, u"100", u"5", 18, 2, 9, 0, 0, u"decimal(18,2) IDENTITY(100 ,5 ) NULL"},
      {56, 0, u"1", u"", 0, 0, 4, 0, 1, u"int NULL"},
      {231, 0, u"", u"", 0, 0, 100, 0, 0, u"nvarchar(50) NULL"},
      {239, 0, u"", u"", 0, 0, 7, 0, 0, u"nchar(3) NULL"},
      {167, 0, u"", u"", 0, 0, 10, 0, 0, u"varchar(10) NULL"},
      {175, 0, u"", u"", 0, 0, 10, 0, 0, u"char(10) collate Latin1_General_CI_AS NULL"},
      {35, 0, u"", u"", 0, 0, 16, 0, 0, u"text collate Latin1_General_CI_AS NULL"},
      {36, 1, u"", u"", 0, 0, 16, 1, 0, u"uniqueidentifier ROWGUIDCOL NOT NULL"},
      {241, 1, u"", u"", 0, 0, 0, 0, 0, u" NOT NULL"},
  };
  // The call takes the increment before the seed, while a case lists the seed first: seed 100 and
  // increment 5 must come out as IDENTITY(100 ,5 ).
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(tool.CreateTableColumnText(c.type, u"Latin1_General_CI_AS", c.status, c.increment, c.seed,
                                              c.precision, c.scale, c.length, c.rowGuidCol, c.notForReplication)),
              Utf8(c.expected));
  // 7.0 has no collations; a collation without a name writes none.
  EXPECT_EQ(tool.CreateTableColumnText(175, u"", 0, u"", u"", 0, 0, 10, 0, 0), u"char(10) NULL");
  // The flag works on the tool made earlier, so it may be set only after the checks that expect a
  // collation.
  app.m_bVersion70 = 1;
  EXPECT_EQ(tool.CreateTableColumnText(175, u"Latin1_General_CI_AS", 0, u"", u"", 0, 0, 10, 0, 0), u"char(10) NULL");
}

// The first argument picks one of two forms: 1 writes the nullability in brackets and ends with a
// semicolon, 2 writes it as an N'' string without one.
TEST(AddTypeArguments, BaseTypeAndNullability) {
  AppState app;
  CSqlRecoveryTool tool(app);
  EXPECT_EQ(tool.AddTypeArguments(1, 167, 0, 0, 20, 0, u"20"), u"N'varchar(20)',[NULL];");
  EXPECT_EQ(tool.AddTypeArguments(2, 231, 0, 0, 100, 1, u"100"), u"N'nvarchar(50)',N'NOT NULL'");
  EXPECT_EQ(tool.AddTypeArguments(1, 59, 0, 0, 4, 0, u"4"), u"[real],[NULL];");
  EXPECT_EQ(tool.AddTypeArguments(2, 59, 0, 0, 4, 0, u"4"), u"[real],N'NULL'");
  EXPECT_EQ(tool.AddTypeArguments(1, 62, 53, 0, 8, 0, u"8"), u"N'float',[NULL];");
  EXPECT_EQ(tool.AddTypeArguments(2, 62, 53, 0, 8, 0, u"8"), u"N'float(53,0)',N'NULL'");
  app.m_bVersion2005 = 1;
  EXPECT_EQ(tool.AddTypeArguments(2, 62, 53, 0, 8, 0, u"8"), u"N'float',N'NULL'");
  EXPECT_EQ(tool.AddTypeArguments(2, 40, 0, 0, 3, 0, u"3"), u"N'NULL'");
  EXPECT_EQ(tool.AddTypeArguments(1, 106, 18, 2, 9, 1, u"9"), u"N'decimal(18,2)',[NOT NULL];");
  // The text 999 does not reach the result: nchar is sized from the length in bytes, 20 / 2 = 10.
  EXPECT_EQ(tool.AddTypeArguments(1, 239, 0, 0, 20, 0, u"999"), u"N'nchar(10)',[NULL];");
  EXPECT_EQ(tool.AddTypeArguments(1, 189, 0, 0, 8, 1, u"8"), u"N'timestamp(8)',[NOT NULL];");
}

}  // namespace
