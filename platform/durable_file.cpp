/*
 * Builds a new file in a part file beside its final path, syncs its bytes and renames it into
 * place. Callers go through CreatePartBeside, SyncStream and RenameDurably in that order, because
 * the rename syncs the folder but not the file's own bytes. Renaming and folder syncing use the
 * replaceable table of SyncCallsInUse, while SyncStream calls fsync directly.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::FILE* CreatePartBeside(const std::string& path, std::string& partPath) {
  static constexpr char kSuffix[] = ".part";
  std::string pattern = path + ".XXXXXX" + kSuffix;
  // mkostemps creates with O_EXCL and mode 0600: a link planted under the name is refused.
  int fd = mkostemps(pattern.data(), static_cast<int>(sizeof kSuffix - 1), O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    // close and unlink may overwrite errno, so the reason fdopen failed is kept across them.
    int error = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    errno = error;
    return nullptr;
  }
  partPath = pattern;
  return stream;
}

bool SyncStream(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

namespace {

int WaitWritten(int fd) {
  return sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

}  // namespace

SyncCalls& SyncCallsInUse() {
  static SyncCalls calls{WaitWritten, ::syncfs, ::fsync, ::rename, ::unlink};
  return calls;
}

bool SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = SyncCallsInUse().folder(fd) == 0 || errno == EINVAL;
  int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

std::string FolderOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool RenameDurably(const std::string& from, const std::string& to) {
  // False can also mean that the rename succeeded and the folder sync failed; `to` is then already
  // the new file.
  return SyncCallsInUse().rename(from.c_str(), to.c_str()) == 0 && SyncFolder(FolderOfPath(to));
}

}  // namespace platform
