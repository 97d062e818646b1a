// The scripts of pubs' objects, in both on-disk layouts, against the script that created
// pubs: previews for the script pane and the statements a save sends.
#include <gtest/gtest.h>

#include "scripts/scripts_support.h"

namespace {

using namespace scripts_test;

struct PubsFixture {
  const char* file;
  const char16_t* schemaDot;  // how the tree names objects of the default schema
  const char* employee;       // the employee table as the save creates it
  // The 2000 file was made by an older pubs script: its three report procedures use
  // COMPUTE BY instead of ROLLUP, and it ran with QUOTED_IDENTIFIER off.
  bool olderReports;
  const char16_t* quotedIdentifier;
};

const PubsFixture kPubsFixtures[] = {{"v655-pubs.mdf", u"dbo.", "[dbo].[employee]", false, u" Set Quoted_identifier ON"},
                                     {"v539-pubs.mdf", u".", "employee", true, u" Set Quoted_identifier OFF"}};

struct PubsModule {
  const char16_t* name;
  const char* head;  // where its statement starts in the script
  ScriptKind kind;
};

// The text as `fixture` holds it: the script's statement, or for the older reports the
// head and a COMPUTE BY.
void ExpectPubsText(const PubsFixture& fixture, const std::u16string& text, const char* head) {
  std::string expected = PubsStatement(head);
  ASSERT_FALSE(expected.empty()) << head;
  std::string actual = Normalized(Utf8(text));
  if (fixture.olderReports && std::string(head).find("reptq") != std::string::npos) {
    EXPECT_EQ(actual.rfind(head, 0), 0u) << actual;
    EXPECT_NE(actual.find("\nCOMPUTE "), std::string::npos) << actual;
  } else {
    EXPECT_EQ(actual, expected) << head;
  }
}

const PubsModule kPubsModules[] = {
    {u"titleview", "CREATE VIEW titleview", SCRIPT_KIND_VIEWS},
    {u"byroyalty", "CREATE PROCEDURE byroyalty", SCRIPT_KIND_PROCEDURES},
    {u"reptq1", "CREATE PROCEDURE reptq1", SCRIPT_KIND_PROCEDURES},
    {u"reptq2", "CREATE PROCEDURE reptq2", SCRIPT_KIND_PROCEDURES},
    {u"reptq3", "CREATE PROCEDURE reptq3", SCRIPT_KIND_PROCEDURES},
    {u"employee_insupd", "CREATE TRIGGER employee_insupd", SCRIPT_KIND_TRIGGERS},
};

void RunWriter(CSqlRecoveryTool& tool, ScriptKind kind, ScriptMode mode) {
  switch (kind) {
    case SCRIPT_KIND_VIEWS: tool.WriteViewScripts(mode); break;
    case SCRIPT_KIND_PROCEDURES: tool.WriteProcedureScripts(mode); break;
    case SCRIPT_KIND_TRIGGERS: tool.WriteTriggerScripts(mode); break;
    default: FAIL() << "no writer for kind " << kind;
  }
}

TEST(PubsScripts, PreviewsShowTheTextsOfTheScript) {
  for (const PubsFixture& fixture : kPubsFixtures) {
    SCOPED_TRACE(fixture.file);
    ScriptDatabase db(fixture.file);
    ASSERT_TRUE(db.read);
    for (const PubsModule& module : kPubsModules) {
      std::u16string node = std::u16string(fixture.schemaDot) + module.name;
      std::u16string script = db.Preview([&] { RunWriter(db.tool, module.kind, SCRIPT_MODE_PREVIEW); }, node);
      ExpectPubsText(fixture, script, module.head);
      // Nothing went to the server and no file was made.
      EXPECT_TRUE(db.server.statements.empty());
      EXPECT_FALSE(db.FailedFileExists("Views.txt"));
    }
    // A node whose text names no object comes back as it went.
    EXPECT_EQ(db.Preview([&] { db.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW); }, u"dbo.noview"), u"dbo.noview");
    // Names are compared with their case.
    std::u16string upper = std::u16string(fixture.schemaDot) + u"TITLEVIEW";
    EXPECT_EQ(db.Preview([&] { db.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW); }, upper), upper);
  }
}

