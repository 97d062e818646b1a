// The exit codes of rows, export, tsql and save read what the reading lost: damaged copies
// of real files fail every command whose output lost something, each naming the loss on
// standard error ("lost: ..."), and the save's closing line is then not "Every table was
// saved."; every whole file passes all four quietly.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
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

struct Damage {
  const char* name;
  const char* fixture;
  std::vector<size_t> zeroedPages;
  size_t keptPages;   // 0: the file keeps its length
  const char* table;  // a table the damage costs, by its display name
};

const Damage kDamages[] = {
    // The data page of stores (2008 layout): the rows it held.
    {"the data page of stores zeroed", "v655-pubs.mdf", {174}, 0, "dbo.stores"},
    // The IAM page of sales: the pages it maps are not read.
    {"the IAM page of sales zeroed", "v655-pubs.mdf", {193}, 0, "dbo.sales"},
    // The 2000 layout's column table: titleauthor keeps no column at all.
    {"the column table's page 84 zeroed", "v539-pubs.mdf", {84}, 0, "titleauthor"},
    // sales and the tables after it lost their pages with the file's end.
    {"cut at 180 pages", "v655-pubs.mdf", {}, 180, "dbo.sales"},
};

fs::path DamagedCopy(ScratchFolder& folder, const Damage& d, const std::string& sub) {
  std::string bytes = ReadFile(testing_support::Fixture(d.fixture));
  for (size_t page : d.zeroedPages) std::fill_n(bytes.begin() + page * kPage, kPage, '\0');
  if (d.keptPages) bytes.resize(d.keptPages * kPage);
  fs::path path = folder.Path() / sub / d.fixture;
  fs::create_directories(path.parent_path());
  WriteFile(path, bytes);
  return path;
}

// The "lost: ..." lines of a command's standard error.
std::vector<std::string> LostLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("lost: ", 0) == 0) lines.push_back(line);
  return lines;
}

bool NamesTable(const std::vector<std::string>& lines, const std::string& table) {
  for (const std::string& line : lines)
    if (line.find(" of " + table) != std::string::npos) return true;
  return false;
}

// The save's closing line: the first line of the log after the schema phase that begins
// as one of its sentences does.
std::string ClosingLine(const std::string& err) {
  static const std::regex closing(
      R"((^|\n)((Every table was saved\.|The save was stopped\.|These tables could not be saved|The server refused rows|The database file|The reading lost)[^\n]*))");
  std::string last;
  for (std::sregex_iterator it(err.begin(), err.end(), closing), end; it != end; ++it) last = (*it)[2];
  return last;
}

TEST(LostOutputExits, EachCommandThatLostSomethingFailsAndNamesIt) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    ScratchFolder folder;
    fs::path path = DamagedCopy(folder, d, "copy");
    int exitCode = -1;
    std::string log;

    RunProbe({"rows", path.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_TRUE(NamesTable(LostLines(log), d.table)) << log;

    RunProbe({"rows", path.string(), d.table}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_TRUE(NamesTable(LostLines(log), d.table)) << log;

    RunProbe({"export", path.string(), (folder.Path() / "out").string(), "--format", "csv"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_TRUE(NamesTable(LostLines(log), d.table)) << log;

    std::string statements = RunProbe({"tsql", path.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_TRUE(NamesTable(LostLines(log), d.table)) << log;
    // A table without columns is said, never sent empty.
    EXPECT_FALSE(std::regex_search(statements, std::regex(R"(create table [^\n]*\(\s*\))", std::regex::icase)))
        << statements;

    worker_test::SaveRun run = worker_test::RunProbeSave(folder, path.string());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    std::string closing = ClosingLine(run.err);
    EXPECT_NE(closing, "Every table was saved.") << run.err;
    EXPECT_NE(closing.find(d.table), std::string::npos) << closing;
  }
}

// A loss costs the tables it reached: another table named alone reads whole and passes.
TEST(LostOutputExits, ATableTheDamageDidNotReachPasses) {
  ScratchFolder folder;
  fs::path path = DamagedCopy(folder, kDamages[0], "copy");
  int exitCode = -1;
  std::string log;
  std::string out = RunProbe({"rows", path.string(), "dbo.authors"}, &exitCode, &log);
  EXPECT_EQ(exitCode, 0) << log;
  EXPECT_TRUE(LostLines(log).empty()) << log;
  EXPECT_NE(out.find("== TABLE dbo.authors (23 rows)"), std::string::npos) << out;
  RunProbe({"export", path.string(), (folder.Path() / "out").string(), "--format", "csv", "dbo.authors"}, &exitCode,
           &log);
  EXPECT_EQ(exitCode, 0) << log;
}

TEST(LostOutputExits, EveryWholeFilePassesAllFourQuietly) {
  std::vector<std::string> names = testing_support::FixtureNames();
  ASSERT_EQ(names.size(), 15u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    fs::create_directories(folder.Path() / "copy");
    fs::path path = folder.CopyFixture(name, "copy/" + name);
    int exitCode = -1;
    std::string log;
    RunProbe({"rows", path.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_TRUE(LostLines(log).empty()) << log;
    RunProbe({"export", path.string(), (folder.Path() / "out").string(), "--format", "csv"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_TRUE(LostLines(log).empty()) << log;
    RunProbe({"tsql", path.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_TRUE(LostLines(log).empty()) << log;
    worker_test::SaveRun run = worker_test::RunProbeSave(folder, path.string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(LostLines(run.err).empty()) << run.err;
    // A file without user tables saves none, and says so as a whole save does.
    EXPECT_EQ(ClosingLine(run.err), "Every table was saved.") << run.err;
  }
}

}  // namespace
