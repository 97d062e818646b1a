// A deleted-rows twin saved beside its table through the workers and the recording driver,
// in both layouts, into a new and into a live database: the twin is created with its
// rows, its check constraints are its own (on its table, under names that start with
// its name), it takes no primary or unique key, and nothing of it reaches its source table.
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "support/damage_tool.h"
#include "worker/save_run.h"

namespace {

using testing_support::ScratchFolder;
using worker_test::RecordedConnection;
using worker_test::SaveRun;

struct TwinCase {
  const char* fixture;
  const char* iamPage;  // authors' first IAM page, for the damage tool's "delete"
  // The tool leaves pages with torn bits alone (all of v539-pubs'): three records of
  // authors' data page are made ghosts byte by byte instead (status 0x30 -> 0x3C).
  std::vector<const char*> ghostOffsets;
  const char* schemaDot;
  const char* name;  // authors as the statements name it
};

const TwinCase kCases[] = {
    {"v655-pubs.mdf", "93", {}, "dbo.", R"(\[dbo\]\.\[authors)"},
    {"v539-pubs.mdf", nullptr, {"272", "357", "450"}, "", R"(\[authors)"},
};
constexpr const char* kAuthorsPage539 = "197";

// A copy of the case's fixture with rows of authors deleted, at `copy`.
bool DeleteAuthorsRows(const TwinCase& c, const std::string& copy) {
  std::string from = testing_support::Fixture(c.fixture).string();
  if (c.iamPage) return testing_support::RunDamageTool("delete", {from, copy, c.iamPage, "6", "3"});
  for (size_t i = 0; i < c.ghostOffsets.size(); ++i) {
    std::string to = copy + (i + 1 < c.ghostOffsets.size() ? "." + std::to_string(i) : "");
    if (!testing_support::RunDamageTool("set-byte", {from, to, kAuthorsPage539, c.ghostOffsets[i], "60"})) return false;
    from = to;
  }
  return true;
}

TEST(DeletedTwinSave, TheTwinsTableKeysAndChecksAreItsOwnAndNothingOfItReachesItsSource) {
  if (!testing_support::HaveDamageTool()) GTEST_SKIP() << "python3 or the damage tool is missing";
  for (const TwinCase& c : kCases) {
    for (bool live : {false, true}) {
      SCOPED_TRACE(std::string(c.fixture) + (live ? " live" : " new"));
      ScratchFolder damaged;
      const std::string copy = (damaged.Path() / c.fixture).string();
      ASSERT_TRUE(DeleteAuthorsRows(c, copy));
      ScratchFolder folder;
      // A live database that holds an authors table already: the save makes its own.
      std::string extra =
          live ? R"(;Refuse=^create table (\[dbo\]\.)?\[authors\] ;RefuseMessage=There is already an object named 'authors' in the database.)"
               : "";
      SaveRun run =
          worker_test::RunProbeSave(folder, copy, extra, std::string("--workers 4 --deleted") + (live ? " --live Existing" : ""));
      ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
      EXPECT_NE(run.out.find(std::string(c.schemaDot) + "authors(delete) saved "), std::string::npos) << run.out;

      const std::string source = std::string(c.name) + (live ? R"(_\$\$dup1\])" : R"(\])");
      const std::string twin = std::string(c.name) + R"(_delete\])";
      const std::regex createTwin("^create table " + twin + " \\(");
      const std::regex sourceCheck("^ALTER TABLE " + source + " WITH (NO)?CHECK ADD CONSTRAINT \\[([^\\]]+)\\] CHECK");
      const std::regex twinCheck("^ALTER TABLE " + twin + " WITH (NO)?CHECK ADD CONSTRAINT \\[([^\\]]+)\\] CHECK");
      const std::regex insertTwin("^insert into " + twin + " ");
      int twinCreated = 0, twinRows = 0;
      std::vector<std::string> sourceChecks, twinChecks;
      for (const RecordedConnection& connection : run.connections)
        for (size_t i = 0; i < connection.statements.size(); ++i) {
          const std::string& s = connection.statements[i];
          std::smatch m;
          if (std::regex_search(s, createTwin)) {
            ++twinCreated;
            EXPECT_FALSE(connection.refused[i]) << s;
            EXPECT_EQ(s.find("CONSTRAINT"), std::string::npos) << s;
            EXPECT_EQ(s.find("PRIMARY KEY"), std::string::npos) << s;
          }
          twinRows += std::regex_search(s, insertTwin);
          if (std::regex_search(s, m, sourceCheck)) sourceChecks.push_back(m[2]);
          if (std::regex_search(s, m, twinCheck)) twinChecks.push_back(m[2]);
          // The twin's constraints go onto the twin alone, and it takes no unique key.
          if (s.find("authors_delete_") != std::string::npos) {
            EXPECT_TRUE(std::regex_search(s, twinCheck)) << s;
          }
          if (std::regex_search(s, std::regex("^ALTER TABLE " + twin))) {
            EXPECT_EQ(s.find("UNIQUE"), std::string::npos) << s;
            EXPECT_EQ(s.find("PRIMARY KEY"), std::string::npos) << s;
          }
        }
      EXPECT_EQ(twinCreated, 1);
      EXPECT_GT(twinRows, 0);
      // authors has two check constraints; each goes once onto the table the save created
      // for authors, and once, under the twin's own name, onto the twin.
      EXPECT_EQ(sourceChecks.size(), 2u);
      ASSERT_EQ(twinChecks.size(), sourceChecks.size());
      for (size_t i = 0; i < twinChecks.size(); ++i) {
        EXPECT_EQ(sourceChecks[i].find("authors_delete_"), std::string::npos) << sourceChecks[i];
        EXPECT_EQ(twinChecks[i].rfind("authors_delete_", 0), 0u) << twinChecks[i];
      }
    }
  }
}

}  // namespace
