// A parallel save run for tests: `probe save` of a fixture copy into the recording ODBC
// driver, with the workers' pauses scaled down and the report sockets in a folder of the
// test's own, and the statements each connection recorded.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace worker_test {

// The statements one connection of the recording driver wrote into its file.
struct RecordedConnection {
  std::filesystem::path file;
  pid_t pid = 0;
  std::string database;  // what the connection asked for
  std::string login;     // its UID, "(integrated)" for none
  std::vector<std::string> statements;
  std::vector<bool> refused;
  // Per statement, what the files it had the server read held: "SIZE FNV1A64" each.
  std::vector<std::vector<std::string>> bulkReads;
};

// Every connection file of a folder, in name order.
std::vector<RecordedConnection> ReadRecordedConnections(const std::filesystem::path& folder);

// The driver part of a connection string: the recording driver, writing into `output`.
std::string RecordingDriverString(const std::filesystem::path& output);

struct SaveRun {
  int exitCode = -1;
  std::string out;  // the lines per table
  std::string err;  // the log
  std::vector<RecordedConnection> connections;
};

// Sets the environment every worker of a test inherits: its own runtime folder (so the
// report sockets of tests running side by side never meet) and pauses at `pacingPercent`.
void UseTestEnvironment(const testing_support::ScratchFolder& folder, int pacingPercent = 2);

// Runs `probe save` of a copy of `fixture` (a fixture's name or a file's path) with `connectionExtra` after the driver part
// (";UID=...;PWD=...;Refuse=..." and the like) and `args` after the connection string.
SaveRun RunProbeSave(testing_support::ScratchFolder& folder, const std::string& fixture,
                     const std::string& connectionExtra = "", const std::string& args = "--workers 4");

}  // namespace worker_test
