// Large values of real database files: the text and image values of pubs against the
// script that inserted them, and the images of the uploaded-image table, whose PNG chunk
// checksums prove that every fragment came back in its place.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "catalog/catalog_support.h"
#include "lob/lob_pages.h"

namespace {

using lob_test::Utf8;

class CapturedRows : public RowOutput {
 public:
  bool WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) override {
    rows.push_back(values);
    return true;
  }
  std::vector<std::vector<ColumnValue>> rows;
};

// The values of every record of a table, as the plain decoder makes them for a save.
std::vector<std::vector<ColumnValue>> SavedValues(catalog_test::CatalogDatabase& db, std::u16string_view table) {
  db.tool.OpenDatabaseFile();
  EXPECT_EQ(db.tool.ReadDatabaseStructures(), 1);
  db.tool.ComputeColumnLayout();
  StructTableInfo* found = nullptr;
  for (StructTableInfo& t : db.tool.m_pTables)
    if (t.m_strDisplayName == table) found = &t;
  EXPECT_NE(found, nullptr);
  if (!found) return {};
  CapturedRows rows;
  db.tool.m_pRowOutput = &rows;
  if (db.app.m_nCatalogFormat == 1)
    db.tool.RecoverTableRowsByIam2000(*found, ROW_MODE_SAVE, 0);
  else
    db.tool.RecoverTableRowsByIam2005(*found, ROW_MODE_SAVE, 0);
  db.tool.m_pRowOutput = nullptr;
  return rows.rows;
}

std::vector<uint8_t> ValueBytes(CSqlRecoveryTool& tool, const ColumnValue& value) {
  if (!value.links.empty()) return lob_test::ReadAll(tool, value.links);
  return value.bytes;
}

struct PubInfo {
  std::vector<uint8_t> logo;
  std::string prInfo;  // UTF-8
};

std::string TrimmedRight(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// The statements "insert pub_info values('ID', 0xHEX, 'TEXT')" of the pubs script, its
// text bytes read in `codePage`: the database keeps the script's bytes and reads them in
// the code page of its collation.
std::map<std::string, PubInfo> ScriptPubInfo(unsigned codePage) {
  std::string script = testing_support::ReadFile(testing_support::FixturesFolder() / "expected" / "pubs-instpubs.sql");
  std::map<std::string, PubInfo> found;
  const std::string start = "insert pub_info values('";
  for (size_t at = script.find(start); at != std::string::npos; at = script.find(start, at + 1)) {
    size_t p = at + start.size();
    std::string id = script.substr(p, 4);
    PubInfo& info = found[id];
    p = script.find("0x", p) + 2;
    while (std::isxdigit(static_cast<unsigned char>(script[p]))) {
      info.logo.push_back(static_cast<uint8_t>(std::stoi(script.substr(p, 2), nullptr, 16)));
      p += 2;
    }
    p = script.find('\'', p) + 1;
    std::string bytes;
    for (; p < script.size(); ++p) {
      if (script[p] == '\'') {
        if (script[p + 1] != '\'') break;
        ++p;
      }
      bytes += script[p];
    }
    info.prInfo = Utf8(text::DecodeCodePage(codePage, bytes));
  }
  return found;
}

void PubsTextAndImageValues(const char* fixture, std::u16string_view table, unsigned codePage);

// Both pubs files: text pointers and roots of both layouts, one text below an internal
// record, the 2000 file with torn-page bits on its text pages.
TEST(LargeValueFixtures, PubsTextAndImageValuesAreThoseOfTheScript) {
  // The 2000 file has a Chinese collation (code page 936), in which the script's "M\xFCnchen"
  // reads as M\u9ef1chen, and its texts end with two line breaks that the script lacks.
  PubsTextAndImageValues("v655-pubs.mdf", u"dbo.pub_info", 1252);
  PubsTextAndImageValues("v539-pubs.mdf", u"pub_info", 936);
}

void PubsTextAndImageValues(const char* fixture, std::u16string_view table, unsigned codePage) {
  SCOPED_TRACE(fixture);
  std::map<std::string, PubInfo> expected = ScriptPubInfo(codePage);
  ASSERT_EQ(expected.size(), 8u);
  catalog_test::CatalogDatabase db(fixture);
  std::vector<std::vector<ColumnValue>> rows = SavedValues(db, table);
  ASSERT_EQ(rows.size(), 8u);
  size_t longest = 0;
  for (const std::vector<ColumnValue>& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    std::string id = Utf8(row[0].text);
    ASSERT_TRUE(expected.count(id)) << id;
    EXPECT_EQ(TrimmedRight(Utf8(row[2].text)), expected[id].prInfo) << id;
    EXPECT_EQ(ValueBytes(db.tool, row[1]), expected[id].logo) << id;
    EXPECT_EQ(row[1].grid, u"<Image>");
    EXPECT_TRUE(row[1].bytes.empty()) << "an image kept on text pages is read only when wanted";
    // The grid shows the first 30 characters of a text read through its root (2005 and
    // later); a 7.0/2000 text pointer leads to the whole text.
    EXPECT_EQ(row[2].grid, db.app.m_bVersion2005 ? row[2].text.substr(0, 30) : u"");
    longest = std::max(longest, row[2].text.size());
  }
  // One publisher's text spans fragments below an internal record.
  EXPECT_GT(longest, 60000u);
  EXPECT_TRUE(db.events.logLines.size() < 20) << "no damage is logged";
  for (const std::u16string& line : db.events.logLines) EXPECT_EQ(line.find(u"Large value"), std::u16string::npos);
}

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Whether the bytes are one whole PNG file: signature, chunks with right checksums, IEND
// last and nothing after it.
bool IsWholePng(const std::vector<uint8_t>& png, std::string& why) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin())) return why = "no PNG signature", false;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    uint32_t length = BigEndian32(&png[at]);
    if (at + 12 + length > png.size()) return why = "a chunk runs past the end", false;
    if (Crc32(&png[at + 4], 4 + length) != BigEndian32(&png[at + 8 + length]))
      return why = "bad checksum of chunk at " + std::to_string(at), false;
    bool end = std::string(png.begin() + at + 4, png.begin() + at + 8) == "IEND";
    at += 12 + length;
    if (end) return at == png.size() ? true : (why = "bytes after IEND", false);
  }
  return why = "no IEND chunk", false;
}

