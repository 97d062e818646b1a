// Rows that the slot arrays no longer list: dropped tables and their columns.
#include <gtest/gtest.h>

#include "catalog/catalog_support.h"
#include "platform/text.h"

using catalog_test::FixedPart;
using catalog_test::RowPage;
using catalog_test::Utf16Bytes;

namespace {

// Feeds hand-built catalogue rows, each on a page of its own, to the readers for rows outside the
// slot arrays, and checks what they add to a small catalogue. TableRow and ColumnRow lay out the
// rows, and Catalogue supplies two schemas and one live table to compare them with. An object row
// must come first, since column rows are attached by object id to a dropped table or a view that
// is already known.
RowPage TableRow(uint32_t objectId, uint32_t schemaId, std::u16string_view name, uint8_t fixedEnd = 44) {
  std::vector<uint8_t> fixed = FixedPart(fixedEnd, {{4, objectId, 4}, {8, schemaId, 4}, {17, 'U' | (' ' << 8), 2}});
  return RowPage(fixed, fixedEnd == 44 ? 11 : 12, {Utf16Bytes(name)});
}

RowPage ColumnRow(uint32_t objectId, uint16_t columnId, std::u16string_view name, uint8_t type, uint16_t length,
                  uint32_t userType) {
  // The length is written at both byte 19 and byte 31, so the two length fields agree.
  std::vector<uint8_t> fixed = FixedPart(
      45, {{4, objectId, 4}, {10, columnId, 4}, {14, type, 1}, {15, userType, 4}, {19, length, 2}, {31, length, 2}});
  return RowPage(fixed, 16, {Utf16Bytes(name)});
}

struct Catalogue {
  Catalogue() {
    app.m_bVersion2005 = 1;
    StructIdName& dbo = tool.AddSchema();
    dbo.m_nId = 1;
    dbo.m_strName = u"dbo";
    StructIdName& sales = tool.AddSchema();
    sales.m_nId = 5;
    sales.m_strName = u"Sa]es";
    // The live table has object id 100 and the name dbo.Orders; a deleted row that matches either
    // one must add nothing.
    StructTableInfo& live = tool.AddTable();
    live.m_nObjectId = 100;
    live.m_strSchema = u"dbo";
    live.m_strDisplayName = u"dbo.Orders";
    live.m_strName = u"[dbo].[Orders]";
  }
  // Must stay declared before tool, because members are initialised in this order and tool is
  // built from app.
  AppState app;
  CSqlRecoveryTool tool{app};
};

// A row adds a table only if its object id and its name, compared without regard to case, are both
// new. The display name gets (delete) after it, while the quoted name takes _delete inside the
// brackets, so x]y becomes [x]]y_delete].
TEST(DeletedRows, ADeletedTableRowBecomesADroppedTableWhenItIsNew) {
  struct Case {
    const char* what;
    uint32_t objectId, schemaId;
    std::u16string name;
    uint8_t fixedEnd;
    const char16_t* display;  // nullptr: no table added
    const char16_t* quoted;
  } cases[] = {
      {"a new table", 200, 1, u"Lines", 44, u"dbo.Lines(delete)", u"[dbo].[Lines_delete]"},
      {"the 2012-and-later layout", 200, 1, u"Lines", 48, u"dbo.Lines(delete)", u"[dbo].[Lines_delete]"},
      {"a schema with a bracket", 201, 5, u"x]y", 44, u"Sa]es.x]y(delete)", u"[Sa]]es].[x]]y_delete]"},
      {"an unknown schema goes under dbo", 202, 9, u"T", 44, u"dbo.T(delete)", u"[dbo].[T_delete]"},
      {"the live table's object id", 100, 1, u"Other", 44, nullptr, nullptr},
      {"the live table's name in another case", 300, 1, u"ORDERS", 44, nullptr, nullptr},
      {"a skipped system table", 301, 1, u"sysdiagrams", 44, nullptr, nullptr},
      {"an empty name", 302, 1, u"", 44, u"dbo.(delete)", u"[dbo].[_delete]"},
  };
  for (const Case& c : cases) {
    Catalogue catalogue;
    RowPage page = TableRow(c.objectId, c.schemaId, c.name, c.fixedEnd);
    catalogue.tool.ReadObjectRowAt(page.page, page.Row());
    if (!c.display) {
      EXPECT_EQ(catalogue.tool.m_pTables.size(), 1u) << c.what;
      continue;
    }
    ASSERT_EQ(catalogue.tool.m_pTables.size(), 2u) << c.what;
    const StructTableInfo& dropped = *catalogue.tool.m_pTables.Tail();
    EXPECT_EQ(dropped.m_byKind, 1) << c.what;
    EXPECT_EQ(dropped.m_nObjectId, c.objectId) << c.what;
    // The schema id is kept as read: the row with the unknown schema 9 still holds 9, though its
    // name goes under dbo.
    EXPECT_EQ(dropped.m_nSchemaId, c.schemaId) << c.what;
    EXPECT_EQ(text::Utf16ToUtf8(dropped.m_strDisplayName), text::Utf16ToUtf8(c.display)) << c.what;
    EXPECT_EQ(text::Utf16ToUtf8(dropped.m_strName), text::Utf16ToUtf8(c.quoted)) << c.what;
    // The list has two tables but the count stays at 1, as a dropped table is not counted.
    EXPECT_EQ(catalogue.app.m_nTableCount, 1u) << c.what;
  }
}

TEST(DeletedRows, DeletedColumnRowsGoToDroppedTablesOnly) {
  Catalogue catalogue;
  RowPage table = TableRow(200, 1, u"Lines");
  catalogue.tool.ReadObjectRowAt(table.page, table.Row());
  StructViewInfo& view = catalogue.tool.AddView();
  view.m_nObjectId = 400;

  // A varbinary of another user type is read plainly here; columns come in id order.
  RowPage second = ColumnRow(200, 2, u"Blob", 165, 1998, 300);
  RowPage first = ColumnRow(200, 1, u"Id", 56, 4, 56);
  // Object id 100 is the live table, so this row must be discarded.
  RowPage ofLiveTable = ColumnRow(100, 1, u"Gone", 56, 4, 56);
  RowPage ofView = ColumnRow(400, 3, u"Shown", 56, 4, 56);
  // Column 2 is read before column 1, so finding Id first below proves that the columns are placed
  // by id and not by arrival.
  for (const RowPage* row : {&second, &first, &ofLiveTable, &ofView}) catalogue.tool.ReadColumnRow2005(row->page, row->Row());

  const StructTableInfo& dropped = *catalogue.tool.m_pTables.Tail();
  ASSERT_EQ(dropped.m_pColumns.size(), 2u);
  EXPECT_EQ(dropped.m_pColumns.begin()->m_strName, u"Id");
  EXPECT_EQ(dropped.m_pColumns.Tail()->m_strTypeText, u"varbinary(1998) ,NULL");
  EXPECT_TRUE(catalogue.tool.m_pTables.Head()->m_pColumns.empty());
  ASSERT_EQ(catalogue.tool.m_pViewColumns.size(), 1u);
  EXPECT_EQ(catalogue.tool.m_pViewColumns.Head()->m_strName, u"Shown");
  // A view column goes to a list shared by the views, with the column id 3 from the row as its sub
  // id.
  EXPECT_EQ(catalogue.tool.m_pViewColumns.Head()->m_nSubId, 3u);
}

}  // namespace
