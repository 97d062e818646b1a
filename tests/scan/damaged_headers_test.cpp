// One flipped byte in the header of a system table's page costs no table: the page is
// found through the table's IAM page, read when its records are the table's rows, and
// logged with its file and page either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/damage_tool.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProbe;
using testing_support::DamageTool;
using testing_support::RunDamageTool;
using testing_support::ScratchFolder;

// A copy of `source` with one byte of one page set, made by the shared damage tool.
bool SetByte(const fs::path& source, const fs::path& target, int page, int offset, int value) {
  // The numbers travel as decimal text, so page 161, offset 1, value 0x05 reaches the tool as
  // "161", "1", "5".
  return RunDamageTool("set-byte", {source.string(), target.string(), std::to_string(page), std::to_string(offset),
                                    std::to_string(value)});
}

// One case of damage. In both tables below each case starts from the untouched fixture, so the
// damage of two cases never adds up.
struct Flip {
  const char* fixture;
  int page;    // a data page of the system table
  int offset;  // 1: the page type; 24: the header's object id
  // The byte's new value, not a mask: 0x05 at offset 1 makes the header say page type 5.
  int value;
  const char* table;
};

// The rows the probe prints for the undamaged fixture are the yardstick; the damaged copy must
// print exactly the same text.
TEST(DamagedHeaders, EveryTableKeepsEveryRowAndTheDamageIsLogged) {
  // Without the tool no damaged copy can be made, so the test counts as skipped and not as failed.
  if (!fs::exists(DamageTool())) GTEST_SKIP() << "no damage tool at " << DamageTool();
  const Flip flips[] = {
      {"v706-musicstore.mdf", 161, 1, 0x05, "objects"},
      {"v706-musicstore.mdf", 161, 24, 53, "objects"},
      {"v661-bookshop.mdf", 116, 1, 0x05, "objects (its only page)"},
      {"v661-bookshop.mdf", 116, 24, 53, "objects (its only page)"},
      {"v611-renthouse.mdf", 40, 24, 53, "column definitions"},
      {"v706-musicstore.mdf", 14, 1, 0x05, "column definitions"},
      {"v706-musicstore.mdf", 14, 24, 53, "column definitions"},
      {"v706-musicstore.mdf", 17, 1, 0x05, "rowsets"},
      {"v706-musicstore.mdf", 17, 24, 53, "rowsets"},
      {"v706-musicstore.mdf", 20, 1, 0x05, "allocation units"},
      {"v706-musicstore.mdf", 20, 24, 53, "allocation units"},
      {"v539-pubs.mdf", 8, 1, 0x05, "objects, 2000 (its only page)"},
      {"v539-pubs.mdf", 8, 24, 53, "objects, 2000 (its only page)"},
      {"v539-pubs.mdf", 16, 1, 0x05, "columns, 2000"},
      {"v539-pubs.mdf", 45, 24, 53, "columns, 2000"},
      {"v539-pubs.mdf", 24, 1, 0x05, "indexes and allocation, 2000"},
      {"v539-pubs.mdf", 85, 24, 53, "indexes and allocation, 2000"},
  };
  ScratchFolder folder;
  // The baseline is kept while the next case has the same fixture, so cases of one fixture belong
  // side by side. The 17 cases above need five baseline runs, because v706-musicstore.mdf comes up
  // in two separate groups.
  std::string lastFixture;
  std::string expected;
  for (const Flip& flip : flips) {
    SCOPED_TRACE(testing::Message() << flip.fixture << " page " << flip.page << " byte " << flip.offset << " ("
                                    << flip.table << ")");
    if (lastFixture != flip.fixture) {
      lastFixture = flip.fixture;
      int exitCode = -1;
      expected = RunProbe({"rows", testing_support::Fixture(flip.fixture).string()}, &exitCode);
      // Stops the whole test: output of a failed run would be no measure for the cases that
      // follow.
      ASSERT_EQ(exitCode, 0);
    }
    // Each case overwrites this one file, and the log lines checked below contain its name.
    fs::path damaged = folder.Path() / "damaged.mdf";
    // Must stop here on failure, or the probe would read the copy the previous case left under the
    // same name.
    ASSERT_TRUE(SetByte(testing_support::Fixture(flip.fixture), damaged, flip.page, flip.offset, flip.value));
    int exitCode = -1;
    std::string log;
    std::string rows = RunProbe({"rows", damaged.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(rows, expected);
    // The text ends before the type and ids, which differ from case to case. " of file" after the
    // number keeps page 16 from matching page 161.
    EXPECT_NE(log.find("Page " + std::to_string(flip.page) + " of file damaged.mdf: its header"), std::string::npos)
        << log;
    EXPECT_NE(log.find("its rows are read."), std::string::npos) << log;
  }
}

// Both runs of a case use the same mode, so the damaged byte is all that differs between them.
TEST(DamagedHeaders, AUserTablePageWithADamagedHeaderIsReadByTheAdvancedScan) {
  if (!fs::exists(DamageTool())) GTEST_SKIP() << "no damage tool at " << DamageTool();
  const Flip flips[] = {
      {"v655-pubs.mdf", 194, 1, 0x05, "roysched"},
      {"v655-pubs.mdf", 194, 24, 53, "roysched"},
      {"v655-pubs.mdf", 90, 1, 0x05, "authors"},
      {"v539-pubs.mdf", 109, 1, 0x05, "roysched, 2000"},
      {"v539-pubs.mdf", 109, 24, 53, "roysched, 2000"},
  };
  ScratchFolder folder;
  for (const Flip& flip : flips) {
    for (const char* mode : {"--advanced"}) {
      SCOPED_TRACE(testing::Message() << flip.fixture << " page " << flip.page << " byte " << flip.offset << " "
                                      << mode);
      std::vector<std::string> args = {"rows", testing_support::Fixture(flip.fixture).string()};
      // An empty mode string would stand for a run without a flag.
      if (*mode) args.push_back(mode);
      std::string expected = RunProbe(args);
      fs::path damaged = folder.Path() / "damaged.mdf";
      ASSERT_TRUE(SetByte(testing_support::Fixture(flip.fixture), damaged, flip.page, flip.offset, flip.value));
      // Only the path is exchanged; the command and the mode stay as in the baseline run.
      args[1] = damaged.string();
      int exitCode = -1;
      std::string log;
      // This call also fills exitCode and log, so the checks on them have to come after it.
      EXPECT_EQ(RunProbe(args, &exitCode, &log), expected);
      EXPECT_EQ(exitCode, 0);
      EXPECT_NE(log.find(": page " + std::to_string(flip.page) + " of file damaged.mdf has a damaged header"),
                std::string::npos)
          << log;
    }
  }
}

TEST(DamagedHeaders, APageWhoseRecordsAreNotRowsIsSkippedAndSaysWhatWasExpected) {
  if (!fs::exists(DamageTool())) GTEST_SKIP() << "no damage tool at " << DamageTool();
  ScratchFolder folder;
  // Page 161 holds object rows from offset 96 (the user tables' among them); its type is
  // damaged and its first record made an index record: the page is not taken for rows.
  fs::path once = folder.Path() / "once.mdf";
  // The tool sets one byte per call, so the second change is made on a copy of the first.
  fs::path twice = folder.Path() / "twice.mdf";
  ASSERT_TRUE(SetByte(testing_support::Fixture("v706-musicstore.mdf"), once, 161, 1, 0x05));
  ASSERT_TRUE(SetByte(once, twice, 161, 96, 0x06));
  std::string log;
  RunProbe({"catalog", twice.string()}, nullptr, &log);
  // The header still gives object id 34, as the allocation map does, so the changed type alone is
  // the disagreement. The text stops before the expected offset, which is left open.
  EXPECT_NE(log.find("Page 161 of file twice.mdf: its header (page type 5, object id 34, index id 1) disagrees with "
                     "the allocation map, which gives it to system object 34; its records are not that table's rows "
                     "(expected rows whose fixed part ends at"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the page is skipped."), std::string::npos);
}

TEST(DamagedHeaders, ATableLeftWithoutColumnsIsLoggedWithThePagesSearched) {
  if (!fs::exists(DamageTool())) GTEST_SKIP() << "no damage tool at " << DamageTool();
  ScratchFolder folder;
  // The only column-definitions page of both tables, its type and first record damaged.
  fs::path once = folder.Path() / "once.mdf";
  fs::path twice = folder.Path() / "twice.mdf";
  ASSERT_TRUE(SetByte(testing_support::Fixture("v611-renthouse.mdf"), once, 40, 1, 0x05));
  // With the type alone damaged the records could still be recognised as rows; changing the first
  // record as well takes that away.
  ASSERT_TRUE(SetByte(once, twice, 40, 96, 0x06));
  std::string log;
  RunProbe({"rows", twice.string()}, nullptr, &log);
  EXPECT_NE(log.find("Page 40 of file twice.mdf: its header (page type 5, object id 41, index id 1) disagrees"),
            std::string::npos)
      << log;
  // Both tables must be named, but their object ids are left open.
  for (const char* table : {"dbo.Renter", "dbo.RentRecord"})
    EXPECT_NE(log.find(std::string("Table ") + table + " (object id "), std::string::npos) << table;
  // The list of pages is checked by its beginning here and its end below, so pages in between may
  // vary.
  EXPECT_NE(log.find("): no column definitions were found for it on page 14 of twice.mdf, page 53 of twice.mdf"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("page 113 of twice.mdf; its rows cannot be read."), std::string::npos);
}

}  // namespace
