// The compressed record decoder: the value of every type in row-compressed records, values
// rebuilt from a page's anchor values and dictionary, empty, NULL and absent columns.
#include <gtest/gtest.h>

#include "compressed/compressed_test_support.h"
#include "engine/rows/export_parts.h"

namespace {

using namespace testing_support;
using namespace compressed_test;
using Bytes = std::vector<uint8_t>;
using rows_test::Utf8;

struct Decoding {
  Decoding() : tool("/nonexistent") {}
  rows_test::ToolOnFile tool;
  CSqlRecoveryTool& Tool() { return tool.tool; }
};

// One column of the given type, one record holding `value`, on a page of `flags`.
struct OneValue {
  uint8_t type;
  CdValue value;
  std::string grid;
  uint16_t length = 8;
  uint8_t scale = 0;
};

std::string DecodeOne(const OneValue& c, uint8_t flags, ValueKind* kind = nullptr, ColumnValue* whole = nullptr) {
  StructTableInfo table;
  table.m_byCompression = 1;
  StructColumnInfo& column = AddColumn(table, 1, c.type, c.length, IsVariableLengthType(c.type) ? 0xFFFF : 4);
  column.m_nScale = c.scale;
  std::vector<uint16_t> at;
  Page page = PageWith({BuildCompressedRecord({c.value})}, &at, flags);
  Decoding s;
  EXPECT_EQ(s.Tool().DecodeCompressedRecord(page, at[0], table, flags), 1);
  if (s.Tool().m_arrRowValues.size() != 1) return "<no value>";
  if (kind) *kind = s.Tool().m_arrRowValues[0].kind;
  if (whole) *whole = s.Tool().m_arrRowValues[0];
  return Grid(s.Tool())[0];
}

Bytes Guid() { return {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}; }

TEST(CompressedDecoder, ValuesOfEveryTypeOnARowCompressedPage) {
  const OneValue cases[] = {
      {sqltype::kInt, CdValue::Short({0x81}), "1"},
      {sqltype::kInt, CdValue::Short({0x7F}), "-1"},
      {sqltype::kInt, CdValue::Short({0x80, 0x01}), "1"},
      {sqltype::kInt, CdValue::Short({0x7F, 0xFF}), "-1"},
      {sqltype::kInt, CdValue::Short({0x00, 0x00, 0x00, 0x00}), "-2147483648"},
      {sqltype::kSmallInt, CdValue::Short({0x80, 0x80}), "128"},
      {sqltype::kSmallInt, CdValue::Short({0x7F, 0x7F}), "-129"},
      {sqltype::kTinyInt, CdValue::Short({0xFF}), "255"},
      {sqltype::kBigInt, CdValue::Short(Bytes(8, 0)), "-9223372036854775808"},
      {sqltype::kBigInt, CdValue::Short({0xFF}), "127"},
      {sqltype::kMoney, CdValue::Short({0xB0, 0x39}), "1.2345"},
      {sqltype::kMoney, CdValue::Short({0x85}), ".0005"},
      {sqltype::kMoney, CdValue::Short({0x7B}), "-.0005"},
      {sqltype::kMoney, CdValue::Short({0x7E, 0x1D, 0xC0}), "-12.3456"},
      {sqltype::kMoney, CdValue::Short(Bytes(8, 0)), "-922337203685477.5808"},
      {sqltype::kMoney, CdValue::Short({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB}), "-.0005"},
      {sqltype::kSmallMoney, CdValue::Short({0x80, 0x30, 0x39}), "1.2345"},
      {sqltype::kBit, CdValue::BitOne(), "1"},
      {sqltype::kReal, CdValue::Short({0xC0, 0x3F}), "1.5"},
      {sqltype::kFloat, CdValue::Short({0xF0, 0x3F}), "1"},
      {sqltype::kFloat, CdValue::Short({0x40}), "2"},
      {sqltype::kDecimal, CdValue::Short({0xC2, 0x1E, 0xDC, 0x20}), "123.45"},
      {sqltype::kNumeric, CdValue::Short({0x40 + 0, 0x3E, 0x80}), "-2.5"},
      {sqltype::kDateTime, CdValue::Short({0x80}), "01/01/1900 12:00:00.000 AM"},
      {sqltype::kDateTime, CdValue::Short({0x80, 0x01, 0x2C}), "01/01/1900 12:00:01.000 AM"},
      {sqltype::kSmallDateTime, CdValue::Short({0x0A, 0x00}), "01/11/1900 12:00:00 AM"},
      {sqltype::kDate, CdValue::Short({0x00, 0x00, 0x00}), "01/01/0001"},
      {sqltype::kVarChar, CdValue::Short(Ascii("it's")), "it's", 20},
      {sqltype::kChar, CdValue::Short(Ascii("ab")), "ab", 10},
      {sqltype::kNVarChar, CdValue::Short(Utf16Le(u"h\u00E9")), "h\u00E9", 20},
      {sqltype::kNChar, CdValue::Short(Utf16Le(u"xyz")), "xyz", 20},
      // An odd number of bytes is Unicode compression.
      {sqltype::kNVarChar, CdValue::Short({0x41, 0x42, 0x43}), "ABC", 20},
      {sqltype::kNChar, CdValue::Short({0x12, 0x9F, 0x41}), "\u041FA", 20},
      // An even nvarchar value is cut to the column's length.
      {sqltype::kNVarChar, CdValue::Short(Utf16Le(u"uvwx")), "uvw", 6},
      {sqltype::kUniqueIdentifier, CdValue::Long(Guid()), "{00112233-4455-6677-8899-AABBCCDDEEFF}", 16},
  };
  for (const OneValue& c : cases) EXPECT_EQ(DecodeOne(c, 0x00), c.grid) << int(c.type) << " " << c.grid;
  // The 0x04 page class reads values the same way.
  EXPECT_EQ(DecodeOne(cases[0], 0x04), "1");
}

TEST(CompressedDecoder, EmptyValuesOnAPageWithoutCompressionInformation) {
  struct Case {
    uint8_t type;
    std::string grid;
    std::string literal;  // when the value sets its own
  } cases[] = {
      {sqltype::kInt, "0", ""},
      {sqltype::kTinyInt, "0", ""},
      {sqltype::kBigInt, "0", ""},
      {sqltype::kMoney, "0", ""},
      {sqltype::kSmallMoney, "0", ""},
      {sqltype::kReal, "0", ""},
      {sqltype::kFloat, "0", ""},
      {sqltype::kDecimal, "0", ""},
      {sqltype::kBit, "0", ""},
      {sqltype::kBinary, "00", "00"},
      {sqltype::kUdt, "/", "'/'"},
      {sqltype::kXml, "''", "''"},
      {sqltype::kVarChar, "", "''"},
      {sqltype::kNChar, " ", "''"},
      {sqltype::kVarBinary, "", "0x"},
      {sqltype::kSqlVariant, "", "''"},
      // The zero value of the date and time types and of uniqueidentifier.
      {sqltype::kDateTime, "01/01/1900 12:00:00.000 AM", "'1900-01-01T00:00:00.000'"},
      {sqltype::kSmallDateTime, "01/01/1900 12:00:00 AM", ""},
      {sqltype::kDate, "01/01/0001", ""},
      {sqltype::kUniqueIdentifier, "{00000000-0000-0000-0000-000000000000}", "'{00000000-0000-0000-0000-000000000000}'"},
  };
  for (const Case& c : cases) {
    ColumnValue value;
    EXPECT_EQ(DecodeOne({c.type, CdValue::Empty(), ""}, 0x00, nullptr, &value), c.grid) << int(c.type);
    if (!c.literal.empty()) {
      EXPECT_EQ(Utf8(value.literal), c.literal) << int(c.type);
    }
    EXPECT_EQ(value.kind, ValueKind::kValue);
  }
}

TEST(CompressedDecoder, NullDamagedAndUnassignedDescriptors) {
  ValueKind kind = ValueKind::kValue;
  ColumnValue value;
  EXPECT_EQ(DecodeOne({sqltype::kInt, CdValue::Null(), ""}, 0x00, &kind, &value), "NULL");
  EXPECT_EQ(kind, ValueKind::kNullValue);
  StructColumnInfo column;
  column.m_nTypeId = sqltype::kInt;
  EXPECT_EQ(Utf8(ExportText(column, value)), "NULL");
  // Descriptors 13 to 15 carry no bytes: nothing to show but NULL.
  EXPECT_EQ(DecodeOne({sqltype::kInt, CdValue::Descriptor(14), ""}, 0x00), "NULL");
  // Longer than the type ever stores: damage.
  EXPECT_EQ(DecodeOne({sqltype::kInt, CdValue::Long(Bytes(9, 1)), ""}, 0x00), "NULL");
  EXPECT_EQ(DecodeOne({sqltype::kReal, CdValue::Short({1, 2, 3, 4, 5}), ""}, 0x00), "NULL");
  // A page symbol needs a dictionary, which a row-compressed page has not.
  EXPECT_EQ(DecodeOne({sqltype::kInt, CdValue::Symbol(0), ""}, 0x00), "NULL");
}

TEST(CompressedDecoder, UnrecognisedPageClassReadsNoBytes) {
  EXPECT_EQ(DecodeOne({sqltype::kInt, CdValue::Short({0x81}), ""}, PAGE_FLAGS_UNKNOWN), "0");
  EXPECT_EQ(DecodeOne({sqltype::kVarChar, CdValue::Short(Ascii("abc")), "", 20}, PAGE_FLAGS_UNKNOWN), "");
  EXPECT_EQ(DecodeOne({sqltype::kBit, CdValue::BitOne(), ""}, PAGE_FLAGS_UNKNOWN), "1");
  EXPECT_EQ(DecodeOne({sqltype::kDate, CdValue::Short({1, 0, 0}), ""}, PAGE_FLAGS_UNKNOWN), "01/01/0001");
}

// dbo.T: A int, B varchar(20), C int (computed), D int added after the records; the last
// column of the record only a position of the last high nibble.
TEST(CompressedDecoder, ComputedAbsentAndRecordsOfOtherKinds) {
  StructTableInfo table;
  table.m_byCompression = 1;
  AddColumn(table, 1, sqltype::kInt);
  AddColumn(table, 2, sqltype::kVarChar, 20, 0xFFFF);
  AddColumn(table, 3, sqltype::kInt, 4, 0).m_bComputed = 1;
  AddColumn(table, 4, sqltype::kInt, 4, 8);
  AddColumn(table, 5, sqltype::kInt, 4, 12);
  std::vector<uint16_t> at;
  Bytes three = BuildCompressedRecord({CdValue::Short({0x85}), CdValue::Short(Ascii("Ann")), CdValue::Null()});
  Bytes other = three;
  other[0] = 0x03;
  Page page = PageWith({three, other}, &at);
  Decoding s;
  s.Tool().DecodeCompressedRecord(page, at[0], table, 0x00);
  // Column 4 falls on the extra position of the odd count (NULL); column 5 lies beyond
  // the record: added after it was written.
  EXPECT_EQ(Grid(s.Tool()), (std::vector<std::string>{"5", "Ann", "Formula Base Data", "NULL", " NULL"}));
  EXPECT_EQ(s.Tool().m_arrRowValues[4].kind, ValueKind::kAbsent);
  EXPECT_EQ(s.Tool().m_arrVarColumnFlags.size(), 4u);

  EXPECT_EQ(s.Tool().DecodeCompressedRecord(page, at[1], table, 0x00), 1);
  EXPECT_TRUE(s.Tool().m_arrRowValues.empty());

  // The 7.0/2000 catalogue numbers descriptors by column id.
  s.tool.app.m_bVersion2005 = 0;
  table.m_pColumns.begin()->m_nLeafColumnId = 9;
  s.Tool().PrepareRecordPlan(table);
  s.Tool().DecodeCompressedRecord(page, at[0], table, 0x00);
  EXPECT_EQ(Grid(s.Tool())[0], "5");
}

TEST(CompressedDecoder, StopLeavesNothingOfTheRecord) {
  StructTableInfo table;
  table.m_byCompression = 1;
  AddColumn(table, 1, sqltype::kInt);
  std::vector<uint16_t> at;
  Page page = PageWith({BuildCompressedRecord({CdValue::Short({0x85})})}, &at);
  Decoding s;
  s.tool.app.m_bAbortTask = 1;
  s.Tool().DecodeCompressedRecord(page, at[0], table, 0x00);
  EXPECT_TRUE(s.Tool().m_arrRowValues.empty());
}

// ---- pages with compression information ---------------------------------------------

// Columns: 1 int, 2 varchar(400), 3 bigint, 4 smallmoney, 5 bit, 6 decimal, 7 int, with
// the anchor values 256, 300 times "a", none, none, none, none, 256.
struct CompressedPage {
  CompressedPage() {
    table.m_byCompression = 2;
    AddColumn(table, 1, sqltype::kInt);
    AddColumn(table, 2, sqltype::kVarChar, 400, 0xFFFF);
    AddColumn(table, 3, sqltype::kBigInt);
    AddColumn(table, 4, sqltype::kSmallMoney);
    AddColumn(table, 5, sqltype::kBit);
    AddColumn(table, 6, sqltype::kDecimal);
    AddColumn(table, 7, sqltype::kInt);
    anchor = BuildCompressedRecord({CdValue::Short({0x80, 0x00, 0x01, 0x00}), CdValue::Long(Bytes(300, 'a')),
                                    CdValue::Null(), CdValue::Empty(), CdValue::Null(), CdValue::Null(),
                                    CdValue::Short({0x80, 0x00, 0x01, 0x00})});
    // Entry 0: the bigint 7 of column 3, which has no anchor value; entry 1: a prefix of 2
    // and the bytes 0x09 0x10 for column 1; entry 2: a prefix of 5.
    dictionary = {{0x87}, {0x02, 0x09, 0x10}, {0x05, 0x01}};
  }

