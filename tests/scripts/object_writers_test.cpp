// The object writers in save mode that no other test covers: functions and extended
// properties of real files; statistics, sequences, synonyms and bindings from catalogue
// records; and what the file of refused statements keeps.
#include <gtest/gtest.h>

#include "engine/scripts/script_run.h"
#include "scripts/scripts_support.h"
#include "server/server_support.h"

namespace {

using scripts_test::ReadUtf16File;
using scripts_test::Utf8;

constexpr char16_t kGo[] = u"\r\ngo\r\n\r\n";

// A catalogue built from records alone, with a recording destination and a scratch folder.
struct Records {
  Records() {
    tool.m_fnCreateConnection = server.Factory();
    tool.m_pConnection = tool.m_fnCreateConnection();
    tool.m_pConnection->Open({});
    tool.m_strOutputFolder = text::Utf8ToUtf16(folder.Path().string());
    app.m_bVersion2005 = 1;
    StructIdName& dbo = tool.AddSchema();
    dbo.m_nId = 1;
    dbo.m_strName = u"dbo";
    StructIdName& sales = tool.AddSchema();
    sales.m_nId = 5;
    sales.m_strName = u"Sa]les";
  }
  std::u16string Kept(const std::string& file) const { return ReadUtf16File(folder.Path() / file); }
  std::u16string Preview(void (CSqlRecoveryTool::*writer)(ScriptMode), const std::u16string& node) {
    app.m_strScriptObject = node;
    (tool.*writer)(SCRIPT_MODE_PREVIEW);
    std::u16string script = app.m_strScriptObject;
    app.m_strScriptObject.clear();
    return script;
  }

