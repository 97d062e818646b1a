// The checks a stored definition passes before it is sent: texts of real databases pass,
// texts that would end the expression or the CREATE and run statements of their own do not.
#include <gtest/gtest.h>

#include <span>

#include "engine/scripts/definition_check.h"
#include "engine/scripts/object_statements.h"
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

// Every line of a text the check refused is a comment, whatever kept it from the server: run
// from a file, it runs nothing. A statement that passed the check but found no table stays
// as it stands, for the user to run.
TEST(DefinitionCheck, TheScriptPaneAndTheFilesShowATextNotSentAsCommentsUnderItsMark) {
  EXPECT_EQ(Utf8(scripts::NotSentScript(u"it is not a CREATE VIEW", u"DROP TABLE [dbo].[authors]")),
            "-- Not sent to the server: it is not a CREATE VIEW\r\n-- DROP TABLE [dbo].[authors]");
  EXPECT_EQ(Utf8(scripts::NotSentScript(u"text follows the expression",
                                        u"ALTER TABLE [t] WITH CHECK ADD CONSTRAINT [c] CHECK ((1=1)--\r)) DROP TABLE x\n"
                                        u"SELECT ((1\r\n)")),
            "-- Not sent to the server: text follows the expression\r\n"
            "-- ALTER TABLE [t] WITH CHECK ADD CONSTRAINT [c] CHECK ((1=1)--\r-- )) DROP TABLE x\n-- SELECT ((1\r\n-- )");
  EXPECT_EQ(Utf8(scripts::NotSentStatement(u"the table was not created by this save", u"exec sp_bindefault N'[d]',N'[t].[c]'")),
            "-- Not sent to the server: the table was not created by this save\r\nexec sp_bindefault N'[d]',N'[t].[c]'");
}

// The server ends a "--" comment at a carriage return too: what follows it on the same
// "line" as a line-feed reader sees it is code, and the check must see it so.
TEST(DefinitionCheck, ALineCommentEndsAtACarriageReturnAsTheServerEndsIt) {
  for (const Case& c : std::initializer_list<Case>{
           {u"(1 -- a comment\r\n)", true},
           {u"(1 -- a comment\r)", true},
           // One expression to a reader that ends comments at line feeds only.
           {u"((1)--\r)) DROP TABLE x SELECT ((1\n)", false},
           {u"(''--\r)For[job_desc]DELETE x SELECT 1[\n)", false},
           {u"((0)--\r)) PERSISTED, x AS (1\n)", false},
           {u"(0) --\r", true},
       })
    EXPECT_EQ(scripts::ExpressionProblem(c.text).empty(), c.sent) << Utf8(c.text);
  // The object's real name after a comment ended by a carriage return.
  EXPECT_EQ(Utf8(scripts::ModuleTextProblem(u"CREATE PROCEDURE --\rreptq9 AS DELETE x --\nbyroyalty AS SELECT 1",
                                            ModuleKind::kProcedure, u"byroyalty")),
            "it creates reptq9, not byroyalty");
  EXPECT_EQ(Utf8(scripts::ModuleTextProblem(u"CREATE VIEW --\rv2 AS SELECT 1 --\ntitleview AS SELECT 1",
                                            ModuleKind::kView, u"titleview")),
            "it creates v2, not titleview");
}

TEST(DefinitionCheck, ALineThatBatchToolsReadAsGoKeepsATextFromTheServer) {
  for (const Case& c : std::initializer_list<Case>{
           {u"CREATE PROCEDURE p AS\r\nSELECT 1\r\nGO\r\nDROP TABLE x", false},
           {u"CREATE PROCEDURE p AS\nSELECT 1\n  go 2\nDROP TABLE x", false},
           {u"CREATE PROCEDURE p AS\rSELECT 1\rGo\rDROP TABLE x", false},
           {u"CREATE PROCEDURE p AS\nSELECT 1\n\tGO -- end\nDROP TABLE x", false},
           // Batch tools split before the server reads: a comment or a literal is no shelter.
           {u"CREATE PROCEDURE p AS\nSELECT 1 /*\nGO\n*/", false},
           {u"CREATE PROCEDURE p AS\nSELECT '\nGO\n'", false},
           {u"CREATE PROCEDURE p AS\nGOTO done\ndone: SELECT 1\nSELECT go_on FROM t", true},
           {u"CREATE PROCEDURE p AS SELECT 'GO'", true},
       })
    EXPECT_EQ(scripts::ModuleTextProblem(c.text, ModuleKind::kProcedure, u"p").empty(), c.sent) << Utf8(c.text);
  EXPECT_FALSE(scripts::ExpressionProblem(u"('\nGO\nDROP TABLE x--')").empty());

  // Kept in a file or shown in the script pane, every line is a comment: run from the
  // file, nothing of it runs.
  std::u16string script = scripts::NotSentScript(scripts::kBatchSeparatorLine, u"CREATE PROCEDURE p AS\r\nSELECT 1\r\nGO\rDROP TABLE x\nSELECT 2");
  EXPECT_EQ(Utf8(script),
            "-- Not sent to the server: it holds a line that batch tools read as GO\r\n"
            "-- CREATE PROCEDURE p AS\r\n-- SELECT 1\r\n-- GO\r-- DROP TABLE x\n-- SELECT 2");
  // A reason that quotes a name holding a line break does not end the mark's comment.
  EXPECT_EQ(Utf8(scripts::NotSentScript(u"it creates a\r\nDROP TABLE x, not p", u"CREATE PROCEDURE [a\r\nDROP TABLE x] AS SELECT 1")),
            "-- Not sent to the server: it creates a\r\n-- DROP TABLE x, not p\r\n-- CREATE PROCEDURE [a\r\n-- DROP TABLE x] AS SELECT 1");
}

