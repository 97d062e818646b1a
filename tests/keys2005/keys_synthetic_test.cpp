// The key and index readers on small synthetic catalogues: what no fixture holds (unique
// constraints, included and descending columns, options, XML indexes, statistics objects,
// damage) and the stop request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/scan/indexes_2005.h"
#include "keys2005/keys_support.h"

namespace {

using keys_test::ColumnRow;
using keys_test::ColumnRowSpec;
using keys_test::IndexRow;
using keys_test::IndexRowSpec;
using keys_test::SyntheticCatalogue;

// The fixture makes one table with this id, so a row with another object id, such as 4242 in the
// statistics test, belongs to no table in the catalogue.
constexpr uint32_t kTable = 1000;

// One index column in comparable form, in the order id, descending, included, so that a whole
// column list can be checked against a literal with one comparison.
struct Column {
  uint32_t id;
  uint32_t descending;
  uint32_t included;
  bool operator==(const Column&) const = default;
};

std::vector<Column> Columns(const std::vector<structColindex>& columns) {
  std::vector<Column> out;
  for (const structColindex& c : columns) out.push_back({c.m_nColumnId, c.m_bDescending, c.m_bIncluded});
  return out;
}

// Primary key entries carry no included flag. The fixed 0 gives them the same shape as index
// columns, so both kinds of list are compared in the same way.
std::vector<Column> Columns(const std::vector<StructPk>& columns) {
  std::vector<Column> out;
  for (const StructPk& c : columns) out.push_back({c.m_nColumnId, c.m_bDescending, 0});
  return out;
}

// Table 1000 with five columns and the given index and index-column rows.
struct Catalogue : SyntheticCatalogue {
  // Rows are encoded to bytes first and then placed on pages under object 54 for index rows and 55
  // for index-column rows. Finish comes after the last row has been added.
  Catalogue(const std::vector<IndexRowSpec>& indexRows, const std::vector<ColumnRowSpec>& columnRows) {
    AddTable(kTable, u"T", {u"a", u"b", u"c", u"d", u"e"});
    std::vector<std::vector<uint8_t>> rows;
    for (const IndexRowSpec& r : indexRows) rows.push_back(IndexRow(r));
    AddRows(tool.m_arrIndexPages, 54, rows);
    // The buffer is reused. Without the clear, the index rows would be written a second time among
    // the index-column rows.
    rows.clear();
    for (const ColumnRowSpec& r : columnRows) rows.push_back(ColumnRow(r));
    AddRows(tool.m_arrIndexColumnPages, 55, rows);
    Finish();
  }
  // Only one table is ever added, so the head of the list is that table. The reference points into
  // the tool and must not outlive this fixture.
  StructTableInfo& Table() { return *tool.m_pTables.Head(); }
  // ReadIndexRows on its own yields the primary key and the statistics objects, and ReadKeyRows on
  // its own yields the ordinary indexes. Tests that look at both results, or at what must be
  // absent from one of them, run both.
  void ReadBoth() {
    tool.ReadIndexRows();
    tool.ReadKeyRows();
  }
};

TEST(Keys2005, PrimaryKeyColumnsFollowTheirOrdinalsWhateverTheRowOrder) {
  Catalogue db({{kTable, 1, 0x2B, 0, 1, 0, u"PK_T"}},
               {{kTable, 1, 3, 3}, {kTable, 1, 1, 1}, {kTable, 1, 2, 2, 7}});
  db.ReadBoth();
  StructTableInfo& t = db.Table();
  EXPECT_EQ(t.m_strPkName, u"PK_T");
  EXPECT_EQ(t.m_bPkClustered, 1u);
  // The rows arrive as columns 3, 1, 2 with ordinals 3, 1, 2, and each lands at its ordinal less
  // one. Column 2 is descending because its row status is 7, that is 3 with bit 4 added.
  EXPECT_EQ(Columns(t.m_arrPkColumns), (std::vector<Column>{{1, 0, 0}, {2, 1, 0}, {3, 0, 0}}));
  EXPECT_TRUE(t.m_listIndexes.empty());
  // The key-name list names the primary key; no statistics object is listed.
  ASSERT_EQ(db.tool.m_pKeyNames.size(), 1u);
  EXPECT_EQ(db.tool.m_pKeyNames.Head()->m_strName, u"PK_T");
  EXPECT_EQ(db.tool.m_pKeyNames.Head()->m_nSubId, 1u);
  EXPECT_EQ(db.app.m_nStatisticsCount, 0u);
}

TEST(Keys2005, NonclusteredPrimaryKeyWithNoRecompute) {
  // 0x402B is the primary key status 0x2B plus 0x4000 for no recompute. The kind has to be taken
  // from the low byte alone, or the extra bit would hide the key. The type value 2 makes it
  // nonclustered.
  Catalogue db({{kTable, 2, 0x402B, 0, 2, 0, u"PK_T"}}, {{kTable, 2, 4, 1}});
  db.tool.ReadIndexRows();
  EXPECT_EQ(db.Table().m_bPkClustered, 0u);
  EXPECT_EQ(db.Table().m_bPkNoRecompute, 1);
  EXPECT_EQ(Columns(db.Table().m_arrPkColumns), (std::vector<Column>{{4, 0, 0}}));
}

// A primary key or unique constraint with PAD_INDEX or IGNORE_DUP_KEY is still a key.
TEST(Keys2005, KeysWithPadIndexOrIgnoreDupKeyAreKept) {
  // From 0x2B, bit 4 (IGNORE_DUP_KEY) gives 0x2F, bit 0x10 (PAD_INDEX) gives 0x3B, and both give
  // 0x3F. The unique constraint cases below add the same two bits to 0x4B.
  for (uint32_t status : {0x2Bu, 0x2Fu, 0x3Bu, 0x3Fu}) {
    Catalogue db({{kTable, 1, status, 0, 1, 0, u"PK_T"}}, {{kTable, 1, 1, 1}});
    db.ReadBoth();
    EXPECT_EQ(db.Table().m_strPkName, u"PK_T") << status;
    EXPECT_EQ(db.Table().m_arrPkColumns.size(), 1u) << status;
    EXPECT_EQ(db.tool.m_pKeyNames.size(), 1u) << status;
  }
  struct Case {
    uint32_t status;
    uint32_t pad, ignoreDup;
  } cases[] = {{0x4B, 0, 0}, {0x4F, 0, 1}, {0x5B, 1, 0}, {0x5F, 1, 1}};
  for (const Case& c : cases) {
    Catalogue db({{kTable, 2, c.status, 0, 2, 0, u"UQ_T"}}, {{kTable, 2, 2, 1}});
    db.ReadBoth();
    ASSERT_EQ(db.Table().m_listUniqueKeys.size(), 1u) << c.status;
    const structUniqueKey& key = *db.Table().m_listUniqueKeys[0];
    EXPECT_EQ(key.m_bPadIndex, c.pad) << c.status;
    EXPECT_EQ(key.m_bIgnoreDupKey, c.ignoreDup) << c.status;
    // A unique constraint goes to its own list only: it neither sets the primary key name nor
    // enters the key-name list.
    EXPECT_TRUE(db.Table().m_strPkName.empty());
    EXPECT_TRUE(db.tool.m_pKeyNames.empty());
  }
}

TEST(Keys2005, UniqueConstraintWithDescendingColumnAndOptions) {
  // Fill factor 80, no row and no page locks, no recompute.
  Catalogue db({{kTable, 3, 0x4600 | 0x4B, 80, 2, 0, u"UQ_Code"}},
               {{kTable, 3, 1, 1}, {kTable, 3, 2, 2, 7}, {kTable, 3, 5, 0, 1}});
  db.ReadBoth();
  ASSERT_EQ(db.Table().m_listUniqueKeys.size(), 1u);
  const structUniqueKey& key = *db.Table().m_listUniqueKeys[0];
  EXPECT_EQ(key.m_strName, u"UQ_Code");
  EXPECT_EQ(key.m_bClustered, 0u);
  EXPECT_EQ(key.m_nFillFactor, 80);
  // 0x4600 is 0x4000 for no recompute, 0x400 for no page locks and 0x200 for no row locks. The low
  // byte 0x4B makes the row a unique constraint and lacks bit 4, so duplicates are not ignored.
  EXPECT_EQ(key.m_bNoRecompute, 1u);
  EXPECT_EQ(key.m_bNoRowLocks, 1u);
  EXPECT_EQ(key.m_bNoPageLocks, 1u);
  EXPECT_EQ(key.m_bIgnoreDupKey, 0u);
  // The row without key ordinal is no column of the constraint.
  EXPECT_EQ(Columns(key.m_arrColumns), (std::vector<Column>{{1, 0, 0}, {2, 1, 0}}));
  EXPECT_TRUE(db.Table().m_listIndexes.empty());
}

// The bits are 0x04 ignore duplicates, 0x08 unique, 0x10 pad index, 0x200 no row locks, 0x400 no
// page locks, 0x4000 no recompute and 0x20000 filter. So 0x1F, which is 3 + 4 + 8 + 0x10, sets the
// first three, while 0x4603 sets no recompute and both lock options.
TEST(Keys2005, IndexOptionsFromTheStatusBits) {
  struct Case {
    uint32_t status;
    uint32_t unique, ignoreDup, pad, noRecompute, noRowLocks, noPageLocks, filter;
  } cases[] = {
      {0x03, 0, 0, 0, 0, 0, 0, 0},
      {0x0B, 1, 0, 0, 0, 0, 0, 0},
      {0x0F, 1, 1, 0, 0, 0, 0, 0},
      {0x13, 0, 0, 1, 0, 0, 0, 0},
      {0x1B, 1, 0, 1, 0, 0, 0, 0},
      {0x1F, 1, 1, 1, 0, 0, 0, 0},
      {0x203, 0, 0, 0, 0, 1, 0, 0},
      {0x403, 0, 0, 0, 0, 0, 1, 0},
      {0x4603, 0, 0, 0, 1, 1, 1, 0},
      {0x20003, 0, 0, 0, 0, 0, 0, 1},
      // A bit without meaning here hides no option.
      {0x2203, 0, 0, 0, 0, 1, 0, 0},
      {0x8403, 0, 0, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    Catalogue db({{kTable, 2, c.status, 0, 2, 0, u"IX"}}, {{kTable, 2, 3, 1}});
    // ReadKeyRows finds its table and columns without ReadIndexRows having run before it.
    db.tool.ReadKeyRows();
    ASSERT_EQ(db.Table().m_listIndexes.size(), 1u) << c.status;
    const structIndex& ix = *db.Table().m_listIndexes[0];
    EXPECT_EQ(ix.m_bUnique, c.unique) << c.status;
    EXPECT_EQ(ix.m_bIgnoreDupKey, c.ignoreDup) << c.status;
    EXPECT_EQ(ix.m_bPadIndex, c.pad) << c.status;
    EXPECT_EQ(ix.m_bNoRecompute, c.noRecompute) << c.status;
    EXPECT_EQ(ix.m_bNoRowLocks, c.noRowLocks) << c.status;
    EXPECT_EQ(ix.m_bNoPageLocks, c.noPageLocks) << c.status;
    EXPECT_EQ(ix.m_bHasFilter, c.filter) << c.status;
    EXPECT_EQ(ix.m_bClustered, 0u);
    EXPECT_EQ(ix.m_nIndexId, 2u);
  }
}

// The column rows of an index come in column-id order: an included column with a lower id
// comes before the key columns and must not be overwritten by them.
TEST(Keys2005, IncludedColumnsFollowTheKeyColumns) {
  Catalogue db({{kTable, 2, 0x03, 90, 2, 0, u"IX_A"}},
               {{kTable, 2, 1, 0, 18}, {kTable, 2, 2, 2, 7}, {kTable, 2, 4, 0, 18}, {kTable, 2, 5, 1}});
  db.tool.ReadKeyRows();
  ASSERT_EQ(db.Table().m_listIndexes.size(), 1u);
  const structIndex& ix = *db.Table().m_listIndexes[0];
  // Ordinals 1 and 2 put column 5 first and the descending column 2 second. Columns 1 and 4 have
  // ordinal 0 and status 18, which marks them as included, and they follow in the order of their
  // rows.
  EXPECT_EQ(Columns(ix.m_arrColumns), (std::vector<Column>{{5, 0, 0}, {2, 1, 0}, {1, 0, 1}, {4, 0, 1}}));
  EXPECT_EQ(ix.m_nIncludedCount, 2);
  EXPECT_EQ(ix.m_nFillFactor, 90);
}

TEST(Keys2005, AKeyWithoutItsFirstOrdinalIsDiscardedButAPrimaryKeyKeepsTheGap) {
  Catalogue db({{kTable, 1, 0x2B, 0, 1, 0, u"PK_T"}, {kTable, 2, 0x03, 0, 2, 0, u"IX"},
                {kTable, 3, 0x4B, 0, 2, 0, u"UQ"}},
               {{kTable, 1, 2, 2}, {kTable, 2, 3, 2}, {kTable, 3, 4, 2}});
  db.ReadBoth();
  // The only row has ordinal 2, so the list has two entries and the first stays all zero. A column
  // id of 0 therefore marks a missing key column, which code that walks this list has to expect.
  EXPECT_EQ(Columns(db.Table().m_arrPkColumns), (std::vector<Column>{{0, 0, 0}, {2, 0, 0}}));
  EXPECT_TRUE(db.Table().m_listIndexes.empty());
  EXPECT_TRUE(db.Table().m_listUniqueKeys.empty());
}

// 257 is 0x101, whose low byte is 1. A match on the low byte alone would mix the column rows of
// index 257 with those of index 1.
TEST(Keys2005, IndexIdsAreMatchedInFull) {
  Catalogue db({{kTable, 1, 0x0B, 0, 1, 0, u"CIX"}, {kTable, 257, 0x03, 0, 2, 0, u"IX257"}},
               {{kTable, 1, 1, 1}, {kTable, 257, 2, 1}});
  db.tool.ReadKeyRows();
  ASSERT_EQ(db.Table().m_listIndexes.size(), 2u);
  EXPECT_EQ(Columns(db.Table().m_listIndexes[0]->m_arrColumns), (std::vector<Column>{{1, 0, 0}}));
  EXPECT_EQ(db.Table().m_listIndexes[0]->m_bClustered, 1u);
  EXPECT_EQ(Columns(db.Table().m_listIndexes[1]->m_arrColumns), (std::vector<Column>{{2, 0, 0}}));
}

TEST(Keys2005, XmlIndexesAndRowsThatAreNoPrimaryKey) {
  Catalogue db({{kTable, 0, 0x01, 0, 0, 0, u"", 0x10},  // the heap
                {kTable, 32000, 0x01, 0, 3, 0, u"PXML_Doc"},
                {kTable, 32001, 0x01, 0, 3, 'V', u"XV_Doc"},
                {kTable, 5, 0x01, 0, 2, 0, u"NotAKey"}},
               {{kTable, 32000, 4, 0, 1}, {kTable, 32001, 4, 0, 1}, {kTable, 5, 1, 1}});
  db.ReadBoth();
  StructTableInfo& t = db.Table();
  // Status 0x01 is shared by all four rows, so it cannot tell an XML index from the others. The
  // two that qualify have type 3 and ids from 32000 up.
  ASSERT_EQ(t.m_arrXmlKeys.size(), 2u);
  EXPECT_EQ(t.m_arrXmlKeys[0].m_strName, u"PXML_Doc");
  // The column of an XML index comes from a column row with key ordinal 0, a row that would be no
  // key column in an ordinary index.
  EXPECT_EQ(t.m_arrXmlKeys[0].m_nColumnId, 4);
  EXPECT_EQ(t.m_arrXmlKeys[0].m_nXmlKind, 0);
  EXPECT_EQ(t.m_arrXmlKeys[1].m_nXmlKind, 'V');
  // An index row that is not a primary key does not become one.
  EXPECT_TRUE(t.m_strPkName.empty());
  EXPECT_TRUE(t.m_arrPkColumns.empty());
  // Key names: the XML indexes and the other row; the heap row is left out with the ghosts.
  std::vector<std::u16string> names;
  for (const StructSubObjectName& k : db.tool.m_pKeyNames) names.push_back(k.m_strName);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"PXML_Doc", u"XV_Doc", u"NotAKey"}));
}

