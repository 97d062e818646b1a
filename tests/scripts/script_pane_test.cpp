// The script pane read as outside checks read it, through probe script: copies of both pubs
// layouts whose names (tables, columns, keys, indexes, foreign keys, checks, table defaults,
// types, views, procedures, triggers) were rewritten to hold a line break of every kind
// before a line that batch tools run. No line of any pane text is theirs, and the scripts
// name each object in brackets with its line breaks written out.
#include <gtest/gtest.h>

#include "engine/scripts/definition_check.h"
#include "engine/scripts/definition_lexer.h"
#include "engine/values/quoting.h"
#include "scripts/scripts_support.h"

namespace {

using namespace scripts_test;

constexpr char kPaneHeading[] = "-- DDL script for selected item \n\n";

struct PaneSection {
  std::string heading;  // probe script's line before the pane's text
  std::u16string text;  // the pane's text
};

// The sections of probe script's output: a heading line, then the pane's text, which starts
// with the pane's own heading, then a line end.
std::vector<PaneSection> PaneSections(const std::string& out) {
  const std::string pane = kPaneHeading;
  std::vector<size_t> starts;
  for (size_t at = out.find(pane); at != std::string::npos; at = out.find(pane, at + 1))
    if (at > 0 && out[at - 1] == '\n') starts.push_back(at);
  std::vector<PaneSection> sections;
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t headingStart = starts[i] < 2 ? 0 : out.rfind('\n', starts[i] - 2);
    headingStart = headingStart == std::string::npos ? 0 : headingStart + 1;
    size_t end = out.size() - 1;
    if (i + 1 < starts.size()) {
      size_t next = out.rfind('\n', starts[i + 1] - 2);
      end = next == std::string::npos ? 0 : next;
    }
    sections.push_back({out.substr(headingStart, starts[i] - 1 - headingStart),
                        text::Utf8ToUtf16(out.substr(starts[i], end - starts[i]))});
  }
  return sections;
}

struct Layout {
  const char* fixture;
  const char16_t* tableDot;   // before a table's name in the tree: "dbo." or nothing
  const char16_t* objectDot;  // before a view's, procedure's or trigger's: "dbo." or "."
  const char* schemaBracket;  // how statements write the schema before a table: "[dbo]." or ""
  bool tableDefaults;         // the tree shows the table defaults (its 7.0/2000 records are not marked so)
};

// A name the file holds, and what it becomes: `before`, a line break, `after`, padded with
// blanks to the original's length.
struct CraftedName {
  const char16_t* original;
  const char16_t* before;
  const char16_t* after;
};

std::u16string Crafted(const CraftedName& name, std::u16string_view lineBreak) {
  std::u16string crafted = name.before + std::u16string(lineBreak) + name.after;
  crafted.resize(std::u16string_view(name.original).size(), u' ');
  return crafted;
}

std::string Written(const std::u16string& name) { return Utf8(SentName(name)); }
std::string Bracketed(const std::u16string& name) { return Utf8(QuoteName(name)); }

class ScriptPane : public testing::TestWithParam<Layout> {};