  testing_support::ScratchFolder folder;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  testing_support::RecordingServer server;
};

TEST(ObjectWriters, RefusalsAreKeptUnlessTheObjectIsThereAlready) {
  struct Case {
    const char16_t* error;
    scripts::Keep keep;
    bool kept;
  };
  const Case cases[] = {
      {u"There is already an object named 'v' in the database.", scripts::Keep::kUnlessExisting, false},
      {u"The type 't' already exists, or you do not have permission.", scripts::Keep::kUnlessExisting, false},
      {u"Incorrect syntax near 'x'.", scripts::Keep::kUnlessExisting, true},
      {u"There is already an object named 'v' in the database.", scripts::Keep::kAlways, true},
      {u"Incorrect syntax near 'x'.", scripts::Keep::kNever, false},
  };
  for (const Case& c : cases) {
    Records r;
    r.server.Refuse(u"refused", c.error);
    {
      scripts::ScriptRun run(r.tool, SCRIPT_MODE_SAVE, u"Kind.txt");
      run.Send(u"accepted one");
      run.Send(u"refused one", c.keep);
    }
    EXPECT_EQ(r.server.statements, (std::vector<std::u16string>{u"accepted one", u"refused one"}));
    EXPECT_EQ(r.Kept("Kind.txt"), c.kept ? u"refused one" + std::u16string(kGo) : u"") << Utf8(c.error);
  }
  // A preview creates no file; a save run creates its file even when nothing is refused.
  Records r;
  { scripts::ScriptRun run(r.tool, SCRIPT_MODE_PREVIEW, u"Preview.txt"); }
  { scripts::ScriptRun run(r.tool, SCRIPT_MODE_SAVE, u"Empty.txt"); }
  EXPECT_FALSE(std::filesystem::exists(r.folder.Path() / "Preview.txt"));
  EXPECT_TRUE(std::filesystem::exists(r.folder.Path() / "Empty.txt"));
}

TEST(ObjectWriters, StatisticsSequencesAndSynonymsFromTheirRecords) {
  Records r;
  StructTableInfo& table = r.tool.AddTable();
  table.m_strName = u"[Sa]]les].[Or]]ders]";
  table.m_nObjectId = 77;
  server_test::AddColumn(table, u"Id", 56);
  server_test::AddColumn(table, u"Re]gion", 231);
  StructIndexRow& stats = r.tool.AddIndexRow();
  stats.m_nObjectId = 77;
  stats.m_nIndexId = 3;
  stats.m_strName = u"st_Region";
  stats.m_bNoRecompute = 1;
  stats.m_bHasFilter = 1;
  for (uint32_t column : {2u, 1u}) {
    StructStatistics& s = r.tool.AddStatistics();
    s.m_nObjectId = 77;
    s.m_nStatsId = 3;
    s.m_nColumnId = column;
  }
  r.tool.m_pValueTexts.Append() = {77, 3, u"([Id]>(0))"};
  r.app.m_nStatisticsCount = 1;

  StructSequenceInfo& sequence = r.tool.AddSequence();
  sequence.m_strName = u"Next]Id";
  sequence.m_strSchema = u"Sa]les";
  sequence.m_nSchemaId = 5;
  sequence.m_nObjectId = 90;
  sequence.m_nStatus = 0x200;
  sequence.m_nIntProp = 50;
  StructSequenceValues& values = r.tool.AddSequenceValues();
  values.m_nObjectId = 90;
  values.m_nTypeId = 127;
  values.m_nStartValue = 1;
  values.m_nIncrement = 1;
  values.m_nMinValue = -9223372036854775807LL - 1;
  values.m_nMaxValue = 9223372036854775807LL;
  r.app.m_nSequenceCount = 1;

  StructSynonymInfo& synonym = r.tool.AddSynonym();
  synonym.m_strName = u"Cust";
  synonym.m_strSchema = u"dbo";
  synonym.m_nSchemaId = 1;
  synonym.m_nObjectId = 91;
  r.tool.AddSynonymTarget() = {91, u"[Other].dbo.[Custo]]mers]"};
  r.app.m_nSynonymCount = 1;

  const std::u16string statistics =
      u"Create Statistics [st_Region] on [Sa]]les].[Or]]ders] ([Re]]gion],[Id]) where ([Id]>(0)) WITH NORECOMPUTE";
  const std::u16string sequenceText =
      u"Create Sequence [Sa]]les].[Next]]Id] As Bigint Start With 1 Increment By 1 Minvalue -9223372036854775808 "
      u"Maxvalue 9223372036854775807 No Cycle Cache 50";
  const std::u16string synonymText = u"Create Synonym [dbo].[Cust] For [Other].[dbo].[Custo]]mers]";
  EXPECT_EQ(r.Preview(&CSqlRecoveryTool::WriteStatisticsScripts, u"ST_REGION"), statistics);
  EXPECT_EQ(r.Preview(&CSqlRecoveryTool::WriteSequenceScripts, u"Sa]les.Next]Id"), sequenceText);
  EXPECT_EQ(r.Preview(&CSqlRecoveryTool::WriteSynonymScripts, u"dbo.Cust"), synonymText);
  // Another node's text finds nothing and stays as it was.
  EXPECT_EQ(r.Preview(&CSqlRecoveryTool::WriteSynonymScripts, u"dbo.Other"), u"dbo.Other");
  EXPECT_TRUE(r.server.statements.empty()) << "a preview sends nothing";

  r.server.Refuse(u"Create Sequence", u"Incorrect syntax near 'Sequence'.");
  r.server.Refuse(u"Create Synonym", u"There is already an object named 'Cust' in the database.");
  r.tool.WriteStatisticsScripts(SCRIPT_MODE_SAVE);
  r.tool.WriteSequenceScripts(SCRIPT_MODE_SAVE);
  r.tool.WriteSynonymScripts(SCRIPT_MODE_SAVE);
  EXPECT_EQ(r.server.statements, (std::vector<std::u16string>{statistics, sequenceText, synonymText}));
  EXPECT_EQ(r.Kept("Statistics.txt"), u"");
  EXPECT_EQ(r.Kept("Sequence.txt"), sequenceText + kGo);
  EXPECT_EQ(r.Kept("Synonyms.txt"), u"");
}

TEST(ObjectWriters, BindingsOfDefaultsAndRulesToUserTypes) {
  Records r;
  StructDefaultInfo& def = r.tool.AddDefault();
  def.m_strName = u"zero'd";
  def.m_nObjectId = 10;
  StructRuleInfo& rule = r.tool.AddRule();
  rule.m_strName = u"positive";
  rule.m_nObjectId = 11;
  StructUserType& both = r.tool.AddUserType();
  both.m_strName = u"amount";
  both.m_nDefaultId = 10;
  both.m_nRuleId = 11;
  StructUserType& missing = r.tool.AddUserType();
  missing.m_strName = u"orphan";
  missing.m_nDefaultId = 99;  // no such default: no statement
  StructUserType& plain = r.tool.AddUserType();
  plain.m_strName = u"plain";
  r.server.Refuse(u"sp_bindrule", u"Incorrect syntax.");
  r.tool.ExecuteBindings();
  // Texts are Unicode literals; the procedures read their arguments as names, in brackets.
  EXPECT_EQ(r.server.statements, (std::vector<std::u16string>{u"EXEC sp_bindefault N'[zero''d]',N'[amount]'",
                                                               u"EXEC sp_bindrule N'[positive]',N'[amount]'"}));
  // Refused bindings are dropped: no file of their own.
  EXPECT_TRUE(std::filesystem::is_empty(r.folder.Path()));
}

// Functions qualify their head with a schema other than dbo; extended properties name
// their table and column. No fixture holds a user function (the diagram function is left
// out) or a property on a table, so both come from records.
TEST(ObjectWriters, FunctionsAndExtendedPropertiesFromTheirRecords) {
  Records r;
  for (auto [id, schema, name] : {std::tuple<uint32_t, const char16_t*, const char16_t*>{40, u"dbo", u"Total"},
                                  {41, u"Sa]les", u"Tax"}}) {
    StructNamedObject& function = r.tool.AddFunction();
    function.m_nObjectId = id;
    function.m_strSchema = schema;
    function.m_strName = name;
  }
  // The text in two pieces, stored in reverse order.
  r.tool.AddModuleText() = {40, 2, u"RETURNS int AS BEGIN RETURN 1 END"};
  r.tool.AddModuleText() = {40, 1, u"CREATE FUNCTION Total() "};
  r.tool.AddModuleText() = {41, 1, u"CREATE FUNCTION Tax() RETURNS int AS BEGIN RETURN 2 END"};
  r.app.m_nFunctionCount = 2;
  EXPECT_EQ(r.Preview(&CSqlRecoveryTool::WriteFunctionScripts, u"dbo.Total"),
            u"CREATE FUNCTION Total() RETURNS int AS BEGIN RETURN 1 END");

  StructTableInfo& table = r.tool.AddTable();
  table.m_strName = u"[dbo].[It's]";
  table.m_strDisplayName = u"dbo.It's";
  table.m_strSchema = u"dbo";
  table.m_nObjectId = 77;
  server_test::AddColumn(table, u"Na'me", 231);
  StructExtendedProperty& onColumn = r.tool.AddExtendedProperty();
  onColumn = {1, 77, 1, u"MS_Description", u"the customer''s name"};
  StructExtendedProperty& unknown = r.tool.AddExtendedProperty();
  unknown = {1, 12345, 0, u"MS_Description", u"of nothing the catalogue knows"};
  r.app.m_nExtendedPropertyCount = 2;

  r.server.Refuse(u"Tax", u"There is already an object named 'Tax' in the database.");
  r.server.Refuse(u"Total", u"Incorrect syntax near 'RETURNS'.");
  r.tool.WriteFunctionScripts(SCRIPT_MODE_SAVE);
  r.tool.WriteExtendedPropertyScripts(SCRIPT_MODE_SAVE);
  const std::u16string total = u"CREATE FUNCTION Total() RETURNS int AS BEGIN RETURN 1 END";
  ASSERT_EQ(r.server.statements.size(), 3u);
  EXPECT_EQ(r.server.statements[0], total);
  // The schema goes in, bracketed, just before the head's name.
  EXPECT_EQ(Utf8(r.server.statements[1]), "CREATE FUNCTION [Sa]]les].Tax() RETURNS int AS BEGIN RETURN 2 END");
  EXPECT_EQ(Utf8(r.server.statements[2]),
            "EXEC sys.sp_addextendedproperty @name=N'MS_Description',@value=N'the customer''s name',"
            "@level0type=N'SCHEMA',@level0name=N'dbo',@level1type=N'TABLE',@level1name=N'It''s',"
            "@level2type=N'COLUMN',@level2name=N'Na''me'");
  // Refused for its syntax: kept; refused as existing: not.
  EXPECT_EQ(r.Kept("User_Defined_Function.txt"), total + kGo);
  EXPECT_EQ(r.Kept("ExtendedProperty.txt"), u"");
}

// Procedures and functions of schemas whose names hold comment, bracket and line-break
// characters, with comments naming "procedure" or "function" before their heads: each is
// sent with the schema bracketed before its own name (a line break in it written out, as
// every statement writes it), one statement creating its own object in that schema;
// CREATE OR ALTER goes as a plain CREATE.
TEST(ObjectWriters, HeadsTakeTheirSchemaBracketedWhateverItHolds) {
  struct Head {
    const char16_t* schema;
    const char16_t* stored;
    const char16_t* sent;
  };
  const Head procedures[] = {
      {u"x*/;DROP TABLE t;/*", u"/* procedure of the month */\r\nCREATE PROCEDURE p AS SELECT 1",
       u"/* procedure of the month */\r\nCREATE PROCEDURE [x*/;DROP TABLE t;/*].p AS SELECT 1"},
      {u"a--b\r\nDROP TABLE t", u"-- the procedure p\r\nCREATE OR ALTER PROC p AS SELECT 'procedure '",
       u"-- the procedure p\r\nCREATE PROC [a--b_x000D__x000A_DROP TABLE t].p AS SELECT 'procedure '"},
      {u"a]b", u"CREATE PROCEDURE\r\n[p] @as int AS SELECT @as", u"CREATE PROCEDURE\r\n[a]]b].[p] @as int AS SELECT @as"},
  };
  const Head functions[] = {
      {u"x*/ DROP TABLE t /*", u"/* function ( */ CREATE FUNCTION f() RETURNS int AS BEGIN RETURN 1 END",
       u"/* function ( */ CREATE FUNCTION [x*/ DROP TABLE t /*].f() RETURNS int AS BEGIN RETURN 1 END"},
      {u"s\r\n--", u"-- function\r\nCREATE OR ALTER FUNCTION [f] (@a int) RETURNS int AS BEGIN RETURN @a END",
       u"-- function\r\nCREATE FUNCTION [s_x000D__x000A_--].[f] (@a int) RETURNS int AS BEGIN RETURN @a END"},
  };
  for (const Head& c : procedures) {
    Records r;
    StructNamedObject& procedure = r.tool.AddProcedure();
    procedure = {u"p", c.schema, 90};
    r.tool.AddModuleText() = {90, 1, c.stored};
    r.app.m_nProcedureCount = 1;
    r.tool.WriteProcedureScripts(SCRIPT_MODE_SAVE);
    ASSERT_EQ(r.server.statements.size(), 1u) << Utf8(c.stored);
    EXPECT_EQ(Utf8(r.server.statements[0]), Utf8(c.sent));
    EXPECT_TRUE(r.events.logLines.empty());
    // The preview shows the text as stored.
    EXPECT_EQ(r.Preview(&CSqlRecoveryTool::WriteProcedureScripts, std::u16string(c.schema) + u".p"), c.stored);
  }
  for (const Head& c : functions) {
    Records r;
    StructNamedObject& function = r.tool.AddFunction();
    function = {u"f", c.schema, 91};
    r.tool.AddModuleText() = {91, 1, c.stored};
    r.tool.WriteFunctionScripts(SCRIPT_MODE_SAVE);
    ASSERT_EQ(r.server.statements.size(), 1u) << Utf8(c.stored);
    EXPECT_EQ(Utf8(r.server.statements[0]), Utf8(c.sent));
  }
}

// On a live database a table whose name was taken is created as name_$$dup1: its
// statistics and properties go onto that table; those of a table the save did not create
// are not sent but logged and kept with the reason, as a column's binding is.
TEST(ObjectWriters, StatisticsPropertiesAndBindingsGoOntoTheTableTheSaveCreated) {
  Records r;
  for (auto [id, name] : {std::pair<uint32_t, const char16_t*>{77, u"Or'ders"}, {78, u"Kept"}}) {
    StructTableInfo& table = r.tool.AddTable();
    table.m_strName = u"[dbo].[" + std::u16string(name) + u"]";
    table.m_strDisplayName = u"dbo." + std::u16string(name);
    table.m_strSchema = u"dbo";
    table.m_nObjectId = id;
    server_test::AddColumn(table, u"Id", 56);
    StructIndexRow& stats = r.tool.AddIndexRow();
    stats.m_nObjectId = id;
    stats.m_nIndexId = 2;
    stats.m_strName = u"st_" + std::u16string(name);
    r.tool.AddStatistics() = {id, 2, 1, 1};
    r.tool.AddExtendedProperty() = {1, id, 1, u"MS_Description", u"the id"};
  }
  StructDefaultInfo& def = r.tool.AddDefault();
  def.m_strName = u"zero";
  def.m_nObjectId = 10;
  def.AddBinding() = {u"dbo.Kept", u"Id", 10, u"dbo"};
  r.app.m_nStatisticsCount = 2;
  r.app.m_nExtendedPropertyCount = 2;
  // Only Or'ders was chosen, and the live database held a table of its name.
  r.app.m_arrSaveTables = {u"dbo.Or'ders_$$dup1"};
  r.tool.WriteStatisticsScripts(SCRIPT_MODE_SAVE);
  r.tool.WriteExtendedPropertyScripts(SCRIPT_MODE_SAVE);
  r.tool.WriteColumnDefaultScripts(SCRIPT_MODE_SAVE);
  EXPECT_EQ(r.server.statements,
            (std::vector<std::u16string>{
                u"Create Statistics [st_Or'ders] on [dbo].[Or'ders_$$dup1] ([Id])",
                u"EXEC sys.sp_addextendedproperty @name=N'MS_Description',@value=N'the id',@level0type=N'SCHEMA',"
                u"@level0name=N'dbo',@level1type=N'TABLE',@level1name=N'Or''ders_$$dup1',@level2type=N'COLUMN',"
                u"@level2name=N'Id'"}));
  const std::u16string mark = u"-- Not sent to the server: ";
  EXPECT_EQ(r.Kept("Statistics.txt"), mark + u"this save did not create the table [dbo].[Kept]\r\n" +
                                          u"Create Statistics [st_Kept] on [dbo].[Kept] ([Id])" + kGo);
  EXPECT_EQ(r.Kept("ExtendedProperty.txt").rfind(mark + u"this save did not create the table [dbo].[Kept]\r\n", 0), 0u)
      << Utf8(r.Kept("ExtendedProperty.txt"));
  EXPECT_EQ(r.Kept("DefaultColumnData.txt"), mark + scripts::kTableNotCreated + u"\r\n" +
                                                 u"exec sp_bindefault N'[zero]',N'[dbo].[Kept].[Id]'" + kGo);
  std::string log;
  for (const std::u16string& line : r.events.logLines) log += Utf8(line) + "\n";
  EXPECT_EQ(log,
            "Statistics [st_Kept] not sent: this save did not create the table [dbo].[Kept].\n"
            "Extended property MS_Description not sent: this save did not create the table [dbo].[Kept].\n"
            "zero of dbo.Kept.Id not sent: the table was not created by this save.\n");
}

}  // namespace
