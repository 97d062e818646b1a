// The plain decoder's rules for values kept outside the record and the binary types, on
// built records whose large values lie on built text pages.
#include <gtest/gtest.h>

#include "engine/rows/large_value_rules.h"
#include "lob/lob_pages.h"

namespace {

using namespace lob_test;
using testing_support::LE;
using testing_support::PlainRecordSpec;

constexpr uint32_t kLatin1General = 53256;  // code page 1252

StructColumnInfo& AddColumn(StructTableInfo& table, uint16_t id, uint8_t type, uint16_t length, uint16_t place,
                            uint32_t collation = 0) {
  StructColumnInfo& column = rows_test::AddColumn(table, id, type, length, place);
  column.m_nCollationId = collation;
  return column;
}

// id int, guid, timestamp, binary(3); then text, ntext, image, varbinary(max),
// varchar(max), nvarchar(max) as variable columns 1 to 6.
void MakeTable(StructTableInfo& table) {
  AddColumn(table, 1, sqltype::kInt, 4, 4);
  AddColumn(table, 2, sqltype::kUniqueIdentifier, 16, 8);
  AddColumn(table, 3, sqltype::kTimestamp, 8, 24);
  AddColumn(table, 4, sqltype::kBinary, 3, 32);
  AddColumn(table, 5, sqltype::kText, 16, 1, kLatin1General);
  AddColumn(table, 6, sqltype::kNText, 16, 2);
  AddColumn(table, 7, sqltype::kImage, 16, 3);
  AddColumn(table, 8, sqltype::kVarBinary, 0xFFFF, 4);
  AddColumn(table, 9, sqltype::kVarChar, 0xFFFF, 5, kLatin1General);
  AddColumn(table, 10, sqltype::kNVarChar, 0xFFFF, 6);
}

// A 16-byte text pointer: an 8-byte timestamp whose first byte is `first`, then the address.
std::vector<uint8_t> TextPointer(const LobLink& root, uint8_t first) {
  std::vector<uint8_t> p = {first, 0, 0, 0, 0, 0, 0, 0};
  PutLink(p, root);
  return p;
}

// An in-row root of kind 4 with one link per tree.
std::vector<uint8_t> InRowRoot(const std::vector<LobLink>& links) {
  std::vector<uint8_t> p = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const LobLink& link : links) {
    PutLE(p, 8040, 4);
    PutLink(p, link);
  }
  return p;
}

std::vector<uint8_t> Fixed(uint32_t id) {
  std::vector<uint8_t> fixed = LE(id, 4);
  for (int i = 0; i < 16; ++i) fixed.push_back(static_cast<uint8_t>(i + 1));  // the GUID
  for (int i = 0; i < 8; ++i) fixed.push_back(0xEE);                         // the timestamp
  fixed.insert(fixed.end(), {0xB1, 0xB2, 0xB3});
  return fixed;
}

struct Decoded {
  std::vector<ColumnValue> values;
  std::string log;
};

class LargeValueRules : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTable(table_);
    path_ = folder_.Path() / "rules.mdf";
  }
  // Decodes `record` from a data page of a file that also holds the text pages of `file`.
  Decoded Decode(LobFile& file, const std::vector<uint8_t>& record, bool layout2005 = true) {
    testing_support::PageBuilder& data = file.Builder(20, 0x0101);
    uint16_t offset = data.AddRecord(record);
    file.Write(path_);
    ToolOnFile t(path_);
    t.app.m_bVersion2005 = layout2005;
    Page page;
    EXPECT_TRUE(t.tool.ReadPage(1, 20 * 8192, page));
    t.tool.DecodePlainRecord(page, offset, table_);
    Decoded d{t.tool.m_arrRowValues, t.Log()};
    for (ColumnValue& value : d.values)
      if (!value.links.empty()) value.bytes = ReadAll(t.tool, value.links);
    return d;
  }
  std::vector<uint8_t> Record(uint32_t id, std::vector<std::vector<uint8_t>> variable, std::vector<bool> complex) {
    PlainRecordSpec spec;
    spec.fixed = Fixed(id);
    spec.columnCount = 10;
    spec.variable = std::move(variable);
    spec.complex = std::move(complex);
    return testing_support::BuildPlainRecord(spec);
  }

  testing_support::ScratchFolder folder_;
  std::filesystem::path path_;
  StructTableInfo table_;
};