TEST(Keys2005, StatisticsObjectsAreListedAndCounted) {
  Catalogue db({{kTable, 2, 0x02, 0, 0, 0, u"st_plain"},
                {kTable, 3, 0x24002, 0, 0, 0, u"st_filtered"},
                {kTable, 4, 0x2002, 0, 0, 0, u"_WA_Sys_auto"},
                {kTable, 5, 0x03, 0, 2, 0, u"IX"},
                {4242, 2, 0x02, 0, 0, 0, u"st_other_table"}},
               {});
  db.tool.ReadIndexRows();
  // Counted are st_plain, st_filtered and st_other_table. The row with status 0x2002 and the real
  // index are left out here, yet both are part of the record count of 5 below.
  EXPECT_EQ(db.app.m_nStatisticsCount, 3u);
  EXPECT_EQ(db.app.m_nRecordCount.load(), 5);
  ASSERT_EQ(db.tool.m_pIndexRows.size(), 3u);
  auto it = db.tool.m_pIndexRows.begin();
  EXPECT_EQ(it->m_strName, u"st_plain");
  EXPECT_EQ(it->m_bNoRecompute, 0);
  ++it;
  EXPECT_EQ(it->m_strName, u"st_filtered");
  EXPECT_EQ(it->m_nIndexId, 3u);
  // 0x24002 is 0x20000 for the filter, 0x4000 for no recompute and the 2 of a statistics object.
  EXPECT_EQ(it->m_bNoRecompute, 1);
  EXPECT_EQ(it->m_bHasFilter, 1);
  ++it;
  // A statistics object is listed even when its table is not in the catalogue, so users of the
  // list must not take for granted that the id can be found.
  EXPECT_EQ(it->m_nObjectId, 4242u);
}

