// probe export: the desktop's save into files, headless, one line per saved table.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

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

// A shell command's standard output and error together, and its exit code.
std::string RunShell(const std::string& command, int* exitCode) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(start, 0) == 0) found.push_back(line);
  return found;
}

// An export into a file system with no room left: no table is reported saved, each is
// named with its reason, the run fails, and no part is left. The disk is full in a small
// file system of its own where this machine lets a test mount one, and always as a writer
// whose every write to a file fails (a file size limit of 0).
TEST(ProbeExport, AFullDiskFailsEveryTable) {
  ScratchFolder scratch;
  std::string probe = MENDARO_PROBE;
  std::string pubs = Fixture("v655-pubs.mdf").string();
  int exitCode = -1;
  std::string whole = RunProbe({"export", pubs, (scratch.Path() / "room").string(), "--format", "csv"}, &exitCode);
  ASSERT_EQ(exitCode, 0);
  size_t tables = LinesStartingWith(whole, "table ").size();
  ASSERT_GE(tables, 10u);

  fs::path mount = scratch.Path() / "mount";
  fs::create_directories(mount);
  std::string quotedMount = "'" + mount.string() + "'";
  RunShell("unshare -rm sh -c 'mount -t tmpfs -o size=64k none \"$0\"' " + quotedMount, &exitCode);
  bool mayMount = exitCode == 0;
  struct Way {
    const char* what;
    std::string command;  // runs the export into the folder given as $1, the format as $2
  };
  std::vector<Way> ways = {{"file size limit", "sh -c 'ulimit -f 0; trap \"\" XFSZ; exec \"$0\" export \"$3\" \"$1\" --format \"$2\"'"}};
  if (mayMount)
    ways.push_back({"full tmpfs", "unshare -rm sh -c 'mount -t tmpfs -o size=64k none \"$1\" && mkdir \"$1/out\" && "
                                  "(cat /dev/zero > \"$1/filler\") 2>/dev/null; "
                                  "exec \"$0\" export \"$3\" \"$1/out\" --format \"$2\"'"});
  for (const Way& way : ways) {
    for (const char* format : {"csv", "html", "xls"}) {
      SCOPED_TRACE(std::string(way.what) + " " + format);
      fs::path out = way.what == std::string("full tmpfs") ? mount : scratch.Path() / (std::string("out-") + format);
      std::string printed = RunShell(way.command + " '" + probe + "' '" + out.string() + "' " + format + " '" + pubs + "'",
                                     &exitCode);
      EXPECT_EQ(exitCode, 1) << printed;
      EXPECT_TRUE(LinesStartingWith(printed, "table ").empty()) << printed;
      EXPECT_EQ(LinesStartingWith(printed, "The table ").size(), tables) << printed;
      if (way.what == std::string("file size limit")) {
        // Nothing is left that could pass for a part.
        for (const auto& entry : fs::directory_iterator(out)) ADD_FAILURE() << entry.path();
      }
    }
  }
}

// An export folder that can be written but not listed (mode 0300): the parts are written,
// synced and named, and only the folder's own sync is refused. The parts are complete, so
// they stay and every table counts as saved; the log says the folder was not synced.
TEST(ProbeExport, AFolderThatCannotBeListedKeepsTheSavedTables) {
  if (geteuid() == 0)
    GTEST_SKIP() << "runs as root, whom a folder of mode 0300 does not keep from listing it; "
                    "ExportParts.AFolderThatCannotBeSyncedKeepsTheCompleteParts makes the folder's sync fail instead";
  ScratchFolder scratch;
  fs::path out = scratch.Path() / "out";
  fs::create_directories(out);
  fs::permissions(out, fs::perms::owner_write | fs::perms::owner_exec);
  int exitCode = -1;
  std::string log;
  std::string printed = RunProbe({"export", Fixture("v655-pubs.mdf").string(), out.string(), "--format", "csv",
                                  "dbo.authors", "dbo.roysched"},
                                 &exitCode, &log);
  fs::permissions(out, fs::perms::owner_all);
  EXPECT_EQ(exitCode, 0) << log;
  EXPECT_EQ(printed, "table dbo.authors | rows 23\ntable dbo.roysched | rows 86\n");
  EXPECT_EQ(LinesStartingWith(log, "The export folder could not be synced to the disk: " + out.string() + "/ (").size(),
            2u)
      << log;
  EXPECT_EQ(ReadFile(out / "dbo.authors_0.csv").substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_TRUE(fs::exists(out / "dbo.roysched_0.csv"));
}

}  // namespace
