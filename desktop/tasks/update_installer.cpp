/*
 * Names an update's files, checks the downloaded installer against its signed statement, words the
 * progress line and starts the installer. VerifyInstaller goes from the key to the signature, then
 * to the statement's text, its versions and file name, and last to the digest of the file,
 * stopping at the first failure. The statement's values are not read until its signature has been
 * verified. StartInstaller makes no check of its own, so a kVerified verdict has to come before
 * it.
 */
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

// POSIX leaves the declaration of environ to the program; StartInstaller hands it on to the new
// process.
extern char** environ;

// For the name "app" this gives "app.run", or "app1.run" when the check result is
// UPDATE_NEWER_WITH_SECOND.
std::string InstallerName(const std::string& exeName, int checkResult) {
  return exeName + (checkResult == UPDATE_NEWER_WITH_SECOND ? "1" : "") + ".run";
}

std::string InstallerUrl(const std::string& host, const std::string& exeName, int checkResult) {
  std::string folder = UpdateFolderUrl(host, exeName);
  // A refused folder address stays empty instead of becoming a bare file name, and SignatureUrl
  // passes an empty address on in the same way.
  return folder.empty() ? folder : folder + InstallerName(exeName, checkResult);
}

std::string SignatureUrl(const std::string& installerUrl) {
  return installerUrl.empty() ? installerUrl : installerUrl + ".sig";
}

namespace {

constexpr char kStatementTitle[] = "Mendaro update";

std::string Hex(const unsigned char* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    // The high four bits come first, so the byte 0xAF becomes "af". The digits must stay
    // lower-case, because VerifyInstaller compares the digest as text.
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

// The digest of the whole file, when it is a regular file no longer than the limit.
bool InstallerDigest(const std::string& path, std::string& hex) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kInstallerSizeLimit;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  // Reading in pieces of 1 MiB keeps memory use small, although the file may be as long as 512
  // MiB.
  std::vector<unsigned char> chunk(1 << 20);
  int64_t done = 0;
  while (ok) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += n;
    // The size from fstat is only a first check; counting the bytes read also catches a file that
    // grows meanwhile.
    ok = done <= kInstallerSizeLimit;
    crypto_hash_sha256_update(&state, chunk.data(), static_cast<unsigned long long>(n));
  }
  ::close(fd);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  // On failure the caller's string is left as it was.
  if (ok) hex = Hex(digest, sizeof digest);
  return ok;
}

// The statement's three values; false when it is not exactly a statement.
bool ParseStatement(const std::string& statement, std::string& version, std::string& file, std::string& digest) {
  // The blank belongs to each key, so "version 2.1" loses eight characters and leaves "2.1". The
  // order here must match that of InstallerStatement.
  const char* const keys[] = {"version ", "file ", "sha256 "};
  std::string* values[] = {&version, &file, &digest};
  size_t at = 0;
  // Hands out the next line without its line feed and moves past it. Text with no line feed after
  // it is not a line, so the last line needs one too.
  auto line = [&](std::string& out) {
    size_t end = statement.find('\n', at);
    if (end == std::string::npos) return false;
    out = statement.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string text;
  if (!line(text) || text != kStatementTitle) return false;
  for (int i = 0; i < 3; ++i) {
    if (!line(text) || text.rfind(keys[i], 0) != 0) return false;
    *values[i] = text.substr(std::char_traits<char>::length(keys[i]));
    if (values[i]->empty()) return false;
  }
  // Anything after the digest line makes the statement invalid.
  return at == statement.size();
}

}  // namespace

// Must write exactly what ParseStatement reads: the title, then the three keys in its order, each
// line closed by a line feed.
std::string InstallerStatement(const std::string& version, const std::string& fileName, const std::string& sha256Hex) {
  return std::string(kStatementTitle) + "\nversion " + version + "\nfile " + fileName + "\nsha256 " + sha256Hex + "\n";
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return Hex(digest, sizeof digest);
}