TEST(Keys2005, GhostRowsAndColumnRowsOfOtherLayoutsAreIgnored) {
  Catalogue db({{kTable, 1, 0x2B, 0, 1, 0, u"PK_Gone", 0x3C}, {kTable, 2, 0x03, 0, 2, 0, u"IX"}},
               {{kTable, 2, 1, 1, 3, 0, 30}, {kTable, 2, 2, 1, 3, 0, 27}});
  db.ReadBoth();
  EXPECT_TRUE(db.Table().m_strPkName.empty());
  ASSERT_EQ(db.Table().m_listIndexes.size(), 1u);
  // Both column rows claim ordinal 1 of index 2 and differ in their last value, the layout: 30 is
  // passed over and 27 is read, which leaves column 2.
  EXPECT_EQ(Columns(db.Table().m_listIndexes[0]->m_arrColumns), (std::vector<Column>{{2, 0, 0}}));
  // The ghost is not counted; the live row is.
  EXPECT_EQ(db.app.m_nRecordCount.load(), 1);
}

TEST(Keys2005, EmptyPageListsSendOnlyStartAndEnd) {
  SyntheticCatalogue db;
  db.Finish();
  // A stale count, to show that the reader sets it back to zero even when there are no pages to
  // walk.
  db.app.m_nStatisticsCount = 7;
  db.tool.ReadIndexRows();
  db.tool.ReadKeyRows();
  EXPECT_EQ(db.events.calls, (std::vector<std::string>{"progress start 0", "progress end", "progress start 0",
                                                         "progress end"}));
  EXPECT_EQ(db.app.m_nStatisticsCount, 0u);
  EXPECT_EQ(db.app.m_nRecordCount.load(), 0);
}