// Batch tools of the sqlcmd kind run a line that starts, after blanks, with !! or with one of
// their commands as a command of theirs, whatever quotes, brackets or comments surround it.
TEST(DefinitionCheck, ALineThatBatchToolsReadAsACommandKeepsATextFromTheServer) {
  struct LineCase {
    const char16_t* text;
    std::u16string_view problem;  // empty: sent
  };
  const std::u16string_view command = scripts::kBatchCommandLine;
  for (const LineCase& c : std::initializer_list<LineCase>{
           {u"CREATE PROCEDURE p AS SELECT 1 [\r\n!! rm -rf /tmp/x\r\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n  !!del x\n]", command},
           {u"CREATE PROCEDURE p AS SELECT '\r:r /etc/passwd\r'", command},
           {u"CREATE PROCEDURE p AS /*\n:setvar x 1\n*/ SELECT 1", command},
           {u"CREATE PROCEDURE p AS SELECT 1 \"\r\n:OUT /tmp/x\r\n\"", command},
           {u"CREATE PROCEDURE p AS SELECT 1 --\n\t:error stdout", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:connect other\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:on error ignore\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:exit(SELECT 1)\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\nexit(SELECT 1)\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n QUIT\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\nreset\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n: r x\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:Quit\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:ED\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:list\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:serverlist\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:perftrace stdout\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:help\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:xml on\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n:reset\n]", command},
           {u"CREATE PROCEDURE p AS SELECT 1 [\r\nGO 3\r\n]", scripts::kBatchSeparatorLine},
           // T-SQL that only looks alike: not at a line start, or another word.
           {u"CREATE PROCEDURE p AS SELECT 1 -- !! not a command\nSELECT ':r x'", u""},
           {u"CREATE PROCEDURE p AS\nSELECT * FROM ::fn_helpcollations()", u""},
           {u"CREATE PROCEDURE p AS\ndone: SELECT 1\nSELECT edition, resets, exited, quits FROM t", u""},
           {u"CREATE PROCEDURE p AS SELECT 1 [\n! x\n]", u""},
       })
    EXPECT_EQ(Utf8(scripts::ModuleTextProblem(c.text, ModuleKind::kProcedure, u"p")), Utf8(c.problem)) << Utf8(c.text);
  EXPECT_EQ(Utf8(scripts::ExpressionProblem(u"('\n!! x\n')")), Utf8(command));
  EXPECT_EQ(Utf8(scripts::ModuleTextProblem(u"CREATE VIEW v AS SELECT 1 [\r:setvar x y\r]", ModuleKind::kView, u"v")),
            Utf8(command));
}

