// probe tsql on both pubs files against the script that created pubs: the foreign keys,
// check constraints, primary keys and indexes that a save sends, under both speeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/probe_rows.h"

namespace {

using testing_support::Lower;

// "a, b" or "[a] ,[b] DESC" -> "a,b".
std::string ColumnList(const std::string& text) {
  // Names are taken wherever the pattern finds them, so brackets, blanks and commas need no
  // handling. The sort words match it too and are skipped.
  std::string out;
  static const std::regex name(R"(\[?([A-Za-z_][A-Za-z0-9_]*)\]?)");
  for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
    std::string column = Lower((*it)[1]);
    if (column == "desc" || column == "asc") continue;
    out += (out.empty() ? "" : ",") + column;
  }
  return out;
}

// What pubs' own script declares.
struct Declared {
  std::set<std::string> foreignKeys;  // table.column>table.column
  std::set<std::string> checks;       // table.column
  std::map<std::string, std::string> primaryKeys;  // table -> columns
  std::set<std::string> indexes;      // table:name(columns)
};

Declared FromScript() {
  std::string script = testing_support::ReadFile(testing_support::FixturesFolder() / "expected" / "pubs-instpubs.sql");
  Declared d;
  // The body ends at the first closing bracket that stands alone on a line, so brackets inside the
  // column definitions do not end it early.
  static const std::regex table(R"(CREATE TABLE (\w+)\r?\n\(([\s\S]*?)\r?\n\)\r?\n)");
  for (std::sregex_iterator it(script.begin(), script.end(), table), end; it != end; ++it) {
    std::string name = Lower((*it)[1]);
    std::string body = (*it)[2];
    // Column definitions start three blanks in; what belongs to a column is indented further.
    std::vector<std::pair<std::string, std::string>> chunks;
    // Cuts the body into chunks, each a definition with the lines indented below it, because a
    // column's CHECK or REFERENCES may stand on a later line than its name.
    size_t at = 0;
    while (at < body.size()) {
      size_t eol = body.find('\n', at);
      std::string line = body.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
      at = eol == std::string::npos ? body.size() : eol + 1;
      // Exactly three blanks start a definition: with a fourth the line belongs to the chunk
      // before it.
      if (line.rfind("   ", 0) == 0 && line.size() > 3 && line[3] != ' ') {
        // The length is counted from column 3. If no blank follows, the subtraction gives a very
        // large number and substr takes the rest of the line.
        std::string first = line.substr(3, line.find(' ', 3) - 3);
        chunks.push_back({Lower(first), line});
      } else if (!chunks.empty()) {
        chunks.back().second += "\n" + line;
      }
    }
    for (const auto& [column, text] : chunks) {
      std::smatch m;
      // A first word of CONSTRAINT means a constraint of the whole table. Its key columns are
      // listed in brackets, and there is no column name for the checks below, so the loop goes on.
      if (column == "constraint") {
        if (std::regex_search(text, m, std::regex(R"(PRIMARY KEY CLUSTERED\s*\(([^)]*)\))")))
          d.primaryKeys[name] = ColumnList(m[1]);
        continue;
      }
      if (std::regex_search(text, m, std::regex(R"(REFERENCES (\w+)\((\w+)\))")))
        d.foreignKeys.insert(name + "." + column + ">" + Lower(m[1]) + "." + Lower(m[2]));
      if (std::regex_search(text, std::regex(R"(\bCHECK\b)"))) d.checks.insert(name + "." + column);
      // PRIMARY KEY within a column's own chunk makes that single column the key.
      if (text.find("PRIMARY KEY") != std::string::npos) d.primaryKeys[name] = column;
    }
  }
  static const std::regex index(R"(CREATE (?:NON)?CLUSTERED INDEX (\w+) ON (\w+)\s*\(([^)]*)\))");
  for (std::sregex_iterator it(script.begin(), script.end(), index), end; it != end; ++it)
    d.indexes.insert(Lower((*it)[2]) + ":" + Lower((*it)[1]) + "(" + ColumnList((*it)[3]) + ")");
  return d;
}

