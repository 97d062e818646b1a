// The installer of an offered update: its name and address, the progress texts of its
// download, the check of its detached signature, and its start once the program has quit.
// An installer is run only when an Ed25519 signature over all its bytes verifies against
// the maker's public key that the program ships with (the setting "UpdateSigningKey",
// base64 of the 32 key bytes); nothing about it is trusted from the connection alone.
#pragma once

#include <cstdint>
#include <string>

// The largest installer the program downloads; a longer one is refused.
constexpr int64_t kInstallerSizeLimit = int64_t{512} << 20;
// A signature file is the 64 signature bytes; anything longer is no signature.
constexpr int64_t kSignatureSizeLimit = 64;

// NAME.run, or NAME1.run for an offer of a line-1 version with a second line (result 3).
std::string InstallerName(const std::string& exeName, int checkResult);
// https://HOST/upgrade/NAME/INSTALLER; empty when the folder address is refused.
std::string InstallerUrl(const std::string& host, const std::string& exeName, int checkResult);
// The address of an installer's signature: its own with ".sig" appended.
std::string SignatureUrl(const std::string& installerUrl);

enum class InstallerVerdict {
  kVerified,
  kNoKey,         // the program has no valid public key to check with
  kUnsigned,      // no signature of 64 bytes came with it
  kBadSignature,  // tampered, cut short, or signed with another key
  kUnreadable,    // the downloaded file cannot be read, or is too long
};

// Checks the file at `path` against `signature` (the raw 64 bytes) and the base64 public key.
InstallerVerdict VerifyInstaller(const std::string& path, const std::string& signature,
                                 const std::string& publicKeyBase64);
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
