#include "platform/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace platform {

int OpenOwnFile(const std::string& path, int flags, unsigned mode) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  bool truncate = (flags & O_TRUNC) != 0;
  flags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC;
  if (flags & O_CREAT) {
    // A file this call creates is new and ours whoever the file system names as its owner
    // (a share that maps every user to one): only one that was there already is checked.
    int fd = ::open(path.c_str(), flags | O_EXCL, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // Without O_NONBLOCK, opening a named pipe waits for a peer that may never come.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat st;
  int refusal = 0;
  if (fstat(fd, &st) != 0)
    refusal = errno;
  else if (!S_ISREG(st.st_mode))
    refusal = EINVAL;
  else if (st.st_uid != geteuid())
    refusal = EPERM;
  else if (st.st_nlink > 1)
    refusal = EMLINK;
  else if (truncate && ftruncate(fd, 0) != 0)
    refusal = errno;
  if (refusal != 0) {
    ::close(fd);
    errno = refusal;
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenOwnStream(const std::string& path, bool forWriting, unsigned mode) {
  int fd = forWriting ? OpenOwnFile(path, O_WRONLY | O_CREAT | O_TRUNC, mode) : OpenOwnFile(path, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, forWriting ? "wb" : "rb");
  if (!stream) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

std::u16string ErrorText(int error) {
  switch (error) {
    case ELOOP: return u"it is a symbolic link";
    case EPERM: return u"it belongs to another user";
    case EMLINK: return u"it has other names";
    case EINVAL: return u"it is not a regular file";
    default: return text::Utf8ToUtf16(std::strerror(error));
  }
}

size_t FileNameLimit(const std::u16string& folder) {
  long limit = pathconf(text::Utf16ToUtf8(folder.empty() ? u"." : folder).c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

}  // namespace platform
