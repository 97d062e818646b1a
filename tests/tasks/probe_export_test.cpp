// probe export: the desktop's save into files, headless, one line per saved table.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixtures.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

TEST(ProbeExport, SavesTheNamedTablesIntoTheFolder) {
  ScratchFolder scratch;
  fs::path out = scratch.Path() / "new" / "folder";
  int exitCode = -1;
  // A table is found by its display name or by its name without the schema; the rows
  // are those of the pubs script.
  std::string printed = RunProbe({"export", Fixture("v655-pubs.mdf").string(), out.string(), "--format", "html",
                                  "authors", "DBO.roysched", "no_such_table"},
                                 &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(printed, "table dbo.authors | rows 23\ntable dbo.roysched | rows 86\n");
  EXPECT_TRUE(fs::exists(out / "dbo.authors_0.html"));
  EXPECT_TRUE(fs::exists(out / "dbo.roysched_0.html"));

  // Without a table every table is saved; a format that does not exist is refused.
  printed = RunProbe({"export", Fixture("v706-musicstore.mdf").string(), (scratch.Path() / "all").string(), "--format",
                      "xls"});
  EXPECT_EQ(printed,
            "table dbo.Albums | rows 246\ntable dbo.Genres | rows 10\ntable dbo.Artists | rows 137\n"
            "table dbo.__MigrationHistory | rows 1\n");
  RunProbe({"export", Fixture("v706-musicstore.mdf").string(), (scratch.Path() / "bad").string(), "--format", "pdf"},
           &exitCode);
  EXPECT_EQ(exitCode, 2);
}

}  // namespace
