// A database file already cut short when it is opened: copies of real files of both
// layouts that end at a page boundary, losing pages of user tables and, in one case, of
// the catalogue. What is missing is said when the file is opened and again for each table
// whose pages lie beyond the end; rows, export and save fail, claiming only what they read.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "worker/save_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProbe;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

constexpr size_t kPage = 8192;

struct Case {
  const char* fixture;
  size_t keptPages;
  const char* table;      // a table whose pages lie beyond the end
  const char* line;       // its line, after "Table "
  const char* missing;    // what the opening line says is missing
  const char* wholeTable; // a table whose pages all lie before the end, as in the whole file
};

const Case kCases[] = {
    // 2008: sales and the tables after it lost their pages.
    {"v655-pubs.mdf", 180, "dbo.sales", "dbo.sales: page 193 of file cut.mdf lies beyond the end of the file (1474560 bytes)",
     "884736 bytes (108 pages)", "dbo.authors"},
    // 2000: the size is recorded in the same field of the header, behind torn-page bits.
    {"v539-pubs.mdf", 140, "titles", "titles: page 206 of file cut.mdf lies beyond the end of the file (1146880 bytes)",
     "688128 bytes (84 pages)", "roysched"},
    // 2012: the catalogue's own pages are cut away too (rowset rows of two tables).
    {"v706-musicstore.mdf", 196, "dbo.Albums",
     "dbo.Albums: page 270 of file cut.mdf lies beyond the end of the file (1605632 bytes)",
     "1605632 bytes (196 pages)", nullptr},
};

fs::path CutCopy(ScratchFolder& folder, const Case& c, const std::string& sub) {
  fs::path path = folder.Path() / sub / "cut.mdf";
  fs::create_directories(path.parent_path());
  WriteFile(path, ReadFile(testing_support::Fixture(c.fixture)).substr(0, c.keptPages * kPage));
  return path;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The line "== TABLE name (n rows)" of `probe rows`.
std::string CountLine(const std::string& out, const std::string& table) {
  size_t at = out.find("== TABLE " + table + " (");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(CutShortFile, RowsSayWhatIsMissingAndFail) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fixture);
    ScratchFolder folder;
    fs::path whole = folder.CopyFixture(c.fixture, "whole.mdf");
    fs::path cut = CutCopy(folder, c, "rows");
    int exitCode = -1;
    std::string log;
    std::string wholeOut = RunProbe({"rows", whole.string()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    std::string out = RunProbe({"rows", cut.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_NE(log.find(std::string("The file is cut short: ") + c.missing + " of it are missing."), std::string::npos)
        << log;
    std::string line = "Table " + std::string(c.line) + ": the file is cut short;";
    EXPECT_EQ(Occurrences(log, line), 1u) << log;
    EXPECT_NE(log.find("the database file is cut short"), std::string::npos) << log;
    // Only what was read is claimed: the lost table has fewer rows than in the whole file.
    EXPECT_NE(CountLine(out, c.table), CountLine(wholeOut, c.table));
    if (c.wholeTable) {
      EXPECT_EQ(CountLine(out, c.wholeTable), CountLine(wholeOut, c.wholeTable));
    }
  }
}

// With its file header lost, the page free space page still tells that the file lost pages
// it uses.
TEST(CutShortFile, AFreeSpacePageTellsWhenTheHeaderCannot) {
  ScratchFolder folder;
  fs::path path = folder.Path() / "cut.mdf";
  std::string bytes = ReadFile(testing_support::Fixture("v655-pubs.mdf")).substr(0, 180 * kPage);
  std::fill(bytes.begin(), bytes.begin() + kPage, '\0');
  WriteFile(path, bytes);
  int exitCode = -1;
  std::string log;
  RunProbe({"rows", path.string(), "authors"}, &exitCode, &log);
  EXPECT_EQ(exitCode, 1) << log;
  // Up to the last page it marks allocated.
  EXPECT_NE(log.find("The file is cut short: 475136 bytes (58 pages) of it are missing."), std::string::npos) << log;
}

TEST(CutShortFile, ExportWritesWhatItReadAndFails) {
  for (const Case& c : kCases) {
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(testing::Message() << c.fixture << " " << threads << " threads");
      ScratchFolder folder;
      fs::path cut = CutCopy(folder, c, "export");
      fs::path out = cut.parent_path() / "out";
      int exitCode = -1;
      std::string log;
      std::string printed =
          RunProbe({"export", cut.string(), out.string(), "--format", "csv", "--threads", threads}, &exitCode, &log);
      EXPECT_EQ(exitCode, 1) << log;
      EXPECT_EQ(Occurrences(log, "Table " + std::string(c.line) + ": the file is cut short;"), 1u) << log;
      EXPECT_NE(log.find("The database file is cut short"), std::string::npos) << log;
      EXPECT_NE(printed.find("table " + std::string(c.table) + " | rows "), std::string::npos) << printed;
    }
  }
}

TEST(CutShortFile, SaveFailsTheTablesThatLostPages) {
  const Case& c = kCases[0];
  ScratchFolder folder;
  fs::path cut = CutCopy(folder, c, "save");
  worker_test::SaveRun run = worker_test::RunProbeSave(folder, cut.string());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  std::string failed = std::string(c.table) + " failed: the database file is cut short (Table " + c.line +
                       ": the file is cut short); 0 rows were saved";
  EXPECT_NE(run.out.find(failed), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("dbo.authors saved 23 refused 0"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(std::string("The file is cut short: ") + c.missing), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The database file is cut short: the tables with pages beyond its end"), std::string::npos)
      << run.err;
}

}  // namespace
