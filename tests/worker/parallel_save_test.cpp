// The parallel save end to end: `probe save` repairs a real file, starts pagesift workers
// that report over their pipes, and every statement goes through unixODBC into the
// recording driver. Then the faults of the save: a refused CREATE TABLE, a stop, workers
// that cannot start, and the password kept off every command line and log.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "desktop/tasks/parallel_save.h"
#include "platform/ipc/process.h"
#include "platform/text.h"
#include "support/probe_rows.h"
#include "support/sent_inserts.h"
#include "worker/save_run.h"

namespace {

using testing_support::Lower;
using testing_support::ScratchFolder;
using worker_test::RecordedConnection;
using worker_test::SaveRun;

// Splits at each newline and keeps empty lines in the middle. A final newline adds no empty last
// element, because the loop ends once `at` reaches the size: "a\nb\n" gives two lines, and so does
// "a\nb". The tests that compare the line count with the number of tables rely on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// "[dbo].[authors]" or "[authors]" after "insert into " as the bare lower-case name.
std::string InsertTable(const std::string& statement) {
  // The first " (" opens the column list, so searching backwards from it lands on the last
  // bracketed part of the name. In "insert into [dbo].[authors] ([au_id]" that is the "[" of
  // authors, and the schema is skipped.
  size_t open = statement.rfind('[', statement.find(" ("));
  size_t close = statement.find(']', open);
  return Lower(statement.substr(open + 1, close - open - 1));
}

// Gathers what the server accepted: `refused` runs parallel to `statements`, so the same index
// tells whether a statement was turned down. The list goes connection by connection, not by time,
// so it can prove that a statement was sent but not its order against those of another worker.
std::vector<std::string> AllStatements(const SaveRun& run) {
  std::vector<std::string> all;
  for (const RecordedConnection& c : run.connections)
    for (size_t i = 0; i < c.statements.size(); ++i)
      if (!c.refused[i]) all.push_back(c.statements[i]);
  return all;
}

// Searches inside each statement instead of matching it whole, so a pattern needs its own "^" to
// be tied to the start.
bool AnyStatement(const std::vector<std::string>& statements, const std::regex& pattern) {
  for (const std::string& s : statements)
    if (std::regex_search(s, pattern)) return true;
  return false;
}

TEST(ServerSave, EveryTableRowKeyAndIndexOfPubsReachesTheServerThroughSeveralWorkers) {
  // The script is the independent source of truth: the rows, keys, indexes and constraints
  // recorded by the driver are compared with it, and not just with what the probe reports about
  // itself.
  const std::string script =
      testing_support::ReadFile(testing_support::FixturesFolder() / "expected" / "pubs-instpubs.sql");
  for (const char* fixture : {"v655-pubs.mdf", "v539-pubs.mdf"}) {
    SCOPED_TRACE(fixture);
    ScratchFolder folder;
    SaveRun run = worker_test::RunProbeSave(folder, fixture);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // One line per table, every table saved with no row refused, and its line in the log.
    std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.size(), 11u) << run.out;
    long long reported = 0;
    for (const std::string& line : lines) {
      std::smatch m;
      // The whole line has to match, so a failed or stopped table, or a refused count other than
      // 0, ends the test here. The two groups are reused to build the log line expected for that
      // table.
      ASSERT_TRUE(std::regex_match(line, m, std::regex(R"((\S+) saved (\d+) refused 0)"))) << line;
      reported += std::stoll(m[2]);
      EXPECT_NE(run.err.find("\n" + m[1].str() + "  :  " + m[2].str() + " Records Saved\n"), std::string::npos) << line;
    }
    EXPECT_NE(run.err.find("\nEvery table was saved.\n"), std::string::npos);

    // The rows came through more than one worker process, each connected to the new
    // database the desktop side created.
    std::set<pid_t> inserting;
    // Collects rows by bare table name over all connections, so it does not matter which worker
    // sent a table.
    std::map<std::string, testing_support::ProbeTable> sent;
    for (const RecordedConnection& c : run.connections) {
      for (const std::string& statement : c.statements) {
        if (statement.rfind("insert into ", 0) != 0) continue;
        inserting.insert(c.pid);
        EXPECT_NE(c.pid, 0);
        // The name is the fixture's without its four-character ".mdf": v655-pubs.mdf gives
        // Recovered_v655-pubs.
        EXPECT_EQ(c.database, "Recovered_" + std::string(fixture).substr(0, std::string(fixture).size() - 4));
        testing_support::SentRow row = testing_support::ParseInsert(statement);
        testing_support::ProbeTable& table = sent[InsertTable(statement)];
        // The first INSERT sets the columns for the table. Later rows add only their literals, so
        // this counts on one column order for all INSERTs of a table.
        if (table.columns.empty()) table.columns = row.columns;
        table.rows.push_back(row.literals);
      }
    }
    EXPECT_GT(inserting.size(), 1u);

    // Every INSERT of the script has its row.
    std::vector<testing_support::Insert> inserts =
        testing_support::ScriptInsertsAsStored(script, std::string(fixture) == "v539-pubs.mdf");
    // Holds pointers into `inserts`, which must therefore stay alive and unchanged while this map
    // is used.
    std::map<std::string, std::vector<const testing_support::Insert*>> byTable;
    for (const testing_support::Insert& insert : inserts) byTable[Lower(insert.table)].push_back(&insert);
    size_t matched = 0;
    for (auto& [name, list] : byTable) {
      // Must come before `sent[name]` below, which would otherwise create an empty table for a
      // missing name and hide that none of its rows were sent.
      ASSERT_TRUE(sent.count(name)) << name;
      matched += testing_support::MatchInsertsToRows(
          sent[name], list, [](const std::string&) { return false; }, testing_support::SameValue);
    }
    // Two separate counts have to agree: `matched` comes from the statements the driver recorded,
    // `reported` from the probe's own output lines.
    EXPECT_EQ(matched, 255u);
    EXPECT_EQ(reported, 255);

    // The keys and indexes of the script, on their tables.
    std::vector<std::string> statements = AllStatements(run);
    std::smatch m;
    // Each pass continues behind the previous match. The iterators in `m` point into `script`,
    // which outlives the loop.
    for (auto it = script.cbegin();
         std::regex_search(it, script.cend(), m, std::regex(R"(CONSTRAINT (\w+) PRIMARY KEY)"));
         it = m.suffix().first)
      EXPECT_TRUE(AnyStatement(statements, std::regex("CONSTRAINT *\\[" + m[1].str() + "\\] *PRIMARY KEY")))
          << m[1];
    // Checked apart from the loop above, which finds only keys with a constraint name; this
    // pattern asks for no name. As "." does not match a line break, the key has to stand on the
    // same line as the create table.
    EXPECT_TRUE(AnyStatement(statements, std::regex(R"(create table (\[dbo\]\.)?\[jobs\] .*PRIMARY KEY)")));
    // Group 1 is the optional NON, so the index name is group 2 and its table group 3.
    for (auto it = script.cbegin();
         std::regex_search(it, script.cend(), m, std::regex(R"(CREATE (NON)?CLUSTERED INDEX (\w+) ON (\w+))"));
         it = m.suffix().first)
      EXPECT_TRUE(AnyStatement(statements, std::regex("index +\\[" + m[2].str() + "\\] on (\\[dbo\\]\\.)?\\[" + m[3].str() +
                                                          "\\]",
                                                      std::regex::icase)))
          << m[2] << " on " << m[3];

    // The schema phase after the workers: a foreign key for every REFERENCES of the
    // script, and its check constraints.
    auto count = [](const std::string& text, const std::regex& pattern) {
      // The iterator keeps a pointer to the pattern. The temporaries passed below are fine because
      // they live until the end of the full expression that calls this.
      return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
    };
    std::string all;
    for (const std::string& statement : statements) all += statement + "\n";
    // Compares counts, not names. Refused statements were already left out, so a foreign key the
    // server turned down would make the count too small.
    EXPECT_EQ(count(all, std::regex(R"(FOREIGN KEY \([^)]*\) REFERENCES)")), count(script, std::regex("REFERENCES")));
    EXPECT_EQ(count(all, std::regex(R"(ADD CONSTRAINT \[\w+\] CHECK \()")), count(script, std::regex(R"(CHECK \()")));
  }
}

