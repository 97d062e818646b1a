// The offered installer: its byte-size and progress texts, its address, the check of its
// detached signature with keys made here, and its start without a shell.
#include "desktop/tasks/update_installer.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "desktop/tasks/byte_size.h"
#include "desktop/tasks/update_manifest.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

TEST(UpdateInstaller, ByteSizesAndProgressTexts) {
  struct Case {
    int64_t bytes;
    const char* text;
  } const sizes[] = {
      {0, "0.00 bytes"},           {1023, "1023.00 bytes"},     {1024, "1.00 KB"},
      {1536, "1.50 KB"},           {int64_t{1} << 20, "1.00 MB"}, {(int64_t{1} << 20) - 1, "1024.00 KB"},
      {int64_t{5} << 29, "2.50 GB"}, {int64_t{1} << 30, "1.00 GB"},
  };
  for (const Case& c : sizes) EXPECT_EQ(Utf8(FormatByteSize(c.bytes)), c.text) << c.bytes;

  // A known length: the speed over the seconds so far (one while none has passed).
  DownloadProgress known(4 << 20);
  EXPECT_EQ(Utf8(known.Text(1 << 20, 0)), "1.00 MB/sec (0 sec(1.00 MB of 4.00 MB copied))");
  EXPECT_EQ(Utf8(known.Text(3 << 20, 2)), "1.50 MB/sec (2 sec(3.00 MB of 4.00 MB copied))");
  // An unknown length counts kibibytes; the divisor stays at the last whole second.
  DownloadProgress unknown(0);
  EXPECT_EQ(Utf8(unknown.Text(3000, 0)), "2.93 KB/sec (2 Ko in 0 sec)");
  EXPECT_EQ(Utf8(unknown.Text(8192, 4)), "2.00 KB/sec (8 Ko in 4 sec)");
  EXPECT_EQ(Utf8(unknown.Text(8192, 0)), "2.00 KB/sec (8 Ko in 0 sec)");
}

TEST(UpdateInstaller, AddressesAreHttpsOnly) {
  EXPECT_EQ(InstallerName("Mendaro", UPDATE_NEWER), "Mendaro.run");
  EXPECT_EQ(InstallerName("Mendaro", UPDATE_NEWER_WITH_SECOND), "Mendaro1.run");
  EXPECT_EQ(InstallerUrl("updates.example.com", "Mendaro", UPDATE_NEWER_MAJOR),
            "https://updates.example.com/upgrade/Mendaro/Mendaro.run");
  EXPECT_EQ(SignatureUrl(InstallerUrl("https://updates.example.com/", "Mendaro", UPDATE_NEWER)),
            "https://updates.example.com/upgrade/Mendaro/Mendaro.run.sig");
  EXPECT_EQ(InstallerUrl("http://updates.example.com", "Mendaro", UPDATE_NEWER), "");
  EXPECT_EQ(InstallerUrl("updates.example.com", "../bin", UPDATE_NEWER), "");
  EXPECT_EQ(SignatureUrl(""), "");
}

struct KeyPair {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  KeyPair() { crypto_sign_keypair(publicKey, secretKey); }
  std::string PublicBase64() const {
    char out[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(out, sizeof out, publicKey, sizeof publicKey, sodium_base64_VARIANT_ORIGINAL);
    return out;
  }
  std::string Sign(const std::string& bytes) const {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), secretKey);
    return signature;
  }
  // The signature file the maker publishes beside an installer: the signature, then the
  // statement it signs.
  std::string SignatureFile(const std::string& installer, const std::string& version,
                            const std::string& fileName = "Mendaro.run") const {
    std::string statement = InstallerStatement(version, fileName, Sha256Hex(installer));
    return Sign(statement) + statement;
  }
};

