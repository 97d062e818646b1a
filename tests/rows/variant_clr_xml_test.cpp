// sql_variant, CLR and xml columns of plain, sparse and compressed records, through the
// decoders.
#include <gtest/gtest.h>

#include "compressed/compressed_test_support.h"
#include "engine/rows/export_parts.h"
#include "engine/rows/variant_clr_xml_values.h"
#include "rows/rows_test_support.h"
#include "support/page_builder.h"

namespace {

using namespace testing_support;
using rows_test::Utf8;

// A variable-length column whose place is the variable-column ordinal `id`.
StructColumnInfo& AddVariableColumn(StructTableInfo& table, uint16_t id, uint8_t type, uint16_t length,
                                    uint8_t userType = 0) {
  // The id also serves as the place: a small number is already an ordinal, so column 3 takes the
  // third variable value of the record.
  StructColumnInfo& column = compressed_test::AddColumn(table, id, type, length, id);
  column.m_nNumber = id;
  column.m_byUserType = userType;
  return column;
}

// Builds the binary form of <name><!--comment--></name>. Both texts are written as two-byte units,
// low byte first, each after a one-byte count of units, so neither may be longer than 255 units.
std::vector<uint8_t> BinaryXmlComment(const std::u16string& name, const std::u16string& comment) {
  std::vector<uint8_t> out = {0xDF, 0xFF, 0x01, 0xB0, 0x04, 0xF0, static_cast<uint8_t>(name.size())};
  for (char16_t c : name) PutLE(out, c, 2);
  out.insert(out.end(), {0xEF, 0, 0, 1, 0xF8, 1, 0xF3, static_cast<uint8_t>(comment.size())});
  for (char16_t c : comment) PutLE(out, c, 2);
  out.push_back(0xF7);
  return out;
}

// The three forms of one decoded value. The memberwise comparison lets a test check a whole record
// against a list in one go.
struct Texts {
  std::string grid, text, literal;
  bool operator==(const Texts&) const = default;
};

// GoogleTest finds this operator through the namespace of Texts and uses it to print a mismatch as
// readable text.
std::ostream& operator<<(std::ostream& out, const Texts& t) {
  return out << "{grid \"" << t.grid << "\", text \"" << t.text << "\", literal \"" << t.literal << "\"}";
}

TEST(VariantClrXmlValues, ColumnsOfAPlainRecord) {
  StructTableInfo table;
  AddVariableColumn(table, 1, sqltype::kSqlVariant, 8016);
  AddVariableColumn(table, 2, sqltype::kUdt, 2, 0x80);
  AddVariableColumn(table, 3, sqltype::kXml, 0xFFFF);
  AddVariableColumn(table, 4, sqltype::kUdt, 0xFFFF, 0x81);
  AddVariableColumn(table, 5, sqltype::kSqlVariant, 8016);

  PlainRecordSpec full;
  full.columnCount = 5;
  full.nulls.assign(5, false);
  // The last two values are empty while their null bits are clear, so they must come out as empty
  // values and not as NULL.
  full.variable = {{56, 1, 5, 0, 0, 0}, {0x58, 0x40, 0x11}, BinaryXmlComment(u"a", u"it's \u00e9"), {}, {}};
  PlainRecordSpec early;  // written before columns 4 and 5 were added
  early.columnCount = 3;
  early.nulls.assign(3, false);
  // The varchar variant contains a quote, which its literal has to double. The hierarchyid is
  // empty, and the xml has five leading bytes with no element after them, which gives N''.
  early.variable = {{167, 1, 10, 0, 8, 0xD0, 0, 0x34, 'o', '\'', 'k'}, {}, {0xDF, 0xFF, 0x03, 0xB0, 0x04}};

  PageBuilder builder(0x0101, 1234, 20);
  uint16_t atFull = builder.AddRecord(BuildPlainRecord(full));
  uint16_t atEarly = builder.AddRecord(BuildPlainRecord(early));
  Page page;
  // The page's position is a byte offset: page 20 of 8192 bytes each starts at 163840, in step
  // with the page number given to the builder.
  page.Assign(builder.Data(), 20 * 8192, 1);

  // The path leads to no file; the page is built in memory, and the values are all held in the
  // records themselves.
  rows_test::ToolOnFile setup("/nonexistent");
  // The plan's columns and the row values run in parallel, so index i pairs a value with its
  // column. The texts are copied out because the next decode replaces what the tool holds.
  auto decode = [&](uint16_t at) {
    setup.tool.DecodePlainRecord(page, at, table);
    std::vector<Texts> out;
    for (size_t i = 0; i < setup.tool.m_arrRowValues.size(); ++i) {
      const ColumnValue& v = setup.tool.m_arrRowValues[i];
      out.push_back({Utf8(GridText(*setup.tool.m_recordPlan.columns[i].column, v)), Utf8(v.text), Utf8(v.literal)});
    }
    return out;
  };
  // The hierarchyid column is 2 bytes long, so the stored 58 40 11 is cut to 0x5840. Grid and text
  // carry labels for CLR and xml values; the literal carries the data, with the quote in the xml
  // doubled.
  EXPECT_EQ(decode(atFull), (std::vector<Texts>{
                                {"convert(int,5)", "convert(int,5)", "convert(int,5)"},
                                {"HierarchyID Data", "HierarchyID Data", "0x5840"},
                                {"<XML>", "XML", "N'<a><!--it''s \u00e9--></a>'"},
                                {"Geometry Data", "Geometry Data", "0x"},
                                {"", "", "''"},
                            }));
  // The checks below also read the tool's own row values and plan, so they depend on this being
  // the latest decode.
  std::vector<Texts> early3 = decode(atEarly);
  ASSERT_EQ(early3.size(), 5u);
  EXPECT_EQ(early3[0], (Texts{"convert(varchar(10),'o''k')", "convert(varchar(10),'o''k')", "convert(varchar(10),'o''k')"}));
  EXPECT_EQ(early3[1], (Texts{"HierarchyID Data", "HierarchyID Data", "0x"}));
  EXPECT_EQ(early3[2], (Texts{"<XML>", "XML", "N''"}));
  // Columns added after the record was written: NULL when they allow it; a NOT NULL CLR
  // column shows the empty binary value it gets.
  EXPECT_EQ(setup.tool.m_arrRowValues[3].kind, ValueKind::kAbsent);
  EXPECT_EQ(early3[3].grid, " NULL");
  EXPECT_EQ(setup.tool.m_arrRowValues[4].kind, ValueKind::kAbsent);
  EXPECT_EQ(early3[4].grid, " NULL");
  // Export parts: the value texts, and NULL for the columns added after the record.
  std::vector<std::string> exported;
  for (size_t i = 0; i < 5; ++i)
    exported.push_back(Utf8(ExportText(*setup.tool.m_recordPlan.columns[i].column, setup.tool.m_arrRowValues[i])));
  EXPECT_EQ(exported, (std::vector<std::string>{"convert(varchar(10),'o''k')", "HierarchyID Data", "XML", "NULL", "NULL"}));
  // Status 1 makes column 4 NOT NULL. The record is then decoded again, which replaces the values
  // checked above, so this has to come last.
  for (StructColumnInfo& column : table.m_pColumns)
    if (column.m_nColumnId == 4) column.m_byStatus = 1;
  EXPECT_EQ(decode(atEarly)[3].grid, "0x");
}

TEST(VariantClrXmlValues, TheSparseGridShowsTheStartOfTheXml) {
  rows_test::ToolOnFile setup("/nonexistent");
  // The grid takes the first 30 characters of the document: "<doc><!--" is 9 and "forty-five
  // characters" 21. Quotes are doubled in the literal but count once here, and a value without
  // bytes shows a single space.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* grid;
  } cases[] = {
      {BinaryXmlComment(u"doc", u"forty-five characters of comment text"), "<doc><!--forty-five characters"},
      {BinaryXmlComment(u"d", u"'quoted' ones count once"), "<d><!--'quoted' ones count onc"},
      {{}, " "},
  };
  for (const Case& c : cases) {
    ColumnValue value;
    // This has to run first, since ShowXmlTextInGrid has just the value to work from. The second
    // call changes the grid text and leaves the text "XML" alone.
    SetXmlValue(setup.tool, c.bytes, value);
    EXPECT_EQ(Utf8(value.grid), "<XML>");
    ShowXmlTextInGrid(value);
    EXPECT_EQ(Utf8(value.grid), c.grid);
    EXPECT_EQ(Utf8(value.text), "XML");
  }
}

