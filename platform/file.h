// Files as the engine needs them: opened read-only, read with positioned reads, closed
// when the owner goes away. Paths are UTF-16 in memory and UTF-8 on the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Opens `path` (UTF-8) with open(2) `flags` only when it is a regular file: a named pipe,
// device or folder is refused without blocking (-1, errno EINVAL). Close-on-exec.
int OpenRegularFile(const std::string& path, int flags, unsigned mode = 0);
// The same as a stdio stream: read ("rb") or created anew for writing ("wb").
std::FILE* OpenRegularStream(const std::string& path, bool forWriting);
// True when `path` names a regular file (following links).
bool IsRegularFile(const std::u16string& path);

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  explicit ReadOnlyFile(const std::u16string& path) { Open(path); }
  ~ReadOnlyFile() { Close(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

  // Opens an existing regular file for reading; false for a missing file or a folder.
  bool Open(const std::u16string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Reads up to `count` bytes at `offset`; returns the number read (0 at the end, on error).
  size_t ReadAt(int64_t offset, void* buffer, size_t count) const;
  int64_t Size() const;

 private:
  int fd_ = -1;
};

// A file this program writes for itself (never a database file): created anew, written
// in order, closed when the owner goes away.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file empty, replacing one of that name; false when it cannot be created.
  bool Create(const std::u16string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Appends `count` bytes; false when not all of them were written.
  bool Write(const void* bytes, size_t count);

 private:
  int fd_ = -1;
};

struct FolderEntry {
  std::u16string name;
  bool isFolder = false;
  bool isRegular = false;  // a regular file (a link is followed); not a pipe, socket or device
};

// The entries of a folder, without "." and "..", sorted by name so that results are stable.
std::vector<FolderEntry> ListFolder(const std::u16string& folder);

// Joins a folder and a name with one '/'.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);
std::u16string FileNameOf(const std::u16string& path);
std::u16string FolderOf(const std::u16string& path);
int64_t FileSize(const std::u16string& path);  // -1 when it cannot be read

}  // namespace platform