// What probe tsql printed, with the position of each statement.
struct Sent {
  std::vector<std::string> statements;
  std::set<std::string> foreignKeys, checks, indexes;
  std::map<std::string, std::string> primaryKeys;
  // SIZE_MAX stands for no key seen yet, so std::min works from the first find on. lastInsert has
  // no such mark, and the test asserts that it is above 0.
  size_t lastInsert = 0, firstKey = SIZE_MAX;
  std::set<std::string> tablesWithKeyInside;
};

Sent FromProbe(const std::string& fixture, const std::vector<std::string>& options) {
  testing_support::ScratchFolder folder;
  std::vector<std::string> args = {"tsql", folder.CopyFixture(fixture).string()};
  args.insert(args.end(), options.begin(), options.end());
  int exitCode = -1;
  std::string out = testing_support::RunProbe(args, &exitCode);
  EXPECT_EQ(exitCode, 0);
  Sent s;
  size_t at = 0;
  while (at < out.size()) {
    // A statement ends at a line holding only GO. The search moves on by the four characters of
    // that separator, and text after the last one is not counted.
    size_t go = out.find("\nGO\n", at);
    if (go == std::string::npos) break;
    s.statements.push_back(out.substr(at, go - at));
    at = go + 4;
  }
  // The owner is optional in these patterns, so table names written with or without [dbo] give the
  // same keys.
  static const std::regex fk(
      R"(ALTER TABLE\s+(?:\[dbo\]\.)?\[(\w+)\].*FOREIGN KEY \(\s*\[(\w+)\]\s*\) REFERENCES (?:\[dbo\]\.)?\[(\w+)\]\(\s*\[(\w+)\]\))");
  // After CHECK, \W* steps over brackets and blanks up to the first bracketed name, which is taken
  // as the column being checked.
  static const std::regex check(R"(ALTER TABLE (?:\[dbo\]\.)?\[(\w+)\] WITH (?:NO)?CHECK ADD CONSTRAINT \[[^\]]+\] CHECK \W*\[(\w+)\])");
  static const std::regex index(R"(index\s+\[(\w+)\] on (?:\[dbo\]\.)?\[(\w+)\] \(([^)]*)\))", std::regex::icase);
  static const std::regex createTable(R"(^create table (?:\[dbo\]\.)?\[(\w+)\])");
  static const std::regex key(R"(PRIMARY KEY (?:NON)?CLUSTERED \(([^)]*)\))");
  static const std::regex alterKey(R"(^ALTER TABLE (?:\[dbo\]\.)?\[(\w+)\] ADD CONSTRAINT \[\w+\] PRIMARY KEY)");
  // The position in the list is the order of sending. Each statement goes to the first pattern
  // that fits, so it is recorded under one heading at most.
  for (size_t i = 0; i < s.statements.size(); ++i) {
    const std::string& st = s.statements[i];
    std::smatch m, k;
    if (st.rfind("insert into", 0) == 0) s.lastInsert = i;
    if (std::regex_search(st, m, fk)) {
      s.foreignKeys.insert(Lower(m[1]) + "." + Lower(m[2]) + ">" + Lower(m[3]) + "." + Lower(m[4]));
    } else if (std::regex_search(st, m, check)) {
      s.checks.insert(Lower(m[1]) + "." + Lower(m[2]));
    } else if (std::regex_search(st, m, index)) {
      // The index name comes first in the statement and the table second, so the groups are
      // swapped to give table:name(columns) as in FromScript.
      s.indexes.insert(Lower(m[2]) + ":" + Lower(m[1]) + "(" + ColumnList(m[3]) + ")");
      s.firstKey = std::min(s.firstKey, i);
    } else if (std::regex_search(st, m, createTable) && std::regex_search(st, k, key)) {
      // A key inside CREATE TABLE is noted by table and does not move firstKey, which follows only
      // statements that add a key or an index separately.
      s.primaryKeys[Lower(m[1])] = ColumnList(k[1]);
      s.tablesWithKeyInside.insert(Lower(m[1]));
    } else if (std::regex_search(st, m, alterKey) && std::regex_search(st, k, key)) {
      s.primaryKeys[Lower(m[1])] = ColumnList(k[1]);
      s.firstKey = std::min(s.firstKey, i);
    }
  }
  return s;
}

class ProbeTsqlPubs : public testing::TestWithParam<const char*> {};

