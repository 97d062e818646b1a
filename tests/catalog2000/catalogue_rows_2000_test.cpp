// Object, column and index rows of the 7.0/2000 catalogue that no real file shows, and the
// type texts of the tree: built rows, read by the readers one at a time.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/catalog_support.h"
#include "platform/text.h"

using catalog_test::Field;
using catalog_test::FixedPart;
using catalog_test::RowPage;
using catalog_test::Utf16Bytes;

namespace {

// Keeps names and type texts readable in failure messages.
std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// The two characters are packed low byte first, the order in which the row stores them: "U " gives
// 0x2055. One-letter types need their trailing space, since "U" alone would give 0x0055.
uint16_t Code(const char* type) { return static_cast<uint16_t>(type[0] | (type[1] << 8)); }

// ---- type texts ------------------------------------------------------------------------

TEST(FormatColumnType, TypeTextsOfTheTree) {
  // The increment stands before the seed here, but the text prints the seed first: increment 200
  // and seed 5 give IDENTITY(5 ,200 ). Bit 0 of the status means NOT NULL, so 1 and 3 both give
  // it. Lengths are in bytes, so 100 bytes of nvarchar are 50 characters.
  struct Case {
    uint8_t type, status;
    const char16_t *increment, *seed;
    uint8_t precision, scale;
    uint16_t length, maxLength;
    uint8_t rowGuidCol;
    bool version2005, serverVersion2000;
    const char16_t* expected;
  } cases[] = {
      {56, 1, u"1", u"1", 10, 0, 4, 0, 0, false, false, u"int IDENTITY(1 ,1 ) ,NOT NULL"},
      {56, 1, u"", u"1", 10, 0, 4, 0, 0, false, false, u"int ,NOT NULL"},  // both values or none
      {48, 0, u"200", u"5", 3, 0, 1, 0, 0, false, false, u"tinyint IDENTITY(5 ,200 ) ,NULL"},
      {106, 0, u"", u"", 18, 2, 9, 0, 0, false, false, u"decimal(18,2) ,NULL"},
      {108, 3, u"5", u"100", 18, 0, 9, 0, 0, false, false, u"numeric(18,0) IDENTITY(100 ,5 ) ,NOT NULL"},
      {36, 0, u"", u"", 0, 0, 16, 0, 1, false, false, u"uniqueidentifier ROWGUIDCOL ,NULL"},
      {36, 1, u"", u"", 0, 0, 16, 0, 0, false, false, u"uniqueidentifier ,NOT NULL"},
      {167, 0, u"", u"", 0, 0, 40, 0, 0, false, false, u"varchar(40) ,NULL"},
      {231, 0, u"", u"", 0, 0, 100, 0, 0, false, false, u"nvarchar(50) ,NULL"},
      {239, 1, u"", u"", 0, 0, 20, 0, 0, false, false, u"nchar(10) ,NOT NULL"},
      {175, 0, u"", u"", 0, 0, 12, 0, 0, false, false, u"char(12) ,NULL"},
      {173, 0, u"", u"", 0, 0, 8, 0, 0, false, false, u"binary(8) ,NULL"},
      {165, 0, u"", u"", 0, 0, 1998, 0, 0, false, false, u"varbinary(1998) ,NULL"},
      {189, 1, u"", u"", 0, 0, 8, 0, 0, false, false, u"timestamp ,NOT NULL"},
      {34, 0, u"", u"", 0, 0, 16, 0, 0, false, false, u"image ,NULL"},
      {99, 0, u"", u"", 0, 0, 16, 0, 0, false, false, u"ntext ,NULL"},
      {60, 0, u"", u"", 19, 4, 8, 0, 0, false, false, u"money ,NULL"},
      {104, 1, u"", u"", 1, 0, 1, 0, 0, false, false, u"bit ,NOT NULL"},
      // The time types without their scale; other and unknown codes give the null part alone.
      {41, 1, u"", u"", 16, 7, 5, 0, 0, true, false, u"time ,NOT NULL"},
      {42, 0, u"", u"", 27, 7, 8, 0, 0, true, false, u"datetime2 ,NULL"},
      {43, 0, u"", u"", 34, 7, 10, 0, 0, true, false, u"datetimeoffset ,NULL"},
      {240, 0, u"", u"", 0, 0, 892, 0, 0, true, false, u" ,NULL"},
      {123, 1, u"", u"", 0, 0, 4, 0, 0, false, false, u" ,NOT NULL"},
      {241, 0, u"", u"", 0, 0, 0xFFFF, 0xFFFF, 0, true, false, u"xml ,NULL"},
      // The (max) forms only where the 2005-and-later layout says so.
      {231, 0, u"", u"", 0, 0, 8000, 0xFFFF, 0, true, false, u"nvarchar(max) ,NULL"},
      {167, 0, u"", u"", 0, 0, 8000, 0xFFFF, 0, true, true, u"varchar(4000) ,NULL"},
      {165, 0, u"", u"", 0, 0, 8000, 0xFFFF, 0, false, false, u"varbinary(8000) ,NULL"},
  };
  for (const Case& c : cases) {
    // The layout flags live in the application state, so a state for each case keeps one case from
    // changing the text of the next.
    AppState app;
    app.m_bVersion2005 = c.version2005;
    app.m_bServerVersion2000 = c.serverVersion2000;
    CSqlRecoveryTool tool(app);
    EXPECT_EQ(Utf8(tool.FormatColumnType(c.type, c.status, c.increment, c.seed, c.precision, c.scale, c.length,
                                         c.maxLength, c.rowGuidCol)),
              Utf8(c.expected))
        << static_cast<int>(c.type);
  }
}

// ---- object rows -----------------------------------------------------------------------

// An object row of the 2000 layout: fixed part ending at 42, `columns` columns, the name.
RowPage ObjectRow(uint32_t objectId, const char* type, std::u16string_view name, uint32_t status = 0,
                  uint32_t parentId = 0, uint16_t columns = 11) {
  // Each entry is an offset from the start of the row, a value and a width in bytes. The parent id
  // at 28 matters for triggers, defaults and constraints, which belong to a table.
  return RowPage(FixedPart(42, {{4, objectId, 4}, {8, Code(type), 2}, {16, status, 4}, {28, parentId, 4}}), columns,
                 {Utf16Bytes(name)});
}

TEST(ObjectRows2000, EachTypeMakesItsRecord) {
  AppState app;
  CSqlRecoveryTool tool(app);
  // `taken` is the reader's return value and does not mean that a record was made: the "S " row is
  // taken but adds no table.
  struct Case {
    const char* type;
    uint32_t status;
    std::u16string name;
    bool taken;
  } cases[] = {
      {"U ", 0, u"Orders", true},         {"U ", 0, u"DTPROPERTIES", false},   {"S ", 0, u"sysobjects", true},
      {"P ", 0, u"GetOrders", true},      {"FN", 0, u"Total", true},           {"IF", 0, u"Lines", true},
      {"TF", 0, u"Rows", true},           {"D ", 0x00400000, u"Zero", true},   {"R ", 0, u"Positive", true},
      {"V ", 0x20000000, u"OrderView", true}, {"V ", 0x80000000, u"sysconstraints", false},
      {"TR", 0x20000600, u"OnInsert", true}, {"F ", 0x00000302, u"FK_Orders", true},
      {"C ", 0x00000100, u"CK_Qty", true}, {"SN", 0, u"Synonym", false},      {"PK", 0, u"PK_Orders", false},
  };
  // Incremented before use, so Orders, the first row, has id 101. The rows share the parent id
  // 500, which the constraints, the default and others must carry over.
  uint32_t id = 100;
  for (const Case& c : cases) {
    RowPage page = ObjectRow(++id, c.type, c.name, c.status, 500);
    EXPECT_EQ(tool.ReadObjectRow2000(page.Row()), c.taken) << c.type << " " << Utf8(c.name);
  }
  // DTPROPERTIES is a "U " row too, yet it is refused by its name, so Orders is the one table
  // left.
  ASSERT_EQ(tool.m_pTables.size(), 1u);
  const StructTableInfo& table = *tool.m_pTables.Head();
  EXPECT_EQ(table.m_strDisplayName, u"Orders");
  EXPECT_EQ(table.m_strName, u"[Orders]");
  EXPECT_EQ(table.m_nObjectId, 101u);
  EXPECT_TRUE(table.m_strSchema.empty());
  EXPECT_EQ(app.m_nTableCount, 1u);
  EXPECT_EQ(app.m_nProcedureCount, 1u);
  // FN, IF and TF rows share one counter.
  EXPECT_EQ(app.m_nFunctionCount, 3u);
  EXPECT_EQ(app.m_nDefaultCount, 1u);
  EXPECT_EQ(tool.m_pDefaults.Head()->m_nStatusHigh, 0u);  // bits 0 to 15 of the status
  EXPECT_EQ(tool.m_pDefaults.Head()->m_nParentId, 500u);
  EXPECT_EQ(app.m_nRuleCount, 1u);
  // Both view rows have the same type; the status decides. 0x20000000 is kept and 0x80000000 is
  // refused.
  EXPECT_EQ(app.m_nViewCount, 1u);
  EXPECT_EQ(tool.m_pViews.Head()->m_strName, u"OrderView");
  EXPECT_EQ(app.m_nTriggerCount, 1u);
  // The highest byte of the status 0x20000600.
  EXPECT_EQ(tool.m_pTriggers.Head()->m_byStatus, 0x20);
  ASSERT_EQ(tool.m_arrFkey.size(), 1u);
  // Here it is the second byte: 0x302 shifted right by 8 is 3, while m_nStatus keeps the whole
  // value. The check constraint below takes the same byte, 0x100 giving 1.
  EXPECT_EQ(tool.m_arrFkey[0].m_byStatus, 3);
  EXPECT_EQ(tool.m_arrFkey[0].m_nStatus, 0x302u);
  EXPECT_EQ(tool.m_arrFkey[0].m_nTableId, 500u);
  EXPECT_EQ(app.m_nForeignKeyCount, 1u);
  ASSERT_EQ(tool.m_arrCheckCons.size(), 1u);
  EXPECT_EQ(tool.m_arrCheckCons[0].m_byStatus, 1);
  EXPECT_EQ(tool.m_arrCheckCons[0].m_nTableId, 500u);
}

TEST(ObjectRows2000, NamesOfEitherColumnCountAndOfDamagedRows) {
  AppState app;
  CSqlRecoveryTool tool(app);
  // 9 columns put the name's end offset at 48 and the name at 50; 25 columns at 50 and 52.
  for (uint16_t columns : {9, 25}) {
    RowPage page = ObjectRow(1, "U ", u"Lines", 0, 0, columns);
    // The fixed part ends at 42. The column count takes 2 bytes, the null bitmap 2 for 9 columns
    // or 4 for 25, the variable column count 2 and the name's end offset 2, which makes 50 or 52.
    EXPECT_EQ(page.Row().VariableStart(0), columns < 16 ? 50u : 52u);
    tool.ReadObjectRow2000(page.Row());
  }
  // A name is taken up to its first zero character; one over 4096 bytes is damage.
  tool.ReadObjectRow2000(ObjectRow(2, "U ", std::u16string(u"Cut\0Here", 8)).Row());
  // 2049 characters are 4098 bytes, just over the limit. The table is still added, with an empty
  // name, so its object id is not lost.
  tool.ReadObjectRow2000(ObjectRow(3, "U ", std::u16string(2049, u'x')).Row());
  std::vector<std::u16string> names;
  for (const StructTableInfo& t : tool.m_pTables) names.push_back(t.m_strDisplayName);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Lines", u"Lines", u"Cut", u""}));
  // A name with a bracket is quoted for statements.
  tool.ReadObjectRow2000(ObjectRow(4, "U ", u"a]b").Row());
  // Only the closing bracket is doubled, so that it does not end the quoted name early: a]b
  // becomes [a]]b].
  EXPECT_EQ(std::prev(tool.m_pTables.end())->m_strName, u"[a]]b]");
}

// ---- column rows -----------------------------------------------------------------------

struct ColumnSpec {
  // The defaults describe a plain nullable int as column 1, so a case sets just the fields it is
  // about.
  uint8_t type = 56;
  uint8_t typeStatus = 0;
  uint16_t length = 4;
  uint8_t precision = 10, scale = 0;
  uint16_t columnId = 1;
  uint16_t offset = 4;
  uint16_t columnStatus = 0;
  uint32_t defaultId = 0, ruleId = 0;
  uint32_t collation = 0;
  // Chooses the 7.0 row: the fixed part ends at 38 instead of 46, there are 19 columns instead of
  // 21, and no collation is written.
  bool shape70 = false;
  std::u16string name = u"c";
  std::vector<uint8_t> identity;  // the second variable column, when not empty
};

// Field offsets count from the start of the row, but the vector begins after the 4-byte row
// header, so offset 8 is element 4. at() throws if a field does not fit the chosen shape.
RowPage ColumnRow(uint32_t objectId, const ColumnSpec& s) {
  std::vector<Field> fields = {{4, objectId, 4},      {8, s.type, 1},        {9, s.typeStatus, 1},
                               {10, s.type, 1},       {12, s.length, 2},     {14, s.precision, 1},
                               {15, s.scale, 1},      {16, s.columnId, 2},   {18, s.offset, 2},
                               {22, s.columnStatus, 2}, {24, s.defaultId, 4}, {28, s.ruleId, 4}};
  std::vector<uint8_t> fixed = FixedPart(s.shape70 ? 38 : 46, {});
  for (const Field& f : fields)
    for (size_t i = 0; i < f.width; ++i) fixed.at(f.at - 4 + i) = static_cast<uint8_t>(f.value >> (8 * i));
  // In a 7.0 row offset 38 is already past the fixed part, so writing the collation there would
  // throw.
  if (!s.shape70)
    for (size_t i = 0; i < 4; ++i) fixed.at(38 - 4 + i) = static_cast<uint8_t>(s.collation >> (8 * i));
  std::vector<std::vector<uint8_t>> variable = {Utf16Bytes(s.name)};
  // Without identity data the row ends with the name, and the missing second column is how the
  // reader knows that the column is no identity.
  if (!s.identity.empty()) variable.push_back(s.identity);
  return RowPage(fixed, s.shape70 ? 19 : 21, variable);
}

// A decimal identity value as a column row keeps it: sign byte 1, then the magnitude.
std::vector<uint8_t> DecimalIdentityData(uint8_t length, uint64_t increment, uint64_t seed, bool withLengths) {
  // A value takes up to 17 bytes, the sign and 16 of magnitude. The increment fills 23 to 39, with
  // its length at 20, and the seed fills 43 to 59, with its length at 40. The buffer of 60 bytes
  // just holds the seed read at full width.
  std::vector<uint8_t> data(43 + 17, 0);
  auto put = [&](size_t lengthAt, size_t valueAt, uint64_t value) {
    // The 7.0 form leaves the length bytes zero, and its values are then read at 17 bytes.
    if (withLengths) data[lengthAt] = length;
    data[valueAt] = 1;
    // Eight bytes, lowest first; the rest of the magnitude stays zero from the buffer's start
    // value.
    for (size_t i = 0; i < 8; ++i) data[valueAt + 1 + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(20, 23, increment);
  put(40, 43, seed);
  return data;
}

TEST(ColumnRows2000, FieldsIdentityValuesAndTypeTexts) {
  struct Case {
    const char* what;
    ColumnSpec spec;
    const char16_t* typeText;
    const char16_t* increment;
    const char16_t* seed;
  };
  // The cases reuse one `s`, which must be reset between them unless a case means to build on the
  // one before.
  std::vector<Case> cases;
  ColumnSpec s;
  s.typeStatus = 1;
  // Integer identity data has three slots of the column's width: the first does not reach the
  // result, which the nines would show, the second is the increment, 10, and the third is the
  // seed, -1.
  s.identity = {9, 9, 9, 9, 0x0A, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  cases.push_back({"int identity", s, u"int IDENTITY(-1 ,10 ) ,NOT NULL", u"10", u"-1"});
  s = ColumnSpec{};
  s.type = 48;
  s.length = 1;
  // Slots of one byte. Read as signed, 200 would come out as -56.
  s.identity = {0, 5, 200};
  cases.push_back({"tinyint identity is unsigned", s, u"tinyint IDENTITY(200 ,5 ) ,NULL", u"5", u"200"});
  s = ColumnSpec{};
  s.type = 127;
  s.length = 8;
  s.identity = std::vector<uint8_t>(24, 0xFF);
  // The increment starts at byte 8, and its lowest byte becomes 2 while the other seven stay 0xFF:
  // 0xFFFFFFFFFFFFFF02 is -254.
  s.identity[8] = 2;
  cases.push_back({"bigint identity", s, u"bigint IDENTITY(-1 ,-254 ) ,NULL", u"-254", u"-1"});
  s = ColumnSpec{};
  s.type = 106;
  s.length = 9;
  s.precision = 18;
  s.identity = DecimalIdentityData(9, 5, 100, true);
  // Stored decimals are printed zero-filled to precision + scale digits.
  const char16_t* five = u"000000000000000005";
  const char16_t* hundred = u"000000000000000100";
  const char16_t* decimalText = u"decimal(18,0) IDENTITY(000000000000000100 ,000000000000000005 ) ,NULL";
  cases.push_back({"decimal identity", s, decimalText, five, hundred});
  // `s` is deliberately not reset: the type text keeps decimal(18,0) from the case above, and just
  // the row shape and the identity data change.
  s.shape70 = true;
  s.identity = DecimalIdentityData(0, 5, 100, false);
  // Read at 17 bytes, the value's text has the width of a 17-byte decimal.
  cases.push_back({"decimal identity of 7.0: 17 bytes each", s,
                   u"decimal(18,0) IDENTITY(00000000000000000000000000100 ,00000000000000000000000000005 ) ,NULL",
                   u"00000000000000000000000000005", u"00000000000000000000000000100"});
  s = ColumnSpec{};
  s.type = 106;
  s.length = 9;
  s.precision = 18;
  // Three bytes end well before the increment at 23. Both values must stay empty, and the type
  // text then leaves out IDENTITY.
  s.identity = {1, 2, 3};
  cases.push_back({"decimal identity data cut short", s, u"decimal(18,0) ,NULL", u"", u""});
  s = ColumnSpec{};
  s.type = 60;
  // A wrong stored length, to show that the width of money comes from its type: the column must
  // say 8.
  s.length = 9;
  s.precision = 19;
  s.scale = 4;
  cases.push_back({"money is 8 bytes", s, u"money ,NULL", u"", u""});
  s = ColumnSpec{};
  s.type = 36;
  s.length = 16;
  s.columnStatus = 2;
  cases.push_back({"rowguidcol", s, u"uniqueidentifier ROWGUIDCOL ,NULL", u"", u""});
  s = ColumnSpec{};
  s.type = 175;
  s.length = 10;
  s.collation = 53284;
  cases.push_back({"char", s, u"char(10) ,NULL", u"", u""});

  for (const Case& c : cases) {
    AppState app;
    CSqlRecoveryTool tool(app);
    StructTableInfo& table = tool.AddTable();
    RowPage page = ColumnRow(7, c.spec);
    tool.AddTableColumn2000(table, page.Row());
    ASSERT_EQ(table.m_pColumns.size(), 1u) << c.what;
    const StructColumnInfo& column = *table.m_pColumns.begin();
    EXPECT_EQ(Utf8(column.m_strTypeText), Utf8(c.typeText)) << c.what;
    EXPECT_EQ(Utf8(column.m_strIdentityIncrement), Utf8(c.increment)) << c.what;
    EXPECT_EQ(Utf8(column.m_strIdentitySeed), Utf8(c.seed)) << c.what;
    // Set by the presence of identity data, readable or not: the case with the data cut short has
    // the flag but neither value.
    EXPECT_EQ(table.m_bHasIdentity, c.spec.identity.empty() ? 0u : 1u) << c.what;
    EXPECT_EQ(table.m_nColumnCount, 1u) << c.what;
    EXPECT_EQ(column.m_nTypeId, c.spec.type) << c.what;
    EXPECT_EQ(column.m_nLength, c.spec.type == 60 ? 8 : c.spec.length) << c.what;
    EXPECT_EQ(column.m_nOffset, c.spec.offset) << c.what;
    EXPECT_EQ(column.m_strName, c.spec.name) << c.what;
    // 7.0 rows keep no collation: their column count lies where 2000 keeps it.
    EXPECT_EQ(column.m_nCollationId, c.spec.shape70 ? 0u : c.spec.collation) << c.what;
  }
}

TEST(ColumnRows2000, ColumnOrderNamesReplicationAndBindings) {
  AppState app;
  CSqlRecoveryTool tool(app);
  StructTableInfo& table = tool.AddTable();
  table.m_strDisplayName = u"Orders";
  // The default and the rule must exist before the column rows are read, because a binding is made
  // while the column is added, by looking up the object id.
  StructDefaultInfo& def = tool.AddDefault();
  def.m_nObjectId = 900;
  StructRuleInfo& rule = tool.AddRule();
  rule.m_nObjectId = 901;

  ColumnSpec s;
  // The columns arrive as 3, 1, 2 and must end up as 1, 2, 3, so the reader places them by id and
  // does not append them.
  s.columnId = 3;
  s.name = u"third";
  s.defaultId = 900;
  s.ruleId = 901;
  tool.AddTableColumn2000(table, ColumnRow(7, s).Row());
  s = ColumnSpec{};
  s.name = u"first";
  s.defaultId = 555;  // no such default: no binding
  // This identity column is the one with a column status, and its value 9 is what sets
  // m_bIdentityNotForReplication on the table, checked below.
  s.columnStatus = 9;
  s.identity = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  tool.AddTableColumn2000(table, ColumnRow(7, s).Row());
  s = ColumnSpec{};
  s.columnId = 2;
  s.shape70 = true;
  // The oversized name is dropped, but the column keeps its id and its place between the other
  // two. Losing it would shift the columns after it when records are decoded.
  s.name = std::u16string(1001, u'n');  // 2002 bytes: damage
  tool.AddTableColumn2000(table, ColumnRow(7, s).Row());

  std::vector<uint16_t> ids;
  std::vector<std::u16string> names;
  for (const StructColumnInfo& c : table.m_pColumns) {
    ids.push_back(c.m_nColumnId);
    names.push_back(c.m_strName);
  }
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"first", u"", u"third"}));
  EXPECT_EQ(table.m_bIdentityNotForReplication, 1u);
  // One binding although two columns name a default: id 555 finds no object and is passed over
  // without an error.
  ASSERT_EQ(def.m_pBindings.size(), 1u);
  EXPECT_EQ(def.m_pBindings.Head()->m_strTable, u"Orders");
  EXPECT_EQ(def.m_pBindings.Head()->m_strColumn, u"third");
  EXPECT_EQ(def.m_pBindings.Head()->m_nDefaultId, 900u);
  ASSERT_EQ(rule.m_pBindings.size(), 1u);
  EXPECT_EQ(rule.m_pBindings.Head()->m_strColumn, u"third");
}

// ---- index rows ------------------------------------------------------------------------

// A database file of built pages: page n of the file is pages[n].
struct BuiltDatabase {
  // No pause between attempts to open a file, so a file that does not open cannot hold up the
  // tests.
  BuiltDatabase() { tool.m_nOpenRetryPauseMs = 0; }
  // Writes the pages as data file `fileId` and lists it among the database's files.
  void AddFile(uint16_t fileId, const std::vector<std::vector<uint8_t>>& pages) {
    std::filesystem::path path = folder.Path() / ("file" + std::to_string(fileId) + ".mdf");
    std::string bytes;
    // The pages are joined without padding, so each must be exactly kPageSize bytes; a shorter one
    // would shift every page behind it.
    for (const auto& page : pages) bytes.append(page.begin(), page.end());
    testing_support::WriteFile(path, bytes);
    StructNDFFile file;
    file.m_nFileId = fileId;
    file.m_nFileGroupId = 1;
    file.m_strPath = text::Utf8ToUtf16(path.string());
    // The tool finds a file by its id through this list, so a page address such as 3:1 needs file
    // 3 added before the read.
    app.m_arrNdfFiles.push_back(file);
  }
  // Declared first and so destroyed last: the files stay on disk until the tool that reads them is
  // gone.
  testing_support::ScratchFolder folder;
  AppState app;
  RecordingEvents events;
  // Built from the application state and the event recorder, so it has to be declared after both.
  CSqlRecoveryTool tool{app, &events};
};

// A copy, so the bytes outlive a temporary page and a test can change them afterwards.
std::vector<uint8_t> PageBytes(const Page& page) { return std::vector<uint8_t>(page.Data(), page.Data() + kPageSize); }

// An IAM page whose header points to the next IAM page.
std::vector<uint8_t> IamPage(uint32_t nextPage, uint16_t nextFile) {
  // The next page number lies at 16, low byte first, and its file id at 20. Zeros in both end the
  // chain. One byte of the file id is written, enough for ids up to 255.
  std::vector<uint8_t> page(kPageSize, 0);
  page[0] = 1;
  page[1] = 0x0A;
  for (size_t i = 0; i < 4; ++i) page[16 + i] = static_cast<uint8_t>(nextPage >> (8 * i));
  page[20] = static_cast<uint8_t>(nextFile);
  return page;
}

struct IndexSpec {
  // The tests fill this struct by position, so the order of the members is part of every case:
  // object id, status, index id, pages, IAM page, IAM file, fill factor, keys, key count, name.
  uint32_t objectId = 7;
  uint32_t status = 0;
  uint16_t indexId = 2;
  uint32_t pages = 0;
  uint32_t iamPage = 0;
  uint16_t iamFile = 0;
  uint8_t fillFactor = 0;
  std::vector<std::pair<uint16_t, uint16_t>> keys;  // column id, flags
  uint16_t keyCount = 0xFFFF;                       // default: the number of keys
  std::u16string name = u"ix";
};

// An index row: fixed part ending at 82, the key list from offset 96 (entries of 32 bytes
// in 2000, 24 in 7.0, column id at entry offset 16 or 8, flags at 30 or 22), the name.
RowPage IndexRow(const IndexSpec& s, bool version70 = false) {
  // A count other than 0xFFFF goes into the row as given, which lets a row claim 40 keys while its
  // list holds one.
  uint16_t keyCount = s.keyCount == 0xFFFF ? static_cast<uint16_t>(s.keys.size()) : s.keyCount;
  // The fixed part ends at 82. The column count takes 2 bytes, the null bitmap of 25 columns 4,
  // the variable column count 2 and three end offsets 6, which puts the first variable column at
  // 96.
  std::vector<uint8_t> fixed =
      FixedPart(82, {{4, s.objectId, 4}, {8, s.status, 4}, {18, s.indexId, 2}, {28, keyCount, 2},
                     {36, s.pages, 4}, {62, s.fillFactor, 1}, {68, s.iamPage, 4}, {72, s.iamFile, 2}});
  size_t entrySize = version70 ? 24 : 32;
  std::vector<uint8_t> keyList(entrySize * s.keys.size(), 0);
  for (size_t k = 0; k < s.keys.size(); ++k) {
    size_t at = k * entrySize + (version70 ? 8 : 16);
    size_t flagsAt = k * entrySize + (version70 ? 22 : 30);
    keyList[at] = static_cast<uint8_t>(s.keys[k].first);
    keyList[at + 1] = static_cast<uint8_t>(s.keys[k].first >> 8);
    // The flags used in the cases are 0 for an ascending key, 4 for a descending one and 1 for the
    // row locator, so the low byte is enough.
    keyList[flagsAt] = static_cast<uint8_t>(s.keys[k].second);
  }
  // Three variable columns after a 4-byte null bitmap put the key list at offset 96.
  return RowPage(fixed, 25, {keyList, Utf16Bytes(s.name), {}});
}

TEST(IndexRows2000, PrimaryKeysOfEveryStatusAndKeyFlag) {
  struct Case {
    const char* what;
    IndexSpec spec;
    // The flag's value before the read, needed to tell "left alone" from "set": status 0x0812
    // keeps a 1, while 0x0802 turns a 1 into 0.
    uint32_t clusteredBefore;
    uint32_t clusteredAfter;
    std::vector<uint16_t> columns;
    bool version70 = false;
  } cases[] = {
      {"clustered key", {7, 0x4812, 1, 0, 0, 0, 0, {{1, 0}}, 0xFFFF, u"PK_A"}, 0, 1, {1}},
      {"nonclustered key", {7, 0x0802, 2, 0, 0, 0, 0, {{1, 0}, {2, 1}}, 0xFFFF, u"PK_A"}, 1, 0, {1}},
      {"another status leaves the flag", {7, 0x0812, 1, 0, 0, 0, 0, {{1, 0}}, 0xFFFF, u"PK_A"}, 1, 1, {1}},
      {"a key of the row locator is skipped",
       {7, 0x4812, 1, 0, 0, 0, 0, {{1, 0}, {3, 1}, {2, 4}}, 0xFFFF, u"PK_A"}, 0, 1, {1, 2}},
      {"7.0 keeps its keys closer together", {7, 0x4812, 1, 0, 0, 0, 0, {{2, 0}, {1, 0}}, 0xFFFF, u"PK_A"}, 0, 1,
       {2, 1}, true},
      {"a key count past the key list reads what the list holds",
       {7, 0x4812, 1, 0, 0, 0, 0, {{1, 0}}, 40, u"PK_A"}, 0, 1, {1}},
      {"an index is not a key", {7, 0x0002, 2, 0, 0, 0, 0, {{1, 0}}, 0xFFFF, u"IX"}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    BuiltDatabase db;
    // The reader chooses the size of a key entry by this flag, so it must agree with the shape in
    // which the row was built.
    db.app.m_bVersion70 = c.version70;
    db.AddFile(1, {PageBytes(IndexRow(c.spec, c.version70).page)});
    // No scan has run, so the page list is filled by hand: the page at the start of file 1.
    db.tool.m_arrIndexColumnPages = {{0, 1}};
    StructTableInfo& table = db.tool.AddTable();
    table.m_nObjectId = 7;
    table.m_bPkClustered = c.clusteredBefore;
    db.tool.ReadTableSysRows2000();
    EXPECT_EQ(table.m_bPkClustered, c.clusteredAfter) << c.what;
    std::vector<uint16_t> columns;
    for (const StructPk& key : table.m_arrPkColumns2000) columns.push_back(key.m_nColumnId);
    EXPECT_EQ(columns, c.columns) << c.what;
    // The name is taken together with the key columns; the plain index named IX must leave it
    // empty.
    EXPECT_EQ(table.m_strPkName2000, c.columns.empty() ? u"" : u"PK_A") << c.what;
    // This picks the case with a row locator between its keys, where column 2 has flag 4 and is
    // descending. The 7.0 case also has two columns, but both are ascending.
    if (c.columns.size() == 2 && !c.version70) {
      EXPECT_EQ(table.m_arrPkColumns2000[1].m_bDescending, 1u) << c.what;
    }
    // Rows read are counted, not keys found, so the row of a plain index counts too.
    EXPECT_EQ(db.app.m_nRecordCount, 1) << c.what;
  }
}

TEST(IndexRows2000, IndexesAndUniqueConstraints) {
  struct Case {
    const char* what;
    // Most cases leave out the key count and the name, so the count follows the list and the name
    // is "ix".
    IndexSpec spec;
    const char* index;   // "name clustered unique ignore norecompute pad fill: columns", or nullptr
    const char* unique;  // "name clustered fill: columns", or nullptr
  } cases[] = {
      {"nonclustered index ends with the row locator", {7, 0x0000, 2, 0, 0, 0, 0, {{2, 0}, {3, 4}, {1, 1}}},
       "ix - - - - - 0: 2,3d", nullptr},
      {"clustered index reads every key, the uniquifier left out",
       {7, 0x4010, 1, 0, 0, 0, 90, {{4, 0}, {2, 0}, {0, 0}}}, "ix c - - - - 90: 4,2", nullptr},
      {"unique index", {7, 0x0002, 2, 0, 0, 0, 0, {{2, 0}, {1, 1}}}, "ix - u - - - 0: 2", nullptr},
      {"ignore duplicate keys", {7, 0x0103, 2, 0, 0, 0, 0, {{2, 0}, {1, 1}}}, "ix - u i - p 0: 2", nullptr},
      {"no recompute", {7, 0x01000000, 2, 0, 0, 0, 0, {{2, 0}, {1, 1}}}, "ix - - - n - 0: 2", nullptr},
      {"one key: the row locator only, no name", {7, 0x0000, 2, 0, 0, 0, 0, {{1, 1}}}, " - - - - - 0: ", nullptr},
      {"unique constraint", {7, 0x1002, 2, 0, 0, 0, 0, {{3, 0}, {1, 1}}}, nullptr, "ix - 0: 3"},
      {"clustered unique constraint", {7, 0x5012, 1, 0, 0, 0, 80, {{3, 0}, {0, 0}}}, nullptr, "ix c 80: 3,0"},
      {"another status makes nothing", {7, 0x1003, 2, 0, 0, 0, 0, {{3, 0}, {1, 1}}}, nullptr, nullptr},
      {"a primary key makes nothing here", {7, 0x4812, 1, 0, 0, 0, 0, {{1, 0}}}, nullptr, nullptr},
      {"no keys make nothing", {7, 0x0000, 0, 0, 0, 0, 0, {}}, nullptr, nullptr},
      {"a row of another object", {8, 0x0000, 2, 0, 0, 0, 0, {{2, 0}, {1, 1}}}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    BuiltDatabase db;
    db.AddFile(1, {PageBytes(IndexRow(c.spec).page)});
    db.tool.m_arrIndexColumnPages = {{0, 1}};
    StructTableInfo& table = db.tool.AddTable();
    table.m_nObjectId = 7;
    // This pass makes indexes and unique constraints and leaves primary keys out; those come from
    // ReadTableSysRows2000.
    db.tool.ReadIndexRows2000();
    // Columns in key order, with "d" for descending: {2, 0} and {3, 4} give "2,3d", and the row
    // locator {1, 1} is not among them.
    auto columns = [](const std::vector<structColindex>& keys) {
      std::string out;
      for (const structColindex& k : keys)
        out += (out.empty() ? "" : ",") + std::to_string(k.m_nColumnId) + (k.m_bDescending ? "d" : "");
      return out;
    };
    // An assertion, because element 0 is read next and an empty list must end the test here.
    ASSERT_EQ(table.m_listIndexes.size(), c.index ? 1u : 0u) << c.what;
    if (c.index) {
      const structIndex& ix = *table.m_listIndexes[0];
      // Every flag has a fixed place and a dash when unset, so a flag set by mistake fails as
      // surely as a missing one. Status 0x0103 gives "u i - p": unique, ignore duplicates and pad
      // from one value.
      std::string text = Utf8(ix.m_strName) + (ix.m_bClustered ? " c" : " -") + (ix.m_bUnique ? " u" : " -") +
                         (ix.m_bIgnoreDupKey ? " i" : " -") + (ix.m_bNoRecompute ? " n" : " -") +
                         (ix.m_bPadIndex ? " p " : " - ") + std::to_string(ix.m_nFillFactor) + ": " +
                         columns(ix.m_arrColumns);
      EXPECT_EQ(text, c.index) << c.what;
    }
    ASSERT_EQ(table.m_listUniqueKeys.size(), c.unique ? 1u : 0u) << c.what;
    if (c.unique) {
      const structUniqueKey& key = *table.m_listUniqueKeys[0];
      std::string text = Utf8(key.m_strName) + (key.m_bClustered ? " c " : " - ") + std::to_string(key.m_nFillFactor) +
                         ": " + columns(key.m_arrColumns);
      EXPECT_EQ(text, c.unique) << c.what;
    }
    // The row counts even when it makes nothing, as the row of object 8 does.
    EXPECT_EQ(db.app.m_nRecordCount, 1) << c.what;
  }
}

TEST(IndexRows2000, DataPagesAndIamChains) {
  BuiltDatabase db;
  // A heap whose IAM chain runs 1:1 -> 3:1 -> 1:2; a clustered table whose chain returns
  // to its own first page; an index row of a table that is not in the catalogue.
  IndexSpec heap{7, 0, 0, 42, 1, 1, 0, {}};
  // Its first IAM page is page 3 of file 1. The row holds the page before the file, while the
  // chain texts below put the file first.
  IndexSpec clustered{8, 0x4812, 1, 9, 3, 1, 0, {{1, 0}}, 0xFFFF, u"PK_B"};
  IndexSpec other{9, 0, 0, 5, 1, 1, 0, {}};
  RowPage heapRow = IndexRow(heap);
  std::vector<uint8_t> rows = PageBytes(heapRow.page);
  // Three rows on one page: the others follow the first at offsets 1000 and 2000.
  for (auto [spec, at] : {std::pair{clustered, 1000}, std::pair{other, 2000}}) {
    RowPage page = IndexRow(spec);
    // A row starts at 96, right after the page header. The copied 804 bytes cover the whole row
    // and end at 1804 and 2804, so the copies do not overlap.
    std::copy(page.page.Data() + 96, page.page.Data() + 900, rows.begin() + at);
  }
  // The row count in the page header; left at 1, the two added rows would not be found.
  rows[22] = 3;
  // Row offsets stand at the end of the page, running backwards, low byte first. The last two
  // bytes already lead to the first row; the two entries before them get 1000 (E8 03) and 2000 (D0
  // 07).
  rows[kPageSize - 4] = 1000 & 0xFF;
  rows[kPageSize - 3] = 1000 >> 8;
  rows[kPageSize - 6] = 2000 & 0xFF;
  rows[kPageSize - 5] = 2000 >> 8;
  // Page 0 holds the rows, page 1 leads to page 1 of file 3, page 2 ends the chain, and page 3
  // leads to itself.
  db.AddFile(1, {rows, IamPage(1, 3), IamPage(0, 0), IamPage(3, 1)});
  // Page 0 is a filler that puts the wanted page at number 1; from there the chain goes back to
  // page 2 of file 1.
  db.AddFile(3, {IamPage(0, 0), IamPage(2, 1)});
  db.tool.m_arrIndexColumnPages = {{0, 1}};
  StructTableInfo& heapTable = db.tool.AddTable();
  heapTable.m_nObjectId = 7;
  // heapTable is still used after this second call, so adding a table must not move those already
  // in the list.
  StructTableInfo& clusteredTable = db.tool.AddTable();
  clusteredTable.m_nObjectId = 8;
  db.tool.ReadTableSysRows2000();

  auto chain = [](const StructTableInfo& t) {
    std::string out;
    for (const TableIAMAddress& a : t.m_arrIamPages)
      out += (out.empty() ? "" : " ") + std::to_string(a.m_nFileId) + ":" + std::to_string(a.m_nPageOffset / 8192);
    return out;
  };
  EXPECT_EQ(heapTable.m_nPageCount, 42);
  EXPECT_EQ(chain(heapTable), "1:1 3:1 1:2");
  EXPECT_TRUE(heapTable.m_arrPkColumns2000.empty());
  EXPECT_EQ(clusteredTable.m_nPageCount, 9);
  EXPECT_EQ(chain(clusteredTable), "1:3");  // 1:3 points back to itself: the loop ends there
  EXPECT_EQ(clusteredTable.m_strPkName2000, u"PK_B");
  EXPECT_EQ(clusteredTable.m_bPkClustered, 1u);
  // Three rows counted for two tables: the row of object 9 is read and then passed over, without
  // stopping the others.
  EXPECT_EQ(db.app.m_nRecordCount, 3);
  bool loopLogged = false;
  // find() == 0 means that the line begins with this text. One such line is enough, and the loop
  // in the chain must be reported, not just broken off.
  for (const std::u16string& line : db.events.logLines) loopLogged |= line.find(u"IAM chain returns") == 0;
  EXPECT_TRUE(loopLogged);
}

}  // namespace
