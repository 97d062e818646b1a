// The plain record layout and the decoder frame, on records built for the purpose: the
// layouts and edge cases that the real files do not show in a controlled way.
#include <gtest/gtest.h>

#include "engine/rows/plain_record.h"
#include "rows/rows_test_support.h"
#include "support/page_builder.h"

namespace {

using namespace testing_support;
using rows_test::Utf8;

constexpr uint32_t kLatin1General = 53256;      // Latin1_General_CI_AS, code page 1252
constexpr uint32_t kChineseTaiwan = 53251;      // Chinese_Taiwan_Stroke_CI_AS, code page 950

StructColumnInfo& AddColumn(StructTableInfo& table, uint16_t id, uint8_t type, uint16_t length, uint16_t offset,
                            uint32_t collation = 0, uint8_t bitPosition = 0) {
  StructColumnInfo& column = rows_test::AddColumn(table, id, type, length, offset);
  column.m_nCollationId = collation;
  column.m_nBitPosition = bitPosition;
  return column;
}

// A page of the data file at page 20 holding the given records.
Page PageWith(const std::vector<std::vector<uint8_t>>& records, std::vector<uint16_t>* offsets = nullptr) {
  PageBuilder builder(0x0101, 1234, 20);
  for (const auto& record : records) {
    uint16_t offset = builder.AddRecord(record);
    if (offsets) offsets->push_back(offset);
  }
  Page page;
  page.Assign(builder.Data(), 20 * 8192, 1);
  return page;
}

struct Header {
  PlainRecordHeader header;
  std::vector<int64_t> offsets;
  std::vector<uint64_t> lengths;
  std::vector<uint16_t> flags;
  bool ok = false;
};

Header ReadHeader(const Page& page, size_t record, bool hasVariable = true) {
  Header h;
  h.ok = ReadPlainRecordHeader(page, record, hasVariable, h.header, {&h.offsets, &h.lengths, &h.flags});
  return h;
}

TEST(PlainRecord, HeaderFieldsAndVariableValues) {
  // Status 0x30, fixed part ending at 12, 3 columns, 2 variable columns ending at 0x17 and 0x1C.
  std::vector<uint8_t> record = {0x30, 0, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 0, 0x00, 2, 0, 0x17, 0, 0x1C, 0};
  record.insert(record.end(), {'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  std::vector<uint16_t> at;
  Page page = PageWith({record}, &at);
  Header h = ReadHeader(page, at[0]);
  ASSERT_TRUE(h.ok);
  EXPECT_EQ(h.header.fixedEnd, 12);
  EXPECT_EQ(h.header.columnCount, 3);
  ASSERT_EQ(h.header.varColumnsRead, 2u);
  EXPECT_EQ(h.offsets[0], at[0] + 21);
  EXPECT_EQ(h.lengths[0], 2u);
  EXPECT_EQ(h.offsets[1], at[0] + 23);
  EXPECT_EQ(h.lengths[1], 5u);
  EXPECT_TRUE(PlainRecordFitsPage(page, at[0]));
}

TEST(PlainRecord, NullBitmapPositionsAndEntryFlags) {
  PlainRecordSpec spec;
  spec.fixed = LE(0, 4);
  spec.columnCount = 9;
  spec.nulls = {false, false, false, false, false, false, false, false, true};
  std::vector<uint8_t> nine = BuildPlainRecord(spec);
  // Entries 0x8020 (complex, end 0x20) and 0x1005 as end offsets of a second record.
  std::vector<uint8_t> flagged = {0x30, 0, 4, 0, 2, 0, 0, 2, 0, 0x20, 0x80, 0x05, 0x10};
  std::vector<uint16_t> at;
  Page page = PageWith({nine, flagged}, &at);

  Header h = ReadHeader(page, at[0]);
  ASSERT_TRUE(h.ok);
  EXPECT_FALSE(h.header.IsNull(page, 8));
  EXPECT_TRUE(h.header.IsNull(page, 9));
  // Positions outside the bitmap are not read: 0, and beyond the record's columns.
  EXPECT_FALSE(h.header.IsNull(page, 0));
  EXPECT_FALSE(h.header.IsNull(page, 10));

  Header f = ReadHeader(page, at[1]);
  ASSERT_EQ(f.flags.size(), 2u);
  EXPECT_EQ(f.flags[0], 8);
  EXPECT_EQ(f.flags[1], 1);
  EXPECT_EQ(f.offsets[0] + static_cast<int64_t>(f.lengths[0]), at[1] + 0x20);
}

TEST(PlainRecord, RecordsThatYieldNothingOrNoVariablePart) {
  std::vector<uint8_t> shortFixed = {0x10, 0, 2, 0, 0, 0};
  std::vector<uint8_t> noColumns = {0x10, 0, 4, 0, 0, 0};
  // A variable-column count above the column count plus one: the variable part is not read.
  std::vector<uint8_t> badCount = {0x30, 0, 4, 0, 1, 0, 0, 9, 0};
  std::vector<uint16_t> at;
  Page page = PageWith({shortFixed, noColumns, badCount}, &at);
  EXPECT_FALSE(ReadHeader(page, at[0]).ok);
  EXPECT_FALSE(ReadHeader(page, at[1]).ok);
  Header h = ReadHeader(page, at[2]);
  EXPECT_TRUE(h.ok);
  EXPECT_EQ(h.header.varColumnsRead, 0u);
  EXPECT_FALSE(PlainRecordFitsPage(page, at[0]));
  EXPECT_FALSE(PlainRecordFitsPage(page, at[1]));
  EXPECT_FALSE(PlainRecordFitsPage(page, at[2]));
}

TEST(PlainRecord, DamagedStructuresDoNotFitThePage) {
  PageBuilder builder(0x0101, 1, 20);
  // A fixed part running past the page, and a variable value ending past it.
  uint16_t late = 8100;
  builder.Put(late, 0x0010, 2);
  builder.Put(late + 2, 200, 2);
  builder.SetSlot(0, late);
  uint16_t tail = 8000;
  std::vector<uint8_t> record = {0x30, 0, 4, 0, 1, 0, 0, 1, 0, 0xF0, 0x1F};
  std::memcpy(builder.Data() + tail, record.data(), record.size());
  builder.SetSlot(1, tail);
  Page page;
  page.Assign(builder.Data(), 20 * 8192, 1);
  EXPECT_FALSE(PlainRecordFitsPage(page, late));
  EXPECT_FALSE(PlainRecordFitsPage(page, tail));
  EXPECT_FALSE(PlainRecordFitsPage(page, 50));
  EXPECT_FALSE(PlainRecordFitsPage(page, 8192));
}

// dbo.T: Id int, Name varchar(20), A bit, B bit, Code char(6), Note nvarchar(10) (20 bytes),
// Price money, Added int (added after the records), Calc (computed), Lost (no place).
struct SampleTable {
  SampleTable() {
    AddColumn(table, 1, sqltype::kInt, 4, 4);
    AddColumn(table, 2, sqltype::kVarChar, 20, 0xFFFF, kLatin1General);
    AddColumn(table, 3, sqltype::kBit, 1, 8, 0, 0);
    AddColumn(table, 4, sqltype::kBit, 1, 8, 0, 1);
    AddColumn(table, 5, sqltype::kChar, 6, 9, kLatin1General);
    AddColumn(table, 6, sqltype::kNVarChar, 20, 0xFFFE);
    AddColumn(table, 7, sqltype::kMoney, 8, 15);
    AddColumn(table, 8, sqltype::kInt, 4, 23);
    AddColumn(table, 9, sqltype::kInt, 4, 0).m_bComputed = 1;
    AddColumn(table, 10, sqltype::kInt, 4, 0);
    table.m_strName = u"[dbo].[T]";
  }

  static std::vector<uint8_t> Record(int32_t id, bool nameNull, const std::string& name, uint8_t bits,
                                     const std::string& code, const std::u16string& note, int64_t price) {
    PlainRecordSpec spec;
    spec.fixed = LE(static_cast<uint32_t>(id), 4);
    spec.fixed.push_back(bits);
    std::vector<uint8_t> codeBytes = Ascii(code);
    codeBytes.resize(6, ' ');
    spec.fixed.insert(spec.fixed.end(), codeBytes.begin(), codeBytes.end());
    std::vector<uint8_t> money = LE(static_cast<uint64_t>(price), 8);
    spec.fixed.insert(spec.fixed.end(), money.begin(), money.end());
    spec.columnCount = 7;
    spec.nulls = {false, nameNull};
    spec.variable = {nameNull ? std::vector<uint8_t>{} : Ascii(name), Utf16Le(note)};
    return BuildPlainRecord(spec);
  }

  StructTableInfo table;
};

std::vector<std::string> Grid(CSqlRecoveryTool& tool) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < tool.m_arrRowValues.size(); ++i)
    texts.push_back(Utf8(GridText(*tool.m_recordPlan.columns[i].column, tool.m_arrRowValues[i])));
  return texts;
}

TEST(PlainDecoder, EveryKindOfColumn) {
  SampleTable sample;
  std::vector<uint16_t> at;
  Page page = PageWith({SampleTable::Record(17, true, "", 0x02, "a\r\nb", u"h\u00E9llo", 12345),
                        SampleTable::Record(-5, false, "Smith's", 0x01, "xyz", u"", -5)},
                       &at);
  rows_test::ToolOnFile setup("/nonexistent");
  setup.tool.m_nDatabaseCollationId = kLatin1General;

  setup.tool.DecodePlainRecord(page, at[0], sample.table);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"17", " NULL", "FALSE", "TRUE", "a\r\nb  ", "h\u00E9llo",
                                                        "1.2345", " NULL", "Formula Base Data", "Formula Base Data"}));
  EXPECT_EQ(setup.tool.m_arrRowValues[7].kind, ValueKind::kAbsent);
  EXPECT_EQ(setup.tool.m_arrRowValues[1].kind, ValueKind::kNull);
  EXPECT_EQ(setup.tool.m_arrRowValues[8].kind, ValueKind::kComputed);
  EXPECT_EQ(setup.tool.m_arrRowValues[9].kind, ValueKind::kStoredNowhere);

  setup.tool.DecodePlainRecord(page, at[1], sample.table);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"-5", "Smith's", "TRUE", "FALSE", "xyz   ", "", "-0.0005",
                                                        " NULL", "Formula Base Data", "Formula Base Data"}));
  // Nothing of a record is left in the work arrays.
  EXPECT_TRUE(setup.tool.m_arrVarColumnOffsets.empty());
}