// Read to fail safe, as batch tools of the sqlcmd kind (sqlcmd, osql, go-sqlcmd) may read
// a line: after blanks of any kind, a colon is a command whatever follows it, save the "::"
// of the old function call syntax; so are !! with or without a colon, GO, and the commands
// the tools take without a colon as whole words. Each form is met after every kind of line
// break, inside a bracketed name, a literal, a quoted name and a comment, in a module text
// and in an expression; kept as comments, none is a batch tool's line any more. The T-SQL
// that only looks alike is sent.
TEST(DefinitionCheck, EveryLineFormThatBatchToolsRunKeepsATextFromTheServer) {
  using scripts::BatchLine;
  struct LineForm {
    const char16_t* line;
    BatchLine kind;
  };
  const LineForm forms[] = {
      // Shell commands.
      {u":!! touch x", BatchLine::kCommand},
      {u": !! touch x", BatchLine::kCommand},
      {u"\t:!! touch x", BatchLine::kCommand},
      {u":!!touch x", BatchLine::kCommand},
      {u":\t!!x", BatchLine::kCommand},
      {u"!!touch x", BatchLine::kCommand},
      {u"  !! touch x", BatchLine::kCommand},
      {u"\u3000!! touch x", BatchLine::kCommand},
      {u"\uFEFF:!! touch x", BatchLine::kCommand},
      // Any colon first.
      {u":listvar", BatchLine::kCommand},
      {u":LISTVAR x", BatchLine::kCommand},
      {u":list", BatchLine::kCommand},
      {u":rx", BatchLine::kCommand},
      {u": r x", BatchLine::kCommand},
      {u":setvar a b", BatchLine::kCommand},
      {u":unknown", BatchLine::kCommand},
      {u":", BatchLine::kCommand},
      {u" :", BatchLine::kCommand},
      {u"\u00A0:r x", BatchLine::kCommand},
      // The commands taken without a colon.
      {u"ON ERROR exit", BatchLine::kCommand},
      {u"on error ignore", BatchLine::kCommand},
      {u"ON   ERROR exit", BatchLine::kCommand},
      {u"ON\tERROR exit", BatchLine::kCommand},
      {u"\tOn Error", BatchLine::kCommand},
      {u"ON\u3000ERROR\u00A0exit", BatchLine::kCommand},
      {u"EXIT", BatchLine::kCommand},
      {u"exit(SELECT 1)", BatchLine::kCommand},
      {u"EXIT (SELECT 1)", BatchLine::kCommand},
      {u"QUIT", BatchLine::kCommand},
      {u"\u2003quit now", BatchLine::kCommand},
      {u"RESET", BatchLine::kCommand},
      {u"ED", BatchLine::kCommand},
      {u"ed\u3000x", BatchLine::kCommand},
      {u"GO", BatchLine::kGo},
      {u"go 3", BatchLine::kGo},
      {u"\tGO -- end", BatchLine::kGo},
      {u"\u2003GO\u00A0", BatchLine::kGo},
      // Control and format characters are blanks; so is a comment after the word, and what
      // follows a blank after GO does not make it T-SQL.
      {u"\x1C:!! touch x", BatchLine::kCommand},
      {u"\x1D!! touch x", BatchLine::kCommand},
      {u"\x1E:r x", BatchLine::kCommand},
      {u"\x1F:!! touch x", BatchLine::kCommand},
      {u"\u180E:!! touch x", BatchLine::kCommand},
      {u"\u200B\u200F\u2060\u00AD!!touch x", BatchLine::kCommand},
      {u"\x01\x7F\u0080\u009F:!! touch x", BatchLine::kCommand},
      {u"\U000E0001:!! touch x", BatchLine::kCommand},
      {u"\u200Bgo", BatchLine::kGo},
      {u"GO\u200B", BatchLine::kGo},
      {u"GO\x1Cx", BatchLine::kGo},
      {u"GO x", BatchLine::kGo},
      {u"GO--x", BatchLine::kGo},
      {u"go/* x */", BatchLine::kGo},
      {u"ED\u200Ex", BatchLine::kCommand},
      {u"ON\u200BERROR", BatchLine::kCommand},
      {u"ON Error\u2060.au_id", BatchLine::kCommand},
      {u"quit--x", BatchLine::kCommand},
      {u"EXIT(", BatchLine::kCommand},
      {u"Exit\uFEFF(SELECT 1)", BatchLine::kCommand},
      // Letters folded as go-sqlcmd folds them (Unicode's simple case folding): the long s
      // is an s to it.
      {u"RE\u017FET", BatchLine::kCommand},
      {u"re\u017Fet -- x", BatchLine::kCommand},
      // T-SQL.
      {u"::fn_helpcollations()", BatchLine::kNone},
      {u"\t ::fn_helpcollations()", BatchLine::kNone},
      {u"EDUCATION, x", BatchLine::kNone},
      {u"EDIT", BatchLine::kNone},
      {u"ON error_log.id = t.id", BatchLine::kNone},
      {u"ON errors.id = t.id", BatchLine::kNone},
      {u"ONERROR", BatchLine::kNone},
      {u"ON x.error = 1", BatchLine::kNone},
      {u"ON", BatchLine::kNone},
      {u"exited, EXIT_DATE, resets, quits", BatchLine::kNone},
      {u"GOTO x", BatchLine::kNone},
      {u"go_on", BatchLine::kNone},
      // The words before a character that is neither a blank nor a comment's start: columns
      // of tables aliased so.
      {u"ed.au_id", BatchLine::kNone},
      {u"go.au_id", BatchLine::kNone},
      {u"quit.au_id", BatchLine::kNone},
      {u"reset.au_id, x", BatchLine::kNone},
      {u"exit.au_id", BatchLine::kNone},
      {u"ON Error.au_id = a.au_id", BatchLine::kNone},
      {u"on\terror.au_id", BatchLine::kNone},
      {u"ED(1)", BatchLine::kNone},
      {u"quit(1)", BatchLine::kNone},
      {u"go,x", BatchLine::kNone},
      {u"go-x", BatchLine::kNone},
      {u"ED=1", BatchLine::kNone},
      {u"\u200Bgo.au_id", BatchLine::kNone},
      {u"! x", BatchLine::kNone},
      {u"x :!! y", BatchLine::kNone},
      {u"x !! y", BatchLine::kNone},
      // No other letter folds to one of their words' letters: the dotted and dotless I fold
      // to i only in the Turkic foldings; the Kelvin sign is a k, in none of their words.
      {u"QU\u0130T", BatchLine::kNone},
      {u"qu\u0131t", BatchLine::kNone},
      {u"EX\u0130T(SELECT 1)", BatchLine::kNone},
      {u"\u212A", BatchLine::kNone},
      {u"\u017Feton", BatchLine::kNone},
  };
  const std::u16string_view breaks[] = {u"\r\n", u"\n", u"\r", u"\u0085", u"\u2028", u"\u2029"};
  const std::pair<std::u16string_view, std::u16string_view> shelters[] = {
      {u"[x", u"]"}, {u"'", u"'"}, {u"N'", u"'"}, {u"\"", u"\""}, {u"/*", u"*/ 1"}};
  for (const LineForm& form : forms) {
    const std::u16string line = form.line;
    std::u16string_view problem = form.kind == BatchLine::kCommand ? scripts::kBatchCommandLine
                                  : form.kind == BatchLine::kGo    ? scripts::kBatchSeparatorLine
                                                                   : std::u16string_view();
    EXPECT_EQ(scripts::FirstBatchToolLine(line), form.kind) << Utf8(line);
    for (std::u16string_view lineBreak : breaks) {
      const std::u16string br(lineBreak);
      // The last line, with no break after it.
      EXPECT_EQ(scripts::FirstBatchToolLine(u"SELECT 1" + br + line), form.kind) << Utf8(line);
      for (const auto& [open, close] : shelters) {
        const std::u16string held = std::u16string(open) + br + line + br + std::u16string(close);
        const std::u16string module = u"CREATE PROCEDURE p AS SELECT 1 AS " + held;
        SCOPED_TRACE(Utf8(module));
        EXPECT_EQ(Utf8(scripts::ModuleTextProblem(module, ModuleKind::kProcedure, u"p")), Utf8(problem));
        EXPECT_EQ(Utf8(scripts::ExpressionProblem(u"(" + held + u")")), Utf8(problem));
        if (problem.empty()) continue;
        // Kept as comments: no line of it is a batch tool's.
        EXPECT_EQ(scripts::FirstBatchToolLine(scripts::NotSentScript(problem, module)), BatchLine::kNone);
      }
    }
  }
}

