// Saves of one user side by side, workers that end or never reach their pipe, what every
// user of the machine can read of a worker, and names that only pass whole or not at all.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "desktop/tasks/parallel_save.h"
#include "platform/ipc/process.h"
#include "platform/text.h"
#include "worker/save_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;
using worker_test::RecordedConnection;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A `probe save` of `database` into the recording driver writing into `output`, started
// without waiting for it; its lines and log go beside the output folder.
struct StartedSave {
  fs::path output;
  platform::ipc::ChildProcess probe;
};

void StartSave(StartedSave& save, const fs::path& database, const fs::path& output, const std::string& args) {
  save.output = output;
  fs::create_directories(output);
  std::string command = std::string("exec '") + MENDARO_PROBE + "' save '" + database.string() + "' --server '" +
                        worker_test::RecordingDriverString(output) + "' " + args + " >'" + output.string() +
                        ".out' 2>'" + output.string() + ".err'";
  platform::ipc::SpawnRequest request{"/bin/sh", {"-c", command}, false, false};
  ASSERT_EQ(platform::ipc::Spawn(request, save.probe), 0);
}

TEST(SavesSideBySide, SeveralSavesOfOneUserAtOnceSaveEveryTableAndNoneHangs) {
  ScratchFolder folder;
  // One runtime folder for all of them, as for one user's windows and scripts.
  worker_test::UseTestEnvironment(folder);
  fs::path database = folder.CopyFixture("v655-pubs.mdf");
  constexpr int kSaves = 4;
  StartedSave saves[kSaves];
  for (int i = 0; i < kSaves; ++i) {
    // Each its own copy: the saved scan beside the database is the save's own.
    fs::path copy = folder.Path() / ("pubs" + std::to_string(i) + ".mdf");
    fs::copy_file(database, copy);
    StartSave(saves[i], copy, folder.Path() / ("out" + std::to_string(i)), "--workers 4");
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  for (int i = 0; i < kSaves; ++i) {
    SCOPED_TRACE(i);
    int remaining = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    int exitCode = -1;
    bool ended = saves[i].probe.WaitFor(std::max(remaining, 1), exitCode);
    if (!ended) {
      saves[i].probe.Kill();
      saves[i].probe.Wait();
    }
    EXPECT_TRUE(ended) << "the save hung";
    EXPECT_EQ(exitCode, 0) << testing_support::ReadFile(saves[i].output.string() + ".err");
    std::vector<std::string> lines = Lines(testing_support::ReadFile(saves[i].output.string() + ".out"));
    EXPECT_EQ(lines.size(), 11u);
    for (const std::string& line : lines)
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(\S+ saved \d+ refused 0)"))) << line;
    // Every table of this save reached its own database through its own workers.
    std::set<std::string> created;
    for (const RecordedConnection& c : worker_test::ReadRecordedConnections(saves[i].output))
      for (const std::string& statement : c.statements)
        if (statement.rfind("create table ", 0) == 0) created.insert(statement.substr(0, statement.find(' ', 13)));
    EXPECT_EQ(created.size(), 11u);
  }
  // Nothing of the saves is left in the runtime folder: no socket, no folder of a save.
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path() / "run")) {
    EXPECT_FALSE(entry.is_socket()) << entry.path();
    EXPECT_EQ(entry.path().filename().string().rfind("save-", 0), std::string::npos) << entry.path();
  }
}

// Two saves of one database copy at once: each rewrites the saved scan beside the copy
// while the other's workers read it. Whichever save put its file in place last, every
// worker finds a complete saved scan, so both saves save every table.
TEST(SavesSideBySide, TwoSavesOfOneCopyAtOnceBothSaveEveryTable) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  fs::path database = folder.CopyFixture("v655-pubs.mdf");
  for (int round = 0; round < 10; ++round) {
    StartedSave saves[2];
    for (int i = 0; i < 2; ++i)
      StartSave(saves[i], database, folder.Path() / ("round" + std::to_string(round) + "-" + std::to_string(i)),
                "--workers 4");
    for (StartedSave& save : saves) {
      SCOPED_TRACE(save.output.filename().string());
      int exitCode = -1;
      bool ended = save.probe.WaitFor(120000, exitCode);
      if (!ended) {
        save.probe.Kill();
        save.probe.Wait();
      }
      ASSERT_TRUE(ended) << "the save hung";
      EXPECT_EQ(exitCode, 0) << testing_support::ReadFile(save.output.string() + ".err");
      std::vector<std::string> lines = Lines(testing_support::ReadFile(save.output.string() + ".out"));
      EXPECT_EQ(lines.size(), 11u);
      for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\S+ saved \d+ refused 0)"))) << line;
    }
  }
}