TEST(PlainDecoder, RecordsItDoesNotTake) {
  SampleTable sample;
  std::vector<uint8_t> ghost = SampleTable::Record(1, false, "x", 0, "", u"", 0);
  ghost[0] = 0x3C;
  std::vector<uint8_t> stub = {0x04, 0, 4, 0};
  std::vector<uint16_t> at;
  Page page = PageWith({ghost, stub}, &at);
  rows_test::ToolOnFile setup("/nonexistent");

  setup.tool.DecodePlainRecord(page, at[0], sample.table);
  EXPECT_TRUE(setup.tool.m_arrRowValues.empty());
  setup.tool.DecodePlainRecord(page, at[1], sample.table);
  EXPECT_TRUE(setup.tool.m_arrRowValues.empty());
  // Deleted rows are taken when the user asked for them.
  setup.app.m_bIncludeDeleted = 1;
  setup.tool.DecodePlainRecord(page, at[0], sample.table);
  EXPECT_EQ(setup.tool.m_arrRowValues.size(), 10u);

  // No record lies on the first page of a file.
  Page first;
  first.Assign(page.Data(), 0, 1);
  setup.tool.DecodePlainRecord(first, at[0], sample.table);
  EXPECT_TRUE(setup.tool.m_arrRowValues.empty());
}