TEST(ServerSave, ATableWhoseCreateTableIsRefusedFailsAndIsNamedWhileTheOthersAreSaved) {
  ScratchFolder folder;
  // The closing bracket in the pattern limits the refusal to the table named exactly authors; the
  // create table of every other table goes through.
  SaveRun run = worker_test::RunProbeSave(folder, "v655-pubs.mdf",
                                          R"(;Refuse=^create table \[dbo\]\.\[authors\];RefuseMessage=Permission denied)");
  EXPECT_EQ(run.exitCode, 1);
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 11u) << run.out;
  for (const std::string& line : lines) {
    // The space after the name keeps a table whose name merely begins with "authors" out of this
    // branch.
    if (line.rfind("dbo.authors ", 0) == 0)
      EXPECT_EQ(line, "dbo.authors failed: CREATE TABLE refused: [recording]Permission denied");
    else
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(\S+ saved \d+ refused 0)"))) << line;
  }
  EXPECT_NE(run.err.find("These tables could not be saved: dbo.authors."), std::string::npos) << run.err;
  // Neither rows nor check constraints go onto the table that was not created, and no
  // foreign key refers to it.
  for (const std::string& statement : AllStatements(run)) {
    EXPECT_EQ(statement.find("insert into [dbo].[authors]"), std::string::npos);
    // Only ALTER TABLE statements that start with this table and add a CHECK are barred; any other
    // ALTER TABLE on it would pass this test.
    EXPECT_FALSE(statement.rfind("ALTER TABLE [dbo].[authors]", 0) == 0 && statement.find(" CHECK (") != std::string::npos)
        << statement;
    EXPECT_EQ(statement.find("REFERENCES [dbo].[authors]"), std::string::npos);
  }
}

