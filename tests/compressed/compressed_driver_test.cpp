// The row drivers on tables with compressed and sparse records: the compression
// information read per page, counting, preview, and damaged pages and records that cost
// only themselves.
#include <gtest/gtest.h>

#include <algorithm>

#include "compressed/compressed_test_support.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
using namespace compressed_test;
using Bytes = std::vector<uint8_t>;

// Runs the row driver that follows a table's IAM page over small image files written to a scratch
// folder, then checks the rows, record count and log messages it leaves. One fixture mixes good
// and damaged compressed pages; a separate image holds records of sparse columns only. The same
// unit id goes into the IAM page, every data page and the table's rowset, which ties the pages to
// the table. Counting and preview run on the same data because they treat damage differently.
constexpr uint32_t kUnitId = 500;

// Flips the sign bit and stores the high byte first, so 256 becomes 80 00 01 00. Nearby numbers
// then share leading bytes, which the anchor prefixes on page 13 depend on.
Bytes Biased(int32_t value) {  // a compressed int in four bytes
  uint32_t u = static_cast<uint32_t>(value) ^ 0x80000000u;
  return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}

// Both values are stored as short ones, so a name must stay within eight bytes.
Bytes Row(int32_t id, const std::string& name) {
  return BuildCompressedRecord({CdValue::Short(Biased(id)), CdValue::Short(Ascii(name))});
}

void FillTable(StructTableInfo& table, const std::vector<uint32_t>& pages) {
  table.m_strName = u"[dbo].[People]";
  table.m_strDisplayName = u"dbo.People";
  table.m_nObjectId = 77;
  table.m_nPageCount = static_cast<int64_t>(pages.size());
  table.AddRowsetId().m_nRowsetId = kUnitId;
  // The IAM page is given by its byte offset, page 10 times 8192, and its file number.
  table.m_arrIamPages.push_back({10 * 8192, 1});
  AddColumn(table, 1, sqltype::kInt, 4, 4).m_strName = u"Id";
  AddColumn(table, 2, sqltype::kVarChar, 50, 0xFFFF).m_strName = u"Name";
}

// Pages 12 and 15 row-compressed, 13 and 14 page-compressed; 14's dictionary runs off the
// page; slot 1 of page 15 holds a record whose long value runs off it.
struct CompressedFile {
  CompressedFile() : image(20) {
    image.SetPage(10, BuildIamPage(kUnitId, 10, {{12, 1}, {13, 1}, {14, 1}, {15, 1}}, {}));
    PageBuilder p12(0x0101, kUnitId, 12);
    p12.AddRecord(Row(1, "Ann"));
    p12.AddRecord(Row(2, "Bob"));
    image.SetPage(12, p12);

    // Anchor values: Id 256, Name "Smith"; dictionary entry 0: a prefix of 3 and "ly".
    Bytes anchor = BuildCompressedRecord({CdValue::Short(Biased(256)), CdValue::Short(Ascii("Smith"))});
    // The entry is itself a prefix form: three bytes of the anchor "Smith", then "ly", giving
    // "Smily".
    std::vector<Bytes> dictionary = {{0x03, 'l', 'y'}};
    PageBuilder p13(0x0101, kUnitId, 13);
    p13.PutCompressionInfo(BuildCompressionInfo(anchor, &dictionary));
    // Keeps 80 00 01 of the anchor and appends 03, giving 259; the empty Name stands for the whole
    // anchor value "Smith".
    p13.AddRecord(BuildCompressedRecord({CdValue::Short({0x03, 0x03}), CdValue::Empty()}));
    p13.AddRecord(BuildCompressedRecord({CdValue::Short({0x03, 0x04}), CdValue::Symbol(0)}));
    image.SetPage(13, p13);

    PageBuilder p14(0x0101, kUnitId, 14);
    Bytes info = BuildCompressionInfo(anchor, &dictionary);
    // Byte 3 is the low byte of the dictionary's offset, enough here because the anchor record is
    // short. The dictionary opens with a two-byte entry count, so entry 0's end offset is at +2
    // and becomes 0x1FFF.
    info[info[3] + 2] = 0xFF;  // entry 0 ends far past the page
    info[info[3] + 3] = 0x1F;
    p14.PutCompressionInfo(info);
    // The record itself is well formed, so it can be counted although its values cannot be
    // rebuilt.
    p14.AddRecord(BuildCompressedRecord({CdValue::Short({0x03, 0x05}), CdValue::Empty()}));
    image.SetPage(14, p14);

    PageBuilder p15(0x0101, kUnitId, 15);
    p15.AddRecord(Row(4, "Dee"));
    // Descriptor byte A5 gives a four-byte Id (3) and a long Name. The long data has one entry
    // ending at 0x1FF0, or 8176 bytes, more than is left after the page header.
    p15.AddRecord({0x21, 0x02, 0xA5, 0x80, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xF0, 0x1F});
    p15.AddRecord(Row(5, "Eve"));
    image.SetPage(15, p15);
    for (size_t page : {10, 12, 13, 14, 15}) image.MarkAllocated(page);
    image.Write(folder.Path() / "sample.mdf");
    FillTable(table, {12, 13, 14, 15});
    // The table is marked page-compressed although pages 12 and 15 carry no compression
    // information, so that has to be settled page by page.
    table.m_byCompression = 2;
  }
  ScratchFolder folder;
  FileImage image;
  StructTableInfo table;
};

