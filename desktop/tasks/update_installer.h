// The installer of an offered update: its name and address, the progress texts of its
// download, the check of its signed statement, and its start once the program has quit.
// An installer is run only when the maker's signed statement names it: an Ed25519
// signature, verified against the maker's public key that the program ships with (the
// setting "UpdateSigningKey", base64 of the 32 key bytes), over a statement of the
// version, the file name and the SHA-256 digest of the installer's bytes. The version
// must be the one the wizard offered and newer than the running program, so an older
// installer the maker once signed cannot be offered again. Nothing about it is trusted
// from the connection alone.
#pragma once

#include <cstdint>
#include <string>

// The largest installer the program downloads; a longer one is refused.
constexpr int64_t kInstallerSizeLimit = int64_t{512} << 20;
// The signature file: the 64 signature bytes, then the statement they sign.
constexpr int64_t kSignatureBytes = 64;
constexpr int64_t kStatementSizeLimit = 1024;
constexpr int64_t kSignatureSizeLimit = kSignatureBytes + kStatementSizeLimit;

// NAME.run, or NAME1.run for an offer of a line-1 version with a second line (result 3).
std::string InstallerName(const std::string& exeName, int checkResult);
// https://HOST/upgrade/NAME/INSTALLER; empty when the folder address is refused.
std::string InstallerUrl(const std::string& host, const std::string& exeName, int checkResult);
// The address of an installer's signature file: its own with ".sig" appended.
std::string SignatureUrl(const std::string& installerUrl);

// The statement the maker signs for one installer, lines ended by LF:
//   "Mendaro update", "version V", "file NAME", "sha256 HEX" (64 lowercase hex digits).
std::string InstallerStatement(const std::string& version, const std::string& fileName, const std::string& sha256Hex);
// The SHA-256 digest of `bytes` as 64 lowercase hex digits.
std::string Sha256Hex(const std::string& bytes);

// What the downloaded installer must be: the file the wizard asked for, of the version it
// offered, newer than the program that runs.
struct InstallerExpectation {
  std::string fileName;
  std::string offeredVersion;
  std::string installedVersion;
};

enum class InstallerVerdict {
  kVerified,
  kNoKey,         // the program has no valid public key to check with
  kUnsigned,      // no signature file with a statement came with it
  kBadSignature,  // the statement was not signed by the maker, or was changed
  kOtherFile,     // the signed statement names another file, or another digest: the
                  // installer was changed, cut short or is not the one signed
  kOtherVersion,  // the signed statement is for another version than the one offered
  kNotNewer,      // the signed version is not newer than the running program
  kUnreadable,    // the downloaded file cannot be read, or is too long
};

// Checks the file at `path` against the signature file's bytes (`signature`: the 64
// signature bytes and the statement), the base64 public key and what was offered.
InstallerVerdict VerifyInstaller(const std::string& path, const std::string& signature,
                                 const std::string& publicKeyBase64, const InstallerExpectation& expected);
// The sentence the wizard shows for a verdict other than kVerified.
std::u16string InstallerVerdictText(InstallerVerdict verdict);

// The wizard's progress line during a download: the speed, then the time and the bytes
// copied ("%d sec(%s of %s copied)" with a known length, "%d Ko in %d sec" without).
class DownloadProgress {
 public:
  explicit DownloadProgress(int64_t length) : length_(length) {}
  std::u16string Text(int64_t copied, int elapsedSeconds);

 private:
  int64_t length_;    // 0: not known
  int divisor_ = 1;   // the seconds the speed is reckoned over; kept while no second has passed
};

// Starts the installer as a program of its own (no shell, no arguments); false when it
// could not be started.
bool StartInstaller(const std::string& path);