  std::vector<std::string> Decode(const std::vector<CdValue>& values, bool withDictionary = true) {
    PageBuilder builder(0x0101, 1234, kPageNumber);
    builder.PutCompressionInfo(BuildCompressionInfo(anchor, withDictionary ? &dictionary : nullptr));
    std::vector<uint16_t> at;
    Page page = PageOf(builder, {BuildCompressedRecord(values)}, &at);
    s.Tool().m_arrCompressionAnchor.clear();
    s.Tool().m_arrCompressionDictionary.clear();
    EXPECT_EQ(s.Tool().ReadCompressionInfo(page), 1);
    s.Tool().DecodeCompressedRecord(page, at[0], table, page.TypeFlags());
    return Grid(s.Tool());
  }

  StructTableInfo table;
  Bytes anchor;
  std::vector<Bytes> dictionary;
  Decoding s;
};

TEST(CompressedDecoder, ValuesContinueTheirAnchorValues) {
  CompressedPage p;
  Bytes suffix = {0x81, 0x05};  // a prefix of 261 bytes in a two-byte header
  suffix.insert(suffix.end(), {'x', 'y', 'z'});
  EXPECT_EQ(p.Decode({CdValue::Short({0x03, 0x05}), CdValue::Long(suffix), CdValue::Short({0x81}),
                      CdValue::Short({0x85}), CdValue::BitOne(), CdValue::Short({0xC2, 0x1E, 0xDC, 0x20}),
                      CdValue::Short({0x00, 0x80, 0x00, 0x00, 0x07})}),
            (std::vector<std::string>{"261", std::string(261, 'a') + "xyz", "1", ".0005", "1", "123.45", "7"}));
}

TEST(CompressedDecoder, EmptyValuesTakeTheWholeAnchorValue) {
  CompressedPage p;
  // Without an anchor value an empty bigint, decimal and smallmoney are 0.
  EXPECT_EQ(p.Decode({CdValue::Empty(), CdValue::Empty(), CdValue::Empty(), CdValue::Empty(), CdValue::Empty(),
                      CdValue::Empty(), CdValue::Null()}),
            (std::vector<std::string>{"256", std::string(300, 'a'), "0", ".0000", "0", "0", "NULL"}));
}

TEST(CompressedDecoder, PageSymbolsNameDictionaryEntries) {
  CompressedPage p;
  // Column 3 has no anchor value: the entry is the value. Column 1 has one: the entry's
  // first byte is a prefix of the anchor value.
  std::vector<std::string> grid = p.Decode({CdValue::Symbol(1), CdValue::Null(), CdValue::Symbol(0), CdValue::Null(),
                                            CdValue::Null(), CdValue::Null(), CdValue::Null()});
  EXPECT_EQ(grid[0], "2320");  // 0x80 0x00, then 0x09 0x10
  EXPECT_EQ(grid[2], "7");
}

TEST(CompressedDecoder, ValuesThatCannotBeRebuiltAreNull) {
  CompressedPage p;
  // A prefix of 5 bytes of a 4-byte anchor value; a symbol without its entry; an entry whose
  // prefix is longer than the anchor value; any symbol when the page has no dictionary.
  EXPECT_EQ(p.Decode({CdValue::Short({0x05, 0x01}), CdValue::Null(), CdValue::Symbol(9), CdValue::Null(),
                      CdValue::Null(), CdValue::Null(), CdValue::Symbol(2)}),
            (std::vector<std::string>{"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}));
  EXPECT_EQ(p.s.Tool().m_arrRowValues[0].kind, ValueKind::kNullValue);
  EXPECT_EQ(p.Decode({CdValue::Symbol(1)}, false)[0], "NULL");
  // A varchar value whose prefix of 5 exceeds an anchor value of 3 characters.
  p.anchor = BuildCompressedRecord({CdValue::Null(), CdValue::Short(Ascii("abc"))});
  EXPECT_EQ(p.Decode({CdValue::Null(), CdValue::Short({0x05, 'x'})})[1], "NULL");
  EXPECT_EQ(p.Decode({CdValue::Null(), CdValue::Short({0x02, 'x'})})[1], "abx");
}

TEST(CompressedDecoder, PositionsBeyondTheAnchorRecordHaveNoAnchorValue) {
  CompressedPage p;
  p.anchor = BuildCompressedRecord({CdValue::Short({0x80, 0x00, 0x01, 0x00})});
  EXPECT_EQ(p.Decode({CdValue::Short({0x04}), CdValue::Short(Ascii("abc")), CdValue::Short({0x81})}),
            (std::vector<std::string>{"256", "abc", "1", "NULL", " NULL", " NULL", " NULL"}));
}

}  // namespace
