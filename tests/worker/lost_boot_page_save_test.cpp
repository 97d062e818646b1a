// A database whose boot page is lost is saved whole through the workers once its version
// is chosen: the choice reaches them in the saved scan they read. Without a choice nothing
// reaches the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/fixtures.h"
#include "support/probe_rows.h"
#include "worker/save_run.h"

namespace {

using testing_support::ScratchFolder;

TEST(ServerSave, AFileWithItsBootPageLostIsSavedWholeWithTheVersionGiven) {
  struct Case {
    const char* fixture;
    const char* key;
  } cases[] = {{"v655-pubs.mdf", "v2008"}, {"v539-pubs.mdf", "v2000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ScratchFolder made;
    std::filesystem::path lost = made.Path() / "pubs.mdf";
    std::string bytes = testing_support::ReadFile(testing_support::Fixture(c.fixture));
    std::fill(bytes.begin() + 9 * 8192, bytes.begin() + 10 * 8192, '\0');
    testing_support::WriteFile(lost, bytes);

    // Without the version nothing is created.
    {
      ScratchFolder folder;
      worker_test::SaveRun run = worker_test::RunProbeSave(folder, lost.string());
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("the version must be chosen by hand"), std::string::npos) << run.err;
      EXPECT_TRUE(run.connections.empty());
    }

    ScratchFolder folder;
    worker_test::SaveRun run =
        worker_test::RunProbeSave(folder, lost.string(), "", std::string("--workers 4 --version ") + c.key);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Every table, with the rows the intact file holds, none refused.
    std::map<std::string, testing_support::ProbeTable> intact = testing_support::ProbeRows(c.fixture);
    std::vector<std::string> expected, saved;
    for (const auto& [name, table] : intact)
      expected.push_back(name + " saved " + std::to_string(table.count) + " refused 0");
    std::string line;
    for (char ch : run.out) {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      saved.push_back(line);
      line.clear();
    }
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved.size(), 11u);
    EXPECT_EQ(saved, expected) << run.err;
    size_t inserts = 0;
    for (const worker_test::RecordedConnection& connection : run.connections)
      inserts += std::count_if(connection.statements.begin(), connection.statements.end(),
                               [](const std::string& s) { return s.rfind("insert into ", 0) == 0; });
    long long rows = 0;
    for (const auto& [name, table] : intact) rows += table.count;
    EXPECT_EQ(static_cast<long long>(inserts), rows);
  }
}

}  // namespace
