#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace {

std::string U8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

const std::string k2To64 = "18446744073709551616";
const std::string k2To96 = "79228162514264337593543950336";

void Put16(std::vector<uint8_t>& page, size_t at, uint16_t v) {
  page[at] = static_cast<uint8_t>(v);
  page[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A data page with one catalogue row at `rowOffset`.
std::vector<uint8_t> DataPage(size_t rowOffset, uint16_t flags) {
  std::vector<uint8_t> page(kPageSize, 0);
  Put16(page, kHeaderTypeWord, kDataPageWord);
  Put16(page, kHeaderFlags, flags);
  Put16(page, kHeaderSlotCount, 1);
  Put16(page, kPageSize - 2, static_cast<uint16_t>(rowOffset));
  page[rowOffset] = 0x30;  // status: null bitmap and variable columns
  Put16(page, rowOffset + 2, 80);
  return page;
}

StructTableInfo TableWithColumn(uint8_t precision, uint8_t scale) {
  StructTableInfo table;
  StructColumnInfo& column = table.InsertColumn(1);
  column.m_nPrecision = precision;
  column.m_nScale = scale;
  return table;
}

TEST(StoredColumnValue, DecodesTheStoredValue) {
  struct Case {
    std::vector<uint8_t> bytes;  // sign byte and magnitude
    uint8_t precision, scale;
    std::string text;
  } cases[] = {
      {{1, 1, 0, 0, 0}, 10, 0, "0000000001"},
      {{0, 1, 0, 0, 0}, 10, 0, "-0000000001"},
      {{2, 1, 0, 0, 0}, 10, 0, "-0000000001"},
      {{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 20, 0, "18446744073709551615"},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 38, 0, std::string(18, '0') + k2To64},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 38, 0, std::string(9, '0') + k2To96},
      {{1, 1, 0, 0, 0, 0, 0, 0, 0}, 18, 0, "000000000000000001"},
      {{1, 123, 0, 0, 0}, 5, 2, "00001.23"},
      {{0, 123, 0, 0, 0}, 5, 2, "-00001.23"},
      {{1, 5, 0, 0, 0}, 3, 2, "000.05"},
      {{1, 5, 0, 0, 0}, 0, 0, "5"},
      {{1, 7, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 4, 0, "0007"},  // length 11: magnitude bytes 1 to 8 only
      {{1, 0x39, 0x30}, 6, 1, "001234.5"},               // length 3
  };
  AppState app;
  CSqlRecoveryTool tool(app);
  for (const Case& c : cases) {
    std::vector<uint8_t> image = DataPage(200, 0);
    std::memcpy(&image[230], c.bytes.data(), c.bytes.size());
    Page page;
    page.Assign(image.data(), 0, 1);
    StructTableInfo table = TableWithColumn(c.precision, c.scale);
    EXPECT_EQ(U8(tool.ReadStoredColumnValue(static_cast<uint8_t>(c.bytes.size()), table, CatalogueRow(page, 200), 30)), c.text)
        << c.text;
  }
}

// A decimal(38, 0) identity column row: increment 1 and seed -(10^38 - 1), the seed
// running across the end of the page's third sector, where torn-page protection wrote
// other low bits into the page and kept the real ones in the header.
constexpr size_t kRowOffset = 1477;
constexpr size_t kIdentityData = 4;  // row offset of the identity data
constexpr size_t kIncrementLength = kIdentityData + 20, kIncrement = kIdentityData + 23;
constexpr size_t kSeedLength = kIdentityData + 40, kSeed = kIdentityData + 43;
constexpr size_t kTornByte = 1535;  // last byte of sector 2, inside the seed

std::vector<uint8_t> IdentityRowPage(uint16_t flags) {
  std::vector<uint8_t> page = DataPage(kRowOffset, flags);
  const uint8_t increment[17] = {1, 1};
  const uint8_t seed[17] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x22, 0x8A, 0x09, 0x7A, 0xC4, 0x86, 0x5A, 0xA8, 0x4C, 0x3B, 0x4B};
  page[kRowOffset + kIncrementLength] = 17;
  std::memcpy(&page[kRowOffset + kIncrement], increment, 17);
  page[kRowOffset + kSeedLength] = 17;
  std::memcpy(&page[kRowOffset + kSeed], seed, 17);
  EXPECT_EQ(kRowOffset + kSeed + 11, kTornByte);
  EXPECT_EQ(page[kTornByte], 0x86);
  // As torn-page protection writes a page: the low two bits of every sector's last byte
  // go into the header's torn bits (two bits per sector) and the page holds a flip pattern
  // there instead. The seed's byte at the end of sector 2 is thus written as 0x85.
  uint8_t torn[4] = {};
  for (size_t sector = 1; sector < kPageSize / kSectorSize; ++sector) {
    uint8_t& last = page[sector * kSectorSize + kSectorSize - 1];
    torn[sector / 4] |= static_cast<uint8_t>((last & 3) << (2 * (sector % 4)));
    last = static_cast<uint8_t>((last & 0xFC) | 1);
  }
  std::memcpy(&page[kHeaderTornBits], torn, 4);
  EXPECT_EQ(page[kTornByte], 0x85);
  return page;
}

const std::string kSeedText = "-" + std::string(38, '9');
const std::string kTornSeedText = "-99999999999998791074180385370825293823";  // 2^80 too small

TEST(StoredColumnValue, IdentityValuesOfACatalogueRow) {
  struct Case {
    const char* what;
    uint16_t flags;
    std::string seed;
  } cases[] = {
      {"torn-page protected page: the sector end is put back", kPageFlagTornBits, kSeedText},
      {"page without torn bits: the bytes as stored", 0, kTornSeedText},
      {"checksum page: the bytes as stored", kPageFlagChecksum, kTornSeedText},
  };
  AppState app;
  CSqlRecoveryTool tool(app);
  for (const Case& c : cases) {
    std::vector<uint8_t> image = IdentityRowPage(c.flags);
    Page page;
    page.Assign(image.data(), 8192, 1);
    CatalogueRow row(page, page.SlotOffsets().at(0));
    StructTableInfo table = TableWithColumn(38, 0);
    EXPECT_EQ(U8(tool.ReadStoredColumnValue(row.U8(kIncrementLength), table, row, kIncrement)),
              std::string(37, '0') + "1")
        << c.what;
    EXPECT_EQ(U8(tool.ReadStoredColumnValue(row.U8(kSeedLength), table, row, kSeed)), c.seed) << c.what;
  }
}

TEST(StoredColumnValue, ByFileIdAndOffset) {
  testing_support::ScratchFolder scratch;
  std::vector<uint8_t> file(2 * kPageSize, 0);
  std::vector<uint8_t> image = IdentityRowPage(kPageFlagTornBits);
  std::memcpy(&file[kPageSize], image.data(), kPageSize);
  auto path = scratch.Path() / "identity.mdf";
  testing_support::WriteFile(path, std::string(file.begin(), file.end()));

  AppState app;
  StructNDFFile entry;
  entry.m_nFileId = 1;
  entry.m_strPath = text::Utf8ToUtf16(path.string());
  app.m_arrNdfFiles.push_back(entry);
  CSqlRecoveryTool tool(app);
  StructTableInfo table = TableWithColumn(38, 0);
  const int64_t seedAt = static_cast<int64_t>(kPageSize + kRowOffset + kSeed);
  EXPECT_EQ(U8(tool.ReadStoredColumnValue(17, table, seedAt, 1)), kSeedText);
  EXPECT_EQ(tool.ReadStoredColumnValue(17, table, seedAt, 2), u"");  // no file has id 2
  EXPECT_EQ(tool.ReadStoredColumnValue(0, table, seedAt, 1), u"");
  EXPECT_EQ(tool.ReadStoredColumnValue(17, table, 10 * kPageSize, 1), u"");  // past the file's end
}

}  // namespace