InstallerVerdict VerifyInstaller(const std::string& path, const std::string& signature,
                                 const std::string& publicKeyBase64, const InstallerExpectation& expected) {
  // sodium_init gives 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return InstallerVerdict::kNoKey;
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  size_t keyLength = 0;
  // Blanks and line breaks in the key text are skipped. The length check is needed because a
  // shorter text also decodes without error, leaving the rest of the key buffer unset.
  if (sodium_base642bin(key, sizeof key, publicKeyBase64.data(), publicKeyBase64.size(), " \r\n", &keyLength,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      keyLength != sizeof key)
    return InstallerVerdict::kNoKey;
  // Exactly 64 bytes would be a signature with no statement behind it, so the accepted sizes run
  // from 65 to 1088 bytes.
  if (signature.size() <= static_cast<size_t>(kSignatureBytes) ||
      signature.size() > static_cast<size_t>(kSignatureSizeLimit))
    return InstallerVerdict::kUnsigned;
  // The same string is verified and then parsed, so the values used below are the very bytes that
  // were signed.
  const std::string statement = signature.substr(kSignatureBytes);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                  reinterpret_cast<const unsigned char*>(statement.data()), statement.size(), key) != 0)
    return InstallerVerdict::kBadSignature;
  // Signed by the maker: now what it says must be what was offered and what arrived.
  std::string version, file, digest;
  if (!ParseStatement(statement, version, file, digest)) return InstallerVerdict::kBadSignature;
  // The signed version must equal the offered one, and then must also be newer than the installed
  // one: only the results 1 and 2 of CompareVersions pass, so the same version is refused.
  if (CompareVersions(version, expected.offeredVersion) != 0) return InstallerVerdict::kOtherVersion;
  int newer = CompareVersions(version, expected.installedVersion);
  if (newer != 1 && newer != 2) return InstallerVerdict::kNotNewer;
  if (file != expected.fileName) return InstallerVerdict::kOtherFile;
  std::string actual;
  // Left until last because it reads the whole file; the cheaper comparisons have passed by then.
  if (!InstallerDigest(path, actual)) return InstallerVerdict::kUnreadable;
  return actual == digest ? InstallerVerdict::kVerified : InstallerVerdict::kOtherFile;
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
      return u"The update's signature does not match: it was changed or not signed by the maker. "
             u"It was deleted and not installed.";
    case InstallerVerdict::kOtherFile:
      return u"The update is not the file its signature names: it was changed, cut short or replaced. "
             u"It was deleted and not installed.";
    case InstallerVerdict::kOtherVersion:
      return u"The update is signed for another version than the one offered, so it was deleted and not installed.";
    case InstallerVerdict::kNotNewer:
      return u"The update is not newer than the version that runs, so it was deleted and not installed.";
    case InstallerVerdict::kUnreadable:
      return u"The downloaded update could not be read back, so it was deleted.";
  }
  return u"";
}

std::u16string DownloadProgress::Text(int64_t copied, int elapsedSeconds) {
  // Without a known length the line counts in units of 1024 bytes: 2048 bytes after 2 seconds read
  // "2 Ko in 2 sec".
  std::u16string progress =
      length_ > 0 ? text::Format("%d sec(", elapsedSeconds) + FormatByteSize(copied) + u" of " +
                        FormatByteSize(length_) + u" copied)"
                  : text::Format("%lld Ko in %d sec", static_cast<long long>(copied / 1024), elapsedSeconds);
  // Keeps the last positive time, starting from 1, so a call at second 0 does not divide by zero.
  // 4096 bytes after 2 seconds give a speed of 2048 bytes.
  if (elapsedSeconds > 0) divisor_ = elapsedSeconds;
  return FormatByteSize(copied / divisor_) + u"/sec (" + progress + u")";
}

bool StartInstaller(const std::string& path) {
  pid_t pid = 0;
  // argv wants writable characters, so the path is copied; it serves as the program's name, and
  // the null ends the list.
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  // posix_spawn returns an error number, with 0 for success. The new process is not waited for, so
  // true says that it was started, not that the installation worked.
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}