// A record without a variable part stores no variable value: those whose null bit is clear
// are empty, as the server reads them.
TEST(PlainDecoder, NoVariablePartMakesVariableValuesEmpty) {
  SampleTable sample;
  std::vector<uint8_t> record = SampleTable::Record(3, false, "abc", 0, "", u"z", 0);
  // Same fixed part, status 0x10 and nothing after the bitmap.
  record[0] = 0x10;
  record.resize(4 + 19 + 2 + 1);
  std::vector<uint16_t> at;
  Page page = PageWith({record}, &at);
  rows_test::ToolOnFile setup("/nonexistent");
  setup.tool.DecodePlainRecord(page, at[0], sample.table);
  std::vector<std::string> grid = Grid(setup.tool);
  ASSERT_EQ(grid.size(), 10u);
  EXPECT_EQ(grid[0], "3");
  EXPECT_EQ(grid[1], "");
  EXPECT_EQ(grid[5], "");
  EXPECT_EQ(setup.tool.m_arrRowValues[1].kind, ValueKind::kEmpty);
}

TEST(CharacterValues, LengthLimits) {
  StructTableInfo table;
  AddColumn(table, 1, sqltype::kVarChar, 4, 0xFFFF, kLatin1General);
  AddColumn(table, 2, sqltype::kNVarChar, 6, 0xFFFE);
  AddColumn(table, 3, sqltype::kVarChar, 10, 0xFFFD, kLatin1General);
  PlainRecordSpec spec;
  spec.columnCount = 3;
  // Longer than varchar(4): shown empty. nvarchar(3) is cut to its 6 bytes. A value kept
  // outside the record is not read here.
  spec.variable = {Ascii("abcde"), Utf16Le(u"uvwxyz"), Ascii("0123456789abcdef0123")};
  spec.complex = {false, false, true};
  std::vector<uint16_t> at;
  Page page = PageWith({BuildPlainRecord(spec)}, &at);
  rows_test::ToolOnFile setup("/nonexistent");
  setup.tool.DecodePlainRecord(page, at[0], table);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"", "uvw", ""}));
}