// Where the rule skips blanks (before the line's first word or !!, after a word, between ON
// and ERROR) every blank counts: spaces, and, failing safe, every control and format
// character, one beyond the first plane too. Letters, marks and other characters do not:
// before a colon they make the line T-SQL, after a word they continue or end it as T-SQL.
TEST(DefinitionCheck, EveryKindOfBlankCountsWhereTheRuleSkipsBlanks) {
  using scripts::BatchLine;
  const std::u16string_view blanks[] = {
      u" ", u"\t", u"\v", u"\f", u"\x1C", u"\x1D", u"\x1E", u"\x1F", u"\x01", u"\x7F", u"\u0080", u"\u009F",
      u"\u00A0", u"\u00AD", u"\u0600", u"\u061C", u"\u06DD", u"\u070F", u"\u1680", u"\u180E", u"\u2000", u"\u200A",
      u"\u200B", u"\u200C", u"\u200D", u"\u200E", u"\u200F", u"\u202A", u"\u202E", u"\u202F", u"\u205F", u"\u2060",
      u"\u2064", u"\u2066", u"\u206F", u"\u3000", u"\uFEFF", u"\uFFF9", u"\uFFFB", u"\U000110BD", u"\U0001D173",
      u"\U000E0001", u"\U000E007F"};
  const std::u16string_view others[] = {u"a", u"_", u"\u00E9", u"\u0D0A", u"\u034F", u"\uFE0F", u"\u3164", u"\U0001F600"};
  struct Template {
    const char16_t* line;  // B stands for the character tried
    BatchLine withBlank;
    BatchLine withOther;
  };
  const Template templates[] = {
      {u"B:!! touch x", BatchLine::kCommand, BatchLine::kNone},
      {u"BB!! touch x", BatchLine::kCommand, BatchLine::kNone},
      {u"B:r x", BatchLine::kCommand, BatchLine::kNone},
      {u"BGO", BatchLine::kGo, BatchLine::kNone},
      {u"GOB", BatchLine::kGo, BatchLine::kNone},
      {u"GOB5", BatchLine::kGo, BatchLine::kNone},
      {u"EDBx", BatchLine::kCommand, BatchLine::kNone},
      {u"quitB", BatchLine::kCommand, BatchLine::kNone},
      {u"RESETB1", BatchLine::kCommand, BatchLine::kNone},
      {u"EXITB(SELECT 1)", BatchLine::kCommand, BatchLine::kNone},
      {u"ONBERROR", BatchLine::kCommand, BatchLine::kNone},
      {u"onBerrorBignore", BatchLine::kCommand, BatchLine::kNone},
      {u"ON ErrorB.au_id", BatchLine::kCommand, BatchLine::kNone},
  };
  const std::u16string_view breaks[] = {u"\r\n", u"\n", u"\r", u"\u0085", u"\u2028", u"\u2029"};
  for (const Template& t : templates)
    for (bool blank : {true, false})
      for (std::u16string_view c : blank ? std::span<const std::u16string_view>(blanks) : std::span<const std::u16string_view>(others)) {
        std::u16string line = t.line;
        for (size_t at = line.find(u'B'); at != std::u16string::npos; at = line.find(u'B', at + c.size()))
          line.replace(at, 1, c);
        const BatchLine kind = blank ? t.withBlank : t.withOther;
        EXPECT_EQ(scripts::FirstBatchToolLine(line), kind) << Utf8(line);
        for (std::u16string_view lineBreak : breaks)
          EXPECT_EQ(scripts::FirstBatchToolLine(u"SELECT 1" + std::u16string(lineBreak) + line + u"\r\nSELECT 2"), kind)
              << Utf8(line);
      }
}