TEST_P(ProbeTsqlPubs, KeysConstraintsAndIndexesAreTheScriptsUnderBothSpeeds) {
  const Declared declared = FromScript();
  // The script's own counts are fixed first; two empty sets would compare equal if the parsing
  // found nothing.
  ASSERT_EQ(declared.foreignKeys.size(), 10u);
  ASSERT_EQ(declared.checks.size(), 6u);
  ASSERT_EQ(declared.primaryKeys.size(), 9u);  // every table but roysched and discounts
  ASSERT_EQ(declared.indexes.size(), 7u);

  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "Fast Saving" : "Standard Saving");
    Sent sent = FromProbe(GetParam(), fast ? std::vector<std::string>{"--fast"} : std::vector<std::string>{});
    EXPECT_EQ(sent.foreignKeys, declared.foreignKeys);
    EXPECT_EQ(sent.checks, declared.checks);
    EXPECT_EQ(sent.primaryKeys, declared.primaryKeys);
    // A save's indexes are the script's, besides those the server made for its keys.
    EXPECT_EQ(sent.indexes, declared.indexes);
    ASSERT_GT(sent.lastInsert, 0u);
    if (fast) {
      EXPECT_TRUE(sent.tablesWithKeyInside.empty());
      // The earliest separate key or index follows the last row, so no row is inserted while one
      // of them has to be kept up to date.
      EXPECT_GT(sent.firstKey, sent.lastInsert) << "keys and indexes come after the rows";
    } else {
      EXPECT_EQ(sent.tablesWithKeyInside.size(), declared.primaryKeys.size());
      // The keys are inside CREATE TABLE here, so firstKey is that of an index sent before the
      // last table's rows are done.
      EXPECT_LT(sent.firstKey, sent.lastInsert) << "keys and indexes come with their tables";
    }
  }
}

TEST_P(ProbeTsqlPubs, ASchemaSaveSendsEverythingButTheRows) {
  Sent full = FromProbe(GetParam(), {});
  Sent schema = FromProbe(GetParam(), {"--schema"});
  std::vector<std::string> withoutRows;
  // The rows and the identity switches around them are removed. What remains is compared as a
  // list, so the order of the statements must agree as well as their text.
  for (const std::string& s : full.statements)
    if (s.rfind("insert into", 0) != 0 && s.rfind("SET IDENTITY_INSERT", 0) != 0) withoutRows.push_back(s);
  EXPECT_EQ(schema.statements, withoutRows);
  EXPECT_EQ(schema.foreignKeys.size(), 10u);
}

// Each test runs once per file, and both files are held to the same script.
INSTANTIATE_TEST_SUITE_P(BothLayouts, ProbeTsqlPubs, testing::Values("v655-pubs.mdf", "v539-pubs.mdf"));

// pubs of the 2000 layout with its column table's page 84 zeroed: no table keeps a column.
// None is created (the server would refuse "create table [titleauthor] ()"), nothing goes
// onto one, and the log says why of each.
TEST(ProbeTsql, ATableWithoutColumnsIsSaidNotSent) {
  testing_support::ScratchFolder folder;
  std::string bytes = testing_support::ReadFile(testing_support::Fixture("v539-pubs.mdf"));
  // Pages are 8192 bytes, so page 84 starts at byte 688128, and exactly that one page is
  // overwritten.
  std::fill_n(bytes.begin() + 84 * 8192, 8192, '\0');
  std::filesystem::path path = folder.Path() / "pubs.mdf";
  testing_support::WriteFile(path, bytes);
  int exitCode = -1;
  std::string log;
  // The statements and the log are collected apart, since the reason must be in the log and the
  // table's name must not be among the statements.
  std::string out = testing_support::RunProbe({"tsql", path.string()}, &exitCode, &log);
  EXPECT_EQ(out.find("create table [titleauthor]"), std::string::npos) << out;
  EXPECT_EQ(out.find("[titleauthor]"), std::string::npos) << "nothing goes onto a table not created";
  EXPECT_NE(log.find("Table titleauthor is not created: the table has no columns: its column rows are lost."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Table authors is not created: the table has no columns"), std::string::npos) << log;
  // Checked last and for all tables: the output holds no CREATE TABLE at all.
  EXPECT_EQ(out.find("create table"), std::string::npos) << out;
}

}  // namespace
