// Date, time, real, float and decimal columns of a plain record, through the decoder frame.
#include <gtest/gtest.h>

#include "engine/rows/date_and_number_values.h"
#include "rows/rows_test_support.h"
#include "support/page_builder.h"

namespace {

using namespace testing_support;
using rows_test::Utf8;

// Wraps the shared helper to set the number, precision and scale as well; the decimal and
// datetime2 columns below pass a scale that their texts depend on.
StructColumnInfo& AddColumn(StructTableInfo& table, uint16_t id, uint8_t type, uint16_t length, uint16_t offset,
                            uint8_t precision = 0, uint8_t scale = 0) {
  StructColumnInfo& column = rows_test::AddColumn(table, id, type, length, offset);
  column.m_nNumber = id;
  column.m_nPrecision = precision;
  column.m_nScale = scale;
  return column;
}

TEST(DateAndNumberValues, FixedColumnsOfAPlainRecord) {
  StructTableInfo table;
  // Each offset is the previous one plus the previous length, starting at 4, behind the record's
  // header: 4, 12, 17, 25, 29, 32. The bytes pushed into spec.fixed below must keep this order and
  // these widths.
  AddColumn(table, 1, sqltype::kDateTime, 8, 4);
  AddColumn(table, 2, sqltype::kDecimal, 5, 12, 9, 2);
  AddColumn(table, 3, sqltype::kFloat, 8, 17);
  AddColumn(table, 4, sqltype::kReal, 4, 25);
  AddColumn(table, 5, sqltype::kDate, 3, 29);
  AddColumn(table, 6, sqltype::kDateTime2, 8, 32, 0, 7);

  PlainRecordSpec spec;
  // 13:45:30 is 49530 seconds; times 300 ticks that is 14859000, plus 299. Those 299 ticks are
  // 996.67 ms, shown as .997.
  PutLE(spec.fixed, 14859299, 4);  // 13:45:30 and 299 ticks
  PutLE(spec.fixed, 44195, 4);     // 2021-01-01
  spec.fixed.push_back(0);         // negative
  // With scale 2 this reads 12345.67. The sign byte and these four bytes fill the column's length
  // of 5.
  PutLE(spec.fixed, 1234567, 4);
  double f = 0.1;
  uint64_t fbits;
  std::memcpy(&fbits, &f, 8);
  PutLE(spec.fixed, fbits, 8);
  float r = 1.5f;
  uint32_t rbits;
  std::memcpy(&rbits, &r, 4);
  PutLE(spec.fixed, rbits, 4);
  PutLE(spec.fixed, 3652058, 3);   // 9999-12-31
  PutLE(spec.fixed, 1, 5);         // one tick after midnight
  PutLE(spec.fixed, 737790, 3);
  spec.columnCount = 6;
  spec.nulls.assign(6, false);

  PageBuilder builder(0x0101, 1234, 20);
  uint16_t at = builder.AddRecord(BuildPlainRecord(spec));
  Page page;
  // The 20 matches the page number given to the builder, and a page has 8192 bytes.
  page.Assign(builder.Data(), 20 * 8192, 1);

  // The record comes from the page in memory, so the tool needs no real file.
  rows_test::ToolOnFile setup("/nonexistent");
  setup.tool.DecodePlainRecord(page, at, table);
  ASSERT_EQ(setup.tool.m_arrRowValues.size(), 6u);
  std::vector<std::string> grid, literal;
  for (size_t i = 0; i < 6; ++i) {
    // Row values and plan columns run in parallel, so index i must mean the same column in both.
    grid.push_back(Utf8(GridText(*setup.tool.m_recordPlan.columns[i].column, setup.tool.m_arrRowValues[i])));
    literal.push_back(Utf8(setup.tool.m_arrRowValues[i].literal));
  }
  EXPECT_EQ(grid, (std::vector<std::string>{"01/01/2021 01:45:30.997 PM", "-12345.67", "0.100000000000000",
                                            "1.5", "12/31/9999", "01/01/2021 00:00:00.0000001"}));
  EXPECT_EQ(literal[0], "'2021-01-01T13:45:30.997'");
  EXPECT_EQ(literal[4], "'9999-12-31'");
  EXPECT_EQ(literal[5], "'2021-01-01T00:00:00.0000001'");
  EXPECT_EQ(Utf8(setup.tool.m_arrRowValues[2].text), "0.1000000000000000055511151231");  // export and literal
}

TEST(DateAndNumberValues, AbsentColumnLiterals) {
  StructTableInfo table;
  struct Case {
    uint8_t type;
    uint8_t status;
    const char16_t* literal;
  } cases[] = {{sqltype::kDecimal, 1, u"0"}, {sqltype::kNumeric, 0, u"NULL"}, {sqltype::kReal, 1, u"''"},
               {sqltype::kDateTime, 0, u"''"}, {sqltype::kTime, 1, u"''"}};
  // The decimal with status 1 becomes 0 and the numeric with status 0 becomes NULL, both unquoted.
  // The real, datetime and time cases give an empty quoted string.
  for (const Case& c : cases) {
    StructColumnInfo column;
    column.m_nTypeId = c.type;
    column.m_byStatus = c.status;
    std::u16string literal;
    ASSERT_TRUE(AbsentDateOrNumberLiteral(column, literal));
    EXPECT_EQ(literal, c.literal);
  }
  StructColumnInfo other;
  other.m_nTypeId = sqltype::kInt;
  std::u16string literal;
  // An int is outside this function's types, so callers must look at the result before using the
  // literal.
  EXPECT_FALSE(AbsentDateOrNumberLiteral(other, literal));
}

}  // namespace