TEST(CharacterValues, DoubleByteCharCutByItsOwnLength) {
  StructTableInfo table;
  // char(6) holding two Big5 characters and two blanks; varchar(6) holding three.
  AddColumn(table, 1, sqltype::kChar, 6, 4, kChineseTaiwan);
  AddColumn(table, 2, sqltype::kVarChar, 6, 0xFFFF, kChineseTaiwan);
  PlainRecordSpec spec;
  spec.fixed = {0xA4, 0xA4, 0xA4, 0xE5, ' ', ' '};
  spec.columnCount = 2;
  spec.variable = {{0xA4, 0xA4, 0xA4, 0xE5, 0xA6, 0x72}};
  std::vector<uint16_t> at;
  Page page = PageWith({BuildPlainRecord(spec)}, &at);
  rows_test::ToolOnFile setup("/nonexistent");
  setup.tool.DecodePlainRecord(page, at[0], table);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"\u4E2D\u6587  ", "\u4E2D\u6587\u5B57"}));
}

TEST(CharacterValues, ColumnWithoutCollationUsesTheDatabaseOne) {
  StructTableInfo table;
  AddColumn(table, 1, sqltype::kVarChar, 10, 0xFFFF, 0);
  AddColumn(table, 2, sqltype::kVarChar, 10, 0xFFFE, kLatin1General);
  PlainRecordSpec spec;
  spec.columnCount = 2;
  spec.variable = {{0xA4, 0xA4}, {0xA4, 0xA4}};
  std::vector<uint16_t> at;
  Page page = PageWith({BuildPlainRecord(spec)}, &at);
  rows_test::ToolOnFile setup("/nonexistent");
  setup.tool.m_nDatabaseCollationId = kChineseTaiwan;
  setup.tool.DecodePlainRecord(page, at[0], table);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"\u4E2D", "\u00A4\u00A4"}));
}

TEST(PlainDecoder, StopLeavesNothingOfTheRecord) {
  SampleTable sample;
  std::vector<uint16_t> at;
  Page page = PageWith({SampleTable::Record(1, false, "a", 0, "", u"", 0)}, &at);
  rows_test::ToolOnFile setup("/nonexistent");
  setup.app.m_bAbortTask = 1;
  setup.tool.DecodePlainRecord(page, at[0], sample.table);
  EXPECT_TRUE(setup.tool.m_arrRowValues.empty());
}

// A column's NULL state is its bit in the record's null bitmap, at its physical position,
// whatever the column is called: also for a column named TerritoryID whose physical
// position differs from its column id (a column before it was dropped).
TEST(PlainDecoder, NullBitByPhysicalPositionForEveryName) {
  for (const char16_t* name : {u"TerritoryID", u"Region"}) {
    StructTableInfo table;
    AddColumn(table, 1, sqltype::kInt, 4, 4);
    StructColumnInfo& territory = AddColumn(table, 3, sqltype::kInt, 4, 8);
    territory.m_strName = name;
    territory.m_nLeafColumnId = 2;
    PlainRecordSpec spec;
    spec.fixed = LE(0x0000000700000005ULL, 8);
    spec.columnCount = 3;
    spec.nulls = {false, true, false};
    std::vector<uint16_t> at;
    Page page = PageWith({BuildPlainRecord(spec)}, &at);
    rows_test::ToolOnFile setup("/nonexistent");
    setup.tool.DecodePlainRecord(page, at[0], table);
    EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"5", " NULL"})) << Utf8(name);
  }
}

}  // namespace
