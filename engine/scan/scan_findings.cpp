// The findings file: "MFLS", the checksum the saved scan ends with, the loss count, each
// loss as its kind (32 bits), its page (64 bits, -1 when unknown), then its subject, file and
// line, each a 32-bit byte count and its UTF-8 bytes; then the CRC-32 of every byte before
// it. Integers little-endian. The earlier form ("MFND") kept log lines.
#include "engine/scan/scan_findings.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/scan/saved_scan_file.h"
#include "platform/checksum.h"
#include "platform/durable_file.h"
#include "platform/own_file.h"
#include "platform/text.h"

namespace {

constexpr char kMagic[4] = {'M', 'F', 'L', 'S'};
constexpr char kEarlierMagic[4] = {'M', 'F', 'N', 'D'};
// Far more than any catalogue says: a larger file is no findings file of ours, and is not
// read into memory.
constexpr long kMaxFileBytes = 64L << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void Put32(std::string& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads a 32-bit number at `at`, moving past it; false past the end.
bool Get32(const std::string& bytes, size_t& at, uint32_t& value) {
  if (at > bytes.size() || bytes.size() - at < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  at += 4;
  return true;
}

void PutText(std::string& bytes, const std::u16string& text) {
  std::string utf8 = text::Utf16ToWtf8(text);
  Put32(bytes, static_cast<uint32_t>(utf8.size()));
  bytes += utf8;
}

// Reads a text at `at` that ends before `end`, moving past it; false when it would not.
bool GetText(const std::string& bytes, size_t& at, size_t end, std::u16string& text) {
  uint32_t length = 0;
  if (!Get32(bytes, at, length) || at > end || length > end - at) return false;
  text = text::Utf8ToUtf16(std::string_view(bytes).substr(at, length));
  at += length;
  return true;
}

// Only what the reading of the catalogue finds is kept; any other kind is no file of ours.
bool KeptKind(uint32_t kind) {
  return kind >= static_cast<uint32_t>(LossKind::kCatalogueRows) &&
         kind <= static_cast<uint32_t>(LossKind::kCatalogueLost) && KeptAcrossResume(static_cast<LossKind>(kind));
}

// The whole findings file, when it is no larger than any of ours.
std::optional<std::string> FileBytes(const std::u16string& savedScanPath) {
  FileHandle file(platform::OpenOwnStream(text::Utf16ToUtf8(ScanFindingsPath(savedScanPath)), false));
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
  long size = std::ftell(file.get());
  if (size < 0 || size > kMaxFileBytes) return std::nullopt;
  std::rewind(file.get());
  std::string bytes(static_cast<size_t>(size), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace

std::u16string ScanFindingsPath(const std::u16string& savedScanPath) { return savedScanPath + u".findings"; }

bool WriteScanFindings(const std::u16string& savedScanPath, const std::vector<Loss>& losses) {
  uint32_t scanChecksum = 0;
  if (!SavedScanStoredChecksum(savedScanPath, scanChecksum)) return false;
  std::string bytes(kMagic, sizeof kMagic);
  Put32(bytes, scanChecksum);
  Put32(bytes, static_cast<uint32_t>(losses.size()));
  for (const Loss& loss : losses) {
    if (!KeptKind(static_cast<uint32_t>(loss.kind))) return false;
    Put32(bytes, static_cast<uint32_t>(loss.kind));
    Put32(bytes, static_cast<uint32_t>(static_cast<uint64_t>(loss.page)));
    Put32(bytes, static_cast<uint32_t>(static_cast<uint64_t>(loss.page) >> 32));
    PutText(bytes, loss.subject);
    PutText(bytes, loss.file);
    PutText(bytes, loss.line);
  }
  Put32(bytes, platform::Crc32(0, bytes.data(), bytes.size()));
  if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) return false;

  // As the saved scan: never through a planted link, never a half-written file in place.
  std::string finalPath = text::Utf16ToUtf8(ScanFindingsPath(savedScanPath));
  std::string partPath;
  FileHandle file(platform::CreatePartBeside(finalPath, partPath));
  if (!file) return false;
  bool complete = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                  platform::SyncStream(file.get());
  complete = std::fclose(file.release()) == 0 && complete;
  if (!complete || std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
    std::remove(partPath.c_str());
    return false;
  }
  platform::SyncFolder(platform::FolderOfPath(finalPath));
  return true;
}

std::optional<std::vector<Loss>> ReadScanFindings(const std::u16string& savedScanPath) {
  uint32_t scanChecksum = 0;
  if (!SavedScanStoredChecksum(savedScanPath, scanChecksum)) return std::nullopt;
  std::optional<std::string> read = FileBytes(savedScanPath);
  if (!read || read->size() < 16) return std::nullopt;
  const std::string& bytes = *read;

  size_t end = bytes.size() - 4;
  uint32_t stored = 0;
  if (!Get32(bytes, end, stored) || stored != platform::Crc32(0, bytes.data(), bytes.size() - 4)) return std::nullopt;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  size_t at = sizeof kMagic;
  uint32_t belongsTo = 0;
  uint32_t count = 0;
  if (!Get32(bytes, at, belongsTo) || belongsTo != scanChecksum || !Get32(bytes, at, count)) return std::nullopt;
  const size_t body = bytes.size() - 4;
  std::vector<Loss> losses;
  for (uint32_t i = 0; i < count; ++i) {
    Loss loss;
    uint32_t kind = 0;
    uint32_t low = 0;
    uint32_t high = 0;
    if (!Get32(bytes, at, kind) || !KeptKind(kind) || !Get32(bytes, at, low) || !Get32(bytes, at, high) ||
        !GetText(bytes, at, body, loss.subject) || !GetText(bytes, at, body, loss.file) ||
        !GetText(bytes, at, body, loss.line) || at > body)
      return std::nullopt;
    loss.kind = static_cast<LossKind>(kind);
    loss.page = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    losses.push_back(std::move(loss));
  }
  if (at != body) return std::nullopt;
  return losses;
}

bool ScanFindingsOfEarlierForm(const std::u16string& savedScanPath) {
  std::optional<std::string> bytes = FileBytes(savedScanPath);
  return bytes && bytes->size() >= sizeof kEarlierMagic &&
         std::memcmp(bytes->data(), kEarlierMagic, sizeof kEarlierMagic) == 0;
}
