// What the program writes for people and batch tools (probe tsql, the script pane, the files
// of statements not sent) read as batch tools of the sqlcmd kind may read it: a line that
// starts, after blanks, with GO, !!, a colon (but "::"), or EXIT, QUIT, RESET, ED or ON ERROR
// is theirs, not T-SQL. Copies of both pubs files whose definitions, table and column names
// and module heads were rewritten to put such lines there are saved into a new database
// (probe tsql) and a live one (probe save through the recording driver): nothing of the
// file's choosing starts a line that batch tools run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/scripts/script_run.h"
#include "scripts/scripts_support.h"
#include "server/server_support.h"
#include "support/probe_rows.h"
#include "worker/save_run.h"

namespace {

using namespace scripts_test;

struct Crafted {
  const char16_t* node;      // the module's name in the tree, without its schema; null: `original` is the text
  const char16_t* original;  // a name's or a check's text as the file holds it
  const char16_t* crafted;
};

struct Layout {
  const char* fixture;
  const char16_t* schemaDot;
  const char* schemaBracket;  // how statements write the schema before a table: "[dbo]." or ""
};

// The lines of a UTF-8 text, ended at CR, LF or CR LF, and at U+0085, U+2028 and U+2029,
// which some readers take as line ends too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    size_t wide = text.compare(i, 2, "\xC2\x85") == 0                                                   ? 2
                  : text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0 ? 3
                                                                                                        : 0;
    if (wide) {
      i += wide - 1;
      lines.emplace_back();
      continue;
    }
    if (text[i] != '\r' && text[i] != '\n') {
      lines.back().push_back(text[i]);
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.emplace_back();
  }
  return lines;
}

// A blank to a batch tool, read to fail safe: a space, a control or a format character.
bool Blank(char16_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF;
}

// Whether `part` is `word` (lower-case ASCII) as go-sqlcmd's case-insensitive patterns compare
// it: by Unicode's simple case folding, which folds the long s (U+017F) with s and the Kelvin
// sign (U+212A) with k, and the dotted and dotless I with no ASCII letter.
bool FoldsTo(std::u16string_view part, std::u16string_view word) {
  if (part.size() != word.size()) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    char16_t c = part[i];
    char16_t folded = c == 0x17F ? u's' : c == 0x212A ? u'k' : (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (folded != word[i]) return false;
  }
  return true;
}

// The word `word` starts `rest` and the tools end it there: at the line's end, a blank or a
// comment, or `also`.
bool StartsWithWord(std::u16string_view rest, std::u16string_view word, char16_t also = 0) {
  if (rest.size() < word.size() || !FoldsTo(rest.substr(0, word.size()), word)) return false;
  rest.remove_prefix(word.size());
  return rest.empty() || Blank(rest[0]) || rest.substr(0, 2) == u"--" || rest.substr(0, 2) == u"/*" ||
         (also && rest[0] == also);
}

// A line that a batch tool may take for its own, after blanks: !! or a colon (but "::"),
// or GO, QUIT, RESET, ED or ON ERROR as the tools end their words, EXIT also before "(".
bool BatchToolLine(const std::string& utf8) {
  const std::u16string line = text::Utf8ToUtf16(utf8);
  size_t at = 0;
  while (at < line.size() && Blank(line[at])) ++at;
  std::u16string_view rest = std::u16string_view(line).substr(at);
  if (rest.empty()) return false;
  if (rest[0] == u':') return rest.substr(0, 2) != u"::";
  if (rest.substr(0, 2) == u"!!") return true;
  if (StartsWithWord(rest, u"exit", u'(')) return true;
  for (std::u16string_view word : {u"go", u"quit", u"reset", u"ed"})
    if (StartsWithWord(rest, word)) return true;
  if (rest.size() < 3 || !FoldsTo(rest.substr(0, 2), u"on") || !Blank(rest[2])) return false;
  size_t error = 2;
  while (error < rest.size() && Blank(rest[error])) ++error;
  return StartsWithWord(rest.substr(error), u"error");
}

// No line of a statement is a batch tool's.
void ExpectNoBatchToolLine(const std::string& statement) {
  for (const std::string& line : Lines(statement)) EXPECT_FALSE(BatchToolLine(line)) << line << "\nin:\n" << statement;
}

// A file of statements not sent: the only lines batch tools read are its own "go" lines.
void ExpectOnlyItsOwnGoLines(const std::filesystem::path& file) {
  for (const std::string& line : Lines(Utf8(ReadUtf16File(file))))
    if (line != "go") {
      EXPECT_FALSE(BatchToolLine(line)) << file.filename() << ": " << line;
    }
}

// Every line of a file of texts the check refused is a comment, a "go" or empty.
void ExpectEveryLineCommented(const std::filesystem::path& file) {
  const std::string text = Utf8(ReadUtf16File(file));
  EXPECT_FALSE(text.empty()) << file.filename();
  for (const std::string& line : Lines(text))
    EXPECT_TRUE(line.empty() || line == "go" || line.rfind("--", 0) == 0) << file.filename() << ": " << line << "\n" << text;
}

// The stored text of the module the tree names `node`.
std::u16string ModuleText(ScriptDatabase& db, const std::u16string& node) {
  return db.Preview(
      [&] {
        db.tool.WriteViewScripts(SCRIPT_MODE_PREVIEW);
        if (db.app.m_strScriptObject == node) db.tool.WriteProcedureScripts(SCRIPT_MODE_PREVIEW);
      },
      node);
}