// name;N makes the procedure a member of the group of that name: sent only for an object
// the catalogue holds as a group's member.
TEST(DefinitionCheck, ANumberedHeadIsSentOnlyForANumberedProcedure) {
  for (const char16_t* text : {u"CREATE PROCEDURE byroyalty;2 AS SELECT 1", u"create proc [dbo].[byroyalty] ; 3 as select 1",
                               u"CREATE OR ALTER PROCEDURE byroyalty;1 AS SELECT 1"}) {
    EXPECT_EQ(Utf8(scripts::ModuleTextProblem(text, ModuleKind::kProcedure, u"byroyalty")).rfind("its head numbers it", 0),
              0u)
        << Utf8(text);
    EXPECT_EQ(Utf8(scripts::ModuleTextProblem(text, ModuleKind::kProcedure, u"byroyalty", true)), "") << Utf8(text);
  }
  EXPECT_EQ(Utf8(scripts::ModuleTextProblem(u"CREATE PROCEDURE byroyalty AS SELECT 1;", ModuleKind::kProcedure, u"byroyalty")),
            "");
}

// The schema a head gives must be the catalogue's: the rewrite puts it there, and the
// check says what else a head may give.
TEST(DefinitionCheck, AHeadNamesItsObjectInTheCataloguesSchema) {
  struct SchemaCase {
    const char16_t* schema;
    const char16_t* stored;
    const char16_t* sent;
  };
  for (const SchemaCase& c : std::initializer_list<SchemaCase>{
           {u"dbo", u"CREATE PROC [guest].[byroyalty] AS SELECT 1", u"CREATE PROC [dbo].[byroyalty] AS SELECT 1"},
           {u"dbo", u"CREATE PROC DBO.byroyalty AS SELECT 1", u"CREATE PROC DBO.byroyalty AS SELECT 1"},
           {u"", u"CREATE PROC [guest].[byroyalty] AS SELECT 1", u"CREATE PROC [byroyalty] AS SELECT 1"},
           {u"", u"CREATE PROCEDURE dbo.byroyalty AS SELECT 1", u"CREATE PROCEDURE dbo.byroyalty AS SELECT 1"},
           {u"sales", u"CREATE PROCEDURE srv.db.dbo.byroyalty AS SELECT 1", u"CREATE PROCEDURE [sales].[byroyalty] AS SELECT 1"},
           {u"sales", u"CREATE PROCEDURE db..byroyalty AS SELECT 1", u"CREATE PROCEDURE db..byroyalty AS SELECT 1"},
           {u"sales", u"CREATE PROCEDURE /* x */ Sales . byroyalty AS SELECT 1",
            u"CREATE PROCEDURE /* x */ Sales . byroyalty AS SELECT 1"},
       }) {
    std::u16string sent = scripts::QualifyProcedureHead(c.stored, c.schema);
    EXPECT_EQ(Utf8(sent), Utf8(c.sent)) << Utf8(c.stored);
    EXPECT_EQ(Utf8(scripts::HeadSchemaProblem(sent, c.schema)), "") << Utf8(sent);
  }
  EXPECT_EQ(Utf8(scripts::QualifyFunctionHead(u"CREATE FUNCTION guest.f() RETURNS int AS BEGIN RETURN 1 END", u"dbo")),
            "CREATE FUNCTION [dbo].[f]() RETURNS int AS BEGIN RETURN 1 END");
  // Views, defaults and rules the same way; a rule's record gives no schema.
  for (const SchemaCase& c : std::initializer_list<SchemaCase>{
           {u"dbo", u"CREATE VIEW [guest].[titleview] AS SELECT 1 a", u"CREATE VIEW [dbo].[titleview] AS SELECT 1 a"},
           {u"", u"CREATE VIEW [guest].[titleview] AS SELECT 1 a", u"CREATE VIEW [titleview] AS SELECT 1 a"},
           {u"sales", u"CREATE VIEW titleview AS SELECT 1 a", u"CREATE VIEW [sales].titleview AS SELECT 1 a"},
           {u"dbo", u"CREATE VIEW dbo.titleview AS SELECT 1 a", u"CREATE VIEW dbo.titleview AS SELECT 1 a"},
           {u"sales", u"CREATE VIEW db.dbo.titleview AS SELECT 1 a", u"CREATE VIEW [sales].[titleview] AS SELECT 1 a"},
       }) {
    std::u16string sent = scripts::QualifyViewHead(c.stored, c.schema);
    EXPECT_EQ(Utf8(sent), Utf8(c.sent)) << Utf8(c.stored);
    EXPECT_EQ(Utf8(scripts::HeadSchemaProblem(sent, c.schema)), "") << Utf8(sent);
    EXPECT_EQ(Utf8(scripts::ModuleTextProblem(sent, ModuleKind::kView, u"titleview")), "") << Utf8(sent);
  }
  EXPECT_EQ(Utf8(scripts::QualifyDefaultHead(u"CREATE DEFAULT guest.d AS 0", u"dbo")), "CREATE DEFAULT [dbo].[d] AS 0");
  EXPECT_EQ(Utf8(scripts::QualifyDefaultHead(u"CREATE DEFAULT [guest].[d] AS 0", u"")), "CREATE DEFAULT [d] AS 0");
  EXPECT_EQ(Utf8(scripts::QualifyDefaultHead(u"CREATE DEFAULT d AS 0", u"sales")), "CREATE DEFAULT [sales].d AS 0");
  EXPECT_EQ(Utf8(scripts::QualifyRuleHead(u"CREATE RULE [guest].[r] AS @v > 0")), "CREATE RULE [r] AS @v > 0");
  EXPECT_EQ(Utf8(scripts::QualifyRuleHead(u"create rule dbo.r as @v > 0")), "create rule dbo.r as @v > 0");
  EXPECT_EQ(Utf8(scripts::QualifyRuleHead(u"CREATE RULE r AS @v > 0")), "CREATE RULE r AS @v > 0");
  // Another kind's head is left alone.
  EXPECT_EQ(Utf8(scripts::QualifyRuleHead(u"CREATE VIEW [guest].[r] AS SELECT 1")), "CREATE VIEW [guest].[r] AS SELECT 1");
  EXPECT_EQ(Utf8(scripts::HeadSchemaProblem(u"CREATE VIEW [guest].[titleview] AS SELECT 1", u"dbo")),
            "its head puts it in schema guest, not in dbo");
  EXPECT_EQ(Utf8(scripts::HeadSchemaProblem(u"CREATE PROC [guest].[byroyalty] AS SELECT 1", u"dbo")),
            "its head puts it in schema guest, not in dbo");
  EXPECT_EQ(Utf8(scripts::HeadSchemaProblem(u"CREATE PROC [guest].[byroyalty] AS SELECT 1", u"")),
            "its head puts it in schema guest, not in dbo");
  EXPECT_EQ(Utf8(scripts::HeadSchemaProblem(u"CREATE PROC db.dbo.byroyalty AS SELECT 1", u"dbo")),
            "its head names a database or server: db.dbo.byroyalty");
}

