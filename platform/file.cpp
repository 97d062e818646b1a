/*
 * Wraps POSIX descriptors for positioned reads and sequential writes, and answers questions about
 * paths and folders. ReadOnlyFile::Open, OutputFile::Create and OpenRegularStream open through
 * OpenRegularFile, which tests the type on the opened descriptor, so the test and the later use
 * concern the same file. Each class holds at most one descriptor, -1 meaning none, and closes the
 * old one before it opens another.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/text.h"

namespace platform {

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and lose it.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int OpenRegularFile(const std::string& path, int flags, unsigned mode) {
  if (path.empty()) return -1;
  // Without O_NONBLOCK, opening a named pipe waits for a peer that may never come.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK served the open alone; it is cleared so that the caller gets a descriptor in
  // blocking mode.
  int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularStream(const std::string& path, bool forWriting) {
  int fd = forWriting ? OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600) : OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, forWriting ? "wb" : "rb");
  // A failed fdopen leaves the descriptor with this function; after success it belongs to the
  // stream and fclose closes it.
  if (!stream) ::close(fd);
  return stream;
}

bool IsRegularFile(const std::u16string& path) {
  struct stat st;
  return stat(text::Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadOnlyFile::Open(const std::u16string& path) {
  Close();
  if (path.empty()) return false;
  int fd = OpenRegularFile(text::Utf16ToUtf8(path), O_RDONLY);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t ReadOnlyFile::ReadAt(int64_t offset, void* buffer, size_t count) const {
  if (fd_ < 0 || offset < 0) return 0;
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < count) {
    // Short reads are continued: if 100 bytes are wanted and 60 arrive, the next pread asks for 40
    // at offset + 60. pread leaves the file position alone, so reads do not depend on one another.
    ssize_t n = ::pread(fd_, out + done, count - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t ReadOnlyFile::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

bool OutputFile::Create(const std::u16string& path) {
  Close();
  if (path.empty()) return false;
  fd_ = OpenRegularFile(text::Utf16ToUtf8(path), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  return fd_ >= 0;
}

void OutputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool OutputFile::Write(const void* bytes, size_t count) {
  if (fd_ < 0) return false;
  const auto* in = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Bytes written before the failure stay in the file.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::vector<FolderEntry> ListFolder(const std::u16string& folder) {
  std::vector<FolderEntry> entries;
  std::string path = text::Utf16ToUtf8(folder.empty() ? u"." : folder);
  DIR* dir = opendir(path.c_str());
  if (!dir) return entries;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // An entry that stat cannot follow, such as a dangling link, is still listed, with both flags
    // false.
    bool known = stat((path + "/" + name).c_str(), &st) == 0;
    entries.push_back({text::Utf8ToUtf16(name), known && S_ISDIR(st.st_mode), known && S_ISREG(st.st_mode)});
  }
  closedir(dir);
  // Names compare by UTF-16 code unit, whatever the locale: "B" comes before "a".
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  if (folder.back() == u'/') return folder + name;
  return folder + u"/" + name;
}

std::u16string FileNameOf(const std::u16string& path) {
  size_t slash = path.find_last_of(u'/');
  // A path that ends in a slash has an empty file name: "a/b/" gives "".
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string FolderOf(const std::u16string& path) {
  size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string::npos) return u".";
  // For "/x" the general case below would give an empty string instead of the root.
  if (slash == 0) return u"/";
  return path.substr(0, slash);
}

int64_t FileSize(const std::u16string& path) {
  struct stat st;
  if (stat(text::Utf16ToUtf8(path).c_str(), &st) != 0) return -1;
  return st.st_size;
}

}  // namespace platform