TEST(SavesSideBySide, WorkersThatEndOrNeverReachTheirPipeFailTheirRowsAndTheSaveEnds) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  struct Row {
    const char* script;
    const char* reason;
  };
  // No report came at all: nothing is known of the table.
  const char* unreported = "the worker ended without a final report; whether the table was created is not known";
  const Row rows[] = {
      {"exit", unreported},
      {"exit", unreported},
      {"sleep:50|exit", unreported},
      // Alive, but it never connects: it cannot report, whatever it does.
      {"sleep:4000", "the worker never reached its report pipe"},
      {"exit", unreported},
      {"exit", unreported},
  };
  ParallelSaveOptions options;
  options.workerPath = MENDARO_FAKE_PAGESIFT;
  options.pacing = platform::ipc::Pacing().Scaled(1);
  // Not the end test of the dialog's timer: the save must end on its own.
  options.pacing.endTestIntervalMs = 600000;
  options.pacing.connectWaitMs = 1000;
  options.workerLimit = 4;
  for (size_t i = 0; i < std::size(rows); ++i) {
    options.tables.push_back(text::Utf8ToUtf16("dbo.t" + std::to_string(i)));
    setenv(("MENDARO_FAKE_SCRIPT_" + std::to_string(i)).c_str(), rows[i].script, 1);
  }
  CParallelSave save(options);
  auto started = std::chrono::steady_clock::now();
  save.Start();
  bool ended = save.WaitFor(30000);
  for (size_t i = 0; i < std::size(rows); ++i) unsetenv(("MENDARO_FAKE_SCRIPT_" + std::to_string(i)).c_str());
  ASSERT_TRUE(ended) << "the save never ended";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  ParallelSaveOutcome outcome = save.Wait();
  ASSERT_EQ(outcome.rows.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcome.rows[i].state, SaveRowState::kFailed);
    EXPECT_EQ(text::Utf16ToUtf8(outcome.rows[i].reason), rows[i].reason);
  }
  EXPECT_FALSE(outcome.stopped);
}

// The command lines of this user's pagesift processes started under `runFolder`.
std::vector<std::string> WorkerCommandLines(const std::string& runFolder) {
  std::vector<std::string> lines;
  for (pid_t pid : platform::ipc::ProcessesNamed("pagesift")) {
    std::string environ, cmdline;
    try {
      environ = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/environ");
      cmdline = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    } catch (...) {
      continue;
    }
    if (environ.find("XDG_RUNTIME_DIR=" + runFolder) == std::string::npos) continue;
    // A worker that ended between the two reads has no command line left to show.
    if (cmdline.empty()) continue;
    for (char& c : cmdline)
      if (c == '\0') c = ' ';
    lines.push_back(cmdline);
  }
  return lines;
}

TEST(SavesSideBySide, AWorkersCommandLineShowsNoTableNamePathOrConnectionKeyword) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder, 20);
  StartedSave save;
  StartSave(save, folder.CopyFixture("v655-pubs.mdf"), folder.Path() / "out",
            "--workers 4 --live Archive");
  const std::string runFolder = (folder.Path() / "run").string();
  std::set<std::string> seen;
  int exitCode = -1;
  while (!save.probe.WaitFor(10, exitCode))
    for (const std::string& line : WorkerCommandLines(runFolder)) seen.insert(line);
  ASSERT_EQ(exitCode, 0) << testing_support::ReadFile(save.output.string() + ".err");
  ASSERT_FALSE(seen.empty());
  const char* secrets[] = {"authors", "titleauthor", "pub_info", "v655-pubs", "MSSQL1", "Archive",
                           folder.Path().c_str(), "Driver", "Output", "Server", "Credentials", "TABLE"};
  for (const std::string& line : seen) {
    for (const char* secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
    // What identifies the row is all there is.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\S*pagesift --row \d+ )"))) << line;
  }
}

}  // namespace

namespace {

// Gives the table "stores" of a pubs copy a name holding NUL and a lone surrogate, in its
// row of the objects table (page 116 of this file), keeping the name's length.
void RenameStores(const fs::path& copy, const std::u16string& name) {
  std::string bytes = testing_support::ReadFile(copy);
  const std::string stores("s\0t\0o\0r\0e\0s\0", 12);
  const size_t page = 116 * 8192;
  size_t at = bytes.find(stores, page);
  ASSERT_LT(at, page + 8192);
  ASSERT_EQ(name.size(), 6u);
  for (size_t i = 0; i < name.size(); ++i) {
    bytes[at + 2 * i] = static_cast<char>(name[i] & 0xFF);
    bytes[at + 2 * i + 1] = static_cast<char>(name[i] >> 8);
  }
  testing_support::WriteFile(copy, bytes);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(SavesSideBySide, ANameWithNulAndALoneSurrogateIsCreatedKeyedAndFilledUnderOneName) {
  using namespace std::string_literals;
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  fs::path copy = folder.CopyFixture("v655-pubs.mdf");
  RenameStores(copy, u"st\0r\xD800s"s);
  // The recording driver writes a lone surrogate in its own three-byte form.
  const std::string name = "[dbo].[st\0r\xED\xA0\x80s]"s;
  // The workers create the tables, the schema phase after them their keys (Fast Saving).
  StartedSave save;
  StartSave(save, copy, folder.Path() / "out", "--workers 4 --fast");
  int exitCode = -1;
  ASSERT_TRUE(save.probe.WaitFor(120000, exitCode));
  std::string all;
  bool keyed = false;
  for (const RecordedConnection& c : worker_test::ReadRecordedConnections(save.output))
    for (size_t i = 0; i < c.statements.size(); ++i) {
      if (c.refused[i]) continue;
      all += c.statements[i] + "\n";
      keyed = keyed || (c.statements[i].rfind("ALTER TABLE " + name + " ", 0) == 0 &&
                        c.statements[i].find("PRIMARY KEY") != std::string::npos);
    }
  EXPECT_EQ(exitCode, 0) << testing_support::ReadFile(save.output.string() + ".err");
  EXPECT_EQ(Count(all, "create table " + name + " ("), 1u);
  EXPECT_EQ(Count(all, "insert into " + name + " ("), 6u);
  EXPECT_TRUE(keyed) << "no key statement for the table";
  // Every statement that names the table names it whole: never cut at the NUL, never with
  // a replacement character.
  EXPECT_EQ(Count(all, "[dbo].[st"), Count(all, name));
  EXPECT_EQ(Count(all, "\xEF\xBF\xBD"), 0u);
}