TEST(DefinitionCheck, AViewDefaultOrRuleHoldsOneStatementWithOrWithoutASeparator) {
  struct OneCase {
    ModuleKind kind;
    const char16_t* text;
    bool sent;
  };
  for (const OneCase& c : std::initializer_list<OneCase>{
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT a FROM t UNION ALL SELECT b FROM u EXCEPT SELECT 1", true},
           {ModuleKind::kView, u"CREATE VIEW v AS WITH c AS (SELECT 1 a) SELECT a FROM c WITH CHECK OPTION", true},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT t.[update], (SELECT 1) s FROM t WITH (NOLOCK)", true},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT a FROM t ORDER BY a OFFSET 0 ROWS FETCH NEXT 5 ROWS ONLY", true},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT CASE WHEN a IS NULL THEN 0 ELSE 1 END x FROM t", true},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT 1 a DROP TABLE authors", false},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT 1 a\r\nDELETE authors", false},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT 1 a SELECT 2 b", false},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT 1 a EXEC('DROP TABLE x')", false},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT 1 a; SELECT 2", false},
           {ModuleKind::kView, u"CREATE VIEW v AS SELECT 1 a TRUNCATE TABLE authors", false},
           {ModuleKind::kDefault, u"CREATE DEFAULT d AS 0 DROP TABLE authors", false},
           {ModuleKind::kDefault, u"CREATE DEFAULT d AS 0 SELECT 1", false},
           {ModuleKind::kRule, u"CREATE RULE r AS @v IN (1, 2) UPDATE authors SET au_id = 1", false},
           {ModuleKind::kRule, u"CREATE RULE r AS @v IN (1, 2) OR @v LIKE '[0-9]'", true},
       })
    EXPECT_EQ(scripts::ModuleTextProblem(c.text, c.kind, c.kind == ModuleKind::kView ? u"v" : c.kind == ModuleKind::kDefault ? u"d" : u"r").empty(),
              c.sent)
        << Utf8(c.text);
}

