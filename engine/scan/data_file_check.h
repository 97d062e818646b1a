// Whether a path is a data file at all, before any field of it is trusted: a regular
// file, with a boot page at page 9. Its versions are not judged here: the routing reads
// them, and a pair it does not know goes to the user's choice. The desktop shows the
// message as it stands; the repair and every probe command refuse what is not a data file.
#pragma once

#include <cstdint>
#include <string>

enum class DataFileKind : uint8_t {
  kDataFile = 0,        // a boot page at page 9, whatever its versions (page 0 may still be damaged)
  kMissing,             // no such file, or it cannot be opened
  kNotRegularFile,      // a named pipe, device, socket or folder: never opened for reading
  kNotDataFile,         // neither a file header page nor a boot page: zeros, text, another format
  kCutShort,            // a file header page, but the file ends before the boot page
  kDamagedBootPage,     // a file header page, but page 9 is not a boot page
};

struct DataFileCheck {
  DataFileKind kind = DataFileKind::kMissing;
  std::u16string message;  // one sentence naming the file; empty for a sound data file
  uint16_t currentVersion = 0;
  uint16_t createdVersion = 0;

  bool IsDataFile() const { return kind == DataFileKind::kDataFile; }
};

// Looks at the file without blocking on it (a pipe is refused from its type alone).
DataFileCheck CheckDataFile(const std::u16string& path);