// A copy of the layout's fixture with `texts` crafted in, written into `scratch`.
std::filesystem::path CraftedCopy(const Layout& layout, const std::vector<Crafted>& texts,
                                  const testing_support::ScratchFolder& scratch) {
  std::string bytes = testing_support::ReadFile(testing_support::Fixture(layout.fixture));
  ScriptDatabase original(layout.fixture);
  EXPECT_TRUE(original.read);
  for (const Crafted& c : texts) {
    std::u16string stored = c.node ? ModuleText(original, layout.schemaDot + std::u16string(c.node)) : c.original;
    EXPECT_GE(Craft(bytes, stored, c.crafted), 1u) << Utf8(c.crafted);
  }
  const std::filesystem::path file = scratch.Path() / layout.fixture;
  testing_support::WriteFile(file, bytes);
  return file;
}

// The statements probe tsql prints, each up to its "GO" line.
std::vector<std::string> TsqlStatements(const std::string& out) {
  std::vector<std::string> statements;
  size_t at = 0;
  for (size_t go = out.find("\nGO\n"); go != std::string::npos; at = go + 4, go = out.find("\nGO\n", at))
    statements.push_back(out.substr(at, go - at));
  return statements;
}

std::vector<std::string> RecordedStatements(const worker_test::SaveRun& run) {
  std::vector<std::string> statements;
  for (const worker_test::RecordedConnection& connection : run.connections)
    statements.insert(statements.end(), connection.statements.begin(), connection.statements.end());
  return statements;
}

class BatchToolLines : public testing::TestWithParam<Layout> {};

// A check refused for a second statement, a CREATE OR ALTER of another procedure, a view with
// a second statement, and procedures holding !!, :r, :setvar and :out lines inside a bracketed
// alias or a literal: none is sent, and each is kept and shown as comments only.
TEST_P(BatchToolLines, TextsTheCheckRefusesAreKeptAndShownAsCommentsOnly) {
  const Layout& layout = GetParam();
  const std::vector<Crafted> texts = {
      {nullptr, u"([au_id] like '[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]')", u"(1=1)) DROP TABLE x SELECT ((1)"},
      {u"byroyalty", nullptr, u"\r\nCREATE OR ALTER PROCEDURE reptq9 AS DELETE y"},
      {u"titleview", nullptr, u"\r\nCREATE VIEW titleview AS SELECT 1 a DELETE z"},
      {u"reptq3", nullptr, u"\r\nCREATE PROCEDURE reptq3 AS SELECT 1 [\r\n!! touch pwned\r\n]"},
      {u"reptq2", nullptr, u"\r\nCREATE PROCEDURE reptq2 AS SELECT '\r\n:r evil.sql\r\n:setvar x y\r\n  :OUT evil.txt\r\n'"},
  };
  testing_support::ScratchFolder scratch;
  const std::filesystem::path file = CraftedCopy(layout, texts, scratch);
  const char* const payloads[] = {"DROP TABLE x", "DELETE y", "DELETE z", "reptq9", "!!", ":r ", ":setvar", ":OUT"};
  const std::string commandLine = "not sent: it holds a line that batch tools read as a command";

  // A new database.
  int exitCode = -1;
  std::string log;
  std::string out = testing_support::RunProbe({"tsql", file.string(), "--schema"}, &exitCode, &log);
  EXPECT_EQ(exitCode, 0);
  for (const std::string& statement : TsqlStatements(out)) {
    for (const char* payload : payloads) EXPECT_EQ(statement.find(payload), std::string::npos) << statement;
    ExpectNoBatchToolLine(statement);
  }
  for (const char* procedure : {"reptq2 ", "reptq3 "})
    EXPECT_NE(log.find(procedure + commandLine), std::string::npos) << log;

  // A live database.
  testing_support::ScratchFolder folder;
  worker_test::SaveRun run = worker_test::RunProbeSave(folder, file.string(), "", "--workers 2 --live Existing");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const std::string& statement : RecordedStatements(run))
    for (const char* payload : payloads) EXPECT_EQ(statement.find(payload), std::string::npos) << statement;
  for (const char* procedure : {"reptq2 ", "reptq3 "})
    EXPECT_NE(run.err.find(procedure + commandLine), std::string::npos) << run.err;

  // Every text the check refused is kept with its reason, each of its lines a comment.
  std::map<std::string, std::string> kept;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
    if (entry.path().extension() == ".txt") kept[entry.path().filename().string()] = Utf8(ReadUtf16File(entry.path()));
  for (const char* name : {"CheckConstraint.txt", "StoredProcedure.txt", "Views.txt"}) {
    ASSERT_TRUE(kept.count(name)) << name;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
      if (entry.path().filename() == name) ExpectEveryLineCommented(entry.path());
  }
  EXPECT_NE(kept["CheckConstraint.txt"].find("-- Not sent to the server: "), std::string::npos);
  EXPECT_NE(kept["CheckConstraint.txt"].find("DROP TABLE x"), std::string::npos);
  EXPECT_NE(kept["Views.txt"].find("-- Not sent to the server: a second statement follows the VIEW"), std::string::npos);
  const std::string& procedures = kept["StoredProcedure.txt"];
  EXPECT_NE(procedures.find("-- Not sent to the server: it creates reptq9, not byroyalty"), std::string::npos);
  EXPECT_NE(procedures.find("-- CREATE OR ALTER PROCEDURE reptq9 AS DELETE y"), std::string::npos) << procedures;
  EXPECT_NE(procedures.find("-- !! touch pwned"), std::string::npos) << procedures;
  EXPECT_NE(procedures.find("-- :r evil.sql\r\n-- :setvar x y\r\n--   :OUT evil.txt"), std::string::npos) << procedures;

  // The script pane shows each as comments under its mark.
  ScriptDatabase db(file.string(), "pane.mdf");
  ASSERT_TRUE(db.read);
  for (const char16_t* node : {u"reptq3", u"reptq2", u"byroyalty"}) {
    std::string script = Utf8(ModuleText(db, layout.schemaDot + std::u16string(node)));
    EXPECT_EQ(script.rfind("-- Not sent to the server: ", 0), 0u) << script;
    for (const std::string& line : Lines(script)) EXPECT_TRUE(line.empty() || line.rfind("--", 0) == 0) << script;
  }
}

