// The running log kept beside a database file: its full path with ".log" appended, UTF-16
// little endian beginning with its byte-order mark (FF FE), each new line written as
// "\r\n" and its text, a continuation without the line end. The file grows across runs.
#pragma once

#include <string>

class DatabaseLogFile {
 public:
  // No file until the first line: a database that logged nothing leaves nothing behind.
  void Open(const std::u16string& databasePath);
  void Close() { path_.clear(); }
  const std::u16string& Path() const { return path_; }

  // Appends one line (or continues the last). False when the file cannot be written
  // (read-only folder, full disk); `reason` then says why.
  bool Append(const std::u16string& text, bool continueLine, std::u16string* reason = nullptr);

 private:
  std::u16string path_;
};
