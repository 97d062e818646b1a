/*
 * Finds the fixture databases, copies them into scratch folders, runs the probe program through
 * the shell, and caps file sizes for a test. Names resolve through FixturesFolder and Fixture, and
 * CopyFixture puts a writable copy in the scratch folder, so a test can alter it and leave the
 * source alone. The size cap is state of the whole process, held from the construction of its
 * object to its destruction.
 */
#include "support/fixtures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

fs::path FixturesFolder() {
  if (const char* env = std::getenv("MENDARO_FIXTURES"); env && *env) return env;
  // ../shared/fixtures beside the repository; a clone elsewhere looks in its parents.
  fs::path folder = MENDARO_DEFAULT_FIXTURES;
  if (fs::exists(folder)) return folder;
  // Starts two levels above the default folder and climbs: for /a/b/shared/fixtures it tries
  // /a/b/shared/fixtures, then /a/shared/fixtures. The root has no relative path, which ends the
  // loop.
  for (fs::path up = fs::path(MENDARO_DEFAULT_FIXTURES).parent_path().parent_path(); up.has_relative_path();
       up = up.parent_path()) {
    if (fs::exists(up / "shared" / "fixtures")) return up / "shared" / "fixtures";
  }
  // Nothing was found, so the default is returned for the caller's error to name.
  return folder;
}

fs::path Fixture(const std::string& name) { return FixturesFolder() / name; }

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator files(FixturesFolder(), error);
  if (error) {
    // Read while the tests are listed: a missing folder is said, not thrown.
    std::fprintf(stderr, "The test fixtures are expected in %s (or in $MENDARO_FIXTURES): %s\n",
                 FixturesFolder().string().c_str(), error.message().c_str());
    return names;
  }
  for (const auto& entry : files)
    if (entry.path().extension() == ".mdf") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ScratchFolder::ScratchFolder() {
  std::random_device random;
  path_ = fs::temp_directory_path() / ("mendaro-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports failure instead of throwing, which in a destructor would
  // end the process.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path ScratchFolder::CopyFixture(const std::string& name, const std::string& as) {
  fs::path target = path_ / (as.empty() ? name : as);
  fs::copy_file(Fixture(name), target, fs::copy_options::overwrite_existing);
  // The copy can inherit a read-only mode from the fixture, which would stop tests from writing to
  // it.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  return target;
}

std::string RunProbe(const std::vector<std::string>& args, int* exitCode, std::string* log) {
  std::string command = "'" MENDARO_PROBE "'";
  for (const std::string& a : args) {
    std::string quoted = "'";
    // A quote inside an argument closes the quoting, adds an escaped quote and reopens it: it's
    // becomes 'it'\''s'.
    for (char c : a) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  std::unique_ptr<ScratchFolder> logFolder;
  // popen carries only standard output back, so standard error goes through a file. Its folder
  // must live until the log is read below.
  if (log) {
    logFolder = std::make_unique<ScratchFolder>();
    command += " 2>'" + (logFolder->Path() / "log").string() + "'";
  } else {
    command += " 2>/dev/null";
  }
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run the probe");
  std::string out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  // A probe ended by a signal has no exit status and gives -1.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (log) *log = ReadFile(logFolder->Path() / "log");
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  softBefore_ = limit.rlim_cur;
  // By default SIGXFSZ kills the process, so it is ignored before the limit drops. Only the soft
  // limit changes, since an unprivileged process could not raise a lowered hard limit again.
  signalBefore_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = softBefore_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, signalBefore_);
}

}  // namespace testing_support
