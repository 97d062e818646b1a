// Where tests find the real database files, and scratch folders to copy them into.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The fixtures folder: $MENDARO_FIXTURES, else ../shared/fixtures beside the repository.
std::filesystem::path FixturesFolder();
std::filesystem::path Fixture(const std::string& name);
// Every *.mdf of the fixtures folder, sorted by name.
std::vector<std::string> FixtureNames();

// A fresh folder under the system's temporary folder, removed when the object goes away.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // Copies a fixture into the folder (writable) and returns the copy's path.
  std::filesystem::path CopyFixture(const std::string& name, const std::string& as = "");

 private:
  std::filesystem::path path_;
};

// Runs the probe tool and returns what it printed on standard output; `log`, when given,
// receives what it printed on standard error (the engine's log lines).
std::string RunProbe(const std::vector<std::string>& args, int* exitCode = nullptr, std::string* log = nullptr);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// While it lives, every write to a file beyond `bytes` fails (EFBIG), as on a full disk;
// the signal such a write would raise is ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long long softBefore_;
  void (*signalBefore_)(int);
};

}  // namespace testing_support
