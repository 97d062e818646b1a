// The column-descriptor record layout: descriptors, clusters, short and long data, and
// records whose counts or lengths run off their page.
#include <gtest/gtest.h>

#include "compressed/compressed_test_support.h"
#include "engine/rows/compressed_record.h"

namespace {

using namespace testing_support;
using compressed_test::PageWith;

CompressedRecord Parse(const Page& page, size_t at) {
  CompressedRecord record;
  EXPECT_TRUE(ReadCompressedRecord(page, at, record));
  return record;
}

TEST(CompressedRecord, ShortValuesEmptyAndTheLastHighNibble) {
  // Header 0x01, three columns, descriptor bytes 0x32 and 0x01: D = 2, C = 0.
  std::vector<uint16_t> at;
  Page page = PageWith({{0x01, 0x03, 0x32, 0x01, 0xAA, 0xBB, 0xCC}}, &at);
  CompressedRecord r = Parse(page, at[0]);
  ASSERT_EQ(r.descriptors, (std::vector<uint8_t>{2, 3, 1, 0}));
  EXPECT_EQ(r.offsets, (std::vector<int64_t>{at[0] + 4, at[0] + 5, at[0] + 7, -1}));
  EXPECT_EQ(r.lengths, (std::vector<int64_t>{1, 2, 0, -1}));
  EXPECT_EQ(r.flags, (std::vector<uint16_t>{0, 0, 0, 0xFFFF}));
  EXPECT_TRUE(r.fitsPage);
}

TEST(CompressedRecord, OneLongValue) {
  // 21 01 0A, the long-data header, the count 01 00, the entry 0A 00, ten bytes.
  std::vector<uint8_t> bytes = {0x21, 0x01, 0x0A, 0x00, 0x01, 0x00, 0x0A, 0x00};
  bytes.insert(bytes.end(), 10, 0x55);
  std::vector<uint16_t> at;
  Page page = PageWith({bytes}, &at);
  CompressedRecord r = Parse(page, at[0]);
  EXPECT_EQ(r.offsets[0], at[0] + 8);
  EXPECT_EQ(r.lengths[0], 10);
  EXPECT_TRUE(r.fitsPage);
}

TEST(CompressedRecord, ColumnCountsAndClusters) {
  struct Case {
    size_t columns;
    size_t countBytes;
    size_t clusters;
  } cases[] = {{5, 1, 0}, {30, 1, 0}, {31, 1, 1}, {60, 1, 1}, {61, 1, 2}, {127, 1, 4}, {128, 2, 4}};
  for (const Case& c : cases) {
    // Every column a one-byte short value, one long value at the end.
    std::vector<CdValue> columns;
    for (size_t i = 0; i + 1 < c.columns; ++i) columns.push_back(CdValue::Short({static_cast<uint8_t>(i)}));
    columns.push_back(CdValue::Long({9, 9, 9, 9, 9, 9, 9, 9, 9}));
    std::vector<uint8_t> bytes = BuildCompressedRecord(columns);
    std::vector<uint16_t> at;
    Page page = PageWith({bytes}, &at);
    CompressedRecord r = Parse(page, at[0]);
    size_t descriptorBytes = (c.columns + 1) / 2;
    size_t shortStart = at[0] + 1 + c.countBytes + descriptorBytes + c.clusters;
    EXPECT_EQ(r.columnCount, c.columns);
    EXPECT_EQ(r.descriptors.size(), 2 * descriptorBytes) << c.columns;
    EXPECT_EQ(r.offsets[0], static_cast<int64_t>(shortStart)) << c.columns;
    // The long value follows the short data, its header, count, entry and cluster bytes.
    size_t longStart = shortStart + (c.columns - 1) + 3 + 2 + c.clusters;
    EXPECT_EQ(r.offsets[c.columns - 1], static_cast<int64_t>(longStart)) << c.columns;
    EXPECT_EQ(r.lengths[c.columns - 1], 9) << c.columns;
    EXPECT_TRUE(r.fitsPage) << c.columns;
  }
  // 127 columns take one count byte 0x7F, 128 the bytes 0x80 0x80.
  EXPECT_EQ(BuildCompressedRecord(std::vector<CdValue>(127, CdValue::Null()))[1], 0x7F);
  std::vector<uint8_t> wide = BuildCompressedRecord(std::vector<CdValue>(128, CdValue::Null()));
  EXPECT_EQ(wide[1], 0x80);
  EXPECT_EQ(wide[2], 0x80);
}

TEST(CompressedRecord, SymbolsBitsAndLongValueFlags) {
  std::vector<uint8_t> bytes = BuildCompressedRecord({CdValue::Symbol(4), CdValue::Symbol(7), CdValue::Short({1, 2}),
                                                      CdValue::BitOne(), CdValue::Descriptor(13)});
  std::vector<uint16_t> at;
  Page page = PageWith({bytes}, &at);
  CompressedRecord r = Parse(page, at[0]);
  int64_t shortStart = at[0] + 2 + 3;
  EXPECT_EQ(r.offsets[0], shortStart);
  EXPECT_EQ(r.lengths[0], PAGE_SYMBOL_MARKER);
  // A short value after two symbols starts two bytes on.
  EXPECT_EQ(r.offsets[2], shortStart + 2);
  EXPECT_EQ(r.lengths[3], kBitOneLength);
  EXPECT_EQ(r.lengths[4], -1);
  EXPECT_EQ(r.flags[4], 0xFFFF);

  // End offsets 0x0010 and 0x0025; 0x8010 marks a complex value; bit 12 of 0x1005 belongs
  // to the end offset and to the flags.
  std::vector<uint8_t> longs = {0x21, 0x02, 0xAA, 0x01, 0x02, 0x00, 0x10, 0x00, 0x25, 0x00};
  longs.insert(longs.end(), 0x25, 0x33);
  std::vector<uint8_t> flagged = {0x21, 0x02, 0xAA, 0x01, 0x02, 0x00, 0x10, 0x80, 0x05, 0x10};
  flagged.insert(flagged.end(), 0x1005, 0x44);
  std::vector<uint16_t> at2;
  Page page2 = PageWith({longs, flagged}, &at2);
  CompressedRecord l = Parse(page2, at2[0]);
  EXPECT_EQ(l.lengths, (std::vector<int64_t>{16, 21}));
  EXPECT_EQ(l.offsets[1] - l.offsets[0], 16);
  CompressedRecord f = Parse(page2, at2[1]);
  EXPECT_EQ(f.flags, (std::vector<uint16_t>{8, 1}));
  EXPECT_EQ(f.lengths[0], 16);
  EXPECT_EQ(f.lengths[1], 0x1005 - 16);
  EXPECT_TRUE(f.fitsPage);
}

TEST(CompressedRecord, OtherRecordKindsAreNotParsed) {
  std::vector<uint16_t> at;
  Page page = PageWith({{0x03, 0x01, 0x02, 0x05}, {0x30, 0, 8, 0}}, &at);
  CompressedRecord r;
  EXPECT_FALSE(ReadCompressedRecord(page, at[0], r));
  EXPECT_FALSE(ReadCompressedRecord(page, at[1], r));
  // They are not damage either: the decoder skips them.
  EXPECT_TRUE(CompressedRecordFitsPage(page, at[0]));
}

TEST(CompressedRecord, CountsAndLengthsRunningOffThePage) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t at;  // page offset of the record
  } cases[] = {
      {"a two-byte column count whose descriptors run off the page", {0x01, 0xFF, 0xFF, 0x22}, 8000},
      {"short values past the end of the page", BuildCompressedRecord(std::vector<CdValue>(16, CdValue::Short({1, 2, 3, 4, 5, 6, 7, 8}))), 8100},
      {"a long-data entry count running off the page", {0x21, 0x01, 0x0A, 0x01, 0xFF, 0x7F, 0x04, 0x00}, 200},
      {"a long value ending past the page", {0x21, 0x01, 0x0A, 0x01, 0x01, 0x00, 0xF0, 0x1F, 1, 2}, 200},
      {"long end offsets that go backwards", {0x21, 0x02, 0xAA, 0x01, 0x02, 0x00, 0x10, 0x00, 0x08, 0x00}, 200},
      {"more long values than entries", {0x21, 0x02, 0xAA, 0x01, 0x01, 0x00, 0x02, 0x00, 7, 7, 7, 7}, 200},
  };
  for (const Case& c : cases) {
    PageBuilder builder(0x0101, 1, 20);
    std::memcpy(builder.Data() + c.at, c.bytes.data(), std::min(c.bytes.size(), kTestPageSize - c.at));
    builder.SetSlot(0, static_cast<uint16_t>(c.at));
    Page page;
    page.Assign(builder.Data(), 20 * 8192, 1);
    CompressedRecord r;
    EXPECT_TRUE(ReadCompressedRecord(page, c.at, r)) << c.what;
    EXPECT_FALSE(r.fitsPage) << c.what;
    EXPECT_FALSE(CompressedRecordFitsPage(page, c.at)) << c.what;
  }
}

}  // namespace
