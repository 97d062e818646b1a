// The compression information of a page-compressed page: where the anchor record lies,
// what each anchor value and dictionary entry holds, and information running off its page.
#include <gtest/gtest.h>

#include "compressed/compressed_test_support.h"

namespace {

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

struct Tool {
  AppState app;
  CSqlRecoveryTool tool{app};
};

Page PageWithInfo(const Bytes& info) {
  PageBuilder builder(0x0101, 1, 20);
  builder.PutCompressionInfo(info);
  Page page;
  page.Assign(builder.Data(), 20 * 8192, 1);
  return page;
}

TEST(CompressionInfo, AnchorOnlyAndAnchorWithDictionary) {
  Bytes anchor = BuildCompressedRecord({CdValue::Short({0, 10, 200}), CdValue::Null(), CdValue::Short(Ascii("abc")),
                                        CdValue::Empty()});
  Tool onlyAnchor;
  Page first = PageWithInfo(BuildCompressionInfo(anchor, nullptr));
  // Header 2: the anchor record right after the dictionary offset, at page offset 101.
  EXPECT_EQ(first.U8(101), 0x01);
  EXPECT_EQ(onlyAnchor.tool.ReadCompressionInfo(first), 1);
  EXPECT_EQ(onlyAnchor.tool.m_arrCompressionAnchor, (std::vector<Bytes>{{0, 10, 200}, {}, Ascii("abc"), {}}));
  EXPECT_TRUE(onlyAnchor.tool.m_arrCompressionDictionary.empty());

  std::vector<Bytes> entries = {{0x87}, Ascii("xyz"), {}, {2, 0x81}};
  Tool withDictionary;
  Page second = PageWithInfo(BuildCompressionInfo(anchor, &entries));
  // Header 6: the anchor record at page offset 103.
  EXPECT_EQ(second.U8(103), 0x01);
  EXPECT_EQ(withDictionary.tool.ReadCompressionInfo(second), 1);
  EXPECT_EQ(withDictionary.tool.m_arrCompressionAnchor.size(), 4u);
  EXPECT_EQ(withDictionary.tool.m_arrCompressionDictionary, entries);
}

TEST(CompressionInfo, WideAnchorAndLongAnchorValues) {
  // 130 columns take a two-byte count and cluster bytes; the last value is a long one.
  std::vector<CdValue> columns(129, CdValue::Short({7}));
  columns.push_back(CdValue::Long(Bytes(300, 'a')));
  Tool t;
  Page page = PageWithInfo(BuildCompressionInfo(BuildCompressedRecord(columns), nullptr));
  EXPECT_EQ(t.tool.ReadCompressionInfo(page), 1);
  ASSERT_EQ(t.tool.m_arrCompressionAnchor.size(), 130u);
  EXPECT_EQ(t.tool.m_arrCompressionAnchor[128], Bytes{7});
  EXPECT_EQ(t.tool.m_arrCompressionAnchor[129], Bytes(300, 'a'));
}

TEST(CompressionInfo, OtherHeadersAndAnchorRecords) {
  std::vector<Bytes> entries = {{1, 2}};
  Bytes info = BuildCompressionInfo(BuildCompressedRecord({CdValue::Short({5})}), &entries);
  // Not an anchor record where it belongs: no anchor values, but the dictionary is read.
  Bytes otherAnchor = info;
  otherAnchor[7] = 0x30;
  Tool a;
  EXPECT_EQ(a.tool.ReadCompressionInfo(PageWithInfo(otherAnchor)), 1);
  EXPECT_TRUE(a.tool.m_arrCompressionAnchor.empty());
  EXPECT_EQ(a.tool.m_arrCompressionDictionary, entries);
  // A header other than 2 or 6: nothing is read.
  Bytes otherHeader = info;
  otherHeader[0] = 4;
  Tool b;
  EXPECT_EQ(b.tool.ReadCompressionInfo(PageWithInfo(otherHeader)), 1);
  EXPECT_TRUE(b.tool.m_arrCompressionAnchor.empty());
  EXPECT_TRUE(b.tool.m_arrCompressionDictionary.empty());
  // Header 6 whose dictionary word is 0: no dictionary.
  Bytes noDictionary = info;
  noDictionary[5] = noDictionary[6] = 0;
  Tool c;
  EXPECT_EQ(c.tool.ReadCompressionInfo(PageWithInfo(noDictionary)), 1);
  EXPECT_EQ(c.tool.m_arrCompressionAnchor.size(), 2u);
  EXPECT_TRUE(c.tool.m_arrCompressionDictionary.empty());
}

TEST(CompressionInfo, InformationRunningOffThePageIsRefused) {
  std::vector<Bytes> entries = {{1, 2}, {3}};
  Bytes good = BuildCompressionInfo(BuildCompressedRecord({CdValue::Short({5})}), &entries);
  size_t dictionary = good[3];
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a dictionary offset past the page", 3, {0xF0, 0x1F}},
      {"an entry count whose end offsets run off the page", dictionary, {0xFF, 0x7F}},
      {"an entry ending past the page", dictionary + 4, {0xFF, 0x1F}},
      {"end offsets that go backwards", dictionary + 4, {0x01, 0x00}},
      {"an anchor record whose column count runs off the page", 8, {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    Bytes info = good;
    std::copy(c.bytes.begin(), c.bytes.end(), info.begin() + static_cast<std::ptrdiff_t>(c.at));
    Tool t;
    t.tool.m_arrCompressionDictionary.push_back({9});
    EXPECT_EQ(t.tool.ReadCompressionInfo(PageWithInfo(info)), 0) << c.what;
    // Nothing half-read is left to rebuild values from.
    EXPECT_TRUE(t.tool.m_arrCompressionAnchor.empty()) << c.what;
    EXPECT_TRUE(t.tool.m_arrCompressionDictionary.empty()) << c.what;
  }
}

}  // namespace