// The forms of a line that batch tools run, each inside a bracketed alias of a procedure,
// and T-SQL that only looks alike: a form batch tools run is never sent, and is kept and
// shown as comments only; the T-SQL is sent, and a refusal of the server keeps it as it
// stands. Four procedures take four forms at a time.
TEST_P(BatchToolLines, EveryLineFormIsRefusedOrSentAsItStands) {
  const Layout& layout = GetParam();
  struct Form {
    const char16_t* line;
    const char* reason;  // null: T-SQL, sent
  };
  const char* command = "it holds a line that batch tools read as a command";
  const Form forms[] = {
      {u":!! touch pwned", command},
      {u": !! touch pwned", command},
      {u"\t:!! touch pwned", command},
      {u":!!touch pwned", command},
      {u"!!touch pwned", command},
      {u":listvar", command},
      {u":rx", command},
      {u":", command},
      {u"ON ERROR exit", command},
      {u"on  error ignore", command},
      {u"\tON\tERROR", command},
      {u"EXIT(SELECT 1)", command},
      {u"quit", command},
      {u"RESET", command},
      {u"ed pwned", command},
      {u" GO", "it holds a line that batch tools read as GO"},
      {u"GO x", "it holds a line that batch tools read as GO"},
      {u"\x1C:!! touch pwned", command},
      {u"\x1F!!touch pwned", command},
      {u"\v\x1D:r evil.sql", command},
      {u"ed.au_id", nullptr},
      {u"go.au_id", nullptr},
      {u"quit.au_id", nullptr},
      {u"ON Error.au_id", nullptr},
      {u"::fn_helpcollations()", nullptr},
      {u"EDUCATION, pwned", nullptr},
      {u"ON error_log.id = pwned.id", nullptr},
      {u"ONERROR", nullptr},
      {u"exited", nullptr},
      {u"! pwned", nullptr},
  };
  const char16_t* procedures[] = {u"byroyalty", u"reptq1", u"reptq2", u"reptq3"};
  constexpr size_t kAtOnce = std::size(procedures);
  for (size_t first = 0; first < std::size(forms); first += kAtOnce) {
    struct Held {
      std::string procedure;
      std::string line;
      const char* reason;
    };
    std::vector<Held> held;
    std::vector<Crafted> texts;
    std::vector<std::u16string> crafted;
    crafted.reserve(kAtOnce);
    for (size_t i = 0; i < kAtOnce && first + i < std::size(forms); ++i) {
      const Form& form = forms[first + i];
      crafted.push_back(u"\r\nCREATE PROCEDURE " + std::u16string(procedures[i]) + u" AS SELECT 1 AS [x\r\n" + form.line +
                        u"\r\n]");
      texts.push_back({procedures[i], nullptr, crafted.back().c_str()});
      held.push_back({Utf8(procedures[i]), Utf8(form.line), form.reason});
    }
    testing_support::ScratchFolder scratch;
    const std::filesystem::path file = CraftedCopy(layout, texts, scratch);

    // A new database: probe tsql writes line ends as LF.
    int exitCode = -1;
    std::string log;
    std::string out = testing_support::RunProbe({"tsql", file.string(), "--schema"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0);
    for (const std::string& statement : TsqlStatements(out)) ExpectNoBatchToolLine(statement);
    for (const Held& h : held) {
      SCOPED_TRACE(h.line);
      bool logged = log.find(h.procedure + " not sent: " + (h.reason ? h.reason : "")) != std::string::npos;
      EXPECT_EQ(logged, h.reason != nullptr) << log;
      EXPECT_EQ(out.find("[x\n" + h.line + "\n]") != std::string::npos, h.reason == nullptr) << out;
    }

    // A live database whose server refuses every procedure: the T-SQL is sent and kept as it
    // stands; the file runs nothing of the rest.
    testing_support::ScratchFolder folder;
    worker_test::SaveRun run =
        worker_test::RunProbeSave(folder, file.string(), ";Refuse=CREATE PROCEDURE", "--workers 2 --live Existing");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string sent;
    for (const std::string& statement : RecordedStatements(run)) {
      ExpectNoBatchToolLine(statement);
      sent += statement;
    }
    std::string kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
      if (entry.path().filename() == "StoredProcedure.txt") {
        ExpectOnlyItsOwnGoLines(entry.path());
        kept += Utf8(ReadUtf16File(entry.path()));
      }
    for (const Held& h : held) {
      SCOPED_TRACE(h.line);
      EXPECT_EQ(sent.find("[x\r\n" + h.line + "\r\n]") != std::string::npos, h.reason == nullptr);
      if (h.reason) {
        EXPECT_NE(kept.find("-- Not sent to the server: " + std::string(h.reason)), std::string::npos) << kept;
        EXPECT_NE(kept.find("\r\n-- " + h.line + "\r\n"), std::string::npos) << kept;
      } else {
        EXPECT_NE(kept.find("[x\r\n" + h.line + "\r\n]"), std::string::npos) << kept;
      }
    }

    // The script pane: the form under the mark as a comment, the T-SQL as stored.
    ScriptDatabase db(file.string(), "pane.mdf");
    ASSERT_TRUE(db.read);
    for (const Held& h : held) {
      SCOPED_TRACE(h.line);
      std::string script = Utf8(ModuleText(db, layout.schemaDot + text::Utf8ToUtf16(h.procedure)));
      EXPECT_EQ(script.rfind("-- Not sent to the server: ", 0) == 0, h.reason != nullptr) << script;
      if (h.reason)
        for (const std::string& line : Lines(script)) EXPECT_TRUE(line.empty() || line.rfind("--", 0) == 0) << script;
      else
        EXPECT_NE(script.find("[x\r\n" + h.line + "\r\n]"), std::string::npos) << script;
    }
  }
}

// A table name holding CR LF GO CR LF and a column name holding a !! line: every statement
// names them with their line breaks written out, the same object in CREATE, INSERT and
// ALTER, new or live; nothing written for people or batch tools starts a line of theirs. A
// table name holding an ON ERROR line and a column name holding a :!! line are written so too.
TEST_P(BatchToolLines, NamesHoldingLineBreaksStartNoLineAndNameOneObject) {
  const Layout& layout = GetParam();
  const std::vector<Crafted> texts = {
      {nullptr, u"titleauthor", u"t\r\nGO\r\nDROP"},
      {nullptr, u"royaltyper", u"r\r\n!! ls -"},
      {nullptr, u"publishers", u"\r\nON ERROR"},
      {nullptr, u"stor_address", u"s\r\n:!!ls -la"},
  };
  testing_support::ScratchFolder scratch;
  const std::filesystem::path file = CraftedCopy(layout, texts, scratch);
  const std::string table = std::string(layout.schemaBracket) + "[t_x000D__x000A_GO_x000D__x000A_DROP]";
  const std::string column = "[r_x000D__x000A_!! ls -]";

  // The statements naming the table: its CREATE with the column, its rows, its keys.
  auto expectOneObject = [&](const std::vector<std::string>& statements, const std::string& where) {
    SCOPED_TRACE(where);
    int creates = 0, inserts = 0, alters = 0;
    for (const std::string& statement : statements) {
      ExpectNoBatchToolLine(statement);
      EXPECT_EQ(statement.find("t\r\nGO"), std::string::npos);
      EXPECT_EQ(statement.find("t\nGO"), std::string::npos);
      EXPECT_EQ(statement.find("\n!!"), std::string::npos);
      std::string lower = testing_support::Lower(statement);
      if (statement.find(table) == std::string::npos) continue;
      if (lower.rfind("create table", 0) == 0) creates += statement.find(column) != std::string::npos;
      if (lower.find("insert") != std::string::npos) inserts += statement.find(column) != std::string::npos;
      if (lower.rfind("alter table", 0) == 0) ++alters;
    }
    EXPECT_GE(creates, 1);
    EXPECT_GE(inserts, 1);
    EXPECT_GE(alters, 1);
  };

  int exitCode = -1;
  std::string log;
  std::string out = testing_support::RunProbe({"tsql", file.string(), "--fast"}, &exitCode, &log);
  EXPECT_EQ(exitCode, 0);
  expectOneObject(TsqlStatements(out), "probe tsql");
  for (const std::string& name :
       {std::string(layout.schemaBracket) + "[_x000D__x000A_ON ERROR]", std::string("[s_x000D__x000A_:!!ls -la]")}) {
    bool created = false;
    for (const std::string& statement : TsqlStatements(out))
      created = created || (testing_support::Lower(statement).rfind("create table", 0) == 0 &&
                            statement.find(name) != std::string::npos);
    EXPECT_TRUE(created) << name;
  }
  EXPECT_NE(log.find("the name of column s_x000D__x000A_:!!ls -la holds a line break"), std::string::npos) << log;
  EXPECT_NE(log.find("The name of table " + std::string(layout.schemaDot[0] == u'.' ? "" : "dbo.") +
                     "t_x000D__x000A_GO_x000D__x000A_DROP holds a line break"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the name of column r_x000D__x000A_!! ls - holds a line break"), std::string::npos) << log;

  // Live, with every foreign key refused: kept in its file, which names the table so too.
  testing_support::ScratchFolder folder;
  worker_test::SaveRun run = worker_test::RunProbeSave(folder, file.string(), ";Refuse=FOREIGN KEY", "--workers 2 --live Existing");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  expectOneObject(RecordedStatements(run), "live save");
  bool keptForeignKeys = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
    if (entry.path().extension() != ".txt") continue;
    ExpectOnlyItsOwnGoLines(entry.path());
    if (entry.path().filename() == "ForeignKey.txt")
      keptForeignKeys = Utf8(ReadUtf16File(entry.path())).find(table) != std::string::npos;
  }
  EXPECT_TRUE(keptForeignKeys);

  // The script pane's CREATE TABLE of the table.
  ScriptDatabase db(file.string(), "pane.mdf");
  ASSERT_TRUE(db.read);
  std::string script;
  for (const StructTableInfo& t : db.tool.m_pTables)
    if (t.m_strDisplayName.find(u"t\r\nGO\r\nDROP") != std::u16string::npos)
      script = Utf8(db.tool.ScriptTableObject(t, SCRIPT_KIND_PRIMARY_KEYS, u"UPKCL_taind"));
  EXPECT_NE(script.find("create table " + table), std::string::npos) << script;
  EXPECT_NE(script.find(column), std::string::npos) << script;
  ExpectNoBatchToolLine(script);
}

// A procedure or view head naming another schema is sent in the catalogue's; one numbering
// its procedure (name;N), which the catalogue does not hold so, is not sent.
TEST_P(BatchToolLines, HeadsNameTheCataloguesSchemaAndNoGroup) {
  const Layout& layout = GetParam();
  const std::vector<Crafted> texts = {
      {u"byroyalty", nullptr, u"\r\nCREATE PROC [guest].[byroyalty] AS SELECT 1"},
      {u"reptq1", nullptr, u"\r\nCREATE PROCEDURE reptq1;2 AS SELECT 1"},
      {u"titleview", nullptr, u"\r\nCREATE VIEW [guest].[titleview] AS SELECT 1 a"},
  };
  testing_support::ScratchFolder scratch;
  const std::filesystem::path file = CraftedCopy(layout, texts, scratch);
  const std::string procedureHead = "CREATE PROC " + std::string(layout.schemaBracket) + "[byroyalty] AS SELECT 1";
  const std::string viewHead = "CREATE VIEW " + std::string(layout.schemaBracket) + "[titleview] AS SELECT 1 a";
  const std::string numbered = "reptq1 not sent: its head numbers it (reptq1;N)";

  auto expectHeads = [&](const std::vector<std::string>& statements, const std::string& log, const std::string& where) {
    SCOPED_TRACE(where);
    int procedures = 0, views = 0;
    for (const std::string& statement : statements) {
      EXPECT_EQ(statement.find("guest"), std::string::npos) << statement;
      EXPECT_EQ(statement.find("reptq1;2"), std::string::npos) << statement;
      procedures += statement.find(procedureHead) != std::string::npos;
      views += statement.find(viewHead) != std::string::npos;
    }
    EXPECT_EQ(procedures, 1);
    EXPECT_EQ(views, 1);
    EXPECT_NE(log.find(numbered), std::string::npos) << log;
  };
  int exitCode = -1;
  std::string log;
  std::string out = testing_support::RunProbe({"tsql", file.string(), "--schema"}, &exitCode, &log);
  EXPECT_EQ(exitCode, 0);
  expectHeads(TsqlStatements(out), log, "probe tsql");

  testing_support::ScratchFolder folder;
  worker_test::SaveRun run = worker_test::RunProbeSave(folder, file.string(), "", "--workers 2 --live Existing");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  expectHeads(RecordedStatements(run), run.err, "live save");

  // The script pane shows the view as stored.
  ScriptDatabase db(file.string(), "pane.mdf");
  ASSERT_TRUE(db.read);
  EXPECT_NE(Utf8(ModuleText(db, layout.schemaDot + std::u16string(u"titleview"))).find("CREATE VIEW [guest].[titleview]"),
            std::string::npos);
}

// A table named with the UTF-16 characters U+3A0A U+2121 U+6320 U+6C61 "c", whose bytes are
// "\n:!! calc": a Fast Saving into a live database whose server refuses the keys, the
// indexes and the procedures keeps statements naming it in ForeignKey.txt, PrimaryKey.txt
// and Index.txt. Every file of statements starts with the byte-order mark, so that
// sqlcmd and go-sqlcmd read the characters the check read; read as single bytes, as they
// read a file without the mark, the same records would hold a command line.
TEST_P(BatchToolLines, FilesOfStatementsReadAsTheCheckReadsThem) {
  const Layout& layout = GetParam();
  const std::u16string name = u"\u3A0A\u2121\u6320\u6C61c";
  const std::vector<Crafted> texts = {{nullptr, u"titleauthor", name.c_str()}};
  testing_support::ScratchFolder scratch;
  const std::filesystem::path file = CraftedCopy(layout, texts, scratch);

  testing_support::ScratchFolder folder;
  worker_test::SaveRun run = worker_test::RunProbeSave(
      folder, file.string(), ";Refuse=FOREIGN KEY|PRIMARY KEY| index |CREATE PROC", "--workers 2 --fast --live Existing");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
    if (entry.path().extension() == ".txt") files[entry.path().filename().string()] = testing_support::ReadFile(entry.path());
  for (const char* kept : {"ForeignKey.txt", "PrimaryKey.txt", "Index.txt"}) {
    SCOPED_TRACE(kept);
    ASSERT_TRUE(files.count(kept));
    const std::string& bytes = files[kept];
    EXPECT_NE(ReadAsBatchToolsRead(bytes).find(name), std::u16string::npos);
    // Without the mark: "\n:!! calc" at a line start.
    bool commandLine = false;
    for (const std::string& line : Lines(Utf8(ReadAsBatchToolsRead(bytes.substr(2)))))
      commandLine = commandLine || BatchToolLine(line);
    EXPECT_TRUE(commandLine);
  }
  EXPECT_GE(files.size(), 10u);
  for (const auto& [kept, bytes] : files) {
    SCOPED_TRACE(kept);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.size() % 2, 0u);
    for (const std::string& line : Lines(Utf8(ReadAsBatchToolsRead(bytes))))
      EXPECT_TRUE(line == "go" || !BatchToolLine(line)) << line;
  }
}

// Table names holding every kind of line break, exported as CSV, HTML and XLS: each part
// file's name has the breaks written out as statements write them (the rest of the name as
// it stands), no name in the folder holds a line break, and a table whose name holds none
// keeps its file name.
TEST_P(BatchToolLines, ExportFileNamesWriteLineBreaksOut) {
  const Layout& layout = GetParam();
  struct Name {
    const char16_t* original;
    const char16_t* crafted;
    const char* file;  // the part file's name without the schema, before "_0."
  };
  const Name names[] = {
      {u"titleauthor", u"s]'--_*\r\n!!", "s]'--_*_x000D__x000A_!!"},
      {u"publishers", u"p\u0085!! x", "p_x0085_!! x    "},
      {u"discounts", u"d\u2028:!!\u2029x", "d_x2028_:!!_x2029_x  "},
      {u"roysched", u"r\r:!!\nq", "r_x000D_:!!_x000A_q "},
  };
  std::vector<Crafted> texts;
  for (const Name& name : names) texts.push_back({nullptr, name.original, name.crafted});
  testing_support::ScratchFolder scratch;
  const std::filesystem::path file = CraftedCopy(layout, texts, scratch);
  const std::string schema = layout.schemaDot[0] == u'.' ? "" : "dbo.";
  for (const char* format : {"csv", "html", "xls"}) {
    SCOPED_TRACE(format);
    const std::filesystem::path out = scratch.Path() / format;
    int exitCode = -1;
    testing_support::RunProbe({"export", file.string(), out.string(), "--format", format}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      files.insert(name);
      for (const char* lineBreak : {"\r", "\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_EQ(name.find(lineBreak), std::string::npos) << name;
    }
    for (const Name& name : names)
      EXPECT_TRUE(files.count(schema + name.file + "_0." + format)) << name.file;
    EXPECT_TRUE(files.count(schema + "authors_0." + format));
    EXPECT_EQ(files.size(), 11u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, BatchToolLines,
                         testing::Values(Layout{"v655-pubs.mdf", u"dbo.", "[dbo]."}, Layout{"v539-pubs.mdf", u".", ""}),
                         [](const testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.fixture).substr(0, 4);
                         });

// The log lines of a run, one per line.
std::string LogText(const RecordingEvents& events) {
  std::string log;
  for (const std::u16string& line : events.logLines) log += Utf8(line) + "\n";
  return log;
}

// Filters of indexes and statistics, pasted after WHERE, from a copy of the 2005-and-later
// pubs catalogue: no real file holds a filtered index or filtered statistics, so one index
// and one statistics of dbo.authors take each filter in memory. (The 7.0/2000 layout has no
// filters.) A filter that is not one expression keeps its whole statement from the server
// under Fast and Standard Saving, is logged with its reason, and is kept in Index.txt or
// Statistics.txt and shown in the script pane as comments only; a harmless one is sent.
TEST(BatchToolLinesInFilters, AFilterThatIsNotOneExpressionKeepsItsStatementFromTheServer) {
  struct Case {
    const char16_t* filter;
    const char* reason;  // null: sent
  };
  const Case cases[] = {
      {u"([contract]=(1))", nullptr},
      {u"([au_lname] IS NOT NULL AND [state]='CA')", nullptr},
      {u"([contract]=(1)) DROP TABLE [dbo].[sales]", "its filter: text follows the expression"},
      {u"([contract]=(1)); DROP TABLE [dbo].[sales]", "its filter: text follows the expression"},
      {u"([contract]=(1);DROP TABLE [dbo].[sales])", "its filter: it holds a statement separator"},
      {u"([contract]=(1)\r\nGO\r\n)", "its filter: it holds a line that batch tools read as GO"},
      {u"([contract]=(1)\r\n:!! touch pwned\r\n)", "its filter: it holds a line that batch tools read as a command"},
      {u"([au_id]='\r\n:!! touch pwned\r\n')", "its filter: it holds a line that batch tools read as a command"},
  };
  constexpr uint32_t kStatisticsId = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.filter));
    server_test::SavedDatabase db("v655-pubs.mdf");
    ASSERT_TRUE(db.read);
    StructTableInfo& authors = db.Table(u"dbo.authors");
    structIndex* index = nullptr;
    for (const auto& i : authors.m_listIndexes)
      if (i->m_strName == u"aunmind") index = i.get();
    ASSERT_NE(index, nullptr);
    index->m_bHasFilter = 1;
    db.tool.m_pValueTexts.Append() = {authors.m_nObjectId, index->m_nIndexId, c.filter};
    db.tool.m_pIndexRows.clear();
    db.tool.m_pStatistics.clear();
    StructIndexRow& statistics = db.tool.AddIndexRow();
    statistics.m_nObjectId = authors.m_nObjectId;
    statistics.m_nIndexId = kStatisticsId;
    statistics.m_strName = u"st_lname";
    statistics.m_bHasFilter = 1;
    db.tool.AddStatistics() = {authors.m_nObjectId, kStatisticsId, 1, 2};
    db.tool.m_pValueTexts.Append() = {authors.m_nObjectId, kStatisticsId, c.filter};
    db.app.m_nStatisticsCount = 1;
    db.app.m_arrSaveTables = {u"dbo.authors"};
    db.tool.m_strOutputFolder = text::Utf8ToUtf16(db.folder.Path().string());
    const std::string where = " where " + Utf8(c.filter);

    // Standard Saving sends the index with its table; Fast Saving in the key phase.
    db.tool.CreateKeysWithTable2005(authors, u"");
    db.tool.WriteIndexScripts2005(SCRIPT_MODE_SAVE);
    db.tool.WriteStatisticsScripts(SCRIPT_MODE_SAVE);
    int indexes = 0, statisticsSent = 0;
    for (const std::u16string& statement : db.server.statements) {
      std::string s = Utf8(statement);
      if (s.find("[aunmind]") != std::string::npos) indexes += s.find(where + " ") != std::string::npos ? 1 : 100;
      if (s.find("[st_lname]") != std::string::npos) statisticsSent += s.find(where) != std::string::npos ? 1 : 100;
      ExpectNoBatchToolLine(s);
      EXPECT_EQ(s.find("DROP TABLE"), std::string::npos) << s;
    }
    EXPECT_EQ(indexes, c.reason ? 0 : 2);
    EXPECT_EQ(statisticsSent, c.reason ? 0 : 1);
    const std::string log = LogText(db.events);
    const std::string indexLine = "Index [aunmind] of [dbo].[authors] not sent: " + std::string(c.reason ? c.reason : "");
    const std::string statisticsLine = "Statistics [st_lname] not sent: " + std::string(c.reason ? c.reason : "");
    size_t first = log.find(indexLine);
    EXPECT_EQ(first != std::string::npos, c.reason != nullptr) << log;
    if (c.reason) {
      EXPECT_NE(log.find(indexLine, first + 1), std::string::npos) << "both saving speeds log it\n" << log;
    }
    EXPECT_EQ(log.find(statisticsLine) != std::string::npos, c.reason != nullptr) << log;

    // The files keep a refused one as comments only under its reason, nothing else.
    for (const char* name : {"Index.txt", "Statistics.txt"}) {
      SCOPED_TRACE(name);
      const std::string kept = Utf8(ReadUtf16File(db.folder.Path() / name));
      if (!c.reason) {
        EXPECT_EQ(kept, "");
        continue;
      }
      EXPECT_EQ(kept.rfind("-- Not sent to the server: " + std::string(c.reason) + "\r\n-- ", 0), 0u) << kept;
      ExpectEveryLineCommented(db.folder.Path() / name);
    }

    // The script pane.
    db.app.m_strScriptObject = u"st_lname";
    db.tool.WriteStatisticsScripts(SCRIPT_MODE_PREVIEW);
    for (const std::u16string& pane : {db.tool.ScriptTableObject(authors, SCRIPT_KIND_INDEXES, u"aunmind"),
                                       db.app.m_strScriptObject}) {
      std::string script = Utf8(pane);
      // The filter's first line: a refused one has each further line commented.
      EXPECT_NE(script.find(where.substr(0, where.find_first_of("\r\n"))), std::string::npos) << script;
      EXPECT_EQ(script.rfind("-- Not sent to the server: " + std::string(c.reason ? c.reason : ""), 0) == 0,
                c.reason != nullptr)
          << script;
      if (c.reason) {
        for (const std::string& line : Lines(script)) EXPECT_TRUE(line.rfind("--", 0) == 0) << script;
      }
    }
  }
}

// A statement a file keeps as it stands (refused by the server, or onto a table this save
// did not create) whose literal holds a line batch tools run is kept as comments only
// under its reason, in either record form; any other statement is kept as it stands.
TEST(BatchToolLinesInKeptStatements, AStatementHoldingABatchToolLineIsKeptAsCommentsOnly) {
  struct Case {
    const char16_t* statement;
    const char* reason;  // null: kept as it stands
  };
  const char* command = "it holds a line that batch tools read as a command";
  const Case cases[] = {
      {u"EXEC sp_x N'one\r\ntwo'", nullptr},
      {u"EXEC sp_x N'::fn\r\n! x'", nullptr},
      {u"EXEC sp_x N'a\r\n:!! touch pwned\r\nb'", command},
      {u"EXEC sp_x N'a\n  !! touch pwned'", command},
      {u"EXEC sp_x N'a\rquit\r'", command},
      {u"EXEC sp_x N'a\rquit'", nullptr},
      {u"EXEC sp_x N'a\r\nGO\r\nDROP TABLE t --'", "it holds a line that batch tools read as GO"},
      // go-sqlcmd folds the long s with s: RESET to it.
      {u"EXEC sp_x N'a\r\nRE\u017FET\r\nb'", command},
      {u"EXEC sp_x N'a\r\nqu\u0131t\r\nb'", nullptr},
      {u"-- Not sent to the server: the table was not created by this save\r\nEXEC sp_x N'\r\n:r x.sql'", command},
  };
  for (scripts::RecordForm form : {scripts::RecordForm::kGo, scripts::RecordForm::kLineBreakRuns})
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf8(c.statement));
      testing_support::ScratchFolder folder;
      {
        scripts::FailedStatementFile file;
        file.Create(text::Utf8ToUtf16(folder.Path().string()), u"Kept.txt", form);
        file.Keep(c.statement);
      }
      std::string kept = Utf8(ReadUtf16File(folder.Path() / "Kept.txt"));
      for (const std::string& line : Lines(kept)) EXPECT_TRUE(line == "go" || !BatchToolLine(line)) << kept;
      std::string text = Utf8(c.statement);
      if (!c.reason) {
        EXPECT_NE(kept.find(text), std::string::npos) << kept;
        continue;
      }
      const std::string head = "-- Kept as comments only: " + std::string(c.reason) + "\r\n-- ";
      EXPECT_NE(kept.find(head), std::string::npos) << kept;
      for (const std::string& line : Lines(kept.substr(kept.find(head))))
        EXPECT_TRUE(line.empty() || line == "go" || line.rfind("--", 0) == 0) << kept;
    }
}

