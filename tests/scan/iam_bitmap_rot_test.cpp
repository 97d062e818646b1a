// Bit rot in the extent bitmap of a table's IAM page adds no rows: the extents it maps in
// error hold other objects' pages and the file's own structures, and a mixed extent whose
// pages the IAM also names one by one is read once. Both scan modes read the rows of the
// intact file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProbe;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

constexpr size_t kPage = 8192;
constexpr uint16_t kIamBitmapRecordEnd = 7992;  // the bitmap record's fixed part ends at 7992

uint16_t U16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// Sets `count` bytes at the start of the extent bitmap of the IAM page `iamPage` to 0xFF.
// False when the page has no bitmap record.
bool RotBitmap(const fs::path& file, size_t iamPage, size_t count) {
  std::string bytes = ReadFile(file);
  size_t page = iamPage * kPage;
  if (bytes.size() < page + kPage) return false;
  uint16_t slots = U16(bytes, page + 22);
  for (uint16_t slot = 0; slot < slots; ++slot) {
    uint16_t record = U16(bytes, page + kPage - 2 - 2 * slot);
    if (record < 96 || record + 4 + count > kPage || U16(bytes, page + record + 2) != kIamBitmapRecordEnd) continue;
    for (size_t i = 0; i < count; ++i) bytes[page + record + 4 + i] = static_cast<char>(0xFF);
    WriteFile(file, bytes);
    return true;
  }
  return false;
}

TEST(IamBitmapRot, AddsNoRowsInEitherScanMode) {
  struct Case {
    const char* fixture;
    size_t iamPage;  // the first IAM page of one table (probe catalog: "iam 1:N")
    const char* table;
  };
  const Case cases[] = {
      {"v611-renthouse.mdf", 78, "dbo.RentRecord"},
      {"v655-pubs.mdf", 93, "dbo.authors"},
      {"v706-musicstore.mdf", 270, "dbo.Albums"},
      {"v539-pubs.mdf", 172, "titleauthor"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    fs::path intact = folder.CopyFixture(c.fixture, "intact.mdf");
    fs::path rotten = folder.CopyFixture(c.fixture, "rotten.mdf");
    ASSERT_TRUE(RotBitmap(rotten, c.iamPage, 64)) << c.fixture;
    for (const char* mode : {"", "--advanced"}) {
      SCOPED_TRACE(testing::Message() << c.fixture << " " << c.table << " " << mode);
      std::vector<std::string> args = {"rows", intact.string()};
      if (*mode) args.push_back(mode);
      int exitCode = -1;
      std::string expected = RunProbe(args, &exitCode);
      ASSERT_EQ(exitCode, 0);
      args[1] = rotten.string();
      std::string log;
      EXPECT_EQ(RunProbe(args, &exitCode, &log), expected);
      EXPECT_EQ(exitCode, 0);
      // The pages it maps in error are said, and none is read as the table's.
      EXPECT_NE(log.find("Table " + std::string(c.table) + ": page "), std::string::npos) << log;
      EXPECT_EQ(log.find("has a damaged header"), std::string::npos) << log;
    }
  }
}

}  // namespace