TEST(VariantClrXmlValues, AbsentColumns) {
  struct Case {
    uint8_t type;
    const char* literal;
    const char* exported;
  } cases[] = {{sqltype::kSqlVariant, "''", ""}, {sqltype::kXml, "''", ""}, {sqltype::kUdt, "0x", "NULL"}};
  for (const Case& c : cases) {
    StructColumnInfo column;
    column.m_nTypeId = c.type;
    // The export text starts as "x" so that an empty result proves it was overwritten.
    std::u16string literal, exported = u"x";
    ASSERT_TRUE(AbsentVariantClrXmlTexts(column, literal, exported));
    EXPECT_EQ(Utf8(literal), c.literal);
    EXPECT_EQ(Utf8(exported), c.exported);
  }
  StructColumnInfo other;
  other.m_nTypeId = sqltype::kInt;
  std::u16string literal, exported;
  EXPECT_FALSE(AbsentVariantClrXmlTexts(other, literal, exported));
  // The type is still int here: the label follows the user type alone, and 0x83, which has no
  // label, gives an empty text.
  for (uint8_t userType : {0x80, 0x81, 0x82, 0x83}) {
    other.m_byUserType = userType;
    EXPECT_EQ(Utf8(ClrTypeText(other)),
              (std::vector<std::string>{"HierarchyID Data", "Geometry Data", "Geography Data", ""}[userType - 0x80]));
  }
}

}  // namespace

