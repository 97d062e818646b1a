// One lost catalogue page costs only what it held: with one page of the objects,
// allocation-unit or rowsets table (2005 and later) or of sysobjects or sysindexes
// (7.0/2000) zeroed, every table whose own pages are intact keeps every row, found again
// from what the other catalogue tables and the pages themselves say, and the log says how.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/probe_rows.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr size_t kPage = 8192;

void ZeroPage(const fs::path& file, size_t page) {
  std::string bytes = ReadFile(file);
  ASSERT_GE(bytes.size(), (page + 1) * kPage);
  std::fill(bytes.begin() + static_cast<long>(page * kPage), bytes.begin() + static_cast<long>((page + 1) * kPage), '\0');
  WriteFile(file, bytes);
}

// A table's rows as the probe prints them, its name aside: a table whose object row was
// lost comes back under another name.
std::vector<std::string> Content(const ProbeTable& table) {
  std::vector<std::string> content = {std::to_string(table.count)};
  std::string columns;
  for (const std::string& column : table.columns) columns += column + "\t";
  content.push_back(columns);
  for (const std::vector<std::string>& row : table.rows) {
    std::string line;
    for (const std::string& field : row) line += field + "\t";
    content.push_back(line);
  }
  return content;
}

TEST(LostCataloguePage, EveryTableWhosePagesAreIntactKeepsEveryRow) {
  struct Case {
    const char* fixture;
    size_t page;
    const char* table;  // the catalogue table the page belongs to
    const char* said;   // what the log says of the tables it held
  };
  const Case cases[] = {
      {"v706-musicstore.mdf", 161, "objects", "so it is listed under this made-up name."},
      {"v706-musicstore.mdf", 143, "allocation units", "no allocation-unit row was found for its rowset"},
      {"v706-musicstore.mdf", 227, "rowsets", "its rowset was taken from its index row"},
      {"v655-pubs.mdf", 77, "objects", "so it is listed under this made-up name."},
      {"v655-pubs.mdf", 130, "allocation units", "no allocation-unit row was found for its rowset"},
      {"v655-pubs.mdf", 18, "rowsets", "its rowset was taken from its index row"},
      {"v852-school-from706.mdf", 143, "allocation units", "no allocation-unit row was found for its rowset"},
      {"v611-renthouse.mdf", 20, "allocation units", "no allocation-unit row was found for its rowset"},
      {"v611-pubs-from539.mdf", 20, "allocation units, tables made on 2000", "no allocation-unit row was found"},
      {"v539-pubs.mdf", 8, "sysobjects (its only page)", "so it is listed under this made-up name."},
      {"v539-pubs.mdf", 85, "sysindexes", "no index row names its first IAM page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " page " << c.page << " (" << c.table << ")");
    ScratchFolder folder;
    fs::path intact = folder.CopyFixture(c.fixture, "intact.mdf");
    fs::path damaged = folder.CopyFixture(c.fixture, "damaged.mdf");
    ZeroPage(damaged, c.page);
    int exitCode = -1;
    std::string log;
    std::map<std::string, ProbeTable> expected = ParseProbeRows(RunProbe({"rows", intact.string()}, &exitCode, &log));
    ASSERT_EQ(exitCode, 0);
    // The intact file has nothing to find again.
    EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
    EXPECT_EQ(log.find("made-up"), std::string::npos) << log;
    std::map<std::string, ProbeTable> found = ParseProbeRows(RunProbe({"rows", damaged.string()}, &exitCode, &log));
    EXPECT_EQ(exitCode, 0) << log;
    std::vector<std::vector<std::string>> contents;
    for (const auto& [name, table] : found) contents.push_back(Content(table));
    for (const auto& [name, table] : expected)
      EXPECT_NE(std::find(contents.begin(), contents.end(), Content(table)), contents.end()) << name << "\n" << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
  }
}

// A record of the objects table overwritten is said with its file, page and slot; the
// other records of the page are read.
TEST(LostCataloguePage, AnUnreadableObjectRecordIsLoggedWithFilePageAndSlot) {
  ScratchFolder folder;
  fs::path damaged = folder.CopyFixture("v611-renthouse.mdf", "damaged.mdf");
  std::string bytes = ReadFile(damaged);
  // Page 116 holds the tables' object rows; 64 bytes over the record of slot 3.
  size_t page = 116 * kPage;
  size_t slot = 3;
  size_t record = static_cast<uint8_t>(bytes[page + kPage - 2 - 2 * slot]) |
                  (static_cast<uint8_t>(bytes[page + kPage - 1 - 2 * slot]) << 8);
  ASSERT_GE(record, 96u);
  for (size_t i = 0; i < 64; ++i) bytes[page + record + i] = static_cast<char>(0xFF);
  WriteFile(damaged, bytes);
  int exitCode = -1;
  std::string log;
  RunProbe({"catalog", damaged.string()}, &exitCode, &log);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(log.find("Catalogue record in slot 3 of page 116 of file damaged.mdf cannot be read (its status is not "
                     "that of a data record); it is skipped."),
            std::string::npos)
      << log;
}

}  // namespace
