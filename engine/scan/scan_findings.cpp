// The findings file: "MFND", the checksum the saved scan ends with, the line count, each
// line as a 32-bit byte count and its UTF-8 bytes, then the CRC-32 of every byte before it.
// Integers little-endian.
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

constexpr char kMagic[4] = {'M', 'F', 'N', 'D'};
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

}  // namespace

std::u16string ScanFindingsPath(const std::u16string& savedScanPath) { return savedScanPath + u".findings"; }

bool WriteScanFindings(const std::u16string& savedScanPath, const std::vector<std::u16string>& lines) {
  uint32_t scanChecksum = 0;
  if (!SavedScanStoredChecksum(savedScanPath, scanChecksum)) return false;
  std::string bytes(kMagic, sizeof kMagic);
  Put32(bytes, scanChecksum);
  Put32(bytes, static_cast<uint32_t>(lines.size()));
  for (const std::u16string& line : lines) {
    std::string utf8 = text::Utf16ToWtf8(line);
    Put32(bytes, static_cast<uint32_t>(utf8.size()));
    bytes += utf8;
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

std::optional<std::vector<std::u16string>> ReadScanFindings(const std::u16string& savedScanPath) {
  uint32_t scanChecksum = 0;
  if (!SavedScanStoredChecksum(savedScanPath, scanChecksum)) return std::nullopt;
  FileHandle file(platform::OpenOwnStream(text::Utf16ToUtf8(ScanFindingsPath(savedScanPath)), false));
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
  long size = std::ftell(file.get());
  if (size < 16 || size > kMaxFileBytes) return std::nullopt;
  std::rewind(file.get());
  std::string bytes(static_cast<size_t>(size), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;

  size_t end = bytes.size() - 4;
  uint32_t stored = 0;
  if (!Get32(bytes, end, stored) || stored != platform::Crc32(0, bytes.data(), bytes.size() - 4)) return std::nullopt;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  size_t at = sizeof kMagic;
  uint32_t belongsTo = 0;
  uint32_t count = 0;
  if (!Get32(bytes, at, belongsTo) || belongsTo != scanChecksum || !Get32(bytes, at, count)) return std::nullopt;
  const size_t body = bytes.size() - 4;
  std::vector<std::u16string> lines;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!Get32(bytes, at, length) || at > body || length > body - at) return std::nullopt;
    lines.push_back(text::Utf8ToUtf16(std::string_view(bytes).substr(at, length)));
    at += length;
  }
  if (at != body) return std::nullopt;
  return lines;
}