// ---- sparse and compressed records ---------------------------------------------------

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
  std::string grid, literal;
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  return out << "{grid \"" << d.grid << "\", literal \"" << d.literal << "\"}";
}

// Pairs each grid text with the literal of the same column, from the record the tool decoded last.
std::vector<Decoded> Values(const CSqlRecoveryTool& tool) {
  std::vector<Decoded> out;
  std::vector<std::string> grid = compressed_test::Grid(tool);
  for (size_t i = 0; i < grid.size(); ++i) out.push_back({grid[i], Utf8(tool.m_arrRowValues[i].literal)});
  return out;
}

// Columns 1 sql_variant, 2 xml, 3 hierarchyid of a compressed table.
StructTableInfo CompressedTable() {
  // All three columns share the place 0xFFFF, yet the tests expect three different values: a
  // compressed record's values are matched to columns by their order, not by this place.
  StructTableInfo table;
  table.m_byCompression = 2;
  compressed_test::AddColumn(table, 1, sqltype::kSqlVariant, 8016, 0xFFFF);
  compressed_test::AddColumn(table, 2, sqltype::kXml, 0xFFFF, 0xFFFF);
  compressed_test::AddColumn(table, 3, sqltype::kUdt, 892, 0xFFFF).m_byUserType = 0x80;
  return table;
}

TEST(VariantClrXmlValues, ColumnsOfARowCompressedRecord) {
  StructTableInfo table = CompressedTable();
  Bytes record = BuildCompressedRecord({CdValue::Long({56, 1, 5, 0, 0, 0}), CdValue::Long(BinaryXmlComment(u"a", u"b")),
                                        CdValue::Long({0x58})});
  rows_test::ToolOnFile setup("/nonexistent");
  // The same record has to decode alike under both flag values, as none of its values refers to an
  // anchor or a dictionary.
  for (uint8_t flags : {0x00, 0x04}) {
    std::vector<uint16_t> at;
    Page page = compressed_test::PageWith({record}, &at, flags);
    setup.tool.DecodeCompressedRecord(page, at[0], table, flags);
    EXPECT_EQ(Values(setup.tool), (std::vector<Decoded>{{"convert(int,5)", "convert(int,5)"},
                                                        {"<XML>", "N'<a><!--b--></a>'"},
                                                        {"HierarchyID Data", "0x58"}}));
  }
  // A page whose flags say nothing known: no value bytes are read.
  std::vector<uint16_t> at;
  Page page = compressed_test::PageWith({record}, &at, 0x40);
  setup.tool.DecodeCompressedRecord(page, at[0], table, PAGE_FLAGS_UNKNOWN);
  // The values come out empty rather than NULL: xml and hierarchyid keep their labels, and each
  // literal is the empty one of its type.
  EXPECT_EQ(Values(setup.tool),
            (std::vector<Decoded>{{"", "''"}, {"<XML>", "N''"}, {"HierarchyID Data", "0x"}}));
}