bool Logged(const rows_test::RecordingEvents& events, const std::string& part) {
  return std::any_of(events.log.begin(), events.log.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// Reading with at() makes a row of fewer than two values throw instead of reading out of bounds.
std::vector<std::string> Rows(const rows_test::RecordingEvents& events) {
  std::vector<std::string> rows;
  for (const auto& row : events.rows) rows.push_back(rows_test::Utf8(row.at(0) + u"|" + row.at(1)));
  return rows;
}

TEST(CompressedDriver, PreviewRebuildsPageCompressedValuesAndSkipsDamage) {
  CompressedFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_PREVIEW, 0);
  EXPECT_EQ(Rows(setup.events),
            (std::vector<std::string>{"1|Ann", "2|Bob", "259|Smith", "260|Smily", "4|Dee", "5|Eve"}));
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 6);
  // Logged only finds a message that is present; the exact size rules out further ones.
  ASSERT_EQ(setup.events.log.size(), 2u) << ::testing::PrintToString(setup.events.log);
  EXPECT_TRUE(Logged(setup.events, "Table dbo.People: page 14 of file sample.mdf is damaged (its compression "
                                   "information runs off the page); its rows are skipped."));
  EXPECT_TRUE(Logged(setup.events, "Table dbo.People: 1 damaged record skipped on page 15 of file sample.mdf, slot 1."));
  EXPECT_EQ(setup.events.progressEnds, 1);
}

TEST(CompressedDriver, CountingReadsNoCompressionInformation) {
  CompressedFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  // Two records each on pages 12 and 13, one on page 14 and two intact ones on page 15 make seven.
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_COUNT, 0);
  // Page 14's record counts; the damaged record of page 15 does not.
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 7);
  EXPECT_TRUE(setup.events.rows.empty());
}

TEST(CompressedDriver, AnchorValuesBelongToTheirPage) {
  CompressedFile file;
  rows_test::ToolOnFile setup(file.folder.Path() / "sample.mdf");
  // Page 13 fills both arrays before the damaged page 14 and the plain page 15 are read.
  setup.tool.RecoverTableRowsByIam2005(file.table, ROW_MODE_PREVIEW, 0);
  // The damaged page's information is not kept for a later page.
  EXPECT_TRUE(setup.tool.m_arrCompressionAnchor.empty());
  EXPECT_TRUE(setup.tool.m_arrCompressionDictionary.empty());
}

TEST(SparseDriver, RecordsWithoutNullBitmapAreCountedAndShown) {
  ScratchFolder folder;
  FileImage image(16);
  image.SetPage(10, BuildIamPage(kUnitId, 10, {{12, 1}}, {}));
  PageBuilder page(0x0101, kUnitId, 12);
  for (int32_t id : {1, 2}) {
    // A table of sparse columns only: status 0x20, the sparse vector as the one variable value.
    Bytes vector = LE(5, 2);
    PutLE(vector, 1, 2);
    PutLE(vector, 1, 2);
    // The value's end offset counts from the start of the vector: four two-byte words and a
    // four-byte int make 12.
    PutLE(vector, 12, 2);
    PutLE(vector, static_cast<uint32_t>(id), 4);
    Bytes record = {0x20, 0, 4, 0, 1, 0};
    // The end offset covers six bytes so far, these two and the vector: 20, with the high bit
    // marking a complex value, so 0x8014.
    PutLE(record, (8 + vector.size()) | 0x8000, 2);
    record.insert(record.end(), vector.begin(), vector.end());
    page.AddRecord(record);
  }
  image.SetPage(12, page);
  image.MarkAllocated(10);
  image.MarkAllocated(12);
  image.Write(folder.Path() / "db.mdf");
  StructTableInfo table;
  table.m_strDisplayName = u"dbo.Sparse";
  table.m_nObjectId = 78;
  table.m_bHasSparseColumns = 1;
  table.AddRowsetId().m_nRowsetId = kUnitId;
  table.m_arrIamPages.push_back({10 * 8192, 1});
  AddColumn(table, 1, sqltype::kInt, 4, 0).m_bSparse = 1;

  rows_test::ToolOnFile setup(folder.Path() / "db.mdf");
  setup.tool.RecoverTableRowsByIam2005(table, ROW_MODE_COUNT, 0);
  EXPECT_EQ(setup.app.m_nRecordCount.load(), 2);
  // Runs on the same tool after counting; exactly two rows show that counting delivered none.
  setup.tool.RecoverTableRowsByIam2005(table, ROW_MODE_PREVIEW, 0);
  ASSERT_EQ(setup.events.rows.size(), 2u);
  EXPECT_EQ(rows_test::Utf8(setup.events.rows[1][0]), "2");
  EXPECT_TRUE(setup.events.log.empty()) << ::testing::PrintToString(setup.events.log);
}

}  // namespace