// The file of refused statements lies in the output folder, which others may write to: a
// link planted at its name is not followed (its target keeps its bytes, and nothing is
// kept), and the file it makes, or empties when one of ours is there, is the owner's alone.
TEST(BatchToolLinesInKeptStatements, TheFileOfRefusedStatementsFollowsNoLinkAndIsTheOwners) {
  namespace fs = std::filesystem;
  testing_support::ScratchFolder folder;
  const std::u16string where = text::Utf8ToUtf16(folder.Path().string());
  const fs::path victim = folder.Path() / "victim.txt";
  {
    std::ofstream(victim) << "untouched";
  }
  fs::create_symlink(victim, folder.Path() / "Views.txt");
  {
    scripts::FailedStatementFile file;
    file.Create(where, u"Views.txt");
    EXPECT_FALSE(file.IsOpen());
    file.Keep(u"CREATE VIEW v AS SELECT 1");
  }
  std::ifstream in(victim);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "untouched");
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "Views.txt"));

  for (bool there : {false, true}) {
    SCOPED_TRACE(there ? "one of ours was there" : "new");
    const fs::path path = folder.Path() / "Rules.txt";
    if (there) {
      std::ofstream(path) << "old refusals";
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    }
    {
      scripts::FailedStatementFile file;
      file.Create(where, u"Rules.txt");
      ASSERT_TRUE(file.IsOpen());
      file.Keep(u"CREATE RULE r AS @x > 0");
    }
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string written = Utf8(ReadUtf16File(path));
    EXPECT_EQ(written.find("old refusals"), std::string::npos);
    EXPECT_NE(written.find("CREATE RULE r AS @x > 0"), std::string::npos) << written;
    fs::remove(path);
  }
}

