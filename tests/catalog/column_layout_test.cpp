// The layout derived from the column types, and the definition texts of columns.
#include <gtest/gtest.h>

#include "engine/catalogue_records.h"
#include "engine/scan/column_layout.h"
#include "engine/scan/columns_2005.h"
#include "platform/text.h"

namespace {

// Checks two functions that work on column records without any database: ComputeTableLayout, which
// fills in where each column lies in a row, and ColumnDefinitionText2005, which turns a column
// into its definition text. Layout builds a table from short column descriptions, runs the first
// function and returns the resulting places for comparison. Column builds a single record, which
// the text test changes step by step, storing a copy with its expected text each time.
struct Col {
  uint8_t type;
  uint16_t length = 0;
  bool computed = false;
  uint16_t id = 0;  // 0: the next id
};

// The bit is the position within the byte at the offset and stays 0 for columns that are not bits.
struct Placed {
  uint16_t offset;
  uint8_t bit;
  uint16_t leaf;
  bool operator==(const Placed&) const = default;
};

std::vector<Placed> Layout(const std::vector<Col>& columns) {
  StructTableInfo table;
  uint16_t next = 1;
  for (const Col& c : columns) {
    // A given id also restarts the count, so a column after id 7 gets 8. Repeating an id makes the
    // duplicate the last layout check needs.
    uint16_t id = c.id ? c.id : next;
    next = id + 1;
    StructColumnInfo& column = table.InsertColumn(id);
    column.m_nColumnId = id;
    column.m_nTypeId = c.type;
    column.m_nLength = c.length;
    column.m_bComputed = c.computed;
  }
  ComputeTableLayout(table);
  std::vector<Placed> placed;
  for (const StructColumnInfo& c : table.m_pColumns) placed.push_back({c.m_nOffset, c.m_nBitPosition, c.m_nLeafColumnId});
  return placed;
}

// Type 240 is shared by several types; the text test below tells them apart by m_byUserType.
constexpr uint8_t kInt = 56, kBit = 104, kVarchar = 167, kSmallint = 52, kGeometry = 240;

// Fixed columns start at 4, after the row header, and 0xFFFF is -1, the first variable column. A
// computed int after the first int reports offset 8 but uses nothing, so the next real int is at 8
// as well.
TEST(ColumnLayout, DerivedFromTheTypes) {
  // int, bit, varchar, bit, smallint: the bits share the byte after the int.
  EXPECT_EQ(Layout({{kInt, 4}, {kBit, 1}, {kVarchar, 50}, {kBit, 1}, {kSmallint, 2}}),
            (std::vector<Placed>{{4, 0, 1}, {8, 0, 2}, {0xFFFF, 0, 3}, {8, 1, 4}, {9, 0, 5}}));
  // Nine bits open a second byte; eight do not.
  std::vector<Col> nine(9, Col{kBit, 1});
  nine.push_back({kInt, 4});
  std::vector<Placed> placed = Layout(nine);
  // The first eight bits fill byte 4, the ninth opens byte 5, and the int therefore starts at 6.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(placed[i], (Placed{4, static_cast<uint8_t>(i), static_cast<uint16_t>(i + 1)}));
  EXPECT_EQ(placed[8], (Placed{5, 0, 9}));
  EXPECT_EQ(placed[9], (Placed{6, 0, 10}));
  std::vector<Col> eight(8, Col{kBit, 1});
  eight.push_back({kInt, 4});
  EXPECT_EQ(Layout(eight).back(), (Placed{5, 0, 9}));
  // A column of type 240 gets its leaf id only.
  EXPECT_EQ(Layout({{kInt, 4}, {kGeometry, 0}, {kInt, 4}}),
            (std::vector<Placed>{{4, 0, 1}, {0, 0, 2}, {8, 0, 3}}));
  // A computed column takes no room and no variable index.
  EXPECT_EQ(Layout({{kInt, 4}, {kInt, 4, true}, {kVarchar, 10, true}, {kInt, 4}, {kVarchar, 10}}),
            (std::vector<Placed>{{4, 0, 1}, {8, 0, 2}, {0xFFFF, 0, 3}, {8, 0, 4}, {0xFFFF, 0, 5}}));
  // Two columns with the same id do not count each other.
  EXPECT_EQ(Layout({{kInt, 4, false, 1}, {kInt, 4, false, 2}, {kSmallint, 2, false, 2}}),
            (std::vector<Placed>{{4, 0, 1}, {8, 0, 2}, {8, 0, 2}}));
}

TEST(ColumnLayout, ATableWithAStoredLayoutIsLeftAlone) {
  StructTableInfo table;
  StructColumnInfo& first = table.InsertColumn(1);
  first.m_nColumnId = 1;
  first.m_nTypeId = kInt;
  first.m_nLength = 4;
  // One offset other than 0 marks the layout as stored, so the second column must keep its zeros
  // and not be placed after the first.
  first.m_nOffset = 12;
  StructColumnInfo& second = table.InsertColumn(2);
  second.m_nColumnId = 2;
  second.m_nTypeId = kInt;
  second.m_nLength = 4;
  ComputeTableLayout(table);
  EXPECT_EQ(first.m_nOffset, 12);
  EXPECT_EQ(second.m_nOffset, 0);
  EXPECT_EQ(second.m_nLeafColumnId, 0);
}

// Status 1 gives NOT NULL and 0 gives NULL. The user type equals the type, and both lengths are
// the same, until a test sets them apart.
StructColumnInfo Column(uint8_t type, uint16_t length, uint8_t status = 0) {
  StructColumnInfo c;
  c.m_nTypeId = type;
  c.m_nUserTypeId = type;
  c.m_nLength = length;
  c.m_nMaxLength = length;
  c.m_byStatus = status;
  return c;
}

TEST(ColumnText, DefinitionTexts) {
  struct Case {
    StructColumnInfo column;
    ColumnTextOptions options;
    std::u16string expected;
  };
  std::vector<Case> cases;
  // The column is taken by value, so later changes to c leave the cases already added as they
  // were. Settings carry over from one case to the next until c is built anew.
  auto add = [&](StructColumnInfo c, std::u16string expected, ColumnTextOptions options = {}) {
    cases.push_back({std::move(c), options, std::move(expected)});
  };
  StructColumnInfo c = Column(106, 9);
  c.m_nPrecision = 18;
  c.m_nScale = 2;
  add(c, u"decimal(18,2) ,NULL");
  c.m_strIdentitySeed = u"100";
  c.m_strIdentityIncrement = u"5";
  add(c, u"decimal(18,2) IDENTITY(100 ,5 ) ,NULL");
  c = Column(56, 4, 1);
  c.m_strIdentitySeed = u"1";
  c.m_strIdentityIncrement = u"1";
  add(c, u"int IDENTITY(1 ,1 ) ,NOT NULL");
  c.m_strIdentityIncrement.clear();  // no identity part without both values
  add(c, u"int ,NOT NULL");
  c = Column(41, 5, 1);
  c.m_nScale = 7;
  add(c, u"time(7),NOT NULL");
  c.m_byStatus = 0;
  add(c, u"time(7) ,NULL");
  // Lengths are in bytes and nvarchar takes two per character, so 100 gives 50.
  c = Column(231, 100);
  c.m_bSparse = 1;
  add(c, u"nvarchar(50) ,Sparse ,NULL");
  c = Column(231, 8000);
  // A maximum length of 0xFFFF gives max, except under the 2000 option, where the 8000 bytes of
  // m_nLength give 4000.
  c.m_nMaxLength = 0xFFFF;
  add(c, u"nvarchar(max) ,NULL");
  ColumnTextOptions server2000;
  server2000.serverVersion2000 = true;
  add(c, u"nvarchar(4000) ,NULL", server2000);
  c = Column(167, 20, 1);
  add(c, u"varchar(20) ,NOT NULL");
  c = Column(165, 1998);
  add(c, u"varbinary(1998) ,NULL");
  c.m_nUserTypeId = 255;
  add(c, u"vector(varbinary(1998)) ,NULL");
  ColumnTextOptions plainVarbinary;
  plainVarbinary.vectorForm = false;
  add(c, u"varbinary(1998) ,NULL", plainVarbinary);
  c = Column(240, 0);
  c.m_bSparse = 1;
  c.m_byUserType = 129;
  add(c, u"GEOMETRY ,NULL");
  c.m_byUserType = 130;
  add(c, u"GEOGRAPHY ,NULL");
  c.m_byUserType = 128;
  add(c, u"HIERARCHYID ,Sparse ,NULL");
  // An unknown user type leaves the type name empty but still gets its NULL part.
  c.m_byUserType = 200;
  add(c, u" ,NULL");
  c = Column(60, 8);
  c.m_bComputed = 1;
  add(c, u"Computed, money ,NULL");
  c = Column(241, 0xFFFF);
  // For a column set, the closing phrase takes the place of NULL or NOT NULL.
  c.m_bColumnSet = 1;
  c.m_bSparse = 1;
  add(c, u"xml ,Sparse ,COLUMN_SET FOR ALL_SPARSE_COLUMNS");
  c = Column(36, 16, 1);
  c.m_bRowGuidCol = 1;
  add(c, u"uniqueidentifier ROWGUIDCOL ,NOT NULL");
  add(Column(239, 20), u"nchar(10) ,NULL");
  add(Column(175, 12, 1), u"char(12) ,NOT NULL");
  add(Column(189, 8, 1), u"timestamp ,NOT NULL");
  // A type number without a name yields no text at all, not even the NULL part.
  add(Column(123, 8), u"");
  for (const Case& k : cases)
    EXPECT_EQ(text::Utf16ToUtf8(ColumnDefinitionText2005(k.column, k.options)), text::Utf16ToUtf8(k.expected));
}

}  // namespace