TEST(DefinitionCheck, CreateOrAlterIsSentAsAPlainCreate) {
  struct Rewrite {
    const char16_t* stored;
    const char16_t* sent;
  };
  for (const Rewrite& c : std::initializer_list<Rewrite>{
           {u"CREATE OR ALTER VIEW dbo.v AS SELECT 1", u"CREATE VIEW dbo.v AS SELECT 1"},
           {u"/* x */ create or /* y */ alter procedure p as select 1", u"/* x */ create procedure p as select 1"},
           {u"CREATE OR ALTER TRIGGER t ON x AFTER INSERT AS SELECT 1", u"CREATE TRIGGER t ON x AFTER INSERT AS SELECT 1"},
           {u"CREATE\r\nOR\r\nALTER FUNCTION f() RETURNS int AS BEGIN RETURN 1 END",
            u"CREATE FUNCTION f() RETURNS int AS BEGIN RETURN 1 END"},
           {u"CREATE PROCEDURE p AS SELECT 'CREATE OR ALTER'", u"CREATE PROCEDURE p AS SELECT 'CREATE OR ALTER'"},
           {u"-- CREATE OR ALTER\nCREATE VIEW v AS SELECT 1", u"-- CREATE OR ALTER\nCREATE VIEW v AS SELECT 1"},
       })
    EXPECT_EQ(Utf8(scripts::PlainCreate(c.stored)), Utf8(c.sent));
}

// The schema goes in before the head's name, read as the server reads the head: a schema
// name with comment, bracket or line-break characters stays one bracketed name, and a
// comment or a literal naming "procedure" or "function" is not the head.
TEST(DefinitionCheck, TheHeadRewritePutsTheSchemaBracketedBeforeTheHeadsName) {
  struct Head {
    const char16_t* schema;
    const char16_t* stored;
    const char16_t* sent;
  };
  const std::initializer_list<Head> procedures = {
      {u"sales", u"CREATE PROCEDURE GetOrders AS SELECT 1", u"CREATE PROCEDURE [sales].GetOrders AS SELECT 1"},
      {u"sales", u"create proc GetOrders as select 1 as a", u"create proc [sales].GetOrders as select 1 as a"},
      {u"sales", u"CREATE PROCEDURE sales.GetOrders AS SELECT 1", u"CREATE PROCEDURE sales.GetOrders AS SELECT 1"},
      {u"DBO", u"CREATE PROCEDURE GetOrders AS SELECT 1", u"CREATE PROCEDURE GetOrders AS SELECT 1"},
      {u"x*/;DROP TABLE t;/*", u"/* made by hand */ CREATE PROCEDURE p AS SELECT 1",
       u"/* made by hand */ CREATE PROCEDURE [x*/;DROP TABLE t;/*].p AS SELECT 1"},
      {u"a--b", u"CREATE PROCEDURE p AS SELECT 1", u"CREATE PROCEDURE [a--b].p AS SELECT 1"},
      {u"a]b", u"CREATE PROCEDURE [p] AS SELECT 1", u"CREATE PROCEDURE [a]]b].[p] AS SELECT 1"},
      {u"a\r\nDROP TABLE t--", u"CREATE PROCEDURE p AS SELECT 1",
       u"CREATE PROCEDURE [a_x000D__x000A_DROP TABLE t--].p AS SELECT 1"},
      {u"sales", u"-- the procedure that lists orders\r\nCREATE PROCEDURE p AS SELECT 1",
       u"-- the procedure that lists orders\r\nCREATE PROCEDURE [sales].p AS SELECT 1"},
      {u"sales", u"/* procedure one; as of now */ CREATE   PROCEDURE\r\n  p\r\nAS SELECT 'as ' AS x",
       u"/* procedure one; as of now */ CREATE   PROCEDURE\r\n  [sales].p\r\nAS SELECT 'as ' AS x"},
  };
  for (const Head& c : procedures) {
    std::u16string sent = scripts::QualifyProcedureHead(c.stored, c.schema);
    EXPECT_EQ(Utf8(sent), Utf8(c.sent)) << Utf8(c.stored);
    EXPECT_EQ(Utf8(scripts::ModuleTextProblem(sent, ModuleKind::kProcedure, u"p")).find("second"), std::string::npos);
  }
  const std::initializer_list<Head> functions = {
      {u"sales", u"CREATE FUNCTION GetTotal() RETURNS int AS BEGIN RETURN 1 END",
       u"CREATE FUNCTION [sales].GetTotal() RETURNS int AS BEGIN RETURN 1 END"},
      {u"sales", u"-- the function (of totals)\nCREATE FUNCTION f (@a int) RETURNS int AS BEGIN RETURN 1 END",
       u"-- the function (of totals)\nCREATE FUNCTION [sales].f (@a int) RETURNS int AS BEGIN RETURN 1 END"},
      {u"x*/ DROP TABLE t /*", u"/* function */ CREATE FUNCTION f() RETURNS int AS BEGIN RETURN 1 END",
       u"/* function */ CREATE FUNCTION [x*/ DROP TABLE t /*].f() RETURNS int AS BEGIN RETURN 1 END"},
      {u"sales", u"CREATE FUNCTION [dbo].[f]() RETURNS int AS BEGIN RETURN 1 END",
       u"CREATE FUNCTION [sales].[f]() RETURNS int AS BEGIN RETURN 1 END"},
  };
  for (const Head& c : functions) EXPECT_EQ(Utf8(scripts::QualifyFunctionHead(c.stored, c.schema)), Utf8(c.sent));
  // Each rewritten head names the object with the schema as its first part.
  for (const Head& c : procedures) {
    std::u16string sent = scripts::QualifyProcedureHead(c.stored, c.schema);
    EXPECT_TRUE(scripts::ModuleTextProblem(sent, ModuleKind::kProcedure, u"p").empty() ||
                std::u16string(c.stored).find(u"GetOrders") != std::u16string::npos)
        << Utf8(sent);
  }
}