TEST(VariantClrXmlValues, SqlVariantValuesRebuiltFromCompressionInformation) {
  StructTableInfo table = CompressedTable();
  // The anchor value of column 1 is the int 7; dictionary entry 0 continues it with a
  // prefix of 2 (type and version) and the int 3, entry 1 is a whole decimal(20,2).
  Bytes anchor = BuildCompressedRecord({CdValue::Long({56, 1, 7, 0, 0, 0})});
  // Precision 20, scale 2, a sign byte of 1 for positive, then the magnitude 123, which reads as
  // 1.23. The literal pads the whole part with zeros to 20 digits.
  Bytes wholeDecimal = {106, 1, 20, 2, 1, 123, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<Bytes> dictionary = {{0x02, 3, 0, 0, 0}, wholeDecimal};
  rows_test::ToolOnFile setup("/nonexistent");
  auto decode = [&](const CdValue& value, const Bytes& anchorRecord) {
    PageBuilder builder(0x0101, 1234, compressed_test::kPageNumber);
    // The compression information goes into the page before the record is added, and is read back
    // below before the record is decoded.
    builder.PutCompressionInfo(BuildCompressionInfo(anchorRecord, &dictionary));
    std::vector<uint16_t> at;
    Page page = compressed_test::PageOf(builder, {BuildCompressedRecord({value, CdValue::Null(), CdValue::Null()})}, &at);
    // The anchor and dictionary are kept in the tool, so they are emptied to give each case just
    // those of its own page.
    setup.tool.m_arrCompressionAnchor.clear();
    setup.tool.m_arrCompressionDictionary.clear();
    EXPECT_EQ(setup.tool.ReadCompressionInfo(page), 1);
    setup.tool.DecodeCompressedRecord(page, at[0], table, page.TypeFlags());
    return Values(setup.tool)[0];
  };
  // The first byte, 2, says how many anchor bytes to keep: 56 1 from the anchor followed by 9 0 0
  // 0 is the int 9. Symbol 0 works the same way through its dictionary entry, and an empty value
  // repeats the whole anchor, the int 7.
  EXPECT_EQ(decode(CdValue::Long({0x02, 9, 0, 0, 0}), anchor), (Decoded{"convert(int,9)", "convert(int,9)"}));
  EXPECT_EQ(decode(CdValue::Symbol(0), anchor), (Decoded{"convert(int,3)", "convert(int,3)"}));
  EXPECT_EQ(decode(CdValue::Empty(), anchor), (Decoded{"convert(int,7)", "convert(int,7)"}));
  // With a NULL anchor there is no prefix count, so the first byte of a value is already its
  // variant type, and an empty value is really empty.
  Bytes noAnchor = BuildCompressedRecord({CdValue::Null()});
  EXPECT_EQ(decode(CdValue::Symbol(1), noAnchor).literal, "convert(decimal(20,2),00000000000000000001.23)");
  EXPECT_EQ(decode(CdValue::Empty(), noAnchor), (Decoded{"", "''"}));
  // A money value longer than 20 bytes is still converted.
  Bytes longMoney = {60, 1, 5, 0, 0, 0, 0, 0, 0, 0};
  // Type, version and the eight-byte amount fill the first ten bytes; the 14 zeros after them must
  // not change the 0.0005.
  longMoney.resize(24, 0);
  EXPECT_EQ(decode(CdValue::Long(longMoney), noAnchor).literal, "Convert(money,('0.0005'))");
}

TEST(VariantClrXmlValues, ColumnsOfASparseRecord) {
  StructTableInfo table;
  table.m_bHasSparseColumns = 1;
  compressed_test::AddColumn(table, 1, sqltype::kInt, 4, 4);
  compressed_test::AddColumn(table, 2, sqltype::kXml, 0xFFFF, 0xFFFF);
  // Sparse columns have no place of their own in the record, so 0 is given; their values are
  // looked up in the sparse vector by column id.
  for (uint16_t id : {7, 8}) compressed_test::AddColumn(table, id, id == 7 ? sqltype::kSqlVariant : sqltype::kXml, 8016, 0).m_bSparse = 1;
  Bytes longXml = BinaryXmlComment(u"doc", u"forty-five characters of comment text");
  // The sparse vector: complex id 5, one value, column 7.
  Bytes sqlVariant = {127, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  Bytes vector = LE(5, 2);
  PutLE(vector, 1, 2);
  PutLE(vector, 7, 2);
  // The end of the value, counted from the start of the vector: four two-byte fields make 8, and
  // the variant's 10 bytes bring it to 18.
  PutLE(vector, 8 + sqlVariant.size(), 2);
  vector.insert(vector.end(), sqlVariant.begin(), sqlVariant.end());
  PlainRecordSpec spec;
  spec.fixed = LE(1, 4);
  // Just the two ordinary columns are counted and have null bits; the sparse ones are left out.
  spec.columnCount = 2;
  spec.nulls = {false, false};
  // The vector is stored as the last variable value and flagged complex, which sets it apart from
  // an ordinary column's value.
  spec.variable = {longXml, vector};
  spec.complex = {false, true};
  std::vector<uint16_t> at;
  Page page = compressed_test::PageWith({BuildPlainRecord(spec)}, &at);
  rows_test::ToolOnFile setup("/nonexistent");
  setup.tool.DecodeSparseRecord(page, at[0], table);
  std::vector<Decoded> values = Values(setup.tool);
  ASSERT_EQ(values.size(), 4u);
  // The sparse decoder shows the first 30 characters of the xml in the grid, where the plain and
  // compressed ones show <XML>; the literal is still complete.
  EXPECT_EQ(values[1], (Decoded{"<doc><!--forty-five characters", "N'<doc><!--forty-five characters of comment text--></doc>'"}));
  EXPECT_EQ(values[2], (Decoded{"convert(bigint,1)", "convert(bigint,1)"}));
  // A sparse column the vector does not hold.
  EXPECT_EQ(values[3].grid, "NULL");
}

}  // namespace
