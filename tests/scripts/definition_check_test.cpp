// The checks a stored definition passes before it is sent: texts of real databases pass,
// texts that would end the expression or the CREATE and run statements of their own do not.
#include <gtest/gtest.h>

#include "engine/scripts/definition_check.h"
#include "platform/text.h"

namespace {

using scripts::ModuleKind;

struct Case {
  const char16_t* text;
  bool sent;
};

std::string Utf8(std::u16string_view s) { return text::Utf16ToUtf8(std::u16string(s)); }

TEST(DefinitionCheck, ADefaultCheckOrComputedTextIsOneExpression) {
  for (const Case& c : std::initializer_list<Case>{
           // As servers store them.
           {u"((0))", true},
           {u"(getdate())", true},
           {u"('New Position - title not formalized yet')", true},
           {u"(N'it''s')", true},
           {u"([au_id] like '[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]')", true},
           {u"([pub_id]='1756' OR [pub_id]='1622' OR ([pub_id] like '99[0-9][0-9]'))", true},
           {u"([qty]*[price])", true},
           {u" (newid()) \r\n", true},
           {u"([a]] ;b]>(0))", true},
           {u"(1 /* a (comment; */ + 2)", true},
           {u"(1 -- a line comment\n)", true},
           {u"0", true},
           {u"'plain'", true},
           // Crafted: the expression ends and statements follow.
           {u"('')For[job_desc];DROP DATABASE master--", false},
           {u"((1=1));DROP TABLE authors;ALTER TABLE x))", false},
           {u"(0) For [c] DROP TABLE authors", false},
           {u"(0) -- the rest of our statement", false},
           {u"(0; DROP TABLE authors)", false},
           {u"(0))", false},
           {u"((0)", false},
           {u"('unclosed)", false},
           {u"([unclosed)", false},
           {u"(0 /* unclosed", false},
           {u"DROP TABLE authors", false},
           {u"", false},
       })
    EXPECT_EQ(scripts::ExpressionProblem(c.text).empty(), c.sent) << Utf8(c.text);
}

TEST(DefinitionCheck, AModuleTextIsOneCreateOfItsKindNamingItsObject) {
  struct ModuleCase {
    ModuleKind kind;
    const char16_t* name;
    const char16_t* text;
    bool sent;
  };
  for (const ModuleCase& c : std::initializer_list<ModuleCase>{
           {ModuleKind::kView, u"titleview", u"\r\nCREATE VIEW titleview\r\nAS\r\nselect title from titles\r\n", true},
           {ModuleKind::kView, u"v", u"/* made by hand */ create view [dbo].[V] as select 1 as a;", true},
           {ModuleKind::kView, u"v", u"CREATE OR ALTER VIEW dbo.v AS SELECT ';' AS a", true},
           {ModuleKind::kProcedure, u"byroyalty", u"CREATE PROCEDURE byroyalty @percentage int\r\nAS\r\nselect 1; select 2",
            true},
           {ModuleKind::kProcedure, u"p", u"create proc \"p\" as begin drop table #t; end -- last line", true},
           {ModuleKind::kProcedure, u"p]x", u"CREATE PROCEDURE [dbo].[p]]x] AS SELECT 1", true},
           {ModuleKind::kFunction, u"f", u"CREATE FUNCTION [dbo].[f] (@a int) RETURNS int AS BEGIN RETURN @a; END", true},
           {ModuleKind::kTrigger, u"employee_insupd",
            u"CREATE TRIGGER employee_insupd\r\nON employee\r\nFOR insert, UPDATE\r\nAS\r\nbegin\r\nrollback transaction\r\nend",
            true},
           {ModuleKind::kDefault, u"d", u"CREATE DEFAULT d AS 0", true},
           {ModuleKind::kRule, u"r", u"create rule [r] as @v > 0", true},
           // Not a CREATE, another kind, another object, or more than one statement.
           {ModuleKind::kView, u"titleview", u"DROP TABLE [dbo].[authors]", false},
           {ModuleKind::kView, u"titleview", u"CREATE PROCEDURE titleview AS DROP TABLE authors", false},
           {ModuleKind::kView, u"titleview", u"CREATE VIEW other AS SELECT 1", false},
           {ModuleKind::kView, u"v", u"CREATE VIEW v AS SELECT 1; DROP TABLE authors", false},
           {ModuleKind::kView, u"v", u"CREATE VIEW v AS SELECT 'unclosed", false},
           {ModuleKind::kProcedure, u"p", u"CREATE PROCEDURE [p AS SELECT 1", false},
           {ModuleKind::kProcedure, u"p", u"ALTER PROCEDURE p AS SELECT 1", false},
           {ModuleKind::kFunction, u"f", u"CREATE PROCEDURE f AS SELECT 1", false},
           {ModuleKind::kTrigger, u"t", u"CREATE TRIGGER [dbo].[u] ON x FOR INSERT AS SELECT 1", false},
           {ModuleKind::kDefault, u"d", u"CREATE DEFAULT d AS 0;DROP DATABASE master", false},
           {ModuleKind::kRule, u"r", u"CREATE RULE r AS @v > 0 /* unclosed", false},
           {ModuleKind::kProcedure, u"p", u"", false},
       })
    EXPECT_EQ(scripts::ModuleTextProblem(c.text, c.kind, c.name).empty(), c.sent) << Utf8(c.text);
}

TEST(DefinitionCheck, ACheckStatementIsItsHeadOneExpressionAndItsDisableStatement) {
  const std::u16string table = u"[dbo].[authors]";
  for (const Case& c : std::initializer_list<Case>{
           {u"ALTER TABLE [dbo].[authors] WITH CHECK ADD CONSTRAINT [CK_a] CHECK ( ([au_id] like '[0-9]') )", true},
           {u"ALTER TABLE [dbo].[authors] WITH NOCHECK ADD CONSTRAINT [C]]K] CHECK NOT FOR REPLICATION (([a]>(0))) ", true},
           {u"ALTER TABLE [dbo].[authors] WITH CHECK ADD CONSTRAINT [CK] CHECK (([a]>(0))) ALTER TABLE  [dbo].[authors] "
            u"NOCHECK CONSTRAINT [CK] ",
            true},
           {u"ALTER TABLE [dbo].[authors] WITH CHECK ADD CONSTRAINT [CK] CHECK ( ((1=1));DROP TABLE authors;ALTER TABLE x)) )",
            false},
           {u"ALTER TABLE [dbo].[authors] WITH CHECK ADD CONSTRAINT [CK] CHECK ( (1=1)) DROP TABLE [authors] --  )", false},
           {u"ALTER TABLE [dbo].[authors] WITH CHECK ADD CONSTRAINT [CK] CHECK (([a]>(0))) ALTER TABLE [dbo].[titles] "
            u"NOCHECK CONSTRAINT [CK] ",
            false},
           // The source table's statement kept by another table (a twin's, before it had its own).
           {u"ALTER TABLE [dbo].[titles] WITH CHECK ADD CONSTRAINT [CK] CHECK (([a]>(0)))", false},
       })
    EXPECT_EQ(scripts::CheckStatementProblem(c.text, table).empty(), c.sent) << Utf8(c.text);
}

TEST(DefinitionCheck, TheScriptPaneShowsATextNotSentAsStoredUnderItsMark) {
  std::u16string script = scripts::NotSentScript(u"it is not a CREATE VIEW", u"DROP TABLE [dbo].[authors]");
  EXPECT_EQ(script, u"-- Not sent to the server: it is not a CREATE VIEW\r\nDROP TABLE [dbo].[authors]");
}

}  // namespace
