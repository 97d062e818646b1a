// Extended properties: synthetic rows for every value type and damage, and the
// properties of the real fixtures that have them.
#include <gtest/gtest.h>

#include "catalog/catalog_support.h"
#include "keys2005/keys_support.h"
#include "support/fixtures.h"

namespace {

using keys_test::PropertyRow;
using keys_test::PropertyRowSpec;
using keys_test::SyntheticCatalogue;
using keys_test::TextVariant;
using keys_test::Variant;
using testing_support::Ascii;
using testing_support::LE;
using testing_support::Utf16Le;

struct Expected {
  uint8_t propertyClass;
  uint32_t majorId, minorId;
  std::u16string name, value;
  bool operator==(const Expected&) const = default;
};

void PrintTo(const Expected& e, std::ostream* os) {
  *os << int(e.propertyClass) << " " << e.majorId << " " << e.minorId << " " << text::Utf16ToUtf8(e.name) << "="
      << text::Utf16ToUtf8(e.value);
}

std::vector<Expected> Properties(const CSqlRecoveryTool& tool) {
  std::vector<Expected> out;
  for (const StructExtendedProperty& p : tool.m_pExtProperties)
    out.push_back({p.m_nClass, p.m_nMajorId, p.m_nMinorId, p.m_strName, p.m_strValue});
  return out;
}

constexpr uint32_t kLatin1General = 53256;  // Latin1_General_CI_AS, code page 1252
constexpr uint32_t kChineseTaiwan = 53251;  // Chinese_Taiwan_Stroke_CI_AS, code page 950

// Rows of every kind, for both readers.
std::vector<std::vector<uint8_t>> SampleRows() {
  return {
      PropertyRow({1, 100, 0, u"tiny", Variant(48, {200})}),
      PropertyRow({1, 100, 1, u"flag", Variant(104, {1})}),
      PropertyRow({1, 100, 2, u"small", Variant(52, LE(0xFFFF, 2))}),
      PropertyRow({1, 100, 3, u"int", Variant(56, LE(0xFFFFFFFF, 4))}),
      PropertyRow({7, 100, 2, u"who", TextVariant(167, kLatin1General, Ascii("O'Brien"))}),
      PropertyRow({2, 200, 1, u"quote", TextVariant(231, 0, Utf16Le(u"'a' M\u00fcnchen"))}),
      PropertyRow({3, 5, 0, u"empty", {}, false}),
      PropertyRow({6, 300, 0, u"float", Variant(62, LE(0x3FF0000000000000ull, 8))}),
      // Class 4 and 5 are no properties; another layout neither.
      PropertyRow({4, 1, 0, u"class4", Variant(48, {1})}),
      PropertyRow({5, 1, 0, u"class5", Variant(48, {1})}),
      PropertyRow({1, 1, 0, u"wide", Variant(48, {1}), true, 0, 15}),
      // Status byte B set: only the alternative rows take it.
      PropertyRow({1, 400, 0, u"statusB", Variant(48, {9}), true, 1}),
      // A text value shorter than its header.
      PropertyRow({1, 500, 0, u"short", Variant(167, {1, 0})}),
      // A value in the code page of its own collation.
      PropertyRow({1, 600, 0, u"big5", TextVariant(167, kChineseTaiwan, {0xA4, 0xA4})}),
  };
}

TEST(ExtendedProperties2005, ValuesOfEveryTypeWithTheirQuotesDoubled) {
  SyntheticCatalogue db;
  db.AddRows(db.tool.m_arrPropertyPages, 49, SampleRows());
  db.Finish();
  db.tool.ReadExtendedPropertyRows();
  std::vector<Expected> expected = {
      {1, 100, 0, u"tiny", u"200"},
      {1, 100, 1, u"flag", u"1"},
      {1, 100, 2, u"small", u"-1"},
      {1, 100, 3, u"int", u"-1"},
      {7, 100, 2, u"who", u"O''Brien"},
      {2, 200, 1, u"quote", u"''a'' M\u00fcnchen"},
      {3, 5, 0, u"empty", u"NulL"},
      {6, 300, 0, u"float", u""},
      {1, 500, 0, u"short", u""},
      {1, 600, 0, u"big5", u"\u4e2d"},
  };
  EXPECT_EQ(Properties(db.tool), expected);
  EXPECT_EQ(db.app.m_nExtendedPropertyCount, expected.size());
  // Every live row is counted, taken or not.
  EXPECT_EQ(db.app.m_nRecordCount.load(), static_cast<int64_t>(SampleRows().size()));
  EXPECT_EQ(db.events.calls, (std::vector<std::string>{"progress start 1", "progress end"}));
}

TEST(ExtendedProperties2005, TheAlternativeRowsTakeStatusBAndOtherTypesAsText) {
  SyntheticCatalogue db;
  std::vector<std::vector<uint8_t>> rows = SampleRows();
  rows.push_back(PropertyRow({1, 700, 0, u"binary", Variant(165, {4, 0, 0, 0, 0, 0, 'h', 0, 'i', 0})}));
  db.AddRows(db.tool.m_arrPropertyPagesAlt, 27, rows);
  db.Finish();
  db.app.m_nExtendedPropertyCount = 3;  // adds to what the first reader counted
  db.tool.ReadExtendedPropertyRowsAlt();
  std::vector<Expected> got = Properties(db.tool);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[7], (Expected{6, 300, 0, u"float", std::u16string(1, u'\u3ff0')}));
  EXPECT_EQ(got[9], (Expected{1, 500, 0, u"short", u""}));
  EXPECT_EQ(got[8], (Expected{1, 400, 0, u"statusB", u"9"}));
  EXPECT_EQ(got[11], (Expected{1, 700, 0, u"binary", u"hi"}));
  EXPECT_EQ(db.app.m_nExtendedPropertyCount, 15u);
}

