// A database file that is cut while a command reads it: every command that reads rows
// says where the file ended, fails, and claims only the rows it showed, wrote or sent.
// The probe cuts its own file at a known point (MENDARO_PROBE_CUT), so no test races it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/damage_tool.h"
#include "support/fixtures.h"
#include "worker/save_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Fixture;
using testing_support::ReadFile;
using testing_support::RunProbe;
using testing_support::ScratchFolder;

// roysched of pubs (its IAM page is page 195) grown to 8 MB: its new extents follow the
// file's first 288 pages, and a cut at 4 MB keeps the pages below 512.
constexpr int kGrownMegabytes = 8;
constexpr long long kCutBytes = 4194304;
const char* const kLine =
    "Table dbo.roysched: page 512 of file grown.mdf: the file ended at 4194304 bytes while it was read; the rows of "
    "its pages from there on are not read.";

// Sets the probe's cut for the life of the object.
class CutWhileRead {
 public:
  CutWhileRead(long long steps, long long bytes) {
    setenv("MENDARO_PROBE_CUT", (std::to_string(steps) + ":" + std::to_string(bytes)).c_str(), 1);
  }
  ~CutWhileRead() { unsetenv("MENDARO_PROBE_CUT"); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FileChanged : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::HaveGrowTool()) GTEST_SKIP() << "python3 or the grow tool is missing";
    grown_ = folder_.Path() / "grown" / "grown.mdf";
    fs::create_directories(grown_.parent_path());
    ASSERT_TRUE(testing_support::RunGrowTool(Fixture("v655-pubs.mdf"), grown_, 195, kGrownMegabytes));
  }
  // A fresh copy of the grown file, for a command that cuts it.
  fs::path Copy(const std::string& folder) {
    fs::path copy = folder_.Path() / folder / "grown.mdf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(grown_, copy);
    return copy;
  }

  ScratchFolder folder_;
  fs::path grown_;
};

// The rows of the pages before the cut, counted and shown alike, under a header that
// says as many; the run fails.
TEST_F(FileChanged, RowsShowsOnlyWhatItReadAndFails) {
  int exitCode = -1;
  std::vector<std::string> whole = Lines(RunProbe({"rows", grown_.string(), "roysched"}, &exitCode));
  ASSERT_EQ(exitCode, 0);
  fs::path copy = Copy("rows");
  std::string log;
  std::vector<std::string> cut;
  {
    CutWhileRead cutting(100, kCutBytes);
    cut = Lines(RunProbe({"rows", copy.string(), "roysched"}, &exitCode, &log));
  }
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(log.find(kLine), std::string::npos) << log;
  // The table is counted and then shown: the cut is said once.
  EXPECT_EQ(log.find(kLine), log.rfind(kLine)) << log;
  EXPECT_NE(log.find("the database file changed while it was read"), std::string::npos) << log;
  ASSERT_GT(cut.size(), 2u);
  size_t shown = cut.size() - 2;
  EXPECT_EQ(cut[0], "== TABLE dbo.roysched (" + std::to_string(shown) + " rows)");
  ASSERT_LT(shown + 2, whole.size());
  // The pages before the cut are read as from the whole file.
  EXPECT_TRUE(std::equal(cut.begin() + 1, cut.end(), whole.begin() + 1));
}

// The CSV parts hold as many rows as the line claims; the run fails and says why, on one
// thread or several.
TEST_F(FileChanged, ExportClaimsOnlyTheRowsItWrote) {
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    fs::path copy = Copy(std::string("export") + threads);
    fs::path out = copy.parent_path() / "out";
    int exitCode = -1;
    std::string log;
    std::string printed;
    {
      CutWhileRead cutting(100, kCutBytes);
      printed = RunProbe({"export", copy.string(), out.string(), "--format", "csv", "roysched", "--threads", threads},
                         &exitCode, &log);
    }
    EXPECT_EQ(exitCode, 1);
    // Several threads read ahead of the rows they hand over: the first page found missing
    // may lie past the cut.
    if (std::string(threads) == "1")
      EXPECT_NE(log.find(kLine), std::string::npos) << log;
    else
      EXPECT_TRUE(std::regex_search(log, std::regex("Table dbo\\.roysched: page \\d+ of file grown\\.mdf: the file ended "
                                                    "at 4194304 bytes while it was read")))
          << log;
    EXPECT_NE(log.find("The database file changed while it was read"), std::string::npos) << log;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(printed, m, std::regex("table dbo\\.roysched \\| rows (\\d+)\n"))) << printed;
    long long written = 0;
    for (const fs::directory_entry& part : fs::directory_iterator(out)) {
      std::string csv = ReadFile(part.path());
      long long lines = 0;
      for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++lines;
      written += lines - 1;  // the column names
    }
    EXPECT_EQ(written, std::stoll(m[1]));
    EXPECT_GT(written, 0);
  }
}

// The worker that reads the cut table says so and how many rows it saved: exactly the
// INSERTs the server received. The other tables lie before the cut and are saved.
TEST_F(FileChanged, SaveClaimsOnlyTheRowsItSent) {
  fs::path copy = Copy("save");
  worker_test::SaveRun run;
  {
    CutWhileRead cutting(0, kCutBytes);  // once the repair has read the whole file
    run = worker_test::RunProbeSave(folder_, copy.string());
  }
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The line, with the rows saved.
  std::string line = std::string(kLine);
  std::string failed = "dbo.roysched failed: the database file changed while it was read (" +
                       line.substr(0, line.find(';')) + "); ";
  size_t at = run.out.find(failed);
  ASSERT_NE(at, std::string::npos) << run.out;
  std::smatch m;
  std::string rest = run.out.substr(at + failed.size());
  ASSERT_TRUE(std::regex_search(rest, m, std::regex(R"(^(\d+) rows were saved\n)"))) << rest;
  long long inserts = 0;
  for (const worker_test::RecordedConnection& c : run.connections)
    for (const std::string& statement : c.statements)
      if (std::regex_search(statement, std::regex(R"(^insert into (\[dbo\]\.)?\[roysched\])"))) ++inserts;
  EXPECT_EQ(inserts, std::stoll(m[1]));
  EXPECT_GT(inserts, 0);
  EXPECT_NE(run.err.find("The database file changed while it was read"), std::string::npos) << run.err;
  for (const char* table : {"dbo.authors", "dbo.titles", "dbo.sales"})
    EXPECT_NE(run.out.find(std::string(table) + " saved "), std::string::npos) << run.out;
}

}  // namespace
