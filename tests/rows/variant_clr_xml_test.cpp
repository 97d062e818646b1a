// sql_variant, CLR and xml columns of a plain record, through the decoder frame.
#include <gtest/gtest.h>

#include "engine/rows/export_parts.h"
#include "engine/rows/variant_clr_xml_values.h"
#include "rows/rows_test_support.h"
#include "support/page_builder.h"

namespace {

using namespace testing_support;
using rows_test::Utf8;

StructColumnInfo& AddVariableColumn(StructTableInfo& table, uint16_t id, uint8_t type, uint16_t length,
                                    uint8_t userType = 0) {
  StructColumnInfo& column = table.InsertColumn(id);
  column.m_strName = text::Format("c%u", id);
  column.m_nColumnId = id;
  column.m_nLeafColumnId = id;
  column.m_nNumber = id;
  column.m_nTypeId = type;
  column.m_nLength = length;
  column.m_nOffset = id;  // variable-column ordinal
  column.m_byUserType = userType;
  return column;
}

std::vector<uint8_t> BinaryXmlComment(const std::u16string& name, const std::u16string& comment) {
  std::vector<uint8_t> out = {0xDF, 0xFF, 0x01, 0xB0, 0x04, 0xF0, static_cast<uint8_t>(name.size())};
  for (char16_t c : name) PutLE(out, c, 2);
  out.insert(out.end(), {0xEF, 0, 0, 1, 0xF8, 1, 0xF3, static_cast<uint8_t>(comment.size())});
  for (char16_t c : comment) PutLE(out, c, 2);
  out.push_back(0xF7);
  return out;
}

struct Texts {
  std::string grid, text, literal;
  bool operator==(const Texts&) const = default;
};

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
  full.variable = {{56, 1, 5, 0, 0, 0}, {0x58, 0x40, 0x11}, BinaryXmlComment(u"a", u"it's \u00e9"), {}, {}};
  PlainRecordSpec early;  // written before columns 4 and 5 were added
  early.columnCount = 3;
  early.nulls.assign(3, false);
  early.variable = {{167, 1, 10, 0, 8, 0xD0, 0, 0x34, 'o', '\'', 'k'}, {}, {0xDF, 0xFF, 0x03, 0xB0, 0x04}};

  PageBuilder builder(0x0101, 1234, 20);
  uint16_t atFull = builder.AddRecord(BuildPlainRecord(full));
  uint16_t atEarly = builder.AddRecord(BuildPlainRecord(early));
  Page page;
  page.Assign(builder.Data(), 20 * 8192, 1);

  rows_test::ToolOnFile setup("/nonexistent");
  auto decode = [&](uint16_t at) {
    setup.tool.DecodePlainRecord(page, at, table);
    std::vector<Texts> out;
    for (size_t i = 0; i < setup.tool.m_arrRowValues.size(); ++i) {
      const ColumnValue& v = setup.tool.m_arrRowValues[i];
      out.push_back({Utf8(GridText(*setup.tool.m_recordPlan.columns[i].column, v)), Utf8(v.text), Utf8(v.literal)});
    }
    return out;
  };
  EXPECT_EQ(decode(atFull), (std::vector<Texts>{
                                {"convert(int,5)", "convert(int,5)", "convert(int,5)"},
                                {"HierarchyID Data", "HierarchyID Data", "0x5840"},
                                {"<XML>", "XML", "N'<a><!--it''s \u00e9--></a>'"},
                                {"Geometry Data", "Geometry Data", "0x"},
                                {"", "", "''"},
                            }));
  std::vector<Texts> early3 = decode(atEarly);
  ASSERT_EQ(early3.size(), 5u);
  EXPECT_EQ(early3[0], (Texts{"convert(varchar(10),'o''k')", "convert(varchar(10),'o''k')", "convert(varchar(10),'o''k')"}));
  EXPECT_EQ(early3[1], (Texts{"HierarchyID Data", "HierarchyID Data", "0x"}));
  EXPECT_EQ(early3[2], (Texts{"<XML>", "XML", "N''"}));
  EXPECT_EQ(setup.tool.m_arrRowValues[3].kind, ValueKind::kAbsent);
  EXPECT_EQ(early3[3].grid, "0x");
  EXPECT_EQ(setup.tool.m_arrRowValues[4].kind, ValueKind::kAbsent);
  EXPECT_EQ(early3[4].grid, " NULL");
  // Export parts: the value texts, and for absent columns what their type gives.
  std::vector<std::string> exported;
  for (size_t i = 0; i < 5; ++i)
    exported.push_back(Utf8(ExportText(*setup.tool.m_recordPlan.columns[i].column, setup.tool.m_arrRowValues[i])));
  EXPECT_EQ(exported, (std::vector<std::string>{"convert(varchar(10),'o''k')", "HierarchyID Data", "XML", "NULL", ""}));
}

TEST(VariantClrXmlValues, TheSparseGridShowsTheStartOfTheXml) {
  rows_test::ToolOnFile setup("/nonexistent");
  ColumnValue value;
  SetXmlValue(setup.tool, BinaryXmlComment(u"doc", u"forty-five characters of comment text"), true, value);
  EXPECT_EQ(Utf8(value.grid), "<doc><!--forty-five characters");
  EXPECT_EQ(Utf8(value.text), "XML");
  SetXmlValue(setup.tool, {}, true, value);
  EXPECT_EQ(Utf8(value.grid), " ");
  EXPECT_EQ(Utf8(value.literal), "N''");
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
    std::u16string literal, exported = u"x";
    ASSERT_TRUE(AbsentVariantClrXmlTexts(column, literal, exported));
    EXPECT_EQ(Utf8(literal), c.literal);
    EXPECT_EQ(Utf8(exported), c.exported);
  }
  StructColumnInfo other;
  other.m_nTypeId = sqltype::kInt;
  std::u16string literal, exported;
  EXPECT_FALSE(AbsentVariantClrXmlTexts(other, literal, exported));
  for (uint8_t userType : {0x80, 0x81, 0x82, 0x83}) {
    other.m_byUserType = userType;
    EXPECT_EQ(Utf8(ClrTypeText(other)),
              (std::vector<std::string>{"HierarchyID Data", "Geometry Data", "Geography Data", ""}[userType - 0x80]));
  }
}

}  // namespace