// A name whose end lies before its start, and a variable-column count of neither 1 nor 2.
TEST(ExtendedProperties2005, DamagedRowsGiveEmptyTexts) {
  std::vector<uint8_t> backwards = PropertyRow({1, 1, 0, u"name", Variant(48, {1})});
  backwards[18] = 10;  // end of the name before its start
  backwards[19] = 0;
  std::vector<uint8_t> threeColumns = PropertyRow({1, 2, 0, u"n", Variant(48, {1})});
  threeColumns[16] = 3;
  SyntheticCatalogue db;
  db.AddRows(db.tool.m_arrPropertyPages, 49, {backwards, threeColumns});
  db.Finish();
  db.tool.ReadExtendedPropertyRows();
  std::vector<Expected> got = Properties(db.tool);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, u"");
  EXPECT_EQ(got[1], (Expected{1, 2, 0, u"", u""}));
}

TEST(ExtendedProperties2005, AStopEndsTheReaderAfterThePageInHand) {
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t id = 0; id < 2000; ++id) rows.push_back(PropertyRow({1, id, 0, u"Caption", Variant(56, LE(id, 4))}));
  SyntheticCatalogue db;
  db.AddRows(db.tool.m_arrPropertyPages, 49, rows);
  db.Finish();
  ASSERT_GT(db.tool.m_arrPropertyPages.size(), 10u);
  struct Stopper : RecordingEvents {
    AppState* app = nullptr;
    void ProgressStep() override {
      RecordingEvents::ProgressStep();
      app->m_bAbortTask = 1;
    }
  } stopper;
  stopper.app = &db.app;
  db.tool.m_hWndNotify = &stopper;
  db.tool.ReadExtendedPropertyRows();
  EXPECT_EQ(stopper.steps, 1);
  EXPECT_GE(stopper.taskFinished, 1);
  EXPECT_GT(db.tool.m_pExtProperties.size(), 0u);
  EXPECT_LT(db.tool.m_pExtProperties.size(), 400u);
}

// The fixtures with extended properties: the database diagram support objects carry
// microsoft_database_tools_support = 1; the object 27 rows are all principals.
TEST(ExtendedProperties2005, FixturesWithProperties) {
  struct Case {
    const char* fixture;
    size_t count;
  } cases[] = {{"v611-pubs-from539.mdf", 9}, {"v611-school.mdf", 9}, {"v655-qlsinhvien.mdf", 9},
               {"v655-pubs.mdf", 0},         {"v706-musicstore.mdf", 0}};
  for (const Case& c : cases) {
    catalog_test::CatalogDatabase db(c.fixture);
    db.Prepare();
    db.ReadCatalogue();
    db.tool.ReadExtendedPropertyRows();
    db.tool.ReadExtendedPropertyRowsAlt();
    ASSERT_EQ(db.tool.m_pExtProperties.size(), c.count) << c.fixture;
    EXPECT_EQ(db.app.m_nExtendedPropertyCount, c.count) << c.fixture;
    for (const StructExtendedProperty& p : db.tool.m_pExtProperties) {
      EXPECT_EQ(p.m_nClass, 1) << c.fixture;
      EXPECT_EQ(p.m_nMinorId, 0u) << c.fixture;
      EXPECT_EQ(p.m_strName, u"microsoft_database_tools_support") << c.fixture;
      EXPECT_EQ(p.m_strValue, u"1") << c.fixture;
      // They belong to the diagram procedures and functions, left out of the catalogue.
      for (const StructTableInfo& t : db.tool.m_pTables) EXPECT_NE(t.m_nObjectId, p.m_nMajorId) << c.fixture;
    }
  }
}

}  // namespace
