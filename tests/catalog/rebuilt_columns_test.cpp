// Columns rebuilt from the rowset columns for tables whose rows of the column table are
// lost: on every real file, for every user table, the rebuilt columns are physically those
// that the intact column table gives (type, lengths, precision, scale, collation,
// nullability, order and place in the record); types the rowset columns cannot tell are
// refused or kept as bytes, and said.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_support.h"
#include "engine/rows/row_values.h"
#include "engine/scan/columns_2005.h"
#include "engine/scan/rebuilt_columns_2005.h"

namespace {

using catalog_test::CatalogDatabase;
using namespace testing_support;

bool IsCharacterType(uint8_t typeId) {
  return typeId == sqltype::kChar || typeId == sqltype::kVarChar || typeId == sqltype::kText ||
         typeId == sqltype::kNChar || typeId == sqltype::kNVarChar || typeId == sqltype::kNText;
}

// What a record decoder needs of a column, as one comparable text.
std::string Physical(const StructColumnInfo& c) {
  std::string text = "id " + std::to_string(c.m_nColumnId) + " type " + std::to_string(c.m_nTypeId) + " max " +
                     std::to_string(c.m_nMaxLength) + " length " + std::to_string(c.m_nLength) + " precision " +
                     std::to_string(c.m_nPrecision) + " scale " + std::to_string(c.m_nScale) + " not-null " +
                     std::to_string(c.m_byStatus & 1) + " offset " + std::to_string(c.m_nOffset) + " leaf " +
                     std::to_string(c.m_nLeafColumnId) + " bit " + std::to_string(c.m_nBitPosition) + " null-bit " +
                     std::to_string(c.m_nRowsetColumnId) + " sparse " + std::to_string(c.m_bSparse);
  if (IsCharacterType(c.m_nTypeId)) text += " collation " + std::to_string(c.m_nCollationId);
  return text;
}

// The columns a table stores in its records (a computed column that is not persisted has
// no rowset column), in the order of the table's list.
std::vector<std::string> StoredColumns(const StructTableInfo& table) {
  std::vector<std::string> columns;
  for (const StructColumnInfo& c : table.m_pColumns)
    if (!c.m_bComputed || c.m_bPersisted) columns.push_back(Physical(c));
  return columns;
}

bool Logged(const CatalogDatabase& db, const std::string& part) {
  for (const std::u16string& line : db.events.logLines)
    if (text::Utf16ToUtf8(line).find(part) != std::string::npos) return true;
  return false;
}

// Every user table of every file of the 2008-and-later layout; the 2005 layout keeps no
// types in its rowset columns.
TEST(RebuiltColumns, AreThoseOfTheColumnTableForEveryTableOfEveryFile) {
  struct Case {
    const char* fixture;
    size_t tables;
  };
  const Case cases[] = {
      {"v655-pubs.mdf", 11},         {"v655-qlsinhvien.mdf", 4}, {"v655-uploadedimage.mdf", 1},
      {"v661-bookshop.mdf", 2},      {"v661-dnn-from611.mdf", 0}, {"v706-movies.mdf", 2},
      {"v706-musicstore.mdf", 4},    {"v782-model.mdf", 0},       {"v852-school-from706.mdf", 4},
      {"v869-dnn-from611.mdf", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    CatalogDatabase intact(c.fixture);
    intact.Prepare();
    intact.ReadCatalogue();
    // The intact file has nothing to rebuild.
    EXPECT_FALSE(Logged(intact, "rebuilt from the rowset columns"));

    // Every row of the column table lost at once: every table is rebuilt.
    CatalogDatabase lost(c.fixture);
    lost.Prepare();
    lost.tool.m_arrColumnPages.clear();
    lost.ReadCatalogue();

    size_t compared = 0;
    for (const StructTableInfo& table : intact.tool.m_pTables) {
      if (table.m_byKind != 0) continue;
      SCOPED_TRACE(text::Utf16ToUtf8(table.m_strDisplayName));
      const StructTableInfo* rebuilt = lost.Table(table.m_strDisplayName);
      ASSERT_NE(rebuilt, nullptr);
      EXPECT_EQ(StoredColumns(*rebuilt), StoredColumns(table));
      EXPECT_EQ(rebuilt->m_nColumnCount, rebuilt->m_pColumns.size());
      for (const StructColumnInfo& column : rebuilt->m_pColumns)
        EXPECT_EQ(text::Utf16ToUtf8(column.m_strName), "column_" + std::to_string(column.m_nColumnId));
      EXPECT_TRUE(Logged(lost, "Table " + text::Utf16ToUtf8(table.m_strDisplayName) +
                                   " (object id " + std::to_string(table.m_nObjectId) +
                                   "): its column rows are lost; its columns are rebuilt from the rowset columns; "
                                   "their names are lost."));
      ++compared;
    }
    EXPECT_EQ(compared, c.tables);
  }
}

// The type information of real rowset-column rows, and what cannot be told from it.
TEST(RebuiltColumns, TypeInformation) {
  struct Case {
    uint32_t typeInfo;
    uint16_t inRowLength;
    RebuiltType result;
    uint8_t typeId;
    uint16_t maxLength, length;
    uint8_t precision, scale;
    const char* text;
  };
  const Case cases[] = {
      {0x38, 0, RebuiltType::kSystem, 56, 4, 4, 10, 0, "int ,NULL"},
      {0x2126a, 0, RebuiltType::kSystem, 106, 9, 9, 18, 2, "decimal(18,2) ,NULL"},
      {0x2046a, 0, RebuiltType::kSystem, 106, 5, 5, 4, 2, "decimal(4,2) ,NULL"},
      {0x140e7, 0, RebuiltType::kSystem, 231, 320, 320, 0, 0, "nvarchar(160) ,NULL"},
      {0xe7, 8000, RebuiltType::kSystem, 231, 0xFFFF, 8000, 0, 0, "nvarchar(max) ,NULL"},
      {0xa5, 8000, RebuiltType::kSystem, 165, 0xFFFF, 8000, 0, 0, "varbinary(max) ,NULL"},
      {0x9af, 0, RebuiltType::kSystem, 175, 9, 9, 0, 0, "char(9) ,NULL"},
      {0xaad, 0, RebuiltType::kSystem, 173, 10, 10, 0, 0, "binary(10) ,NULL"},
      {0x1022, 0, RebuiltType::kSystem, 34, 16, 16, 0, 0, "image ,NULL"},
      {0x1023, 0, RebuiltType::kSystem, 35, 16, 16, 0, 0, "text ,NULL"},
      {0x3d, 0, RebuiltType::kSystem, 61, 8, 8, 23, 3, "datetime ,NULL"},
      {0x3c, 0, RebuiltType::kSystem, 60, 8, 8, 19, 4, "money ,NULL"},
      {0x3e, 0, RebuiltType::kSystem, 62, 8, 8, 53, 0, "float ,NULL"},
      {0x62, 0, RebuiltType::kSystem, 98, 8016, 8016, 0, 0, "sql_variant ,NULL"},
      {0x68, 0, RebuiltType::kSystem, 104, 1, 1, 1, 0, "bit ,NULL"},
      {0x24, 0, RebuiltType::kSystem, 36, 16, 16, 0, 0, "uniqueidentifier ,NULL"},
      // The time types keep their scale where the others keep a length.
      {0x72b, 0, RebuiltType::kSystem, 43, 10, 10, 34, 7, "datetimeoffset(7) ,NULL"},
      {0x32a, 0, RebuiltType::kSystem, 42, 7, 7, 23, 3, "datetime2(3) ,NULL"},
      {0x029, 0, RebuiltType::kSystem, 41, 3, 3, 8, 0, "time(0) ,NULL"},
      // A CLR type is not named: its bytes are kept.
      {0xf0, 8000, RebuiltType::kClr, 240, 0xFFFF, 8000, 0, 0, " ,NULL"},
      // No system type, or a length or precision no column has.
      {0xc8, 0, RebuiltType::kUnknown, 200, 0, 0, 0, 0, ""},
      {0xaf, 0, RebuiltType::kUnknown, 175, 0, 0, 0, 0, ""},
      {0x6a, 0, RebuiltType::kUnknown, 106, 0, 0, 0, 0, ""},
      {0x8292b, 0, RebuiltType::kUnknown, 43, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.typeInfo);
    StructColumnInfo column;
    ASSERT_EQ(TypeFromRowsetColumn(c.typeInfo, c.inRowLength, 872468488, column), c.result);
    EXPECT_EQ(column.m_nTypeId, c.typeId);
    if (c.result == RebuiltType::kUnknown) continue;
    EXPECT_EQ(column.m_nMaxLength, c.maxLength);
    EXPECT_EQ(column.m_nLength, c.length);
    EXPECT_EQ(column.m_nPrecision, c.precision);
    EXPECT_EQ(column.m_nScale, c.scale);
    EXPECT_EQ(column.m_nCollationId, IsCharacterType(c.typeId) ? 872468488u : 0u);
    EXPECT_EQ(text::Utf16ToUtf8(ColumnDefinitionText2005(column, ColumnTextOptions{})), c.text);
  }
}

// The music store with the page of the column table that holds all its tables zeroed, and
// one rowset-column row of a table changed: field `at` of the row in `slot` of page 86.
struct ChangedRowsetColumn {
  size_t slot;
  size_t at;
  uint32_t value;
};
std::unique_ptr<CatalogDatabase> MusicStoreWithout57(const ChangedRowsetColumn& change) {
  auto db = std::make_unique<CatalogDatabase>("v706-musicstore.mdf");
  constexpr int64_t kPage = 8192;
  catalog_test::PatchFile(db->Path(), 57 * kPage, std::vector<uint8_t>(kPage, 0));
  std::string bytes = ReadFile(db->Path());
  size_t slotEntry = 87 * kPage - 2 - 2 * change.slot;
  size_t row = static_cast<uint8_t>(bytes[slotEntry]) | (static_cast<uint8_t>(bytes[slotEntry + 1]) << 8);
  std::vector<uint8_t> value;
  for (int i = 0; i < 4; ++i) value.push_back(static_cast<uint8_t>(change.value >> (8 * i)));
  catalog_test::PatchFile(db->Path(), 86 * kPage + static_cast<int64_t>(row + change.at), value);
  db->Prepare();
  db->ReadCatalogue();
  return db;
}

// A column whose type or status the rowset columns cannot tell leaves its table as it was,
// with the reason; a CLR type keeps its bytes.
TEST(RebuiltColumns, WhatTheRowsetColumnsCannotTellIsSaid) {
  constexpr size_t kAlbumsColumn2 = 97, kHistoryColumn2 = 112;
  constexpr size_t kTypeInfo = 28, kStatus = 40;
  struct Case {
    ChangedRowsetColumn change;
    const char* table;
    size_t columns;
    const char* said;
  };
  const Case cases[] = {
      {{kAlbumsColumn2, kStatus, 0x180}, "dbo.Albums", 0,
       "Table dbo.Albums (object id 245575913): its columns cannot be rebuilt from the rowset columns: column 2 has a "
       "status (0x180) whose meaning is not known here."},
      {{kAlbumsColumn2, kTypeInfo, 0xC8}, "dbo.Albums", 0,
       "Table dbo.Albums (object id 245575913): its columns cannot be rebuilt from the rowset columns: column 2 has the "
       "type information 0x000000C8, which names no system type read here."},
      {{kHistoryColumn2, kTypeInfo, 0xF0}, "dbo.__MigrationHistory", 3,
       "Table dbo.__MigrationHistory (object id 373576369): its column rows are lost with page 57 of file "
       "v706-musicstore.mdf of the column table; its columns are rebuilt from the rowset columns; their names are lost; "
       "column 2 is of a CLR type that they do not name, so its values are kept as bytes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::unique_ptr<CatalogDatabase> db = MusicStoreWithout57(c.change);
    EXPECT_TRUE(Logged(*db, c.said));
    const StructTableInfo* table = db->Table(text::Utf8ToUtf16(c.table));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_pColumns.size(), c.columns);
    // The other tables of the page are rebuilt.
    EXPECT_EQ(db->Table(u"dbo.Genres")->m_pColumns.size(), 3u);
  }
}

}  // namespace
