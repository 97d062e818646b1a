#include "desktop/tasks/database_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/own_file.h"
#include "platform/text.h"

void DatabaseLogFile::Open(const std::u16string& databasePath) {
  path_ = databasePath.empty() ? std::u16string() : databasePath + u".log";
}

bool DatabaseLogFile::Append(const std::u16string& text, bool continueLine, std::u16string* reason) {
  if (path_.empty()) return true;
  std::u16string units = continueLine ? text : u"\r\n" + text;
  std::string bytes;
  text::AppendUtf16Le(units, bytes);
  // The database's folder may be writable by others: a link or a stranger's file planted
  // under the log's name is refused, never written through.
  int fd = platform::OpenOwnFile(text::Utf16ToUtf8(path_), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // A new file starts with the byte-order mark, so that grep, file and less read it as
  // UTF-16; a file of earlier runs is only appended to.
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0 && status.st_size == 0) bytes.insert(0, "\xFF\xFE", 2);
  bool ok = fd >= 0;
  int error = ok ? 0 : errno;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ok = false;
      error = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(wrote);
  }
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok && reason) *reason = platform::ErrorText(error);
  return ok;
}