// The maker signs a statement of the version, the file name and the digest of the
// installer's bytes; the program runs the file only when the statement is the maker's, is
// for the file it downloaded, and names the version it offered, newer than its own.
TEST(UpdateInstaller, OnlyTheMakersStatementOfThisFileAndANewerVersionVerifies) {
  ASSERT_GE(sodium_init(), 0);
  ScratchFolder folder;
  KeyPair maker, other;
  const std::string installer = "#!/bin/sh\necho installing\n" + std::string(100000, 'x');
  const std::string older = "#!/bin/sh\necho an older release\n" + std::string(90000, 'o');
  const std::string good = maker.SignatureFile(installer, "10.0.0.5");
  std::string changedStatement = good;
  changedStatement.replace(changedStatement.find("10.0.0.5"), 8, "10.0.0.6");
  // What the wizard offered: the manifest's version 10.0.0.5, to a program at 10.0.0.4.
  const InstallerExpectation offer{"Mendaro.run", "10.0.0.5", "10.0.0.4"};
  fs::path path = folder.Path() / "Mendaro.run";
  struct Case {
    const char* name;
    std::string written;    // what lies on disk
    std::string signature;  // the signature file
    std::string key;
    InstallerExpectation expected;
    InstallerVerdict verdict;
  } const cases[] = {
      {"good", installer, good, maker.PublicBase64(), offer, InstallerVerdict::kVerified},
      {"same version written otherwise", installer, maker.SignatureFile(installer, "10.0.0.05"),
       maker.PublicBase64(), offer, InstallerVerdict::kVerified},
      {"tampered", installer.substr(0, 500) + "y" + installer.substr(501), good, maker.PublicBase64(), offer,
       InstallerVerdict::kOtherFile},
      {"truncated", installer.substr(0, installer.size() - 1000), good, maker.PublicBase64(), offer,
       InstallerVerdict::kOtherFile},
      // An older release the maker once signed, offered again: its statement names its own
      // version, which is neither the one offered nor newer than the program.
      {"older signed release", older, maker.SignatureFile(older, "10.0.0.3"), maker.PublicBase64(), offer,
       InstallerVerdict::kOtherVersion},
      {"older signed release offered as such", older, maker.SignatureFile(older, "10.0.0.3"), maker.PublicBase64(),
       {"Mendaro.run", "10.0.0.3", "10.0.0.4"}, InstallerVerdict::kNotNewer},
      {"the running version again", installer, maker.SignatureFile(installer, "10.0.0.4"), maker.PublicBase64(),
       {"Mendaro.run", "10.0.0.4", "10.0.0.4"}, InstallerVerdict::kNotNewer},
      {"signed for another file", installer, maker.SignatureFile(installer, "10.0.0.5", "Mendaro1.run"),
       maker.PublicBase64(), offer, InstallerVerdict::kOtherFile},
      {"statement changed", installer, changedStatement, maker.PublicBase64(), offer,
       InstallerVerdict::kBadSignature},
      // The former scheme: a signature over the installer's bytes alone binds no version.
      {"signature of the bytes alone", installer, maker.Sign(installer), maker.PublicBase64(), offer,
       InstallerVerdict::kUnsigned},
      {"bytes alone with text after", installer, maker.Sign(installer) + "version 10.0.0.5\n", maker.PublicBase64(),
       offer, InstallerVerdict::kBadSignature},
      {"signed text that is no statement", installer, maker.Sign("hello\n") + "hello\n", maker.PublicBase64(), offer,
       InstallerVerdict::kBadSignature},
      {"unsigned", installer, "", maker.PublicBase64(), offer, InstallerVerdict::kUnsigned},
      {"signature cut", installer, good.substr(0, 63), maker.PublicBase64(), offer, InstallerVerdict::kUnsigned},
      {"overlong", installer, good + std::string(2000, '\n'), maker.PublicBase64(), offer,
       InstallerVerdict::kUnsigned},
      {"wrong key", installer, other.SignatureFile(installer, "10.0.0.5"), maker.PublicBase64(), offer,
       InstallerVerdict::kBadSignature},
      {"no key", installer, good, "", offer, InstallerVerdict::kNoKey},
      {"key not base64", installer, good, "not a key!", offer, InstallerVerdict::kNoKey},
      {"short key", installer, good, "AAAA", offer, InstallerVerdict::kNoKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteFile(path, c.written);
    EXPECT_EQ(VerifyInstaller(path.string(), c.signature, c.key, c.expected), c.verdict);
    if (c.verdict != InstallerVerdict::kVerified) {
      EXPECT_FALSE(InstallerVerdictText(c.verdict).empty());
    }
  }
  // Nothing there, or a folder in its place.
  fs::remove(path);
  EXPECT_EQ(VerifyInstaller(path.string(), good, maker.PublicBase64(), offer), InstallerVerdict::kUnreadable);
  fs::create_directories(path);
  EXPECT_EQ(VerifyInstaller(path.string(), good, maker.PublicBase64(), offer), InstallerVerdict::kUnreadable);
  // The statement reads as the maker writes it.
  EXPECT_EQ(InstallerStatement("10.0.0.5", "Mendaro.run", Sha256Hex("abc")),
            "Mendaro update\nversion 10.0.0.5\nfile Mendaro.run\n"
            "sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
}

TEST(UpdateInstaller, StartsTheInstallerWithoutAShell) {
  ScratchFolder folder;
  // A name a shell would split and run a second command from.
  fs::path installer = folder.Path() / "Mendaro; touch injected.run";
  fs::path marker = folder.Path() / "installed";
  testing_support::WriteFile(installer, "#!/bin/sh\necho \"$#\" > '" + marker.string() + "'\n");
  fs::permissions(installer, fs::perms::owner_all);
  ASSERT_TRUE(StartInstaller(installer.string()));
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(fs::exists(marker));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(testing_support::ReadFile(marker), "0\n");  // no arguments
  EXPECT_FALSE(fs::exists("injected.run"));
  EXPECT_FALSE(fs::exists(folder.Path() / "injected.run"));
  EXPECT_FALSE(StartInstaller((folder.Path() / "missing.run").string()));
}

}  // namespace