TEST(PubsScripts, SaveSendsEachObjectOnceAndTheTriggerAfterItsSettings) {
  for (const PubsFixture& fixture : kPubsFixtures) {
    SCOPED_TRACE(fixture.file);
    ScriptDatabase db(fixture.file);
    ASSERT_TRUE(db.read);
    db.tool.WriteViewScripts(SCRIPT_MODE_SAVE);
    db.tool.WriteProcedureScripts(SCRIPT_MODE_SAVE);
    db.tool.WriteTriggerScripts(SCRIPT_MODE_SAVE);
    const std::vector<std::u16string>& sent = db.server.statements;
    ASSERT_EQ(sent.size(), 8u);
    // The schema is dbo (or none): the texts go as stored.
    for (size_t i = 0; i < 5; ++i) ExpectPubsText(fixture, sent[i], kPubsModules[i].head);
    // The trigger's settings as it was created, then its text.
    EXPECT_EQ(sent[5], u"Set ANSI_NULLS ON");
    EXPECT_EQ(sent[6], fixture.quotedIdentifier);
    // The trigger goes on the table as the save created it, named whole where the
    // catalogue gives it a schema.
    std::string trigger = PubsStatement("CREATE TRIGGER employee_insupd");
    std::string target = "\nON employee\n";
    ASSERT_NE(trigger.find(target), std::string::npos);
    trigger.replace(trigger.find(target), target.size(), "\nON " + std::string(fixture.employee) + "\n");
    EXPECT_EQ(Normalized(Utf8(sent[7])), trigger);
    // Nothing was refused: the files exist and are empty.
    for (const char* file : {"Views.txt", "StoredProcedure.txt", "Triggers.txt"}) {
      EXPECT_TRUE(db.FailedFileExists(file)) << file;
      EXPECT_TRUE(db.FailedFile(file).empty()) << file;
    }
    EXPECT_EQ(db.events.taskFinished, 0);
  }
}

}  // namespace

