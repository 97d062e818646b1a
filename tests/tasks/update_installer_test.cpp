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
};

TEST(UpdateInstaller, OnlyTheMakersSignatureOverTheWholeFileVerifies) {
  ASSERT_GE(sodium_init(), 0);
  ScratchFolder folder;
  KeyPair maker, other;
  const std::string installer = "#!/bin/sh\necho installing\n" + std::string(100000, 'x');
  fs::path path = folder.Path() / "Mendaro.run";
  struct Case {
    const char* name;
    std::string written;    // what lies on disk
    std::string signature;
    std::string key;
    InstallerVerdict verdict;
  } const cases[] = {
      {"good", installer, maker.Sign(installer), maker.PublicBase64(), InstallerVerdict::kVerified},
      {"tampered", installer.substr(0, 500) + "y" + installer.substr(501), maker.Sign(installer),
       maker.PublicBase64(), InstallerVerdict::kBadSignature},
      {"truncated", installer.substr(0, installer.size() - 1000), maker.Sign(installer), maker.PublicBase64(),
       InstallerVerdict::kBadSignature},
      {"unsigned", installer, "", maker.PublicBase64(), InstallerVerdict::kUnsigned},
      {"signature cut", installer, maker.Sign(installer).substr(0, 63), maker.PublicBase64(),
       InstallerVerdict::kUnsigned},
      {"wrong key", installer, other.Sign(installer), maker.PublicBase64(), InstallerVerdict::kBadSignature},
      {"no key", installer, maker.Sign(installer), "", InstallerVerdict::kNoKey},
      {"key not base64", installer, maker.Sign(installer), "not a key!", InstallerVerdict::kNoKey},
      {"short key", installer, maker.Sign(installer), "AAAA", InstallerVerdict::kNoKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteFile(path, c.written);
    EXPECT_EQ(VerifyInstaller(path.string(), c.signature, c.key), c.verdict);
    if (c.verdict != InstallerVerdict::kVerified) {
      EXPECT_FALSE(InstallerVerdictText(c.verdict).empty());
    }
  }
  // Nothing there, or a folder in its place.
  fs::remove(path);
  EXPECT_EQ(VerifyInstaller(path.string(), maker.Sign(installer), maker.PublicBase64()), InstallerVerdict::kUnreadable);
  fs::create_directories(path);
  EXPECT_EQ(VerifyInstaller(path.string(), maker.Sign(installer), maker.PublicBase64()), InstallerVerdict::kUnreadable);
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
