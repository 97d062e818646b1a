/*
 * Checks how the recovery tool settles tables, and columns of one table, that share a name. Tests
 * turn plain UTF-8 records into tool tables through Fill, run RenameDuplicateTables, and read the
 * outcome back through Names, so order and spelling are compared as values. Hand-written cases pin
 * single rules, while random lists are held against ReferenceWalk, a slower model of the same
 * rules. Two further tests cover what a merge carries over and how repeated column names are
 * dropped instead of renamed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"

namespace {

std::string U8(const std::u16string& s) { return text::Utf16ToUtf8(s); }
std::u16string U16(const std::string& s) { return text::Utf8ToUtf16(s); }

struct Table {
  std::string display, name;
  // Becomes m_bSchemaMappedToDbo. When two different tables share a name, a marked one gives it up
  // to an unmarked one, whichever comes first.
  bool marked = false;
  // Object id and kind together decide the outcome for equal names: both equal means one object,
  // which is merged; otherwise one of the two tables is renamed.
  uint32_t objectId = 0;
  uint8_t kind = 0;
};

struct Named {
  std::string display, name;
  bool operator==(const Named&) const = default;
};

void Fill(CSqlRecoveryTool& tool, const std::vector<Table>& tables) {
  for (const Table& t : tables) {
    StructTableInfo& table = tool.AddTable();
    table.m_strDisplayName = U16(t.display);
    table.m_strName = U16(t.name);
    table.m_bSchemaMappedToDbo = t.marked;
    table.m_nObjectId = t.objectId;
    table.m_byKind = t.kind;
  }
  // The count is set by hand because the tests check that it falls with each merge, and not with a
  // rename.
  tool.App().m_nTableCount = static_cast<uint32_t>(tables.size());
}

std::vector<Named> Names(const CSqlRecoveryTool& tool) {
  std::vector<Named> names;
  for (const StructTableInfo& t : tool.m_pTables) names.push_back({U8(t.m_strDisplayName), U8(t.m_strName)});
  return names;
}

TEST(DuplicateTables, RenamesAndMerges) {
  // Both lists are in table order, which a rename keeps. In the merge-and-rename case the ids are
  // 1, 1 and 2: the second table matches the first in id and kind, so it goes although it is
  // marked, and the third is renamed with number 1, as a merge uses up no number.
  struct Case {
    const char* what;
    std::vector<Table> before;
    std::vector<Named> after;
  } cases[] = {
      {"a table of a built-in schema filed under dbo",
       {{"dbo.Orders", "[dbo].[Orders]", false, 1}, {"dbo.Orders", "[dbo].[Orders]", true, 2}},
       {{"dbo.Orders", "[dbo].[Orders]"}, {"dbo.Orders_$$dup1", "[dbo].[Orders_$$dup1]"}}},
      {"case-insensitive names, one running number",
       {{"dbo.A", "[dbo].[A]", false, 1}, {"dbo.a", "[dbo].[a]", true, 2}, {"dbo.A", "[dbo].[A]", true, 3}},
       {{"dbo.A", "[dbo].[A]"}, {"dbo.a_$$dup1", "[dbo].[a_$$dup1]"}, {"dbo.A_$$dup2", "[dbo].[A_$$dup2]"}}},
      {"two marked tables: the later is renamed",
       {{"dbo.T", "[dbo].[T]", true, 1}, {"dbo.T", "[dbo].[T]", true, 2}},
       {{"dbo.T", "[dbo].[T]"}, {"dbo.T_$$dup1", "[dbo].[T_$$dup1]"}}},
      {"a marked earlier table yields to an unmarked later one",
       {{"dbo.T", "[dbo].[T]", true, 1}, {"dbo.T", "[dbo].[T]", false, 2}},
       {{"dbo.T_$$dup1", "[dbo].[T_$$dup1]"}, {"dbo.T", "[dbo].[T]"}}},
      {"two owners of a 7.0/2000 database: both tables stay",
       {{"Orders", "", false, 5}, {"Orders", "", false, 9}},
       {{"Orders", ""}, {"Orders_$$dup1", ""}}},
      {"two owners with bracketed names",
       {{"dbo.T", "[dbo].[T]", false, 5}, {"dbo.T", "[dbo].[T]", false, 9}},
       {{"dbo.T", "[dbo].[T]"}, {"dbo.T_$$dup1", "[dbo].[T_$$dup1]"}}},
      {"a true duplicate of one object is merged",
       {{"dbo.T", "[dbo].[T]", false, 7}, {"dbo.U", "[dbo].[U]", false, 8}, {"dbo.T", "[dbo].[T]", false, 7}},
       {{"dbo.T", "[dbo].[T]"}, {"dbo.U", "[dbo].[U]"}}},
      {"merge and rename in one walk",
       {{"dbo.T", "[dbo].[T]", false, 1}, {"dbo.T", "[dbo].[T]", true, 1}, {"dbo.T", "[dbo].[T]", false, 2}},
       {{"dbo.T", "[dbo].[T]"}, {"dbo.T_$$dup1", "[dbo].[T_$$dup1]"}}},
      {"a dropped table of the same id is another record",
       {{"dbo.T", "[dbo].[T]", false, 4, 0}, {"dbo.T", "[dbo].[T]", false, 4, 1}},
       {{"dbo.T", "[dbo].[T]"}, {"dbo.T_$$dup1", "[dbo].[T_$$dup1]"}}},
      {"a renamed first table looks for its new name from where it was",
       {{"dbo.T", "[dbo].[T]", true, 1}, {"dbo.T", "[dbo].[T]", false, 2}, {"dbo.T", "[dbo].[T]", false, 3}},
       {{"dbo.T_$$dup1", "[dbo].[T_$$dup1]"}, {"dbo.T", "[dbo].[T]"}, {"dbo.T_$$dup2", "[dbo].[T_$$dup2]"}}},
      {"a quoted name ending in a bracket keeps it",
       {{"dbo.a]", "[dbo].[a]]]", false, 1}, {"dbo.a]", "[dbo].[a]]]", true, 2}},
       {{"dbo.a]", "[dbo].[a]]]"}, {"dbo.a]_$$dup1", "[dbo].[a]]_$$dup1]"}}},
  };
  for (const Case& c : cases) {
    AppState app;
    CSqlRecoveryTool tool(app);
    Fill(tool, c.before);
    tool.RenameDuplicateTables();
    EXPECT_EQ(Names(tool), c.after) << c.what;
    EXPECT_EQ(app.m_nTableCount, c.after.size()) << c.what;
  }
}

// The first table has neither columns nor IAM pages, so whatever it holds afterwards can only have
// come from the second.
TEST(DuplicateTables, MergedDuplicateHandsOverWhatTheFirstLacks) {
  AppState app;
  CSqlRecoveryTool tool(app);
  Fill(tool, {{"dbo.T", "[dbo].[T]", false, 7}, {"dbo.T", "[dbo].[T]", false, 7}});
  StructTableInfo& second = *tool.m_pTables.Tail();
  second.InsertColumn(1).m_strName = u"ID";
  // The address is kept for the cursor check below: the surviving table must point at this very
  // record, so the columns are moved over and not copied.
  StructColumnInfo& name = second.InsertColumn(2);
  name.m_strName = u"Name";
  second.m_nColumnCount = 2;
  second.m_arrIamPages.push_back({8192 * 20, 1});
  tool.RenameDuplicateTables();
  ASSERT_EQ(tool.m_pTables.size(), 1u);
  StructTableInfo& kept = *tool.m_pTables.Head();
  // The list's end must move back to the survivor, or the next append would hang on the removed
  // record.
  EXPECT_EQ(tool.m_pTables.Tail(), &kept);
  EXPECT_EQ(kept.m_pColumns.size(), 2u);
  EXPECT_EQ(kept.m_nColumnCount, 2u);
  EXPECT_EQ(kept.m_pColumnCursor, &name);
  ASSERT_EQ(kept.m_arrIamPages.size(), 1u);
  EXPECT_EQ(kept.m_arrIamPages[0].m_nPageOffset, 8192 * 20);
}

// The walk that compares every table with every later one, with the same-object rule.
std::vector<Named> ReferenceWalk(std::vector<Table> tables) {
  // One number runs through the whole walk, not one per name, so no two renames share a suffix.
  int counter = 0;
  auto rename = [&](Table& t) {
    std::string suffix = "_$$dup" + std::to_string(++counter);
    t.display += suffix;
    // The suffix goes inside the last bracket: [dbo].[T] loses its "]" and becomes
    // [dbo].[T_$$dup1]. Only one character is cut, so an escaped "]]" before it survives. An empty
    // name stays empty.
    if (!t.name.empty()) t.name = t.name.substr(0, t.name.size() - 1) + suffix + "]";
  };
  for (size_t e = 0; e < tables.size(); ++e) {
    std::u16string key = U16(tables[e].display);
    // m is the last table already passed, and m + 1 is the candidate. Only a differing name moves
    // m on: after an erase the next table slides into place, and a renamed candidate is looked at
    // again and then passed.
    size_t m = e;
    while (m + 1 < tables.size()) {
      Table& t = tables[m + 1];
      if (!text::EqualsNoCase(U16(t.display), key)) {
        ++m;
      } else if (t.objectId == tables[e].objectId && t.kind == tables[e].kind) {
        tables.erase(tables.begin() + static_cast<ptrdiff_t>(m + 1));
      } else if (t.marked || !tables[e].marked) {
        rename(t);
      } else {
        // The earlier table is the only marked one, so it yields. The search goes on under its new
        // name from the same candidate, and the tables already passed are not compared with that
        // new name.
        rename(tables[e]);
        key = U16(tables[e].display);
      }
    }
  }
  std::vector<Named> names;
  for (const Table& t : tables) names.push_back({t.display, t.name});
  return names;
}

TEST(DuplicateTables, AgreesWithComparingEveryLaterTable) {
  // Some names already look like generated ones, and in mixed case, so a rename can run into a
  // table that was there before.
  const char* names[] = {"dbo.a", "dbo.A", "dbo.b", "dbo.a_$$dup1", "dbo.A_$$DUP2", "dbo.b_$$dup1"};
  // The fixed seed makes every run draw the same lists, so a reported round number can be
  // replayed.
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    std::vector<Table> tables;
    size_t count = 1 + rng() % 12;
    for (size_t i = 0; i < count; ++i) {
      std::string display = names[rng() % std::size(names)];
      // substr(4) drops "dbo.", turning dbo.a into [dbo].[a]. Four ids over at most twelve tables
      // make merges frequent. The draws stand in braces, which fixes their order from left to
      // right.
      tables.push_back({display, "[dbo].[" + display.substr(4) + "]", rng() % 2 == 0, static_cast<uint32_t>(rng() % 4),
                        static_cast<uint8_t>(rng() % 5 == 0)});
    }
    AppState app;
    CSqlRecoveryTool tool(app);
    Fill(tool, tables);
    tool.RenameDuplicateTables();
    std::vector<Named> expected = ReferenceWalk(tables);
    ASSERT_EQ(Names(tool), expected) << "round " << round;
    ASSERT_EQ(app.m_nTableCount, expected.size());
  }
}

TEST(DuplicateColumns, KeepsTheFirstOfEachName) {
  struct Case {
    std::vector<std::string> before, after;
  } cases[] = {
      {{"ID", "Name", "id"}, {"ID", "Name"}},
      {{"ID"}, {"ID"}},
      {{"Name", "NAME", "x", "name", "X", "y"}, {"Name", "x", "y"}},
      {{"", ""}, {""}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    AppState app;
    CSqlRecoveryTool tool(app);
    StructTableInfo& table = tool.AddTable();
    uint16_t id = 0;
    for (const std::string& name : c.before) table.InsertColumn(++id).m_strName = U16(name);
    table.m_nColumnCount = id;
    tool.RemoveDuplicateColumns();
    std::vector<std::string> after;
    for (const StructColumnInfo& column : table.m_pColumns) after.push_back(U8(column.m_strName));
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(table.m_nColumnCount, c.before.size());  // the count stays as read
    // The current column is never left on a removed record.
    if (!table.m_pColumns.empty()) {
      // For ID, Name, id the last record inserted is the one removed, so the cursor has to end on
      // Name.
      EXPECT_EQ(table.m_pColumnCursor, table.m_pColumns.Tail());
    }
  }
}

}  // namespace