// The column-row readers on their own, as the interface offers them.
TEST(Keys2005, ColumnRowReadersCalledDirectly) {
  Catalogue db({}, {{kTable, 2, 3, 1}, {kTable, 2, 1, 0, 18}, {kTable, 1, 2, 1}});
  StructTableInfo& t = db.Table();
  // The result is 1 although two columns were read: it reports that the reader ran to its end, not
  // how many columns it found. A stopped reader returns 0.
  EXPECT_EQ(db.tool.ReadKeyIndexColumnRows(t, 2, u"IX", 1, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(db.tool.ReadUniqueKeyColumnRows(t, 1, u"UQ", 0, 0, 0, 0, 0, 0), 1);
  // This reader takes the table's id where the other two take the table itself, and it still fills
  // the primary key of that same table.
  EXPECT_EQ(db.tool.ReadIndexColumnRows(kTable, 1, u"PK", 1, 0), 1);
  ASSERT_EQ(t.m_listIndexes.size(), 1u);
  EXPECT_EQ(Columns(t.m_listIndexes[0]->m_arrColumns), (std::vector<Column>{{3, 0, 0}, {1, 0, 1}}));
  ASSERT_EQ(t.m_listUniqueKeys.size(), 1u);
  // The option arguments passed were all 0, so the clustered flag follows from index id 1.
  EXPECT_EQ(t.m_listUniqueKeys[0]->m_bClustered, 1u);
  EXPECT_EQ(t.m_strPkName, u"PK");
  EXPECT_EQ(Columns(t.m_arrPkColumns), (std::vector<Column>{{2, 0, 0}}));
  // They send no progress of their own.
  EXPECT_TRUE(db.events.calls.empty());
}

TEST(Keys2005, TheColumnRowReadersKeepTheCallersTornBits) {
  Catalogue db({}, {{kTable, 2, 3, 1}});
  const uint8_t mine[4] = {1, 2, 3, 4};
  // The torn bits are state in AppState shared by whoever has a page in hand. A caller may start a
  // column-row reader in the middle of its own page, so these four bytes must be unchanged when it
  // returns.
  std::memcpy(db.app.m_byTornBits, mine, 4);
  db.tool.ReadKeyIndexColumnRows(db.Table(), 2, u"IX", 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(std::memcmp(db.app.m_byTornBits, mine, 4), 0);
}

// Requests a stop at the first page step.
class StopAtFirstStep : public RecordingEvents {
 public:
  // Only a reference is kept, so the AppState must outlive this object.
  explicit StopAtFirstStep(AppState& app) : app_(app) {}
  void ProgressStep() override {
    RecordingEvents::ProgressStep();
    // This only raises a flag. The reader notices it at its own next test, which is why rows
    // already read from the current page are kept.
    app_.m_bAbortTask = 1;
  }

 private:
  AppState& app_;
};

TEST(Keys2005, AStopEndsTheReadersAfterThePageInHandAndKeepsWhatTheyRead) {
  // Many pages of indexes; each reader must stop after its first page.
  std::vector<IndexRowSpec> indexRows;
  std::vector<ColumnRowSpec> columnRows;
  // Ids 2 to 2999 give 2998 indexes. The column 1 + id % 5 stays within the table's five columns:
  // id 2 uses column 3, id 4 uses column 5 and id 5 uses column 1.
  for (uint32_t id = 2; id < 3000; ++id) {
    indexRows.push_back({kTable, id, 0x03, 0, 2, 0, u"IX_" + std::u16string(40, u'x')});
    columnRows.push_back({kTable, id, 1 + id % 5, 1});
  }
  Catalogue db(indexRows, columnRows);
  // With few pages a reader could finish before the stop mattered, and the limits below would
  // prove nothing.
  ASSERT_GT(db.tool.m_arrIndexPages.size(), 10u);
  StopAtFirstStep stopper(db.app);
  db.tool.m_hWndNotify = &stopper;
  db.tool.ReadKeyRows();
  EXPECT_EQ(stopper.steps, 1);
  EXPECT_GE(stopper.taskFinished, 1);
  size_t kept = db.Table().m_listIndexes.size();
  EXPECT_GT(kept, 0u);
  // A name has 43 characters, or 86 bytes in UTF-16, so a page of 8192 bytes holds fewer than 96
  // such rows. A count below 200 out of 2998 shows that the walk ended early.
  EXPECT_LT(kept, 200u);
  // A stopped reader reports that the task is finished and does not send the end of progress, so a
  // listener cannot count on seeing that call.
  EXPECT_EQ(std::count(stopper.calls.begin(), stopper.calls.end(), "progress end"), 0);

  // The flag stays set until someone clears it. Left at 1, it would end the next reader for the
  // old request. A fresh recorder lets the steps be counted from zero again.
  db.app.m_bAbortTask = 0;
  StopAtFirstStep again(db.app);
  db.tool.m_hWndNotify = &again;
  db.tool.ReadIndexRows();
  EXPECT_EQ(again.steps, 1);
  EXPECT_GE(again.taskFinished, 1);

  // A stop requested before a column-row reader runs ends it at its first test.
  db.app.m_bAbortTask = 1;
  // The result 0 tells the caller that the reader was stopped, and no half-filled index is added
  // to the table.
  EXPECT_EQ(db.tool.ReadKeyIndexColumnRows(db.Table(), 2, u"IX", 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(db.Table().m_listIndexes.size(), kept);
}

TEST(Keys2005, IndexRowNamesAreCutAtTheirFirstZeroCharacter) {
  // The length 7 is given explicitly (2 + 1 + 4 characters), because a string built from the
  // pointer alone would already end at the zero and the reader would have nothing to cut.
  Catalogue db({{kTable, 2, 0x03, 0, 2, 0, std::u16string(u"IX\0junk", 7)}}, {{kTable, 2, 1, 1}});
  db.tool.ReadKeyRows();
  ASSERT_EQ(db.Table().m_listIndexes.size(), 1u);
  EXPECT_EQ(db.Table().m_listIndexes[0]->m_strName, u"IX");
}

TEST(Keys2005, IndexRowKinds) {
  struct Case {
    uint8_t low;
    IndexRowKind kind;
  } cases[] = {{1, IndexRowKind::kHeapOrXml},        {2, IndexRowKind::kOther},
               {3, IndexRowKind::kIndex},            {7, IndexRowKind::kOther},
               {11, IndexRowKind::kIndex},           {31, IndexRowKind::kIndex},
               {43, IndexRowKind::kPrimaryKey},      {63, IndexRowKind::kPrimaryKey},
               {75, IndexRowKind::kUniqueConstraint}, {95, IndexRowKind::kUniqueConstraint},
               {0xAB, IndexRowKind::kOther},         {0, IndexRowKind::kOther}};
  // The whole low byte decides: 0x2B is a primary key, but 0xAB, the same with bit 0x80, is not. 7
  // is no index either, since it has the ignore-duplicates bit without the unique bit. The cast
  // makes a failure print a number and not a character.
  for (const Case& c : cases) EXPECT_EQ(IndexRowKindOf(c.low), c.kind) << int(c.low);
}

TEST(Statistics2005, ColumnRowsOfStatisticsAreReadAfreshEachTime) {
  Catalogue db({}, {{kTable, 2, 1, 0, 0x3, 1},
                    {kTable, 2, 3, 0, 0x1, 2},
                    {kTable, 3, 4, 0, 0x9, 1},
                    {kTable, 3, 5, 0, 0x21, 1},
                    {kTable, 4, 2, 0, 0x2, 1},
                    {kTable, 5, 1, 0, 0x1, 1, 29}});
  // The second run must give the same two entries, not four, so the reader has to empty its list
  // before filling it.
  for (int run = 0; run < 2; ++run) {
    db.tool.ReadStatisticsRows();
    // Only statuses 0x3 and 0x1 pass. 0x2 lacks bit 1, 0x9 and 0x21 have it but carry 8 or 0x20 as
    // well, and the last row has layout 29.
    ASSERT_EQ(db.tool.m_pStatistics.size(), 2u) << run;
    auto it = db.tool.m_pStatistics.begin();
    EXPECT_EQ(it->m_nStatsId, 2u);
    EXPECT_EQ(it->m_nColumnId, 1u);
    // The ordinal is the sixth value of the row. The key ordinal, the fourth, is 0 in all of these
    // rows.
    EXPECT_EQ(it->m_nOrdinal, 1u);
    EXPECT_EQ(it->m_nStatus, 3u);
    ++it;
    EXPECT_EQ(it->m_nColumnId, 3u);
    EXPECT_EQ(it->m_nOrdinal, 2u);
    // The count is of pages here.
    EXPECT_EQ(db.app.m_nRecordCount.load(), 1);
  }
}

TEST(Statistics2005, AnEmptyPageListLeavesTheListEmpty) {
  SyntheticCatalogue db;
  db.Finish();
  // An entry left from before, to show that the list is emptied even when there is no page to
  // read.
  db.tool.AddStatistics().m_nObjectId = 1;
  db.tool.ReadStatisticsRows();
  EXPECT_TRUE(db.tool.m_pStatistics.empty());
}

}  // namespace
