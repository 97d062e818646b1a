// sql_variant values of compressed records: rebuilt from the record, the column's anchor
// value and the page's dictionary, then written as conversions of literals.
#include <gtest/gtest.h>

#include "compressed/compressed_test_support.h"
#include "engine/rows/compressed_record.h"

namespace {

using namespace testing_support;
using namespace compressed_test;
using Bytes = std::vector<uint8_t>;
using rows_test::Utf8;

Bytes IntVariant(uint32_t value) {
  Bytes out = {56, 1};
  PutLE(out, value, 4);
  return out;
}

// A varchar sql_variant: type, version, maximum length, collation, data.
Bytes VarcharVariant(const std::string& data) {
  Bytes out = {167, 1};
  PutLE(out, 400, 2);
  PutLE(out, kLatin1General, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A page whose compression information holds `anchor` for column 1 and the dictionary
// entries, and whose record stores `stored` for column 1; the literal of that value.
struct VariantPage {
  std::string Literal(const Bytes& anchor, const CdValue& stored, std::vector<Bytes> dictionary = {}) {
    PageBuilder builder(0x0101, 1, kPageNumber);
    Bytes anchorRecord = BuildCompressedRecord({anchor.empty() ? CdValue::Null()
                                                : anchor.size() <= 8 ? CdValue::Short(anchor)
                                                                     : CdValue::Long(anchor)});
    builder.PutCompressionInfo(BuildCompressionInfo(anchorRecord, &dictionary));
    std::vector<uint16_t> at;
    Page page = PageOf(builder, {BuildCompressedRecord({stored})}, &at);
    tool.m_arrCompressionAnchor.clear();
    tool.m_arrCompressionDictionary.clear();
    EXPECT_EQ(tool.ReadCompressionInfo(page), 1);
    CompressedRecord record;
    EXPECT_TRUE(ReadCompressedRecord(page, at[0], record));
    return Utf8(tool.FormatCompressedColumnLiteral(record.lengths[0], record.offsets[0], page, 1));
  }
  AppState app;
  CSqlRecoveryTool tool{app};
};

TEST(CompressedVariantLiteral, RebuiltFromAnchorValuesAndDictionary) {
  VariantPage p;
  std::vector<Bytes> dictionary = {{}, {}, {}, IntVariant(7), {2, 9, 0, 0, 0}};
  // A symbol without anchor value: the entry is the value.
  EXPECT_EQ(p.Literal({}, CdValue::Symbol(3), dictionary), "convert(int,7)");
  // With an anchor value: the entry's first byte keeps the anchor's type and version bytes.
  EXPECT_EQ(p.Literal(IntVariant(5), CdValue::Symbol(4), dictionary), "convert(int,9)");
  // A stored suffix after a prefix of 2.
  EXPECT_EQ(p.Literal(IntVariant(5), CdValue::Long({0x02, 0x0C, 0, 0, 0, 0, 0, 0, 0})), "convert(int,12)");
  // Length 0 is the anchor value itself, and nothing without one.
  EXPECT_EQ(p.Literal(IntVariant(5), CdValue::Empty()), "convert(int,5)");
  EXPECT_EQ(p.Literal({}, CdValue::Empty()), "");
}

TEST(CompressedVariantLiteral, TwoBytePrefixHeader) {
  VariantPage p;
  std::string data(300, 'a');
  // 0x81 0x05: a prefix of 261 bytes in a header of 2.
  Bytes stored = {0x81, 0x05, 'x', 'y'};
  std::string rebuilt = std::string(261 - 8, 'a') + "xy";
  EXPECT_EQ(p.Literal(VarcharVariant(data), CdValue::Short(stored)), "convert(varchar(400),'" + rebuilt + "')");
}

TEST(CompressedVariantLiteral, ValuesThatCannotBeRebuiltGiveNoLiteral) {
  VariantPage p;
  std::vector<Bytes> dictionary = {IntVariant(1)};
  EXPECT_EQ(p.Literal({}, CdValue::Symbol(5), dictionary), "");
  EXPECT_EQ(p.Literal(IntVariant(5), CdValue::Short({0x07, 1})), "");
  // A column number without anchor text reads the value as it is stored.
  PageBuilder builder(0x0101, 1, kPageNumber);
  std::vector<uint16_t> at;
  Page page = PageOf(builder, {BuildCompressedRecord({CdValue::Long(IntVariant(3))})}, &at);
  CompressedRecord record;
  ReadCompressedRecord(page, at[0], record);
  EXPECT_EQ(Utf8(p.tool.FormatCompressedColumnLiteral(record.lengths[0], record.offsets[0], page, 40)), "convert(int,3)");
}

TEST(CompressedVariantLiteral, SqlVariantColumnsOfTheCompressedDecoder) {
  StructTableInfo table;
  table.m_byCompression = 2;
  AddColumn(table, 1, sqltype::kSqlVariant, 8016, 0xFFFF);
  AddColumn(table, 2, sqltype::kSqlVariant, 8016, 0xFFFE);
  rows_test::ToolOnFile setup("/nonexistent");
  Bytes record = BuildCompressedRecord({CdValue::Long(IntVariant(42)), CdValue::Empty()});

  // Without compression information: the stored value; an empty one has no text.
  std::vector<uint16_t> at;
  Page rowPage = PageWith({record}, &at, 0x00);
  setup.tool.DecodeCompressedRecord(rowPage, at[0], table, 0x00);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"convert(int,42)", ""}));
  EXPECT_EQ(Utf8(setup.tool.m_arrRowValues[1].literal), "''");
  // An unrecognised page class reads nothing.
  setup.tool.DecodeCompressedRecord(rowPage, at[0], table, PAGE_FLAGS_UNKNOWN);
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"", ""}));

  // With compression information: column 2's empty value is its anchor value.
  PageBuilder builder(0x0101, 1, kPageNumber);
  std::vector<Bytes> none;
  builder.PutCompressionInfo(
      BuildCompressionInfo(BuildCompressedRecord({CdValue::Null(), CdValue::Long(IntVariant(8))}), &none));
  std::vector<uint16_t> at2;
  Page page = PageOf(builder, {record}, &at2);
  ASSERT_EQ(setup.tool.ReadCompressionInfo(page), 1);
  setup.tool.DecodeCompressedRecord(page, at2[0], table, page.TypeFlags());
  EXPECT_EQ(Grid(setup.tool), (std::vector<std::string>{"convert(int,42)", "convert(int,8)"}));
}

}  // namespace