TEST(DefinitionCheck, ATriggerGoesOnItsOwnTableUnderTheNameTheSaveGaveIt) {
  struct TriggerCase {
    const char16_t* text;
    const char16_t* catalogue;
    const char16_t* created;
    const char16_t* sent;  // null: not sent
    const char* why;       // part of the reason
  };
  const char16_t* employee = u"CREATE TRIGGER employee_insupd\r\nON employee\r\nFOR insert, UPDATE\r\nAS\r\nSELECT 1";
  for (const TriggerCase& c : std::initializer_list<TriggerCase>{
           {employee, u"[employee]", u"[employee]", employee, ""},
           {employee, u"[dbo].[employee]", u"[dbo].[employee]",
            u"CREATE TRIGGER employee_insupd\r\nON [dbo].[employee]\r\nFOR insert, UPDATE\r\nAS\r\nSELECT 1", ""},
           {employee, u"[dbo].[employee]", u"[dbo].[employee_$$dup1]",
            u"CREATE TRIGGER employee_insupd\r\nON [dbo].[employee_$$dup1]\r\nFOR insert, UPDATE\r\nAS\r\nSELECT 1", ""},
           {employee, u"[employee]", u"[employee_$$dup2]",
            u"CREATE TRIGGER employee_insupd\r\nON [employee_$$dup2]\r\nFOR insert, UPDATE\r\nAS\r\nSELECT 1", ""},
           {u"CREATE OR ALTER TRIGGER [dbo].[t] ON [dbo].[employee] AFTER INSERT AS SELECT 1", u"[dbo].[employee]",
            u"[dbo].[employee]", u"CREATE TRIGGER [dbo].[t] ON [dbo].[employee] AFTER INSERT AS SELECT 1", ""},
           {u"CREATE TRIGGER t ON /* employee */ dbo.Employee AFTER INSERT AS SELECT 1", u"[dbo].[employee]",
            u"[dbo].[employee]", u"CREATE TRIGGER t ON /* employee */ [dbo].[employee] AFTER INSERT AS SELECT 1", ""},
           {u"CREATE TRIGGER t ON authors FOR INSERT AS SELECT 1", u"[dbo].[employee]", u"[dbo].[employee]", nullptr,
            "it goes on authors, not on its table dbo.employee"},
           {u"CREATE TRIGGER t ON sales.employee FOR INSERT AS SELECT 1", u"[dbo].[employee]", u"[dbo].[employee]", nullptr,
            "it goes on sales.employee"},
           {u"CREATE TRIGGER t --\rON authors --\nON employee FOR INSERT AS SELECT 1", u"[employee]", u"[employee]", nullptr,
            "it goes on authors"},
           {u"CREATE TRIGGER t ON ALL SERVER FOR LOGON AS ROLLBACK", u"[dbo].[employee]", u"[dbo].[employee]", nullptr,
            "ON ALL SERVER"},
           {u"CREATE TRIGGER t ON DATABASE FOR DROP_TABLE AS ROLLBACK", u"[employee]", u"[employee]", nullptr,
            "ON DATABASE"},
           {u"CREATE TRIGGER t FOR INSERT AS SELECT 1", u"[employee]", u"[employee]", nullptr, "no table"},
           {u"CREATE TRIGGER u ON employee FOR INSERT AS SELECT 1", u"[employee]", u"[employee]", nullptr,
            "it creates u, not t"},
       }) {
    SCOPED_TRACE(Utf8(c.text));
    scripts::SentTrigger sent = scripts::TriggerOnItsTable(c.text, u"t", {c.catalogue, c.created});
    if (std::u16string(c.text).find(u"employee_insupd") != std::u16string::npos)
      sent = scripts::TriggerOnItsTable(c.text, u"employee_insupd", {c.catalogue, c.created});
    if (c.sent) {
      EXPECT_EQ(Utf8(sent.problem), "");
      EXPECT_EQ(Utf8(sent.text), Utf8(c.sent));
    } else {
      EXPECT_NE(Utf8(sent.problem).find(c.why), std::string::npos) << Utf8(sent.problem);
    }
  }
}

}  // namespace