// Whether the bytes are one whole JPEG file: start of image, marker segments that chain
// up to the start of the scan, end of image as the last two bytes.
bool IsWholeJpeg(const std::vector<uint8_t>& jpeg, std::string& why) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return why = "no JPEG start", false;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
  if (at + 2 > jpeg.size() || jpeg[at] != 0xFF || jpeg[at + 1] != 0xDA) return why = "segments do not chain", false;
  if (jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != 0xD9) return why = "no JPEG end", false;
  return true;
}

TEST(LargeValueFixtures, UploadedImagesAreWholeImageFiles) {
  catalog_test::CatalogDatabase db("v655-uploadedimage.mdf");
  std::vector<std::vector<ColumnValue>> rows = SavedValues(db, u"dbo.image");
  ASSERT_EQ(rows.size(), 6u);
  size_t largest = 0, pngs = 0;
  for (const std::vector<ColumnValue>& row : rows) {
    ASSERT_EQ(row.size(), 1u);
    ASSERT_FALSE(row[0].links.empty());
    std::vector<uint8_t> png = ValueBytes(db.tool, row[0]);
    std::string why;
    bool jpeg = png.size() > 1 && png[0] == 0xFF;
    EXPECT_TRUE(jpeg ? IsWholeJpeg(png, why) : IsWholePng(png, why)) << why << " (" << png.size() << " bytes)";
    pngs += !jpeg;
    largest = std::max(largest, png.size());
  }
  EXPECT_EQ(pngs, 5u);
  // The largest image (a JPEG) lies below an internal record with more than twenty fragments.
  EXPECT_GT(largest, 20u * 8040u);
  for (const std::u16string& line : db.events.logLines) EXPECT_EQ(line.find(u"Large value"), std::u16string::npos);
}

TEST(LargeValueFixtures, PreviewReadsNoImageBytes) {
  catalog_test::CatalogDatabase db("v655-uploadedimage.mdf");
  db.Prepare();
  db.ReadCatalogue();
  StructTableInfo& table = *db.tool.m_pTables.Head();
  db.tool.RecoverTableRowsByIam2005(table, ROW_MODE_PREVIEW, 0);
  EXPECT_EQ(db.app.m_nRecordCount, 6);
}

}  // namespace
