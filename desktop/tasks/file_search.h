// The search for database files under a folder, on a thread of its own: every folder that
// is not hidden is walked depth first (each folder before its subfolders; symbolic links
// to folders are not followed, so a loop cannot trap the walk), and its visible "*.mdf"
// files (any letter case) are handed to the listener one folder at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct FoundFile {
  std::u16string name;  // with its extension
  std::u16string path;  // folder + "/" + name
  uint64_t size = 0;    // bytes
  int64_t modified = 0; // seconds since 1970, 0 when not known
  int64_t created = 0;
  int64_t accessed = 0;
};

class FileSearchListener {
 public:
  virtual ~FileSearchListener() = default;
  // The files of one folder (called for folders that hold some). Search thread.
  virtual void FolderResults(std::vector<FoundFile> files) = 0;
  // Entries looked at so far, every few hundred entries. Search thread.
  virtual void Progress(uint64_t entries) {}
  // The end: `stopped` when Stop() ended it early. Search thread.
  virtual void Done(bool stopped) = 0;
};

class FileSearch {
 public:
  ~FileSearch();  // stops and joins a running search
  // Starts searching `folder` (trailing separators are dropped; "/" stays). A search that
  // still runs is stopped and joined first.
  void Start(const std::u16string& folder, FileSearchListener* listener);
  // Safe from any thread; the search notices at its next entry.
  void Stop() { stop_ = true; }
  bool Running() const { return running_; }
  void Join();

 private:
  void Run(std::string folder, FileSearchListener* listener);
  void Walk(const std::string& folder, FileSearchListener* listener);

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  uint64_t entries_ = 0;
};

// The "Size (KB)" text: whole kibibytes, the remainder dropped.
std::u16string SizeInKilobytes(uint64_t bytes);
// A folder path without its trailing separators (the root stays "/").
std::u16string WithoutTrailingSeparators(std::u16string folder);
