// CLR and xml values kept on text pages: the record holds a pointer whose kind byte says
// where its links start, and the value's bytes are collected from the trees it names.
#include <gtest/gtest.h>

#include "engine/rows/variant_clr_xml_values.h"
#include "engine/values/variant_literals.h"
#include "lob/lob_pages.h"

namespace {

using namespace lob_test;
using testing_support::CdValue;
using testing_support::PlainRecordSpec;

// An xml comment document <a><!--text--></a>.
std::vector<uint8_t> XmlComment(const std::u16string& comment) {
  std::vector<uint8_t> out = {0xDF, 0xFF, 0x01, 0xB0, 0x04, 0xF0, 1, 'a', 0, 0xEF, 0, 0, 1, 0xF8, 1, 0xF3,
                              static_cast<uint8_t>(comment.size())};
  for (char16_t c : comment) PutLE(out, c, 2);
  out.push_back(0xF7);
  return out;
}

// A pointer of kind `kind`: the kind byte and 15 bytes of header, then each link after a
// 4-byte size; with `head` 8 the links start right after an 8-byte header.
std::vector<uint8_t> Pointer(uint8_t kind, const std::vector<LobLink>& links, size_t head = 16) {
  std::vector<uint8_t> p(head - 4, 0);
  p[0] = kind;
  for (const LobLink& link : links) {
    PutLE(p, 8040, 4);
    PutLink(p, link);
  }
  return p;
}

class OffRowValues : public ::testing::Test {
 protected:
  void SetUp() override {
    StructColumnInfo& xml = table_.InsertColumn(1);
    xml.m_nColumnId = xml.m_nLeafColumnId = xml.m_nNumber = 1;
    xml.m_nTypeId = sqltype::kXml;
    xml.m_nLength = 0xFFFF;
    xml.m_nOffset = 1;
    StructColumnInfo& clr = table_.InsertColumn(2);
    clr.m_nColumnId = clr.m_nLeafColumnId = clr.m_nNumber = 2;
    clr.m_nTypeId = sqltype::kUdt;
    clr.m_byUserType = 0x81;
    clr.m_nLength = 0xFFFF;
    clr.m_nOffset = 2;
    path_ = folder_.Path() / "offrow.mdf";
  }

  // Decodes a record holding `xml` and `clr` (complex when flagged) from page 20 of a file
  // that also holds `file`'s text pages.
  std::vector<ColumnValue> Decode(LobFile& file, const std::vector<uint8_t>& xml, const std::vector<uint8_t>& clr,
                                  bool complex = true, bool layout2005 = true) {
    PlainRecordSpec spec;
    spec.fixed = testing_support::LE(1, 4);
    spec.columnCount = 2;
    spec.variable = {xml, clr};
    spec.complex = {complex, complex};
    uint16_t offset = file.Builder(20, 0x0101).AddRecord(testing_support::BuildPlainRecord(spec));
    file.Write(path_);
    ToolOnFile t(path_);
    t.app.m_bVersion2005 = layout2005;
    Page page;
    EXPECT_TRUE(t.tool.ReadPage(1, 20 * 8192, page));
    t.tool.DecodePlainRecord(page, offset, table_);
    EXPECT_EQ(t.Log(), "");
    return t.tool.m_arrRowValues;
  }

  testing_support::ScratchFolder folder_;
  std::filesystem::path path_;
  StructTableInfo table_;
};

TEST_F(OffRowValues, PointersOfEachKind) {
  std::vector<uint8_t> document = XmlComment(u"it's kept off the row");
  std::vector<uint8_t> first(document.begin(), document.begin() + 20), rest(document.begin() + 20, document.end());
  std::vector<uint8_t> shape = {1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* what;
    uint8_t xmlKind, clrKind;
    size_t xmlHead, clrHead;
  } cases[] = {
      {"kind 4 roots", 4, 4, 16, 16},
      {"kind 2 roots", 2, 2, 16, 16},
      // Kind 1 starts the links at 16 for xml, at 8 for a CLR value.
      {"kind 1", 1, 1, 16, 8},
      {"other kinds", 0, 3, 8, 8},
  };
  for (const Case& c : cases) {
    LobFile file(32);
    // The document in two fragments, read in order.
    LobLink xmlRoot = file.Add(4, RootRecord({file.Add(5, DataRecord(first)), file.Add(6, DataRecord(rest))}));
    LobLink clrData = file.Add(7, DataRecord(shape));
    std::vector<ColumnValue> values =
        Decode(file, Pointer(c.xmlKind, {xmlRoot}, c.xmlHead), Pointer(c.clrKind, {clrData}, c.clrHead));
    ASSERT_EQ(values.size(), 2u) << c.what;
    EXPECT_EQ(Utf8(values[0].literal), "N'<a><!--it''s kept off the row--></a>'") << c.what;
    EXPECT_EQ(Utf8(values[0].grid), "<XML>") << c.what;
    EXPECT_EQ(Utf8(values[1].text), "Geometry Data") << c.what;
    EXPECT_EQ(values[1].literal, HexLiteral(shape)) << c.what;
  }
}

TEST_F(OffRowValues, NullMarkersAndEmptyPointers) {
  LobFile file(32);
  LobLink nullRoot = file.Add(4, NullRecord());
  std::vector<ColumnValue> values = Decode(file, Pointer(4, {nullRoot}), Pointer(4, {}));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].kind, ValueKind::kNull);
  // A pointer without links: no bytes, the literal 0x.
  EXPECT_EQ(Utf8(values[1].literal), "0x");
}

TEST_F(OffRowValues, CompressedRecordsOnAPageWithoutCompressionInformation) {
  LobFile file(32);
  LobLink xmlRoot = file.Add(4, RootRecord({file.Add(5, DataRecord(XmlComment(u"c")))}));
  LobLink clrData = file.Add(6, DataRecord({9, 9}));
  table_.m_byCompression = 1;
  std::vector<uint8_t> record = testing_support::BuildCompressedRecord(
      {CdValue::Long(Pointer(4, {xmlRoot}), true), CdValue::Long(Pointer(2, {clrData}), true)});
  testing_support::PageBuilder& data = file.Builder(20, 0x0101);
  uint16_t offset = data.AddRecord(record);
  file.Write(path_);
  ToolOnFile t(path_);
  Page page;
  ASSERT_TRUE(t.tool.ReadPage(1, 20 * 8192, page));
  t.tool.DecodeCompressedRecord(page, offset, table_, 0x00);
  ASSERT_EQ(t.tool.m_arrRowValues.size(), 2u);
  EXPECT_EQ(Utf8(t.tool.m_arrRowValues[0].literal), "N'<a><!--c--></a>'");
  EXPECT_EQ(Utf8(t.tool.m_arrRowValues[1].literal), "0x0909");
}

}  // namespace