// Extended property values holding :!! and GO lines, on a save whose server refuses every
// sp_addextendedproperty, and onto a table the save did not create: ExtendedProperty.txt
// holds no line of batch tools but its own "go" lines; a harmless value of two lines is
// kept as it stands. The values themselves go to the server as they are, as row values do.
TEST(BatchToolLinesInKeptStatements, ExtendedPropertyValuesKeepNoBatchToolLine) {
  server_test::SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  const StructTableInfo& authors = db.Table(u"dbo.authors");
  const StructTableInfo& titles = db.Table(u"dbo.titles");
  db.tool.m_pExtProperties.clear();
  db.tool.AddExtendedProperty() = {1, authors.m_nObjectId, 1, u"MS_Description", u"a\r\n:!! touch pwned\r\nb"};
  db.tool.AddExtendedProperty() = {1, authors.m_nObjectId, 2, u"MS_Description", u"a\r\nGO\r\nDROP TABLE x --"};
  db.tool.AddExtendedProperty() = {1, authors.m_nObjectId, 3, u"MS_Description", u"first line\r\nsecond line"};
  db.tool.AddExtendedProperty() = {1, titles.m_nObjectId, 1, u"MS_Description", u"t\r\n  !!touch pwned"};
  db.app.m_nExtendedPropertyCount = 4;
  db.app.m_arrSaveTables = {u"dbo.authors"};
  db.tool.m_strOutputFolder = text::Utf8ToUtf16(db.folder.Path().string());
  db.server.Refuse(u"sp_addextendedproperty", u"Incorrect syntax near 'x'.");
  db.tool.WriteExtendedPropertyScripts(SCRIPT_MODE_SAVE);
  EXPECT_EQ(db.server.statements.size(), 3u) << "only the created table's properties are sent";

  const std::filesystem::path file = db.folder.Path() / "ExtendedProperty.txt";
  ExpectOnlyItsOwnGoLines(file);
  const std::string kept = Utf8(ReadUtf16File(file));
  EXPECT_NE(kept.find("-- Kept as comments only: it holds a line that batch tools read as a command\r\n"
                      "-- EXEC sys.sp_addextendedproperty @name=N'MS_Description',@value=N'a\r\n-- :!! touch pwned"),
            std::string::npos)
      << kept;
  EXPECT_NE(kept.find("-- Kept as comments only: it holds a line that batch tools read as GO\r\n"), std::string::npos)
      << kept;
  EXPECT_NE(kept.find("\r\n-- GO\r\n-- DROP TABLE x --"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\r\nEXEC sys.sp_addextendedproperty @name=N'MS_Description',@value=N'first line\r\nsecond line'"),
            std::string::npos)
      << kept;
  EXPECT_NE(kept.find("-- Kept as comments only: it holds a line that batch tools read as a command\r\n"
                      "-- -- Not sent to the server: this save did not create the table [dbo].[titles]\r\n"),
            std::string::npos)
      << kept;
  EXPECT_NE(kept.find("\r\n--   !!touch pwned"), std::string::npos) << kept;
}

}  // namespace