namespace {

// The user types of pubs' script ("execute sp_addtype id ,'varchar(11)' ,'NOT NULL'" and
// the two after it), in each layout's form and row order.
TEST(PubsScripts, UserTypesOfTheScript) {
  struct Case {
    const char* file;
    std::vector<std::u16string> statements;
  };
  const Case cases[] = {
      // sysname, a system type with a user type's id, is in every database: not sent.
      {"v655-pubs.mdf",
       {u"EXEC sp_addtype N'id',N'varchar(11)',N'NOT NULL'", u"EXEC sp_addtype N'tid',N'varchar(6)',N'NOT NULL'",
        u"EXEC sp_addtype N'empid',N'char(9)',N'NOT NULL'"}},
      {"v539-pubs.mdf",
       {u"EXEC sp_addtype N'empid',N'char(9)',[NOT NULL];", u"EXEC sp_addtype N'id',N'varchar(11)',[NOT NULL];",
        u"EXEC sp_addtype N'tid',N'varchar(6)',[NOT NULL];"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScriptDatabase db(c.file);
    ASSERT_TRUE(db.read);
    auto writer = [&](ScriptMode mode) {
      if (db.app.m_bVersion2005)
        db.tool.WriteTypeScripts2005(mode);
      else
        db.tool.WriteTypeScripts2000(mode);
    };
    // The repair's call: no object named, only the list is filled.
    writer(SCRIPT_MODE_PREVIEW);
    EXPECT_TRUE(db.server.statements.empty());
    ASSERT_EQ(db.tool.m_pUserTypes.size(), c.statements.size());
    // A preview names the type without regard to case; the list does not grow.
    EXPECT_EQ(db.Preview([&] { writer(SCRIPT_MODE_PREVIEW); }, u"ID"), c.statements[c.file[1] == '6' ? 0 : 1]);
    writer(SCRIPT_MODE_SAVE);
    EXPECT_EQ(db.server.statements, c.statements);
    EXPECT_EQ(db.tool.m_pUserTypes.size(), c.statements.size());
    EXPECT_TRUE(db.FailedFile("DataTypes.txt").empty());
  }
}

// The CHECK clauses of pubs' CREATE TABLEs, as the server keeps them, collected into their
// tables; and the DEFAULT clauses added back to their columns.
TEST(PubsScripts, CheckConstraintsAndColumnDefaultsOfTheScript) {
  struct Case {
    const char* file;
    std::vector<std::u16string> checks;  // in table list order
    std::vector<std::u16string> defaults;
  };
  const Case cases[] = {
      {"v655-pubs.mdf",
       {u"ALTER TABLE [dbo].[authors] WITH CHECK ADD CONSTRAINT [CK__authors__au_id__7F60ED59] CHECK (([au_id] like "
        u"'[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]')) ",
        u"ALTER TABLE [dbo].[authors] WITH CHECK ADD CONSTRAINT [CK__authors__zip__014935CB] CHECK (([zip] like "
        u"'[0-9][0-9][0-9][0-9][0-9]')) ",
        u"ALTER TABLE [dbo].[publishers] WITH CHECK ADD CONSTRAINT [CK__publisher__pub_i__0425A276] CHECK "
        u"(([pub_id]='1756' OR [pub_id]='1622' OR [pub_id]='0877' OR [pub_id]='0736' OR [pub_id]='1389' OR [pub_id] "
        u"like '99[0-9][0-9]')) ",
        u"ALTER TABLE [dbo].[jobs] WITH CHECK ADD CONSTRAINT [CK__jobs__min_lvl__1CF15040] CHECK (([min_lvl]>=(10))) ",
        u"ALTER TABLE [dbo].[jobs] WITH CHECK ADD CONSTRAINT [CK__jobs__max_lvl__1DE57479] CHECK (([max_lvl]<=(250))) ",
        u"ALTER TABLE [dbo].[employee] WITH CHECK ADD CONSTRAINT [CK_emp_id] CHECK (([emp_id] like "
        u"'[A-Z][A-Z][A-Z][1-9][0-9][0-9][0-9][0-9][FM]' OR [emp_id] like '[A-Z]-[A-Z][1-9][0-9][0-9][0-9][0-9][FM]')) "},
       {u"ALTER TABLE [dbo].[authors] WITH NOCHECK ADD CONSTRAINT [DF__authors__phone__00551192] default ('UNKNOWN') "
        u"For [phone]",
        u"ALTER TABLE [dbo].[publishers] WITH NOCHECK ADD CONSTRAINT [DF__publisher__count__0519C6AF] default ('USA') "
        u"For [country]",
        u"ALTER TABLE [dbo].[titles] WITH NOCHECK ADD CONSTRAINT [DF__titles__type__07F6335A] default ('UNDECIDED') "
        u"For [type]",
        u"ALTER TABLE [dbo].[titles] WITH NOCHECK ADD CONSTRAINT [DF__titles__pubdate__09DE7BCC] default (getdate()) "
        u"For [pubdate]",
        u"ALTER TABLE [dbo].[jobs] WITH NOCHECK ADD CONSTRAINT [DF__jobs__job_desc__1BFD2C07] default ('New Position - "
        u"title not formalized yet') For [job_desc]",
        u"ALTER TABLE [dbo].[employee] WITH NOCHECK ADD CONSTRAINT [DF__employee__job_id__24927208] default ((1)) For "
        u"[job_id]",
        u"ALTER TABLE [dbo].[employee] WITH NOCHECK ADD CONSTRAINT [DF__employee__job_lv__267ABA7A] default ((10)) For "
        u"[job_lvl]",
        u"ALTER TABLE [dbo].[employee] WITH NOCHECK ADD CONSTRAINT [DF__employee__pub_id__276EDEB3] default ('9952') For "
        u"[pub_id]",
        u"ALTER TABLE [dbo].[employee] WITH NOCHECK ADD CONSTRAINT [DF__employee__hire_d__29572725] default (getdate()) "
        u"For [hire_date]"}},
      {"v539-pubs.mdf",
       {u"ALTER TABLE [jobs] WITH CHECK ADD CONSTRAINT [CK__jobs__min_lvl__1367E606] CHECK ( ([min_lvl] >= 10) )",
        u"ALTER TABLE [jobs] WITH CHECK ADD CONSTRAINT [CK__jobs__max_lvl__145C0A3F] CHECK ( ([max_lvl] <= 250) )",
        u"ALTER TABLE [employee] WITH CHECK ADD CONSTRAINT [CK_emp_id] CHECK ( ([emp_id] like "
        u"'[A-Z][A-Z][A-Z][1-9][0-9][0-9][0-9][0-9][FM]' or [emp_id] like '[A-Z]-[A-Z][1-9][0-9][0-9][0-9][0-9][FM]') )",
        u"ALTER TABLE [authors] WITH CHECK ADD CONSTRAINT [CK__authors__au_id__77BFCB91] CHECK ( ([au_id] like "
        u"'[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]') )",
        u"ALTER TABLE [authors] WITH CHECK ADD CONSTRAINT [CK__authors__zip__79A81403] CHECK ( ([zip] like "
        u"'[0-9][0-9][0-9][0-9][0-9]') )",
        u"ALTER TABLE [publishers] WITH CHECK ADD CONSTRAINT [CK__publisher__pub_i__7C8480AE] CHECK ( ([pub_id] = '1756' "
        u"or ([pub_id] = '1622' or ([pub_id] = '0877' or ([pub_id] = '0736' or [pub_id] = '1389'))) or [pub_id] like "
        u"'99[0-9][0-9]') )"},
       {u"ALTER TABLE [titles] WITH NOCHECK ADD CONSTRAINT [DF__titles__type__00551192] default ('UNDECIDED') For [type]",
        u"ALTER TABLE [titles] WITH NOCHECK ADD CONSTRAINT [DF__titles__pubdate__023D5A04] default (getdate()) For "
        u"[pubdate]",
        u"ALTER TABLE [jobs] WITH NOCHECK ADD CONSTRAINT [DF__jobs__job_desc__1273C1CD] default ('New Position - title "
        u"not formalized yet') For [job_desc]",
        u"ALTER TABLE [employee] WITH NOCHECK ADD CONSTRAINT [DF__employee__job_id__1B0907CE] default (1) For [job_id]",
        u"ALTER TABLE [employee] WITH NOCHECK ADD CONSTRAINT [DF__employee__job_lv__1CF15040] default (10) For [job_lvl]",
        u"ALTER TABLE [employee] WITH NOCHECK ADD CONSTRAINT [DF__employee__pub_id__1DE57479] default ('9952') For "
        u"[pub_id]",
        u"ALTER TABLE [employee] WITH NOCHECK ADD CONSTRAINT [DF__employee__hire_d__1FCDBCEB] default (getdate()) For "
        u"[hire_date]",
        u"ALTER TABLE [authors] WITH NOCHECK ADD CONSTRAINT [DF__authors__phone__78B3EFCA] default ('UNKNOWN') For "
        u"[phone]",
        u"ALTER TABLE [publishers] WITH NOCHECK ADD CONSTRAINT [DF__publisher__count__7D78A4E7] default ('USA') For "
        u"[country]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScriptDatabase db(c.file);
    ASSERT_TRUE(db.read);
    db.tool.BuildCheckConstraintScripts();
    EXPECT_EQ(db.app.m_bScriptPreview, 0u);
    std::vector<std::u16string> collected;
    for (const StructTableInfo& table : db.tool.m_pTables)
      collected.insert(collected.end(), table.m_arrCheckStatements.begin(), table.m_arrCheckStatements.end());
    EXPECT_EQ(collected, c.checks);
    EXPECT_TRUE(db.server.statements.empty());

    // The constraint's preview names it without regard to case; nothing more is collected.
    std::u16string preview = db.Preview([&] { db.tool.BuildCheckConstraintScripts(); }, u"ck_EMP_ID");
    EXPECT_NE(preview.find(u"ADD CONSTRAINT [CK_emp_id] CHECK"), std::u16string::npos) << Utf8(preview);
    EXPECT_EQ(db.app.m_bScriptPreview, 1u);
    size_t after = 0;
    for (const StructTableInfo& table : db.tool.m_pTables) after += table.m_arrCheckStatements.size();
    EXPECT_EQ(after, c.checks.size());

    db.tool.WriteColumnDefaultScripts(SCRIPT_MODE_SAVE);
    EXPECT_EQ(db.server.statements, c.defaults);
    EXPECT_TRUE(db.FailedFile("DefaultColumnData.txt").empty());
    // pubs has no free-standing default: the defaults writer sends nothing.
    db.server.statements.clear();
    db.tool.WriteDefaultScripts(SCRIPT_MODE_SAVE);
    EXPECT_TRUE(db.server.statements.empty());
  }
}

}  // namespace
