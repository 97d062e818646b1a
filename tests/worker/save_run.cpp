/*
 * Runs the probe's save through a shell and turns what it leaves behind into values a test can
 * check. The environment is set first because the child processes inherit it; then a private copy
 * of the fixture is saved into a fresh output folder. Once the probe has exited, the connection
 * files there are parsed back into statements.
 */
#include "worker/save_run.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace worker_test {

std::vector<RecordedConnection> ReadRecordedConnections(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("conn-", 0) == 0) files.push_back(entry.path());
  // Directory iteration has no defined order, so sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  std::vector<RecordedConnection> connections;
  for (const std::filesystem::path& file : files) {
    RecordedConnection c;
    c.file = file;
    // The digits after the five characters of "conn-" are the pid; atoi stops at the first
    // non-digit.
    c.pid = std::atoi(file.filename().string().substr(5).c_str());
    std::ifstream in(file);
    std::string line, statement;
    bool refused = false;
    std::vector<std::string> bulk;
    if (std::getline(in, line) && line.rfind("-- connected to ", 0) == 0) {
      // Searched from the end, so a database name that itself holds " as " stays whole.
      size_t as = line.rfind(" as ");
      c.database = line.substr(16, as - 16);
      c.login = line.substr(as + 4);
    }
    // Only GO completes a statement: text after the last GO is dropped, so a file still being
    // written yields just its finished statements. Marker lines count only before a statement's
    // first text.
    while (std::getline(in, line)) {
      if (line == "GO") {
        c.statements.push_back(statement);
        c.refused.push_back(refused);
        c.bulkReads.push_back(std::move(bulk));
        bulk.clear();
        statement.clear();
        refused = false;
      } else if (statement.empty() && line.rfind("-- bulk ", 0) == 0) {
        bulk.push_back(line.substr(8));
      } else if (statement.empty() && line == "-- refused") {
        refused = true;
      } else {
        statement += (statement.empty() ? "" : "\n") + line;
      }
    }
    connections.push_back(std::move(c));
  }
  return connections;
}

std::string RecordingDriverString(const std::filesystem::path& output) {
  return std::string("Driver=") + MENDARO_RECORDING_ODBC + ";Output=" + output.string();
}

void UseTestEnvironment(const testing_support::ScratchFolder& folder, int pacingPercent) {
  std::filesystem::path run = folder.Path() / "run";
  std::filesystem::create_directories(run);
  // Set explicitly, since the mode of a new folder depends on the umask.
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  setenv("MENDARO_PACING_PERCENT", std::to_string(pacingPercent).c_str(), 1);
}

SaveRun RunProbeSave(testing_support::ScratchFolder& folder, const std::string& fixture,
                     const std::string& connectionExtra, const std::string& args) {
  UseTestEnvironment(folder);
  // A fixture by name, or a file made from one (its own folder kept apart).
  std::filesystem::path copy = folder.CopyFixture(fixture, std::filesystem::path(fixture).filename().string());
  std::filesystem::path output = folder.Path() / "out";
  std::filesystem::create_directories(output);
  std::filesystem::path err = folder.Path() / "probe.err";
  // `connectionExtra` lands inside the quoted --server value and must hold no single quote; `args`
  // stays unquoted so the shell splits it into words.
  std::string command = std::string("'") + MENDARO_PROBE + "' save '" + copy.string() + "' --server '" +
                        RecordingDriverString(output) + connectionExtra + "' " + args + " 2>'" + err.string() + "'";
  SaveRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  // Drained to the end before pclose, so a long output cannot block the probe on a full pipe.
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = testing_support::ReadFile(err);
  run.connections = ReadRecordedConnections(output);
  return run;
}

}  // namespace worker_test