TEST_F(LargeValueRules, ValuesOnTextPagesAndInTheRecord) {
  LobFile file(32);
  LobLink text = file.Add(4, RootRecord({file.Add(5, DataRecord(Bytes("caf\xE9 text")))}));
  std::u16string lower = u"null";
  LobLink ntext = file.Add(4, RootRecord({file.Add(6, DataRecord(testing_support::Utf16Le(lower)))}));
  LobLink varchar = file.Add(7, DataRecord(Bytes("kept off the row")));
  LobLink nvarchar = file.Add(8, DataRecord(testing_support::Utf16Le(u"\u00fcber")));
  // A text pointer whose timestamp starts with 2 still has its address at byte 8.
  std::vector<uint8_t> record =
      Record(7, {TextPointer(text, 2), TextPointer(ntext, 4), {1, 2, 3, 4, 5}, {9, 8, 7}, InRowRoot({varchar}),
                 InRowRoot({nvarchar})},
             {true, true, false, false, true, true});
  Decoded d = Decode(file, record);
  ASSERT_EQ(d.values.size(), 10u);
  EXPECT_EQ(d.values[0].text, u"7");
  EXPECT_EQ(d.values[1].text, u"{04030201-0605-0807-090A-0B0C0D0E0F10}");
  EXPECT_EQ(d.values[1].literal, u"'{04030201-0605-0807-090A-0B0C0D0E0F10}'");
  EXPECT_EQ(d.values[2].grid, u"<TimeStamp>");
  EXPECT_EQ(d.values[2].literal, u"NULL");
  EXPECT_EQ(d.values[3].grid, u"<BinaryData>");
  EXPECT_EQ(d.values[3].bytes, (std::vector<uint8_t>{0xB1, 0xB2, 0xB3}));
  EXPECT_EQ(d.values[4].text, u"caf\u00e9 text");
  // An ntext value that reads "null" is that text, not a NULL.
  EXPECT_EQ(d.values[5].kind, ValueKind::kValue);
  EXPECT_EQ(d.values[5].text, u"null");
  // An image the record holds itself (text in row) is its bytes, however short.
  EXPECT_EQ(d.values[6].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(d.values[6].links.empty());
  EXPECT_EQ(d.values[6].grid, u"<Image>");
  EXPECT_EQ(d.values[7].bytes, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(d.values[7].grid, u"VarBinaryData");
  EXPECT_EQ(d.values[8].text, u"kept off the row");
  EXPECT_EQ(d.values[9].text, u"\u00fcber");
  EXPECT_EQ(d.log, "");
}

TEST_F(LargeValueRules, NullMarkersMakeNullValuesAndBinaryTreesStayUnread) {
  LobFile file(32);
  LobLink nullText = file.Add(4, NullRecord());
  LobLink nullNText = file.Add(4, RootRecord({file.Add(5, NullRecord())}));
  LobLink image = file.Add(6, RootRecord({file.Add(7, DataRecord({0xAA, 0xBB})), file.Add(8, DataRecord({0xCC}))}));
  LobLink varbinary = file.Add(9, DataRecord({0x01, 0x02}));
  std::vector<uint8_t> record = Record(8,
                                       {TextPointer(nullText, 0), TextPointer(nullNText, 0), TextPointer(image, 0),
                                        InRowRoot({varbinary}), Bytes("in row"), testing_support::Utf16Le(u"n")},
                                       {true, true, true, true, false, false});
  Decoded d = Decode(file, record);
  ASSERT_EQ(d.values.size(), 10u);
  EXPECT_EQ(d.values[4].kind, ValueKind::kNull);
  EXPECT_EQ(d.values[5].kind, ValueKind::kNull);
  EXPECT_EQ(GridText(*table_.m_pColumns.Head(), d.values[4]), u" NULL");
  EXPECT_EQ(d.values[6].links.size(), 1u);
  EXPECT_EQ(d.values[6].bytes, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(d.values[7].links.size(), 1u);
  EXPECT_EQ(d.values[7].bytes, (std::vector<uint8_t>{0x01, 0x02}));
  EXPECT_EQ(d.values[8].text, u"in row");
  EXPECT_EQ(d.values[9].text, u"n");
}

TEST_F(LargeValueRules, LayoutOf2000TextPointersAndEmptyValues) {
  LobFile file(32);
  LobLink text = file.Add(4, SmallRoot(Bytes("old text")));
  // A 7.0/2000 text pointer of 8 bytes holds no address: the value is empty. An empty
  // varbinary is "0x".
  std::vector<uint8_t> record = Record(9,
                                       {TextPointer(text, 0), std::vector<uint8_t>(8, 0), {}, {}, Bytes("v"),
                                        testing_support::Utf16Le(u"w")},
                                       {true, true, false, false, false, false});
  Decoded d = Decode(file, record, false);
  ASSERT_EQ(d.values.size(), 10u);
  EXPECT_EQ(d.values[4].text, u"old text");
  // Read as a text pointer, not as a root: the whole text shows in the grid.
  EXPECT_TRUE(d.values[4].grid.empty());
  EXPECT_EQ(d.values[5].kind, ValueKind::kValue);
  EXPECT_EQ(d.values[5].text, u"");
  EXPECT_EQ(d.values[6].literal, u"0x");
  EXPECT_EQ(d.values[7].literal, u"0x");
}

TEST_F(LargeValueRules, LongTextShowsItsStartInTheGrid) {
  LobFile file(32);
  std::string long_(100, 'x');
  LobLink text = file.Add(4, RootRecord({file.Add(5, DataRecord(Bytes(long_)))}));
  LobLink ntext = file.Add(4, RootRecord({file.Add(6, DataRecord(testing_support::Utf16Le(std::u16string(45, u'y'))))}));
  std::vector<uint8_t> record =
      Record(10, {TextPointer(text, 0), TextPointer(ntext, 0), {1}, {1}, Bytes("v"), testing_support::Utf16Le(u"w")},
             {true, true, false, false, false, false});
  Decoded d = Decode(file, record);
  ASSERT_EQ(d.values.size(), 10u);
  EXPECT_EQ(d.values[4].text.size(), 100u);
  EXPECT_EQ(d.values[4].grid, std::u16string(30, u'x'));
  EXPECT_EQ(d.values[5].grid, std::u16string(30, u'y'));
}

TEST(LargeValueRulesOffRow, ClrAndXmlValuesAreCollectedFromTheirFragments) {
  testing_support::ScratchFolder folder;
  LobFile file(32);
  // A geometry value longer than its column's in-row length, in two fragments.
  std::vector<uint8_t> clr(300);
  for (size_t i = 0; i < clr.size(); ++i) clr[i] = static_cast<uint8_t>(i);
  LobLink c1 = file.Add(4, DataRecord(std::vector<uint8_t>(clr.begin(), clr.begin() + 200)));
  LobLink c2 = file.Add(5, DataRecord(std::vector<uint8_t>(clr.begin() + 200, clr.end())));
  // Binary XML of a comment, split inside a character.
  std::vector<uint8_t> xml = {0xDF, 0xFF, 0x01, 0xB0, 0x04, 0xF0, 1, 'a', 0, 0xEF, 0, 0, 1, 0xF8, 1, 0xF3, 5};
  for (char c : std::string("hello")) PutLE(xml, static_cast<uint8_t>(c), 2);
  xml.push_back(0xF7);
  LobLink x1 = file.Add(6, DataRecord(std::vector<uint8_t>(xml.begin(), xml.begin() + 20)));
  LobLink x2 = file.Add(7, DataRecord(std::vector<uint8_t>(xml.begin() + 20, xml.end())));
  StructTableInfo table;
  StructColumnInfo& geometry = AddColumn(table, 1, sqltype::kUdt, 100, 1);
  geometry.m_byUserType = 0x81;
  AddColumn(table, 2, sqltype::kXml, 0xFFFF, 2);
  PlainRecordSpec spec;
  spec.fixed = LE(0, 4);
  spec.columnCount = 2;
  spec.variable = {InRowRoot({c1, c2}), InRowRoot({x1, x2})};
  spec.complex = {true, true};
  uint16_t offset = file.Builder(20, 0x0101).AddRecord(testing_support::BuildPlainRecord(spec));
  file.Write(folder.Path() / "clr.mdf");
  ToolOnFile t(folder.Path() / "clr.mdf");
  Page page;
  ASSERT_TRUE(t.tool.ReadPage(1, 20 * 8192, page));
  t.tool.DecodePlainRecord(page, offset, table);
  ASSERT_EQ(t.tool.m_arrRowValues.size(), 2u);
  std::u16string hex = u"0x";
  for (uint8_t b : clr) hex += text::Format("%02X", b);
  EXPECT_EQ(t.tool.m_arrRowValues[0].text, u"Geometry Data");
  EXPECT_EQ(t.tool.m_arrRowValues[0].literal, hex);
  EXPECT_EQ(t.tool.m_arrRowValues[1].grid, u"<XML>");
  EXPECT_NE(t.tool.m_arrRowValues[1].literal.find(u"hello"), std::u16string::npos)
      << Utf8(t.tool.m_arrRowValues[1].literal);
}

TEST(LargeValueRulesCompressed, RowCompressedRecordsReachTheirValuesOnTextPages) {
  testing_support::ScratchFolder folder;
  LobFile file(32);
  LobLink text = file.Add(4, RootRecord({file.Add(5, DataRecord(Bytes("compressed text")))}));
  LobLink varchar = file.Add(6, DataRecord(Bytes("off the row")));
  LobLink varbinary = file.Add(7, DataRecord({0xDE, 0xAD}));
  StructTableInfo table;
  table.m_byCompression = 1;
  AddColumn(table, 1, sqltype::kText, 16, 1, kLatin1General);
  AddColumn(table, 2, sqltype::kVarChar, 0xFFFF, 2, kLatin1General);
  AddColumn(table, 3, sqltype::kVarBinary, 0xFFFF, 3);
  AddColumn(table, 4, sqltype::kImage, 16, 4);
  AddColumn(table, 5, sqltype::kBinary, 2, 5);
  AddColumn(table, 6, sqltype::kTimestamp, 8, 6);
  std::vector<uint8_t> record = testing_support::BuildCompressedRecord({
      testing_support::CdValue::Long(TextPointer(text, 0), true),
      testing_support::CdValue::Long(InRowRoot({varchar}), true),
      testing_support::CdValue::Long(InRowRoot({varbinary}), true),
      testing_support::CdValue::Long({1, 2, 3}),
      testing_support::CdValue::Short({0xB1, 0xB2}),
      testing_support::CdValue::Short({1, 2, 3, 4, 5, 6, 7, 8}),
  });
  testing_support::PageBuilder& data = file.Builder(20, 0x0101);
  uint16_t offset = data.AddRecord(record);
  file.Write(folder.Path() / "compressed.mdf");
  ToolOnFile t(folder.Path() / "compressed.mdf");
  Page page;
  ASSERT_TRUE(t.tool.ReadPage(1, 20 * 8192, page));
  t.tool.DecodeCompressedRecord(page, offset, table, 0x00);
  const std::vector<ColumnValue>& v = t.tool.m_arrRowValues;
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].text, u"compressed text");
  EXPECT_EQ(v[1].text, u"off the row");
  EXPECT_EQ(ReadAll(t.tool, v[2].links), (std::vector<uint8_t>{0xDE, 0xAD}));
  EXPECT_EQ(v[3].bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(v[4].bytes, (std::vector<uint8_t>{0xB1, 0xB2}));
  EXPECT_EQ(v[5].grid, u"<Binary Data>");
  EXPECT_EQ(v[5].literal, u"NULL");
  EXPECT_EQ(t.Log(), "");
}

TEST(LargeValueRulesAbsent, LiteralsOfColumnsARecordDoesNotReach) {
  struct Case {
    uint8_t type;
    bool notNull;
    const char16_t* literal;
  } cases[] = {
      {sqltype::kUniqueIdentifier, true, u"'00000000-0000-0000-0000-000000000000'"},
      {sqltype::kUniqueIdentifier, false, u"NULL"},
      {sqltype::kTimestamp, true, u"0"},
      {sqltype::kTimestamp, false, u"NULL"},
      {sqltype::kVarBinary, false, u"0x"},
      {sqltype::kImage, false, u"''"},
      {sqltype::kBinary, true, u"''"},
      {sqltype::kText, false, u"''"},
      {sqltype::kNText, false, u"''"},
  };
  for (const Case& c : cases) {
    StructColumnInfo column;
    column.m_nTypeId = c.type;
    column.m_byStatus = c.notNull ? 1 : 0;
    std::u16string literal;
    ASSERT_TRUE(AbsentLargeValueLiteral(column, literal)) << int(c.type);
    EXPECT_EQ(literal, c.literal) << int(c.type);
  }
  StructColumnInfo integer;
  integer.m_nTypeId = sqltype::kInt;
  std::u16string literal;
  EXPECT_FALSE(AbsentLargeValueLiteral(integer, literal));
  // A NOT NULL varbinary added after the record shows "<NULL>" in the grid; other absent
  // columns, and every nullable one, " NULL".
  ColumnValue absent;
  absent.kind = ValueKind::kAbsent;
  StructColumnInfo varbinary;
  varbinary.m_nTypeId = sqltype::kVarBinary;
  varbinary.m_byStatus = 1;
  EXPECT_EQ(GridText(varbinary, absent), u"<NULL>");
  varbinary.m_byStatus = 0;
  EXPECT_EQ(GridText(varbinary, absent), u" NULL");
  EXPECT_EQ(GridText(integer, absent), u" NULL");
}

}  // namespace