// Every kind of line break before :!!, !!, GO, EXIT, QUIT and ED lines, in the names of
// every kind of node that shows a script: the pane shows no line batch tools run; the
// scripts name the objects bracketed, line breaks written out; the headings name them so.
TEST_P(ScriptPane, CraftedNamesStartNoBatchToolLineInAnyPaneText) {
  const Layout& layout = GetParam();
  const CraftedName table{u"authors", u"p", u":!!c"};
  const CraftedName column{u"au_lname", u"l", u"ED x"};
  const CraftedName index{u"aunmind", u"i", u"!! x"};
  const CraftedName primaryKey{u"UPKCL_taind", u"k", u"EXIT(1)"};
  const CraftedName foreignKey{u"FK__titles__pub_id", u"f", u":!!calc"};
  const CraftedName check{u"CK__publisher__pub_i", u"c", u" GO 2"};
  const CraftedName tableDefault{u"DF__titles__type", u"d", u":!!calc"};
  const CraftedName type{u"empid", u"e", u"GO"};
  const CraftedName view{u"titleview", u"v", u":!!c"};
  const CraftedName procedure{u"byroyalty", u"b", u"QUIT"};
  const CraftedName trigger{u"employee_insupd", u"t", u"!!calc"};
  const CraftedName all[] = {table, column, index, primaryKey, foreignKey, check, tableDefault, type, view, procedure, trigger};
  const std::u16string lineBreaks[] = {u"\r\n", u"\n", u"\r", u"\u0085", u"\u2028", u"\u2029"};

  const std::string original = testing_support::ReadFile(testing_support::Fixture(layout.fixture));
  for (const std::u16string& lineBreak : lineBreaks) {
    SCOPED_TRACE(Written(lineBreak));
    std::string bytes = original;
    for (const CraftedName& name : all)
      EXPECT_GE(Craft(bytes, name.original, Crafted(name, lineBreak)), 1u) << Utf8(name.original);
    testing_support::ScratchFolder scratch;
    const std::filesystem::path file = scratch.Path() / layout.fixture;
    testing_support::WriteFile(file, bytes);

    int exitCode = -1;
    std::string log;
    const std::string out = testing_support::RunProbe({"script", file.string()}, &exitCode, &log);
    ASSERT_EQ(exitCode, 0) << log;
    // Read as the tools read it: no line of the whole output, headings included, is theirs.
    EXPECT_EQ(scripts::FirstBatchToolLine(text::Utf8ToUtf16(out)), scripts::BatchLine::kNone) << out;
    const std::vector<PaneSection> sections = PaneSections(out);
    ASSERT_GT(sections.size(), 40u) << out;
    for (const PaneSection& section : sections) {
      EXPECT_EQ(scripts::FirstBatchToolLine(section.text), scripts::BatchLine::kNone) << section.heading;
      EXPECT_EQ(section.heading.rfind("-- ", 0), 0u) << section.heading;
    }

    // Each node's heading and a piece of its pane's text.
    const std::u16string authors = Crafted(table, lineBreak);
    const std::string tableName = std::string(layout.schemaBracket) + Bracketed(authors);
    const std::string tableNode = Written(layout.tableDot + authors);
    struct Expected {
      std::string heading;
      std::string text;  // a piece of the pane's text
    };
    std::vector<Expected> expected = {
        {"-- primary key of " + tableNode + ": UPKCL_auidind",
         "create table " + tableName + " (" + std::string("[au_id]")},
        {"-- primary key of " + tableNode + ": UPKCL_auidind", Bracketed(Crafted(column, lineBreak)) + " varchar(40)"},
        {"-- index of " + tableNode + ": " + Written(Crafted(index, lineBreak)),
         Bracketed(Crafted(index, lineBreak)) + " on " + tableName},
        // A statistics node of a key shows its own text: kept as comments only.
        {"-- statistics of " + tableNode + ": " + Written(Crafted(index, lineBreak)),
         std::string(kPaneHeading) + "-- Kept as comments only: it holds a line that batch tools read as a command"},
        {"-- primary key of " + Written(layout.tableDot + std::u16string(u"titleauthor")) + ": " +
             Written(Crafted(primaryKey, lineBreak)),
         " " + Bracketed(Crafted(primaryKey, lineBreak)) + " PRIMARY KEY"},
        {"-- foreign key of " + Written(layout.tableDot + std::u16string(u"titles")) + ": " +
             Written(Crafted(foreignKey, lineBreak)),
         "ADD CONSTRAINT [" + Written(Crafted(foreignKey, lineBreak)) + "__"},
        {"-- check of " + Written(layout.tableDot + std::u16string(u"publishers")) + ": " +
             Written(Crafted(check, lineBreak)),
         "ADD CONSTRAINT [" + Written(Crafted(check, lineBreak)) + "__"},
        {"-- type: " + Written(Crafted(type, lineBreak)), Written(Crafted(type, lineBreak))},
        {"-- view: " + Written(layout.objectDot + Crafted(view, lineBreak)), ""},
        {"-- procedure: " + Written(layout.objectDot + Crafted(procedure, lineBreak)), ""},
        {"-- trigger: " + Written(layout.objectDot + Crafted(trigger, lineBreak)), ""},
    };
    if (layout.tableDefaults) {
      // The table default of the crafted table: the table in brackets, not its raw name.
      expected.push_back({"-- table default of " + tableNode + ": " + Written(u"DF__" + authors + u"__phone__"),
                          "ALTER TABLE " + tableName + " WITH NOCHECK ADD CONSTRAINT [" + Written(u"DF__" + authors) +
                              "__phone__"});
      expected.push_back({"-- table default of " + Written(layout.tableDot + std::u16string(u"titles")) + ": " +
                              Written(Crafted(tableDefault, lineBreak)),
                          "ADD CONSTRAINT [" + Written(Crafted(tableDefault, lineBreak)) + "__"});
    }
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.heading);
      bool found = false;
      for (const PaneSection& section : sections) {
        if (section.heading.rfind(e.heading, 0) != 0) continue;
        found = true;
        EXPECT_NE(Utf8(section.text).find(e.text), std::string::npos) << Utf8(section.text);
      }
      EXPECT_TRUE(found) << out;
    }
  }
}

// NAME picks the nodes of that text, with or without their schema, letter case aside; a
// name no node has is said, and exits 1.
TEST(ProbeScript, NamePicksTheNodesOfThatText) {
  const std::string file = testing_support::Fixture("v655-pubs.mdf").string();
  struct Case {
    const char* name;
    std::vector<std::string> headings;  // empty: no node has the name
  };
  const Case cases[] = {
      {"dbo.titleview", {"-- view: dbo.titleview"}},
      {"TITLEVIEW", {"-- view: dbo.titleview"}},
      {"aunmind", {"-- index of dbo.authors: aunmind", "-- statistics of dbo.authors: aunmind"}},
      {"nosuch", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int exitCode = -1;
    std::string log;
    const std::string out = testing_support::RunProbe({"script", file, c.name}, &exitCode, &log);
    EXPECT_EQ(exitCode, c.headings.empty() ? 1 : 0) << log;
    std::vector<std::string> headings;
    for (const PaneSection& section : PaneSections(out)) headings.push_back(section.heading);
    EXPECT_EQ(headings, c.headings) << out;
    if (c.headings.empty()) {
      EXPECT_NE(log.find("no object nosuch"), std::string::npos) << log;
    }
  }
  const std::string view = testing_support::RunProbe({"script", file, "titleview"});
  const std::string viewStart = "-- view: dbo.titleview\n" + std::string(kPaneHeading) + "\r\nCREATE VIEW titleview";
  EXPECT_EQ(view.rfind(viewStart, 0), 0u) << view;
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ScriptPane,
                         testing::Values(Layout{"v655-pubs.mdf", u"dbo.", u"dbo.", "[dbo].", true},
                                         Layout{"v539-pubs.mdf", u"", u".", "", false}),
                         [](const testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.fixture).substr(0, 4);
                         });

}  // namespace
