// Whether a path is a data file at all, before any field of it is trusted: a regular
// file, with a boot page at page 9, or with the file header and allocation pages a data
// file starts with when page 9 is lost. Its versions are not judged here: the routing
// reads them, and a pair it does not know (or a lost boot page) goes to the user's choice.
// The desktop shows the message as it stands; the repair and every probe command refuse
// what is not a data file.
#pragma once

#include <cstdint>
#include <string>

enum class DataFileKind : uint8_t {
  kDataFile = 0,        // a boot page at page 9, whatever its versions (page 0 may still be damaged)
  kMissing,             // no such file, or it cannot be opened
  kNotRegularFile,      // a named pipe, device, socket or folder: never opened for reading
  kNotDataFile,         // neither a file header page nor a boot page: zeros, text, another format
  kCutShort,            // a file header page, but the file ends before the boot page
  kDamagedBootPage,     // a file header page, but page 9 is not a boot page nor are the allocation pages there
  kBootPageLost,        // a file header page and the allocation pages, but page 9 is not a boot page: the
                        // file is read, its versions and collation unknown
  kSecondaryFile,       // the file header names another file than the primary (file id 1): a secondary file
                        // selected alone, read only with its primary file
};

struct DataFileCheck {
  DataFileKind kind = DataFileKind::kMissing;
  std::u16string message;  // one sentence naming the file; empty for a sound data file
  uint16_t currentVersion = 0;
  uint16_t createdVersion = 0;

  // What is read as a database, a lost boot page included.
  bool IsDataFile() const { return kind == DataFileKind::kDataFile || kind == DataFileKind::kBootPageLost; }
};

// The log's line after the damage of a lost boot page: what stands in for what it gives.
extern const char16_t kLostBootPageStandIns[];

// Looks at the file without blocking on it (a pipe is refused from its type alone).
DataFileCheck CheckDataFile(const std::u16string& path);