TEST(ServerSave, RowsTheServerRefusesAreNamedInTheLogTheClosingMessageAndTheExitCode) {
  ScratchFolder folder;
  // The create table is accepted and only the INSERTs are refused, so jobs ends with 0 saved and
  // 14 refused instead of failed. authors shows that the other table is not affected.
  SaveRun run = worker_test::RunProbeSave(folder, "v655-pubs.mdf",
                                          R"(;Refuse=^insert into \[dbo\]\.\[jobs\];RefuseMessage=Arithmetic overflow)",
                                          "--workers 4 --tables dbo.jobs,dbo.authors");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Comparing the whole text also fixes the order of the lines: as in --tables, whichever worker
  // finishes first.
  EXPECT_EQ(run.out, "dbo.jobs saved 0 refused 14\ndbo.authors saved 23 refused 0\n");
  EXPECT_NE(run.err.find("\ndbo.jobs  :  0 Records Saved, 14 Records Refused: [recording]Arithmetic overflow\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\ndbo.authors  :  23 Records Saved\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The server refused rows of these tables: dbo.jobs (14 refused); see the log."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Every table was saved."), std::string::npos);
}

// Command lines that hold `secret`, of every process but the test's own probe, which was
// given the connection string on its command line; `workers` counts the pagesift ones.
int CommandLinesHolding(const std::string& secret, int& workers, std::string& example) {
  // Takes one snapshot of /proc. `workers` is added to and not reset, so the caller passes it in
  // as 0, and `example` is written only when the secret is found.
  int found = 0;
  DIR* proc = opendir("/proc");
  // Without /proc this returns 0 as if nothing were found. The caller still notices, since it also
  // demands that pagesift processes were seen.
  if (!proc) return 0;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::string cmdline;
    // A process may end between the listing and this read; it is then skipped instead of failing
    // the test.
    try {
      cmdline = testing_support::ReadFile(std::string("/proc/") + entry->d_name + "/cmdline");
    } catch (...) {
      continue;
    }
    if (cmdline.find(MENDARO_PROBE) != std::string::npos) continue;
    if (cmdline.find("pagesift") != std::string::npos) ++workers;
    if (cmdline.find(secret) != std::string::npos) {
      ++found;
      // The arguments are separated by NUL bytes, which become spaces so that the failure message
      // shows the whole command line.
      for (char& c : cmdline)
        if (c == '\0') c = ' ';
      example = cmdline;
    }
  }
  closedir(proc);
  return found;
}

TEST(ServerSave, ThePasswordIsOnNoCommandLineAndInNoLogWhileTheWorkersUseTheLogin) {
  ScratchFolder folder;
  // Of this run alone: another run of this test on the machine has its own.
  const std::string secret = "Zq" + std::to_string(getpid()) + "Secret";
  // The counters are atomic because two threads use them. `example` is a plain string: the watcher
  // alone writes it, and it is read only after the join.
  std::atomic<bool> running{true};
  std::atomic<int> seen{0};
  std::atomic<int> workersSeen{0};
  std::string example;
  std::thread watcher([&] {
    while (running.load()) {
      int workers = 0;
      // Adds up sightings over all snapshots, so one worker alive for five snapshots counts five
      // times. `workersSeen` is thus no number of processes; it proves that the watcher really
      // looked while workers ran.
      seen += CommandLinesHolding(secret, workers, example);
      workersSeen += workers;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // Inside ODBC braces ";" is plain text and "}}" stands for one "}", so the password is the
  // secret followed by ";}x". Searching for the secret alone finds it in either spelling.
  SaveRun run = worker_test::RunProbeSave(folder, "v655-pubs.mdf", ";UID=saver;PWD={" + secret + ";}}x}",
                                          "--workers 4 --live Archive");
  // The flag has to fall before the join, or the watcher would never end. The join comes before
  // the first ASSERT, because a fatal failure returns from the test and destroying a thread that
  // was not joined terminates the program.
  running = false;
  watcher.join();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GT(workersSeen.load(), 10);
  EXPECT_EQ(seen.load(), 0) << example;
  EXPECT_EQ(run.err.find(secret), std::string::npos);
  EXPECT_EQ(run.out.find(secret), std::string::npos);
  int workerConnections = 0;
  for (const RecordedConnection& c : run.connections) {
    // Every connection, the workers' too, logs in as the user chose, on the live database.
    EXPECT_EQ(c.login, "saver") << c.file;
    EXPECT_EQ(c.database, "Archive") << c.file;
    for (const std::string& statement : c.statements) EXPECT_EQ(statement.find(secret), std::string::npos);
    // Counts only connections that sent something, so one that merely logged in does not help to
    // reach the 11 below.
    if (!c.statements.empty()) ++workerConnections;
  }
  EXPECT_GE(workerConnections, 11);
}

// This user's pagesift processes started for the test of `runFolder`.
int WorkersOf(const std::string& runFolder) {
  // Tells this test's workers from those of other runs by their environment, where XDG_RUNTIME_DIR
  // names the run folder. A process that has ended, or whose environment cannot be read, is
  // skipped.
  int count = 0;
  for (pid_t pid : platform::ipc::ProcessesNamed("pagesift")) {
    std::string environ;
    try {
      environ = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/environ");
    } catch (...) {
      continue;
    }
    if (environ.find("XDG_RUNTIME_DIR=" + runFolder) != std::string::npos) ++count;
  }
  return count;
}

TEST(ServerSave, StopNowEndsEveryWorkerWithinSecondsAndReportsUnfinishedTablesAsStopped) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder, 20);
  std::filesystem::path copy = folder.CopyFixture("v655-pubs.mdf");
  std::filesystem::path output = folder.Path() / "out";
  std::filesystem::create_directories(output);
  // With "exec" the shell is replaced by the probe, so `probe.Pid()` is the probe itself: the
  // SIGTERM below reaches it, and its own connections can be told from the workers'. The single
  // quotes keep the shell from cutting the connection string at its semicolons.
  std::string command = std::string("exec '") + MENDARO_PROBE + "' save '" + copy.string() + "' --server '" +
                        worker_test::RecordingDriverString(output) + "' --workers 2 >'" +
                        (folder.Path() / "probe.out").string() + "' 2>'" + (folder.Path() / "probe.err").string() +
                        "'";
  platform::ipc::SpawnRequest request{"/bin/sh", {"-c", command}, false, false};
  platform::ipc::ChildProcess probe;
  ASSERT_EQ(platform::ipc::Spawn(request, probe), 0);

  // Stop once the first worker has connected.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool workerStarted = false;
  while (!workerStarted && std::chrono::steady_clock::now() < deadline) {
    // The pid is compared as well, because a connection to the new database might be the probe's
    // own and would not prove that a worker runs.
    for (const RecordedConnection& c : worker_test::ReadRecordedConnections(output))
      workerStarted = workerStarted || (c.database == "Recovered_v655-pubs" && c.pid != probe.Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(workerStarted);
  const std::string runFolder = (folder.Path() / "run").string();
  // Shows that the count does find running workers, so the 0 expected after the stop means
  // something.
  EXPECT_GT(WorkersOf(runFolder), 0);
  auto stopped = std::chrono::steady_clock::now();
  // Only the probe gets the signal; ending the workers is its job.
  kill(probe.Pid(), SIGTERM);
  int exitCode = -1;
  // Waits longer than the 10 seconds allowed below, so a stop that is merely slow is reported as
  // too slow and not as a hang.
  ASSERT_TRUE(probe.WaitFor(20000, exitCode));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
  // A stop the user asked for is no failure, although tables are left unfinished.
  EXPECT_EQ(exitCode, 0);

  // Nothing is left behind: no worker, no socket.
  EXPECT_EQ(WorkersOf(runFolder), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(runFolder))
    EXPECT_FALSE(entry.is_socket()) << entry.path();

  std::vector<std::string> lines = Lines(testing_support::ReadFile(folder.Path() / "probe.out"));
  ASSERT_EQ(lines.size(), 11u);
  std::string log = testing_support::ReadFile(folder.Path() / "probe.err");
  int stoppedTables = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\S+ (saved \d+ refused 0|stopped))"))) << line;
    if (line.ends_with(" stopped")) {
      ++stoppedTables;
      // Logged with the rows it had when it stopped.
      EXPECT_TRUE(std::regex_search(log, std::regex("\n" + line.substr(0, line.find(' ')) +
                                                    R"(  :  \d+ Records Saved \(Aborted\)\n)")))
          << line;
    }
  }
  // With two workers, stopped soon after the first has connected, up to 3 of the 11 tables may
  // already be saved.
  EXPECT_GE(stoppedTables, 8);
  EXPECT_NE(log.find("Process stopped by user on "), std::string::npos);
}

// Drives the save class directly, without the probe, a database file or a server.
TEST(ServerSave, WorkersThatCannotStartFailAtOnceAndFreeTheirSlots) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  ParallelSaveOptions options;
  options.workerPath = (folder.Path() / "no-such-pagesift").string();
  // Six tables for four slots: the last two can get their turn only if failed starts give their
  // slots back. Otherwise `Wait` would not return with all six rows failed.
  options.tables = {u"dbo.a", u"dbo.b", u"dbo.c", u"dbo.d", u"dbo.e", u"dbo.f"};
  options.pacing = platform::ipc::Pacing().Scaled(1);
  options.workerLimit = 4;
  CParallelSave save(options);
  auto started = std::chrono::steady_clock::now();
  save.Start();
  ParallelSaveOutcome outcome = save.Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_EQ(outcome.rows.size(), 6u);
  for (const SaveRow& row : outcome.rows) {
    EXPECT_EQ(row.state, SaveRowState::kFailed) << text::Utf16ToUtf8(row.name);
    // Only the beginning is compared, leaving the rest of the reason open.
    EXPECT_EQ(text::Utf16ToUtf8(row.reason).rfind("the worker could not be started: ", 0), 0u);
  }
  // Failing to start is kept apart from a stop by the user, even when no table was saved.
  EXPECT_FALSE(outcome.stopped);
  EXPECT_TRUE(outcome.savedTables.empty());
  EXPECT_EQ(outcome.closingMessage,
            u"These tables could not be saved: dbo.a, dbo.b, dbo.c, dbo.d, dbo.e, dbo.f.");
}

}  // namespace
