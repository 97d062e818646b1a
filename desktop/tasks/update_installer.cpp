#include "desktop/tasks/update_installer.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "desktop/tasks/byte_size.h"
#include "desktop/tasks/update_manifest.h"
#include "platform/text.h"

extern char** environ;

std::string InstallerName(const std::string& exeName, int checkResult) {
  return exeName + (checkResult == UPDATE_NEWER_WITH_SECOND ? "1" : "") + ".run";
}

std::string InstallerUrl(const std::string& host, const std::string& exeName, int checkResult) {
  std::string folder = UpdateFolderUrl(host, exeName);
  return folder.empty() ? folder : folder + InstallerName(exeName, checkResult);
}

std::string SignatureUrl(const std::string& installerUrl) {
  return installerUrl.empty() ? installerUrl : installerUrl + ".sig";
}

namespace {

// The whole file, when it is a regular file no longer than the limit.
bool ReadInstaller(const std::string& path, std::vector<unsigned char>& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kInstallerSizeLimit;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ok = done == bytes.size();
  }
  ::close(fd);
  return ok;
}

}  // namespace

InstallerVerdict VerifyInstaller(const std::string& path, const std::string& signature,
                                 const std::string& publicKeyBase64) {
  if (sodium_init() < 0) return InstallerVerdict::kNoKey;
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  size_t keyLength = 0;
  if (sodium_base642bin(key, sizeof key, publicKeyBase64.data(), publicKeyBase64.size(), " \r\n", &keyLength,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      keyLength != sizeof key)
    return InstallerVerdict::kNoKey;
  if (signature.size() != crypto_sign_BYTES) return InstallerVerdict::kUnsigned;
  std::vector<unsigned char> bytes;
  if (!ReadInstaller(path, bytes)) return InstallerVerdict::kUnreadable;
  int verified = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()), bytes.data(),
                                             bytes.size(), key);
  return verified == 0 ? InstallerVerdict::kVerified : InstallerVerdict::kBadSignature;
}

std::u16string InstallerVerdictText(InstallerVerdict verdict) {
  switch (verdict) {
    case InstallerVerdict::kVerified:
      return u"";
    case InstallerVerdict::kNoKey:
      return u"The program holds no valid key to check updates with, so the download was deleted.";
    case InstallerVerdict::kUnsigned:
      return u"The update came without its signature, so it was deleted and not installed.";
    case InstallerVerdict::kBadSignature:
      return u"The update's signature does not match: it was changed, cut short or not signed by the maker. "
             u"It was deleted and not installed.";
    case InstallerVerdict::kUnreadable:
      return u"The downloaded update could not be read back, so it was deleted.";
  }
  return u"";
}

std::u16string DownloadProgress::Text(int64_t copied, int elapsedSeconds) {
  std::u16string progress =
      length_ > 0 ? text::Format("%d sec(", elapsedSeconds) + FormatByteSize(copied) + u" of " +
                        FormatByteSize(length_) + u" copied)"
                  : text::Format("%lld Ko in %d sec", static_cast<long long>(copied / 1024), elapsedSeconds);
  if (elapsedSeconds > 0) divisor_ = elapsedSeconds;
  return FormatByteSize(copied / divisor_) + u"/sec (" + progress + u")";
}

bool StartInstaller(const std::string& path) {
  pid_t pid = 0;
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}
