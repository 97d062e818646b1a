// The keys and indexes read from the pubs fixtures equal those of the script that built
// pubs, and the other fixtures' keys are those their tables show.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "catalog/catalog_support.h"
#include "platform/text.h"

namespace {

using catalog_test::CatalogDatabase;

// The catalogue of a fixture with its keys, indexes and statistics read.
struct KeyedDatabase : CatalogDatabase {
  explicit KeyedDatabase(const std::string& fixture) : CatalogDatabase(fixture) {
    Prepare();
    ReadCatalogue();
    tool.ReadIndexRows();
    tool.ReadKeyRows();
  }
};

std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

std::string TableName(const StructTableInfo& table) {
  std::string name = Utf8(table.m_strDisplayName);
  return name.substr(name.find('.') + 1);
}

std::string ColumnName(const StructTableInfo& table, uint32_t columnId) {
  for (const StructColumnInfo& c : table.m_pColumns)
    if (c.m_nColumnId == columnId) return Utf8(c.m_strName);
  return "#" + std::to_string(columnId);
}

template <class Entries, class Id>
std::string ColumnList(const StructTableInfo& table, const Entries& entries, Id id) {
  std::string out;
  for (const auto& e : entries) out += (out.empty() ? "" : ",") + ColumnName(table, id(e));
  return out;
}

// The foreign keys as the object-reference rows (object 74) give their columns: one row per
// key column and side, class 28 for the referencing table and 29 for the referenced one.
struct ForeignKeySides {
  uint32_t table = 0, referencedTable = 0;
  std::vector<uint32_t> columns, referencedColumns;
};

std::map<uint32_t, ForeignKeySides> ForeignKeyColumns(CSqlRecoveryTool& tool) {
  std::map<uint32_t, ForeignKeySides> keys;
  tool.WalkCataloguePages(tool.m_arrObjectRefPages, [&](const Page&, const CatalogueRow& row) {
    if (static_cast<uint8_t>(row.FixedEnd()) != 25) return true;
    uint8_t side = row.U8(4);
    if (side != 28 && side != 29) return true;
    ForeignKeySides& key = keys[row.U32(5)];
    (side == 28 ? key.table : key.referencedTable) = row.U32(13);
    (side == 28 ? key.columns : key.referencedColumns).push_back(row.U16(17));
    return true;
  });
  return keys;
}

// The keys of the tables that `only` names (all tables when it is empty), as lines of the
// expected file.
std::set<std::string> KeyLines(KeyedDatabase& db, const std::set<std::string>& only) {
  std::set<std::string> lines;
  std::map<uint32_t, const StructTableInfo*> byId;
  for (const StructTableInfo& t : db.tool.m_pTables) byId.emplace(t.m_nObjectId, &t);
  auto wanted = [&](const StructTableInfo& t) { return only.empty() || only.count(TableName(t)); };
  for (const StructTableInfo& t : db.tool.m_pTables) {
    if (!wanted(t)) continue;
    if (!t.m_strPkName.empty())
      lines.insert("primary-key " + TableName(t) + " " + Utf8(t.m_strPkName) +
                   (t.m_bPkClustered ? " clustered " : " nonclustered ") +
                   ColumnList(t, t.m_arrPkColumns, [](const StructPk& c) { return c.m_nColumnId; }));
    for (const auto& ix : t.m_listIndexes)
      lines.insert("index " + TableName(t) + " " + Utf8(ix->m_strName) +
                   (ix->m_bClustered ? " clustered " : " nonclustered ") + (ix->m_bUnique ? "unique " : "") +
                   ColumnList(t, ix->m_arrColumns, [](const structColindex& c) { return c.m_nColumnId; }));
    for (const auto& uq : t.m_listUniqueKeys)
      lines.insert("unique-key " + TableName(t) + " " + Utf8(uq->m_strName) + " " +
                   ColumnList(t, uq->m_arrColumns, [](const structColindex& c) { return c.m_nColumnId; }));
  }
  std::map<uint32_t, ForeignKeySides> sides = ForeignKeyColumns(db.tool);
  for (const Fkey2005& key : db.tool.m_arrFkey2005) {
    const ForeignKeySides& s = sides[key.m_nObjectId];
    if (!byId.count(key.m_nTableId) || !byId.count(s.referencedTable)) {
      lines.insert("foreign-key " + Utf8(key.m_strName) + " with a table not in the catalogue");
      continue;
    }
    const StructTableInfo& from = *byId[key.m_nTableId];
    const StructTableInfo& to = *byId[s.referencedTable];
    if (!wanted(from)) continue;
    EXPECT_EQ(s.table, key.m_nTableId) << Utf8(key.m_strName);
    auto id = [](uint32_t c) { return c; };
    lines.insert("foreign-key " + TableName(from) + " " + ColumnList(from, s.columns, id) + " -> " + TableName(to) +
                 " " + ColumnList(to, s.referencedColumns, id));
  }
  return lines;
}

// The expected lines; a name ending in * stands for any name with that beginning.
std::vector<std::string> ExpectedLines() {
  std::ifstream in(std::string(MENDARO_TEST_DATA) + "/keys2005/pubs-instpubs-keys.txt");
  EXPECT_TRUE(in);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

bool Matches(const std::string& expected, const std::string& actual) {
  size_t star = expected.find('*');
  if (star == std::string::npos) return expected == actual;
  size_t rest = expected.find(' ', star);
  std::string tail = expected.substr(rest);
  return actual.size() >= star + tail.size() && actual.compare(0, star, expected, 0, star) == 0 &&
         actual.compare(actual.size() - tail.size(), tail.size(), tail) == 0 &&
         actual.find(' ', star) == actual.size() - tail.size();
}

void ExpectKeysOfTheScript(const std::string& fixture) {
  KeyedDatabase db(fixture);
  std::set<std::string> tables = {"authors", "publishers", "titles", "titleauthor", "stores", "sales",
                                  "roysched", "discounts", "jobs", "pub_info", "employee"};
  std::set<std::string> actual = KeyLines(db, tables);
  std::vector<std::string> expected = ExpectedLines();
  ASSERT_EQ(expected.size(), 26u);
  std::vector<std::string> unmatched(actual.begin(), actual.end());
  for (const std::string& e : expected) {
    auto it = std::find_if(unmatched.begin(), unmatched.end(), [&](const std::string& a) { return Matches(e, a); });
    if (it == unmatched.end()) {
      ADD_FAILURE() << fixture << ": missing " << e;
      continue;
    }
    unmatched.erase(it);
  }
  for (const std::string& extra : unmatched) ADD_FAILURE() << fixture << ": not in the script: " << extra;
}

TEST(PubsKeys2005, KeysAndIndexesAreThoseOfTheScript) { ExpectKeysOfTheScript("v655-pubs.mdf"); }

// The same database built on 2000 and upgraded: its index pages carry torn-page bits.
TEST(PubsKeys2005, KeysSurviveTheUpgradeFrom2000) { ExpectKeysOfTheScript("v611-pubs-from539.mdf"); }

TEST(PubsKeys2005, TheUpgradedDatabaseKeepsTheApplicationsOwnKeys) {
  KeyedDatabase db("v611-pubs-from539.mdf");
  std::set<std::string> lines = KeyLines(db, {"Menus", "Users"});
  EXPECT_EQ(lines, (std::set<std::string>{"primary-key Menus PK_Menus clustered CatID",
                                          "primary-key Users PK_Users clustered UserID"}));
}

TEST(PubsKeys2005, StatisticsOfPubsAreAllCreatedByTheServer) {
  // Every statistics object of the fixtures is one the server made for itself, which the
  // statistics list leaves out; the rows are counted all the same.
  for (const char* fixture : {"v655-pubs.mdf", "v611-pubs-from539.mdf", "v655-qlsinhvien.mdf"}) {
    KeyedDatabase db(fixture);
    db.tool.ReadIndexRows();
    EXPECT_EQ(db.app.m_nStatisticsCount, 0u) << fixture;
    EXPECT_TRUE(db.tool.m_pIndexRows.empty()) << fixture;
    EXPECT_GT(db.app.m_nRecordCount.load(), 0) << fixture;
  }
}

// The web-portal database was copied before any of its tables was made: it holds the
// server's own objects only, so there are no keys, indexes or key names of user tables.
TEST(PubsKeys2005, TheWebPortalDatabasesHoldNoUserKeys) {
  for (const char* fixture : {"v661-dnn-from611.mdf", "v869-dnn-from611.mdf"}) {
    KeyedDatabase db(fixture);
    EXPECT_TRUE(db.tool.m_pTables.empty()) << fixture;
    EXPECT_TRUE(KeyLines(db, {}).empty()) << fixture;
    EXPECT_TRUE(db.tool.m_pIndexRows.empty()) << fixture;
    // The server's own tables have indexes and heaps, none of which is a named key.
    EXPECT_TRUE(db.tool.m_pKeyNames.empty()) << fixture;
    EXPECT_GT(db.app.m_nRecordCount.load(), 0) << fixture;
  }
}

}  // namespace
