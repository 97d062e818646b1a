/*
 * Exercises the recovery tool's in-memory records without opening a database: the order of a
 * table's columns, the ends of the appended lists, the reset of results and the copying of file
 * records. Several checks compare element addresses, so a reference handed out by an insertion
 * must refer to the list's own element, not to a copy. Each test builds its own objects, so the
 * tests can run in any order.
 */
#include "engine/recovery_tool.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint16_t> ColumnIds(const StructTableInfo& table) {
  std::vector<uint16_t> ids;
  for (const StructColumnInfo& c : table.m_pColumns) ids.push_back(c.m_nColumnId);
  return ids;
}

TEST(RecoveryTool, InsertColumnKeepsIdOrderAndEqualIdsInInsertionOrder) {
  StructTableInfo table;
  int serial = 0;
  // The serial gives each column a name by arrival, c0 to c6, so the two columns of id 2, third
  // and fourth to come, are c2 and c3. The ids 0 and 65535 are the ends of the uint16_t range.
  for (uint16_t id : {3, 1, 2, 2, 5, 0, 65535}) {
    StructColumnInfo& column = table.InsertColumn(id);
    column.m_nColumnId = id;
    column.m_strName = u"c" + std::u16string(1, static_cast<char16_t>(u'0' + serial++));
    EXPECT_EQ(table.m_pColumnCursor, &column);
  }
  EXPECT_EQ(ColumnIds(table), (std::vector<uint16_t>{0, 1, 2, 2, 3, 5, 65535}));
  // The two columns of id 2 keep the order in which they came.
  auto it = std::next(table.m_pColumns.begin(), 2);
  EXPECT_EQ(it->m_strName, u"c2");
  EXPECT_EQ(std::next(it)->m_strName, u"c3");
  EXPECT_EQ(table.m_pColumns.size(), 7u);
}

TEST(RecoveryTool, AppendKeepsHeadAndMovesTail) {
  AppState app;
  CSqlRecoveryTool tool(app);
  EXPECT_EQ(tool.m_pTables.Head(), nullptr);
  StructTableInfo& first = tool.AddTable();
  EXPECT_EQ(tool.m_pTables.Head(), &first);
  EXPECT_EQ(tool.m_pTables.Tail(), &first);
  StructTableInfo& second = tool.AddTable();
  // The first table's address must survive the second append, since callers keep the returned
  // references.
  EXPECT_EQ(tool.m_pTables.Head(), &first);
  EXPECT_EQ(tool.m_pTables.Tail(), &second);
  StructDefaultInfo& def = tool.AddDefault();
  def.AddBinding().m_strColumn = u"a";
  def.AddBinding().m_strColumn = u"b";
  EXPECT_EQ(def.m_pBindings.Tail()->m_strColumn, u"b");
}

TEST(RecoveryTool, ResetEmptiesEveryListAndTheFileList) {
  AppState app;
  // No tool is attached to the application state yet, so the reset reports 0; with one attached it
  // reports 1 below.
  EXPECT_EQ(ResetRecoveryResults(app), 0);

  CSqlRecoveryTool tool(app);
  app.m_pRecoveryTool = &tool;
  app.m_arrNdfFiles.push_back({1, u"a.mdf", u"/x/a.mdf", 1, 8192});
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) tool.PageList(i).push_back({8192 * i, 1});
  tool.m_arrAllTablePages.push_back({8192, 7, 1});
  tool.m_arrDeletedTablePages.push_back({8192, 7, 1});
  StructTableInfo& table = tool.AddTable();
  table.InsertColumn(1).m_strName = u"id";
  table.AddRowsetId().m_nRowsetId = 5;
  // This local pointer outlives the reset: the count is 2 once the table holds the record too, and
  // falls to 1 only if the table's copy is destroyed.
  auto index = std::make_shared<structIndex>();
  table.m_listIndexes.push_back(index);
  tool.AddProcedure();
  tool.AddRule().AddBinding();
  tool.AddSchema();
  tool.m_arrFkey2005.push_back({u"fk", 1, 0, 0, 2, 3});
  tool.m_arrNdfFileInfo.push_back({1, u"a.mdf", u"c:\\a.mdf"});
  // Points into the table list, so it would dangle if the reset emptied the list without clearing
  // it. The local reference `table` must not be used after the reset either.
  tool.m_pCurrentTable = &table;

  EXPECT_EQ(ResetRecoveryResults(app), 1);
  EXPECT_TRUE(app.m_arrNdfFiles.empty());
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) EXPECT_TRUE(tool.PageList(i).empty()) << i;
  EXPECT_TRUE(tool.m_arrAllTablePages.empty());
  EXPECT_TRUE(tool.m_arrDeletedTablePages.empty());
  EXPECT_EQ(tool.m_pTables.Head(), nullptr);
  EXPECT_EQ(tool.m_pTables.Tail(), nullptr);
  EXPECT_TRUE(tool.m_pProcedures.empty());
  EXPECT_TRUE(tool.m_pRules.empty());
  EXPECT_TRUE(tool.m_pSchemas.empty());
  EXPECT_TRUE(tool.m_arrFkey2005.empty());
  EXPECT_TRUE(tool.m_arrNdfFileInfo.empty());
  EXPECT_EQ(tool.m_pCurrentTable, nullptr);
  EXPECT_EQ(index.use_count(), 1);  // the table's shared index record was released
}

TEST(RecoveryTool, CopiedFileRecordsChangeIndependently) {
  StructNDFFile a{3, u"b.ndf", u"/d/b.ndf", 3, 65536};
  StructNDFFile b;
  // Assigning to an existing record tests copy assignment; an initialization would use the copy
  // constructor instead.
  b = a;
  b.m_strPath += u"x";
  b.m_nFileSize = 1;
  EXPECT_EQ(a.m_strPath, u"/d/b.ndf");
  EXPECT_EQ(a.m_nFileSize, 65536);
  EXPECT_EQ(b.m_strFileName, u"b.ndf");
  EXPECT_EQ(b.m_nFileId, 3);
}

}  // namespace
